#pragma once
// CUDA back-end: the real runtime. qv::launch builds the argument array that
// cudaLaunchKernel expects, with each argument converted to its parameter's
// type first.
#include <cuda_runtime.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#define QV_SHARED(type, name, dims) __shared__ type name dims

namespace qv {
namespace detail {
// The kernel's parameters as by-value parameters of this function: each is
// addressable, so the argument array needs no tuple (a tuple of a few hundred
// members exceeds the device compiler's instantiation depth).
template <typename... V>
cudaError_t launchValues(const void* kernel, dim3 grid, dim3 block, V... values) {
  void* addresses[] = {static_cast<void*>(&values)..., nullptr};
  return cudaLaunchKernel(kernel, grid, block, addresses, 0, nullptr);
}
}  // namespace detail

template <typename... P, typename... A>
inline cudaError_t launch(void (*kernel)(P...), dim3 grid, dim3 block, A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "launch: wrong number of kernel arguments");
  return detail::launchValues<std::decay_t<P>...>(reinterpret_cast<const void*>(kernel), grid, block,
                                                  static_cast<std::decay_t<P>>(std::forward<A>(args))...);
}
}  // namespace qv
