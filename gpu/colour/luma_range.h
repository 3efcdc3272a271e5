#pragma once
// Luma range compression and expansion of scene-linear RGB.
//
// Both scale R, G and B by one factor of the pixel's luma Y, so that the
// pixel keeps its chromaticity. Luma up to 0.18 passes unchanged; above it a
// logarithmic curve that meets the straight line with value and slope 1 at
// 0.18 folds the range so that 16.0 maps to 1.0:
//   compress:  Y' = 0.1835167 ln(1 + 284.3578 Y) - 0.54576886
//   expand:    Y' = (exp((Y + 0.54576886) * 5.4490952) - 1) * 0.0035166964
// (5.4490952 and 0.0035166964 are the single-precision reciprocals of the
// compress constants, so expand undoes compress to single-precision accuracy
// when both use the same weight row on the same values). A luma at or below
// 0, or NaN, gives the factor 0: the pixel becomes black.
#include "device/compat.h"
#include "gpu/colour/matrices.h"
#include "gpu/common/math.h"

namespace qv::colour {

// Luma weight rows (wR, wG, wB) of the working gamuts: the Y rows of their
// RGB-to-XYZ matrices, and the short forms rounded to four or five decimals
// (the short Rec.2020 row is the ITU-R BT.2020 luma row).
inline constexpr float3 kLumaRec709{0.212639f, 0.71516865f, 0.07219232f};
inline constexpr float3 kLumaRec709Short{0.21264f, 0.71517f, 0.07219f};
inline constexpr float3 kLumaAcesAp0{0.34396645f, 0.7281661f, -0.07213254f};
inline constexpr float3 kLumaAcesAp1{0.27222872f, 0.67408174f, 0.053689517f};
inline constexpr float3 kLumaRec2020{0.2627002f, 0.67799807f, 0.059301715f};
inline constexpr float3 kLumaRec2020Short{0.2627f, 0.678f, 0.0593f};

// The factor by which compression scales a pixel of luma y.
__host__ __device__ __forceinline__ float lumaCompressFactor(float y) {
  if (!(y > 0.0f)) return 0.0f;  // at or below 0, or NaN
  if (y <= 0.18f) return 1.0f;
  const float folded = fmadd(0.1835167f, fastLn(fmadd(284.3578f, y, 1.0f)), -0.54576886f);
  return fastDiv(folded, y);
}

// The factor by which expansion scales a pixel of (compressed) luma y.
__host__ __device__ __forceinline__ float lumaExpandFactor(float y) {
  if (!(y > 0.0f)) return 0.0f;
  if (y <= 0.18f) return 1.0f;
  const float unfolded = (fastExp((y + 0.54576886f) * 5.4490952f) - 1.0f) * 0.0035166964f;
  return fastDiv(unfolded, y);
}

// Compresses (R, G, B) whose luma, as the caller computes it, is y.
__host__ __device__ __forceinline__ float3 lumaRangeCompress(float3 rgb, float y) {
  const float s = lumaCompressFactor(y);
  return float3{rgb.x * s, rgb.y * s, rgb.z * s};
}

// Expands (R, G, B) whose luma, with the weight row of the compression, is y.
__host__ __device__ __forceinline__ float3 lumaRangeExpand(float3 rgb, float y) {
  const float s = lumaExpandFactor(y);
  return float3{rgb.x * s, rgb.y * s, rgb.z * s};
}

// ---- Launch side (luma_range_launch.cu) ---------------------------------------
//
// Each launch function has the name and parameter list of its kernel, runs
// it over the 32 x 32 pixel grid of width x height on the current device's
// default stream, and returns the launch status.
//
// Kernels and weight rows: see the kernel declarations below. Weight rows,
// in the order Rec.709, ACES AP0, ACES AP1, Rec.2020:
//   *_compress, *_compress_lin_gam, Lin_*_compress_RGBA: the full rows;
//   *_expand_sRGB, CropKernelRGBA_compress_*: Rec.709 short, AP0, AP1, Rec.2020 short;
//   Lin_*_compress_RGB: Rec.709, AP0, AP1, Rec.2020 short;
//   *_expand_src: by inputGamut: 0 Rec.709, 4 AP0, 5 AP1, 30 Rec.2020, and any
//   other option its own expand-side luminance row (gamutLuma).

cudaError_t RGBA_rec709_compress(float* image, float* out, int width, int height);
cudaError_t RGBA_ACES_AP0_compress(float* image, float* out, int width, int height);
cudaError_t RGBA_ACES_AP1_compress(float* image, float* out, int width, int height);
cudaError_t RGBA_rec2020_compress(float* image, float* out, int width, int height);
cudaError_t RGB_rec709_compress(float* image, float* out, int width, int height);
cudaError_t RGB_ACES_AP0_compress(float* image, float* out, int width, int height);
cudaError_t RGB_ACES_AP1_compress(float* image, float* out, int width, int height);
cudaError_t RGB_rec2020_compress(float* image, float* out, int width, int height);

cudaError_t RGBA_rec709_expand_sRGB(const float* src, float* dst, int width, int height);
cudaError_t RGBA_ACES_AP0_expand_sRGB(const float* src, float* dst, int width, int height);
cudaError_t RGBA_ACES_AP1_expand_sRGB(const float* src, float* dst, int width, int height);
cudaError_t RGBA_rec2020_expand_sRGB(const float* src, float* dst, int width, int height);

cudaError_t CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height,
                                           int offsetX, int offsetY);
cudaError_t CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height,
                                             int offsetX, int offsetY);
cudaError_t CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height,
                                             int offsetX, int offsetY);
cudaError_t CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height,
                                            int offsetX, int offsetY);
cudaError_t CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width, int height,
                                                   int offsetX, int offsetY, float gain);
cudaError_t CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, float gain);
cudaError_t CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, float gain);
cudaError_t CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width, int height,
                                                    int offsetX, int offsetY, float gain);

cudaError_t Lin_rec709_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width,
                                     int height, int channels);
cudaError_t Lin_ACES_AP0_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width,
                                       int height, int channels);
cudaError_t Lin_ACES_AP1_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width,
                                       int height, int channels);
cudaError_t Lin_rec2020_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width,
                                      int height, int channels);
cudaError_t Lin_rec709_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height,
                                    int channels);
cudaError_t Lin_ACES_AP0_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height,
                                      int channels);
cudaError_t Lin_ACES_AP1_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height,
                                      int channels);
cudaError_t Lin_rec2020_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height,
                                     int channels);

cudaError_t RGBA_expand_src(float* dst, const float* inR, const float* inG, const float* inB, const float* inA,
                            int width, int height, int channels, int inputGamut);
cudaError_t RGB_expand_src(float* dst, const float* inR, const float* inG, const float* inB, int width, int height,
                           int channels, int inputGamut);
cudaError_t Y_RGBA_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, const float* inA,
                              int width, int height, int channels, int inputGamut);
cudaError_t Y_RGB_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, int width, int height,
                             int channels, int inputGamut);

}  // namespace qv::colour

// ---- Kernels (luma_range.cu) --------------------------------------------------

// Compress an interleaved image in place and into out (alpha copied to out).
__global__ void RGBA_rec709_compress(float* image, float* out, int width, int height);
__global__ void RGBA_ACES_AP0_compress(float* image, float* out, int width, int height);
__global__ void RGBA_ACES_AP1_compress(float* image, float* out, int width, int height);
__global__ void RGBA_rec2020_compress(float* image, float* out, int width, int height);
__global__ void RGB_rec709_compress(float* image, float* out, int width, int height);
__global__ void RGB_ACES_AP0_compress(float* image, float* out, int width, int height);
__global__ void RGB_ACES_AP1_compress(float* image, float* out, int width, int height);
__global__ void RGB_rec2020_compress(float* image, float* out, int width, int height);

// Expand an interleaved RGBA image into dst (no transfer curve).
__global__ void RGBA_rec709_expand_sRGB(const float* src, float* dst, int width, int height);
__global__ void RGBA_ACES_AP0_expand_sRGB(const float* src, float* dst, int width, int height);
__global__ void RGBA_ACES_AP1_expand_sRGB(const float* src, float* dst, int width, int height);
__global__ void RGBA_rec2020_expand_sRGB(const float* src, float* dst, int width, int height);

// Compress a width x height window at (offsetX, offsetY) of an RGBA image
// srcWidth pixels wide into dst. The caller keeps the window inside the source.
__global__ void CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height,
                                               int offsetX, int offsetY);
__global__ void CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height,
                                                 int offsetX, int offsetY);
__global__ void CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height,
                                                 int offsetX, int offsetY);
__global__ void CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height,
                                                int offsetX, int offsetY);
// The same with R, G, B multiplied by gain first (alpha not).
__global__ void CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                       int height, int offsetX, int offsetY, float gain);
__global__ void CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                         int height, int offsetX, int offsetY, float gain);
__global__ void CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                         int height, int offsetX, int offsetY, float gain);
__global__ void CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                        int height, int offsetX, int offsetY, float gain);

// Compress an interleaved image (pixel stride `channels`) into planes.
__global__ void Lin_rec709_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA,
                                         int width, int height, int channels);
__global__ void Lin_ACES_AP0_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA,
                                           int width, int height, int channels);
__global__ void Lin_ACES_AP1_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA,
                                           int width, int height, int channels);
__global__ void Lin_rec2020_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA,
                                          int width, int height, int channels);
__global__ void Lin_rec709_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height,
                                        int channels);
__global__ void Lin_ACES_AP0_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width,
                                          int height, int channels);
__global__ void Lin_ACES_AP1_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width,
                                          int height, int channels);
__global__ void Lin_rec2020_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height,
                                         int channels);

// Expand planes (R, G, B, or the YCoCg planes Y, Co, Cg) into an interleaved
// image of pixel stride `channels`; the RGBA forms write inA as the fourth float.
__global__ void RGBA_expand_src(float* dst, const float* inR, const float* inG, const float* inB, const float* inA,
                                int width, int height, int channels, int inputGamut);
__global__ void RGB_expand_src(float* dst, const float* inR, const float* inG, const float* inB, int width, int height,
                               int channels, int inputGamut);
__global__ void Y_RGBA_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, const float* inA,
                                  int width, int height, int channels, int inputGamut);
__global__ void Y_RGB_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, int width,
                                 int height, int channels, int inputGamut);

