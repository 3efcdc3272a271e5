/*
 * Ties the refine controls to the group helpers through one table, kRefineGroups. Handlers for
 * controls that every group repeats find their group from the edited parameter's name and its
 * role, while the chooser and reset handlers use the option held by m_ColorRefine. Nothing is
 * remembered between edits, so each handler reads the current choice again.
 */
#include "plugin/interaction/Refine.h"

#include "plugin/interaction/CustomHue.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Zones.h"

namespace qv::interaction {

const RefineGroup* refineGroupOf(std::string_view name, refine::Control which) {
  return groupNaming(kRefineGroups, name, which);
}

const RefineGroup* refineGroupShownBy(int option) { return groupOfOption(kRefineGroups, option); }

void showRefineGroup(Reaction& r, int option) { showChosenGroup(r, kRefineGroups, option); }

void showRefineControls(Reaction& r, const RefineGroup& group) { showZonedGroup(r, group.controls); }

void showRefineZone(Reaction& r, const RefineGroup& group, int zone) { showZoneSliders(r, group.controls, zone); }

void resetRefineGroups(Reaction& r, int option) { resetChosenGroups(r, kRefineGroups, option); }

void refineChoice(Reaction& r, std::string_view) { showRefineGroup(r, r.read(r.params().m_ColorRefine)); }

void refineZone(Reaction& r, std::string_view edited) {
  // A name that is no group's zone choice gives null, and the edit then changes nothing.
  if (const RefineGroup* g = refineGroupOf(edited, refine::Zone))
    showRefineZone(r, *g, r.read(g->controls[refine::Zone].choiceIn(r.params())));
}

void resetVozoRefine(Reaction& r, std::string_view) { resetRefineGroups(r, r.read(r.params().m_ColorRefine)); }

void refineSwatch(Reaction& r, std::string_view edited) {
  const RefineGroup* g = refineGroupOf(edited, refine::Swatch);
  if (!g) return;
  const auto& c = g->controls;
  // One swatch edit drives all four hue centres of its group.
  swatchToHue(r, c[refine::Swatch],
              {c[refine::kHueCentres[0]], c[refine::kHueCentres[1]], c[refine::kHueCentres[2]],
               c[refine::kHueCentres[3]]});
}

void refineHueCentre(Reaction& r, std::string_view edited) {
  // Each lookup tests a single role, so the four centre roles are tried in turn until one matches
  // the edited name.
  for (refine::Control centre : refine::kHueCentres)
    if (const RefineGroup* g = refineGroupOf(edited, centre)) {
      // Only the edited centre feeds the swatch; the other three are not passed on.
      hueToSwatch(r, g->controls[centre], g->controls[refine::Swatch]);
      return;
    }
}

}  // namespace qv::interaction
