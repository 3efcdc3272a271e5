#pragma once
// Whether each stage of the film look runs for a render record: one test per
// stage. The pipelines skip a stage by its test, and the render passes a
// frame through unchanged when frameUnchanged() says no stage would touch it,
// so the two can never disagree.
#include "gpu/common/RenderSettings.h"

namespace qv::stage {

inline bool exposureRuns(const RenderSettings& s) { return s.exposureGain != 0.0f; }
inline bool halationRuns(const RenderSettings& s) { return !s.halationBypass; }
inline bool cameraSoftClipRuns(const RenderSettings& s) { return s.softClipActive != 0; }
// An overall pitch gain of exactly 1.0 leaves every band as it is.
inline bool pitchRuns(const RenderSettings& s) { return !s.pitchBypass && s.ensemblePitch != 1.0f; }
inline bool negativeRuns(const RenderSettings& s) { return !s.vozoBypass; }
// The negative's soft clip belongs to the negative: bypassed with it.
inline bool negativeSoftClipRuns(const RenderSettings& s) { return negativeRuns(s) && s.vozoSoftClipActive; }
inline bool printRuns(const RenderSettings& s) { return !s.printBypass; }
// The film launch helper runs when either of its stages does.
inline bool filmRuns(const RenderSettings& s) { return negativeRuns(s) || printRuns(s); }
inline bool grainRuns(const RenderSettings& s) { return !s.grainBypass && s.grainChannelCount != 0; }
inline bool enhancementRuns(const RenderSettings& s) {
  return s.enhanceHorizontal != 0.0f || s.enhanceVertical != 0.0f;
}

// A frame at its own size that no stage touches: the output is the source.
inline bool frameUnchanged(const RenderSettings& s) {
  return s.resizeMode == 0 && !enhancementRuns(s) && !grainRuns(s) && !pitchRuns(s) && !negativeRuns(s) &&
         !printRuns(s) && !cameraSoftClipRuns(s) && !exposureRuns(s) && !halationRuns(s);
}

}  // namespace qv::stage
