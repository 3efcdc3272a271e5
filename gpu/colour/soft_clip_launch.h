#pragma once
// Launch side of the soft-clip kernels (soft_clip.cu), and the kernels.
//
// Each launch function has the name and parameter list of its kernel, runs
// it on the current device's default stream in 32 x 32 blocks over
// width x height, and returns the launch status (a zero or negative size
// launches nothing and returns the launch error).
//
// hc, hr, sf, sr are the soft-clip controls (soft_clip.h); inputGamut is
// passed by every caller and read by no kernel. Crop kernels read the window
// at (offsetX, offsetY) of an image srcWidth pixels wide, which the caller
// keeps inside that image; planes are width x height floats.
#include "device/compat.h"

namespace qv::colour {

cudaError_t Softclips_compress_rec709(float* image, int width, int height, float hc, float hr, float sf, float sr);
cudaError_t Softclips_compress_ACES_AP0(float* image, int width, int height, float hc, float hr, float sf, float sr);
cudaError_t Softclips_compress_ACES_AP1(float* image, int width, int height, float hc, float hr, float sf, float sr);
cudaError_t Softclips_compress_rec2020(float* image, int width, int height, float hc, float hr, float sf, float sr);
cudaError_t Lin_rec709_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                          float hr, float sf, float sr);
cudaError_t Lin_ACES_AP0_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                            float hr, float sf, float sr);
cudaError_t Lin_ACES_AP1_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                            float hr, float sf, float sr);
cudaError_t Lin_rec2020_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                           float hr, float sf, float sr);
cudaError_t Lin_rec709_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                               int height, int channels, int inputGamut, float hc, float hr, float sf,
                                               float sr);
cudaError_t Lin_ACES_AP0_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                 int height, int channels, int inputGamut, float hc, float hr, float sf,
                                                 float sr);
cudaError_t Lin_ACES_AP1_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                 int height, int channels, int inputGamut, float hc, float hr, float sf,
                                                 float sr);
cudaError_t Lin_rec2020_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                int height, int channels, int inputGamut, float hc, float hr, float sf,
                                                float sr);
cudaError_t Lin_rec709_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                              int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t Lin_ACES_AP0_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                                int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t Lin_ACES_AP1_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                                int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t Lin_rec2020_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                               int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t Softclips_RGBA_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                           float sf, float sr);
cudaError_t Softclips_RGBA_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                             float sf, float sr);
cudaError_t Softclips_RGBA_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                             float sf, float sr);
cudaError_t Softclips_RGBA_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                            float sf, float sr);
cudaError_t Softclips_RGB_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                          float sf, float sr);
cudaError_t Softclips_RGB_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                            float sf, float sr);
cudaError_t Softclips_RGB_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                            float sf, float sr);
cudaError_t Softclips_RGB_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                           float sf, float sr);
cudaError_t Softclips_CropKernelRGBA(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                                     int offsetY, int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGBA_lin_gam(const float* src, int srcWidth, float* dst, int width, int height,
                                             int offsetX, int offsetY, int channels, int inputGamut, float hc, float hr,
                                             float sf, float sr, float gain);
cudaError_t Softclips_CropKernelRGB(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                                    int offsetY, int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, float hc, float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width,
                                                       int height, int offsetX, int offsetY, float hc, float hr,
                                                       float sf, float sr);
cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width,
                                                       int height, int offsetX, int offsetY, float hc, float hr,
                                                       float sf, float sr);
cudaError_t Softclips_CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, float hc, float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                             int height, int offsetX, int offsetY, float hc, float hr,
                                                             float sf, float sr, float gain);
cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                               int height, int offsetX, int offsetY, float hc, float hr,
                                                               float sf, float sr, float gain);
cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                               int height, int offsetX, int offsetY, float hc, float hr,
                                                               float sf, float sr, float gain);
cudaError_t Softclips_CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                              int height, int offsetX, int offsetY, float hc, float hr,
                                                              float sf, float sr, float gain);
cudaError_t Softclips_CropKernelRGB_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height,
                                                    int offsetX, int offsetY, float hc, float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGB_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, float hc, float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGB_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, float hc, float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGB_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, float hc, float hr, float sf, float sr);

}  // namespace qv::colour

// ---- Kernels (soft_clip.cu) ----
__global__ void Softclips_compress_rec709(float* image, int width, int height, float hc, float hr, float sf, float sr);
__global__ void Softclips_compress_ACES_AP0(float* image, int width, int height, float hc, float hr, float sf,
                                            float sr);
__global__ void Softclips_compress_ACES_AP1(float* image, int width, int height, float hc, float hr, float sf,
                                            float sr);
__global__ void Softclips_compress_rec2020(float* image, int width, int height, float hc, float hr, float sf, float sr);
__global__ void Lin_rec709_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut,
                                              float hc, float hr, float sf, float sr);
__global__ void Lin_ACES_AP0_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut,
                                                float hc, float hr, float sf, float sr);
__global__ void Lin_ACES_AP1_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut,
                                                float hc, float hr, float sf, float sr);
__global__ void Lin_rec2020_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut,
                                               float hc, float hr, float sf, float sr);
__global__ void Lin_rec709_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                   int height, int channels, int inputGamut, float hc, float hr,
                                                   float sf, float sr);
__global__ void Lin_ACES_AP0_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A,
                                                     int width, int height, int channels, int inputGamut, float hc,
                                                     float hr, float sf, float sr);
__global__ void Lin_ACES_AP1_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A,
                                                     int width, int height, int channels, int inputGamut, float hc,
                                                     float hr, float sf, float sr);
__global__ void Lin_rec2020_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                    int height, int channels, int inputGamut, float hc, float hr,
                                                    float sf, float sr);
__global__ void Lin_rec709_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                                  int channels, int inputGamut, float hc, float hr, float sf, float sr);
__global__ void Lin_ACES_AP0_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width,
                                                    int height, int channels, int inputGamut, float hc, float hr,
                                                    float sf, float sr);
__global__ void Lin_ACES_AP1_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width,
                                                    int height, int channels, int inputGamut, float hc, float hr,
                                                    float sf, float sr);
__global__ void Lin_rec2020_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width,
                                                   int height, int channels, int inputGamut, float hc, float hr,
                                                   float sf, float sr);
__global__ void Softclips_RGBA_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                               float sf, float sr);
__global__ void Softclips_RGBA_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc,
                                                 float hr, float sf, float sr);
__global__ void Softclips_RGBA_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc,
                                                 float hr, float sf, float sr);
__global__ void Softclips_RGBA_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                                float sf, float sr);
__global__ void Softclips_RGB_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                              float sf, float sr);
__global__ void Softclips_RGB_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                                float sf, float sr);
__global__ void Softclips_RGB_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                                float sf, float sr);
__global__ void Softclips_RGB_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                               float sf, float sr);
__global__ void Softclips_CropKernelRGBA(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                                         int offsetY, int channels, int inputGamut, float hc, float hr, float sf,
                                         float sr);
__global__ void Softclips_CropKernelRGBA_lin_gam(const float* src, int srcWidth, float* dst, int width, int height,
                                                 int offsetX, int offsetY, int channels, int inputGamut, float hc,
                                                 float hr, float sf, float sr, float gain);
__global__ void Softclips_CropKernelRGB(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                                        int offsetY, int channels, int inputGamut, float hc, float hr, float sf,
                                        float sr);
__global__ void Softclips_CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width,
                                                         int height, int offsetX, int offsetY, float hc, float hr,
                                                         float sf, float sr);
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width,
                                                           int height, int offsetX, int offsetY, float hc, float hr,
                                                           float sf, float sr);
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width,
                                                           int height, int offsetX, int offsetY, float hc, float hr,
                                                           float sf, float sr);
__global__ void Softclips_CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width,
                                                          int height, int offsetX, int offsetY, float hc, float hr,
                                                          float sf, float sr);
__global__ void Softclips_CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                                 int height, int offsetX, int offsetY, float hc,
                                                                 float hr, float sf, float sr, float gain);
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst,
                                                                   int width, int height, int offsetX, int offsetY,
                                                                   float hc, float hr, float sf, float sr, float gain);
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst,
                                                                   int width, int height, int offsetX, int offsetY,
                                                                   float hc, float hr, float sf, float sr, float gain);
__global__ void Softclips_CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                                  int height, int offsetX, int offsetY, float hc,
                                                                  float hr, float sf, float sr, float gain);
__global__ void Softclips_CropKernelRGB_compress_rec709(const float* src, int srcWidth, float* dst, int width,
                                                        int height, int offsetX, int offsetY, float hc, float hr,
                                                        float sf, float sr);
__global__ void Softclips_CropKernelRGB_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width,
                                                          int height, int offsetX, int offsetY, float hc, float hr,
                                                          float sf, float sr);
__global__ void Softclips_CropKernelRGB_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width,
                                                          int height, int offsetX, int offsetY, float hc, float hr,
                                                          float sf, float sr);
__global__ void Softclips_CropKernelRGB_compress_rec2020(const float* src, int srcWidth, float* dst, int width,
                                                         int height, int offsetX, int offsetY, float hc, float hr,
                                                         float sf, float sr);
