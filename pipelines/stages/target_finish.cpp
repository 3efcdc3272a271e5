#include "pipelines/stages/target_finish.h"

#include "pipelines/stages/camera.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/pitch.h"

namespace qv::stage {

ImageView finishTarget(const TargetFinish& f, const RenderSettings& s, const SharedTables& tables) {
  const int tw = s.targetWidth, th = s.targetHeight;
  const ImageView pitched = f.frameA.within(tw, th, 4);
  PitchFrames pitchFrames;
  pitchFrames.image = f.target->view();
  pitchFrames.bands = f.frameB.within(tw, th, 4);
  pitchFrames.scratch = f.frameA.data;
  pitchFrames.linearEntry = true;
  pitchFrames.linearExit = &pitched;
  const bool pitchApplied = pitch(pitchFrames, s);

  GrainCase grainCase;
  grainCase.entry = formAfterPitch(pitchApplied, s);
  grainCase.frontCompress = f.frontCompress;
  grainCase.pitchApplied = pitchApplied;
  grainCase.size = GrainSize::Target;
  grainCase.padded = f.padded;
  GrainFrames grainFrames;
  grainFrames.picture = pitchApplied ? pitched : f.target->view();
  grainFrames.work = pitchApplied ? f.target->view() : pitched;
  grainFrames.merge = f.padded ? pitched : f.frameB;
  grainFrames.frame = f.padded ? f.frameB : ImageView{};
  grainFrames.release = f.target;
  return grainStage(grainCase, grainFrames, s, tables);
}

ImageView finishFrame(const FrameFinish& f, const RenderSettings& s, const SharedTables& tables) {
  const ImageView pitched = f.frameA;
  PitchFrames pitchFrames;
  pitchFrames.image = f.enhanced->view();
  pitchFrames.bands = f.frameB;
  pitchFrames.scratch = f.frameA.data;
  pitchFrames.linearEntry = true;
  pitchFrames.linearExit = &pitched;
  const bool pitchApplied = pitch(pitchFrames, s);

  GrainCase grainCase;
  grainCase.entry = formAfterPitch(pitchApplied, s);
  grainCase.frontCompress = f.frontCompress;
  grainCase.pitchApplied = pitchApplied;
  grainCase.size = GrainSize::Frame;
  GrainFrames grainFrames;
  grainFrames.picture = pitchApplied ? pitched : f.enhanced->view();
  grainFrames.work = f.frameB;
  grainFrames.merge = f.frameA.within(s.frameWidth, s.frameHeight, f.mergeChannels);
  grainFrames.release = f.enhanced;
  return grainStage(grainCase, grainFrames, s, tables);
}

}  // namespace qv::stage
