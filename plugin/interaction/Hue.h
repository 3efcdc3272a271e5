#pragma once
// Hue conversions for the colour swatches. Reentrant; keep no state.

namespace qv {

// The value of an RGB colour parameter, before its hue is taken.
struct RgbTriple {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

// Hue of an RGB colour as a fraction of a turn in [0, 1); a grey gives 0.
// When components share the maximum, red wins over green and green over blue.
void rgbToHue(double r, double g, double b, double& hue);
// Six-sector HSV to RGB. Every hue is accepted: hues wrap modulo 1 (negative
// ones included); a hue that is not finite is taken as 0.
void hsvToRgb(double h, double s, double v, double& r, double& g, double& b);

}  // namespace qv
