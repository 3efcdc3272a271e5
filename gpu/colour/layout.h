#pragma once
// Pixel layout: moves floats between interleaved RGB and RGBA images, planar
// sets (one plane per channel) and windows of a larger frame, and converts
// R, G, B planes to the luma/chroma planes Y, Co, Cg and back.
//
// Values pass unchanged (any range, NaN included) except through the YCoCg
// transform and the widening of RGB to RGBA, which sets alpha to exactly 0.
// YCoCg has these exact weights:
//   Y  = 0.25 R + 0.5 G + 0.25 B      R = Y + Co - Cg
//   Co = 0.5 R - 0.5 B                G = Y + Cg
//   Cg = 0.5 G - 0.25 R - 0.25 B      B = Y - Co - Cg
// (exact in exact arithmetic; in single precision a round trip returns
// R, G, B within a few units of rounding of the largest of them).
//
// Indexing: pixel (x, y) of an interleaved image starts at
// (y * width + x) * channels; plane element (x, y) is y * width + x.
// Every kernel iterates over its own width x height (for the pad kernels the
// smaller source, for the crop kernels the window) in 32 x 32 blocks
// (qv::pixelGrid / qv::pixelBlock); surplus threads return before touching
// memory. Kernels with a source and a destination never read what they write.
#include "device/compat.h"
#include "gpu/common/math.h"

namespace qv::colour {

__host__ __device__ __forceinline__ float3 rgbToYCoCg(float r, float g, float b) {
  const float y = fmadd(0.25f, b, fmadd(0.5f, g, 0.25f * r));
  const float co = fmadd(-0.5f, b, 0.5f * r);
  const float cg = fmadd(-0.25f, b, fmadd(-0.25f, r, 0.5f * g));
  return make_float3(y, co, cg);
}

__host__ __device__ __forceinline__ float3 yCoCgToRgb(float y, float co, float cg) {
  return make_float3(y + co - cg, y + cg, y - co - cg);
}

// Floats a crop or pad kernel copies per pixel: four, but never more than
// the pixel stride, so that a three-float image is not written past its
// pixel (a stride of 3 with four floats copied would overwrite the next
// pixel's first float, and run one float past the last pixel).
__host__ __device__ __forceinline__ int windowCopyCount(int channels, int floats) {
  return channels < floats ? channels : floats;
}

}  // namespace qv::colour
