/*
 * Converts between swatch colours and the custom hue scale, which runs against the usual hue
 * circle and is shifted by 480 degrees.
 */
#include "plugin/interaction/CustomHue.h"

#include <cmath>

#include "plugin/interaction/Reaction.h"

namespace qv::interaction {

double customHueOfSwatch(const RgbTriple& swatch) {
  double h = 0.0;
  rgbToHue(swatch.r, swatch.g, swatch.b, h);
  // 1.3333333333333333 is the double nearest 4/3: subtract, then scale.
  double hue = (1.3333333333333333 - h) * 360.0;
  // Red has h = 0, giving 480 and so 120; green has h = 1/3, giving 360, which is kept.
  if (hue > 360.0) hue = std::fmod(hue, 360.0);
  return hue;
}

RgbTriple swatchOfCustomHue(double hue) {
  RgbTriple s;
  // Hue 240 gives 240 / 360 = 2/3, which is blue.
  hsvToRgb((480.0 - hue) / 360.0, 0.75, 0.75, s.r, s.g, s.b);
  return s;
}

void swatchToHue(Reaction& r, const ParamRef& swatch, std::initializer_list<ParamRef> centres) {
  const double hue = customHueOfSwatch(r.read(swatch.rgbIn(r.params())));
  for (const ParamRef& centre : centres) r.writeInEditBlock(centre.doubleIn(r.params()), hue);
}

void hueToSwatch(Reaction& r, const ParamRef& hue, const ParamRef& swatch) {
  r.writeInEditBlock(swatch.rgbIn(r.params()), swatchOfCustomHue(r.read(hue.doubleIn(r.params()))));
}

}  // namespace qv::interaction
