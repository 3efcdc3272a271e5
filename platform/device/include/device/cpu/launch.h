#pragma once
// qv::launch for the cpu back-end: binds the arguments (converted to the
// kernel's parameter types, as a CUDA launch copies them) and hands the
// launch to the stand-in runtime, which validates the configuration, checks
// the pointers and texture objects the kernel receives and runs every thread
// of the grid on the CPU, now (eager mode) or at the device's next
// synchronising call (deferred mode).
//
// The loops over a block's threads are instantiated here, in the module that
// holds the kernel, so that a thread costs one indirect call and no lookup.
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "device/cpu/kernel.h"

namespace qv {
namespace cpu::detail {
struct LaunchRequest {
  const void* kernel;                 // the kernel's address (diagnostics)
  dim3 grid;
  dim3 block;
  const void* const* pointers;        // the pointer arguments, for the access check
  int pointerCount;
  const unsigned long long* handles;  // the 64-bit integer arguments: texture objects
  int handleCount;
  std::shared_ptr<const void> bound;  // the kernel and its bound arguments
  // Runs the thread that threadIdx names.
  void (*runThread)(const void* bound);
  // Runs the threads of the current block from linear index `first` to the
  // end, in CUDA's order (x fastest), setting threadIdx for each.
  void (*runThreads)(const void* bound, unsigned first);
};
QV_CUDART_API cudaError_t submit(const LaunchRequest& request);

template <typename Bound>
void runThread(const void* p) {
  const Bound* b = static_cast<const Bound*>(p);
  std::apply(b->kernel, b->values);
}

template <typename Bound>
void runThreads(const void* p, unsigned first) {
  const Bound* b = static_cast<const Bound*>(p);
  const dim3 block = blockDim;
  unsigned x = first % block.x;
  unsigned y = (first / block.x) % block.y;
  unsigned z = first / (block.x * block.y);
  for (; z < block.z; ++z, y = 0) {
    for (; y < block.y; ++y, x = 0) {
      threadIdx.y = y;
      threadIdx.z = z;
      for (; x < block.x; ++x) {
        threadIdx.x = x;
        std::apply(b->kernel, b->values);
      }
    }
  }
}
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

  constexpr std::size_t slots = sizeof...(P) > 0 ? sizeof...(P) : 1;
  const void* pointers[slots] = {};
  unsigned long long handles[slots] = {};
  int pointerCount = 0;
  int handleCount = 0;
  std::apply(
      [&](const auto&... value) {
        (
            [&](const auto& v) {
              using V = std::decay_t<decltype(v)>;
              if constexpr (std::is_pointer_v<V>) {
                pointers[pointerCount++] = static_cast<const void*>(v);
              } else if constexpr (std::is_same_v<V, cudaTextureObject_t>) {
                handles[handleCount++] = v;
              }
            }(value),
            ...);
      },
      bound->values);

  cpu::detail::LaunchRequest request{reinterpret_cast<const void*>(kernel),
                                     grid,
                                     block,
                                     pointers,
                                     pointerCount,
                                     handles,
                                     handleCount,
                                     bound,
                                     &cpu::detail::runThread<Bound>,
                                     &cpu::detail::runThreads<Bound>};
  return cpu::detail::submit(request);
}
}  // namespace qv
