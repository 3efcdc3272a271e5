#pragma once
// Launch side of the colour-space conversion kernels (colour_space.cu), and
// the kernels.
//
// Each launch function has the name and parameter list of its kernel, runs
// it on the current device's default stream in 32 x 32 blocks over width x
// height, and returns the launch status (a zero or negative size launches
// nothing and returns the launch error).
//
// inputGamut is the InputGamut option index, 0 to 48; hc, hr, sf, sr are the
// soft-clip controls (gpu/colour/soft_clip.h); R, G, B, A (and Y, Co, Cg)
// are planes of width x height floats; interleaved pixels (frame, lab, in,
// out, acc) start at (y * width + x) * channels. What each computes is in
// gpu/colour/colour_space.h.
#include "device/compat.h"

namespace qv::colour {

cudaError_t ColorSpace_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut);
cudaError_t ColorSpace_LAB_softclips(float* frame, float* acc, int width, int height, int channels, int inputGamut,
                                     float hc, float hr, float sf, float sr);
cudaError_t ColorSpace_Linear_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut);
cudaError_t LAB_Colorspace(float* frame, int width, int height, int channels, int inputGamut);
cudaError_t LAB_Colorspace_RGB(float* lab, float* R, float* G, float* B, int width, int height, int channels,
                               int inputGamut);
cudaError_t LAB_Colorspace_RGBA(float* lab, float* R, float* G, float* B, float* A, int width, int height, int channels,
                                int inputGamut);
cudaError_t LAB_Linear_Colorspace(float* frame, int width, int height, int channels, int inputGamut);
cudaError_t LAB_Linear_Colorspace_RGB_Kernel(float* lab, float* R, float* G, float* B, int width, int height,
                                             int channels, int inputGamut);
cudaError_t LAB_Linear_Colorspace_RGBA_Kernel(float* lab, float* R, float* G, float* B, float* A, int width, int height,
                                              int channels, int inputGamut);
cudaError_t LAB_Linear_Colorspace_in_out(const float* lab, float* out, int width, int height, int channels,
                                         int inputGamut);
cudaError_t LAB_XYZ_compress_RGB(const float* lab, float* R, float* G, float* B, int width, int height, int channels,
                                 int inputGamut);
cudaError_t LAB_XYZ_compress_RGBA(const float* lab, float* R, float* G, float* B, float* A, int width, int height,
                                  int channels, int inputGamut);
cudaError_t XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height, int channels,
                             int inputGamut);
cudaError_t XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                              int channels, int inputGamut);
cudaError_t Softclips_XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height,
                                       int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t Softclips_XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                                        int channels, int inputGamut, float hc, float hr, float sf, float sr);
cudaError_t RGB_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                              int channels, int inputGamut);
cudaError_t RGB_expand_RGB(float* out, const float* R, const float* G, const float* B, int width, int height,
                           int channels, int inputGamut);
cudaError_t RGB_expand_RGBA(float* out, const float* R, const float* G, const float* B, const float* A, int width,
                            int height, int channels, int inputGamut);
cudaError_t Y_RGB_expand_RGB(float* out, const float* Y, const float* Co, const float* Cg, int width, int height,
                             int channels, int inputGamut);
cudaError_t Y_RGB_expand_RGBA(float* out, const float* Y, const float* Co, const float* Cg, const float* A, int width,
                              int height, int channels, int inputGamut);

}  // namespace qv::colour

// ---- Kernels (colour_space.cu) ----------------------------------------------

// Into L*a*b*, in place; the accumulator's first float of each pixel set to 0.
__global__ void ColorSpace_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut);
__global__ void ColorSpace_LAB_softclips(float* frame, float* acc, int width, int height, int channels, int inputGamut,
                                         float hc, float hr, float sf, float sr);
__global__ void ColorSpace_Linear_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut);

// Out of L*a*b* to code values: in place, or into three or four planes.
__global__ void LAB_Colorspace(float* frame, int width, int height, int channels, int inputGamut);
__global__ void LAB_Colorspace_RGB(float* lab, float* R, float* G, float* B, int width, int height, int channels,
                                   int inputGamut);
__global__ void LAB_Colorspace_RGBA(float* lab, float* R, float* G, float* B, float* A, int width, int height,
                                    int channels, int inputGamut);

// Out of L*a*b* to linear light: in place, into planes, or into an interleaved copy.
__global__ void LAB_Linear_Colorspace(float* frame, int width, int height, int channels, int inputGamut);
__global__ void LAB_Linear_Colorspace_RGB_Kernel(float* lab, float* R, float* G, float* B, int width, int height,
                                                 int channels, int inputGamut);
__global__ void LAB_Linear_Colorspace_RGBA_Kernel(float* lab, float* R, float* G, float* B, float* A, int width,
                                                  int height, int channels, int inputGamut);
__global__ void LAB_Linear_Colorspace_in_out(const float* lab, float* out, int width, int height, int channels,
                                             int inputGamut);

// Into luma-range-compressed linear planes: from L*a*b*, from code values (after
// an optional soft clip of the code values), or from linear values.
__global__ void LAB_XYZ_compress_RGB(const float* lab, float* R, float* G, float* B, int width, int height,
                                     int channels, int inputGamut);
__global__ void LAB_XYZ_compress_RGBA(const float* lab, float* R, float* G, float* B, float* A, int width, int height,
                                      int channels, int inputGamut);
__global__ void XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height, int channels,
                                 int inputGamut);
__global__ void XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                                  int channels, int inputGamut);
__global__ void Softclips_XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height,
                                           int channels, int inputGamut, float hc, float hr, float sf, float sr);
__global__ void Softclips_XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width,
                                            int height, int channels, int inputGamut, float hc, float hr, float sf,
                                            float sr);
__global__ void RGB_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height,
                                  int channels, int inputGamut);

// Compressed planes (R, G, B or the YCoCg planes Y, Co, Cg) expanded and
// encoded into an interleaved image.
__global__ void RGB_expand_RGB(float* out, const float* R, const float* G, const float* B, int width, int height,
                               int channels, int inputGamut);
__global__ void RGB_expand_RGBA(float* out, const float* R, const float* G, const float* B, const float* A, int width,
                                int height, int channels, int inputGamut);
__global__ void Y_RGB_expand_RGB(float* out, const float* Y, const float* Co, const float* Cg, int width, int height,
                                 int channels, int inputGamut);
__global__ void Y_RGB_expand_RGBA(float* out, const float* Y, const float* Co, const float* Cg, const float* A,
                                  int width, int height, int channels, int inputGamut);
