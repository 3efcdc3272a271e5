// render_pipeline_same_size_grain: the film look of a frame at its own size
// with film grain, the frame on the primary GPU and the grain spread over up
// to three GPUs.
//
// The camera front end on frame A (four floats a pixel on the sharpening
// road, the host's channels otherwise); on the sharpening road the six
// pitches leave the sharpened L*a*b* picture in frame B. The grain stage then
// takes the picture where it stands: brought back to its encoding, the film
// lab that belongs before the grain, the split into planes, the grain, and
// the merge into frame B at the host's channel count, which is read back as
// it is.
#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/front.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pitch.h"

void render_pipeline_same_size_grain(const float* source, float* destination, qv::RenderSettings settings,
                                     qv::stage::SharedTables tables) {
  using namespace qv::stage;
  PrimaryDevice primary(settings);
  // Off the sharpening road an RGB frame keeps three floats a pixel from the
  // upload to the read-back.
  const Road road = sameSizeRoad(settings);
  const int channels = road == Road::Lab ? 4 : settings.componentCount;
  const DeviceImage frameA = DeviceImage::frame(settings, channels);
  const DeviceImage frameB = DeviceImage::frame(settings, channels);
  const int w = settings.frameWidth, h = settings.frameHeight;

  upload(source, frameA, frameB, settings);
  const bool frontCompress = cameraFront(road, frameA.view(), frameB.view(), settings);

  GrainCase grain;
  grain.frontCompress = frontCompress;
  GrainFrames frames;
  frames.picture = frameA.view();
  frames.work = frameB.view();
  if (road == Road::Lab) {
    pitchInLab(frameA.view(), frameB.view(), settings);
    grain.entry = Entry::Lab;
    grain.pitchApplied = true;
    frames.picture = frameB.view();
    frames.work = frameA.view();
  }
  // The merge writes the host's channels into frame B (an RGB frame in the
  // first three quarters of its memory), read back without a narrowing.
  frames.merge = frameB.view(w, h, settings.componentCount);
  const ImageView done = grainStage(grain, frames, settings, tables);
  download(done, frameA, destination, settings);
}
