// Luma range kernels: compress scene-linear RGB of a working gamut (Rec.709,
// ACES AP0, ACES AP1, Rec.2020) into the compact range and expand it back,
// with the maths of luma_range.h. Each kernel: its pixel from the thread
// index, the bounds test against its own width and height, load, scale by
// the factor of the pixel's luma, store; alpha is copied, never scaled.
// The kernels that write or read the grain planes use the planes' factors (a
// luma at or below 0 passes unchanged), the others the factors that black it.
#include "gpu/colour/luma_range.h"
#include "gpu/colour/luma_range_launch.h"

#include "gpu/colour/layout.h"
#include "gpu/colour/selector.h"
#include "gpu/common/geometry.h"

using namespace qv::colour;
using qv::threadX;
using qv::threadY;

namespace {

__device__ __forceinline__ float3 load3(const float* p, int i) { return float3{p[i], p[i + 1], p[i + 2]}; }
__device__ __forceinline__ void store3(float* p, int i, float3 v) {
  p[i] = v.x;
  p[i + 1] = v.y;
  p[i + 2] = v.z;
}

__device__ __forceinline__ float3 compress(float3 rgb, float3 weights) {
  return lumaRangeCompress(rgb, dot3(weights, rgb));
}
__device__ __forceinline__ float3 expand(float3 rgb, float3 weights) { return lumaRangeExpand(rgb, dot3(weights, rgb)); }

// The grain planes' forms: a luma at or below 0 passes unchanged.
__device__ __forceinline__ float3 compressIntoPlanes(float3 rgb, float3 weights) {
  return grainPlaneCompress(rgb, dot3(weights, rgb));
}
__device__ __forceinline__ float3 expandOutOfPlanes(float3 rgb, float3 weights) {
  return grainPlaneExpand(rgb, dot3(weights, rgb));
}

// The expand row of the plane kernels: the working gamuts' rows for their
// options, the option's own expand-side row for every other option.
__device__ __forceinline__ float3 expandWeights(int inputGamut) {
  switch (inputGamut) {
    case 0:
      return kLumaRec709;
    case 4:
      return kLumaAcesAp0;
    case 5:
      return kLumaAcesAp1;
    case 30:
      return kLumaRec2020;
    default:
      return gamutLuma(inputGamut, LumaSide::Expand);
  }
}

// Compress image (stride C) and write the result to out and back to image.
template <int C>
__device__ __forceinline__ void compressBoth(float* image, float* out, int width, int height, float3 weights) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * C;
  const float3 c = compress(load3(image, i), weights);
  store3(out, i, c);
  if constexpr (C == 4) out[i + 3] = image[i + 3];
  store3(image, i, c);
}

__device__ __forceinline__ void expandRgba(const float* src, float* dst, int width, int height, float3 weights) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 4;
  store3(dst, i, expand(load3(src, i), weights));
  dst[i + 3] = src[i + 3];
}

__device__ __forceinline__ void cropCompress(const float* src, int srcWidth, float* dst, int width, int height,
                                             int offsetX, int offsetY, float gain, float3 weights) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int s = ((y + offsetY) * srcWidth + (x + offsetX)) * 4;
  const int d = (y * width + x) * 4;
  const float3 rgb = load3(src, s);
  store3(dst, d, compress(float3{rgb.x * gain, rgb.y * gain, rgb.z * gain}, weights));
  dst[d + 3] = src[s + 3];
}

__device__ __forceinline__ void compressToPlanes(const float* src, float* outR, float* outG, float* outB, float* outA,
                                                 int width, int height, int channels, float3 weights) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  const int i = p * channels;
  const float3 c = compressIntoPlanes(load3(src, i), weights);
  outR[p] = c.x;
  outG[p] = c.y;
  outB[p] = c.z;
  if (outA != nullptr) outA[p] = src[i + 3];
}

// Expand planes into dst; with ycocg the planes hold Y, Co, Cg.
__device__ __forceinline__ void expandFromPlanes(float* dst, const float* in0, const float* in1, const float* in2,
                                                 const float* inA, int width, int height, int channels,
                                                 int inputGamut, bool ycocg) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  const int i = p * channels;
  float3 rgb{in0[p], in1[p], in2[p]};
  if (ycocg) rgb = yCoCgToRgb(rgb.x, rgb.y, rgb.z);
  store3(dst, i, expandOutOfPlanes(rgb, expandWeights(inputGamut)));
  if (inA != nullptr) dst[i + 3] = inA[p];
}

}  // namespace

// clang-format off
__global__ void RGBA_rec709_compress(float* image, float* out, int width, int height) { compressBoth<4>(image, out, width, height, kLumaRec709); }
__global__ void RGBA_ACES_AP0_compress(float* image, float* out, int width, int height) { compressBoth<4>(image, out, width, height, kLumaAcesAp0); }
__global__ void RGBA_ACES_AP1_compress(float* image, float* out, int width, int height) { compressBoth<4>(image, out, width, height, kLumaAcesAp1); }
__global__ void RGBA_rec2020_compress(float* image, float* out, int width, int height) { compressBoth<4>(image, out, width, height, kLumaRec2020); }
__global__ void RGB_rec709_compress(float* image, float* out, int width, int height) { compressBoth<3>(image, out, width, height, kLumaRec709); }
__global__ void RGB_ACES_AP0_compress(float* image, float* out, int width, int height) { compressBoth<3>(image, out, width, height, kLumaAcesAp0); }
__global__ void RGB_ACES_AP1_compress(float* image, float* out, int width, int height) { compressBoth<3>(image, out, width, height, kLumaAcesAp1); }
__global__ void RGB_rec2020_compress(float* image, float* out, int width, int height) { compressBoth<3>(image, out, width, height, kLumaRec2020); }

__global__ void RGBA_rec709_expand_sRGB(const float* src, float* dst, int width, int height) { expandRgba(src, dst, width, height, kLumaRec709Short); }
__global__ void RGBA_ACES_AP0_expand_sRGB(const float* src, float* dst, int width, int height) { expandRgba(src, dst, width, height, kLumaAcesAp0); }
__global__ void RGBA_ACES_AP1_expand_sRGB(const float* src, float* dst, int width, int height) { expandRgba(src, dst, width, height, kLumaAcesAp1); }
__global__ void RGBA_rec2020_expand_sRGB(const float* src, float* dst, int width, int height) { expandRgba(src, dst, width, height, kLumaRec2020Short); }

__global__ void CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, 1.0f, kLumaRec709Short); }
__global__ void CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, 1.0f, kLumaAcesAp0); }
__global__ void CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, 1.0f, kLumaAcesAp1); }
__global__ void CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, 1.0f, kLumaRec2020Short); }
__global__ void CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, gain, kLumaRec709); }
__global__ void CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, gain, kLumaAcesAp0); }
__global__ void CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, gain, kLumaAcesAp1); }
__global__ void CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { cropCompress(src, srcWidth, dst, width, height, offsetX, offsetY, gain, kLumaRec2020); }

__global__ void Lin_rec709_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, outA, width, height, channels, kLumaRec709); }
__global__ void Lin_ACES_AP0_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, outA, width, height, channels, kLumaAcesAp0); }
__global__ void Lin_ACES_AP1_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, outA, width, height, channels, kLumaAcesAp1); }
__global__ void Lin_rec2020_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, outA, width, height, channels, kLumaRec2020); }
__global__ void Lin_rec709_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, nullptr, width, height, channels, kLumaRec709); }
__global__ void Lin_ACES_AP0_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, nullptr, width, height, channels, kLumaAcesAp0); }
__global__ void Lin_ACES_AP1_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, nullptr, width, height, channels, kLumaAcesAp1); }
__global__ void Lin_rec2020_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { compressToPlanes(src, outR, outG, outB, nullptr, width, height, channels, kLumaRec2020Short); }

__global__ void RGBA_expand_src(float* dst, const float* inR, const float* inG, const float* inB, const float* inA, int width, int height, int channels, int inputGamut) { expandFromPlanes(dst, inR, inG, inB, inA, width, height, channels, inputGamut, false); }
__global__ void RGB_expand_src(float* dst, const float* inR, const float* inG, const float* inB, int width, int height, int channels, int inputGamut) { expandFromPlanes(dst, inR, inG, inB, nullptr, width, height, channels, inputGamut, false); }
__global__ void Y_RGBA_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, const float* inA, int width, int height, int channels, int inputGamut) { expandFromPlanes(dst, inY, inCo, inCg, inA, width, height, channels, inputGamut, true); }
__global__ void Y_RGB_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, int width, int height, int channels, int inputGamut) { expandFromPlanes(dst, inY, inCo, inCg, nullptr, width, height, channels, inputGamut, true); }
// clang-format on
