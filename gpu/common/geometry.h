#pragma once
// Launch geometry shared by every kernel family.
//  - per-pixel kernels: blocks of 32 x 32 threads over ceil(w/32) x ceil(h/32);
//  - line kernels: blocks of 1024 threads over ceil(n/1024) blocks;
//  - row kernels: blocks of 1024 x 1 over ceil(w/1024) x h.
// The grid counts use signed 32-bit arithmetic (w / 32, plus one for a
// remainder); a zero size gives an empty grid, which the launch rejects.
#include "device/compat.h"

namespace qv {

constexpr int kPixelBlock = 32;
constexpr int kLineBlock = 1024;

__host__ __device__ inline int blocksFor(int size, int block) {
  return size / block + (size % block != 0 ? 1 : 0);
}

inline dim3 pixelBlock() { return dim3(kPixelBlock, kPixelBlock, 1); }
inline dim3 pixelGrid(int width, int height) {
  return dim3(static_cast<unsigned>(blocksFor(width, kPixelBlock)), static_cast<unsigned>(blocksFor(height, kPixelBlock)), 1);
}
inline dim3 lineBlock() { return dim3(kLineBlock, 1, 1); }
inline dim3 lineGrid(int lines) { return dim3(static_cast<unsigned>(blocksFor(lines, kLineBlock)), 1, 1); }
inline dim3 rowBlock() { return dim3(kLineBlock, 1, 1); }
inline dim3 rowGrid(int width, int height) {
  return dim3(static_cast<unsigned>(blocksFor(width, kLineBlock)), static_cast<unsigned>(height), 1);
}

}  // namespace qv
