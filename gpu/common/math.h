#pragma once
// The arithmetic every kernel uses, written once for both back-ends.
//
// Logarithms and exponentials are the fast base-2 forms and the others derive
// from them (ln x = log2 x * 0.6931472, log10 x = log2 x * 0.30103,
// e^x = 2^(x * 1.442695), 10^x = 2^(x * 3.321928)); a power x^p is
// 2^(p * log2 x), so 0^p = 0 for p > 0 and a negative base gives NaN.
// Rounding is half away from zero. Saturation and clamps send NaN to the lower
// bound; fminf/fmaxf return the non-NaN operand.
#include "device/compat.h"

namespace qv {

__host__ __device__ __forceinline__ float fastLog2(float x) { return __log2f(x); }
__host__ __device__ __forceinline__ float fastExp2(float x) { return exp2f(x); }
__host__ __device__ __forceinline__ float fastLn(float x) { return __log2f(x) * 0.6931472f; }
__host__ __device__ __forceinline__ float fastLog10(float x) { return __log2f(x) * 0.30103f; }
__host__ __device__ __forceinline__ float fastExp(float x) { return exp2f(x * 1.442695f); }
__host__ __device__ __forceinline__ float fastExp10(float x) { return exp2f(x * 3.321928f); }
__host__ __device__ __forceinline__ float fastPow(float x, float p) { return exp2f(p * __log2f(x)); }
__host__ __device__ __forceinline__ float fastDiv(float a, float b) { return __fdividef(a, b); }

// Cube root: 2^(log2|x| / 3), one Newton step, the sign of x; 0, infinities
// and NaN are returned unchanged.
__host__ __device__ __forceinline__ float fastCbrt(float x) {
  const float a = fabsf(x);
  if (a == 0.0f || !(a < INFINITY)) return x;
  float r = exp2f(__log2f(a) * (1.0f / 3.0f));
  r = r - (r * r * r - a) / (3.0f * r * r);
  return x < 0.0f ? -r : r;
}

// Round half away from zero.
__host__ __device__ __forceinline__ float roundHalfAway(float x) { return roundf(x); }

// Saturation to [0, 1]; NaN gives 0.
__host__ __device__ __forceinline__ float saturate(float x) { return __saturatef(x); }

// Clamp to [lo, hi]; NaN gives lo.
__host__ __device__ __forceinline__ float clampNanLow(float x, float lo, float hi) {
  return x >= lo ? (x <= hi ? x : hi) : lo;
}

}  // namespace qv
