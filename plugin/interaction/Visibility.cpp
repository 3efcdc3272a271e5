#include "plugin/interaction/Visibility.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "plugin/frame/Formats.h"
#include "plugin/interaction/Corrector.h"
#include "plugin/interaction/FormatPresets.h"
#include "plugin/interaction/ModeRules.h"
#include "plugin/interaction/PrintDisplay.h"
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

// The controls a mode rule's row offers, in table order (none without a
// row).
void showOffered(InstanceParams& p, const interaction::ModeRule& rule, const interaction::ModeRow* row) {
  if (!row) return;
  for (std::size_t i = 0; i < rule.controlCount; ++i)
    if (rule.shows(*row, i)) setParamHidden(rule.controls[i].in(p), false);
}

// A format choice's size and offset controls, for a custom size.
void showCustomSize(InstanceParams& p, const interaction::FormatSide& side, int format) {
  if (format != kFormatCustomSize) return;
  for (const interaction::ParamRef* c : {&side.width, &side.height, &side.widthOffset, &side.heightOffset})
    setParamHidden(c->in(p), false);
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

// The shown sets of the print and display controls, from the table the
// reactions read.
void showPrintSet(InstanceParams& p, interaction::PrintSet set) {
  for (const interaction::PrintControl& c : interaction::printControls(set)) setParamHidden(c.in(p), false);
}

// The print and display rule: reads its values into `v`. The lab bleach
// bypass is shown in every case but a print stock whose print bleach is on.
void showPrintAndDisplay(InstanceParams& p, InitialParamValues& v) {
  using interaction::PrintSet;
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

  showPrintSet(p, PrintSet::Stock);
  v.printProfile = p.m_PrintProfile->getValue();
  v.lableachBypass = p.m_LableachBypass->getValue();
  if (v.printProfile != 0) {
    v.printCast = p.m_PrintCast->getValue();
    v.printTintGtoM = p.m_PrintTintGtoM->getValue();
    v.printTintRtoC = p.m_PrintTintRtoC->getValue();
    v.printSaturation = p.m_PrintSaturation->getValue();
    showPrintSet(p, PrintSet::Look);
    if (!v.lableachBypass) {
      showPrintSet(p, PrintSet::BleachSwitch);
      v.bleach = p.m_Bleach->getValue();
      if (v.bleach) showPrintSet(p, PrintSet::Bleach);
    }
    showPrintSet(p, PrintSet::Filmic);
  }
  if (!v.bleach) show({p.m_LableachBypass});

  showPrintSet(p, PrintSet::Points);
  showPrintSet(p, PrintSet::Display);
  v.outputDisplayGamut = p.m_OutputDisplayGamut->getValue();
  if (isHdrDisplayGamut(v.outputDisplayGamut)) {
    showPrintSet(p, PrintSet::Peak);
    v.printPeakBrightness = p.m_PrintPeakBrightness->getValue();
  } else {
    p.m_PrintPeakBrightness->setValue(interaction::kSdrPeakBrightness);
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
  const bool linear = interaction::isLinearInput(v.inputGamut);
  if (linear) v.hdrComp = p.m_HDRcomp->getValue();
  for (interaction::LinearControl c :
       {interaction::HdrCompControl, interaction::ProcessLinearControl, interaction::GrainLinearControl})
    if (interaction::linearOptionOffered(c, linear, v.hdrComp))
      setParamHidden(interaction::kLinearOptions[c].param.in(p), false);
  v.exposure = p.m_Exposure->getValue();

  // Rule 2: the camera soft clip.
  v.softClips = p.m_SoftClips->getValue();
  showOffered(p, interaction::kSoftClipRule, interaction::kSoftClipRule.listedRow(v.softClips));
  if (v.softClips == 1) v.cameraHighlightsCeiling = p.m_CameraHighlightsCeiling->getValue();
  if (v.softClips == 2) v.cameraShadowsCeiling = p.m_CameraShadowsCeiling->getValue();

  // Rules 3 and 4: custom source and target sizes.
  v.inResolution = p.m_InResolution->getValue();
  showCustomSize(p, interaction::kFormatSides[0], v.inResolution);
  v.outResolution = p.m_OutResolution->getValue();
  showCustomSize(p, interaction::kFormatSides[1], v.outResolution);

  // Rule 5: one of the two enhancement choices, never both.
  const interaction::ModeRule& enhancement = interaction::kSpatialEnhancementRule;
  const interaction::ModeRule& enhancer = interaction::kSpatialEnhancerRule;
  v.spatialEnhancement = p.m_SpatialEnhancement->getValue();
  if (v.spatialEnhancement != 0) {
    show({p.m_SpatialEnhancement});
    showOffered(p, enhancement, &enhancement.rowOf(v.spatialEnhancement));
  } else {
    v.spatialEnhancer = p.m_SpatialEnhancer->getValue();
    if (v.spatialEnhancer != 0) {
      show({p.m_SpatialEnhancer});
      showOffered(p, enhancer, &enhancer.rowOf(v.spatialEnhancer));
    } else {
      show({p.m_SpatialEnhancement});
    }
  }

  v.halationBypass = p.m_HalationBypass->getValue();
  v.pitchBypass = p.m_PitchBypass->getValue();
  v.grainBypass = p.m_GrainBypass->getValue();

  // Rule 6: the uniform patterns' seed.
  v.dispersionPattern = p.m_DispersionPattern->getValue();
  showOffered(p, interaction::kDispersionRule, interaction::kDispersionRule.listedRow(v.dispersionPattern));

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
