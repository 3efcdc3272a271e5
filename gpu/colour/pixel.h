#pragma once
// Pixel access of the colour kernels: loads and stores of the R, G, B floats
// of one interleaved pixel or of one element of three planes, and the launch
// of a per-pixel kernel over its image.
#include "device/compat.h"
#include "gpu/common/geometry.h"

namespace qv::colour {

__host__ __device__ __forceinline__ float3 loadRGB(const float* p) { return make_float3(p[0], p[1], p[2]); }

__host__ __device__ __forceinline__ void storeRGB(float* p, float3 c) {
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
}

__host__ __device__ __forceinline__ float3 loadPlanes(const float* r, const float* g, const float* b, int i) {
  return make_float3(r[i], g[i], b[i]);
}

__host__ __device__ __forceinline__ void storePlanes(float* r, float* g, float* b, int i, float3 c) {
  r[i] = c.x;
  g[i] = c.y;
  b[i] = c.z;
}

}  // namespace qv::colour
