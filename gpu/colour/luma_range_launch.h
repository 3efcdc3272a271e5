#pragma once
// Launch side of the luma range compress and expand kernels (luma_range.cu):
// the launch functions and the kernels themselves. The maths they run is in
// luma_range.h.
#include "device/compat.h"

namespace qv::colour {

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

// ---- Kernels (luma_range.cu) ----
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

