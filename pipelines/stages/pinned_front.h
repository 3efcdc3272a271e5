#pragma once
// The camera front end of the pipelines that go on on the host (the CPU
// resize, the detail passes): exposure, halation and the soft clips on the
// uploaded frame, then one last step that writes the picture into
// page-locked host memory, either a kernel writing it there directly (the
// reader synchronises the device before it reads) or, when nothing is left
// to fuse into such a kernel, one blocking copy.
//
// Two variants, by the host picture's size:
//   - whole frame (the host picture is the frame's size): 3 or 4 channels,
//     the frame's own count;
//   - crop (a smaller host picture): the source region cut out of the
//     frame at the origin the source offsets give (colour::windowOrigin,
//     clamped into the frame), 4 channels.
// Each has two branches:
//   - compression: a linear working space with hdrComp. The soft clips and
//     the luma range compression of the working space end in the host
//     picture. In the crop variant halation comes first and the exposure
//     gain is a multiplication inside the crop kernel.
//   - general: exposure (by exposureMode), halation, then the camera soft
//     clip and, with processLinear on an input that is not linear, the
//     decoding to linear light, fused into the last step. A linear input
//     is its own linear light: nothing to decode.
// The negative soft clip runs here only on the compression branch, and only
// while the negative runs (runs.h): the later stages run it otherwise.
#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/tail.h"

namespace qv::stage {

// Where the camera soft clip stands among the whole frame's corrections on
// the compression branch when it runs in place (with the negative soft
// clip). The crop variant folds it into its kernel and ignores the order.
enum class ClipOrder {
  AfterExposureHalation,   // exposure, halation, camera soft clip
  BeforeExposureHalation,  // camera soft clip, exposure, halation
};

// The order the downscale pipeline gives its whole-frame front end: the
// camera soft clip first when both soft clips run on the compression branch
// of a working space other than Rec.709.
ClipOrder downscaleClipOrder(const RenderSettings& s);

struct PinnedFront {
  // The uploaded frame (frameWidth x frameHeight, 3 or 4 channels), changed
  // in place, and the halation helper's second frame of the same size.
  ImageView frame;
  ImageView second;
  // The page-locked host picture: frame-sized for the whole frame, the
  // source region's size (sourceWidth x sourceHeight, 4 channels) for the
  // crop, rows packed from its start.
  ImageView host;
  ClipOrder order = ClipOrder::AfterExposureHalation;
  // The halation helper's size selector: 1 for the frame's size, 2 where
  // the target's size equals the frame's.
  int halationSize = 1;
};

struct PinnedFrontResult {
  bool compressed = false;       // the luma range was compressed: later stages expand it
  bool writtenByKernel = false;  // the device writes the host picture: synchronise before reading it
  // The form of the host picture: Encoded, or linear light by the curves
  // of the decode that ran (the whole frame's and the soft-clip crop's
  // decode PLogLin, the plain crop's leaves its codes), which the stage
  // that encodes it again inverts.
  Entry form = Entry::Encoded;
};

// The front end would only copy the whole frame as uploaded: the source
// region is the frame and no step of either branch runs. A pipeline may then
// read the source pixels themselves in place of the host picture.
bool pinnedFrontIdle(const RenderSettings& s);

// The crop origin of the source region in the frame.
int cropX(const RenderSettings& s);
int cropY(const RenderSettings& s);

// The whole-frame variant at the frame's own channel count: `frame` and
// `second` used from their start packed at componentCount floats a pixel,
// `host` receiving frameWidth x frameHeight pixels of as many.
PinnedFront packedFrameFront(const ImageView& frame, const ImageView& second, float* host, const RenderSettings& s);

// The crop variant of the pipelines that enlarge the region to the target:
// `host` receives sourceWidth x sourceHeight RGBA pixels; halation works at
// the frame's size, or at the target's when the target is the frame.
PinnedFront enlargingFront(const ImageView& frame, const ImageView& second, float* host, const RenderSettings& s);

// Runs the front end on the current device. Throws std::invalid_argument
// when the pictures do not fit one of the variants, and as status.h says
// when a launch or the copy fails.
PinnedFrontResult pinnedFront(const PinnedFront& front, const RenderSettings& s);

}  // namespace qv::stage
