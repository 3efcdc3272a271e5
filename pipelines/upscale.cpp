// render_pipeline_upscale: a source region that fits inside the target and
// is enlarged to it. The camera front end runs on the uploaded frame and
// crops the region into page-locked host memory; the resampling stage
// enlarges it on the CPU (with the detail pass when an enhancement amount is
// set) and the rest runs on the primary GPU at the target size: the six
// pitches, the film with or without grain and the download.
//
// Two copies of the road, which differ only in where the finished picture
// goes: a target as large as the frame is finished in frame B and read back
// as it is; a smaller target is finished in frame A and padded into frame B.
// Every image kernel works at 4 channels.
#include <cstddef>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/resample.h"
#include "pipelines/stages/runs.h"

void render_pipeline_upscale(const float* source, float* destination, qv::RenderSettings settings,
                             qv::stage::SharedTables tables) {
  using namespace qv::stage;
  const int sw = settings.sourceWidth, sh = settings.sourceHeight;
  const int tw = settings.targetWidth, th = settings.targetHeight;
  const bool padded = tw != settings.frameWidth || th != settings.frameHeight;
  PrimaryDevice primary(settings);
  const DeviceImage frameA = DeviceImage::frame(settings, 4);  // the frame; later the pitches' result, the padded merge
  const DeviceImage frameB = DeviceImage::frame(settings, 4);  // halation's second frame, the bands, the finished frame
  qv::PinnedMemory<float> region(std::size_t(sw) * std::size_t(sh) * 4);  // the cropped region, for the resize
  PinnedImage targetStaging;                                              // the enlarged target
  DeviceImage targetC(tw, th, 4);                                         // the target on the device

  upload(source, frameA, frameB, settings);
  PinnedFront front;
  front.frame = frameA.view();
  front.second = frameB.view();
  front.host = ImageView{region.get(), sw, sh, 4};
  front.halationSize = padded ? 1 : 2;
  const PinnedFrontResult fronted = pinnedFront(front, settings);
  targetStaging = resampleUpscale(region, settings);
  uploadPicture(targetStaging.get(), targetStaging.channels, targetC.view(), frameB.view());
  targetStaging.pixels.reset();

  const ImageView pitched = frameA.view(tw, th, 4);
  PitchFrames pitchFrames;
  pitchFrames.image = targetC.view();
  pitchFrames.bands = frameB.view(tw, th, 4);
  pitchFrames.scratch = frameA.get();
  pitchFrames.linearEntry = true;
  pitchFrames.linearExit = &pitched;
  const bool pitchApplied = pitch(pitchFrames, settings);

  // Film, grain and, for a smaller target, the padding into frame B; the
  // target buffer goes as soon as the grain's planes hold the picture.
  const bool decoded = settings.processLinear && !linearInput(settings);
  GrainCase grainCase;
  grainCase.entry = pitchApplied || decoded ? Entry::Linear : Entry::Encoded;
  grainCase.frontCompress = fronted.compressed;
  grainCase.pitchApplied = pitchApplied;
  grainCase.size = GrainSize::Target;
  grainCase.padded = padded;
  GrainFrames grainFrames;
  grainFrames.picture = pitchApplied ? pitched : targetC.view();
  grainFrames.work = pitchApplied ? targetC.view() : pitched;
  grainFrames.merge = padded ? pitched : frameB.view();
  grainFrames.frame = padded ? frameB.view() : ImageView{};
  grainFrames.release = &targetC;
  const ImageView finished = grainStage(grainCase, grainFrames, settings, tables);

  download(finished, frameA, destination, settings);
}
