// render_pipeline_upscale_details: a source region that fits inside the
// target, enlarged to it with the "Details only" enhancement. The camera
// front end runs on the uploaded frame and crops the region into page-locked
// host memory; the resampling enlarges it by linear interpolation on the
// exact grid of the reduced ratio with the detail term (rows on the GPU,
// columns on the host), stretching an axis that keeps its size by one
// sample and back when that axis has an amount; the rest runs on the
// primary GPU at the target size: the six pitches, the film with or without
// grain, the padding into the frame when the target is smaller, the
// narrowing and the download. Every image kernel works at 4 channels.
#include <cstddef>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/target_finish.h"
#include "pipelines/stages/upscale_resample.h"

void render_pipeline_upscale_details(const float* source, float* destination, qv::RenderSettings settings,
                                     qv::stage::SharedTables tables) {
  using namespace qv::stage;
  const UpscaleAmounts amounts = upscaleAmounts(settings);
  const int sw = settings.sourceWidth, sh = settings.sourceHeight;
  const int tw = settings.targetWidth, th = settings.targetHeight;
  // Decisions, in order: the half, then the resampling path (the pitch and
  // grain stages read their own predicates).
  const bool padded = tw != settings.frameWidth || th != settings.frameHeight;
  const int path = upscalePath(settings, amounts);
  PrimaryDevice primary(settings);
  const DeviceFrames frames(settings, 2, 4);  // frames A and B in one allocation
  const ImageView frameA = frames[0];         // the frame; later the pitches' result, the padded merge
  const ImageView frameB = frames[1];         // the front end's scratch, the bands, the finished frame
  // The cropped region; the stretching path builds the target in it too.
  qv::PinnedMemory<float> regionHost(path == 1 ? std::size_t(sw) * std::size_t(sh) * 4
                                               : std::size_t(tw) * std::size_t(th) * 4);
  UpscaleResult resampled;             // holds the host target picture until the pitch stage
  DeviceImage targetFrame(tw, th, 4);  // the target on the device

  upload(source, frameA, frameB, settings);
  const PinnedFrontResult fronted = pinnedFront(enlargingFront(frameA, frameB, regionHost.get(), settings), settings);
  resampled = resampleUpscaleDetails(regionHost, settings, amounts, targetFrame.view());

  // Released as the pitch stage begins, whether or not it runs.
  resampled.targetHost.reset();
  TargetFinish finish;
  finish.target = &targetFrame;
  finish.frameA = frameA;
  finish.frameB = frameB;
  finish.frontCompress = fronted.compressed;
  finish.frontForm = fronted.form;
  finish.padded = padded;
  const ImageView finished = finishTarget(finish, settings, tables);

  download(finished, frameA, destination, settings);
}
