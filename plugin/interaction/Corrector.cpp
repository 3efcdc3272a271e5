/*
 * Binds the corrector's table of families to the helpers shared with other control groups. Each
 * reaction finds its family from the edited parameter's name or from the ColorCorrection choice,
 * then shows, converts or resets that family's controls.
 */
#include "plugin/interaction/Corrector.h"

#include "plugin/interaction/CustomHue.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Zones.h"

namespace qv::interaction {

const CorrectorFamily* correctorFamilyOf(std::string_view name, corrector::Control which) {
  return groupNaming(kCorrectorFamilies, name, which);
}

const CorrectorFamily* correctorFamilyShownBy(int option) { return groupOfOption(kCorrectorFamilies, option); }

void showCorrectorAttribute(Reaction& r, int option) { showChosenGroup(r, kCorrectorFamilies, option); }

void showCorrectorFamily(Reaction& r, const CorrectorFamily& family) { showZonedGroup(r, family.controls); }

void showCorrectorZone(Reaction& r, const CorrectorFamily& family, int zone) {
  showZoneSliders(r, family.controls, zone);
}

void resetCorrectorFamilies(Reaction& r, int option) { resetChosenGroups(r, kCorrectorFamilies, option); }

void correctorAttribute(Reaction& r, std::string_view) {
  showCorrectorAttribute(r, r.read(r.params().m_ColorCorrection));
}

// One reaction serves all four zone choices: the edited name selects the family, and a name that
// matches none does nothing.
void correctorZone(Reaction& r, std::string_view edited) {
  if (const CorrectorFamily* f = correctorFamilyOf(edited, corrector::Zone))
    showCorrectorZone(r, *f, r.read(f->controls[corrector::Zone].choiceIn(r.params())));
}

void correctorSwatch(Reaction& r, std::string_view edited) {
  // An attribute has a single custom centre, hence the list of one.
  if (const CorrectorFamily* f = correctorFamilyOf(edited, corrector::Swatch))
    swatchToHue(r, f->controls[corrector::Swatch], {f->controls[corrector::CustomHue]});
}

// The inverse of correctorSwatch. The two do not trigger each other, since only a user's edit
// starts a reaction.
void correctorCustomHue(Reaction& r, std::string_view edited) {
  if (const CorrectorFamily* f = correctorFamilyOf(edited, corrector::CustomHue))
    hueToSwatch(r, f->controls[corrector::CustomHue], f->controls[corrector::Swatch]);
}

void resetCorrectorAttribute(Reaction& r, std::string_view) {
  resetCorrectorFamilies(r, r.read(r.params().m_ColorCorrection));
}

}  // namespace qv::interaction
