// Exposure and highlights/shadows kernels, one thread a pixel, on the first
// three floats of interleaved pixels of `channels` floats (p = (y * width +
// x) * channels), planes indexed y * width + x.
//  - exposure_log: R, G, B + amount, clamped to [0, 1] (log inputs);
//  - exposure_linear_gamma: R, G, B x amount, clamped to [0, 469.8] (linear
//    and gamma inputs); both clamps send NaN to 0 (exposure.h);
//  - highlights_shadows_*: the soft clip of soft_clip.h alone.
// In place kernels leave the fourth float alone; in/out and planar kernels
// copy it when the pixel has one (channels of 4 or more), so a three-float
// image is never read or written past its own pixel.
// The int after `channels` in the highlights/shadows kernels is the input
// option that every caller passes; nothing reads it.
#include "gpu/colour/exposure.h"
#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/pixel.h"
#include "gpu/colour/soft_clip.h"
#include "gpu/common/geometry.h"

namespace {

using namespace qv::colour;
using qv::threadX;
using qv::threadY;

enum class Exposure { Log, LinearGamma };

__device__ __forceinline__ float3 expose(float3 c, float amount, Exposure mode) {
  if (mode == Exposure::Log)
    return make_float3(exposureLog(c.x, amount), exposureLog(c.y, amount), exposureLog(c.z, amount));
  return make_float3(exposureLinearGamma(c.x, amount), exposureLinearGamma(c.y, amount),
                     exposureLinearGamma(c.z, amount));
}

__device__ __forceinline__ void exposeInOut(const float* src, float* dst, int width, int height, float amount,
                                            int channels, Exposure mode) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  storeRGB(dst + p, expose(loadRGB(src + p), amount, mode));
  if (dst != src && channels >= 4) dst[p + 3] = src[p + 3];
}

__device__ __forceinline__ void clipInOut(const float* src, float* dst, int width, int height, int channels, float hc,
                                          float hr, float sf, float sr) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  storeRGB(dst + p, softClip(loadRGB(src + p), hc, hr, sf, sr));
  if (dst != src && channels >= 4) dst[p + 3] = src[p + 3];
}

__device__ __forceinline__ void clipToPlanes(const float* src, float* R, float* G, float* B, float* A, int width,
                                             int height, int channels, float hc, float hr, float sf, float sr) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  const int p = i * channels;
  storePlanes(R, G, B, i, softClip(loadRGB(src + p), hc, hr, sf, sr));
  if (A != nullptr && channels >= 4) A[i] = src[p + 3];
}

}  // namespace

__global__ void exposure_log(float* image, int width, int height, float amount, int channels) {
  exposeInOut(image, image, width, height, amount, channels, Exposure::Log);
}

__global__ void exposure_linear_gamma(float* image, int width, int height, float amount, int channels) {
  exposeInOut(image, image, width, height, amount, channels, Exposure::LinearGamma);
}

__global__ void exposure_log_in_out(const float* src, float* dst, int width, int height, float amount, int channels) {
  exposeInOut(src, dst, width, height, amount, channels, Exposure::Log);
}

__global__ void exposure_linear_gamma_in_out(const float* src, float* dst, int width, int height, float amount,
                                             int channels) {
  exposeInOut(src, dst, width, height, amount, channels, Exposure::LinearGamma);
}

__global__ void highlights_shadows_Kernel(float* image, int width, int height, int channels, int, float hc, float hr,
                                          float sf, float sr) {
  clipInOut(image, image, width, height, channels, hc, hr, sf, sr);
}

__global__ void highlights_shadows_Kernel_in_out(const float* src, float* dst, int width, int height, int channels, int,
                                                 float hc, float hr, float sf, float sr) {
  clipInOut(src, dst, width, height, channels, hc, hr, sf, sr);
}

__global__ void highlights_shadows_Kernel_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                               int height, int channels, int, float hc, float hr, float sf, float sr) {
  clipToPlanes(src, R, G, B, A, width, height, channels, hc, hr, sf, sr);
}

__global__ void highlights_shadows_Kernel_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                              int channels, int, float hc, float hr, float sf, float sr) {
  clipToPlanes(src, R, G, B, nullptr, width, height, channels, hc, hr, sf, sr);
}
