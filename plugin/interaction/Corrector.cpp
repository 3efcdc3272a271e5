#include "plugin/interaction/Corrector.h"

#include "plugin/interaction/CustomHue.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Zones.h"

namespace qv::interaction {

const CorrectorFamily* correctorFamilyOf(std::string_view name, corrector::Control which) {
  for (const CorrectorFamily& f : kCorrectorFamilies)
    if (name == f.controls[which].name) return &f;
  return nullptr;
}

void showCorrectorAttribute(Reaction& r, int option) {
  if (option < 0 || option > 4) return;
  for (const CorrectorFamily& f : kCorrectorFamilies) {
    if (f.option == option)
      showCorrectorFamily(r, f);
    else
      hideZonedGroup(r, f.controls);
  }
}

void showCorrectorFamily(Reaction& r, const CorrectorFamily& family) { showZonedGroup(r, family.controls); }

void showCorrectorZone(Reaction& r, const CorrectorFamily& family, int zone) {
  showZoneSliders(r, family.controls, zone);
}

void resetCorrectorFamilies(Reaction& r, int option) {
  if (option < 0 || option > 4) return;
  for (const CorrectorFamily& f : kCorrectorFamilies) {
    if (option != 0 && f.option != option) continue;
    for (std::size_t i = 0; i < corrector::Count; ++i)
      if (i != corrector::Zone) writeDefault(r, f.controls[i]);
  }
}

void correctorAttribute(Reaction& r, std::string_view) {
  showCorrectorAttribute(r, r.read(r.params().m_ColorCorrection));
}

void correctorZone(Reaction& r, std::string_view edited) {
  if (const CorrectorFamily* f = correctorFamilyOf(edited, corrector::Zone))
    showCorrectorZone(r, *f, r.read(f->controls[corrector::Zone].choiceIn(r.params())));
}

void correctorSwatch(Reaction& r, std::string_view edited) {
  if (const CorrectorFamily* f = correctorFamilyOf(edited, corrector::Swatch))
    swatchToHue(r, f->controls[corrector::Swatch], {f->controls[corrector::CustomHue]});
}

void correctorCustomHue(Reaction& r, std::string_view edited) {
  if (const CorrectorFamily* f = correctorFamilyOf(edited, corrector::CustomHue))
    hueToSwatch(r, f->controls[corrector::CustomHue], f->controls[corrector::Swatch]);
}

void resetCorrectorAttribute(Reaction& r, std::string_view) {
  resetCorrectorFamilies(r, r.read(r.params().m_ColorCorrection));
}

}  // namespace qv::interaction
