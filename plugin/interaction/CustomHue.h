#pragma once
// The custom hue scale of the colour swatches, in degrees from 0 to 360:
// red at 120, blue at 240 and green at 360 (the same as 0). A swatch picks
// a hue on that scale; a hue is shown as a swatch of saturation and value
// 0.75. The corrector attributes and the refine groups use the same
// conversions.
#include <initializer_list>

#include "plugin/interaction/Hue.h"
#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

class Reaction;

// The hue of a swatch colour. A grey gives 120. A hue past 360 wraps by
// its real remainder (a yellow swatch gives 60); 360 itself stays 360.
double customHueOfSwatch(const RgbTriple& swatch);
// The swatch that shows a hue; every hue is accepted.
RgbTriple swatchOfCustomHue(double hue);

// Reads `swatch` and writes its hue to each of `centres` in turn, each in
// an edit block named after it.
void swatchToHue(Reaction& r, const ParamRef& swatch, std::initializer_list<ParamRef> centres);
// Reads `hue` and writes its swatch to `swatch`, in an edit block named
// after it.
void hueToSwatch(Reaction& r, const ParamRef& hue, const ParamRef& swatch);

}  // namespace qv::interaction
