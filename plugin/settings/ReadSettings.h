#pragma once
// The render's settings from the instance's parameters: the input and
// exposure, halation, the camera soft clip, the pitches, the negative stage
// (stock, soft clip, development, film area, colour correctors and refine
// groups, lab bleach, tone curves, cast, tint and densities), the print and
// display stage and the grey pivot. The grain is set up apart
// (plugin/settings/GrainSetup.h).
//
// Values are read at the render's time and turned into settings in double
// precision, rounded to float once as they are stored, except where a
// setting is defined in single precision (the bleach and gamma norms, the
// film area). A stage that is skipped reads nothing and writes nothing: its
// fields keep what the record held, and its activity fields (exposureGain,
// halationBypass, softClipActive, pitchBypass, vozoBypass, printBypass,
// printProfile, ...) tell the stages whether the rest is current.
//
// The record is the render's own: no lock is taken and the host is called.
#include "plugin/frame/InstanceParams.h"
#include "gpu/common/RenderSettings.h"

namespace qv {

// Reads `p` at `time` into `rs`. The film area needs the frame geometry:
// targetWidth and targetHeight must already hold this render's sizes.
void readSettings(const InstanceParams& p, double time, RenderSettings& rs);

}  // namespace qv
