#pragma once
// The colour refine groups: eleven groups named by the words Two to Twelve,
// eighteen controls each, of which the choice ColorRefine shows one group
// at a time (option k the group of the (k + 1)-th word). Each group's
// swatch picks the hue of its four hue centres.
#include <array>
#include <cstddef>
#include <string_view>

#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

class Reaction;

// The positions of a group's controls in its table row: the canonical order
// in which every operation visits them. The fourteen main controls, the
// zone choice last of them, then the four zone sliders.
namespace refine {
enum Control : std::size_t {
  Swatch, SatHue, SatWidth, SatStrength, HueHue, HueWidth, HueStrength, ChrHue, ChrWidth, ChrStrength, VibHue,
  VibWidth, VibStrength, Zone, ZoneLow, ZoneLowRange, ZoneHigh, ZoneHighRange,
  Count
};
// The hue centres, in the order a swatch edit writes them.
inline constexpr Control kHueCentres[] = {SatHue, HueHue, ChrHue, VibHue};
}  // namespace refine

struct RefineGroup {
  int option;        // the ColorRefine option that shows it
  const char* word;  // Two, ..., Twelve
  std::array<ParamRef, refine::Count> controls;
};

#define QV_REFINE_GROUP(K, W)                                                                                     \
  RefineGroup {                                                                                                   \
    K, #W, {                                                                                                      \
      QV_PARAM(Refine##W##Swatch), QV_PARAM(Refine##W##SatHue), QV_PARAM(Refine##W##SatWidth),                    \
          QV_PARAM(Refine##W##SatStrength), QV_PARAM(Refine##W##HueHue), QV_PARAM(Refine##W##HueWidth),           \
          QV_PARAM(Refine##W##HueStrength), QV_PARAM(Refine##W##ChrHue), QV_PARAM(Refine##W##ChrWidth),           \
          QV_PARAM(Refine##W##ChrStrength), QV_PARAM(Refine##W##VibHue), QV_PARAM(Refine##W##VibWidth),           \
          QV_PARAM(Refine##W##VibStrength), QV_PARAM(Refine##W##Zone), QV_PARAM(Refine##W##ZoneLow),              \
          QV_PARAM(Refine##W##ZoneLowRange), QV_PARAM(Refine##W##ZoneHigh), QV_PARAM(Refine##W##ZoneHighRange)    \
    }                                                                                                             \
  }

// In group order, Two to Twelve.
inline constexpr RefineGroup kRefineGroups[] = {
    QV_REFINE_GROUP(1, Two),    QV_REFINE_GROUP(2, Three), QV_REFINE_GROUP(3, Four),   QV_REFINE_GROUP(4, Five),
    QV_REFINE_GROUP(5, Six),    QV_REFINE_GROUP(6, Seven), QV_REFINE_GROUP(7, Eight),  QV_REFINE_GROUP(8, Nine),
    QV_REFINE_GROUP(9, Ten),    QV_REFINE_GROUP(10, Eleven), QV_REFINE_GROUP(11, Twelve),
};

#undef QV_REFINE_GROUP

// The group whose control `which` is named `name`, or null.
const RefineGroup* refineGroupOf(std::string_view name, refine::Control which);
// The group that a ColorRefine option shows, or null (Bypass and options
// out of range).
const RefineGroup* refineGroupShownBy(int option);

// Visibility for a ColorRefine option: 0 hides all 198 controls, groups in
// order, each in canonical order; 1 to 11 hide every other group the same
// way and show the chosen one (showRefineControls) in its place. Any other
// option does nothing.
void showRefineGroup(Reaction& r, int option);
// Shows one group's fourteen main controls, then the zone pair its zone
// choice selects; hides nothing.
void showRefineControls(Reaction& r, const RefineGroup& group);
// The group's four zone sliders for a zone option (Zones.h).
void showRefineZone(Reaction& r, const RefineGroup& group, int zone);
// Writes their defaults to the seventeen controls other than the zone
// choice, in canonical order, of the group of a ColorRefine option, or of
// every group for 0; nothing for any other option.
void resetRefineGroups(Reaction& r, int option);

// The reactions to ColorRefine, to the zone choices, to ResetVozoRefine, to
// the swatches and to the hue centres.
void refineChoice(Reaction& r, std::string_view edited);
void refineZone(Reaction& r, std::string_view edited);
void resetVozoRefine(Reaction& r, std::string_view edited);
void refineSwatch(Reaction& r, std::string_view edited);
void refineHueCentre(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
