#pragma once
// A pipeline made of the shared stages only, written as the pipelines write
// theirs: the device and the buffers declared at the top, then one stage
// call a line. Tests of the frame, of the status policy and of the render
// guard run it where a finished pipeline would run.
#include <functional>

#include "pipelines/stages/camera.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/pitch.h"

namespace qv::test {

// Upload into an RGBA work frame, exposure, the soft clips, `extra` (a test's
// own step on the work frame, for a launch helper's behaviour), the six
// pitches with the linear entry and exit, and the download.
inline void stagePipeline(const float* source, float* destination, const RenderSettings& s,
                          const std::function<void(const stage::ImageView&)>& extra = {}) {
  stage::PrimaryDevice primary(s);
  const stage::DeviceImage work = stage::DeviceImage::frame(s, 4);
  const stage::DeviceImage bands = stage::DeviceImage::frame(s, 4);
  const stage::DeviceImage result = stage::DeviceImage::frame(s, 4);

  stage::upload(source, work, bands, s);
  stage::exposure(work.view(), s);
  stage::softClips(work.view(), s);
  if (extra) extra(work.view());
  stage::PitchFrames pitch;
  pitch.image = work.view();
  pitch.bands = bands.view();
  pitch.scratch = result.get();
  pitch.linearEntry = true;
  const stage::ImageView exit = result.view();
  pitch.linearExit = &exit;
  const bool sharpened = stage::pitch(pitch, s);
  stage::download(sharpened ? result.view() : work.view(), bands, destination, s);
}

// A record for stagePipeline of a w x h frame of `channels` floats with
// every stage it runs active: a linear input, exposure, both soft clips and
// the pitches sharpening.
inline RenderSettings activeRecord(int w, int h, int channels) {
  RenderSettings s{};
  s.frameWidth = s.sourceWidth = s.targetWidth = w;
  s.frameHeight = s.sourceHeight = s.targetHeight = h;
  s.componentCount = channels;
  s.inputGamut = 0;
  s.exposureGain = 1.5f;
  s.exposureMode = 1;
  s.softClipActive = 1;
  s.cameraHighlightsCeiling = 0.8f;
  s.cameraHighlightsRecover = 2.0f;
  s.vozoBypass = false;
  s.vozoSoftClipActive = true;
  s.vozoHighlightCeiling = 0.9f;
  s.vozoHighlightCompress = 1.5f;
  s.pitchBypass = false;
  s.ensemblePitch = 1.4f;
  const float gains[6] = {1.6f, 0.8f, 1.3f, 1.0f, 1.2f, 1.0f};
  s.sopranoPitch = gains[0], s.mezzoSopranoPitch = gains[1], s.altoPitch = gains[2];
  s.tenorPitch = gains[3], s.baritonePitch = gains[4], s.bassPitch = gains[5];
  return s;
}

}  // namespace qv::test
