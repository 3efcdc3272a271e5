#include "plugin/interaction/PrintDisplay.h"

#include <iterator>

#include "plugin/interaction/PrintStockPresets.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/settings/InputClasses.h"

namespace qv::interaction {
namespace {

static_assert(std::size(kPrintControls) == 23, "the 23 print and display controls");

// The sets are runs of the table in this order.
constexpr bool setsAreRuns() {
  int last = 0;
  for (const PrintControl& c : kPrintControls) {
    const int s = static_cast<int>(c.set);
    if (s != last && s != last + 1) return false;
    last = s;
  }
  return last == static_cast<int>(PrintSet::Points);
}
static_assert(setsAreRuns(), "each set a run of the table, sets in group order");

void setSetHidden(Reaction& r, PrintSet set, bool hidden) {
  for (const PrintControl& c : printControls(set)) hidden ? r.hide(c.in(r.params())) : r.show(c.in(r.params()));
}

}  // namespace

PrintControlRun printControls(PrintSet set) {
  const PrintControl* first = std::begin(kPrintControls);
  while (first != std::end(kPrintControls) && first->set != set) ++first;
  const PrintControl* last = first;
  while (last != std::end(kPrintControls) && last->set == set) ++last;
  return {first, last};
}

void showPrintSet(Reaction& r, PrintSet set) { setSetHidden(r, set, false); }
void hidePrintSet(Reaction& r, PrintSet set) { setSetHidden(r, set, true); }

void hidePrintControls(Reaction& r) {
  for (const PrintControl& c : kPrintControls) r.hide(c.in(r.params()));
}

void showPrintBleachFor(Reaction& r) {
  InstanceParams& p = r.params();
  if (r.read(p.m_LableachBypass)) {
    r.hide(p.m_Bleach);
    hidePrintSet(r, PrintSet::Bleach);
    return;
  }
  r.show(p.m_Bleach);
  if (r.read(p.m_Bleach))
    showPrintSet(r, PrintSet::Bleach);
  else
    hidePrintSet(r, PrintSet::Bleach);
}

void updatePrintGroupVisibility(Reaction& r) {
  InstanceParams& p = r.params();
  if (isDisplayReferredInput(r.read(p.m_InputGamut))) {
    hidePrintControls(r);
    return;
  }
  const int print = r.read(p.m_PrintProfile);
  r.show(p.m_PrintProfile);
  if (print != 0) {
    showPrintSet(r, PrintSet::Look);
    showPrintBleachFor(r);
    showPrintSet(r, PrintSet::Filmic);
  } else {
    hidePrintSet(r, PrintSet::Look);
    hidePrintSet(r, PrintSet::BleachSwitch);
    hidePrintSet(r, PrintSet::Filmic);
    hidePrintSet(r, PrintSet::Bleach);
  }
  r.show(p.m_OutputDisplayGamut);
  if (isHdrDisplayGamut(r.read(p.m_OutputDisplayGamut)))
    r.show(p.m_PrintPeakBrightness);
  else
    r.hide(p.m_PrintPeakBrightness);
  showPrintSet(r, PrintSet::Points);
}

void printDisplayBypass(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  if (!r.read(p.m_PrintDisplayBypass)) {
    updatePrintGroupVisibility(r);
    return;
  }
  // The print stage is skipped: its controls go, and with them the print
  // bleach, so that the lab bleach bypass is offered again.
  hidePrintControls(r);
  r.write(p.m_Bleach, false);
  r.show(p.m_LableachBypass);
}

void outputDisplayGamut(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  if (isHdrDisplayGamut(r.read(p.m_OutputDisplayGamut))) {
    r.write(p.m_PrintPeakBrightness, kHdrPeakBrightness);
    r.show(p.m_PrintPeakBrightness);
  } else {
    r.hide(p.m_PrintPeakBrightness);
    r.write(p.m_PrintPeakBrightness, kSdrPeakBrightness);
  }
}

// The group as a print stage without a print stock leaves it: every value
// neutral, the print tone curve flat (pivots 0.5, no curve), the look,
// filmic, bleach and peak brightness controls hidden. The bypass, the
// attribute selectors and the refine switches are left as they are, and so
// is the visibility of PrintProfile, the display gamut and the points.
void resetPrintDisplay(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  r.write(p.m_PrintProfile, 0);
  r.write(p.m_PrintCast, kPrintCast);
  r.write(p.m_PrintTintGtoM, kPrintTint);
  r.write(p.m_PrintTintRtoC, kPrintTint);
  r.write(p.m_PrintSaturation, kPrintSaturation);
  hidePrintSet(r, PrintSet::Look);
  hidePrintSet(r, PrintSet::Filmic);

  writeNeutralPrintColour(r);
  writePrintGamma(r, kNeutralPrintGamma);

  r.write(p.m_Bleach, false);
  r.hide(p.m_Bleach);
  // The page never hides both bleach bypasses.
  r.show(p.m_LableachBypass);
  r.write(p.m_PrintBleach, kPrintBleachDefaultAmount);
  r.write(p.m_PrintBleachPivot, kPrintBleachDefaultPivot);
  for (OFX::DoubleParam* c : {p.m_PrintBleachRed, p.m_PrintBleachGreen, p.m_PrintBleachBlue})
    r.write(c, kPrintBleachDefaultAmount);
  hidePrintSet(r, PrintSet::Bleach);

  const PrintCurve& flat = kFlatPrintCurve;
  r.write(p.m_PrintCurveShadow, flat.shadowMaster);
  r.write(p.m_PrintCurveShadowPivot, flat.shadowPivot);
  r.write(p.m_PrintCurveShadowRed, flat.shadow.r);
  r.write(p.m_PrintCurveShadowGreen, flat.shadow.g);
  r.write(p.m_PrintCurveShadowBlue, flat.shadow.b);
  r.write(p.m_PrintCurveMidtone, flat.midtoneMaster);
  r.write(p.m_PrintCurveMidtoneRed, flat.midtone.r);
  r.write(p.m_PrintCurveMidtoneGreen, flat.midtone.g);
  r.write(p.m_PrintCurveMidtoneBlue, flat.midtone.b);
  r.write(p.m_PrintCurveHighlight, flat.highlightMaster);
  r.write(p.m_PrintCurveHighlightPivot, flat.highlightPivot);
  r.write(p.m_PrintCurveHighlightRed, flat.highlight.r);
  r.write(p.m_PrintCurveHighlightGreen, flat.highlight.g);
  r.write(p.m_PrintCurveHighlightBlue, flat.highlight.b);
  r.write(p.m_PrintFilmicPivot, 0.0);
  r.write(p.m_PrintFilmicSlope, 0.0);

  r.write(p.m_OutputDisplayGamut, 0);
  r.write(p.m_PrintPeakBrightness, kSdrPeakBrightness);
  r.hide(p.m_PrintPeakBrightness);
  // The points: masters first, then their channels.
  for (OFX::DoubleParam* b : {p.m_PrintBlackRGB, p.m_PrintBlackRed, p.m_PrintBlackGreen, p.m_PrintBlackBlue})
    r.write(b, kNeutralPrintPair.black);
  for (OFX::DoubleParam* l : {p.m_PrinterLightsRGB, p.m_PrinterLightRed, p.m_PrinterLightGreen, p.m_PrinterLightBlue})
    r.write(l, kNeutralPrintPair.light);
}

}  // namespace qv::interaction
