/*
 * Runs a picture through the pitches and then the grain stage, at target size or at frame size,
 * working in two buffers the caller lends. The pitches go first because their result settles where
 * the picture lies and which form it has, and the grain stage's buffers are assigned from that.
 * The second buffer carries the bands during the pitches and is handed on for grain work
 * afterwards, so its contents do not survive.
 */
#include "pipelines/stages/target_finish.h"

#include "pipelines/stages/camera.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pitch.h"

namespace qv::stage {

namespace {

// The six pitches from `image` into `pitched` (whose room is their scratch
// too), with `bands` as their band frame, and the grain case that follows
// them.
GrainCase pitchBeforeGrain(const ImageView& image, const ImageView& pitched, const ImageView& bands,
                           bool frontCompress, Entry frontForm, GrainSize size, const RenderSettings& s) {
  PitchFrames pitchFrames;
  pitchFrames.image = image;
  pitchFrames.bands = bands;
  pitchFrames.scratch = pitched.data;
  pitchFrames.linearEntry = true;
  pitchFrames.linearExit = &pitched;
  GrainCase grainCase;
  grainCase.pitchApplied = pitch(pitchFrames, s);
  grainCase.entry = formAfterPitch(grainCase.pitchApplied, frontForm);
  grainCase.frontCompress = frontCompress;
  grainCase.size = size;
  return grainCase;
}

}  // namespace

ImageView finishTarget(const TargetFinish& f, const RenderSettings& s, const SharedTables& tables) {
  const int tw = s.targetWidth, th = s.targetHeight;
  const ImageView pitched = f.frameA.within(tw, th, 4);
  GrainCase grainCase = pitchBeforeGrain(f.target->view(), pitched, f.frameB.within(tw, th, 4), f.frontCompress,
                                         f.frontForm, GrainSize::Target, s);
  grainCase.padded = f.padded;
  GrainFrames grainFrames;
  // The two target-size images swap roles: pitched, the picture is in frameA and the target
  // becomes work room; otherwise the reverse.
  grainFrames.picture = grainCase.pitchApplied ? pitched : f.target->view();
  grainFrames.work = grainCase.pitchApplied ? f.target->view() : pitched;
  // Padding takes frameB for the full frame, so the merge moves to frameA's target-size area,
  // which is also the picture or the work image.
  grainFrames.merge = f.padded ? pitched : f.frameB;
  grainFrames.frame = f.padded ? f.frameB : ImageView{};
  grainFrames.release = f.target;
  return grainStage(grainCase, grainFrames, s, tables);
}

ImageView finishFrame(const FrameFinish& f, const RenderSettings& s, const SharedTables& tables) {
  const ImageView pitched = f.frameA;
  const GrainCase grainCase =
      pitchBeforeGrain(f.enhanced->view(), pitched, f.frameB, f.frontCompress, f.frontForm, GrainSize::Frame, s);
  GrainFrames grainFrames;
  grainFrames.picture = grainCase.pitchApplied ? pitched : f.enhanced->view();
  grainFrames.work = f.frameB;
  // After a pitch this view shares frameA with the picture, and no view refers to the enhanced
  // image any more.
  grainFrames.merge = f.frameA.within(s.frameWidth, s.frameHeight, f.mergeChannels);
  grainFrames.release = f.enhanced;
  return grainStage(grainCase, grainFrames, s, tables);
}

}  // namespace qv::stage
