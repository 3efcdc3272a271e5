#include "plugin/interaction/Visibility.h"

#include <initializer_list>

#include "plugin/schema/hidden.h"
#include "plugin/settings/InputClasses.h"

namespace qv {
namespace {

void show(std::initializer_list<OFX::Param*> params) {
  for (OFX::Param* p : params) setParamHidden(p, false);
}

// The controls of one colour-corrector attribute or one refine group, with its
// zone choice and the two controls of each zone.
struct ZonedFamily {
  std::initializer_list<OFX::Param*> controls;
  OFX::ChoiceParam* zone;
  std::initializer_list<OFX::Param*> lowZone;
  std::initializer_list<OFX::Param*> highZone;
};

// Shows the family and its zone choice, then the controls of the zone chosen
// (1 the lower, 2 the upper; any other value neither).
void showZonedFamily(const ZonedFamily& f) {
  show(f.controls);
  show({f.zone});
  switch (f.zone->getValue()) {
    case 1: show(f.lowZone); break;
    case 2: show(f.highZone); break;
    default: break;
  }
}

// Full and short names of an attribute: Saturation and Sat, Hue and Hue, ...
#define QV_CORRECTOR(L, S)                                                                                   \
  ZonedFamily {                                                                                              \
    {p.m_##L##Red, p.m_##L##Magenta, p.m_##L##Blue, p.m_##L##Cyan, p.m_##L##Green, p.m_##L##Yellow,          \
     p.m_##L##Combo, p.m_##L##CustomStrength, p.m_##L##CustomHue, p.m_##L##CustomWidth, p.m_##L##Strength,  \
     p.m_##S##Swatch},                                                                                       \
        p.m_##S##Zone, {p.m_##S##ZoneLow, p.m_##S##ZoneLowRange}, {p.m_##S##ZoneHigh, p.m_##S##ZoneHighRange} \
  }

void showCorrector(InstanceParams& p, int attribute) {
  switch (attribute) {
    case 1: showZonedFamily(QV_CORRECTOR(Saturation, Sat)); break;
    case 2: showZonedFamily(QV_CORRECTOR(Hue, Hue)); break;
    case 3: showZonedFamily(QV_CORRECTOR(Chroma, Chr)); break;
    case 4: showZonedFamily(QV_CORRECTOR(Vibrance, Vib)); break;
    default: break;
  }
}
#undef QV_CORRECTOR

#define QV_REFINE(K)                                                                                        \
  ZonedFamily {                                                                                             \
    {p.m_Refine##K##Swatch, p.m_Refine##K##SatHue, p.m_Refine##K##SatWidth, p.m_Refine##K##SatStrength,     \
     p.m_Refine##K##HueHue, p.m_Refine##K##HueWidth, p.m_Refine##K##HueStrength, p.m_Refine##K##ChrHue,     \
     p.m_Refine##K##ChrWidth, p.m_Refine##K##ChrStrength, p.m_Refine##K##VibHue, p.m_Refine##K##VibWidth,   \
     p.m_Refine##K##VibStrength},                                                                           \
        p.m_Refine##K##Zone, {p.m_Refine##K##ZoneLow, p.m_Refine##K##ZoneLowRange},                          \
        {p.m_Refine##K##ZoneHigh, p.m_Refine##K##ZoneHighRange}                                             \
  }

// ColorRefine 1 selects the group Two, ..., 11 the group Twelve.
void showRefineGroup(InstanceParams& p, int refine) {
  switch (refine) {
    case 1: showZonedFamily(QV_REFINE(Two)); break;
    case 2: showZonedFamily(QV_REFINE(Three)); break;
    case 3: showZonedFamily(QV_REFINE(Four)); break;
    case 4: showZonedFamily(QV_REFINE(Five)); break;
    case 5: showZonedFamily(QV_REFINE(Six)); break;
    case 6: showZonedFamily(QV_REFINE(Seven)); break;
    case 7: showZonedFamily(QV_REFINE(Eight)); break;
    case 8: showZonedFamily(QV_REFINE(Nine)); break;
    case 9: showZonedFamily(QV_REFINE(Ten)); break;
    case 10: showZonedFamily(QV_REFINE(Eleven)); break;
    case 11: showZonedFamily(QV_REFINE(Twelve)); break;
    default: break;
  }
}
#undef QV_REFINE

void showToneCurve(InstanceParams& p, int curve) {
  switch (curve) {
    case 1:
      show({p.m_LabBleachSwatch, p.m_LabBleachRGB, p.m_LabBleachPivot, p.m_LabBleachRed, p.m_LabBleachGreen,
            p.m_LabBleachBlue});
      break;
    case 2:
      show({p.m_VozoToeSwatch, p.m_VozoToeRGB, p.m_VozoToePivot, p.m_VozoToeRed, p.m_VozoToeGreen,
            p.m_VozoToeBlue});
      break;
    case 3:  // the knee has no pivot
      show({p.m_VozoKneeSwatch, p.m_VozoKneeRGB, p.m_VozoKneeRed, p.m_VozoKneeGreen, p.m_VozoKneeBlue});
      break;
    case 4:
      show({p.m_VozoShoulderSwatch, p.m_VozoShoulderRGB, p.m_VozoShoulderPivot, p.m_VozoShoulderRed,
            p.m_VozoShoulderGreen, p.m_VozoShoulderBlue});
      break;
    case 5:
      show({p.m_VozoFilmicPivot, p.m_VozoFilmicSlope});
      break;
    default:
      break;
  }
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
