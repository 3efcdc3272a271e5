/*
 * Computes expected film values with stateless functions that take and return colours by value.
 * The cast functions rescale to a luma y0 that the caller supplies, while toneCurve and density
 * work on one channel at a time. density ends in the same 0.0929 to 1 code range that
 * decodeClamped accepts without clamping. bleach derives two LogC4-coded layers from one linear
 * colour and returns codes, not linear light.
 */
#pragma once
// The film model in double precision, written out from its formulas for the
// tests of gpu/film/model.h and gpu/film/corrector.h: the cast and tints,
// LMS, saturation about the AWG4 luminance, the characteristic curve, the
// density, the clamped LogC4 decode and the bleach overlay. LogC4 is ARRI's
// published curve and the AWG4 luminance row comes from the normalised
// primary matrix of the AWG4 primaries.
#include <algorithm>
#include <array>
#include <cmath>

#include "tests/gpu/colour/reference.h"
#include "tests/gpu/colour/transfer/published_curves.h"

namespace film_reference {

using Colour = std::array<double, 3>;

// The linear value of LogC4 code 1: (2^20 - 64) / 2231.83 = 469.8.
constexpr double kTop = 469.8;
constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;

inline Colour times(const Colour& c, double k) { return Colour{c[0] * k, c[1] * k, c[2] * k}; }
inline double dot(const std::array<double, 3>& w, const Colour& c) { return w[0] * c[0] + w[1] * c[1] + w[2] * c[2]; }

// ---- Cast and tints

inline double castLuma(const Colour& c) { return dot({0.27222872, 0.67408174, 0.053689517}, c); }

// The gains of the temperature fit, T in hundreds of kelvin.
inline Colour kelvinGains(int T) {
  // T must be at least 10: at 10 the log is minus infinity and clamps to 0, below it the log is
  // NaN. T = 45 gives about (1, 0.853, 0.735).
  auto clamp255 = [](double v) { return std::min(std::max(v, 0.0), 255.0) / 255.0; };
  const double t = T;
  if (T < 66) {
    return Colour{1.0, clamp255(99.4708 * std::log(t) - 161.11957), clamp255(138.51773 * std::log(t - 10.0) - 305.0448)};
  }
  // Red is still full where the branches meet: T = 66 gives 259.7, which clamps to 255.
  return Colour{clamp255(329.69873 * std::pow(t - 60.0, -0.13320476)),
                clamp255(288.12216 * std::pow(t - 60.0, -0.075514846)), 1.0};
}

// c needs a non-zero castLuma, as black would divide by zero.
inline Colour toLuma(const Colour& c, double y0) { return times(c, y0 / castLuma(c)); }

inline Colour kelvinCast(const Colour& c, int T, double y0) {
  const Colour g = kelvinGains(T);
  return toLuma(Colour{c[0] * g[0], c[1] * g[1], c[2] * g[2]}, y0);
}

inline Colour tintShift(Colour c, double gm, double rc, double y0) {
  if (gm != 0.0) c = toLuma(Colour{c[0] * (1 + 0.5 * gm), c[1], c[2] * (1 + 0.5 * gm)}, y0);
  if (rc != 0.0) c = toLuma(Colour{c[0], c[1] * (1 + 0.5 * rc), c[2] * (1 + 0.5 * rc)}, y0);
  return c;
}

// ---- LMS

inline Colour awg4ToLms(const Colour& c) {
  return Colour{(0.4000848 * c[0] + 0.70538574 * c[1] - 0.035006776 * c[2]) * 0.9341778,
                (0.021254374 * c[0] + 0.86768055 * c[1] + 0.027880386 * c[2]) * 1.0907302,
                (0.026306823 * c[0] - 0.051171944 * c[1] + 0.61911416 * c[2]) * 1.6827906};
}

// Multiplies out the per-channel scales of awg4ToLms first, then applies the inverse matrix.
inline Colour lmsToAwg4(const Colour& lms) {
  const double l = 1.07046 * lms[0], m = 0.916817 * lms[1], s = 0.594251 * lms[2];
  return Colour{2.5949328 * l - 2.095347 * m + 0.24108529 * s, -0.059862573 * l + 1.1977828 * m - 0.057324227 * s,
                -0.11520932 * l + 0.18803446 * m + 1.600229 * s};
}

// Expects LMS without the scales of awg4ToLms: white is (1.07046, 0.916817, 0.594251) here, giving
// Y = 1, not (1, 1, 1).
inline Colour lmsToXyz(const Colour& lms) {
  return Colour{1.8079466 * lms[0] - 1.2997166 * lms[1] + 0.3478588 * lms[2],
                0.6178396 * lms[0] + 0.39595452 * lms[1] - 0.041046876 * lms[2],
                -0.12546961 * lms[0] + 0.20478038 * lms[1] + 1.7427418 * lms[2]};
}

// AWG4 to CIE XYZ, the rows the film side writes out.
inline Colour awg4ToXyz(const Colour& c) {
  return Colour{0.7048583 * c[0] + 0.1297603 * c[1] + 0.11583731 * c[2],
                0.25452417 * c[0] + 0.78147775 * c[1] - 0.03600191 * c[2], 1.0890578 * c[2]};
}

// ---- Saturation about the AWG4 luminance

inline std::array<double, 3> awg4LumaRow() {
  using qv::test::Chromaticity;
  const qv::test::Matrix m = qv::test::primaryMatrix(Chromaticity{0.7347, 0.2653}, Chromaticity{0.1424, 0.8576},
                                                     Chromaticity{0.0991, -0.0308},
                                                     qv::test::whiteXYZ(Chromaticity{0.3127, 0.329}));
  return {m[3], m[4], m[5]};
}

// The row sums to 1, so luminance is kept for any s; s = 1 returns c and s = 0 a grey.
inline Colour awg4Saturation(const Colour& c, double s) {
  const double y = dot(awg4LumaRow(), c);
  return Colour{s * c[0] + (1 - s) * y, s * c[1] + (1 - s) * y, s * c[2] + (1 - s) * y};
}

// ---- Characteristic curve of one channel

struct Curve {
  double toePivot, shoulderPivot, grey, toe, knee, shoulder;
};

inline double toneCurve(double x, const Curve& k) {
  const double pt = k.toePivot, ps = k.shoulderPivot, g = k.grey;
  // The knee acts on lo to hi: pivots 0.2 and 0.36 give a = 0.64, lo = -0.06 and hi = 0.88.
  const double a = 1 - ps, lo = 0.5 * pt - 0.25 * a, hi = 1 - 0.5 * a + pt, w = hi - lo;
  const double u = (x - lo) / w;
  // Maps u = 0, grey, 1 to m = 0, 0.5, 1, so the cosine bump vanishes at both ends, which keeps
  // the curve continuous, and peaks at grey with a lift of 0.4 * knee in u. Grey must lie strictly
  // between 0 and 1.
  const double m = u > g ? (u - g) / (2 - 2 * g) + 0.5 : u / (2 * g);
  const double u2 = u + 0.2 * k.knee * (1 - std::cos(2 * kPi * m));
  const double x1 = (lo <= x && x <= hi) ? lo + w * u2 : x;
  double y = x1;
  const double q2 = 2 * kE * k.toe;
  if (k.toe > 0 && x1 < pt) {
    const double r = x1 / pt;
    // L is 0 at r = 0 and 1 at r = 1, so the toe meets the curve at the pivot and lifts zero to pt
    // * toe. At or below zero L is x1 itself, which keeps the log's argument positive.
    const double L = x1 > 0 ? 2 * r - std::log(1 + q2 * r) / std::log(1 + q2) : x1;
    y = pt * ((1 - L) * k.toe + L);
  }
  if (k.toe < 0 && y < pt) {
    double f = 2 * k.toe * (1 - y / pt) + y / pt;
    // Negative f stays linear, since the log's argument could fall to zero or below. At the pivot
    // f is 1 and y = pt.
    if (f >= 0) f = std::log(1 - q2 * f) / std::log(1 - q2);
    y = pt * f;
  }
  // ps < 1 keeps a above zero for the division; a shoulder of 0 leaves y alone.
  if (ps < 1 && y > ps) {
    const double z = (y - ps) / a, q = kE * k.shoulder;
    if (k.shoulder > 0) {
      const double v = (2 * k.shoulder + 1) * z;
      y = ps + a * (2 * v - std::log(1 + q * v) / std::log(1 + q));
    } else if (k.shoulder < 0) {
      // At y = 1 the log ratio is 1, so the result is ps + a * (1 + shoulder): 0.84 for ps = 0.36
      // and shoulder = -0.25.
      y = ps + a * (k.shoulder + 1) * std::log(1 - 2 * q * z) / std::log(1 - 2 * q);
    }
  }
  return y;
}

// ---- Density, clamped decode, bleach overlay

inline double density(double y, double pivot, double slope, double dmin, double dmax, bool curvesOn) {
  // Zero and negative y skip the power, which is NaN for a negative base with a fractional slope.
  if (curvesOn && y > 0) y = std::pow(y * pivot, slope);
  // y = 1 lands midway between dmin and dmax: 0.1 and 0.9 give 0.5.
  const double d = dmin + (dmax - dmin) * y / (1 + y);
  return std::isnan(d) ? d : std::min(std::max(d, 0.0929), 1.0);
}

// The floor sits just above 95 / 1023 = 0.09286, the code of linear zero, so the decoded value
// stays slightly positive.
inline double decodeClamped(double x) { return x > 1 ? kTop : published::logc4Decode(std::max(x, 0.0929)); }

inline Colour bleachBaseCodes(const Colour& c) {
  const Colour base = awg4Saturation(c, 0.9);
  Colour codes{};
  // The floor comes before the gain and the cap after it, so the encoded values run from 0.19 to
  // kTop.
  for (int i = 0; i < 3; ++i) codes[i] = published::logc4Encode(std::min(std::max(base[i], 0.038) * 5, kTop));
  return codes;
}

inline Colour bleachLayerCodes(const Colour& c, const Colour& b, const Colour& n) {
  const double y = dot(awg4LumaRow(), c);  // every channel of the 1e-12 saturation is the luminance
  Colour codes{};
  for (int i = 0; i < 3; ++i) {
    const double v = std::pow(2.5 * std::max(y, 0.038), b[i]) * n[i];
    // A second floor is needed because the power can undo the first: y at 0.038 with b = 1.5 and n
    // = 1 gives 0.095^1.5 = 0.029, raised to 0.038.
    codes[i] = published::logc4Encode(v < 0.038 ? 0.038 : std::min(v, kTop));
  }
  return codes;
}

inline Colour overlay(const Colour& base, const Colour& layer) {
  // One decision from the base's weighted sum serves all three channels, so a colour never mixes
  // the two formulas. With a layer of 0.4, a base of 0.25 multiplies to 0.2 and a base of 0.5
  // screens to 0.4.
  const bool multiply = dot({0.25452417, 0.78147775, -0.03600191}, base) < 0.2784;
  Colour out{};
  for (int i = 0; i < 3; ++i) {
    out[i] = multiply ? 2 * base[i] * layer[i] : 1 - 2 * (1 - base[i]) * (1 - layer[i]);
  }
  return out;
}

inline Colour bleach(const Colour& c, const Colour& b, const Colour& n) {
  return overlay(bleachBaseCodes(c), bleachLayerCodes(c, b, n));
}

}  // namespace film_reference
