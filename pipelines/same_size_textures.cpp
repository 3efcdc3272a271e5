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
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/resample.h"

void render_pipeline_same_size_textures(const float* source, float* destination, qv::RenderSettings settings,
                                        qv::stage::SharedTables tables) {
  using namespace qv::stage;
  // Fixed before anything runs: grain softens the picture, so the gains are
  // larger when it follows.
  const DetailGains gains = texturesGains(settings);
  const int w = settings.frameWidth, h = settings.frameHeight, c = settings.componentCount;
  PrimaryDevice primary(settings);
  const DeviceImage frameIn = DeviceImage::frame(settings, 4);   // the frame packed at c; later the pitches' result
  const DeviceImage frameOut = DeviceImage::frame(settings, 4);  // halation's second frame, the bands, the film's
  qv::PinnedMemory<float> frameHost;                             // the frame for the resampling stage, packed at c
  std::optional<DeviceImage> frameWork;                          // the enhanced frame in RGBA

  const ImageView packed = frameIn.view(w, h, c);
  uploadPicture(source, c, packed, frameOut.view());
  frameHost = qv::PinnedMemory<float>(std::size_t(w) * std::size_t(h) * std::size_t(c));
  PinnedFront front;
  front.frame = packed;
  front.second = frameOut.view(w, h, c);
  front.host = ImageView{frameHost.get(), w, h, c};
  const PinnedFrontResult fronted = pinnedFront(front, settings);

  resampleTextures(frameHost.get(), fronted.writtenByKernel, gains, settings);

  frameWork.emplace(w, h, 4);
  uploadPinned(frameHost.get(), c, frameWork->view());
  frameHost.reset();

  const ImageView pitched = frameIn.view();
  PitchFrames pitchFrames;
  pitchFrames.image = frameWork->view();
  pitchFrames.bands = frameOut.view();
  pitchFrames.scratch = frameIn.get();
  pitchFrames.linearEntry = true;
  pitchFrames.linearExit = &pitched;
  const bool pitchApplied = pitch(pitchFrames, settings);

  // Film, with or without grain; the enhanced frame goes as soon as the
  // grain's planes hold the picture. The grain's merge packs an RGB frame
  // itself.
  GrainCase grainCase;
  grainCase.entry = formAfterPitch(pitchApplied, settings);
  grainCase.frontCompress = fronted.compressed;
  grainCase.pitchApplied = pitchApplied;
  grainCase.size = GrainSize::Frame;
  GrainFrames grainFrames;
  grainFrames.picture = pitchApplied ? pitched : frameWork->view();
  grainFrames.work = frameOut.view();
  grainFrames.merge = frameIn.view(w, h, c);
  grainFrames.release = &*frameWork;
  const ImageView finished = grainStage(grainCase, grainFrames, settings, tables);

  download(finished, frameOut, destination, settings);
}
