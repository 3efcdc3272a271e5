#pragma once
// Luma range compression and expansion of scene-linear RGB.
//
// Both scale R, G and B by one factor of the pixel's luma Y, so that the
// pixel keeps its chromaticity. Luma up to 0.18 passes unchanged; above it a
// logarithmic curve that meets the straight line with value and slope 1 at
// 0.18 folds the range so that 16.0 maps to 1.0:
//   compress:  Y' = 0.1835167 ln(1 + 284.3578 Y) - 0.54576886
//   expand:    Y' = (exp((Y + 0.54576886) * 5.4490952) - 1) * 0.0035166964
// (5.4490952 and 0.0035166964 are the single-precision reciprocals of the
// compress constants, so expand undoes compress to single-precision accuracy
// when both use the same weight row on the same values). A luma at or below
// 0, or NaN, gives the factor 0: the pixel becomes black.
//
// The grain planes take a variant of the pair: there a luma at or below 0
// passes unchanged (factor 1) and only NaN blacks the pixel, so that a
// saturated colour of no luma (a deep blue with a negative channel) comes
// back from the planes as it went in, as it does when there is no grain.
//
// The expansion is an exponential: a compressed luma of 2 (what a sharpened
// or a film-curved highlight can reach) expands to some 3,700, one of 16
// past the largest float. An expanded pixel is therefore bounded: where a
// channel would pass kExpandedLimit (what a half-float image stores), or the
// product is not finite, the pixel is scaled so that its largest channel is
// the limit, keeping its chromaticity. Below the limit nothing changes.
// Every expansion takes the bound: the kernels', the grain planes' merges
// (gpu/grain/composite.h) and, after the grain's tone means have scaled an
// expanded picture again, the tone means' own output (boundExpanded).
#include "device/compat.h"
#include "gpu/colour/matrices.h"
#include "gpu/common/math.h"

namespace qv::colour {

// Luma weight rows (wR, wG, wB) of the working gamuts: the Y rows of their
// RGB-to-XYZ matrices, and the short forms rounded to four or five decimals
// (the short Rec.2020 row is the ITU-R BT.2020 luma row).
inline constexpr float3 kLumaRec709{0.212639f, 0.71516865f, 0.07219232f};
inline constexpr float3 kLumaRec709Short{0.21264f, 0.71517f, 0.07219f};
inline constexpr float3 kLumaAcesAp0{0.34396645f, 0.7281661f, -0.07213254f};
inline constexpr float3 kLumaAcesAp1{0.27222872f, 0.67408174f, 0.053689517f};
inline constexpr float3 kLumaRec2020{0.2627002f, 0.67799807f, 0.059301715f};
inline constexpr float3 kLumaRec2020Short{0.2627f, 0.678f, 0.0593f};

// The factor by which compression scales a pixel of luma y.
__host__ __device__ __forceinline__ float lumaCompressFactor(float y) {
  if (!(y > 0.0f)) return 0.0f;  // at or below 0, or NaN
  if (y <= 0.18f) return 1.0f;
  const float folded = fmadd(0.1835167f, fastLn(fmadd(284.3578f, y, 1.0f)), -0.54576886f);
  return fastDiv(folded, y);
}

// The factor by which expansion scales a pixel of (compressed) luma y.
__host__ __device__ __forceinline__ float lumaExpandFactor(float y) {
  if (!(y > 0.0f)) return 0.0f;
  if (y <= 0.18f) return 1.0f;
  const float unfolded = (fastExp((y + 0.54576886f) * 5.4490952f) - 1.0f) * 0.0035166964f;
  return fastDiv(unfolded, y);
}

// The factors of the grain planes' compression and expansion: those above,
// except that a luma at or below 0 passes unchanged. NaN still gives 0.
__host__ __device__ __forceinline__ float grainPlaneCompressFactor(float y) {
  return y <= 0.0f ? 1.0f : lumaCompressFactor(y);
}
__host__ __device__ __forceinline__ float grainPlaneExpandFactor(float y) {
  return y <= 0.0f ? 1.0f : lumaExpandFactor(y);
}

// The largest magnitude of an expanded channel.
inline constexpr float kExpandedLimit = 65504.0f;

// Scales (R, G, B) by the factor s of one of the pair above.
// A factor of 0 blacks the pixel: zeros with the signs of R, G and B, also
// for a channel that is NaN (whose product with 0 would stay NaN).
__host__ __device__ __forceinline__ float3 scaleOrBlack(float3 rgb, float s) {
  if (s == 0.0f) return float3{copysignf(0.0f, rgb.x), copysignf(0.0f, rgb.y), copysignf(0.0f, rgb.z)};
  return float3{rgb.x * s, rgb.y * s, rgb.z * s};
}

// Scales (R, G, B) by the expansion factor s, bounded by kExpandedLimit.
__host__ __device__ __forceinline__ float3 scaleExpanded(float3 rgb, float s) {
  const float3 v = scaleOrBlack(rgb, s);
  if (fabsf(v.x) <= kExpandedLimit && fabsf(v.y) <= kExpandedLimit && fabsf(v.z) <= kExpandedLimit) return v;
  // Past the limit, or not finite (an infinite factor, or one times 0): the
  // largest input channel taken to the limit (an infinite one blacks the
  // pixel), each channel then held within it against the last rounding.
  const float largest = fmaxf(fabsf(rgb.x), fmaxf(fabsf(rgb.y), fabsf(rgb.z)));
  const float3 w = scaleOrBlack(rgb, kExpandedLimit / largest);
  return float3{fminf(fmaxf(w.x, -kExpandedLimit), kExpandedLimit), fminf(fmaxf(w.y, -kExpandedLimit), kExpandedLimit),
                fminf(fmaxf(w.z, -kExpandedLimit), kExpandedLimit)};
}

// An expanded pixel that a later step scaled again (the grain's tone means
// after the planes' merge) held within kExpandedLimit as scaleExpanded holds
// it: where a finite channel passes the limit, or one is infinite, the pixel
// is scaled so that its largest channel is the limit (an infinite one blacks
// it), keeping its chromaticity. Within the limit nothing changes; a NaN
// channel stays NaN unless the pixel is blacked.
__host__ __device__ __forceinline__ float heldWithinLimit(float v) {  // against the last rounding; NaN stays
  return v > kExpandedLimit ? kExpandedLimit : (v < -kExpandedLimit ? -kExpandedLimit : v);
}
__host__ __device__ __forceinline__ float3 boundExpanded(float3 rgb) {
  const float largest = fmaxf(fabsf(rgb.x), fmaxf(fabsf(rgb.y), fabsf(rgb.z)));  // NaN channels left out
  if (!(largest > kExpandedLimit)) return rgb;
  const float3 w = scaleOrBlack(rgb, kExpandedLimit / largest);
  return float3{heldWithinLimit(w.x), heldWithinLimit(w.y), heldWithinLimit(w.z)};
}

// Compresses (R, G, B) whose luma, as the caller computes it, is y.
__host__ __device__ __forceinline__ float3 lumaRangeCompress(float3 rgb, float y) {
  return scaleOrBlack(rgb, lumaCompressFactor(y));
}

// Expands (R, G, B) whose luma, with the weight row of the compression, is y.
__host__ __device__ __forceinline__ float3 lumaRangeExpand(float3 rgb, float y) {
  return scaleExpanded(rgb, lumaExpandFactor(y));
}

// The same for the grain planes: what a kernel writes into them, and what a
// merge reads back out of them.
__host__ __device__ __forceinline__ float3 grainPlaneCompress(float3 rgb, float y) {
  return scaleOrBlack(rgb, grainPlaneCompressFactor(y));
}
__host__ __device__ __forceinline__ float3 grainPlaneExpand(float3 rgb, float y) {
  return scaleExpanded(rgb, grainPlaneExpandFactor(y));
}

}  // namespace qv::colour
