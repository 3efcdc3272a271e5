// Launch side of the transfer kernels.
#include "gpu/colour/transfer_launch.h"

#include "gpu/colour/pixel.h"

namespace qv::colour {

cudaError_t To_Linear_Kernel_RGBA(float* image, int width, int height, int channels, int curve) {
  return launchPixels(::To_Linear_Kernel_RGBA, width, height, image, width, height, channels, curve);
}

cudaError_t To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height, int channels, int curve) {
  return launchPixels(::To_Linear_Kernel_RGBA_in_out, width, height, src, dst, width, height, channels, curve);
}

cudaError_t To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels, int curve) {
  return launchPixels(::To_Linear_Kernel_RGB_in_out, width, height, src, dst, width, height, channels, curve);
}

cudaError_t CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                            int offsetX, int offsetY, int channels, int curve) {
  return launchPixels(::CropKernelRGBA_To_Linear_Kernel, width, height, src, srcWidth, dst, width, height, offsetX,
                      offsetY, channels, curve);
}

cudaError_t CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                           int offsetX, int offsetY, int channels, int curve) {
  return launchPixels(::CropKernelRGB_To_Linear_Kernel, width, height, src, srcWidth, dst, width, height, offsetX,
                      offsetY, channels, curve);
}

cudaError_t Softclips_CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, int channels, int curve, float hc,
                                                      float hr, float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGBA_To_Linear_Kernel, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, channels, curve, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, int channels, int curve, float hc,
                                                     float hr, float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGB_To_Linear_Kernel, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, channels, curve, hc, hr, sf, sr);
}

cudaError_t Softclips_To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height, int channels,
                                                   int curve, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_To_Linear_Kernel_RGBA_in_out, width, height, src, dst, width, height, channels, curve,
                      hc, hr, sf, sr);
}

cudaError_t Softclips_To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels,
                                                  int curve, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_To_Linear_Kernel_RGB_in_out, width, height, src, dst, width, height, channels, curve,
                      hc, hr, sf, sr);
}

cudaError_t To_Log_Kernel(float* image, int width, int height, int channels, int curve) {
  return launchPixels(::To_Log_Kernel, width, height, image, width, height, channels, curve);
}

cudaError_t To_Log_Kernel_RGB(float* image, int width, int height, int channels, int curve) {
  return launchPixels(::To_Log_Kernel_RGB, width, height, image, width, height, channels, curve);
}

cudaError_t To_Log_Kernel_in_out(const float* src, float* dst, int width, int height, int channels, int curve) {
  return launchPixels(::To_Log_Kernel_in_out, width, height, src, dst, width, height, channels, curve);
}

cudaError_t To_Log_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels, int curve) {
  return launchPixels(::To_Log_Kernel_RGB_in_out, width, height, src, dst, width, height, channels, curve);
}

cudaError_t To_Log_RGBA_Kernel(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                               int channels, int curve) {
  return launchPixels(::To_Log_RGBA_Kernel, width, height, src, R, G, B, A, width, height, channels, curve);
}

cudaError_t Clip_min_max(float* image, int width, int height, int channels, int curve) {
  return launchPixels(::Clip_min_max, width, height, image, width, height, channels, curve);
}

cudaError_t Linear_to_RGBA_log(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                               int channels) {
  return launchPixels(::Linear_to_RGBA_log, width, height, src, R, G, B, A, width, height, channels);
}

cudaError_t Linear_to_RGB_log(const float* src, float* R, float* G, float* B, int width, int height, int channels) {
  return launchPixels(::Linear_to_RGB_log, width, height, src, R, G, B, width, height, channels);
}

cudaError_t Linear_soft_clip_to_Log_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                         int height, int channels, float hc, float hr, float sf, float sr) {
  return launchPixels(::Linear_soft_clip_to_Log_RGBA, width, height, src, R, G, B, A, width, height, channels, hc, hr,
                      sf, sr);
}

cudaError_t Linear_soft_clip_to_Log_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                        int channels, float hc, float hr, float sf, float sr) {
  return launchPixels(::Linear_soft_clip_to_Log_RGB, width, height, src, R, G, B, width, height, channels, hc, hr, sf,
                      sr);
}

cudaError_t Log_RGBA_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B, const float* A,
                                          int width, int height, int channels) {
  return launchPixels(::Log_RGBA_to_Linear_src_Kernel, width, height, dst, R, G, B, A, width, height, channels);
}

cudaError_t Log_RGB_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B, int width,
                                         int height, int channels) {
  return launchPixels(::Log_RGB_to_Linear_src_Kernel, width, height, dst, R, G, B, width, height, channels);
}

cudaError_t Y_Log_RGBA_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg,
                                            const float* A, int width, int height, int channels) {
  return launchPixels(::Y_Log_RGBA_to_Linear_src_Kernel, width, height, dst, Y, Co, Cg, A, width, height, channels);
}

cudaError_t Y_Log_RGB_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg, int width,
                                           int height, int channels) {
  return launchPixels(::Y_Log_RGB_to_Linear_src_Kernel, width, height, dst, Y, Co, Cg, width, height, channels);
}

}  // namespace qv::colour
