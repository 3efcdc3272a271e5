// Launch side of the fixed-gamut CIE L*a*b* kernels.
#include "gpu/colour/lab_launch.h"

#include "gpu/colour/pixel.h"

namespace qv::colour {

cudaError_t rec709_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::rec709_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t Lin_rec709_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::Lin_rec709_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t rec2020_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::rec2020_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t ACES_AP0_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::ACES_AP0_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t ACES_AP1_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::ACES_AP1_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t Lin_rec709_compress_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::Lin_rec709_compress_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t Lin_rec2020_compress_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::Lin_rec2020_compress_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t Lin_ACES_AP0_compress_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::Lin_ACES_AP0_compress_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t Lin_ACES_AP1_compress_LAB(float* image, float* acc, int width, int height, int channels) {
  return launchPixels(::Lin_ACES_AP1_compress_LAB, width, height, image, acc, width, height, channels);
}

cudaError_t Lin_rec709_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr,
                                     float sf, float sr) {
  return launchPixels(::Lin_rec709_soft_clip_LAB, width, height, image, acc, width, height, channels, hc, hr, sf, sr);
}

cudaError_t Lin_rec2020_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr,
                                      float sf, float sr) {
  return launchPixels(::Lin_rec2020_soft_clip_LAB, width, height, image, acc, width, height, channels, hc, hr, sf, sr);
}

cudaError_t Lin_ACES_AP0_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                       float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP0_soft_clip_LAB, width, height, image, acc, width, height, channels, hc, hr, sf, sr);
}

cudaError_t Lin_ACES_AP1_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                       float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP1_soft_clip_LAB, width, height, image, acc, width, height, channels, hc, hr, sf, sr);
}

cudaError_t Lin_rec709_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                              float hr, float sf, float sr) {
  return launchPixels(::Lin_rec709_soft_clip_compress_LAB, width, height, image, acc, width, height, channels, hc, hr,
                      sf, sr);
}

cudaError_t Lin_rec2020_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                               float hr, float sf, float sr) {
  return launchPixels(::Lin_rec2020_soft_clip_compress_LAB, width, height, image, acc, width, height, channels, hc, hr,
                      sf, sr);
}

cudaError_t Lin_ACES_AP0_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                                float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP0_soft_clip_compress_LAB, width, height, image, acc, width, height, channels, hc, hr,
                      sf, sr);
}

cudaError_t Lin_ACES_AP1_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc,
                                                float hr, float sf, float sr) {
  return launchPixels(::Lin_ACES_AP1_soft_clip_compress_LAB, width, height, image, acc, width, height, channels, hc, hr,
                      sf, sr);
}

cudaError_t LAB_Lin_rec709(float* image, int width, int height, int channels) {
  return launchPixels(::LAB_Lin_rec709, width, height, image, width, height, channels);
}

cudaError_t LAB_Lin_rec2020(float* image, int width, int height, int channels) {
  return launchPixels(::LAB_Lin_rec2020, width, height, image, width, height, channels);
}

cudaError_t LAB_ACES_AP0(float* image, int width, int height, int channels) {
  return launchPixels(::LAB_ACES_AP0, width, height, image, width, height, channels);
}

cudaError_t LAB_ACES_AP1(float* image, int width, int height, int channels) {
  return launchPixels(::LAB_ACES_AP1, width, height, image, width, height, channels);
}

cudaError_t LAB_Lin_rec709_expand(float* image, int width, int height, int channels) {
  return launchPixels(::LAB_Lin_rec709_expand, width, height, image, width, height, channels);
}

cudaError_t LAB_Lin_rec2020_expand(float* image, int width, int height, int channels) {
  return launchPixels(::LAB_Lin_rec2020_expand, width, height, image, width, height, channels);
}

cudaError_t expand_LAB_ACES_AP0(float* image, int width, int height, int channels) {
  return launchPixels(::expand_LAB_ACES_AP0, width, height, image, width, height, channels);
}

cudaError_t expand_LAB_ACES_AP1(float* image, int width, int height, int channels) {
  return launchPixels(::expand_LAB_ACES_AP1, width, height, image, width, height, channels);
}

cudaError_t Lab_Linear_to_RGBA_log(const float* source, float* planeR, float* planeG, float* planeB, float* planeA,
                                   int width, int height, int channels, int workingSpace) {
  return launchPixels(::Lab_Linear_to_RGBA_log, width, height, source, planeR, planeG, planeB, planeA, width, height,
                      channels, workingSpace);
}

cudaError_t Lab_Linear_to_RGB_log(const float* source, float* planeR, float* planeG, float* planeB, int width,
                                  int height, int channels, int workingSpace) {
  return launchPixels(::Lab_Linear_to_RGB_log, width, height, source, planeR, planeG, planeB, width, height, channels,
                      workingSpace);
}

}  // namespace qv::colour
