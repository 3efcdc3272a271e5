// Launch side of the colour-space conversion kernels.
#include "gpu/colour/colour_space_launch.h"

#include "gpu/colour/pixel.h"

namespace qv::colour {

cudaError_t ColorSpace_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut) {
  return launchPixels(::ColorSpace_LAB, width, height, frame, acc, width, height, channels, inputGamut);
}

cudaError_t ColorSpace_LAB_softclips(float* frame, float* acc, int width, int height, int channels, int inputGamut,
                                     float hc, float hr, float sf, float sr) {
  return launchPixels(::ColorSpace_LAB_softclips, width, height, frame, acc, width, height, channels, inputGamut, hc,
                      hr, sf, sr);
}

cudaError_t ColorSpace_Linear_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut) {
  return launchPixels(::ColorSpace_Linear_LAB, width, height, frame, acc, width, height, channels, inputGamut);
}

cudaError_t LAB_Colorspace(float* frame, int width, int height, int channels, int inputGamut) {
  return launchPixels(::LAB_Colorspace, width, height, frame, width, height, channels, inputGamut);
}

cudaError_t LAB_Colorspace_RGB(float* lab, float* R, float* G, float* B, int width, int height, int channels,
                               int inputGamut) {
  return launchPixels(::LAB_Colorspace_RGB, width, height, lab, R, G, B, width, height, channels, inputGamut);
}

cudaError_t LAB_Colorspace_RGBA(float* lab, float* R, float* G, float* B, float* A, int width, int height, int channels,
                                int inputGamut) {
  return launchPixels(::LAB_Colorspace_RGBA, width, height, lab, R, G, B, A, width, height, channels, inputGamut);
}

cudaError_t LAB_Linear_Colorspace(float* frame, int width, int height, int channels, int inputGamut) {
  return launchPixels(::LAB_Linear_Colorspace, width, height, frame, width, height, channels, inputGamut);
}

cudaError_t LAB_Linear_Colorspace_RGB_Kernel(float* lab, float* R, float* G, float* B, int width, int height,
                                             int channels, int inputGamut) {
  return launchPixels(::LAB_Linear_Colorspace_RGB_Kernel, width, height, lab, R, G, B, width, height, channels,
                      inputGamut);
}

cudaError_t LAB_Linear_Colorspace_RGBA_Kernel(float* lab, float* R, float* G, float* B, float* A, int width, int height,
                                              int channels, int inputGamut) {
  return launchPixels(::LAB_Linear_Colorspace_RGBA_Kernel, width, height, lab, R, G, B, A, width, height, channels,
                      inputGamut);
}

cudaError_t LAB_Linear_Colorspace_in_out(const float* lab, float* out, int width, int height, int channels,
                                         int inputGamut) {
  return launchPixels(::LAB_Linear_Colorspace_in_out, width, height, lab, out, width, height, channels, inputGamut);
}

cudaError_t LAB_XYZ_compress_RGB(const float* lab, float* R, float* G, float* B, int width, int height, int channels,
                                 int inputGamut) {
  return launchPixels(::LAB_XYZ_compress_RGB, width, height, lab, R, G, B, width, height, channels, inputGamut);
}

cudaError_t LAB_XYZ_compress_RGBA(const float* lab, float* R, float* G, float* B, float* A, int width, int height,
                                  int channels, int inputGamut) {
  return launchPixels(::LAB_XYZ_compress_RGBA, width, height, lab, R, G, B, A, width, height, channels, inputGamut);
}

cudaError_t XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height, int channels,
                             int inputGamut) {
  return launchPixels(::XYZ_compress_RGB, width, height, in, R, G, B, width, height, channels, inputGamut);
}

cudaError_t XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                              int channels, int inputGamut) {
  return launchPixels(::XYZ_compress_RGBA, width, height, in, R, G, B, A, width, height, channels, inputGamut);
}

cudaError_t Softclips_XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height,
                                       int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_XYZ_compress_RGB, width, height, in, R, G, B, width, height, channels, inputGamut, hc,
                      hr, sf, sr);
}

cudaError_t Softclips_XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                                        int channels, int inputGamut, float hc, float hr, float sf, float sr) {
  return launchPixels(::Softclips_XYZ_compress_RGBA, width, height, in, R, G, B, A, width, height, channels, inputGamut,
                      hc, hr, sf, sr);
}

cudaError_t RGB_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                              int channels, int inputGamut) {
  return launchPixels(::RGB_compress_RGBA, width, height, in, R, G, B, A, width, height, channels, inputGamut);
}

cudaError_t RGB_expand_RGB(float* out, const float* R, const float* G, const float* B, int width, int height,
                           int channels, int inputGamut) {
  return launchPixels(::RGB_expand_RGB, width, height, out, R, G, B, width, height, channels, inputGamut);
}

cudaError_t RGB_expand_RGBA(float* out, const float* R, const float* G, const float* B, const float* A, int width,
                            int height, int channels, int inputGamut) {
  return launchPixels(::RGB_expand_RGBA, width, height, out, R, G, B, A, width, height, channels, inputGamut);
}

cudaError_t Y_RGB_expand_RGB(float* out, const float* Y, const float* Co, const float* Cg, int width, int height,
                             int channels, int inputGamut) {
  return launchPixels(::Y_RGB_expand_RGB, width, height, out, Y, Co, Cg, width, height, channels, inputGamut);
}

cudaError_t Y_RGB_expand_RGBA(float* out, const float* Y, const float* Co, const float* Cg, const float* A, int width,
                              int height, int channels, int inputGamut) {
  return launchPixels(::Y_RGB_expand_RGBA, width, height, out, Y, Co, Cg, A, width, height, channels, inputGamut);
}

}  // namespace qv::colour
