#pragma once
// The film model: the per-pixel functions that turn the developed layers into
// the look of a camera negative and of a print. Every film kernel (negative,
// print and grain outputs) inlines them.
//
// Working space: scene-linear ARRI Wide Gamut 4 (D65) and its LogC4 codes
// (gpu/colour/transfer.h: linear 0 is code 0.092864126, 18 % grey 0.2784,
// linear 469.8 code 1.0). Where these functions clamp linear values the
// range is [0, 469.8].
//
// Negative stage, in the order the kernels run it:
//   developedLinear -> castAndTint (kelvinCast, tintShift) -> hue-zone
//   corrector (corrector.h) -> logC4Encode(max(v, 0)) -> filmToneCurve
//   [-> logC4DecodeClamped -> labBleachOverlay] -> filmicDensity.
// Print stage: castAndTint -> corrector -> awg4Saturation -> display
//   adaptation and print gamma -> filmToneCurve -> display encoding.
//
// Sources: the cast follows Tanner Helland's fit of blackbody colour to
// temperature (in hundreds of kelvin); the LMS matrices are the cone
// response of AWG4 scaled so that AWG4 white maps to (1, 1, 1).
//
// Arithmetic: the fast single-precision forms of gpu/common/math.h
// throughout; ln is log2 x * 0.6931472 and every power is 2^(p log2 x). The
// only double-precision step is the comparison against 469.8 in the bleach
// layer.
#include "device/compat.h"
#include "gpu/colour/cie.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"
#include "gpu/colour/transfer.h"
#include "gpu/common/math.h"

namespace qv::film {

using colour::Mat3;

// The linear value whose LogC4 code is 1.0: the top of the film range.
inline constexpr float kFilmLinearMax = 469.8f;
// The development scale k that the launch helpers pass to developedLinear.
inline constexpr float kDevelopmentScale = 2058.0f;
// Codes below this are treated as this code when decoded with a clamp, and
// densities never fall below it.
inline constexpr float kDensityFloor = 0.0929f;

// ---------------------------------------------------------------------------
// Developed colour and the stock's cast.

// One channel of AWG4 linear colour from the developed silver s and the layer
// exposure e: s^2 e k. No clamp.
__host__ __device__ __forceinline__ float developedLinear(float s, float e, float k) { return s * s * e * k; }

// Luminance with the ACES AP1 weights; the reference of the cast and tints.
__host__ __device__ __forceinline__ float castLuma(float3 c) { return colour::dot3(colour::kLumaAcesAp1, c); }

__host__ __device__ __forceinline__ float3 scaled(float3 c, float k) { return float3{c.x * k, c.y * k, c.z * k}; }

// Rescales c so that its cast luminance is y0 again.
__host__ __device__ __forceinline__ float3 keepLuma(float3 c, float y0) { return scaled(c, fastDiv(y0, castLuma(c))); }

// One gain of the temperature fit: clamp(v, 0, 255) / 255.
__host__ __device__ __forceinline__ float castGain(float v) { return fastDiv(clampNanLow(v, 0.0f, 255.0f), 255.0f); }

// The gains of a light of temperature T (hundreds of kelvin, an int). Below
// 66 red keeps its value, from 66 on blue does.
struct CastGains {
  float red, green, blue;
};

__host__ __device__ __forceinline__ CastGains castGains(int T) {
  const float t = static_cast<float>(T);
  float r = 1.0f, g, b = 1.0f;
  if (T < 66) {
    g = castGain(fmadd(99.4708f, fastLn(t), -161.11957f));
    b = castGain(fmadd(138.51773f, fastLn(t - 10.0f), -305.0448f));
  } else {
    r = castGain(329.69873f * fastPow(t - 60.0f, -0.13320476f));
    g = castGain(288.12216f * fastPow(t - 60.0f, -0.075514846f));
  }
  return CastGains{r, g, b};
}

// The light of gains k laid over c, at the same cast luminance y0.
__host__ __device__ __forceinline__ float3 applyCast(float3 c, const CastGains& k, float y0) {
  return keepLuma(float3{c.x * k.red, c.y * k.green, c.z * k.blue}, y0);
}

// The colour of a light of temperature T laid over c, at the same cast
// luminance y0. A y0 that is not positive (or NaN) leaves c unchanged.
__host__ __device__ __forceinline__ float3 kelvinCast(float3 c, int T, float y0) {
  if (!(y0 > 0.0f)) return c;
  return applyCast(c, castGains(T), y0);
}

// The stock's tints, each skipped at exactly 0 and each followed by a
// rescale to the cast luminance y0: green to magenta raises red and blue by
// 1 + 0.5 a, red to cyan raises green and blue. A y0 that is not positive
// (or NaN) leaves c unchanged.
__host__ __device__ __forceinline__ float3 tintShift(float3 c, float greenToMagenta, float redToCyan, float y0) {
  if (!(y0 > 0.0f)) return c;
  if (greenToMagenta != 0.0f) {
    const float f = fmadd(0.5f, greenToMagenta, 1.0f);
    c = keepLuma(float3{c.x * f, c.y, c.z * f}, y0);
  }
  if (redToCyan != 0.0f) {
    const float f = fmadd(0.5f, redToCyan, 1.0f);
    c = keepLuma(float3{c.x, c.y * f, c.z * f}, y0);
  }
  return c;
}

// The cast set of one stage, as its kernels receive it.
struct CastSettings {
  bool active;     // cameraCastActive / printCastActive
  int temperature; // cameraCast / printCast
  float greenToMagenta, redToCyan;
};

// The cast and both tints with one reference luminance, taken before the
// cast; all skipped when that luminance is not positive.
__host__ __device__ __forceinline__ float3 castAndTint(float3 c, const CastSettings& s) {
  const float y0 = castLuma(c);
  if (!(y0 > 0.0f)) return c;
  if (s.active) c = kelvinCast(c, s.temperature, y0);
  return tintShift(c, s.greenToMagenta, s.redToCyan, y0);
}

// A cast set with its light's gains worked out (once per frame).
struct CastShape {
  bool active;
  CastGains gains;
  float greenToMagenta, redToCyan;
};

__host__ __device__ __forceinline__ CastShape castShape(const CastSettings& s) {
  return CastShape{s.active, s.active ? castGains(s.temperature) : CastGains{1.0f, 1.0f, 1.0f}, s.greenToMagenta,
                   s.redToCyan};
}

// castAndTint with the gains worked out: the same values.
__host__ __device__ __forceinline__ float3 castAndTint(float3 c, const CastShape& s) {
  const float y0 = castLuma(c);
  if (!(y0 > 0.0f)) return c;
  if (s.active) c = applyCast(c, s.gains, y0);
  return tintShift(c, s.greenToMagenta, s.redToCyan, y0);
}

// ---------------------------------------------------------------------------
// LMS cone space, scaled so that AWG4 white is (1, 1, 1).

__host__ __device__ constexpr Mat3 awg4ToLmsMatrix() {
  return Mat3{{0.4000848f, 0.70538574f, -0.035006776f,
               0.021254374f, 0.86768055f, 0.027880386f,
               0.026306823f, -0.051171944f, 0.61911416f}};
}
inline constexpr float3 kLmsScale{0.9341778f, 1.0907302f, 1.6827906f};
inline constexpr float3 kLmsUnscale{1.07046f, 0.916817f, 0.594251f};

// Unscaled LMS to AWG4 (the matrix of lmsToAwg4 without its unscale step).
__host__ __device__ constexpr Mat3 lmsToAwg4Matrix() {
  return Mat3{{2.5949328f, -2.095347f, 0.24108529f,
               -0.059862573f, 1.1977828f, -0.057324227f,
               -0.11520932f, 0.18803446f, 1.600229f}};
}

// Unscaled LMS (the display adaptation's output) to CIE XYZ.
__host__ __device__ constexpr Mat3 lmsToXyzMatrix() {
  return Mat3{{1.8079466f, -1.2997166f, 0.3478588f,
               0.6178396f, 0.39595452f, -0.041046876f,
               -0.12546961f, 0.20478038f, 1.7427418f}};
}

__host__ __device__ __forceinline__ float3 awg4ToLms(float3 c) {
  const float3 v = colour::mul(awg4ToLmsMatrix(), c);
  return float3{v.x * kLmsScale.x, v.y * kLmsScale.y, v.z * kLmsScale.z};
}

__host__ __device__ __forceinline__ float3 lmsUnscaled(float3 lms) {
  return float3{kLmsUnscale.x * lms.x, kLmsUnscale.y * lms.y, kLmsUnscale.z * lms.z};
}

__host__ __device__ __forceinline__ float3 lmsToAwg4(float3 lms) {
  return colour::mul(lmsToAwg4Matrix(), lmsUnscaled(lms));
}

__host__ __device__ __forceinline__ float3 lmsToXyz(float3 lms) { return colour::mul(lmsToXyzMatrix(), lms); }

// ---------------------------------------------------------------------------
// Saturation about the AWG4 luminance.

// The AWG4 luminance row, rebuilt from the AWG4 primaries on every call.
__host__ __device__ __forceinline__ float3 awg4LumaRow() {
  return colour::yRow(colour::primariesToXYZ(QV_COLOUR_TABLE(AWG4_PRI)));
}

// s c + (1 - s) Y per channel, Y the AWG4 luminance of c.
__host__ __device__ __forceinline__ float3 awg4Saturation(float3 c, float s) {
  const float grey = (1.0f - s) * colour::dot3(awg4LumaRow(), c);
  return float3{fmadd(s, c.x, grey), fmadd(s, c.y, grey), fmadd(s, c.z, grey)};
}

// ---------------------------------------------------------------------------
// The characteristic curve of one channel, on LogC4 codes.

// The curve set of one channel: the pivots the three channels share and the
// channel's own amounts.
struct ToneCurve {
  float toePivot;       // p_t, a code
  float shoulderPivot;  // p_s, a code
  float grey;           // g, the grey pivot inside the curve's window
  float toe, knee, shoulder;
};

// The curve set of one stage as its kernels receive it: the pivots the
// channels share, each channel's amounts (red, green, blue) and the switch.
struct CurveSet {
  float toePivot, shoulderPivot, grey;
  float toe[3], knee[3], shoulder[3];
  bool active;  // vozoCurvesActive / printCurvesActive

  __host__ __device__ __forceinline__ ToneCurve channel(int c) const {
    return ToneCurve{toePivot, shoulderPivot, grey, toe[c], knee[c], shoulder[c]};
  }
};

// The negative's density range and filmic power, per channel where it says.
struct DensitySet {
  float dmin[3], dmax[3];
  float pivot, slope;
};

// The bleach overlay's exponents and normalisers; the pivot is passed to
// some kernels and read by none.
struct BleachSet {
  float pivot;
  float exponent[3], norm[3];
};

// The film-model inputs of one stage (the corrector's are corrector.h's).
struct FilmModelSettings {
  CurveSet curve;
  DensitySet density;
  BleachSet bleach;
  CastSettings cast;
};

inline constexpr float kE = 2.7182817f;
inline constexpr float kTwoPi = 6.2831855f;

// What filmToneCurve computes from a channel's curve set alone, worked out
// once per frame for the kernels that apply the curve to every pixel.
struct ToneCurveShape {
  float toePivot, shoulderPivot, grey;
  float above, lo, hi, width;  // 1 - p_s and the knee's window
  float twoGrey, upperGrey;    // 2 g and 2 - 2 g
  float bump;                  // 0.05 K
  float toe, twoToe, q2;       // T, 2 T and 2 e T
  float toeLog;                // ln(1 + q2) for T > 0, ln(1 - q2) for T < 0
  float shoulder, stretch, q, twoQ;  // S, 2 S + 1, e S and -2 e S
  float shoulderLog;           // ln(1 + q) for S > 0, ln(1 - 2 q) for S < 0
  float pressed;               // (1 - p_s)(S + 1)
};

__host__ __device__ __forceinline__ ToneCurveShape toneCurveShape(const ToneCurve& k) {
  ToneCurveShape s;
  const float pt = k.toePivot, ps = k.shoulderPivot, g = k.grey;
  s.toePivot = pt;
  s.shoulderPivot = ps;
  s.grey = g;
  s.above = 1.0f - ps;
  s.lo = fmadd(0.5f, pt, -0.25f * s.above);
  s.hi = fmadd(-0.5f, s.above, 1.0f) + pt;
  s.width = s.hi - s.lo;
  s.twoGrey = 2.0f * g;
  s.upperGrey = 2.0f - 2.0f * g;
  s.bump = 0.05f * k.knee;
  s.toe = k.toe;
  s.twoToe = 2.0f * k.toe;
  s.q2 = 2.0f * kE * k.toe;
  s.toeLog = k.toe > 0.0f ? fastLn(1.0f + s.q2) : (k.toe < 0.0f ? fastLn(1.0f - s.q2) : 0.0f);
  s.shoulder = k.shoulder;
  s.stretch = fmadd(2.0f, k.shoulder, 1.0f);
  s.q = kE * k.shoulder;
  s.twoQ = -2.0f * s.q;
  s.shoulderLog = k.shoulder > 0.0f ? fastLn(1.0f + s.q) : (k.shoulder < 0.0f ? fastLn(fmadd(-2.0f, s.q, 1.0f)) : 0.0f);
  s.pressed = s.above * (k.shoulder + 1.0f);
  return s;
}

// Toe, knee and shoulder around a grey pivot. With all three amounts 0 the
// curve is the identity (up to rounding of the window); the toe is skipped
// entirely at amount 0 and the shoulder at amount 0, so no 0/0 form is ever
// evaluated.
__host__ __device__ __forceinline__ float filmToneCurve(float x, const ToneCurveShape& k) {
  const float pt = k.toePivot, ps = k.shoulderPivot, g = k.grey;
  // Window [lo, hi] of the knee, and the grey remap m (0.5 at the pivot).
  const float a = k.above;
  const float lo = k.lo;
  const float hi = k.hi;
  const float w = k.width;
  const float u = fastDiv(x - lo, w);
  const float m = u > g ? fastDiv(u - g, k.upperGrey) + 0.5f : fastDiv(u, k.twoGrey);
  // Knee: a raised-cosine bump 0.2 K (1 - cos 2 pi m).
  const float bump = k.bump * (1.0f + fastSin(kTwoPi * (m - 0.25f)));
  const float x1 = (lo <= x && x <= hi) ? fmadd(w, fmadd(4.0f, bump, u), lo) : x;
  // Toe: lifts the black end to p_t T (T > 0) or presses codes below the
  // pivot down (T < 0).
  const float q2 = k.q2;
  float y = x1;
  if (k.toe > 0.0f && x1 < pt) {
    float L = x1;
    if (x1 > 0.0f) {
      const float r = fastDiv(x1, pt);
      L = 2.0f * r - fastDiv(fastLn(fmadd(q2, r, 1.0f)), k.toeLog);
    }
    y = pt * fmadd(1.0f - L, k.toe, L);
  }
  if (k.toe < 0.0f && y < pt) {
    const float ry = fastDiv(y, pt);
    float f = fmadd(k.twoToe, 1.0f - ry, ry);
    if (f >= 0.0f) f = fastDiv(fastLn(fmadd(-q2, f, 1.0f)), k.toeLog);
    y = pt * f;
  }
  // Shoulder above p_s.
  if (ps < 1.0f && y > ps) {
    const float z = fastDiv(y - ps, a);
    const float q = k.q;
    if (k.shoulder > 0.0f) {
      const float v = k.stretch * z;
      y = fmadd(a, 2.0f * v - fastDiv(fastLn(fmadd(q, v, 1.0f)), k.shoulderLog), ps);
    } else if (k.shoulder < 0.0f) {
      y = fmadd(k.pressed, fastDiv(fastLn(fmadd(k.twoQ, z, 1.0f)), k.shoulderLog), ps);
    }
  }
  return y;
}

__host__ __device__ __forceinline__ float filmToneCurve(float x, const ToneCurve& k) {
  return filmToneCurve(x, toneCurveShape(k));
}

// The three channels' curves of a stage, worked out, and the switch.
struct CurveShapes {
  ToneCurveShape channel[3];
  bool active;
};

// The shapes are worked out only when the curves are on.
__host__ __device__ __forceinline__ CurveShapes curveShapes(const CurveSet& c) {
  CurveShapes s{};
  s.active = c.active;
  if (c.active) {
    for (int ch = 0; ch < 3; ++ch) s.channel[ch] = toneCurveShape(c.channel(ch));
  }
  return s;
}

// ---------------------------------------------------------------------------
// Density and the clamped decode.

// Clamp of a density code to [0.0929, 1]; NaN passes.
__host__ __device__ __forceinline__ float clampDensity(float d) {
  if (d > 1.0f) return 1.0f;
  if (d < kDensityFloor) return kDensityFloor;
  return d;
}

// The negative's density of one channel as a LogC4 code in [0.0929, 1]:
// Dmax + (Dmin - Dmax) / (y + 1), after the filmic power (y pivot)^slope when
// the curves are on and y > 0.
__host__ __device__ __forceinline__ float filmicDensity(float y, float pivot, float slope, float dmin, float dmax,
                                                        bool curvesOn) {
  if (curvesOn && y > 0.0f) y = fastPow(y * pivot, slope);
  return clampDensity(dmax + fastDiv(dmin - dmax, y + 1.0f));
}

// LogC4 decode with the code clamped to [0.0929, 1]: the result lies in
// [0, 469.8], and every code above 1 gives exactly the top of the range.
__host__ __device__ __forceinline__ float logC4DecodeClamped(float x) {
  using colour::curves::LogC4;
  if (x > 1.0f) return (1048576.0f - 64.0f) * LogC4::kInvA;  // 2^20: code 1.0
  return LogC4::decodeLog(fmaxf(x, kDensityFloor));
}

// ---------------------------------------------------------------------------
// Bleach bypass: a luminance layer overlaid on the colour, in LogC4 codes.

// The linear floor of the bleach base and layer.
inline constexpr float kBleachFloor = 0.038f;
// The code of 18 % grey, the overlay's key.
inline constexpr float kGreyCode = 0.2784f;
// The AWG4 luminance row written out, for the overlay's key.
inline constexpr float3 kAwg4LumaLiteral{0.25452417f, 0.78147775f, -0.03600191f};

// The base of the overlay: the colour slightly desaturated, floored at
// 0.038, lifted five times (at most 469.8) and encoded.
__host__ __device__ __forceinline__ float bleachBaseCode(float v) {
  return colour::logC4Encode(fminf(fmaxf(v, kBleachFloor) * 5.0f, kFilmLinearMax));
}
__host__ __device__ __forceinline__ float3 bleachBaseCodes(float3 c) {
  const float3 base = awg4Saturation(c, 0.9f);
  return float3{bleachBaseCode(base.x), bleachBaseCode(base.y), bleachBaseCode(base.z)};
}

// The bleach layer: the luminance (floored at 0.038) through each channel's
// power curve, held at 0.038 below and 469.8 above, and encoded.
__host__ __device__ __forceinline__ float bleachLayerCode(float y, float exponent, float norm) {
  const float v = fastPow(2.5f * fmaxf(y, kBleachFloor), exponent) * norm;
  if (v < kBleachFloor) return colour::logC4Encode(kBleachFloor);
  return colour::logC4Encode(static_cast<double>(v) > 469.8 ? kFilmLinearMax : v);
}
__host__ __device__ __forceinline__ float3 bleachLayerCodes(float3 c, float3 b, float3 n) {
  const float3 luma = awg4Saturation(c, 1e-12f);
  return float3{bleachLayerCode(luma.x, b.x, n.x), bleachLayerCode(luma.y, b.y, n.y),
                bleachLayerCode(luma.z, b.z, n.z)};
}

// Overlay of the layer on the base, keyed on the base's code luminance:
// multiply below the grey code, screen from it on.
__host__ __device__ __forceinline__ float3 bleachOverlayCodes(float3 base, float3 layer) {
  if (colour::dot3(kAwg4LumaLiteral, base) < kGreyCode) {
    return float3{2.0f * base.x * layer.x, 2.0f * base.y * layer.y, 2.0f * base.z * layer.z};
  }
  return float3{1.0f - 2.0f * (1.0f - base.x) * (1.0f - layer.x), 1.0f - 2.0f * (1.0f - base.y) * (1.0f - layer.y),
                1.0f - 2.0f * (1.0f - base.z) * (1.0f - layer.z)};
}

// The bleach overlay of an AWG4 linear colour: b the three exponents, n the
// three normalisers (pivot / pivot^b). Returns three LogC4 codes.
__host__ __device__ __forceinline__ float3 labBleachOverlay(float3 c, float3 b, float3 n) {
  return bleachOverlayCodes(bleachBaseCodes(c), bleachLayerCodes(c, b, n));
}

}  // namespace qv::film
