#pragma once
// The CUDA kernel language for the cpu back-end: qualifiers, the built-in
// thread and block indices, block barriers and shared arrays, textures and
// the intrinsics with CUDA's semantics. Kernels are ordinary C++ functions
// that the launcher (launch.h) calls once per thread.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <math.h>

#include "device/cpu/runtime_api.h"

#define __global__
#define __device__
#define __host__
#define __constant__
#define __forceinline__ inline __attribute__((always_inline))
#define __launch_bounds__(...)
#ifndef __restrict__
#define __restrict__ __restrict
#endif

// Built-in indices of the thread being run; set by the launcher. They live in
// the runtime library's static TLS block (initial-exec model), so a kernel in
// any module, a dlopen'ed plug-in included, reads them with one instruction.
#define QV_BUILTIN_TLS __attribute__((tls_model("initial-exec")))
QV_CUDART_API extern __thread uint3 threadIdx QV_BUILTIN_TLS;
QV_CUDART_API extern __thread uint3 blockIdx QV_BUILTIN_TLS;
QV_CUDART_API extern __thread dim3 blockDim QV_BUILTIN_TLS;
QV_CUDART_API extern __thread dim3 gridDim QV_BUILTIN_TLS;
constexpr int warpSize = 32;

namespace qv::cpu {
// Counts the blocks started on this thread; shared arrays are refilled with
// NaN bytes when a new block first touches them, as uninitialised shared
// memory may hold anything.
QV_CUDART_API extern __thread unsigned long long blockEpoch QV_BUILTIN_TLS;
QV_CUDART_API void syncthreads();

// One block-shared array per host thread: every thread of a block runs on the
// same host thread (as a fiber when the block synchronises), so the array is
// shared by the block and by nothing else.
template <typename T>
struct SharedBlock {
  alignas(16) T value;
  unsigned long long epoch;  // zero-initialised, as thread storage is
  T& acquire() {
    if (epoch != blockEpoch) {
      std::memset(static_cast<void*>(&value), 0xFF, sizeof(T));
      epoch = blockEpoch;
    }
    return value;
  }
};
}  // namespace qv::cpu

inline void __syncthreads() { qv::cpu::syncthreads(); }

#define QV_SHARED(type, name, dims)                                     \
  static thread_local ::qv::cpu::SharedBlock<type dims> name##_qvShared; \
  auto& name = name##_qvShared.acquire()

// ---- Textures --------------------------------------------------------------
// Fetches follow CUDA's rules: element or normalised coordinates, point or
// linear filtering (weights in 8-bit fixed point), the address modes, and
// tex1Dfetch returning zero outside linear memory.
template <typename T> T tex1Dfetch(cudaTextureObject_t texObject, int x);
template <typename T> T tex1D(cudaTextureObject_t texObject, float x);
template <typename T> T tex2D(cudaTextureObject_t texObject, float x, float y);
#define QV_DECLARE_TEXTURE_FETCH(T)                                              \
  template <> QV_CUDART_API T tex1Dfetch<T>(cudaTextureObject_t, int);            \
  template <> QV_CUDART_API T tex1D<T>(cudaTextureObject_t, float);               \
  template <> QV_CUDART_API T tex2D<T>(cudaTextureObject_t, float, float);
QV_DECLARE_TEXTURE_FETCH(float)
QV_DECLARE_TEXTURE_FETCH(float2)
QV_DECLARE_TEXTURE_FETCH(float4)
QV_DECLARE_TEXTURE_FETCH(int)
QV_DECLARE_TEXTURE_FETCH(unsigned int)
QV_DECLARE_TEXTURE_FETCH(unsigned char)
QV_DECLARE_TEXTURE_FETCH(uchar4)
#undef QV_DECLARE_TEXTURE_FETCH

// Direct reads. A texture object's handle points at its head: the memory it
// reads and, where its reads are plain array reads, which ones. A kernel
// that reads through qv::textureFetch and qv::textureRead2D (also defined on
// the cuda back-end, as tex1Dfetch and tex2D) reads float textures of those
// kinds without the call into the back-end; every other read takes the
// fetches above. Both follow the same addressing and filtering.
namespace qv::cpu {
enum TextureDirectRead : int {
  kTextureReadGeneric = 0,
  kTextureReadFloatLinear,   // one float a texel over linear memory (tex1Dfetch: zero outside)
  kTextureReadFloatClamped,  // one float a texel in 2-D, point filtering, element coordinates, clamping
};
struct TextureHead {
  const unsigned char* data;
  std::size_t width, height;  // texels
  std::size_t pitch;          // bytes between rows
  TextureDirectRead direct;
};

// floor(c) clamped into [0, n - 1]; NaN gives 0.
inline std::size_t clampedTexel(float c, std::size_t n) {
  if (!(c >= 0.0f)) return 0;
  return c < static_cast<float>(n) ? static_cast<std::size_t>(c) : n - 1;
}
}  // namespace qv::cpu

namespace qv {
template <typename T>
inline T textureFetch(cudaTextureObject_t texObject, int x) {
  return tex1Dfetch<T>(texObject, x);
}
template <typename T>
inline T textureRead2D(cudaTextureObject_t texObject, float x, float y) {
  return tex2D<T>(texObject, x, y);
}
template <>
inline float textureFetch<float>(cudaTextureObject_t texObject, int x) {
  const auto* head = reinterpret_cast<const cpu::TextureHead*>(texObject);
  if (!head || head->direct != cpu::kTextureReadFloatLinear) return tex1Dfetch<float>(texObject, x);
  if (x < 0 || static_cast<std::size_t>(x) >= head->width) return 0.0f;
  float v;
  std::memcpy(&v, head->data + static_cast<std::size_t>(x) * sizeof(float), sizeof v);
  return v;
}
template <>
inline float textureRead2D<float>(cudaTextureObject_t texObject, float x, float y) {
  const auto* head = reinterpret_cast<const cpu::TextureHead*>(texObject);
  if (!head || head->direct != cpu::kTextureReadFloatClamped) return tex2D<float>(texObject, x, y);
  const std::size_t i = cpu::clampedTexel(x, head->width), j = cpu::clampedTexel(y, head->height);
  float v;
  std::memcpy(&v, head->data + j * head->pitch + i * sizeof(float), sizeof v);
  return v;
}
}  // namespace qv

namespace qv::cpu {
// cpu back-end only, for kernels that read a float texture a row at a time:
// the rows of a texture that qv::textureRead2D reads directly. at(row(y), x)
// is textureRead2D<float>(texture, x, y), the same texel. Empty (no data)
// for every other texture, whose reads go through tex2D.
struct TextureRows {
  const unsigned char* data = nullptr;
  std::size_t width = 0, height = 0, pitch = 0;

  const unsigned char* row(float y) const { return data + clampedTexel(y, height) * pitch; }
  float at(const unsigned char* row, float x) const {
    float v;
    std::memcpy(&v, row + clampedTexel(x, width) * sizeof(float), sizeof v);
    return v;
  }
};

inline TextureRows textureRows(cudaTextureObject_t texObject) {
  const auto* head = reinterpret_cast<const TextureHead*>(texObject);
  if (!head || head->direct != kTextureReadFloatClamped) return {};
  return TextureRows{head->data, head->width, head->height, head->pitch};
}
}  // namespace qv::cpu

// ---- Intrinsics ------------------------------------------------------------
// Saturation sends NaN to 0; fminf/fmaxf return the non-NaN operand (as the C
// library does); roundf rounds half away from zero. Denormals are flushed by
// the launcher, which runs kernels with FTZ/DAZ set.
inline float __saturatef(float x) {
  const float low = x > 0.0f ? x : 0.0f;  // NaN and -0 give +0 (one maxss, no branch)
  return low < 1.0f ? low : 1.0f;
}
inline float __fdividef(float a, float b) { return a / b; }
inline float fdividef(float a, float b) { return a / b; }
inline float __frcp_rn(float x) { return 1.0f / x; }
inline float __fsqrt_rn(float x) { return std::sqrt(x); }
inline float __fmaf_rn(float a, float b, float c) { return std::fma(a, b, c); }
inline float __fmul_rn(float a, float b) { return a * b; }
inline float __fadd_rn(float a, float b) { return a + b; }
inline float __fsub_rn(float a, float b) { return a - b; }
inline float __exp2f(float x) { return std::exp2(x); }
inline float __log2f(float x) { return std::log2(x); }
inline float __expf(float x) { return std::exp2(x * 1.44269504f); }
inline float __exp10f(float x) { return std::exp2(x * 3.32192809f); }
inline float __logf(float x) { return std::log2(x) * 0.693147181f; }
inline float __log10f(float x) { return std::log2(x) * 0.301029996f; }
inline float __powf(float x, float y) { return std::exp2(y * std::log2(x)); }
inline float __sinf(float x) { return std::sin(x); }
inline float __cosf(float x) { return std::cos(x); }
inline float __tanf(float x) { return std::tan(x); }
inline void __sincosf(float x, float* s, float* c) { *s = std::sin(x); *c = std::cos(x); }
inline void sincosf(float x, float* s, float* c) { *s = std::sin(x); *c = std::cos(x); }
inline float rsqrtf(float x) { return 1.0f / std::sqrt(x); }
inline float rcbrtf(float x) { return 1.0f / std::cbrt(x); }
// Float to integer conversions as the GPU's: NaN gives 0 and values beyond
// the integer's range saturate (a plain C++ cast of those is undefined).
namespace qv::cpu {
template <typename I>
inline I convertSaturating(float rounded) {
  if (rounded != rounded) return 0;
  if (rounded <= static_cast<float>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (rounded >= static_cast<float>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(rounded);
}
}  // namespace qv::cpu
inline int __float2int_rn(float x) { return qv::cpu::convertSaturating<int>(std::nearbyint(x)); }
inline int __float2int_rz(float x) { return qv::cpu::convertSaturating<int>(std::trunc(x)); }
inline int __float2int_rd(float x) { return qv::cpu::convertSaturating<int>(std::floor(x)); }
inline int __float2int_ru(float x) { return qv::cpu::convertSaturating<int>(std::ceil(x)); }
inline unsigned int __float2uint_rn(float x) { return qv::cpu::convertSaturating<unsigned int>(std::nearbyint(x)); }
inline unsigned int __float2uint_rz(float x) { return qv::cpu::convertSaturating<unsigned int>(std::trunc(x)); }
inline float __int2float_rn(int x) { return static_cast<float>(x); }
inline float __uint2float_rn(unsigned int x) { return static_cast<float>(x); }
inline int __float_as_int(float x) { int i; std::memcpy(&i, &x, 4); return i; }
inline unsigned int __float_as_uint(float x) { unsigned int i; std::memcpy(&i, &x, 4); return i; }
inline float __int_as_float(int i) { float x; std::memcpy(&x, &i, 4); return x; }
inline float __uint_as_float(unsigned int i) { float x; std::memcpy(&x, &i, 4); return x; }
template <typename T> inline T __ldg(const T* p) { return *p; }
inline int min(int a, int b) { return a < b ? a : b; }
inline int max(int a, int b) { return a > b ? a : b; }
inline unsigned int min(unsigned int a, unsigned int b) { return a < b ? a : b; }
inline unsigned int max(unsigned int a, unsigned int b) { return a > b ? a : b; }
inline long long min(long long a, long long b) { return a < b ? a : b; }
inline long long max(long long a, long long b) { return a > b ? a : b; }
inline float min(float a, float b) { return std::fmin(a, b); }
inline float max(float a, float b) { return std::fmax(a, b); }
inline unsigned int __umulhi(unsigned int a, unsigned int b) {
  return static_cast<unsigned int>((static_cast<unsigned long long>(a) * b) >> 32);
}
inline int __clz(int x) { return x == 0 ? 32 : __builtin_clz(static_cast<unsigned int>(x)); }
inline int __popc(unsigned int x) { return __builtin_popcount(x); }
inline int __ffs(int x) { return __builtin_ffs(x); }
