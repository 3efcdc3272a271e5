#pragma once
// The hue-zone corrector in double precision, written out from its rules for
// the tests of gpu/film/corrector.h. It reads the same settings record as the
// corrector (CorrectorSettings) and works on one colour at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "gpu/film/corrector.h"
#include "tests/gpu/film/reference.h"

namespace corrector_reference {

using film_reference::Colour;
using qv::film::CorrectorAttribute;
using qv::film::CorrectorZones;
using qv::film::RefineBand;

constexpr double kTop = 469.8;

inline double clampL(double v) { return v > kTop ? kTop : (v > 0 ? v : 0.0); }
inline double clampA(double v) { return v > kTop ? kTop : (v >= 0 ? v : 0.0); }
inline Colour clampA(const Colour& c) { return Colour{clampA(c[0]), clampA(c[1]), clampA(c[2])}; }
inline double maxOf(const Colour& c) { return std::max({c[0], c[1], c[2]}); }
inline double minOf(const Colour& c) { return std::min({c[0], c[1], c[2]}); }
inline double meanOf(const Colour& c) { return (c[0] + c[1] + c[2]) / 3; }
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Hue of the entering colour in sectors, and the colour over its maximum.
struct Entering {
  double h0;
  Colour unit;
};

inline Entering entering(const Colour& c) {
  const double mx = maxOf(c);
  if (!(mx > 0)) return Entering{0.0, c};
  const Colour n{c[0] / mx, c[1] / mx, c[2] / mx};
  const double hi = maxOf(n), chroma = hi - minOf(n);
  if (chroma == 0) return Entering{0.0, n};
  double h;
  if (n[0] == hi) {
    h = std::fmod((n[1] - n[2]) / chroma + 6, 6);
  } else if (n[1] == hi) {
    h = (n[2] - n[0]) / chroma + 2;
  } else {
    h = (n[0] - n[1]) / chroma + 4;
  }
  return Entering{h, n};
}

inline double position(double h0, double offset) {
  const double hr = std::fmod(h0 + offset, 6.0);
  return std::isfinite(hr) ? hr : 1e-05;
}
// Added to every band weight (within [0, 1]): the tests move the weights by a
// few units in the last place of single precision to find results that hang
// on the last bits of a weight (a chroma band's (1 - w)^e with e < 1 next to
// its peak, where single precision holds 1 - w to a few bits or at 0).
inline double weightNudge = 0.0;
inline double weight(double w) { return weightNudge == 0.0 ? w : std::clamp(w + weightNudge, 0.0, 1.0); }

inline double linearBandExact(double hr, double w) { return std::clamp(1 - std::fabs(hr - 2) / w, 0.0, 1.0); }
inline double linearBand(double hr, double w) { return weight(linearBandExact(hr, w)); }
inline double smoothBand(double hr, double w) {
  const double t = linearBandExact(hr, w);
  return weight(t * t * (3 - 2 * t));
}

// The six colours: amount and band offset, in the order red, yellow, green,
// cyan, blue, magenta.
enum Six { kRed, kYellow, kGreen, kCyan, kBlue, kMagenta };
constexpr double kOffsets[6] = {2, 1, 6, 5, 4, 3};
inline std::array<double, 6> amounts(const CorrectorAttribute& a) {
  return {a.red, a.yellow, a.green, a.cyan, a.blue, a.magenta};
}
inline std::array<double, 6> bands(double h0, bool smooth) {
  std::array<double, 6> w{};
  for (int i = 0; i < 6; ++i) {
    const double hr = position(h0, kOffsets[i]);
    w[i] = smooth ? smoothBand(hr, 1) : linearBand(hr, 1);
  }
  return w;
}

struct ZoneWeights {
  double mu, zH, zL, high, low;
  ZoneWeights(double mean, const CorrectorZones& z)
      : mu(mean),
        zH(std::pow(mean / (mean + 1), static_cast<double>(z.highRange))),
        zL(std::pow(1 / (mean + 1), static_cast<double>(z.lowRange))),
        high(z.high),
        low(z.low) {}
  double blend(double v, double k) const { return k * v + (1 - k) * mu; }
  double hz(double v) const { return zH * blend(v, high) + (1 - zH) * v; }
  double lz(double v) const { return zL * blend(v, low) + (1 - zL) * v; }
};

// ---- Saturation

inline Colour saturation(const Colour& c, const CorrectorAttribute& a, double h0, bool sixKernel) {
  const bool six = sixKernel && a.active, custom = a.customActive;
  if (!six && !custom) return c;
  const Colour lms = film_reference::awg4ToLms(c);
  const double mu = meanOf(lms);
  if (mu <= 0) return c;
  const ZoneWeights z(mu, a.zones);
  const std::array<double, 6> w = bands(h0, true), k = amounts(a);
  const double wc = smoothBand(position(h0, a.customHue), a.customWidth);
  using Stage = std::function<double(double)>;
  const Stage primaries = [&](double y) {
    return (1 - w[kRed] - w[kGreen] - w[kBlue]) * y + w[kRed] * z.blend(y, k[kRed]) +
           w[kGreen] * z.blend(y, k[kGreen]) + w[kBlue] * z.blend(y, k[kBlue]);
  };
  const Stage secondaries = [&](double y) {
    return (1 - w[kYellow] - w[kCyan] - w[kMagenta]) * y + w[kYellow] * z.blend(y, k[kYellow]) +
           w[kCyan] * z.blend(y, k[kCyan]) + w[kMagenta] * z.blend(y, k[kMagenta]);
  };
  const Stage customStage = [&](double y) { return lerp(y, z.blend(y, a.customStrength), wc); };
  std::vector<Stage> sixStages;
  if (six) sixStages = {primaries, secondaries};

  Colour out{};
  for (int i = 0; i < 3; ++i) {
    const double x = six ? clampL(z.blend(lms[i], a.strength)) : lms[i];
    const int mode = a.zones.mode;
    double y;
    if (mode == 0) {
      y = x;
      for (const Stage& s : sixStages) y = s(y);
      if (custom) y = customStage(y);
      y = clampL(y);
    } else if (mode == 2 && !a.zones.both) {
      if (z.zH == 0) {
        y = x;
      } else {
        y = z.hz(x);
        for (const Stage& s : sixStages) y = lerp(y, s(y), z.zH);
        if (custom) y = lerp(y, customStage(y), z.zH);
        y = clampL(y);
      }
    } else {
      const double x1 = (a.zones.both || mode == 2) ? z.hz(x) : x;
      if (z.zL == 0) {
        y = x1;
      } else {
        y = z.lz(x1);
        for (const Stage& s : sixStages) y = s(y);
        if (custom) y = lerp(y, lerp(y, z.blend(y, a.customStrength), wc), z.zL);
        y = clampL(y);
      }
    }
    out[i] = y;
  }
  return clampA(film_reference::lmsToAwg4(out));
}

// ---- Hue

inline double tri(double u) { return 1 - std::min(1.0, std::fabs(u)); }

// Shift of the normalised colour by the custom band (offset H, half-width W,
// amount k), weighted by wS.
inline Colour hueShift(const Colour& n, double h0, double H, double W, double k, double wS) {
  const double wt = wS * linearBand(position(h0, H), W);
  const double A = H < 2 ? -k * tri(H - 1) : k * tri(H - 4);
  const double B = H < 1 ? k * tri(H) : (H < 5 ? -k * tri(H - 3) : k * tri(H - 6));
  const double C = H < 3 ? k * tri(H - 2) : -k * tri(H - 5);
  return Colour{n[0] + wt * (A - B), n[1] + wt * (C - A), n[2] + wt * (B - C)};
}

inline double hueSaturationWeight(const Colour& n, double q) {
  const double m = minOf(n);
  const double d = (1 - q) * m + q;
  const double s = std::min(1.0, 1 - m / d);
  return 0.34 * s + 0.66 * s * (1 - s);
}

inline Colour hue(const Colour& c, const CorrectorAttribute& a, double h0, bool sixKernel) {
  const double mx = maxOf(c);
  if (mx <= 0) return c;
  Colour n{c[0] / mx, c[1] / mx, c[2] / mx};
  const double wS = hueSaturationWeight(n, sixKernel ? a.strength : 0.33);
  if (sixKernel && a.active) {
    const std::array<double, 6> b = bands(h0, false), k = amounts(a);
    std::array<double, 6> W{};
    for (int i = 0; i < 6; ++i) W[i] = wS * b[i] * k[i];
    n = Colour{clampA(n[0] + W[kBlue] - W[kGreen]), clampA(n[1] + W[kRed] - W[kBlue]),
               clampA(n[2] + W[kGreen] - W[kRed])};
    n = Colour{clampA(n[0] + W[kYellow] - W[kMagenta]), clampA(n[1] + W[kCyan] - W[kYellow]),
               clampA(n[2] + W[kMagenta] - W[kCyan])};
    if (!a.customActive) return Colour{mx * n[0], mx * n[1], mx * n[2]};
  }
  const Colour s = hueShift(n, h0, a.customHue, a.customWidth, a.customStrength, wS);
  return clampA(Colour{mx * s[0], mx * s[1], mx * s[2]});
}

inline Colour refineHue(const Colour& c, const RefineBand& b, double h0) {
  const double mx = maxOf(c);
  if (mx <= 0) return c;
  const Colour n{c[0] / mx, c[1] / mx, c[2] / mx};
  const Colour s = hueShift(n, h0, b.hue, b.width, double(b.width) * b.strength, hueSaturationWeight(n, 0.33));
  return clampA(Colour{mx * s[0], mx * s[1], mx * s[2]});
}

// ---- Chroma

inline Colour chromaScale(const Colour& c, double F, double m0, double q) {
  const double cc = std::min(1.0, 1 / F);
  const double d = (1 - cc) * m0 + cc;
  double s = d == 0 ? 1 : 1 - m0 / d;
  s = std::isnan(s) ? 1 : std::clamp(s, 0.0, 1.0);
  const double f = s == 0 ? 0 : std::min(2.0, std::pow(s, 3 - q) / ((1 - q) + std::pow(s, 2 - q)));
  return film_reference::times(c, 1 + f * (F - 1));
}

inline double chromaFactor(double a, double w) {
  const double e = std::min(1.0, 2 / a);
  return 1 + (a - 1) * (1 - std::pow(1 - w, e));
}

inline Colour chroma(Colour c, const CorrectorAttribute& a, const Entering& e, bool sixKernel) {
  if (maxOf(c) <= 0) return c;
  const double m0 = minOf(e.unit);
  if (sixKernel && a.active) {
    const std::array<double, 6> w = bands(e.h0, true), k = amounts(a);
    std::array<double, 6> f{};
    for (int i = 0; i < 6; ++i) f[i] = chromaFactor(std::pow(2.0, 4 * k[i]), w[i]);
    const double F1 = f[kRed] * f[kGreen] * f[kBlue];
    c = chromaScale(c, F1, m0, a.strength);
    const double F2 = f[kMagenta] * f[kCyan] * f[kYellow];
    c = chromaScale(c, F2, m0, a.strength);
  }
  if (a.customActive) {
    const double F = chromaFactor(a.customStrength, smoothBand(position(e.h0, a.customHue), a.customWidth));
    c = chromaScale(c, F, m0, 0.8);
  }
  return c;
}

// ---- Vibrance

inline double powerPart(double v, double w, double p) { return v <= 0 ? v : clampA((1 - w) * v + w * std::pow(v, p)); }

inline Colour vibrance(const Colour& c, const CorrectorAttribute& a, double h0, bool sixKernel) {
  const bool six = sixKernel && a.active, custom = a.customActive;
  const double mx = maxOf(c);
  if (mx <= 0) return c;
  const Colour n{c[0] / mx, c[1] / mx, c[2] / mx};
  const double s = 1 - minOf(n);
  const bool flat = s == 0 || s > 1;
  // Custom band.
  const double wv = s * linearBand(position(h0, a.customHue), a.customWidth);
  const double p = std::pow(2.0, 3 * double(a.customStrength));
  const double T = flat ? 1 : (s * (1 - wv) + wv * (1 - std::pow(1 - s, p))) / s;
  Colour out{};
  if (!six) {
    for (int i = 0; i < 3; ++i) out[i] = clampA(mx * (0.5 * powerPart(n[i], wv, p) + 0.5 * (n[i] * T + (1 - T))));
    return out;
  }
  const std::array<double, 6> w0 = bands(h0, false), k = amounts(a);
  std::array<double, 6> w{}, pw{};
  const double V = a.strength;
  for (int i = 0; i < 6; ++i) {
    w[i] = s * w0[i];
    pw[i] = std::pow(3.0, V + k[i]);
  }
  pw[kYellow] = std::pow(3.0, k[kYellow]) * std::pow(2.0, V);
  auto target = [&](int x, int y, int z) {
    if (flat) return 1.0;
    double sum = s * (1 - w[x] - w[y] - w[z]);
    for (int i : {x, y, z}) sum += w[i] * (1 - std::pow(1 - s, pw[i]));
    return sum / s;
  };
  const double T1 = target(kRed, kGreen, kBlue), T2 = target(kYellow, kCyan, kMagenta);
  for (int i = 0; i < 3; ++i) {
    const double v = n[i];
    double a1 = v;
    if (v > 0) {
      a1 = clampA((1 - w[kRed] - w[kGreen] - w[kBlue]) * v + w[kRed] * std::pow(v, pw[kRed]) +
                  w[kGreen] * std::pow(v, pw[kGreen]) + w[kBlue] * std::pow(v, pw[kBlue]));
    }
    double a2 = a1;
    if (a1 > 0) {
      a2 = clampA((1 - w[kYellow] - w[kCyan] - w[kMagenta]) * a1 + w[kYellow] * std::pow(a1, pw[kYellow]) +
                  w[kCyan] * std::pow(a1, pw[kCyan]) + w[kMagenta] * std::pow(a1, pw[kMagenta]));
    }
    const double b = clampL((v * T1 + 1.1 * (1 - T1)) * T2 + 1.1 * (1 - T2));
    if (!custom) {
      out[i] = mx * (0.5 * a2 + 0.5 * b);
    } else {
      out[i] = clampA(mx * (0.5 * powerPart(a2, wv, p) + 0.5 * (b * T + (1 - T))));
    }
  }
  return out;
}

// ---- Zones of hue, chroma, vibrance and the refine groups

inline Colour zones(Colour c, const CorrectorZones& zs) {
  if (zs.mode == 0) return c;
  const ZoneWeights z(meanOf(c), zs);
  if ((zs.mode == 2 || zs.both) && z.zH != 0) {
    for (double& v : c) v = clampA(z.hz(v));
  }
  if ((zs.mode == 1 || zs.both) && z.zL != 0) {
    for (double& v : c) v = clampA(z.lz(v));
  }
  return c;
}

// ---- The whole corrector

// Adds jitter times the largest channel to the channels (with the pattern 1,
// -0.7, 0.4): the tests nudge every intermediate colour by it, and the
// entering hue by hueJitter, to find settings and colours whose result hangs
// on rounding.
inline Colour nudged(Colour c, double jitter) {
  if (jitter == 0) return c;
  const double m = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
  return Colour{c[0] + jitter * m, c[1] - 0.7 * jitter * m, c[2] + 0.4 * jitter * m};
}

template <int Groups>
Colour corrector(Colour c, const qv::film::CorrectorSettings<Groups>& s, bool sixKernel, double jitter = 0,
                 double hueJitter = 0) {
  Entering e = entering(c);
  e.h0 = std::fmod(e.h0 + hueJitter + 6, 6);
  auto runs = [&](const CorrectorAttribute& a) { return (sixKernel && a.active) || a.customActive; };
  c = nudged(saturation(c, s.saturation, e.h0, sixKernel), jitter);
  if (runs(s.hue)) c = nudged(zones(nudged(hue(c, s.hue, e.h0, sixKernel), jitter), s.hue.zones), jitter);
  if (runs(s.chroma)) c = nudged(zones(nudged(chroma(c, s.chroma, e, sixKernel), jitter), s.chroma.zones), jitter);
  if (runs(s.vibrance)) {
    c = nudged(zones(nudged(vibrance(c, s.vibrance, e.h0, sixKernel), jitter), s.vibrance.zones), jitter);
  }
  if (s.refineActive == 0) return c;
  for (const qv::film::RefineGroup& g : s.refine) {
    if (!g.active) continue;
    if (g.sat.active) {
      const Colour lms = film_reference::awg4ToLms(c);
      const double mu = meanOf(lms);
      if (mu > 0) {
        const double w = smoothBand(position(e.h0, g.sat.hue), g.sat.width);
        Colour v{};
        for (int i = 0; i < 3; ++i) v[i] = lerp(lms[i], g.sat.strength * lms[i] + (1 - g.sat.strength) * mu, w);
        c = nudged(clampA(film_reference::lmsToAwg4(v)), jitter);
      }
    }
    if (g.hue.active) c = nudged(refineHue(c, g.hue, e.h0), jitter);
    if (g.chr.active && maxOf(c) > 0) {
      const double F = chromaFactor(g.chr.strength, smoothBand(position(e.h0, g.chr.hue), g.chr.width));
      c = nudged(chromaScale(c, F, minOf(e.unit), 0.8), jitter);
    }
    if (g.vib.active) {
      CorrectorAttribute custom{};
      custom.customActive = true;
      custom.customHue = g.vib.hue;
      custom.customWidth = g.vib.width;
      custom.customStrength = g.vib.strength;
      c = nudged(vibrance(c, custom, e.h0, false), jitter);
    }
    c = nudged(zones(c, g.zones), jitter);
  }
  return c;
}

}  // namespace corrector_reference
