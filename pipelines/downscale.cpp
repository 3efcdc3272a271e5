// render_pipeline_downscale: a source region larger than the target in some
// dimension. The camera front end runs on the uploaded frame and leaves the
// region in page-locked host memory; the CPU resize brings it to the target
// size, and the rest runs on the primary GPU at the target size: the six
// pitches, the film with or without grain, the padding into the frame and
// the download. Every image kernel works at 4 channels.
//
// When the front end has nothing to do but copy the whole frame, the resize
// reads the source pixels themselves: the frame then crosses the bus only
// on the way out.
#include <cstddef>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/Resize.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/status.h"

namespace {

using qv::PinnedMemory;
using qv::RenderSettings;

// The region (sourceWidth x sourceHeight pixels of `channels` floats, rows
// packed) resized to the target on the CPU (Lanczos, 3 lobes) into a new
// page-locked picture of the same channels.
PinnedMemory<float> resizeRegion(const float* region, int channels, const RenderSettings& s) {
  PinnedMemory<float> target(std::size_t(s.targetWidth) * std::size_t(s.targetHeight) * std::size_t(channels));
  ResizeTBB resize;
  resize.m_srcWidth = s.sourceWidth;
  resize.m_srcHeight = s.sourceHeight;
  resize.m_dstWidth = s.targetWidth;
  resize.m_dstHeight = s.targetHeight;
  resize.m_srcSize = {s.sourceWidth, s.sourceHeight};
  resize.m_dstSize = {s.targetWidth, s.targetHeight};
  resize.m_srcStep = s.sourceWidth * channels * int(sizeof(float));
  resize.m_dstStep = s.targetWidth * channels * int(sizeof(float));
  resize.m_channels = static_cast<std::uint8_t>(channels);
  resize.init(region, target.get());
  resize.resize(region, target.get());
  return target;
}

}  // namespace

void render_pipeline_downscale(const float* source, float* destination, qv::RenderSettings settings,
                               qv::stage::SharedTables tables) {
  using namespace qv::stage;
  const int sw = settings.sourceWidth, sh = settings.sourceHeight;
  const int tw = settings.targetWidth, th = settings.targetHeight;
  PrimaryDevice primary(settings);
  const DeviceImage frameA = DeviceImage::frame(settings, 4);  // the frame; later the blur plane, the pitches' result
  const DeviceImage frameB = DeviceImage::frame(settings, 4);  // halation's second frame, the bands, the padded frame
  PinnedMemory<float> sourceStaging;  // the region, for the resize
  PinnedMemory<float> targetStaging;  // the resized target
  DeviceImage targetC(tw, th, 4);     // the target on the device

  PinnedFrontResult fronted;
  int resizedChannels = 4;
  if (pinnedFrontIdle(settings)) {
    resizedChannels = settings.componentCount;
    targetStaging = resizeRegion(source, resizedChannels, settings);
  } else {
    upload(source, frameA, frameB, settings);
    sourceStaging = PinnedMemory<float>(std::size_t(sw) * std::size_t(sh) * 4);
    PinnedFront front;
    front.frame = frameA.view();
    front.second = frameB.view();
    front.host = ImageView{sourceStaging.get(), sw, sh, 4};
    front.order = downscaleClipOrder(settings);
    fronted = pinnedFront(front, settings);
    // The front end's last kernel writes the region from the device.
    if (fronted.writtenByKernel) require(cudaDeviceSynchronize(), "front end");
    targetStaging = resizeRegion(sourceStaging.get(), 4, settings);
    sourceStaging.reset();
  }
  uploadPicture(targetStaging.get(), resizedChannels, targetC.view(), frameB.view());
  targetStaging.reset();

  const ImageView pitched = frameA.view(tw, th, 4);
  PitchFrames pitchFrames;
  pitchFrames.image = targetC.view();
  pitchFrames.bands = frameB.view(tw, th, 4);
  pitchFrames.scratch = frameA.get();
  pitchFrames.linearEntry = true;
  pitchFrames.linearExit = &pitched;
  const bool pitchApplied = pitch(pitchFrames, settings);

  // Film, grain and the padding into frame B; the target buffer goes as soon
  // as the grain's planes hold the picture.
  const bool decoded = settings.processLinear && !linearInput(settings);
  GrainCase grainCase;
  grainCase.entry = pitchApplied || decoded ? Entry::Linear : Entry::Encoded;
  grainCase.frontCompress = fronted.compressed;
  grainCase.pitchApplied = pitchApplied;
  grainCase.size = GrainSize::Target;
  grainCase.padded = true;
  GrainFrames grainFrames;
  grainFrames.picture = pitchApplied ? pitched : targetC.view();
  grainFrames.work = pitchApplied ? targetC.view() : pitched;
  grainFrames.merge = pitched;
  grainFrames.frame = frameB.view();
  grainFrames.release = &targetC;
  const ImageView finished = grainStage(grainCase, grainFrames, settings, tables);

  download(finished, frameA, destination, settings);
}
