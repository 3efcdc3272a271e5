#pragma once
// Launch side of the fixed-gamut CIE L*a*b* kernels (lab.cu), and the
// kernels.
//
// Each launch function has the name and parameter list of its kernel, runs
// it on the current device's default stream in 32 x 32 blocks over width x
// height, and returns the launch status (a zero or negative size launches
// nothing and returns the launch error).
//
// Images and the accumulator hold interleaved pixels starting at
// (y * width + x) * channels; planes hold width x height floats; hc, hr, sf,
// sr are the soft-clip controls (gpu/colour/soft_clip.h).
#include "device/compat.h"

namespace qv::colour {

cudaError_t rec709_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t Lin_rec709_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t rec2020_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t ACES_AP0_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t ACES_AP1_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t Lin_rec709_compress_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t Lin_rec2020_compress_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t Lin_ACES_AP0_compress_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t Lin_ACES_AP1_compress_LAB(float* image, float* acc, int width, int height, int channels);
cudaError_t Lin_rec709_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr,
                                     float sf, float sr);
cudaError_t Lin_rec2020_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr,
                                      float sf, float sr);
cudaError_t Lin_ACES_AP0_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                       float hr, float sf, float sr);
cudaError_t Lin_ACES_AP1_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                       float hr, float sf, float sr);
cudaError_t Lin_rec709_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                              float hr, float sf, float sr);
cudaError_t Lin_rec2020_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                               float hr, float sf, float sr);
cudaError_t Lin_ACES_AP0_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                                float hr, float sf, float sr);
cudaError_t Lin_ACES_AP1_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                                float hr, float sf, float sr);
cudaError_t LAB_Lin_rec709(float* image, int width, int height, int channels);
cudaError_t LAB_Lin_rec2020(float* image, int width, int height, int channels);
cudaError_t LAB_ACES_AP0(float* image, int width, int height, int channels);
cudaError_t LAB_ACES_AP1(float* image, int width, int height, int channels);
cudaError_t LAB_Lin_rec709_expand(float* image, int width, int height, int channels);
cudaError_t LAB_Lin_rec2020_expand(float* image, int width, int height, int channels);
cudaError_t expand_LAB_ACES_AP0(float* image, int width, int height, int channels);
cudaError_t expand_LAB_ACES_AP1(float* image, int width, int height, int channels);
cudaError_t Lab_Linear_to_RGBA_log(const float* source, float* planeR, float* planeG, float* planeB, float* planeA,
                                   int width, int height, int channels, int workingSpace);
cudaError_t Lab_Linear_to_RGB_log(const float* source, float* planeR, float* planeG, float* planeB, int width,
                                  int height, int channels, int workingSpace);

}  // namespace qv::colour

// ---- Kernels (lab.cu) -------------------------------------------------------

// Forward: working space to L*a*b* in place (after the soft clip and the luma range
// compression the name gives); the accumulator's first float of each pixel set to 0.
__global__ void rec709_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void Lin_rec709_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void rec2020_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void ACES_AP0_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void ACES_AP1_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void Lin_rec709_compress_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void Lin_rec2020_compress_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void Lin_ACES_AP0_compress_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void Lin_ACES_AP1_compress_LAB(float* image, float* acc, int width, int height, int channels);
__global__ void Lin_rec709_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                         float hr, float sf, float sr);
__global__ void Lin_rec2020_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                          float hr, float sf, float sr);
__global__ void Lin_ACES_AP0_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                           float hr, float sf, float sr);
__global__ void Lin_ACES_AP1_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                           float hr, float sf, float sr);
__global__ void Lin_rec709_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels,
                                                  float hc, float hr, float sf, float sr);
__global__ void Lin_rec2020_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels,
                                                   float hc, float hr, float sf, float sr);
__global__ void Lin_ACES_AP0_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels,
                                                    float hc, float hr, float sf, float sr);
__global__ void Lin_ACES_AP1_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels,
                                                    float hc, float hr, float sf, float sr);

// Inverse: L*a*b* to the working space in place (then the luma range expansion
// where the name says expand).
__global__ void LAB_Lin_rec709(float* image, int width, int height, int channels);
__global__ void LAB_Lin_rec2020(float* image, int width, int height, int channels);
__global__ void LAB_ACES_AP0(float* image, int width, int height, int channels);
__global__ void LAB_ACES_AP1(float* image, int width, int height, int channels);
__global__ void LAB_Lin_rec709_expand(float* image, int width, int height, int channels);
__global__ void LAB_Lin_rec2020_expand(float* image, int width, int height, int channels);
__global__ void expand_LAB_ACES_AP0(float* image, int width, int height, int channels);
__global__ void expand_LAB_ACES_AP1(float* image, int width, int height, int channels);

// L*a*b* to LogC4 planes of the working space given as an input option (0, 4,
// 5 or 30).
__global__ void Lab_Linear_to_RGBA_log(const float* source, float* planeR, float* planeG, float* planeB, float* planeA,
                                       int width, int height, int channels, int workingSpace);
__global__ void Lab_Linear_to_RGB_log(const float* source, float* planeR, float* planeG, float* planeB, int width,
                                      int height, int channels, int workingSpace);
