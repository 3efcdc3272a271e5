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
#include "plugin/settings/ParamAt.h"

namespace qv {
namespace {

// Every value the pass reads goes through the render's reader, without a
// time: held to the schema's range, a value that is not finite taken as the
// default, so that the record derived from them is the one a render would
// derive (a cast of INT_MIN is a cast of 3000).
constexpr const ParamAt& now = kParamNow;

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
      [](const OFX::ChoiceParam* zone) { return now(zone); });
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
  v.printDisplayBypass = now(p.m_PrintDisplayBypass);
  switch (printBranch(v)) {
    case PrintBranch::Bypassed:
      v.lableachBypass = now(p.m_LableachBypass);
      show({p.m_LableachBypass});
      return;
    case PrintBranch::DisplayReferred:
      p.m_PrintDisplayBypass->setValue(true);
      v.lableachBypass = now(p.m_LableachBypass);
      show({p.m_LableachBypass});
      return;
    case PrintBranch::Printed:
      break;
  }

  showPrintSet(p, PrintSet::Stock);
  v.printProfile = now(p.m_PrintProfile);
  v.lableachBypass = now(p.m_LableachBypass);
  if (v.printProfile != 0) {
    v.printCast = now(p.m_PrintCast);
    v.printTintGtoM = now(p.m_PrintTintGtoM);
    v.printTintRtoC = now(p.m_PrintTintRtoC);
    v.printSaturation = now(p.m_PrintSaturation);
    showPrintSet(p, PrintSet::Look);
    if (!v.lableachBypass) {
      showPrintSet(p, PrintSet::BleachSwitch);
      v.bleach = now(p.m_Bleach);
      if (v.bleach) showPrintSet(p, PrintSet::Bleach);
    }
    showPrintSet(p, PrintSet::Filmic);
  }
  if (!v.bleach) show({p.m_LableachBypass});

  showPrintSet(p, PrintSet::Points);
  showPrintSet(p, PrintSet::Display);
  v.outputDisplayGamut = now(p.m_OutputDisplayGamut);
  if (isHdrDisplayGamut(v.outputDisplayGamut)) {
    showPrintSet(p, PrintSet::Peak);
    v.printPeakBrightness = now(p.m_PrintPeakBrightness);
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
  v.inputGamut = now(p.m_InputGamut);
  const bool linear = interaction::isLinearInput(v.inputGamut);
  if (linear) v.hdrComp = now(p.m_HDRcomp);
  for (interaction::LinearControl c :
       {interaction::HdrCompControl, interaction::ProcessLinearControl, interaction::GrainLinearControl})
    if (interaction::linearOptionOffered(c, linear, v.hdrComp))
      setParamHidden(interaction::kLinearOptions[c].param.in(p), false);
  v.exposure = now(p.m_Exposure);

  // Rule 2: the camera soft clip.
  v.softClips = now(p.m_SoftClips);
  showOffered(p, interaction::kSoftClipRule, interaction::kSoftClipRule.listedRow(v.softClips));
  if (v.softClips == 1) v.cameraHighlightsCeiling = now(p.m_CameraHighlightsCeiling);
  if (v.softClips == 2) v.cameraShadowsCeiling = now(p.m_CameraShadowsCeiling);

  // Rules 3 and 4: custom source and target sizes.
  v.inResolution = now(p.m_InResolution);
  showCustomSize(p, interaction::kFormatSides[0], v.inResolution);
  v.outResolution = now(p.m_OutResolution);
  showCustomSize(p, interaction::kFormatSides[1], v.outResolution);

  // Rule 5: one of the two enhancement choices, never both.
  const interaction::ModeRule& enhancement = interaction::kSpatialEnhancementRule;
  const interaction::ModeRule& enhancer = interaction::kSpatialEnhancerRule;
  v.spatialEnhancement = now(p.m_SpatialEnhancement);
  if (v.spatialEnhancement != 0) {
    show({p.m_SpatialEnhancement});
    showOffered(p, enhancement, &enhancement.rowOf(v.spatialEnhancement));
  } else {
    v.spatialEnhancer = now(p.m_SpatialEnhancer);
    if (v.spatialEnhancer != 0) {
      show({p.m_SpatialEnhancer});
      showOffered(p, enhancer, &enhancer.rowOf(v.spatialEnhancer));
    } else {
      show({p.m_SpatialEnhancement});
    }
  }

  v.halationBypass = now(p.m_HalationBypass);
  v.pitchBypass = now(p.m_PitchBypass);
  v.grainBypass = now(p.m_GrainBypass);

  // Rule 6: the uniform patterns' seed.
  v.dispersionPattern = now(p.m_DispersionPattern);
  showOffered(p, interaction::kDispersionRule, interaction::kDispersionRule.listedRow(v.dispersionPattern));

  v.vozoBypass = now(p.m_VozoBypass);
  v.cameraStock = now(p.m_CameraStock);
  if (v.cameraStock != 0) {
    v.cameraCast = now(p.m_CameraCast);
    v.cameraTintGtoM = now(p.m_CameraTintGtoM);
    v.cameraTintRtoC = now(p.m_CameraTintRtoC);
  }

  // Rules 7 to 9: the corrector attribute, the refine group, the tone curve.
  showCorrector(p, now(p.m_ColorCorrection));
  v.colorRefine = now(p.m_ColorRefine);
  showRefineGroup(p, v.colorRefine);
  showToneCurve(p, now(p.m_ToneCurves));

  // Rule 10: print and display.
  showPrintAndDisplay(p, v);
  return v;
}

}  // namespace qv
