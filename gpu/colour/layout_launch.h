#pragma once
// Launch side of the pixel layout kernels (layout.cu): the launch functions and
// the kernels themselves. The maths they run is in layout.h.
#include "device/compat.h"

namespace qv::colour {

// Origin of a window of `inner` pixels placed in `outer` pixels by an offset
// field (0 = start, 1 = end): trunc((outer - inner) * field + 0.499), clamped
// into [0, outer - inner] (0 when the window does not fit or the field is NaN).
int windowOrigin(int outer, int inner, float field);

// Cuts a width x height window out of an RGBA-working image of srcWidth x
// srcHeight pixels (channels floats a pixel, also the stride of dst), at the
// origin the offset fields give. Returns cudaErrorInvalidValue without
// launching when the window does not fit in the source; otherwise the
// launch status.
cudaError_t launchCropRGBA(const float* src, int srcWidth, int srcHeight, float* dst, int width, int height,
                           float offsetFieldX, float offsetFieldY, int channels, int inputGamut);

// Places a width x height image into a frame of frameWidth x frameHeight
// pixels (channels floats a pixel in both): clears the whole frame to 0 (all
// channels) and copies the image to the origin the offset fields give.
// Returns cudaErrorInvalidValue without touching the frame when the image
// does not fit in it; otherwise the first failing status of the clear and
// the launch.
cudaError_t launchPadRGBA(const float* src, float* frame, int width, int height, int frameWidth, int frameHeight,
                          float offsetFieldX, float offsetFieldY, int channels);

}  // namespace qv::colour

// ---- Kernels (layout.cu) ----
// Widen and narrow: dst RGBA = (R, G, B, 0); dst RGB = R, G, B of src RGBA.
__global__ void RGB_RGBA_Kernel(const float* src, float* dst, int width, int height);
__global__ void RGBA_RGB_Kernel(const float* src, float* dst, int width, int height);

// One float a pixel: dst[(y * width + x) * channels] = src[same index]. Used
// with src and dst two floats of the same pixel of one buffer.
__global__ void CopyY(const float* src, float* dst, int width, int height, int channels);

// Whole pixels between two images of the same layout.
__global__ void CopyRGBAKernel(const float* src, float* dst, int width, int height);
__global__ void CopyRGBKernel(const float* src, float* dst, int width, int height);

// Split into planes.
__global__ void src_RGBA_Kernel(int width, int height, const float* src, float* R, float* G, float* B, float* A);
__global__ void src_RGBA_Kernel_RGB(int width, int height, const float* src, float* R, float* G, float* B,
                                    int channels);
__global__ void src_RGB_Kernel(int width, int height, const float* src, float* R, float* G, float* B);

// Merge planes.
__global__ void RGBA_src_Kernel(int width, int height, float* dst, const float* R, const float* G, const float* B,
                                const float* A);
__global__ void RGB_src_Kernel(int width, int height, float* dst, const float* R, const float* G, const float* B);

// In place: planes R, G, B become Y, Co, Cg.
__global__ void RGB_RGB_Kernel_Y(int width, int height, float* P0, float* P1, float* P2);

// Merge Y, Co, Cg (and alpha) planes into RGB(A) pixels.
__global__ void Y_RGBA_src_Kernel(int width, int height, float* dst, const float* Y, const float* Co,
                                  const float* Cg, const float* A);
__global__ void Y_RGB_src_Kernel(int width, int height, float* dst, const float* Y, const float* Co,
                                 const float* Cg);

// Crop: dst pixel (x, y) of a width x height image = src pixel
// (x + offsetX, y + offsetY) of an image srcWidth wide. The last argument is
// not used. The caller keeps the window inside the source.
__global__ void CropKernelRGBA(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                               int offsetY, int channels, int inputGamut);
__global__ void CropKernelRGB(const float* src, int srcWidth, float* dst, int width, int height, int offsetX,
                              int offsetY, int channels, int inputGamut);

// Pad: src pixel (x, y) of a width x height image goes to dst pixel
// (x + offsetX, y + offsetY) of an image dstWidth wide. Height comes first.
// The caller keeps the window inside the destination.
__global__ void Pad2DArrayRGBA(const float* src, float* dst, int height, int width, int dstWidth, int channels,
                               int offsetX, int offsetY);
__global__ void Pad2DArrayRGB(const float* src, float* dst, int height, int width, int dstWidth, int channels,
                              int offsetX, int offsetY);
