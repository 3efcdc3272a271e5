#pragma once
// The arithmetic every kernel uses, written once for both back-ends and for
// host code (tests call these functions directly).
//
// Single precision throughout, in its fast forms:
//  - a*b + c is one fused multiply-add (fmadd); write the formulas with it
//    where they combine a product and a sum, so that both back-ends round
//    alike whatever the host compiler contracts;
//  - division and reciprocal are the approximate forms (fastDiv, fastRcp);
//  - log2 and 2^x are the hardware approximations and the other logarithms
//    and exponentials derive from them: ln x = log2 x * 0.6931472,
//    log10 x = log2 x * 0.30103, e^x = 2^(x * 1.442695),
//    10^x = 2^(x * 3.321928);
//  - a power x^p is 2^(p * log2 x): 0 for x = 0 and p > 0, NaN for x < 0;
//  - a cube root is 2^(log2|x| / 3) refined by one Newton step, with the sign
//    of x; 0, infinities and NaN come back unchanged;
//  - rounding to an integer value rounds half away from zero;
//  - sine and cosine are the fast approximations;
//  - square roots: exactSqrt is correctly rounded, fastSqrt approximate.
// NaN rules: saturation and clampNanLow send NaN to the lower bound; fminf
// and fmaxf return the non-NaN operand; an ordered comparison with NaN is
// false, and lessOrNan/greaterOrNan are the unordered tests in which a NaN
// takes the branch.
//
// On the device the intrinsics are used directly; the device unit is built
// with fast-math code generation (denormals flushed to zero, approximate
// division and square root), and the cpu back-end runs kernels with
// denormals flushed. On the host the same formulas use the C library.
#include "device/compat.h"

#if !defined(__CUDA_ARCH__)
#include <cmath>
#endif

namespace qv {

__host__ __device__ __forceinline__ float fmadd(float a, float b, float c) {
#if defined(__CUDA_ARCH__)
  return __fmaf_rn(a, b, c);
#else
  return std::fma(a, b, c);
#endif
}

// a*b rounded on its own, never contracted with a following sum into a
// fused multiply-add (formulas whose order of rounding is fixed).
__host__ __device__ __forceinline__ float mulRounded(float a, float b) {
#if defined(__CUDA_ARCH__)
  return __fmul_rn(a, b);
#else
  return a * b;
#endif
}

__host__ __device__ __forceinline__ float fastLog2(float x) {
#if defined(__CUDA_ARCH__)
  return __log2f(x);
#else
  return std::log2(x);
#endif
}

__host__ __device__ __forceinline__ float fastExp2(float x) {
#if defined(__CUDA_ARCH__)
  return exp2f(x);  // ex2.approx under fast-math code generation
#else
  return std::exp2(x);
#endif
}

__host__ __device__ __forceinline__ float fastDiv(float a, float b) {
#if defined(__CUDA_ARCH__)
  return __fdividef(a, b);
#else
  return a / b;
#endif
}

__host__ __device__ __forceinline__ float fastRcp(float x) { return fastDiv(1.0f, x); }

__host__ __device__ __forceinline__ float fastLn(float x) { return fastLog2(x) * 0.6931472f; }
__host__ __device__ __forceinline__ float fastLog10(float x) { return fastLog2(x) * 0.30103f; }
__host__ __device__ __forceinline__ float fastExp(float x) { return fastExp2(x * 1.442695f); }
__host__ __device__ __forceinline__ float fastExp10(float x) { return fastExp2(x * 3.321928f); }
__host__ __device__ __forceinline__ float fastPow(float x, float p) { return fastExp2(p * fastLog2(x)); }

__host__ __device__ __forceinline__ float fastSin(float x) {
#if defined(__CUDA_ARCH__)
  return __sinf(x);
#else
  return std::sin(x);
#endif
}

__host__ __device__ __forceinline__ float fastCos(float x) {
#if defined(__CUDA_ARCH__)
  return __cosf(x);
#else
  return std::cos(x);
#endif
}

__host__ __device__ __forceinline__ float exactSqrt(float x) {
#if defined(__CUDA_ARCH__)
  return __fsqrt_rn(x);
#else
  return std::sqrt(x);
#endif
}

__host__ __device__ __forceinline__ float fastSqrt(float x) {
#if defined(__CUDA_ARCH__)
  return sqrtf(x);  // sqrt.approx under fast-math code generation
#else
  return std::sqrt(x);
#endif
}

// Cube root. The Newton step is written as r - (r - a / r^2) / 3 so that no
// intermediate overflows near the largest floats (r^3 would).
__host__ __device__ __forceinline__ float fastCbrt(float x) {
  const float a = fabsf(x);
  if (a == 0.0f || !(a < INFINITY)) return x;  // 0, infinities, NaN
  float r = fastExp2(fastLog2(a) * (1.0f / 3.0f));
  r = fmadd(r - fastDiv(a, r * r), -(1.0f / 3.0f), r);
  return x < 0.0f ? -r : r;
}

// Round half away from zero.
__host__ __device__ __forceinline__ float roundHalfAway(float x) {
#if defined(__CUDA_ARCH__)
  return roundf(x);
#else
  return std::round(x);
#endif
}

// Saturation to [0, 1]; NaN gives 0.
__host__ __device__ __forceinline__ float saturate(float x) {
#if defined(__CUDA_ARCH__)
  return __saturatef(x);
#else
  return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
#endif
}

// Clamp to [lo, hi]; NaN gives lo.
__host__ __device__ __forceinline__ float clampNanLow(float x, float lo, float hi) {
  return x >= lo ? (x <= hi ? x : hi) : lo;
}

// Unordered comparisons: true when a < b (a > b) or either is NaN.
__host__ __device__ __forceinline__ bool lessOrNan(float a, float b) { return !(a >= b); }
__host__ __device__ __forceinline__ bool greaterOrNan(float a, float b) { return !(a <= b); }

}  // namespace qv
