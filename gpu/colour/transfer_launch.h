#pragma once
// Launch side of the transfer kernels (transfer.cu), and the kernels.
//
// Each launch function has the name and parameter list of its kernel, runs
// it on the current device's default stream in 32 x 32 blocks over the
// output's width x height, and returns the launch status (a zero or negative
// size launches nothing and returns the launch error).
//
// curve is the InputGamut option index; hc, hr, sf, sr are the soft-clip
// controls (gpu/colour/soft_clip.h); R, G, B, A are planes of width x height
// floats, interleaved pixels start at (y * width + x) * channels; the crop
// kernels read the window at (offsetX, offsetY) of an image srcWidth pixels
// wide, which the caller keeps inside that image.
#include "device/compat.h"

namespace qv::colour {

cudaError_t To_Linear_Kernel_RGBA(float* image, int width, int height, int channels, int curve);
cudaError_t To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height, int channels, int curve);
cudaError_t To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels, int curve);
cudaError_t CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                            int offsetX, int offsetY, int channels, int curve);
cudaError_t CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                           int offsetX, int offsetY, int channels, int curve);
cudaError_t Softclips_CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                                      int offsetX, int offsetY, int channels, int curve, float hc,
                                                      float hr, float sf, float sr);
cudaError_t Softclips_CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                                     int offsetX, int offsetY, int channels, int curve, float hc,
                                                     float hr, float sf, float sr);
cudaError_t Softclips_To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height, int channels,
                                                   int curve, float hc, float hr, float sf, float sr);
cudaError_t Softclips_To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels,
                                                  int curve, float hc, float hr, float sf, float sr);
cudaError_t To_Log_Kernel(float* image, int width, int height, int channels, int curve);
cudaError_t To_Log_Kernel_RGB(float* image, int width, int height, int channels, int curve);
cudaError_t To_Log_Kernel_in_out(const float* src, float* dst, int width, int height, int channels, int curve);
cudaError_t To_Log_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels, int curve);
cudaError_t To_Log_RGBA_Kernel(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                               int channels, int curve);
cudaError_t Clip_min_max(float* image, int width, int height, int channels, int curve);
cudaError_t Linear_to_RGBA_log(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                               int channels);
cudaError_t Linear_to_RGB_log(const float* src, float* R, float* G, float* B, int width, int height, int channels);
cudaError_t Linear_soft_clip_to_Log_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                         int height, int channels, float hc, float hr, float sf, float sr);
cudaError_t Linear_soft_clip_to_Log_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                        int channels, float hc, float hr, float sf, float sr);
cudaError_t Log_RGBA_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B, const float* A,
                                          int width, int height, int channels);
cudaError_t Log_RGB_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B, int width,
                                         int height, int channels);
cudaError_t Y_Log_RGBA_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg,
                                            const float* A, int width, int height, int channels);
cudaError_t Y_Log_RGB_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg, int width,
                                           int height, int channels);

}  // namespace qv::colour

// ---- Kernels (transfer.cu) ------------------------------------------------

// Decode to scene-linear (46-case decode form).
__global__ void To_Linear_Kernel_RGBA(float* image, int width, int height, int channels, int curve);
__global__ void To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height, int channels,
                                             int curve);
__global__ void To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels,
                                            int curve);
__global__ void CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                                int offsetX, int offsetY, int channels, int curve);
__global__ void CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                               int offsetX, int offsetY, int channels, int curve);
__global__ void Softclips_CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width,
                                                          int height, int offsetX, int offsetY, int channels, int curve,
                                                          float hc, float hr, float sf, float sr);
__global__ void Softclips_CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width,
                                                         int height, int offsetX, int offsetY, int channels, int curve,
                                                         float hc, float hr, float sf, float sr);
__global__ void Softclips_To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height,
                                                       int channels, int curve, float hc, float hr, float sf, float sr);
__global__ void Softclips_To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels,
                                                      int curve, float hc, float hr, float sf, float sr);

// Encode from scene-linear (46-case encode form, To_Log_RGBA_Kernel 49-case).
__global__ void To_Log_Kernel(float* image, int width, int height, int channels, int curve);
__global__ void To_Log_Kernel_RGB(float* image, int width, int height, int channels, int curve);
__global__ void To_Log_Kernel_in_out(const float* src, float* dst, int width, int height, int channels, int curve);
__global__ void To_Log_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels, int curve);
__global__ void To_Log_RGBA_Kernel(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                                   int channels, int curve);

// Per-curve clip before the N-Log path.
__global__ void Clip_min_max(float* image, int width, int height, int channels, int curve);

// Planar LogC4.
__global__ void Linear_to_RGBA_log(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                                   int channels);
__global__ void Linear_to_RGB_log(const float* src, float* R, float* G, float* B, int width, int height, int channels);
__global__ void Linear_soft_clip_to_Log_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                             int height, int channels, float hc, float hr, float sf, float sr);
__global__ void Linear_soft_clip_to_Log_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                            int channels, float hc, float hr, float sf, float sr);
__global__ void Log_RGBA_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B,
                                              const float* A, int width, int height, int channels);
__global__ void Log_RGB_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B, int width,
                                             int height, int channels);
__global__ void Y_Log_RGBA_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg,
                                                const float* A, int width, int height, int channels);
__global__ void Y_Log_RGB_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg, int width,
                                               int height, int channels);
