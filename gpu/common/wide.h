#pragma once
// A kernel body built for wider processors too: qv::runWide<Body>(args...)
// calls Body::run(args...), a __forceinline__ static function.
//
// On the cpu back-end for x86-64 the body is built twice, for the baseline
// processor and for processors with AVX2 and FMA (fused multiply-adds as
// instructions rather than library calls, eight floats a vector), and the
// second is taken where the processor has both. The two give the same bits:
// a file that uses this is compiled without contraction (-ffp-contract=off,
// see gpu/CMakeLists.txt), so a fused multiply-add is only where fmadd
// writes one, and fmadd is correctly rounded either way. On the cuda
// back-end, and elsewhere, it is the plain call.
#include "device/compat.h"

namespace qv {

#if defined(QUORVELIN_DEVICE_CPU) && defined(__x86_64__) && defined(__GNUC__)

inline bool wideProcessor() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return wide;
}

template <typename Body, typename... Args>
__attribute__((target("avx2,fma"))) void runWideBody(const Args&... args) {
  Body::run(args...);
}

// Inline into the kernel: a call less a thread.
template <typename Body, typename... Args>
__attribute__((always_inline)) inline void runWide(const Args&... args) {
  if (wideProcessor())
    runWideBody<Body>(args...);
  else
    Body::run(args...);
}

#else

template <typename Body, typename... Args>
__device__ __forceinline__ void runWide(const Args&... args) {
  Body::run(args...);
}

#endif

}  // namespace qv
