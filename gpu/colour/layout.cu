// Pixel layout kernels: widen, narrow, copy, split, merge, YCoCg, crop, pad.
// Each kernel: its pixel from the thread index, the bounds test against its
// own width and height, then the move (see layout.h for the layouts and the
// YCoCg weights).
#include "gpu/colour/layout.h"
#include "gpu/colour/layout_launch.h"

#include "gpu/common/geometry.h"

using qv::threadX;
using qv::threadY;

__global__ void RGB_RGBA_Kernel(const float* __restrict__ src, float* __restrict__ dst, int width, int height) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  dst[p * 4 + 0] = src[p * 3 + 0];
  dst[p * 4 + 1] = src[p * 3 + 1];
  dst[p * 4 + 2] = src[p * 3 + 2];
  dst[p * 4 + 3] = 0.0f;
}

__global__ void RGBA_RGB_Kernel(const float* __restrict__ src, float* __restrict__ dst, int width, int height) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  dst[p * 3 + 0] = src[p * 4 + 0];
  dst[p * 3 + 1] = src[p * 4 + 1];
  dst[p * 3 + 2] = src[p * 4 + 2];
}

// src and dst point into the same buffer: no __restrict__.
__global__ void CopyY(const float* src, float* dst, int width, int height, int channels) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * channels;
  dst[i] = src[i];
}

__global__ void CopyRGBAKernel(const float* __restrict__ src, float* __restrict__ dst, int width, int height) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 4;
  for (int k = 0; k < 4; ++k) dst[i + k] = src[i + k];
}

__global__ void CopyRGBKernel(const float* __restrict__ src, float* __restrict__ dst, int width, int height) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 3;
  for (int k = 0; k < 3; ++k) dst[i + k] = src[i + k];
}

__global__ void src_RGBA_Kernel(int width, int height, const float* __restrict__ src, float* __restrict__ R,
                                float* __restrict__ G, float* __restrict__ B, float* __restrict__ A) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  R[p] = src[p * 4 + 0];
  G[p] = src[p * 4 + 1];
  B[p] = src[p * 4 + 2];
  A[p] = src[p * 4 + 3];
}

__global__ void src_RGBA_Kernel_RGB(int width, int height, const float* __restrict__ src, float* __restrict__ R,
                                    float* __restrict__ G, float* __restrict__ B, int channels) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  R[p] = src[p * channels + 0];
  G[p] = src[p * channels + 1];
  B[p] = src[p * channels + 2];
}

__global__ void src_RGB_Kernel(int width, int height, const float* __restrict__ src, float* __restrict__ R,
                               float* __restrict__ G, float* __restrict__ B) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  R[p] = src[p * 3 + 0];
  G[p] = src[p * 3 + 1];
  B[p] = src[p * 3 + 2];
}

__global__ void RGBA_src_Kernel(int width, int height, float* __restrict__ dst, const float* __restrict__ R,
                                const float* __restrict__ G, const float* __restrict__ B,
                                const float* __restrict__ A) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  dst[p * 4 + 0] = R[p];
  dst[p * 4 + 1] = G[p];
  dst[p * 4 + 2] = B[p];
  dst[p * 4 + 3] = A[p];
}

__global__ void RGB_src_Kernel(int width, int height, float* __restrict__ dst, const float* __restrict__ R,
                               const float* __restrict__ G, const float* __restrict__ B) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  dst[p * 3 + 0] = R[p];
  dst[p * 3 + 1] = G[p];
  dst[p * 3 + 2] = B[p];
}

__global__ void RGB_RGB_Kernel_Y(int width, int height, float* P0, float* P1, float* P2) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  const float3 v = qv::colour::rgbToYCoCg(P0[p], P1[p], P2[p]);
  P0[p] = v.x;
  P1[p] = v.y;
  P2[p] = v.z;
}

__global__ void Y_RGBA_src_Kernel(int width, int height, float* __restrict__ dst, const float* __restrict__ Y,
                                  const float* __restrict__ Co, const float* __restrict__ Cg,
                                  const float* __restrict__ A) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  const float3 v = qv::colour::yCoCgToRgb(Y[p], Co[p], Cg[p]);
  dst[p * 4 + 0] = v.x;
  dst[p * 4 + 1] = v.y;
  dst[p * 4 + 2] = v.z;
  dst[p * 4 + 3] = A[p];
}

__global__ void Y_RGB_src_Kernel(int width, int height, float* __restrict__ dst, const float* __restrict__ Y,
                                 const float* __restrict__ Co, const float* __restrict__ Cg) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  const float3 v = qv::colour::yCoCgToRgb(Y[p], Co[p], Cg[p]);
  dst[p * 3 + 0] = v.x;
  dst[p * 3 + 1] = v.y;
  dst[p * 3 + 2] = v.z;
}

namespace {
// The crop and pad kernels share one body each; `floats` is 4 for the RGBA
// kernels and 3 for the RGB ones.
__device__ __forceinline__ void cropPixel(const float* __restrict__ src, int srcWidth, float* __restrict__ dst,
                                          int width, int height, int offsetX, int offsetY, int channels,
                                          int floats) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int s = ((y + offsetY) * srcWidth + (x + offsetX)) * channels;
  const int d = (y * width + x) * channels;
  const int n = qv::colour::windowCopyCount(channels, floats);
  for (int k = 0; k < n; ++k) dst[d + k] = src[s + k];
}

__device__ __forceinline__ void padPixel(const float* __restrict__ src, float* __restrict__ dst, int height,
                                         int width, int dstWidth, int channels, int offsetX, int offsetY,
                                         int floats) {
  const int x = threadX(), y = threadY();
  if (y >= height || x >= width) return;
  const int s = (y * width + x) * channels;
  const int d = ((y + offsetY) * dstWidth + (x + offsetX)) * channels;
  const int n = qv::colour::windowCopyCount(channels, floats);
  for (int k = 0; k < n; ++k) dst[d + k] = src[s + k];
}
}  // namespace

__global__ void CropKernelRGBA(const float* __restrict__ src, int srcWidth, float* __restrict__ dst, int width,
                               int height, int offsetX, int offsetY, int channels, int /*inputGamut*/) {
  cropPixel(src, srcWidth, dst, width, height, offsetX, offsetY, channels, 4);
}

__global__ void CropKernelRGB(const float* __restrict__ src, int srcWidth, float* __restrict__ dst, int width,
                              int height, int offsetX, int offsetY, int channels, int /*inputGamut*/) {
  cropPixel(src, srcWidth, dst, width, height, offsetX, offsetY, channels, 3);
}

__global__ void Pad2DArrayRGBA(const float* __restrict__ src, float* __restrict__ dst, int height, int width,
                               int dstWidth, int channels, int offsetX, int offsetY) {
  padPixel(src, dst, height, width, dstWidth, channels, offsetX, offsetY, 4);
}

__global__ void Pad2DArrayRGB(const float* __restrict__ src, float* __restrict__ dst, int height, int width,
                              int dstWidth, int channels, int offsetX, int offsetY) {
  padPixel(src, dst, height, width, dstWidth, channels, offsetX, offsetY, 3);
}
