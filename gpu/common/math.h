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
// On the cpu back-end for x86-64, fmaxf and fminf of code in namespace qv are
// the inline forms below rather than calls into the C library, with the
// library's (glibc's) results bit for bit.
//
// On the device the intrinsics are used directly; the device unit is built
// with fast-math code generation (denormals flushed to zero, approximate
// division and square root), and the cpu back-end runs kernels with
// denormals flushed. On the host the same formulas use the C library.
#include "device/compat.h"

#if !defined(__CUDA_ARCH__)
#include <cmath>
#include <cstdint>
#include <cstring>
#endif
#if defined(QUORVELIN_DEVICE_CPU) && defined(__x86_64__) && defined(__GNUC__) && !defined(__CUDA_ARCH__)
#include <xmmintrin.h>
#endif

// A lambda that the cpu back-end's compiler must inline into its caller,
// as every function of a kernel body built for wider processors
// (gpu/common/wide.h) must be to be built that way: [&](float v)
// QV_INLINE_LAMBDA { ... }.
#if defined(QUORVELIN_DEVICE_CPU) && defined(__GNUC__)
#define QV_INLINE_LAMBDA __attribute__((always_inline))
#else
#define QV_INLINE_LAMBDA
#endif

namespace qv {

#if defined(QUORVELIN_DEVICE_CPU) && defined(__x86_64__) && defined(__GNUC__) && !defined(__CUDA_ARCH__)
// glibc's fmaxf and fminf for x86-64, inline: for ordered operands the
// processor's maxss (minss) of x and y, which gives y when they compare
// equal (fmaxf(-0, +0) is +0, fmaxf(+0, -0) is -0); with a NaN, the other
// operand when the NaN is quiet and the other is not a NaN, else the
// library's x + y: x quietened when x is a NaN, else y quietened. Denormals
// compare and return as the processor's flush-to-zero mode has them, as the
// library's do.
namespace math_detail {

__attribute__((always_inline)) inline std::uint32_t floatBits(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

__attribute__((always_inline)) inline bool quietNan(float x) {
  return (floatBits(x) & 0x7FC00000u) == 0x7FC00000u;
}

// A NaN with its quiet bit set, as the processor's arithmetic returns it.
__attribute__((always_inline)) inline float quietened(float x) {
  const std::uint32_t bits = floatBits(x) | 0x00400000u;
  float q;
  std::memcpy(&q, &bits, sizeof q);
  return q;
}

// The unordered case of both.
__attribute__((cold, noinline)) inline float unorderedMinMax(float x, float y) {
  if (!__builtin_isnan(y)) return quietNan(x) ? y : quietened(x);
  if (!__builtin_isnan(x)) return quietNan(y) ? x : quietened(y);
  return quietened(x);
}

}  // namespace math_detail

// maxss and minss themselves, not a comparison and a choice the compiler
// may make of them: with denormals flushed the instructions return a
// flushed operand, as the library does, where a choice would return the
// denormal itself.
__attribute__((always_inline)) inline float fmaxf(float x, float y) {
  if (__builtin_expect(__builtin_isunordered(x, y), 0)) return math_detail::unorderedMinMax(x, y);
  return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(x), _mm_set_ss(y)));
}

__attribute__((always_inline)) inline float fminf(float x, float y) {
  if (__builtin_expect(__builtin_isunordered(x, y), 0)) return math_detail::unorderedMinMax(x, y);
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(x), _mm_set_ss(y)));
}
#else
using ::fmaxf;
using ::fminf;
#endif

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

// Values below 0 become 0; NaN stays NaN.
__host__ __device__ __forceinline__ float raiseNegative(float x) { return x < 0.0f ? 0.0f : x; }

// Clamp to [lo, hi]; NaN gives lo.
__host__ __device__ __forceinline__ float clampNanLow(float x, float lo, float hi) {
  return x >= lo ? (x <= hi ? x : hi) : lo;
}

// Unordered comparisons: true when a < b (a > b) or either is NaN.
__host__ __device__ __forceinline__ bool lessOrNan(float a, float b) { return !(a >= b); }
__host__ __device__ __forceinline__ bool greaterOrNan(float a, float b) { return !(a <= b); }

}  // namespace qv
