#pragma once
// The controls that a handful of mode settings offer, as tables read by
// their reactions and by the initial visibility pass:
//   - the input's linear-light options (ProcessLinear, HDRcomp,
//     GrainLinear), by the class of InputGamut (gpu/colour/encodings.h);
//   - the soft clip's roll-off sliders, by SoftClips;
//   - the two spatial enhancers' sliders, by SpatialEnhancement and by
//     SpatialEnhancer, which the first hands over to at Bypass;
//   - the uniform pattern slider, by DispersionPattern.
// Each reaction visits the controls in its own order; the orders are tables
// too (ModeRules.cpp).
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

class Reaction;

// ---- Linear-light options of the input

// Whether an input offers a control: a linear input offers HDRcomp, any
// other ProcessLinear; both offer GrainLinear, a linear input only while
// HDRcomp is off.
struct LinearOption {
  ParamRef param;
  bool linearInput;
  bool otherInput;
  bool withHdrComp;  // still offered by a linear input with HDRcomp on
};

enum LinearControl : std::size_t { ProcessLinearControl, HdrCompControl, GrainLinearControl };

inline constexpr LinearOption kLinearOptions[] = {
    {QV_PARAM(ProcessLinear), false, true, true},
    {QV_PARAM(HDRcomp), true, false, true},
    {QV_PARAM(GrainLinear), true, true, false},
};

// Whether `control` is offered for an input of that class with HDRcomp as
// given (HDRcomp counts as off for other inputs).
constexpr bool linearOptionOffered(LinearControl control, bool linearInput, bool hdrComp) {
  const LinearOption& o = kLinearOptions[control];
  if (!linearInput) return o.otherInput;
  return o.linearInput && (!hdrComp || o.withHdrComp);
}

// Whether an InputGamut option is a linear input.
bool isLinearInput(int inputGamut);

// ---- Choices that offer sliders

inline constexpr std::size_t kMaxModeControls = 4;
inline constexpr std::size_t kMaxModeRows = 3;

// The controls at these positions, as a set.
constexpr unsigned controlsAt(std::initializer_list<std::size_t> at) {
  unsigned set = 0;
  for (std::size_t i : at) set |= 1u << i;
  return set;
}

// What a row does with the controls of the rule it hands over to.
enum class HandOver { None, Show, Hide };

// Options first to last (inclusive) offer the controls of `shown`.
struct ModeRow {
  int first;
  int last;
  unsigned shown;
  HandOver handOver = HandOver::None;
};

struct ModeRule {
  ParamRef choice;
  std::size_t controlCount;
  ParamRef controls[kMaxModeControls];
  std::size_t rowCount;
  ModeRow rows[kMaxModeRows];
  // The choice whose own rule decides the rest (SpatialEnhancement hands
  // its Bypass over to SpatialEnhancer).
  const ModeRule* next = nullptr;

  // The row of an option; an option outside every row takes the last.
  constexpr const ModeRow& rowOf(int option) const {
    for (std::size_t i = 0; i < rowCount; ++i)
      if (option >= rows[i].first && option <= rows[i].last) return rows[i];
    return rows[rowCount - 1];
  }
  // The row that lists the option, or null.
  constexpr const ModeRow* listedRow(int option) const {
    for (std::size_t i = 0; i < rowCount; ++i)
      if (option >= rows[i].first && option <= rows[i].last) return &rows[i];
    return nullptr;
  }
  constexpr bool shows(const ModeRow& row, std::size_t control) const { return (row.shown >> control) & 1u; }
};

// SoftClips 0 "Bypass", 1 "Highlights", 2 "Shadows".
inline constexpr ModeRule kSoftClipRule{
    QV_PARAM(SoftClips),
    4,
    {QV_PARAM(CameraHighlightsCeiling), QV_PARAM(CameraHighlightsRecover), QV_PARAM(CameraShadowsCeiling),
     QV_PARAM(CameraShadowsRecover)},
    3,
    {ModeRow{0, 0, 0}, ModeRow{1, 1, controlsAt({0, 1})}, ModeRow{2, 2, controlsAt({2, 3})}},
};

// SpatialEnhancer (grain section) 0 "Bypass", 1 and 2 the detail sliders.
inline constexpr ModeRule kSpatialEnhancerRule{
    QV_PARAM(SpatialEnhancer),
    3,
    {QV_PARAM(CombinedDetails), QV_PARAM(HorizontalDetails), QV_PARAM(VerticalDetails)},
    2,
    {ModeRow{0, 0, 0}, ModeRow{1, 2, controlsAt({0, 1, 2})}},
};

// SpatialEnhancement (resize section): 1 and 2 the enhancer sliders, and
// the grain section's enhancer hidden with its sliders; 0 offers the grain
// section's enhancer, whose sliders follow its own choice (shown only).
inline constexpr ModeRule kSpatialEnhancementRule{
    QV_PARAM(SpatialEnhancement),
    4,
    {QV_PARAM(CombinedEnhancer), QV_PARAM(HorizontalEnhancer), QV_PARAM(VerticalEnhancer),
     QV_PARAM(SpatialEnhancer)},
    2,
    {ModeRow{0, 0, controlsAt({3}), HandOver::Show}, ModeRow{1, 2, controlsAt({0, 1, 2}), HandOver::Hide}},
    &kSpatialEnhancerRule,
};

// DispersionPattern 0 to 2 the random patterns, 3 and 4 the uniform ones.
inline constexpr ModeRule kDispersionRule{
    QV_PARAM(DispersionPattern), 1, {QV_PARAM(UniformPattern)}, 2, {ModeRow{0, 2, 0}, ModeRow{3, 4, controlsAt({0})}},
};

// Shows and hides a rule's controls for an option, in table order: each
// control its row offers shown, every other hidden; then the rule handed
// over to, by the row: its controls hidden, or its choice read and the
// controls its row offers shown (the others left as they are).
void applyModeRule(Reaction& r, const ModeRule& rule, int option);

// The reactions to InputGamut, SoftClips, ProcessLinear, HDRcomp,
// SpatialEnhancement, VozoBypass, SpatialEnhancer and DispersionPattern.
void inputGamut(Reaction& r, std::string_view edited);
void softClips(Reaction& r, std::string_view edited);
void processLinear(Reaction& r, std::string_view edited);
void hdrComp(Reaction& r, std::string_view edited);
void spatialEnhancement(Reaction& r, std::string_view edited);
void vozoBypass(Reaction& r, std::string_view edited);
void spatialEnhancer(Reaction& r, std::string_view edited);
void dispersionPattern(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
