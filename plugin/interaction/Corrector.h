#pragma once
// The camera colour corrector: four attributes (saturation, hue, chroma,
// vibrance), each a family of seventeen controls named by a long prefix
// for its sliders and a short prefix for its swatch and zones, of which
// the choice ColorCorrection shows one at a time.
#include <array>
#include <cstddef>
#include <string_view>

#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

class Reaction;

// The positions of an attribute's controls in its table row, in the order
// of the page: the thirteen main controls, the zone choice last of them,
// then the four zone sliders.
namespace corrector {
enum Control : std::size_t {
  Red, Magenta, Blue, Cyan, Green, Yellow, Combo, CustomStrength, CustomHue, CustomWidth, Strength, Swatch, Zone,
  ZoneLow, ZoneLowRange, ZoneHigh, ZoneHighRange,
  Count
};
}  // namespace corrector

struct CorrectorFamily {
  int option;               // the ColorCorrection option that shows it
  const char* longPrefix;   // Saturation, Hue, Chroma, Vibrance
  const char* shortPrefix;  // Sat, Hue, Chr, Vib
  std::array<ParamRef, corrector::Count> controls;
};

#define QV_CORRECTOR_FAMILY(K, L, S)                                                                              \
  CorrectorFamily {                                                                                               \
    K, #L, #S, {                                                                                                  \
      QV_PARAM(L##Red), QV_PARAM(L##Magenta), QV_PARAM(L##Blue), QV_PARAM(L##Cyan), QV_PARAM(L##Green),           \
          QV_PARAM(L##Yellow), QV_PARAM(L##Combo), QV_PARAM(L##CustomStrength), QV_PARAM(L##CustomHue),           \
          QV_PARAM(L##CustomWidth), QV_PARAM(L##Strength), QV_PARAM(S##Swatch), QV_PARAM(S##Zone),                \
          QV_PARAM(S##ZoneLow), QV_PARAM(S##ZoneLowRange), QV_PARAM(S##ZoneHigh), QV_PARAM(S##ZoneHighRange)      \
    }                                                                                                             \
  }

// In family order: saturation, hue, chroma, vibrance.
inline constexpr CorrectorFamily kCorrectorFamilies[] = {
    QV_CORRECTOR_FAMILY(1, Saturation, Sat),
    QV_CORRECTOR_FAMILY(2, Hue, Hue),
    QV_CORRECTOR_FAMILY(3, Chroma, Chr),
    QV_CORRECTOR_FAMILY(4, Vibrance, Vib),
};

#undef QV_CORRECTOR_FAMILY

// The family whose control `which` is named `name`, or null.
const CorrectorFamily* correctorFamilyOf(std::string_view name, corrector::Control which);
// The family that a ColorCorrection option shows, or null (Bypass and
// options out of range).
const CorrectorFamily* correctorFamilyShownBy(int option);

// Visibility for a ColorCorrection option: 0 hides the 68 controls in
// family order; 1 to 4 hide the other families and show the chosen one
// (showCorrectorFamily). Any other option does nothing.
void showCorrectorAttribute(Reaction& r, int option);
// Shows one family's thirteen main controls, then the zone pair its zone
// choice selects; hides nothing.
void showCorrectorFamily(Reaction& r, const CorrectorFamily& family);
// The family's four zone sliders for a zone option (Zones.h).
void showCorrectorZone(Reaction& r, const CorrectorFamily& family, int zone);
// Writes their defaults to the sixteen controls of the family of a
// ColorCorrection option, all four families for 0, in page order without
// the zone choice; nothing for any other option.
void resetCorrectorFamilies(Reaction& r, int option);

// The reactions to ColorCorrection, to the zone choices, to the swatches,
// to the custom hues and to ClearVozoSatHueChrVib.
void correctorAttribute(Reaction& r, std::string_view edited);
void correctorZone(Reaction& r, std::string_view edited);
void correctorSwatch(Reaction& r, std::string_view edited);
void correctorCustomHue(Reaction& r, std::string_view edited);
void resetCorrectorAttribute(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
