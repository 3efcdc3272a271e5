#pragma once
// The render record's state after an instance's construction: the settings
// derived from the values that the initial visibility pass read, and the
// constant defaults that stand until a render rewrites them. A field that
// the rules below do not name, or whose condition does not hold, keeps what
// the record held before.
#include "gpu/common/RenderSettings.h"
#include "plugin/interaction/Visibility.h"

namespace qv {

// The settings derived from the instance's values: input class and
// exposure, camera soft clip, resolutions, enhancement, the stage bypasses,
// the camera stock's cast and tints, and the print and display settings by
// the branch the print rule took.
void writeInitialSettings(RenderSettings& rs, const InitialParamValues& v);

// The constant defaults (camera and negative soft clips, pitches, grey
// pivots, lab, densities, tone curves, halation, print, the camera colour
// corrector and refine groups), after the two flags copied from ProcessLinear
// and GrainLinear.
void writeConstantDefaults(RenderSettings& rs, bool processLinear, bool grainLinear);

// A cast control's setting: the integer part of (cast - 4) * 0.01 + 1, in
// double precision (5504 gives 56, 6505 gives 66).
int castSetting(int cast);

}  // namespace qv
