#pragma once
// Launch side of the exposure and highlights/shadows kernels (exposure.cu),
// and the kernels.
//
// Each launch function has the name and parameter list of its kernel, runs
// it on the current device's default stream in 32 x 32 blocks over
// width x height, and returns the launch status (a zero or negative size
// launches nothing and returns the launch error).
//
// amount is the exposure amount (an offset for log inputs, a gain for linear
// and gamma inputs); hc, hr, sf, sr are the soft-clip controls
// (soft_clip.h); inputGamut is passed by every caller and read by no kernel.
#include "device/compat.h"

namespace qv::colour {

cudaError_t exposure_log(float* image, int width, int height, float amount, int channels);
cudaError_t exposure_linear_gamma(float* image, int width, int height, float amount, int channels);
cudaError_t exposure_log_in_out(const float* src, float* dst, int width, int height, float amount, int channels);
cudaError_t exposure_linear_gamma_in_out(const float* src, float* dst, int width, int height, float amount,
                                         int channels);
cudaError_t highlights_shadows_Kernel(float* image, int width, int height, int channels, int inputGamut, float hc,
                                      float hr, float sf, float sr);
cudaError_t highlights_shadows_Kernel_in_out(const float* src, float* dst, int width, int height, int channels,
                                             int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t highlights_shadows_Kernel_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                           int height, int channels, int inputGamut, float hc, float hr, float sf,
                                           float sr);
cudaError_t highlights_shadows_Kernel_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                          int channels, int inputGamut, float hc, float hr, float sf, float sr);

}  // namespace qv::colour

// ---- Kernels (exposure.cu) ----
__global__ void exposure_log(float* image, int width, int height, float amount, int channels);
__global__ void exposure_linear_gamma(float* image, int width, int height, float amount, int channels);
__global__ void exposure_log_in_out(const float* src, float* dst, int width, int height, float amount, int channels);
__global__ void exposure_linear_gamma_in_out(const float* src, float* dst, int width, int height, float amount,
                                             int channels);
__global__ void highlights_shadows_Kernel(float* image, int width, int height, int channels, int inputGamut, float hc,
                                          float hr, float sf, float sr);
__global__ void highlights_shadows_Kernel_in_out(const float* src, float* dst, int width, int height, int channels,
                                                 int inputGamut, float hc, float hr, float sf, float sr);
__global__ void highlights_shadows_Kernel_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                               int height, int channels, int inputGamut, float hc, float hr, float sf,
                                               float sr);
__global__ void highlights_shadows_Kernel_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                              int channels, int inputGamut, float hc, float hr, float sf, float sr);
