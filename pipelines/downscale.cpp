// render_pipeline_downscale: a source region larger than the target in some
// dimension. The camera front end runs on the uploaded frame and leaves the
// region in page-locked host memory; the CPU resize brings it to the target
// size, and the rest runs on the primary GPU at the target size: the six
// pitches, the film with or without grain, the padding into the frame and
// the download. Every image kernel works at 4 channels.
#include <cstddef>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/status.h"
#include "pipelines/Resize.h"

namespace {

using qv::PinnedMemory;
using qv::RenderSettings;

// The region resized to the target on the CPU (Lanczos, 3 lobes), from one
// page-locked picture into another; the region is released once read.
PinnedMemory<float> resizeRegion(PinnedMemory<float>& region, bool writtenByKernel, const RenderSettings& s) {
  // The front end's last kernel writes the region from the device.
  if (writtenByKernel) qv::stage::require(cudaDeviceSynchronize(), "front end");
  PinnedMemory<float> target(std::size_t(s.targetWidth) * std::size_t(s.targetHeight) * 4);
  ResizeTBB resize;
  resize.m_srcWidth = s.sourceWidth;
  resize.m_srcHeight = s.sourceHeight;
  resize.m_dstWidth = s.targetWidth;
  resize.m_dstHeight = s.targetHeight;
  resize.m_srcSize = {s.sourceWidth, s.sourceHeight};
  resize.m_dstSize = {s.targetWidth, s.targetHeight};
  resize.m_srcStep = s.sourceWidth * 16;
  resize.m_dstStep = s.targetWidth * 16;
  resize.m_channels = 4;
  resize.init(region.get(), target.get());
  resize.resize(region.get(), target.get());
  region.reset();
  return target;
}

// The resized target into its device buffer, by one blocking copy; the
// host picture is released after it.
void uploadTarget(PinnedMemory<float>& target, const qv::stage::DeviceImage& device) {
  qv::stage::require(cudaMemcpy(device.get(), target.get(), target.bytes(), cudaMemcpyDefault), "target upload");
  target.reset();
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
  DeviceImage targetC(tw, th, 4);         // the target on the device

  upload(source, frameA, frameB, settings);
  sourceStaging = PinnedMemory<float>(std::size_t(sw) * std::size_t(sh) * 4);
  PinnedFront front;
  front.frame = frameA.view();
  front.second = frameB.view();
  front.host = ImageView{sourceStaging.get(), sw, sh, 4};
  front.order = downscaleClipOrder(settings);
  const PinnedFrontResult fronted = pinnedFront(front, settings);

  targetStaging = resizeRegion(sourceStaging, fronted.writtenByKernel, settings);
  uploadTarget(targetStaging, targetC);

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
