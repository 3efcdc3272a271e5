// Launch side of the exposure and highlights/shadows kernels.
#include "gpu/colour/exposure_launch.h"

#include "gpu/colour/pixel.h"

namespace qv::colour {

cudaError_t exposure_log(float* image, int width, int height, float amount, int channels) {
  return launchPixels(::exposure_log, width, height, image, width, height, amount, channels);
}

cudaError_t exposure_linear_gamma(float* image, int width, int height, float amount, int channels) {
  return launchPixels(::exposure_linear_gamma, width, height, image, width, height, amount, channels);
}

cudaError_t exposure_log_in_out(const float* src, float* dst, int width, int height, float amount, int channels) {
  return launchPixels(::exposure_log_in_out, width, height, src, dst, width, height, amount, channels);
}

cudaError_t exposure_linear_gamma_in_out(const float* src, float* dst, int width, int height, float amount,
                                         int channels) {
  return launchPixels(::exposure_linear_gamma_in_out, width, height, src, dst, width, height, amount, channels);
}

cudaError_t highlights_shadows_Kernel(float* image, int width, int height, int channels, int inputGamut, float hc,
                                      float hr, float sf, float sr) {
  return launchPixels(::highlights_shadows_Kernel, width, height, image, width, height, channels, inputGamut, hc, hr,
                      sf, sr);
}

cudaError_t highlights_shadows_Kernel_in_out(const float* src, float* dst, int width, int height, int channels,
                                             int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::highlights_shadows_Kernel_in_out, width, height, src, dst, width, height, channels, inputGamut,
                      hc, hr, sf, sr);
}

cudaError_t highlights_shadows_Kernel_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                           int height, int channels, int inputGamut, float hc, float hr, float sf,
                                           float sr) {
  return launchPixels(::highlights_shadows_Kernel_RGBA, width, height, src, R, G, B, A, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t highlights_shadows_Kernel_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                          int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::highlights_shadows_Kernel_RGB, width, height, src, R, G, B, width, height, channels, inputGamut,
                      hc, hr, sf, sr);
}
}  // namespace qv::colour
