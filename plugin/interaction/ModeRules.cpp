#include "plugin/interaction/ModeRules.h"

#include "plugin/interaction/PrintDisplay.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/settings/InputClasses.h"

namespace qv::interaction {
namespace {

// The orders in which the reactions visit the linear-light options.
constexpr LinearControl kInputGamutLinearOrder[] = {GrainLinearControl, HdrCompControl, ProcessLinearControl};
constexpr LinearControl kInputGamutOtherOrder[] = {ProcessLinearControl, GrainLinearControl, HdrCompControl};
constexpr LinearControl kProcessLinearOrder[] = {ProcessLinearControl, HdrCompControl};
constexpr LinearControl kHdrCompOrder[] = {HdrCompControl, ProcessLinearControl, GrainLinearControl};

// The print and display sets an input change hides, in its order: with the
// print stage bypassed (the points follow the bypass's write), for a
// display-referred input, and without a print stock.
constexpr PrintSet kBypassedHides[] = {PrintSet::Stock, PrintSet::Look,    PrintSet::BleachSwitch, PrintSet::Bleach,
                                       PrintSet::Filmic, PrintSet::Display, PrintSet::Peak};
constexpr PrintSet kDisplayReferredHides[] = {PrintSet::Stock,  PrintSet::Look,   PrintSet::Points,
                                              PrintSet::BleachSwitch, PrintSet::Bleach, PrintSet::Filmic,
                                              PrintSet::Display, PrintSet::Peak};
constexpr PrintSet kNoPrintStockHides[] = {PrintSet::Look, PrintSet::Filmic, PrintSet::BleachSwitch,
                                           PrintSet::Bleach};

void setShown(Reaction& r, OFX::Param* p, bool shown) { shown ? r.show(p) : r.hide(p); }

template <std::size_t N>
void applyLinearOptions(Reaction& r, const LinearControl (&order)[N], bool linearInput, bool hdrComp) {
  for (LinearControl c : order)
    setShown(r, kLinearOptions[c].param.in(r.params()), linearOptionOffered(c, linearInput, hdrComp));
}

template <std::size_t N>
void hidePrintSets(Reaction& r, const PrintSet (&sets)[N]) {
  for (PrintSet s : sets) hidePrintSet(r, s);
}

// The print and display group for an input: hidden, with the print stage
// switched off, while it is bypassed or the input is display-referred;
// otherwise the controls of the chosen print stock and display. A display
// without HDR leaves the peak brightness as it is.
void showPrintGroupForInput(Reaction& r, int input) {
  InstanceParams& p = r.params();
  if (r.read(p.m_PrintDisplayBypass)) {
    hidePrintSets(r, kBypassedHides);
    r.write(p.m_PrintDisplayBypass, true);
    hidePrintSet(r, PrintSet::Points);
    return;
  }
  if (isDisplayReferredInput(input)) {
    hidePrintSets(r, kDisplayReferredHides);
    r.write(p.m_PrintDisplayBypass, true);
    return;
  }
  showPrintSet(r, PrintSet::Stock);
  if (r.read(p.m_PrintProfile) != 0) {
    showPrintSet(r, PrintSet::Look);
    showPrintBleachFor(r);
    showPrintSet(r, PrintSet::Filmic);
  } else {
    hidePrintSets(r, kNoPrintStockHides);
  }
  showPrintSet(r, PrintSet::Points);
  showPrintSet(r, PrintSet::Display);
  if (isHdrDisplayGamut(r.read(p.m_OutputDisplayGamut))) showPrintSet(r, PrintSet::Peak);
}

void applyChoiceRule(Reaction& r, const ModeRule& rule) {
  applyModeRule(r, rule, r.read(rule.choice.choiceIn(r.params())));
}

}  // namespace

bool isLinearInput(int inputGamut) { return inputClass(inputGamut) == InputClass::Linear; }

void applyModeRule(Reaction& r, const ModeRule& rule, int option) {
  InstanceParams& p = r.params();
  const ModeRow& row = rule.rowOf(option);
  for (std::size_t i = 0; i < rule.controlCount; ++i) setShown(r, rule.controls[i].in(p), rule.shows(row, i));
  if (!rule.next) return;
  const ModeRule& next = *rule.next;
  if (row.handOver == HandOver::Hide) {
    for (std::size_t i = 0; i < next.controlCount; ++i) r.hide(next.controls[i].in(p));
  } else if (row.handOver == HandOver::Show) {
    const ModeRow& nextRow = next.rowOf(r.read(next.choice.choiceIn(p)));
    for (std::size_t i = 0; i < next.controlCount; ++i)
      if (next.shows(nextRow, i)) r.show(next.controls[i].in(p));
  }
}

void inputGamut(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  const int input = r.read(p.m_InputGamut);
  if (isLinearInput(input))
    applyLinearOptions(r, kInputGamutLinearOrder, true, r.read(p.m_HDRcomp));
  else
    applyLinearOptions(r, kInputGamutOtherOrder, false, false);
  showPrintGroupForInput(r, input);
}

void processLinear(Reaction& r, std::string_view) {
  // The switch's own value plays no part: the input's rule is re-applied.
  applyLinearOptions(r, kProcessLinearOrder, isLinearInput(r.read(r.params().m_InputGamut)), false);
}

void hdrComp(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  const bool on = r.read(p.m_HDRcomp);
  const bool linear = isLinearInput(r.read(p.m_InputGamut));
  for (LinearControl c : kHdrCompOrder) {
    setShown(r, kLinearOptions[c].param.in(p), linearOptionOffered(c, linear, on));
    // Only a linear input takes the compensation.
    if (c == HdrCompControl && on && !linear) r.write(p.m_HDRcomp, false);
  }
}

void softClips(Reaction& r, std::string_view) { applyChoiceRule(r, kSoftClipRule); }
void spatialEnhancement(Reaction& r, std::string_view) { applyChoiceRule(r, kSpatialEnhancementRule); }
void spatialEnhancer(Reaction& r, std::string_view) { applyChoiceRule(r, kSpatialEnhancerRule); }
void dispersionPattern(Reaction& r, std::string_view) { applyChoiceRule(r, kDispersionRule); }

// A negative stage switched off takes the lab's bleach bypass with it, and
// the print bleach switch is offered again where a print stock is set.
void vozoBypass(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  if (!r.read(p.m_VozoBypass)) return;
  r.write(p.m_LableachBypass, false);
  if (r.read(p.m_PrintProfile) != 0) r.show(p.m_Bleach);
}

}  // namespace qv::interaction
