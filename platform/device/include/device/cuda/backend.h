#pragma once
// CUDA back-end: the real runtime. qv::launch builds the argument array that
// cudaLaunchKernel expects, with each argument converted to its parameter's
// type first.
//
// The converted values are laid out one after another in a local buffer, each
// at its own alignment, by a flat pack expansion in a braced list (evaluated
// left to right). The film kernels take several hundred parameters; a tuple
// or a fold over them nests as deep as the parameter count and the compiler's
// front end gives up long before that.
#include <cuda_runtime.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#define QV_SHARED(type, name, dims) __shared__ type name dims

#if defined(__CUDACC__)
namespace qv {
// Texture reads, as the cpu back-end's direct reads name them: tex1Dfetch
// and tex2D.
template <typename T>
__device__ __forceinline__ T textureFetch(cudaTextureObject_t texObject, int x) {
  return tex1Dfetch<T>(texObject, x);
}
template <typename T>
__device__ __forceinline__ T textureRead2D(cudaTextureObject_t texObject, float x, float y) {
  return tex2D<T>(texObject, x, y);
}
}  // namespace qv
#endif

namespace qv {
namespace detail {
// Bytes enough for the values of P..., each padded to its alignment.
template <typename... P>
constexpr std::size_t argumentBytes() {
  constexpr std::size_t sizes[] = {0, (sizeof(P) + alignof(P))...};
  std::size_t total = 0;
  for (std::size_t s : sizes) total += s;
  return total > 0 ? total : 1;
}

// Places `value`, converted to T, at the next offset aligned for T and
// returns its address; `offset` moves past it.
template <typename T, typename A>
void* placeArgument(unsigned char* storage, std::size_t& offset, A&& value) {
  offset = (offset + alignof(T) - 1) / alignof(T) * alignof(T);
  void* at = storage + offset;
  ::new (at) T(static_cast<T>(std::forward<A>(value)));
  offset += sizeof(T);
  return at;
}
}  // namespace detail

template <typename... P, typename... A>
inline cudaError_t launch(void (*kernel)(P...), dim3 grid, dim3 block, A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "launch: wrong number of kernel arguments");
  static_assert((std::is_trivially_copyable<std::decay_t<P>>::value && ...) || sizeof...(P) == 0,
                "launch: kernel parameters are copied as plain bytes");
  alignas(alignof(std::max_align_t)) unsigned char storage[detail::argumentBytes<std::decay_t<P>...>()];
  std::size_t offset = 0;
  void* addresses[sizeof...(P) + 1] = {
      detail::placeArgument<std::decay_t<P>>(storage, offset, std::forward<A>(args))..., nullptr};
  return cudaLaunchKernel(reinterpret_cast<const void*>(kernel), grid, block, addresses, 0, nullptr);
}
}  // namespace qv
