#pragma once
// qv::launch for the cpu back-end: binds the arguments (converted to the
// kernel's parameter types, as a CUDA launch copies them) and hands the
// launch to the stand-in runtime, which validates the configuration, checks
// the pointers the kernel receives and runs every thread of the grid on the
// CPU, now (eager mode) or at the device's next synchronising call (deferred).
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "device/cpu/kernel.h"

namespace qv {
namespace cpu::detail {
struct LaunchRequest {
  const void* kernel;                 // identifies the kernel (barrier detection)
  dim3 grid;
  dim3 block;
  const void* const* pointers;        // the pointer arguments, for the access check
  int pointerCount;
  std::shared_ptr<const void> bound;  // the kernel and its bound arguments
  void (*thunk)(const void* bound);   // runs one thread: calls the kernel
};
QV_CUDART_API cudaError_t submit(const LaunchRequest& request);

template <typename T>
constexpr bool isPointerArgument = std::is_pointer_v<T>;
}  // namespace cpu::detail

template <typename... P, typename... A>
inline cudaError_t launch(void (*kernel)(P...), dim3 grid, dim3 block, A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "launch: wrong number of kernel arguments");
  using Values = std::tuple<std::decay_t<P>...>;
  struct Bound {
    void (*kernel)(P...);
    Values values;
  };
  auto bound = std::make_shared<Bound>(
      Bound{kernel, Values(static_cast<std::decay_t<P>>(std::forward<A>(args))...)});

  const void* pointers[sizeof...(P) > 0 ? sizeof...(P) : 1] = {};
  int pointerCount = 0;
  std::apply(
      [&](const auto&... value) {
        (
            [&](const auto& v) {
              if constexpr (cpu::detail::isPointerArgument<std::decay_t<decltype(v)>>) {
                pointers[pointerCount++] = static_cast<const void*>(v);
              }
            }(value),
            ...);
      },
      bound->values);

  cpu::detail::LaunchRequest request{reinterpret_cast<const void*>(kernel), grid, block, pointers,
                                     pointerCount, bound,
                                     [](const void* p) {
                                       const Bound* b = static_cast<const Bound*>(p);
                                       std::apply(b->kernel, b->values);
                                     }};
  return cpu::detail::submit(request);
}
}  // namespace qv
