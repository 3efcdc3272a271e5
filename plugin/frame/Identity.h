#pragma once
// Whether a frame passes unchanged: the identity test answers the host with
// it and a render copies its source when it holds, both through
// passesUnchanged(), which asks the stage tests of pipelines/stages/runs.h.
#include "gpu/common/RenderSettings.h"
#include "plugin/frame/Dispatch.h"
#include "plugin/settings/GrainSetup.h"
#include "plugin/frame/InstanceParams.h"

namespace qv {

// The switches of the stages that can leave a frame as it is, as the host
// holds them. SizeRGB and StrengthRGB are read only with GrainBypass off.
struct StageSwitches {
  bool vozoBypass = true;
  bool printDisplayBypass = true;
  bool halationBypass = true;
  bool grainBypass = true;
  double sizeRGB = 0.0;
  double strengthRGB = 0.0;
  bool pitchBypass = true;
  double ensemblePitch = 3.0;
  double exposure = 0.0;
  int softClips = 0;
};

// Grain is neutral when bypassed or of size or strength 0.
bool grainNeutral(const StageSwitches& s);
// An EnsemblePitch of 3.0 is a pitch gain of exactly 1.0.
bool pitchNeutral(const StageSwitches& s);
// Every stage switch is at its neutral setting (all comparisons exact). The
// record derived from such switches runs no stage.
bool stagesNeutral(const StageSwitches& s);

// The parameters that decide whether a frame passes unchanged, read at one
// time: the two resolution choices with the region sizes they give, the
// enhancement controls and the stage switches.
struct FrameParams {
  int inResolution = 0;
  int outResolution = 0;
  RegionSizes sizes;
  EnhancementControls enhancement;
  StageSwitches stages;
};

// Reads them at `time` as a render reads values (plugin/settings/ParamAt.h),
// each once; an enhancer's amounts only when it is chosen, the grain amounts
// only with grain on. Each region takes its size from its resolution choice
// (regionSizeOf, plugin/frame/Formats.h), in a frame of `frameWidth` x
// `frameHeight`; the size parameters are read only for "Custom Size". A
// format's size and the size parameters are in full-resolution pixels: they
// are taken at `renderScale` (sizeAtRenderScale), so that a proxy render is
// framed as the full render scaled.
FrameParams readFrameParams(const InstanceParams& p, double time, int frameWidth, int frameHeight,
                            OfxPointD renderScale);

// Whether no stage touches a frame whose geometry and enhancement are
// settled in `rs`, at `time`. When the switches are neutral and neither
// resize nor enhancement runs, yes without reading more. Otherwise the
// render's settings are read into `rs` and its grain set up (`grain`), and
// the stage tests of the record decide.
bool passesUnchanged(const InstanceParams& p, double time, const StageSwitches& switches, RenderSettings& rs,
                     GrainTableJob& grain);

// The identity test of an instance at `time` for a frame of `frameWidth` x
// `frameHeight` (what "Timeline" stands for): yes without reading anything
// when the GPU is not ready (renders only copy then); otherwise the source
// region must be the size of the target (before any clamping to the frame)
// and the frame pass unchanged. The region sizes are taken at `renderScale`
// as the render takes them.
bool isIdentityAt(const InstanceParams& p, double time, bool gpuReady, int frameWidth, int frameHeight,
                  OfxPointD renderScale);

}  // namespace qv
