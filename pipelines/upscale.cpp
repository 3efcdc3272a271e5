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
#include <algorithm>
#include <cstddef>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/resample.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/target_finish.h"

void render_pipeline_upscale(const float* source, float* destination, qv::RenderSettings settings,
                             qv::stage::SharedTables tables) {
  using namespace qv::stage;
  const int sw = settings.sourceWidth, sh = settings.sourceHeight;
  const int tw = settings.targetWidth, th = settings.targetHeight;
  const bool padded = tw != settings.frameWidth || th != settings.frameHeight;
  PrimaryDevice primary(settings);
  const DeviceFrames frames(settings, 2, 4);  // frames A and B in one allocation
  const ImageView frameA = frames[0];         // the frame; later the pitches' result, the padded merge
  const ImageView frameB = frames[1];         // halation's second frame, the bands, the finished frame
  // The cropped region, for the resize; then, when the detail pass makes
  // it, the enlarged target in its memory (the region is read only before
  // the target is written).
  qv::PinnedMemory<float> region(std::max(std::size_t(sw) * std::size_t(sh), std::size_t(tw) * std::size_t(th)) * 4);
  PinnedImage targetStaging;       // the enlarged target
  DeviceImage targetC(tw, th, 4);  // the target on the device

  upload(source, frameA, frameB, settings);
  const PinnedFrontResult fronted = pinnedFront(enlargingFront(frameA, frameB, region.get(), settings), settings);
  targetStaging = resampleUpscale(region, settings);
  uploadPicture(targetStaging.get(), targetStaging.channels, targetC.view(), frameB);
  targetStaging.pixels.reset();

  TargetFinish finish;
  finish.target = &targetC;
  finish.frameA = frameA;
  finish.frameB = frameB;
  finish.frontCompress = fronted.compressed;
  finish.frontForm = fronted.form;
  finish.padded = padded;
  const ImageView finished = finishTarget(finish, settings, tables);

  download(finished, frameA, destination, settings);
}
