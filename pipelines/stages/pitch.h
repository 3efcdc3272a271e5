#pragma once
// The six-pitch sharpening stage: the lightness of a picture sharpened band
// by band in normalised CIE L*a*b* (gpu/film/pitch_launch.h), at any size
// (the frame's, or the target's in a resampling pipeline).
//
// The picture enters in one of two ways:
//   - already in L*a*b*: the pipeline's own conversion put the image there
//     and set channel 0 of the band image to 0;
//   - the linear entry: from the input encoding (or from linear light when
//     processLinear is set, which the front end then produced), input 10
//     clamped first, decoded to linear unless the input is linear, then
//     converted to L*a*b* with the band accumulator cleared.
// It leaves in one of two ways:
//   - the linear exit: L*a*b* back to linear RGB of the input's primaries,
//     alpha copied, into a given image;
//   - the caller's own: the band image holds the sharpened L*a*b* picture.
// The linear entry and exit are one pair: the same curve generation and the
// same matrix set both ways, so that neutral gains return the input.
#include "gpu/common/RenderSettings.h"
#include "gpu/film/pitch_launch.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/tail.h"

namespace qv::stage {

// The blur sigma of each pitch: s1 = 0.4 at the frame's own size; when the
// pipeline resamples, s1 = r * 0.4 (single precision) with r the ratio of
// targetWidth to sourceWidth for a target at least as wide as high, else of
// targetHeight to sourceHeight; each later sigma is the one before doubled.
void pitchSigmas(const RenderSettings& s, float (&sigmas)[film::kPitchBands]);

// The six gains, soprano to bass.
void pitchGains(const RenderSettings& s, float (&gains)[film::kPitchBands]);

struct PitchFrames {
  // W x H pixels of 4 floats: the picture; in L*a*b* after the entry, and
  // read only in the band loop.
  ImageView image;
  // W x H pixels of 4 floats: the band accumulator and blur levels; the
  // sharpened L*a*b* picture at the end.
  ImageView bands;
  // At least W x H floats: the blur plane.
  float* scratch = nullptr;
  // Take the linear entry (else the image is already in L*a*b*).
  bool linearEntry = false;
  // W x H pixels of 4 floats receiving the linear exit, or null for the
  // caller's own exit. It may be the scratch plane's memory: the exit runs
  // after the last blur.
  const ImageView* linearExit = nullptr;
};

// The stage, when pitchRuns(s) says it runs; returns whether it ran (when it
// did not, nothing was launched and the picture is where it was). Launches on
// the current device.
bool pitch(const PitchFrames& frames, const RenderSettings& s);

// The form of the picture after the stage with the linear entry and exit,
// as the later stages take it, from the form the front end left it in
// (`front`): that form when the stage did not run, or ran on linear light
// the front end decoded (its exit gives that linear light back); linear
// light of the entry's own decode (Entry::Linear) when the stage ran on an
// encoded picture.
Entry formAfterPitch(bool applied, Entry front);

// The stage at the frame's own size on a picture already in L*a*b*
// (`image`), the sharpened picture left in `bands` (the caller's own exit),
// with a blur plane of its own held only while the bands run. Returns
// whether it ran.
bool pitchInLab(const ImageView& image, const ImageView& bands, const RenderSettings& s);

}  // namespace qv::stage
