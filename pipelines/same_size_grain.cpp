// render_pipeline_same_size_grain: the film look of a frame at its own size
// with film grain, the frame on the primary GPU and the grain spread over up
// to three GPUs.
//
// The camera front end on frame A (four floats a pixel on the sharpening
// road, the host's channels otherwise); on the sharpening road the six
// pitches leave the sharpened L*a*b* picture in frame B. The grain stage then
// takes the picture where it stands: brought back to its encoding, the film
// lab that belongs before the grain, the split into the pipeline's planes,
// the grain, and the merge into frame B at the host's channel count, which
// is read back as it is.
#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/front.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/runs.h"

void render_pipeline_same_size_grain(const float* source, float* destination, qv::RenderSettings settings,
                                     qv::stage::SharedTables tables) {
  using namespace qv::stage;
  PrimaryDevice primary(settings);
  const int w = settings.frameWidth, h = settings.frameHeight;
  const std::size_t pixels = w > 0 && h > 0 ? std::size_t(w) * std::size_t(h) : 0;
  const bool alpha = settings.componentCount == 4;
  // Off the sharpening road an RGB frame keeps three floats a pixel from the
  // upload to the read-back.
  const Road road = sameSizeRoad(settings);
  const int channels = road == Road::Lab ? 4 : settings.componentCount;

  // The buffers, released in the reverse order of these lines: frame B,
  // frame A, the colour planes, the alpha plane. The alpha plane exists for
  // RGBA only: made right after frame B off the sharpening road, after the
  // pitches on it.
  qv::DeviceMemory<float> alphaPlane;
  // The red, green and blue planes, before any frame; the red one is the
  // pitches' blur plane before it holds red.
  const qv::DeviceMemory<float> colourPlanes(3 * pixels);
  const DeviceImage frameA = DeviceImage::frame(settings, channels);
  // Off the sharpening road the upload goes straight into frame A, before B
  // is made; on it an RGB frame comes through B to be widened.
  if (road != Road::Lab) uploadPicture(source, settings.componentCount, frameA.view(), ImageView{});
  const DeviceImage frameB = DeviceImage::frame(settings, channels);
  if (road == Road::Lab) upload(source, frameA, frameB, settings);
  if (alpha && road != Road::Lab) alphaPlane = qv::DeviceMemory<float>(pixels);

  const bool frontCompress = cameraFront(road, frameA.view(), frameB.view(), settings);

  GrainCase grain;
  grain.frontCompress = frontCompress;
  // Neither film nor pitches: HDR compensation of a linear input rides in
  // the split.
  grain.compressAtSplit = road == Road::Direct && settings.hdrComp && linearInput(settings);
  GrainFrames frames;
  frames.picture = frameA.view();
  frames.work = frameB.view();
  if (road == Road::Lab) {
    PitchFrames pitches;
    pitches.image = frameA.view();
    pitches.bands = frameB.view();
    pitches.scratch = colourPlanes.get();
    pitch(pitches, settings);
    if (alpha) alphaPlane = qv::DeviceMemory<float>(pixels);
    grain.entry = Entry::Lab;
    grain.pitchApplied = true;
    frames.picture = frameB.view();
    frames.work = frameA.view();
  }
  float* const red = colourPlanes.get();
  frames.planes[0] = red;
  frames.planes[1] = red + pixels;
  frames.planes[2] = red + 2 * pixels;
  frames.planes[3] = alphaPlane.get();
  // The merge writes the host's channels into frame B (an RGB frame in the
  // first three quarters of its memory), read back without a narrowing.
  frames.merge = frameB.view(w, h, settings.componentCount);
  const ImageView done = grainStage(grain, frames, settings, tables);
  download(done, frameA, destination, settings);
}
