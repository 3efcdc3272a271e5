#pragma once
// The hue-zone colour corrector of the film stages: saturation, hue, chroma
// and vibrance of an AWG4 linear colour, each changed by hue band and by
// luminance zone, then up to eleven (camera) or six (print) refine groups.
// It runs once in every negative and print kernel, after the cast and tint
// and before the curves (model.h).
//
// Each attribute has three optional parts: six-colour sliders with an
// attribute strength (only in the kernels that carry them: the Six template
// argument), a custom hue band with its own width and strength, and a pair
// of luminance zones. A refine group acts on all four attributes with one
// band each and ends with its own zones.
//
// Hues are in sectors of 60 degrees, [0, 6): 0 red, 1 yellow, 2 green,
// 3 cyan, 4 blue, 5 magenta. A band field o is an offset: the band's
// position is hr = fmod(h0 + o, 6) and it peaks at hr = 2, the hue 2 - o.
// Every part reads the hue h0 and the normalised colour of the colour as it
// entered the corrector, however much the colour has changed since.
//
// Saturation works in LMS (model.h), pulling each channel toward or away
// from the LMS mean; hue shifts the normalised channels against each other,
// keeping their sum; chroma scales the whole colour by a factor weighted by
// its saturation; vibrance raises the normalised channels to a power.
// Most parts end with a clamp to [0, 469.8]; chroma and the six-colour
// vibrance alone do not.
//
// Arithmetic: the fast single-precision forms of gpu/common/math.h; every
// power is 2^(p log2 x).
#include "device/compat.h"
#include "gpu/common/math.h"
#include "gpu/film/model.h"

namespace qv::film {

inline constexpr int kCameraRefineGroups = 11;  // groups Two to Twelve
inline constexpr int kPrintRefineGroups = 6;    // groups Two to Seven

// ---------------------------------------------------------------------------
// Settings, as the kernels receive them (corrector_fields.def lists the
// record field behind every member).

struct CorrectorZones {
  int mode;         // 0 none, 1 low zone (and high with both), 2 high zone only
  bool both;        // both zones
  float low, lowRange, high, highRange;  // amounts (1 neutral) and exponents
};

struct CorrectorAttribute {
  bool active;  // six-colour part on
  float red, magenta, blue, cyan, green, yellow;
  float strength;
  bool customActive;
  float customHue, customWidth, customStrength;  // band offset, half-width, amount
  CorrectorZones zones;
};

struct RefineBand {
  float hue, width, strength;
  bool active;
};

struct RefineGroup {
  bool active;
  RefineBand sat, hue, chr, vib;
  CorrectorZones zones;
};

template <int Groups>
struct CorrectorSettings {
  CorrectorAttribute saturation, hue, chroma, vibrance;
  int refineActive;
  RefineGroup refine[Groups];
};

// ---------------------------------------------------------------------------
// Shared quantities.

namespace corrector_detail {

__host__ __device__ __forceinline__ float max3(float3 c) { return fmaxf(fmaxf(c.x, c.y), c.z); }
__host__ __device__ __forceinline__ float min3(float3 c) { return fminf(fminf(c.x, c.y), c.z); }
__host__ __device__ __forceinline__ float3 over(float3 c, float d) {
  return float3{fastDiv(c.x, d), fastDiv(c.y, d), fastDiv(c.z, d)};
}
__host__ __device__ __forceinline__ float mean3(float3 c) { return fastDiv(c.x + c.y + c.z, 3.0f); }
__host__ __device__ __forceinline__ float lerp(float a, float b, float t) { return fmadd(t, b - a, a); }

// Keeps 0 < v <= 469.8; 469.8 above, 0 otherwise (NaN included).
__host__ __device__ __forceinline__ float clampL(float v) {
  return v > kFilmLinearMax ? kFilmLinearMax : (v > 0.0f ? v : 0.0f);
}
// Keeps 0 <= v <= 469.8; 469.8 above, 0 otherwise (NaN included).
__host__ __device__ __forceinline__ float clampA(float v) {
  return v > kFilmLinearMax ? kFilmLinearMax : (v >= 0.0f ? v : 0.0f);
}
__host__ __device__ __forceinline__ float3 clampA(float3 c) { return float3{clampA(c.x), clampA(c.y), clampA(c.z)}; }

}  // namespace corrector_detail

// The hue and normalised colour of the colour entering the corrector.
struct EnteringColour {
  float hue;        // h0 in [0, 6)
  float3 unit;      // the colour over its maximum (the colour itself when that is not positive)
};

__host__ __device__ __forceinline__ EnteringColour enteringColour(float3 c) {
  using namespace corrector_detail;
  const float mx = max3(c);
  if (!(mx > 0.0f)) return EnteringColour{0.0f, c};
  const float3 n = over(c, mx);
  const float hi = max3(n);
  const float range = hi - min3(n);
  float h = 0.0f;
  if (range != 0.0f) {
    if (n.x == hi) {
      h = fmodf(fastDiv(n.y - n.z, range) + 6.0f, 6.0f);
    } else if (n.y == hi) {
      h = fastDiv(n.z - n.x, range) + 2.0f;
    } else {
      h = fastDiv(n.x - n.y, range) + 4.0f;
    }
  }
  return EnteringColour{h, n};
}

// Position of the hue h0 in a band of offset o; 1e-05 when not finite.
__host__ __device__ __forceinline__ float bandPosition(float h0, float o) {
  const float hr = fmodf(h0 + o, 6.0f);
  return fabsf(hr) < INFINITY ? hr : 1e-05f;
}

// Triangle of half-width w around hr = 2, in [0, 1]. It does not wrap: a band
// wider than 2 reaches both ends of [0, 6) with different values.
__host__ __device__ __forceinline__ float linearBand(float hr, float w) {
  return saturate(hr < 2.0f ? fastDiv(hr - (2.0f - w), w) : fastDiv(hr - (2.0f + w), -w));
}

// The same band through the smoothstep t^2 (3 - 2 t).
__host__ __device__ __forceinline__ float smoothBand(float hr, float w) {
  const float t = linearBand(hr, w);
  return t * t * fmadd(-2.0f, t, 3.0f);
}

// The band offsets of the six colours (peaks at hues 0 to 5), all of
// half-width 1.
inline constexpr float kOffsetRed = 2.0f, kOffsetYellow = 1.0f, kOffsetGreen = 6.0f, kOffsetCyan = 5.0f,
                       kOffsetBlue = 4.0f, kOffsetMagenta = 3.0f;

struct SixWeights {
  float red, yellow, green, cyan, blue, magenta;
};

// The six colours' bands at the hue h0 (smooth or linear), times scale.
template <bool Smooth>
__host__ __device__ __forceinline__ SixWeights sixWeights(float h0, float scale) {
  auto band = [h0, scale](float offset) {
    const float hr = bandPosition(h0, offset);
    return scale * (Smooth ? smoothBand(hr, 1.0f) : linearBand(hr, 1.0f));
  };
  return SixWeights{band(kOffsetRed),  band(kOffsetYellow), band(kOffsetGreen),
                    band(kOffsetCyan), band(kOffsetBlue),   band(kOffsetMagenta)};
}

// Luminance zones around the mean mu of a colour: k v + (1 - k) mu blends
// toward (k < 1) or away from (k > 1) the mean, weighted by how bright (high
// zone) or dark (low zone) the pixel is.
struct Zones {
  float mu, high, low;  // the mean and the weights zH, zL
  float highAmount, lowAmount;

  __host__ __device__ __forceinline__ Zones(float mean, const CorrectorZones& z)
      : mu(mean),
        high(fastPow(fastDiv(mean, mean + 1.0f), z.highRange)),
        low(fastPow(fastDiv(1.0f, mean + 1.0f), z.lowRange)),
        highAmount(z.high),
        lowAmount(z.low) {}

  __host__ __device__ __forceinline__ float blend(float v, float k) const { return fmadd(k, v, (1.0f - k) * mu); }
  __host__ __device__ __forceinline__ float highZone(float v) const {
    return fmadd(high, blend(v, highAmount), (1.0f - high) * v);
  }
  __host__ __device__ __forceinline__ float lowZone(float v) const {
    return fmadd(low, blend(v, lowAmount), (1.0f - low) * v);
  }
};

// The zones of hue, chroma, vibrance and the refine groups, on the colour
// the parts produced.
__host__ __device__ __forceinline__ float3 applyZones(float3 c, const CorrectorZones& z) {
  using corrector_detail::clampA;
  if (z.mode == 0) return c;
  const Zones w(corrector_detail::mean3(c), z);
  if ((z.mode == 2 || z.both) && w.high != 0.0f) {
    c = float3{clampA(w.highZone(c.x)), clampA(w.highZone(c.y)), clampA(w.highZone(c.z))};
  }
  if ((z.mode == 1 || z.both) && w.low != 0.0f) {
    c = float3{clampA(w.lowZone(c.x)), clampA(w.lowZone(c.y)), clampA(w.lowZone(c.z))};
  }
  return c;
}

// ---------------------------------------------------------------------------
// Saturation, in LMS.

// The saturation attribute (its zones included); skipped when the LMS mean
// is not above 0.
template <bool Six>
__host__ __device__ __forceinline__ float3 saturationAttribute(float3 c, const CorrectorAttribute& a, float h0) {
  using namespace corrector_detail;
  const bool six = Six && a.active;
  const bool custom = a.customActive;
  if (!six && !custom) return c;
  const float3 lms = awg4ToLms(c);
  const float mu = mean3(lms);
  if (mu <= 0.0f) return c;
  const Zones zones(mu, a.zones);
  const SixWeights w = six ? sixWeights<true>(h0, 1.0f) : SixWeights{};
  const float wc = custom ? smoothBand(bandPosition(h0, a.customHue), a.customWidth) : 0.0f;

  auto primaries = [&](float y) {
    return (1.0f - w.red - w.green - w.blue) * y + w.red * zones.blend(y, a.red) +
           w.green * zones.blend(y, a.green) + w.blue * zones.blend(y, a.blue);
  };
  auto secondaries = [&](float y) {
    return (1.0f - w.yellow - w.cyan - w.magenta) * y + w.yellow * zones.blend(y, a.yellow) +
           w.cyan * zones.blend(y, a.cyan) + w.magenta * zones.blend(y, a.magenta);
  };
  auto customPart = [&](float y) { return lerp(y, zones.blend(y, a.customStrength), wc); };

  const int mode = a.zones.mode;
  const bool both = a.zones.both;
  auto channel = [&](float v) QV_INLINE_LAMBDA {
    const float x = six ? clampL(zones.blend(v, a.strength)) : v;
    if (mode == 0) {
      float y = x;
      if (six) y = secondaries(primaries(y));
      if (custom) y = customPart(y);
      return clampL(y);
    }
    if (mode == 2 && !both) {
      // High zone only: every stage weighted by zH.
      if (zones.high == 0.0f) return x;
      float y = zones.highZone(x);
      if (six) {
        y = lerp(y, primaries(y), zones.high);
        y = lerp(y, secondaries(y), zones.high);
      }
      if (custom) y = lerp(y, customPart(y), zones.high);
      return clampL(y);
    }
    // Low zone (after the high zone when both): the six colours in full, the
    // custom band weighted by zL.
    const float x1 = (both || mode == 2) ? zones.highZone(x) : x;
    if (zones.low == 0.0f) return x1;
    float y = zones.lowZone(x1);
    if (six) y = secondaries(primaries(y));
    if (custom) y = lerp(y, customPart(y), zones.low);
    return clampL(y);
  };
  return clampA(lmsToAwg4(float3{channel(lms.x), channel(lms.y), channel(lms.z)}));
}

// A refine group's saturation band: each LMS channel blended toward or away
// from the mean by the smooth band's weight.
__host__ __device__ __forceinline__ float3 refineSaturation(float3 c, const RefineBand& b, float h0) {
  using namespace corrector_detail;
  const float3 lms = awg4ToLms(c);
  const float mu = mean3(lms);
  if (mu <= 0.0f) return c;
  const float w = smoothBand(bandPosition(h0, b.hue), b.width);
  auto channel = [&](float v) { return lerp(v, fmadd(b.strength, v, (1.0f - b.strength) * mu), w); };
  return clampA(lmsToAwg4(float3{channel(lms.x), channel(lms.y), channel(lms.z)}));
}

// ---------------------------------------------------------------------------
// Hue, on the normalised channels.

// The saturation weight of the hue shifts, with q the hue strength (0.33
// where the kernel has no six-colour part).
__host__ __device__ __forceinline__ float hueWeight(float3 n, float q) {
  const float m = corrector_detail::min3(n);
  const float s = fminf(1.0f, 1.0f - fastDiv(m, fmadd(1.0f - q, m, q)));
  return fmadd(0.66f * s, 1.0f - s, 0.34f * s);
}

__host__ __device__ __forceinline__ float triangle(float u) { return 1.0f - fminf(1.0f, fabsf(u)); }

// The custom hue shift of band offset H, half-width W and amount k, with
// the saturation weight wS: three shifts that sum to zero.
__host__ __device__ __forceinline__ float3 customHueShift(float3 n, float h0, float H, float W, float k, float wS) {
  const float wt = wS * linearBand(bandPosition(h0, H), W);
  const float A = H < 2.0f ? -k * triangle(H - 1.0f) : k * triangle(H - 4.0f);
  const float B = H < 1.0f ? k * triangle(H) : (H < 5.0f ? -k * triangle(H - 3.0f) : k * triangle(H - 6.0f));
  const float C = H < 3.0f ? k * triangle(H - 2.0f) : -k * triangle(H - 5.0f);
  return float3{fmadd(wt, A - B, n.x), fmadd(wt, C - A, n.y), fmadd(wt, B - C, n.z)};
}

// The hue attribute without its zones; skipped for a colour whose maximum
// is not above 0.
template <bool Six>
__host__ __device__ __forceinline__ float3 hueParts(float3 c, const CorrectorAttribute& a, float h0) {
  using namespace corrector_detail;
  const bool six = Six && a.active;
  const float mx = max3(c);
  if (mx <= 0.0f) return c;
  float3 n = over(c, mx);
  const float wS = hueWeight(n, Six ? a.strength : 0.33f);
  if (six) {
    const SixWeights b = sixWeights<false>(h0, wS);
    const float wR = b.red * a.red, wY = b.yellow * a.yellow, wG = b.green * a.green;
    const float wC = b.cyan * a.cyan, wB = b.blue * a.blue, wM = b.magenta * a.magenta;
    n = float3{clampA(n.x + wB - wG), clampA(n.y + wR - wB), clampA(n.z + wG - wR)};
    n = float3{clampA(n.x + wY - wM), clampA(n.y + wC - wY), clampA(n.z + wM - wC)};
  }
  if (!a.customActive) return float3{mx * n.x, mx * n.y, mx * n.z};
  n = customHueShift(n, h0, a.customHue, a.customWidth, a.customStrength, wS);
  return clampA(float3{mx * n.x, mx * n.y, mx * n.z});
}

// A refine group's hue band: the custom shift with q = 0.33 and the amount
// width x strength.
__host__ __device__ __forceinline__ float3 refineHue(float3 c, const RefineBand& b, float h0) {
  using namespace corrector_detail;
  const float mx = max3(c);
  if (mx <= 0.0f) return c;
  const float3 n = over(c, mx);
  const float3 s = customHueShift(n, h0, b.hue, b.width, b.width * b.strength, hueWeight(n, 0.33f));
  return clampA(float3{mx * s.x, mx * s.y, mx * s.z});
}

// ---------------------------------------------------------------------------
// Chroma: the whole colour scaled by 1 + f(s) (F - 1).

// f(s) for the factor F, with s measured on the entering normalised colour
// (minimum m0) against the grey level min(1, 1 / F); q shapes the curve.
__host__ __device__ __forceinline__ float chromaGain(float F, float m0, float q) {
  const float c = fminf(1.0f, fastDiv(1.0f, F));
  const float d = fmadd(1.0f - c, m0, c);
  float s = d == 0.0f ? 1.0f : 1.0f - fastDiv(m0, d);
  s = s >= 0.0f ? (s <= 1.0f ? s : 1.0f) : (s < 0.0f ? 0.0f : 1.0f);  // NaN gives 1
  const float f = s == 0.0f ? 0.0f : fastDiv(fastPow(s, 3.0f - q), (1.0f - q) + fastPow(s, 2.0f - q));
  return fmadd(fminf(f, 2.0f), F - 1.0f, 1.0f);
}

// A chroma band's gain a and its exponent min(1, 2 / a).
struct ChromaBand {
  float gain, exponent;
};

__host__ __device__ __forceinline__ ChromaBand chromaBand(float a) {
  return ChromaBand{a, fminf(1.0f, fastDiv(2.0f, a))};
}

// The factor of a band of weight w toward a gain a: 1 + (a - 1)(1 - (1 - w)^min(1, 2 / a)).
__host__ __device__ __forceinline__ float chromaFactor(const ChromaBand& b, float w) {
  return fmadd(b.gain - 1.0f, 1.0f - fastPow(1.0f - w, b.exponent), 1.0f);
}

__host__ __device__ __forceinline__ float chromaFactor(float a, float w) { return chromaFactor(chromaBand(a), w); }

// The custom chroma band (q = 0.8) of gain K (band k = chromaBand(K)).
__host__ __device__ __forceinline__ float3 customChroma(float3 c, float m0, float h0, float H, float W,
                                                      const ChromaBand& k) {
  const float F = chromaFactor(k, smoothBand(bandPosition(h0, H), W));
  return scaled(c, chromaGain(F, m0, 0.8f));
}

// The six colours' chroma bands, gains 2^(4 amount): red, green, blue,
// magenta, cyan, yellow.
struct SixChromaBands {
  ChromaBand red, green, blue, magenta, cyan, yellow;
};

__host__ __device__ __forceinline__ SixChromaBands sixChromaBands(const CorrectorAttribute& a) {
  auto band = [](float amount) { return chromaBand(fastExp2(4.0f * amount)); };
  return SixChromaBands{band(a.red), band(a.green), band(a.blue), band(a.magenta), band(a.cyan), band(a.yellow)};
}

// The chroma attribute without its zones; k gives the bands' gains
// (chromaSix(), chromaCustom(): a CorrectorShape or CorrectorConstantsWhereUsed).
template <bool Six, typename K>
__host__ __device__ __forceinline__ float3 chromaParts(float3 c, const CorrectorAttribute& a, const EnteringColour& e,
                                                     const K& k) {
  using namespace corrector_detail;
  if (max3(c) <= 0.0f) return c;
  const float m0 = min3(e.unit);
  if (Six && a.active) {
    const SixChromaBands six = k.chromaSix();
    const SixWeights w = sixWeights<true>(e.hue, 1.0f);
    const float F1 = chromaFactor(six.red, w.red) * chromaFactor(six.green, w.green) * chromaFactor(six.blue, w.blue);
    c = scaled(c, chromaGain(F1, m0, a.strength));
    const float F2 =
        chromaFactor(six.magenta, w.magenta) * chromaFactor(six.cyan, w.cyan) * chromaFactor(six.yellow, w.yellow);
    c = scaled(c, chromaGain(F2, m0, a.strength));
  }
  if (a.customActive) c = customChroma(c, m0, e.hue, a.customHue, a.customWidth, k.chromaCustom());
  return c;
}

// ---------------------------------------------------------------------------
// Vibrance: powers of the normalised channels, with a saturation target.

namespace corrector_detail {

// v when v <= 0, else clampA(keep v + sum of w_i v^p_i) with keep = 1 - sum w_i.
__host__ __device__ __forceinline__ float vibrancePower(float v, float w, float p) {
  return v <= 0.0f ? v : clampA(fmadd(1.0f - w, v, w * fastPow(v, p)));
}

__host__ __device__ __forceinline__ bool targetIsOne(float s) { return s == 0.0f || s > 1.0f; }

// The share of saturation a weight w with power p keeps: w (1 - (1 - s)^p).
__host__ __device__ __forceinline__ float vibranceShare(float s, float w, float p) {
  return w * (1.0f - fastPow(1.0f - s, p));
}

}  // namespace corrector_detail

// The power of a custom vibrance band of amount K: 2^(3 K).
__host__ __device__ __forceinline__ float vibrancePowerOf(float K) { return fastExp2(3.0f * K); }

// The custom vibrance band on a colour (the whole custom part); P its power
// (vibrancePowerOf of its amount).
struct VibranceBand {
  float weight, power, target;  // wv, p and T

  __host__ __device__ __forceinline__ VibranceBand(float s, float h0, float H, float W, float P) {
    using namespace corrector_detail;
    weight = s * linearBand(bandPosition(h0, H), W);
    power = P;
    target = targetIsOne(s) ? 1.0f : fastDiv(fmadd(s, 1.0f - weight, vibranceShare(s, weight, power)), s);
  }
};

__host__ __device__ __forceinline__ float3 customVibrance(float3 c, float h0, float H, float W, float P) {
  using namespace corrector_detail;
  const float mx = max3(c);
  if (mx <= 0.0f) return c;
  const float3 n = over(c, mx);
  const VibranceBand v(1.0f - min3(n), h0, H, W, P);
  auto channel = [&](float x) {
    const float target = fmadd(x, v.target, 1.0f - v.target);
    return clampA(mx * fmadd(0.5f, vibrancePower(x, v.weight, v.power), 0.5f * target));
  };
  return float3{channel(n.x), channel(n.y), channel(n.z)};
}

// The six colours' vibrance powers: 3^(V + amount), yellow's 3^amount 2^V.
struct SixVibrancePowers {
  float red, green, blue, magenta, cyan, yellow;
};

__host__ __device__ __forceinline__ SixVibrancePowers sixVibrancePowers(const CorrectorAttribute& a) {
  const float V = a.strength;
  return SixVibrancePowers{fastPow(3.0f, V + a.red),     fastPow(3.0f, V + a.green), fastPow(3.0f, V + a.blue),
                           fastPow(3.0f, V + a.magenta), fastPow(3.0f, V + a.cyan),
                           fastPow(3.0f, a.yellow) * fastExp2(V)};
}

// The vibrance attribute without its zones; k gives the six powers and the
// custom band's (vibranceSix(), vibranceCustom()).
template <bool Six, typename K>
__host__ __device__ __forceinline__ float3 vibranceParts(float3 c, const CorrectorAttribute& a, float h0, const K& k) {
  using namespace corrector_detail;
  if (!(Six && a.active)) {
    return a.customActive ? customVibrance(c, h0, a.customHue, a.customWidth, k.vibranceCustom()) : c;
  }
  const float mx = max3(c);
  if (mx <= 0.0f) return c;
  const float3 n = over(c, mx);
  const float s = 1.0f - min3(n);
  const SixWeights w = sixWeights<false>(h0, s);
  const SixVibrancePowers p = k.vibranceSix();
  const float pR = p.red, pG = p.green, pB = p.blue;
  const float pM = p.magenta, pC = p.cyan;
  const float pY = p.yellow;
  const float keep1 = 1.0f - w.red - w.green - w.blue, keep2 = 1.0f - w.yellow - w.cyan - w.magenta;
  const float T1 = targetIsOne(s) ? 1.0f
                                  : fastDiv(s * keep1 + vibranceShare(s, w.red, pR) + vibranceShare(s, w.green, pG) +
                                                vibranceShare(s, w.blue, pB),
                                            s);
  const float T2 = targetIsOne(s) ? 1.0f
                                  : fastDiv(s * keep2 + vibranceShare(s, w.yellow, pY) + vibranceShare(s, w.cyan, pC) +
                                                vibranceShare(s, w.magenta, pM),
                                            s);
  const bool custom = a.customActive;
  const VibranceBand band = custom ? VibranceBand(s, h0, a.customHue, a.customWidth, k.vibranceCustom())
                                   : VibranceBand(0.0f, h0, 0.0f, 1.0f, 1.0f);
  auto channel = [&](float x) {
    float a1 = x;
    if (x > 0.0f) {
      a1 = clampA(keep1 * x + w.red * fastPow(x, pR) + w.green * fastPow(x, pG) + w.blue * fastPow(x, pB));
    }
    float a2 = a1;
    if (a1 > 0.0f) {
      a2 = clampA(keep2 * a1 + w.yellow * fastPow(a1, pY) + w.cyan * fastPow(a1, pC) + w.magenta * fastPow(a1, pM));
    }
    // Each stage pulls the value toward 1.1 by its own weight.
    const float b = clampL(fmadd(fmadd(x, T1, 1.1f * (1.0f - T1)), T2, 1.1f * (1.0f - T2)));
    if (!custom) return mx * fmadd(0.5f, a2, 0.5f * b);
    const float a3 = vibrancePower(a2, band.weight, band.power);
    const float b3 = fmadd(b, band.target, 1.0f - band.target);
    return clampA(mx * fmadd(0.5f, a3, 0.5f * b3));
  };
  return float3{channel(n.x), channel(n.y), channel(n.z)};
}

// ---------------------------------------------------------------------------
// The corrector.

// What the corrector computes from its settings alone: the chroma gains and
// the vibrance powers of the parts that run. Worked out once per frame for
// the kernels that take their settings packed; parts that do not run are
// left at neutral values.
template <int Groups>
struct CorrectorShape {
  SixChromaBands chromaSixBands;
  ChromaBand chromaCustomBand;
  SixVibrancePowers vibranceSixPowers;
  float vibranceCustomPower;
  ChromaBand refineChromaBands[Groups];
  float refineVibrancePowers[Groups];

  __host__ __device__ __forceinline__ SixChromaBands chromaSix() const { return chromaSixBands; }
  __host__ __device__ __forceinline__ ChromaBand chromaCustom() const { return chromaCustomBand; }
  __host__ __device__ __forceinline__ SixVibrancePowers vibranceSix() const { return vibranceSixPowers; }
  __host__ __device__ __forceinline__ float vibranceCustom() const { return vibranceCustomPower; }
  __host__ __device__ __forceinline__ ChromaBand refineChroma(int i) const { return refineChromaBands[i]; }
  __host__ __device__ __forceinline__ float refineVibrance(int i) const { return refineVibrancePowers[i]; }
};

template <bool Six, int Groups>
__host__ __device__ __forceinline__ CorrectorShape<Groups> correctorShape(const CorrectorSettings<Groups>& s) {
  CorrectorShape<Groups> k{};
  const CorrectorAttribute& chroma = s.chroma;
  const CorrectorAttribute& vibrance = s.vibrance;
  if (Six && chroma.active) k.chromaSixBands = sixChromaBands(chroma);
  if (chroma.customActive) k.chromaCustomBand = chromaBand(chroma.customStrength);
  if (Six && vibrance.active) k.vibranceSixPowers = sixVibrancePowers(vibrance);
  if (vibrance.customActive) k.vibranceCustomPower = vibrancePowerOf(vibrance.customStrength);
  if (s.refineActive != 0) {
    for (int i = 0; i < Groups; ++i) {
      const RefineGroup& g = s.refine[i];
      if (!g.active) continue;
      if (g.chr.active) k.refineChromaBands[i] = chromaBand(g.chr.strength);
      if (g.vib.active) k.refineVibrancePowers[i] = vibrancePowerOf(g.vib.strength);
    }
  }
  return k;
}

// The same constants worked out where a part uses them, for the kernels that
// take the settings as they come (the grain outputs): no per-thread copy of
// the shape, and nothing worked out for a part a pixel skips.
template <int Groups>
struct CorrectorConstantsWhereUsed {
  const CorrectorSettings<Groups>& s;

  __host__ __device__ __forceinline__ SixChromaBands chromaSix() const { return sixChromaBands(s.chroma); }
  __host__ __device__ __forceinline__ ChromaBand chromaCustom() const { return chromaBand(s.chroma.customStrength); }
  __host__ __device__ __forceinline__ SixVibrancePowers vibranceSix() const { return sixVibrancePowers(s.vibrance); }
  __host__ __device__ __forceinline__ float vibranceCustom() const {
    return vibrancePowerOf(s.vibrance.customStrength);
  }
  __host__ __device__ __forceinline__ ChromaBand refineChroma(int i) const {
    return chromaBand(s.refine[i].chr.strength);
  }
  __host__ __device__ __forceinline__ float refineVibrance(int i) const {
    return vibrancePowerOf(s.refine[i].vib.strength);
  }
};

// The attributes in order, then the refine groups. Six: whether the kernel
// carries the six-colour parts; k: correctorShape<Six>(s), or the constants
// where used.
template <bool Six, int Groups, typename K>
__host__ __device__ __forceinline__ float3 hueZoneCorrector(float3 c, const CorrectorSettings<Groups>& s, const K& k) {
  auto runs = [](const CorrectorAttribute& a) { return (Six && a.active) || a.customActive; };
  // With no part on, the colour passes unchanged (and its hue is not needed).
  if (!runs(s.saturation) && !runs(s.hue) && !runs(s.chroma) && !runs(s.vibrance) && s.refineActive == 0) return c;
  const EnteringColour e = enteringColour(c);

  c = saturationAttribute<Six>(c, s.saturation, e.hue);
  if (runs(s.hue)) c = applyZones(hueParts<Six>(c, s.hue, e.hue), s.hue.zones);
  if (runs(s.chroma)) c = applyZones(chromaParts<Six>(c, s.chroma, e, k), s.chroma.zones);
  if (runs(s.vibrance)) c = applyZones(vibranceParts<Six>(c, s.vibrance, e.hue, k), s.vibrance.zones);

  if (s.refineActive == 0) return c;
  const float m0 = corrector_detail::min3(e.unit);
  for (int i = 0; i < Groups; ++i) {
    const RefineGroup& g = s.refine[i];
    if (!g.active) continue;
    if (g.sat.active) c = refineSaturation(c, g.sat, e.hue);
    if (g.hue.active) c = refineHue(c, g.hue, e.hue);
    if (g.chr.active && corrector_detail::max3(c) > 0.0f) {
      c = customChroma(c, m0, e.hue, g.chr.hue, g.chr.width, k.refineChroma(i));
    }
    if (g.vib.active) c = customVibrance(c, e.hue, g.vib.hue, g.vib.width, k.refineVibrance(i));
    c = applyZones(c, g.zones);
  }
  return c;
}

template <bool Six, int Groups>
__host__ __device__ __forceinline__ float3 hueZoneCorrector(float3 c, const CorrectorSettings<Groups>& s) {
  return hueZoneCorrector<Six, Groups>(c, s, CorrectorConstantsWhereUsed<Groups>{s});
}

}  // namespace qv::film
