#include "plugin/interaction/Visibility.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "plugin/interaction/Corrector.h"
#include "plugin/interaction/Refine.h"
#include "plugin/interaction/ToneCurves.h"
#include "plugin/interaction/Zones.h"
#include "plugin/schema/hidden.h"
#include "plugin/settings/InputClasses.h"

namespace qv {
namespace {

void show(std::initializer_list<OFX::Param*> params) {
  for (OFX::Param* p : params) setParamHidden(p, false);
}

// A chosen corrector attribute or refine group, from the tables the
// reactions read: its main controls, then the zone pair its zone choice
// calls for.
template <std::size_t N>
void showZoned(InstanceParams& p, const std::array<interaction::ParamRef, N>& controls) {
  interaction::showZonedGroup(
      controls, p, [](OFX::Param* shown) { setParamHidden(shown, false); },
      [](const OFX::ChoiceParam* zone) { return zone->getValue(); });
}

void showCorrector(InstanceParams& p, int attribute) {
  if (const interaction::CorrectorFamily* f = interaction::correctorFamilyShownBy(attribute)) showZoned(p, f->controls);
}

void showRefineGroup(InstanceParams& p, int refine) {
  if (const interaction::RefineGroup* g = interaction::refineGroupShownBy(refine)) showZoned(p, g->controls);
}

// The chosen group of the tone-curve list.
void showToneCurve(InstanceParams& p, int curve) {
  for (const interaction::ToneCurveParam& row : interaction::kToneCurveParams)
    if (row.option == curve) setParamHidden(row.param.in(p), false);
}

// The print and display rule: reads its values into `v`.
void showPrintAndDisplay(InstanceParams& p, InitialParamValues& v) {
  v.printDisplayBypass = p.m_PrintDisplayBypass->getValue();
  switch (printBranch(v)) {
    case PrintBranch::Bypassed:
      v.lableachBypass = p.m_LableachBypass->getValue();
      show({p.m_LableachBypass});
      return;
    case PrintBranch::DisplayReferred:
      p.m_PrintDisplayBypass->setValue(true);
      v.lableachBypass = p.m_LableachBypass->getValue();
      show({p.m_LableachBypass});
      return;
    case PrintBranch::Printed:
      break;
  }

  show({p.m_PrintProfile});
  v.printProfile = p.m_PrintProfile->getValue();
  v.lableachBypass = p.m_LableachBypass->getValue();
  if (v.printProfile != 0) {
    v.printCast = p.m_PrintCast->getValue();
    v.printTintGtoM = p.m_PrintTintGtoM->getValue();
    v.printTintRtoC = p.m_PrintTintRtoC->getValue();
    v.printSaturation = p.m_PrintSaturation->getValue();
    show({p.m_PrintCast, p.m_PrintTintGtoM, p.m_PrintTintRtoC, p.m_PrintSaturation});
    if (v.lableachBypass) {
      show({p.m_LableachBypass});
    } else {
      show({p.m_Bleach});
      v.bleach = p.m_Bleach->getValue();
      if (v.bleach)
        show({p.m_PrintBleach, p.m_PrintBleachPivot, p.m_PrintBleachRed, p.m_PrintBleachGreen, p.m_PrintBleachBlue});
      else
        show({p.m_LableachBypass});
    }
    show({p.m_PrintFilmicPivot, p.m_PrintFilmicSlope});
  } else {
    show({p.m_LableachBypass});
  }

  show({p.m_PrintBlackRGB, p.m_PrintBlackRed, p.m_PrintBlackGreen, p.m_PrintBlackBlue, p.m_PrinterLightsRGB,
        p.m_PrinterLightRed, p.m_PrinterLightGreen, p.m_PrinterLightBlue, p.m_OutputDisplayGamut});

  v.outputDisplayGamut = p.m_OutputDisplayGamut->getValue();
  if (isHdrDisplayGamut(v.outputDisplayGamut)) {
    show({p.m_PrintPeakBrightness});
    v.printPeakBrightness = p.m_PrintPeakBrightness->getValue();
  } else {
    p.m_PrintPeakBrightness->setValue(0.1);
  }
}

}  // namespace

PrintBranch printBranch(const InitialParamValues& v) {
  if (v.printDisplayBypass) return PrintBranch::Bypassed;
  if (isDisplayReferredInput(v.inputGamut)) return PrintBranch::DisplayReferred;
  return PrintBranch::Printed;
}

InitialParamValues showInitialParams(InstanceParams& p) {
  InitialParamValues v;

  // Rule 1: the input's class. One read of InputGamut serves this rule and
  // the print rule.
  v.inputGamut = p.m_InputGamut->getValue();
  if (inputClass(v.inputGamut) == InputClass::Linear) {
    show({p.m_HDRcomp});
    v.hdrComp = p.m_HDRcomp->getValue();
    if (!v.hdrComp) show({p.m_GrainLinear});
  } else {
    show({p.m_ProcessLinear, p.m_GrainLinear});
  }
  v.exposure = p.m_Exposure->getValue();

  // Rule 2: the camera soft clip.
  v.softClips = p.m_SoftClips->getValue();
  if (v.softClips == 1) {
    show({p.m_CameraHighlightsCeiling, p.m_CameraHighlightsRecover});
    v.cameraHighlightsCeiling = p.m_CameraHighlightsCeiling->getValue();
  } else if (v.softClips == 2) {
    show({p.m_CameraShadowsCeiling, p.m_CameraShadowsRecover});
    v.cameraShadowsCeiling = p.m_CameraShadowsCeiling->getValue();
  }

  // Rules 3 and 4: custom source and target sizes.
  v.inResolution = p.m_InResolution->getValue();
  if (v.inResolution == 1)
    show({p.m_SourceWidth, p.m_SourceHeight, p.m_SourceWidthOffset, p.m_SourceHeightOffset});
  v.outResolution = p.m_OutResolution->getValue();
  if (v.outResolution == 1)
    show({p.m_TargetWidth, p.m_TargetHeight, p.m_TargetWidthOffset, p.m_TargetHeightOffset});

  // Rule 5: one of the two enhancement choices, never both.
  v.spatialEnhancement = p.m_SpatialEnhancement->getValue();
  if (v.spatialEnhancement != 0) {
    show({p.m_SpatialEnhancement, p.m_CombinedEnhancer, p.m_HorizontalEnhancer, p.m_VerticalEnhancer});
  } else {
    v.spatialEnhancer = p.m_SpatialEnhancer->getValue();
    if (v.spatialEnhancer != 0)
      show({p.m_SpatialEnhancer, p.m_CombinedDetails, p.m_HorizontalDetails, p.m_VerticalDetails});
    else
      show({p.m_SpatialEnhancement});
  }

  v.halationBypass = p.m_HalationBypass->getValue();
  v.pitchBypass = p.m_PitchBypass->getValue();
  v.grainBypass = p.m_GrainBypass->getValue();

  // Rule 6: the uniform patterns' seed.
  v.dispersionPattern = p.m_DispersionPattern->getValue();
  if (v.dispersionPattern == 3 || v.dispersionPattern == 4) show({p.m_UniformPattern});

  v.vozoBypass = p.m_VozoBypass->getValue();
  v.cameraStock = p.m_CameraStock->getValue();
  if (v.cameraStock != 0) {
    v.cameraCast = p.m_CameraCast->getValue();
    v.cameraTintGtoM = p.m_CameraTintGtoM->getValue();
    v.cameraTintRtoC = p.m_CameraTintRtoC->getValue();
  }

  // Rules 7 to 9: the corrector attribute, the refine group, the tone curve.
  showCorrector(p, p.m_ColorCorrection->getValue());
  v.colorRefine = p.m_ColorRefine->getValue();
  showRefineGroup(p, v.colorRefine);
  showToneCurve(p, p.m_ToneCurves->getValue());

  // Rule 10: print and display.
  showPrintAndDisplay(p, v);
  return v;
}

}  // namespace qv
