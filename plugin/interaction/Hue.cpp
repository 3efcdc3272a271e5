/*
 * Converts between RGB and a hue held as a fraction of a turn, splitting the circle into six
 * sectors in both directions.
 */
#include "plugin/interaction/Hue.h"

#include <cmath>

namespace qv {

void rgbToHue(double r, double g, double b, double& hue) {
  const double max = std::fmax(r, std::fmax(g, b));
  const double min = std::fmin(r, std::fmin(g, b));
  const double delta = max - min;
  if (delta == 0.0) {
    hue = 0.0;
    return;
  }
  double h;
  // Red, green and blue maxima centre on 0, 2 and 4 sixths. For (1, 0, 0.5) this gives -0.5, which
  // scales to -0.083 and wraps to about 0.917.
  if (r == max) h = (g - b) / delta;
  else if (g == max) h = (b - r) / delta + 2.0;
  else h = (r - g) / delta + 4.0;
  h *= 0.16666666666666666;
  if (h < 0.0) h += 1.0;
  // A hue a hair below 0 rounds up to a whole turn: that is hue 0.
  if (h >= 1.0) h = 0.0;
  hue = h;
}

void hsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
  if (s == 0.0) {
    r = g = b = v;
    return;
  }
  // Without this a NaN would reach the integer cast below, which is undefined.
  if (!std::isfinite(h)) h = 0.0;
  const double x = h * 6.0;
  const double i = std::floor(x);
  const double f = x - i;
  double sector = std::fmod(i, 6.0);
  // fmod keeps the sign of its first argument. Hue -0.25 gives x = -1.5, floor -2 and f = 0.5,
  // then sector 4, the same as hue 0.75.
  if (sector < 0.0) sector += 6.0;
  const double p = (1.0 - s) * v;
  const double q = (1.0 - f * s) * v;
  const double t = (1.0 - (1.0 - f) * s) * v;
  switch (static_cast<int>(sector)) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
}

}  // namespace qv
