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
#include "pipelines/stages/camera.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/runs.h"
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
  const DeviceImage framePing = DeviceImage::frame(settings, 4);  // the frame; later the pitches' result, the padded merge
  const DeviceImage framePong = DeviceImage::frame(settings, 4);  // the front end's scratch, the bands, the finished frame
  // The cropped region; the stretching path builds the target in it too.
  qv::PinnedMemory<float> regionHost(path == 1 ? std::size_t(sw) * std::size_t(sh) * 4
                                               : std::size_t(tw) * std::size_t(th) * 4);
  UpscaleResult resampled;       // holds the host target picture until the pitch stage
  DeviceImage targetFrame(tw, th, 4);  // the target on the device

  upload(source, framePing, framePong, settings);
  PinnedFront front;
  front.frame = framePing.view();
  front.second = framePong.view();
  front.host = ImageView{regionHost.get(), sw, sh, 4};
  front.halationSize = padded ? 1 : 2;
  const PinnedFrontResult fronted = pinnedFront(front, settings);
  resampled = resampleUpscaleDetails(regionHost, settings, amounts, targetFrame.view());

  // The pitch stage's first step, whether or not it runs: the host picture
  // goes.
  resampled.targetHost.reset();
  const ImageView pitched = framePing.view(tw, th, 4);
  PitchFrames pitchFrames;
  pitchFrames.image = targetFrame.view();
  pitchFrames.bands = framePong.view(tw, th, 4);
  pitchFrames.scratch = framePing.get();
  pitchFrames.linearEntry = true;
  pitchFrames.linearExit = &pitched;
  const bool pitchApplied = pitch(pitchFrames, settings);

  // Film, grain and, for a smaller target, the padding into framePong; the
  // target frame goes as soon as the grain's planes hold the picture.
  const bool decoded = settings.processLinear && !linearInput(settings);
  GrainCase grainCase;
  grainCase.entry = pitchApplied || decoded ? Entry::Linear : Entry::Encoded;
  grainCase.frontCompress = fronted.compressed;
  grainCase.pitchApplied = pitchApplied;
  grainCase.size = GrainSize::Target;
  grainCase.padded = padded;
  GrainFrames grainFrames;
  grainFrames.picture = pitchApplied ? pitched : targetFrame.view();
  grainFrames.work = pitchApplied ? targetFrame.view() : pitched;
  grainFrames.merge = padded ? pitched : framePong.view();
  grainFrames.frame = padded ? framePong.view() : ImageView{};
  grainFrames.release = &targetFrame;
  const ImageView finished = grainStage(grainCase, grainFrames, settings, tables);

  download(finished, framePing, destination, settings);
}
