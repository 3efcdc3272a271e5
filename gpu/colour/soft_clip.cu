// Soft-clip kernels: the soft clip of soft_clip.h fused with what the render
// pipelines need at the same point of the frame: taking the source region out
// of the frame (Crop), an exposure gain (_lin_gam), and luma range
// compression (luma_range.h) in one of the four linear working spaces,
// Rec.709, ACES AP0, ACES AP1 and Rec.2020, with the luma weights of that
// space (the full rows, or the short ones where noted). None of them decodes
// or encodes a transfer curve.
//
// Per pixel: gain (R, G, B times gain), soft clip, luma and compression,
// store; the kernels into the grain planes pass a luma at or below 0
// unchanged, the others black it. Interleaved pixels start at
// (pixel index) * stride; planes are indexed y * width + x. In-place kernels
// leave every float after the third alone; in/out and crop kernels copy the
// fourth float of a four-float pixel.
// The int after the pixel stride in some parameter lists is the input option
// that every caller passes; nothing reads it.
//
// A kernel that takes the pixel stride as an argument copies the fourth float
// only when the stride is at least 4: with a stride of 3 that float would be
// the next pixel's red (and past the end of the image at the last pixel).
#include "gpu/colour/luma_range.h"
#include "gpu/colour/pixel.h"
#include "gpu/colour/soft_clip.h"
#include "gpu/colour/soft_clip_launch.h"
#include "gpu/common/geometry.h"

namespace {

using namespace qv::colour;
using qv::threadX;
using qv::threadY;

struct Controls {
  float hc, hr, sf, sr;
};

// The four working spaces' luma rows; none: no compression.
enum class Weights { None, Rec709, Rec709Short, AcesAp0, AcesAp1, Rec2020, Rec2020Short };

// The luma row of a working space; none: no compression.
__device__ __forceinline__ float3 lumaRow(Weights w) {
  switch (w) {
    case Weights::Rec709: return kLumaRec709;
    case Weights::Rec709Short: return kLumaRec709Short;
    case Weights::AcesAp0: return kLumaAcesAp0;
    case Weights::AcesAp1: return kLumaAcesAp1;
    case Weights::Rec2020: return kLumaRec2020;
    default: return kLumaRec2020Short;
  }
}

// Gain, soft clip and compression; into the grain planes (intoPlanes) the
// compression passes a luma at or below 0 unchanged, elsewhere it blacks it.
__device__ __forceinline__ float3 clipPixel(float3 c, float gain, Controls k, Weights w, bool intoPlanes = false) {
  c = make_float3(c.x * gain, c.y * gain, c.z * gain);
  c = softClip(c, k.hc, k.hr, k.sf, k.sr);
  if (w == Weights::None) return c;
  const float y = dot3(lumaRow(w), c);
  return intoPlanes ? grainPlaneCompress(c, y) : lumaRangeCompress(c, y);
}

// In place over pixels of `stride` floats.
__device__ __forceinline__ void clipInPlace(float* image, int width, int height, int stride, Controls k, Weights w) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  float* p = image + (y * width + x) * stride;
  storeRGB(p, clipPixel(loadRGB(p), 1.0f, k, w));
}

// From the window at (offsetX, offsetY) of an image srcWidth pixels wide
// into an image width pixels wide (the whole image when srcWidth is width
// and the offsets are 0); the fourth float copied when copyAlpha.
__device__ __forceinline__ void clipCrop(const float* src, int srcWidth, float* dst, int width, int height,
                                         int offsetX, int offsetY, int stride, bool copyAlpha, float gain,
                                         Controls k, Weights w) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int s = ((y + offsetY) * srcWidth + (x + offsetX)) * stride;
  const int d = (y * width + x) * stride;
  storeRGB(dst + d, clipPixel(loadRGB(src + s), gain, k, w));
  if (copyAlpha) dst[d + 3] = src[s + 3];
}

// Interleaved pixels of `channels` floats into planes (and the fourth float
// into A when there is one).
__device__ __forceinline__ void clipToPlanes(const float* src, float* R, float* G, float* B, float* A, int width,
                                             int height, int channels, Controls k, Weights w) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  const int p = i * channels;
  storePlanes(R, G, B, i, clipPixel(loadRGB(src + p), 1.0f, k, w, true));
  if (A != nullptr && channels >= 4) A[i] = src[p + 3];
}

}  // namespace

// clang-format off
// ---- In place, four floats a pixel, full weights ----
__global__ void Softclips_compress_rec709(float* image, int width, int height, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, 4, {hc, hr, sf, sr}, Weights::Rec709); }
__global__ void Softclips_compress_ACES_AP0(float* image, int width, int height, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, 4, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Softclips_compress_ACES_AP1(float* image, int width, int height, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, 4, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Softclips_compress_rec2020(float* image, int width, int height, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, 4, {hc, hr, sf, sr}, Weights::Rec2020); }

// ---- In place, `channels` floats a pixel, full weights ----
__global__ void Lin_rec709_soft_clip_compress(float* image, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, channels, {hc, hr, sf, sr}, Weights::Rec709); }
__global__ void Lin_ACES_AP0_soft_clip_compress(float* image, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, channels, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Lin_ACES_AP1_soft_clip_compress(float* image, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, channels, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Lin_rec2020_soft_clip_compress(float* image, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipInPlace(image, width, height, channels, {hc, hr, sf, sr}, Weights::Rec2020); }

// ---- Interleaved to planes, full weights ----
__global__ void Lin_rec709_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, A, width, height, channels, {hc, hr, sf, sr}, Weights::Rec709); }
__global__ void Lin_ACES_AP0_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, A, width, height, channels, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Lin_ACES_AP1_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, A, width, height, channels, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Lin_rec2020_soft_clip_compress_RGBA(const float* src, float* R, float* G, float* B, float* A, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, A, width, height, channels, {hc, hr, sf, sr}, Weights::Rec2020); }
__global__ void Lin_rec709_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, nullptr, width, height, channels, {hc, hr, sf, sr}, Weights::Rec709); }
__global__ void Lin_ACES_AP0_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, nullptr, width, height, channels, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Lin_ACES_AP1_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, nullptr, width, height, channels, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Lin_rec2020_soft_clip_compress_RGB(const float* src, float* R, float* G, float* B, int width, int height, int channels, int, float hc, float hr, float sf, float sr) { clipToPlanes(src, R, G, B, nullptr, width, height, channels, {hc, hr, sf, sr}, Weights::Rec2020); }

// ---- In/out, whole image, short weights (four floats a pixel, alpha copied; the RGB twins three) ----
__global__ void Softclips_RGBA_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::Rec709Short); }
__global__ void Softclips_RGBA_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Softclips_RGBA_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Softclips_RGBA_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::Rec2020Short); }
__global__ void Softclips_RGB_rec709_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::Rec709Short); }
__global__ void Softclips_RGB_ACES_AP0_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Softclips_RGB_ACES_AP1_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Softclips_RGB_rec2020_compress(const float* src, float* dst, int width, int height, float hc, float hr, float sf, float sr) { clipCrop(src, width, dst, width, height, 0, 0, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::Rec2020Short); }

// ---- Crop, `channels` floats a pixel, no compression ----
__global__ void Softclips_CropKernelRGBA(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, int channels, int, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, channels, channels >= 4, 1.0f, {hc, hr, sf, sr}, Weights::None); }
__global__ void Softclips_CropKernelRGBA_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, int channels, int, float hc, float hr, float sf, float sr, float gain) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, channels, channels >= 4, gain, {hc, hr, sf, sr}, Weights::None); }
__global__ void Softclips_CropKernelRGB(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, int channels, int, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, channels, false, 1.0f, {hc, hr, sf, sr}, Weights::None); }

// ---- Crop and compress, four floats a pixel (the RGB twins three): short weights, full with gain ----
__global__ void Softclips_CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::Rec709Short); }
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Softclips_CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, 1.0f, {hc, hr, sf, sr}, Weights::Rec2020Short); }
__global__ void Softclips_CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr, float gain) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, gain, {hc, hr, sf, sr}, Weights::Rec709); }
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr, float gain) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, gain, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr, float gain) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, gain, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Softclips_CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr, float gain) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 4, true, gain, {hc, hr, sf, sr}, Weights::Rec2020); }
__global__ void Softclips_CropKernelRGB_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::Rec709Short); }
__global__ void Softclips_CropKernelRGB_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp0); }
__global__ void Softclips_CropKernelRGB_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::AcesAp1); }
__global__ void Softclips_CropKernelRGB_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float hc, float hr, float sf, float sr) { clipCrop(src, srcWidth, dst, width, height, offsetX, offsetY, 3, false, 1.0f, {hc, hr, sf, sr}, Weights::Rec2020Short); }
// clang-format on
