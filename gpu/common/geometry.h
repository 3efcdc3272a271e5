#pragma once
// Launch geometry shared by every kernel family.
//  - per-pixel kernels: blocks of 32 x 32 threads over ceil(w/32) x ceil(h/32);
//  - kernels with a cpu form that runs a thread a row (kThreadPerRow, below);
//  - line kernels: blocks of 1024 threads over ceil(n/1024) blocks;
//  - row kernels: blocks of 1024 x 1 over ceil(w/1024) x h;
//  - line-run kernels (a thread runs the whole length of a row or a column,
//    or of several side by side, as the recursive blurs do): blocks of 16
//    threads over ceil(n/16) blocks, so that the few hundred threads of a
//    frame still make enough blocks to share among a GPU's multiprocessors
//    or a processor's cores.
// The block counts use signed 32-bit arithmetic (size / block, plus one for a
// remainder). A size of 0 gives an empty grid, which the launch rejects, so
// nothing runs and nothing is written; so does a negative size (the plain
// formula would give a negative count that wraps round to a huge grid).
//
// In a kernel, threadX() and threadY() are the pixel (or line) a thread
// handles: blockIdx * blockDim + threadIdx, as signed ints, to be tested
// against the kernel's own width and height before any memory is touched.
#include "device/compat.h"

namespace qv {

constexpr int kPixelBlock = 32;
constexpr int kLineBlock = 1024;
constexpr int kRunBlock = 16;

__host__ __device__ inline int blocksFor(int size, int block) {
  if (size <= 0) return 0;
  return size / block + (size % block != 0 ? 1 : 0);
}

inline dim3 pixelBlock() { return dim3(kPixelBlock, kPixelBlock, 1); }
inline dim3 pixelGrid(int width, int height) {
  return dim3(static_cast<unsigned>(blocksFor(width, kPixelBlock)), static_cast<unsigned>(blocksFor(height, kPixelBlock)), 1);
}
inline dim3 lineBlock() { return dim3(kLineBlock, 1, 1); }
inline dim3 lineGrid(int lines) { return dim3(static_cast<unsigned>(blocksFor(lines, kLineBlock)), 1, 1); }
inline dim3 runBlock() { return dim3(kRunBlock, 1, 1); }
inline dim3 runGrid(int lines) { return dim3(static_cast<unsigned>(blocksFor(lines, kRunBlock)), 1, 1); }
inline dim3 rowBlock() { return dim3(kLineBlock, 1, 1); }
inline dim3 rowGrid(int width, int height) {
  return dim3(static_cast<unsigned>(blocksFor(width, kLineBlock)), static_cast<unsigned>(height > 0 ? height : 0), 1);
}

__device__ __forceinline__ int threadX() { return static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x); }
__device__ __forceinline__ int threadY() { return static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y); }

// Launches a per-pixel kernel in 32 x 32 blocks over width x height on the
// current device's default stream; returns the launch status.
template <typename... P, typename... A>
cudaError_t launchPixels(void (*kernel)(P...), int width, int height, A... args) {
  return qv::launch(kernel, pixelGrid(width, height), pixelBlock(), args...);
}

// Kernels that the cpu back-end runs a thread a row (kThreadPerRow): there a
// grid of 1 x height blocks of one thread, each walking its row's pixels in
// one call (the kernel's cpu form, which reads blockIdx.y as its row); on a
// GPU the kernel's own geometry. Empty sizes give an empty grid on both.
#if defined(QUORVELIN_DEVICE_CPU)
inline constexpr bool kThreadPerRow = true;
#else
inline constexpr bool kThreadPerRow = false;
#endif
inline dim3 threadPerRowBlock() { return dim3(1, 1, 1); }
inline dim3 threadPerRowGrid(int width, int height) {
  const unsigned rows = width > 0 && height > 0 ? static_cast<unsigned>(height) : 0u;
  return dim3(rows > 0 ? 1u : 0u, rows, 1);
}

// Such kernels launched as rows of threads on a GPU (rowBlock, rowGrid).
inline dim3 rowKernelBlock() { return kThreadPerRow ? threadPerRowBlock() : rowBlock(); }
inline dim3 rowKernelGrid(int width, int height) {
  return kThreadPerRow ? threadPerRowGrid(width, height) : rowGrid(width, height);
}

// Such per-pixel kernels launched as launchPixels on a GPU.
template <typename... P, typename... A>
cudaError_t launchPixelRows(void (*kernel)(P...), int width, int height, A... args) {
  if constexpr (kThreadPerRow) {
    return qv::launch(kernel, threadPerRowGrid(width, height), threadPerRowBlock(), args...);
  } else {
    return launchPixels(kernel, width, height, args...);
  }
}

}  // namespace qv
