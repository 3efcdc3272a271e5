// render_pipeline_downscale: a source region larger than the target in some
// dimension. The camera front end runs on the uploaded frame and leaves the
// region in page-locked host memory; the resampling stage brings it to the
// target size (the CPU resize, and the detail pass when an enhancement amount
// is set), and the rest runs on the primary GPU at the target size: the six
// pitches, the film with or without grain, the padding into the frame and
// the download. Every image kernel works at 4 channels.
//
// When the front end has nothing to do but copy the whole frame and no detail
// pass follows, the resize reads the source pixels themselves: the frame then
// crosses the bus only on the way out.
#include <cstddef>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/resample.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/target_finish.h"

void render_pipeline_downscale(const float* source, float* destination, qv::RenderSettings settings,
                               qv::stage::SharedTables tables) {
  using namespace qv::stage;
  const int sw = settings.sourceWidth, sh = settings.sourceHeight;
  const int tw = settings.targetWidth, th = settings.targetHeight;
  PrimaryDevice primary(settings);
  const DeviceFrames frames(settings, 2, 4);  // frames A and B in one allocation
  const ImageView frameA = frames[0];         // the frame; later the blur plane, the pitches' result
  const ImageView frameB = frames[1];         // halation's second frame, the bands, the padded frame
  qv::PinnedMemory<float> sourceStaging;      // the region, for the resize
  PinnedImage targetStaging;                  // the resized target (in the region's memory after a detail pass)
  DeviceImage targetC(tw, th, 4);             // the target on the device

  PinnedFrontResult fronted;
  if (pinnedFrontIdle(settings) && !enhancementRuns(settings)) {
    targetStaging = lanczosResize(source, sw, sh, settings.componentCount, tw, th);
  } else {
    upload(source, frameA, frameB, settings);
    sourceStaging = qv::PinnedMemory<float>(std::size_t(sw) * std::size_t(sh) * 4);
    PinnedFront front;
    front.frame = frameA;
    front.second = frameB;
    front.host = ImageView{sourceStaging.get(), sw, sh, 4};
    front.order = downscaleClipOrder(settings);
    fronted = pinnedFront(front, settings);
    targetStaging = resampleDownscale(sourceStaging, settings);
  }
  uploadPicture(targetStaging.get(), targetStaging.channels, targetC.view(), frameB);
  targetStaging.pixels.reset();

  TargetFinish finish;
  finish.target = &targetC;
  finish.frameA = frameA;
  finish.frameB = frameB;
  finish.frontCompress = fronted.compressed;
  finish.frontForm = fronted.form;
  const ImageView finished = finishTarget(finish, settings, tables);

  download(finished, frameA, destination, settings);
}
