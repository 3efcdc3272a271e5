#pragma once
// Groups of controls with intensity zones: a corrector attribute, a refine
// group. Their tables list the main controls, the zone choice last among
// them, then the four zone sliders: the lower level and range, the upper
// level and range. A zone choice of 1 (Lower Intensities) calls for the
// lower pair, 2 (Upper Intensities) for the upper pair, 0 (Bypass) for
// neither.
#include <array>
#include <cstddef>
#include <string_view>

#include "plugin/interaction/ParamRef.h"
#include "plugin/interaction/Reaction.h"

namespace qv::interaction {

inline constexpr std::size_t kZoneSliders = 4;

template <std::size_t N>
constexpr std::size_t mainControls(const std::array<ParamRef, N>&) {
  static_assert(N > kZoneSliders + 1, "a zoned group has main controls and a zone choice");
  return N - kZoneSliders;
}

template <std::size_t N>
constexpr const ParamRef& zoneChoice(const std::array<ParamRef, N>& c) {
  return c[N - kZoneSliders - 1];
}

// Shows a chosen group: its main controls in table order, then the pair its
// zone choice selects, leaving the other pair as it is. `show(OFX::Param*)`
// shows and `readChoice(OFX::ChoiceParam*)` reads the zone choice, so that
// the reactions and the instance's initial pass follow the same rule.
template <std::size_t N, class Show, class ReadChoice>
void showZonedGroup(const std::array<ParamRef, N>& c, const InstanceParams& p, Show&& show,
                    ReadChoice&& readChoice) {
  const std::size_t main = mainControls(c);
  for (std::size_t i = 0; i < main; ++i) show(c[i].in(p));
  const int zone = readChoice(zoneChoice(c).choiceIn(p));
  if (zone == 1) {
    show(c[main].in(p));
    show(c[main + 1].in(p));
  } else if (zone == 2) {
    show(c[main + 2].in(p));
    show(c[main + 3].in(p));
  }
}

// The same for a reaction.
template <std::size_t N>
void showZonedGroup(Reaction& r, const std::array<ParamRef, N>& c) {
  showZonedGroup(
      c, r.params(), [&r](OFX::Param* p) { r.show(p); }, [&r](const OFX::ChoiceParam* z) { return r.read(z); });
}

// Hides every control of a group, in table order.
template <std::size_t N>
void hideZonedGroup(Reaction& r, const std::array<ParamRef, N>& c) {
  for (const ParamRef& control : c) r.hide(control.in(r.params()));
}

// The four zone sliders for a zone option, lower pair first: 0 hides all
// four; 1 shows the lower pair and hides the upper; any other value hides
// the lower pair and shows the upper.
template <std::size_t N>
void showZoneSliders(Reaction& r, const std::array<ParamRef, N>& c, int zone) {
  const std::size_t low = mainControls(c);
  for (std::size_t i = 0; i < kZoneSliders; ++i) {
    const bool lower = i < 2;
    const bool shown = zone != 0 && (zone == 1) == lower;
    OFX::Param* p = c[low + i].in(r.params());
    if (shown)
      r.show(p);
    else
      r.hide(p);
  }
}

// The group of a table whose control at `which` is named `name`, or null.
template <class Group, std::size_t M>
const Group* groupNaming(const Group (&groups)[M], std::string_view name, std::size_t which) {
  for (const Group& g : groups)
    if (name == g.controls[which].name) return &g;
  return nullptr;
}

// The group of a table that a choice's option shows, or null.
template <class Group, std::size_t M>
const Group* groupOfOption(const Group (&groups)[M], int option) {
  for (const Group& g : groups)
    if (g.option == option) return &g;
  return nullptr;
}

// A choice over zoned groups whose options 1 to M name the groups (each
// group's `option`), 0 standing for none: the visibility of an option. 0
// hides every group; an option of a group shows it (showZonedGroup) and
// hides every other, all in table order; any other option does nothing.
template <class Group, std::size_t M>
void showChosenGroup(Reaction& r, const Group (&groups)[M], int option) {
  if (option < 0 || option > static_cast<int>(M)) return;
  for (const Group& g : groups) {
    if (g.option == option)
      showZonedGroup(r, g.controls);
    else
      hideZonedGroup(r, g.controls);
  }
}

// The reset of such a choice: the described defaults written to every
// control but the zone choice, in table order, for the option's group or
// for every group at 0; nothing for any other option.
template <class Group, std::size_t M>
void resetChosenGroups(Reaction& r, const Group (&groups)[M], int option) {
  if (option < 0 || option > static_cast<int>(M)) return;
  for (const Group& g : groups) {
    if (option != 0 && g.option != option) continue;
    for (const ParamRef& control : g.controls)
      if (&control != &zoneChoice(g.controls)) writeDefault(r, control);
  }
}

}  // namespace qv::interaction
