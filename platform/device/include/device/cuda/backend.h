#pragma once
// CUDA back-end: the real runtime. qv::launch builds the argument array that
// cudaLaunchKernel expects, with each argument converted to its parameter's
// type first.
#include <cuda_runtime.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#define QV_SHARED(type, name, dims) __shared__ type name dims

namespace qv {
namespace detail {
template <typename Tuple, std::size_t... I>
cudaError_t launchTuple(const void* kernel, dim3 grid, dim3 block, Tuple& values,
                        std::index_sequence<I...>) {
  void* addresses[sizeof...(I) > 0 ? sizeof...(I) : 1] = {static_cast<void*>(&std::get<I>(values))...};
  return cudaLaunchKernel(kernel, grid, block, addresses, 0, nullptr);
}
}  // namespace detail

template <typename... P, typename... A>
inline cudaError_t launch(void (*kernel)(P...), dim3 grid, dim3 block, A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "launch: wrong number of kernel arguments");
  std::tuple<std::decay_t<P>...> values(static_cast<std::decay_t<P>>(std::forward<A>(args))...);
  return detail::launchTuple(reinterpret_cast<const void*>(kernel), grid, block, values,
                             std::index_sequence_for<P...>{});
}
}  // namespace qv
