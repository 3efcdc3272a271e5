#pragma once
// The colour correctors and refine groups of the negative and the print, read
// into the render record. A corrector works on four attributes (saturation,
// hue, chroma, vibrance) over six hue sectors and a custom sector, with
// optional intensity zones; a refine group adds one more custom sector per
// attribute with a zone of its own.
//
// Only what an active control needs is written: an attribute whose sectors
// are neutral leaves its sector and strength fields as they were, a neutral
// custom sector its centre, breadth and strength, a neutral zone level its
// level and range. Consumers test the activity fields first.
#include "plugin/frame/InstanceParams.h"
#include "plugin/settings/ParamAt.h"
#include "gpu/common/RenderSettings.h"

namespace qv {

// The intensity zones of one attribute or refine group, from the lower level
// L and range RL and the upper level H and range RH (a level of 0.5 is off).
struct ZoneOutcome {
  int mode = 0;         // 0 none, 1 lower (with the upper when `both`), 2 upper only
  bool both = false;
  bool lowWritten = false;
  float low = 0, lowRange = 0;    // L * 2, 1 / exp2(RL * 8 - 4)
  bool highWritten = false;
  float high = 0, highRange = 0;  // H * 2, 1 / exp2(RH * 8 - 4)
};
ZoneOutcome zoneProcedure(double low, double lowRange, double high, double highRange);

// The camera colour corrector (ColorCorrection and its sliders), the camera
// refine groups Two to Twelve (ColorRefine and its groups), the print
// corrector and the print refine groups Two to Seven (the print-stock state
// values), each at the reader's time.
void readCameraCorrector(const InstanceParams& p, const ParamAt& at, RenderSettings& rs);
void readCameraRefine(const InstanceParams& p, const ParamAt& at, RenderSettings& rs);
void readPrintCorrector(const InstanceParams& p, const ParamAt& at, RenderSettings& rs);
void readPrintRefine(const InstanceParams& p, const ParamAt& at, RenderSettings& rs);

}  // namespace qv
