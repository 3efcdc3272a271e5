// Launch side of the soft-clip kernels.
#include "gpu/colour/soft_clip_launch.h"

#include "gpu/colour/pixel.h"

namespace qv::colour {

cudaError_t Softclips_compress_rec709(float* image, int width, int height, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_compress_rec709, width, height, image, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_compress_ACES_AP0(float* image, int width, int height, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_compress_ACES_AP0, width, height, image, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_compress_ACES_AP1(float* image, int width, int height, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_compress_ACES_AP1, width, height, image, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_compress_rec2020(float* image, int width, int height, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_compress_rec2020, width, height, image, width, height, hc, hr, sf, sr);
}

cudaError_t Lin_rec709_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                          float hr, float sf, float sr) {
  return launchPixels(::Lin_rec709_soft_clip_compress, width, height, image, width, height, channels, inputGamut, hc,
                      hr, sf, sr);
}

cudaError_t Lin_ACES_AP0_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                            float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP0_soft_clip_compress, width, height, image, width, height, channels, inputGamut, hc,
                      hr, sf, sr);
}

cudaError_t Lin_ACES_AP1_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                            float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP1_soft_clip_compress, width, height, image, width, height, channels, inputGamut, hc,
                      hr, sf, sr);
}

cudaError_t Lin_rec2020_soft_clip_compress(float* image, int width, int height, int channels, int inputGamut, float hc,
                                           float hr, float sf, float sr) {
  return launchPixels(::Lin_rec2020_soft_clip_compress, width, height, image, width, height, channels, inputGamut, hc,
                      hr, sf, sr);
}

cudaError_t Lin_rec709_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                               int height, int channels, int inputGamut, float hc, float hr, float sf,
                                               float sr) {
  return launchPixels(::Lin_rec709_soft_clip_compress_RGBA, width, height, src, R, G, B, A, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Lin_ACES_AP0_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                 int height, int channels, int inputGamut, float hc, float hr, float sf,
                                                 float sr) {
  return launchPixels(::Lin_ACES_AP0_soft_clip_compress_RGBA, width, height, src, R, G, B, A, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Lin_ACES_AP1_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                 int height, int channels, int inputGamut, float hc, float hr, float sf,
                                                 float sr) {
  return launchPixels(::Lin_ACES_AP1_soft_clip_compress_RGBA, width, height, src, R, G, B, A, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Lin_rec2020_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                                int height, int channels, int inputGamut, float hc, float hr, float sf,
                                                float sr) {
  return launchPixels(::Lin_rec2020_soft_clip_compress_RGBA, width, height, src, R, G, B, A, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Lin_rec709_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                              int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::Lin_rec709_soft_clip_compress_RGB, width, height, src, R, G, B, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Lin_ACES_AP0_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                                int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP0_soft_clip_compress_RGB, width, height, src, R, G, B, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Lin_ACES_AP1_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                                int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP1_soft_clip_compress_RGB, width, height, src, R, G, B, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Lin_rec2020_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                               int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::Lin_rec2020_soft_clip_compress_RGB, width, height, src, R, G, B, width, height, channels,
                      inputGamut, hc, hr, sf, sr);
}

cudaError_t Softclips_RGBA_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                           float sf, float sr) {
  return launchPixels(::Softclips_RGBA_rec709_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_RGBA_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                             float sf, float sr) {
  return launchPixels(::Softclips_RGBA_ACES_AP0_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_RGBA_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                             float sf, float sr) {
  return launchPixels(::Softclips_RGBA_ACES_AP1_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_RGBA_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                            float sf, float sr) {
  return launchPixels(::Softclips_RGBA_rec2020_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_RGB_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                          float sf, float sr) {
  return launchPixels(::Softclips_RGB_rec709_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_RGB_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                            float sf, float sr) {
  return launchPixels(::Softclips_RGB_ACES_AP0_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_RGB_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                            float sf, float sr) {
  return launchPixels(::Softclips_RGB_ACES_AP1_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_RGB_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr,
                                           float sf, float sr) {
  return launchPixels(::Softclips_RGB_rec2020_compress, width, height, src, dst, width, height, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGBA(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                                     int offsetY, int channels, int inputGamut, float hc, float hr, float sf,
                                     float sr) {
  return launchPixels(::Softclips_CropKernelRGBA, width, height, src, srcWidth, dst, width, height, offsetX, offsetY,
                      channels, inputGamut, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGBA_lin_gam(const float* src, int srcWidth, float* dst, int width, int height,
                                             int offsetX, int offsetY, int channels, int inputGamut, float hc, float hr,
                                             float sf, float sr, float gain) {
  return launchPixels(::Softclips_CropKernelRGBA_lin_gam, width, height, src, srcWidth, dst, width, height, offsetX,
                      offsetY, channels, inputGamut, hc, hr, sf, sr, gain);
}

cudaError_t Softclips_CropKernelRGB(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                                    int offsetY, int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGB, width, height, src, srcWidth, dst, width, height, offsetX, offsetY,
                      channels, inputGamut, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_rec709, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width,
                                                       int height, int offsetX, int offsetY, float hc, float hr,
                                                       float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_ACES_AP0, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width,
                                                       int height, int offsetX, int offsetY, float hc, float hr,
                                                       float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_ACES_AP1, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, float hc, float hr, float sf,
                                                      float sr) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_rec2020, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                             int height, int offsetX, int offsetY, float hc, float hr,
                                                             float sf, float sr, float gain) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_rec709_lin_gam, width, height, src, srcWidth, dst, width,
                      height, offsetX, offsetY, hc, hr, sf, sr, gain);
}

cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                               int height, int offsetX, int offsetY, float hc, float hr,
                                                               float sf, float sr, float gain) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam, width, height, src, srcWidth, dst, width,
                      height, offsetX, offsetY, hc, hr, sf, sr, gain);
}

cudaError_t Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                               int height, int offsetX, int offsetY, float hc, float hr,
                                                               float sf, float sr, float gain) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam, width, height, src, srcWidth, dst, width,
                      height, offsetX, offsetY, hc, hr, sf, sr, gain);
}

cudaError_t Softclips_CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width,
                                                              int height, int offsetX, int offsetY, float hc, float hr,
                                                              float sf, float sr, float gain) {
  return launchPixels(::Softclips_CropKernelRGBA_compress_rec2020_lin_gam, width, height, src, srcWidth, dst, width,
                      height, offsetX, offsetY, hc, hr, sf, sr, gain);
}

cudaError_t Softclips_CropKernelRGB_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height,
                                                    int offsetX, int offsetY, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGB_compress_rec709, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGB_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, float hc, float hr, float sf,
                                                      float sr) {
  return launchPixels(::Softclips_CropKernelRGB_compress_ACES_AP0, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGB_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, float hc, float hr, float sf,
                                                      float sr) {
  return launchPixels(::Softclips_CropKernelRGB_compress_ACES_AP1, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}

cudaError_t Softclips_CropKernelRGB_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_CropKernelRGB_compress_rec2020, width, height, src, srcWidth, dst, width, height,
                      offsetX, offsetY, hc, hr, sf, sr);
}
}  // namespace qv::colour
