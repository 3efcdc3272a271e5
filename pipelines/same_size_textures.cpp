// render_pipeline_same_size_textures: the frame at its own size with the
// "Textures & Details" enhancement. The camera front end runs on the
// uploaded frame, packed at the frame's own channel count, and leaves it in
// page-locked host memory; the resampling stage resizes it there on the CPU
// to one sample more on each enhanced axis and maps it back with the detail
// pass; it comes back widened to RGBA, and the rest runs on the primary GPU
// at the frame's size: the six pitches, then the film with or without grain,
// and the download.
//
// The frame crosses the bus four times: up, into page-locked memory (the
// front end's last kernel writes it there, or one copy when nothing is left
// to fuse into one), back (an RGB frame read straight from page-locked
// memory by the widening kernel) and down.
#include <cstddef>
#include <optional>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/resample.h"
#include "pipelines/stages/target_finish.h"

void render_pipeline_same_size_textures(const float* source, float* destination, qv::RenderSettings settings,
                                        qv::stage::SharedTables tables) {
  using namespace qv::stage;
  // Fixed before anything runs: grain softens the picture, so the gains are
  // larger when it follows.
  const DetailGains gains = texturesGains(settings);
  const int w = settings.frameWidth, h = settings.frameHeight, c = settings.componentCount;
  PrimaryDevice primary(settings);
  const DeviceFrames frames(settings, 2, 4);  // frames A and B in one allocation
  const ImageView frameA = frames[0];         // the frame packed at c; later the pitches' result
  const ImageView frameB = frames[1];         // halation's second frame, the bands, the film's
  qv::PinnedMemory<float> frameHost;          // the frame for the resampling stage, packed at c
  std::optional<DeviceImage> frameWork;       // the enhanced frame in RGBA

  uploadPicture(source, c, frameA.within(w, h, c), frameB);
  frameHost = qv::PinnedMemory<float>(std::size_t(w) * std::size_t(h) * std::size_t(c));
  const PinnedFrontResult fronted = pinnedFront(packedFrameFront(frameA, frameB, frameHost.get(), settings), settings);

  resampleTextures(frameHost.get(), fronted.writtenByKernel, gains, settings);

  frameWork.emplace(w, h, 4);
  uploadPinned(frameHost.get(), c, frameWork->view());
  frameHost.reset();

  // The pitches, then the film with or without grain; the enhanced frame
  // goes as soon as the grain's planes hold the picture. The grain's merge
  // packs an RGB frame itself.
  FrameFinish finish;
  finish.enhanced = &*frameWork;
  finish.frameA = frameA;
  finish.frameB = frameB;
  finish.frontCompress = fronted.compressed;
  finish.frontForm = fronted.form;
  finish.mergeChannels = c;
  const ImageView finished = finishFrame(finish, settings, tables);

  download(finished, frameB, destination, settings);
}
