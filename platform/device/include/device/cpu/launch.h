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
#include <cstddef>
#include <memory>
#include <new>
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

// The bound arguments are laid out flat, one after another at their own
// alignment, and every walk over them is a flat pack expansion. The film
// kernels take several hundred parameters: a tuple of that many elements
// nests as deep as its length, which costs the compiler minutes and gigabytes
// per launch site (far more under the sanitizers).
template <typename... T>
struct ArgumentLayout {
  static constexpr std::size_t count = sizeof...(T);
  struct Offsets {
    std::size_t at[count > 0 ? count : 1];
    std::size_t bytes;
  };
  static constexpr Offsets compute() {
    constexpr std::size_t sizes[] = {0, sizeof(T)...};
    constexpr std::size_t aligns[] = {1, alignof(T)...};
    Offsets o{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t a = aligns[i + 1];
      at = (at + a - 1) / a * a;
      o.at[i] = at;
      at += sizes[i + 1];
    }
    o.bytes = at > 0 ? at : 1;
    return o;
  }
  static constexpr Offsets offsets = compute();
};

template <typename... T>
struct TypeList {};

// What a parameter keeps of its argument: the value. A kernel of this
// back-end may take a large settings struct as a const reference (where the
// cuda build takes it by value from the launch's parameter memory); it then
// reads the launch's one copy, which lives as long as the launch, rather
// than a copy made for every thread it is called for.
template <typename P>
using Stored = std::remove_cv_t<std::remove_reference_t<P>>;

template <typename P>
constexpr bool kBindable = !std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>;

// The kernel and a copy of its arguments, converted to the parameter types.
template <typename... P>
struct BoundLaunch {
  using Layout = ArgumentLayout<Stored<P>...>;
  void (*kernel)(P...);
  alignas(alignof(std::max_align_t)) unsigned char bytes[Layout::offsets.bytes];

  template <typename T>
  const T& at(std::size_t offset) const {
    return *std::launder(reinterpret_cast<const T*>(bytes + offset));
  }
};

template <typename... P, std::size_t... I, typename... A>
void placeArguments(BoundLaunch<P...>& b, std::index_sequence<I...>, A&&... args) {
  using Layout = typename BoundLaunch<P...>::Layout;
  const int placed[] = {
      0, (::new (b.bytes + Layout::offsets.at[I]) Stored<P>(static_cast<Stored<P>>(std::forward<A>(args))), 0)...};
  (void)placed;
}

template <typename... P, std::size_t... I>
inline void callKernel(const BoundLaunch<P...>& b, std::index_sequence<I...>) {
  using Layout = typename BoundLaunch<P...>::Layout;
  b.kernel(b.template at<Stored<P>>(Layout::offsets.at[I])...);
}

// Collects the pointer arguments (for the access check) and the texture
// objects among the bound arguments.
template <typename T>
void collectArgument(const T& v, const void** pointers, int& pointerCount, unsigned long long* handles,
                     int& handleCount) {
  if constexpr (std::is_pointer_v<T>) {
    pointers[pointerCount++] = static_cast<const void*>(v);
  } else if constexpr (std::is_same_v<T, cudaTextureObject_t>) {
    handles[handleCount++] = v;
  }
}

template <typename... P, std::size_t... I>
void collectArguments(const BoundLaunch<P...>& b, std::index_sequence<I...>, const void** pointers,
                      int& pointerCount, unsigned long long* handles, int& handleCount) {
  using Layout = typename BoundLaunch<P...>::Layout;
  const int collected[] = {
      0, (collectArgument<Stored<P>>(b.template at<Stored<P>>(Layout::offsets.at[I]), pointers, pointerCount, handles,
                                     handleCount),
          0)...};
  (void)collected;
}

template <typename Bound>
void runThread(const void* p) {
  const Bound* b = static_cast<const Bound*>(p);
  callKernel(*b, std::make_index_sequence<Bound::Layout::count>{});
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
        callKernel(*b, std::make_index_sequence<Bound::Layout::count>{});
      }
    }
  }
}
}  // namespace cpu::detail

template <typename... P, typename... A>
inline cudaError_t launch(void (*kernel)(P...), dim3 grid, dim3 block, A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "launch: wrong number of kernel arguments");
  static_assert((cpu::detail::kBindable<P> && ...), "launch: a kernel's reference parameters are const");
  using Bound = cpu::detail::BoundLaunch<P...>;
  static_assert(std::is_trivially_copyable_v<Bound>, "launch: kernel parameters are copied as plain bytes");
  auto bound = std::make_shared<Bound>();
  bound->kernel = kernel;
  constexpr auto indices = std::make_index_sequence<sizeof...(P)>{};
  cpu::detail::placeArguments(*bound, indices, std::forward<A>(args)...);

  constexpr std::size_t slots = sizeof...(P) > 0 ? sizeof...(P) : 1;
  const void* pointers[slots] = {};
  unsigned long long handles[slots] = {};
  int pointerCount = 0;
  int handleCount = 0;
  cpu::detail::collectArguments(*bound, indices, pointers, pointerCount, handles, handleCount);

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
