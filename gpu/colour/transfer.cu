// Transfer kernels: whole frames between the source's own encoding, scene-
// linear light and planar LogC4 (ARRI LogC4 codes, linear 469.8 at 1.0).
// Each thread handles one pixel of the output: bounds test, load, the
// curve of gpu/colour/transfer.h (after the soft clip of
// gpu/colour/soft_clip.h where the name says so), store. Interleaved
// pixels start at (y * width + x) * channels; planes are indexed
// y * width + x; alpha is copied where a kernel has a separate output and
// left alone in place. The RGBA kernels read and write the fourth float only
// when the pixel has one (channels of 4 or more): with a stride of 3 it would
// be the next pixel's red, and past the end of the image at the last pixel;
// given three floats a pixel they act as their RGB twins.
//
// Forms: the decode kernels carry the 46-case decode (the in-place and the
// plain crop kernel take index 3 as an identity; the in-place kernel
// saturates PQ code values), To_Log_Kernel and To_Log_Kernel_in_out the
// 46-case encode with PQ results saturated (in place index 3 is an
// identity), To_Log_RGBA_Kernel the 49-case encode. The two 46-case encodes
// differ only at PLogLin, as the decodes they invert do; neither saturates
// the linear light it encodes, which for PQ goes on above 1 (the code of
// 1,000 cd/m2, 0.7518, decodes to 1; code 1 to 6.8). The 46-case forms
// take options 46 to 48 with the 49-case curves. Each RGB kernel carries the
// form of its RGBA twin.
#include "gpu/colour/layout.h"
#include "gpu/colour/pixel.h"
#include "gpu/colour/soft_clip.h"
#include "gpu/colour/transfer.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/common/geometry.h"

namespace {

using namespace qv;
using namespace qv::colour;

constexpr unsigned kToLinearInPlace = kDecode46 | kPLogLinIdentity | kPqSaturateInput;
constexpr unsigned kToLinear = kDecode46;
constexpr unsigned kCropToLinear = kDecode46 | kPLogLinIdentity;
constexpr unsigned kToLogInPlace = kEncode46 | kPLogLinIdentity | kPqSaturateResult;
constexpr unsigned kToLogInOut = kEncode46 | kPqSaturateResult;
constexpr unsigned kToLogPlanes = kEncode49;

struct SoftClipControls {
  bool on;
  float hc, hr, sf, sr;
};
__device__ __forceinline__ SoftClipControls noSoftClip() { return {false, 1.0f, 1.0f, 0.0f, 0.0f}; }

// One interleaved pixel decoded from src[s] into dst[d], after an optional
// soft clip; alpha copied when Alpha.
template <unsigned Form, bool Alpha>
__device__ __forceinline__ void decodePixel(const float* src, int s, float* dst, int d, int channels, int curve,
                                            SoftClipControls clip) {
  float3 c = loadRGB(src + s);
  if (clip.on) c = softClip(c, clip.hc, clip.hr, clip.sf, clip.sr);
  storeRGB(dst + d, transferToLinear<Form>(c, curve));
  if (Alpha && channels >= 4) dst[d + 3] = src[s + 3];
}

template <unsigned Form, bool Alpha>
__device__ __forceinline__ void decodeCrop(const float* src, int srcWidth, float* dst, int width, int height,
                                           int offsetX, int offsetY, int channels, int curve,
                                           SoftClipControls clip) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  decodePixel<Form, Alpha>(src, ((y + offsetY) * srcWidth + (x + offsetX)) * channels, dst,
                           (y * width + x) * channels, channels, curve, clip);
}

template <unsigned Form>
__device__ __forceinline__ void decodeInPlace(float* image, int width, int height, int channels, int curve) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  if (transferIsIdentity<Form>(curve)) return;  // an identity keeps its bits
  float* p = image + (y * width + x) * channels;
  storeRGB(p, transferToLinear<Form>(loadRGB(p), curve));
}

template <unsigned Form>
__device__ __forceinline__ void encodeInPlace(float* image, int width, int height, int channels, int curve) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  if (transferIsIdentity<Form>(curve)) return;
  float* p = image + (y * width + x) * channels;
  storeRGB(p, transferToLog<Form>(loadRGB(p), curve));
}

template <unsigned Form, bool Alpha>
__device__ __forceinline__ void encodeInOut(const float* src, float* dst, int width, int height, int channels,
                                            int curve) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  storeRGB(dst + p, transferToLog<Form>(loadRGB(src + p), curve));
  if (Alpha && channels >= 4) dst[p + 3] = src[p + 3];
}

// Interleaved linear to LogC4 planes, after an optional soft clip.
template <bool Alpha>
__device__ __forceinline__ void linearToLogPlanes(const float* src, float* R, float* G, float* B, float* A,
                                                  int width, int height, int channels, SoftClipControls clip) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  const int p = i * channels;
  float3 c = loadRGB(src + p);
  if (clip.on) c = softClip(c, clip.hc, clip.hr, clip.sf, clip.sr);
  storePlanes(R, G, B, i, make_float3(logC4Encode(c.x), logC4Encode(c.y), logC4Encode(c.z)));
  if (Alpha && channels >= 4) A[i] = src[p + 3];
}

// LogC4 planes (R, G, B or Y, Co, Cg) to interleaved linear.
template <bool Alpha, bool YCoCg>
__device__ __forceinline__ void logPlanesToLinear(float* dst, const float* P0, const float* P1, const float* P2,
                                                  const float* A, int width, int height, int channels) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  const int p = i * channels;
  float3 c = loadPlanes(P0, P1, P2, i);
  if (YCoCg) c = yCoCgToRgb(c.x, c.y, c.z);
  storeRGB(dst + p, make_float3(logC4Decode(c.x), logC4Decode(c.y), logC4Decode(c.z)));
  if (Alpha && channels >= 4) dst[p + 3] = A[i];
}

}  // namespace

__global__ void To_Linear_Kernel_RGBA(float* image, int width, int height, int channels, int curve) {
  decodeInPlace<kToLinearInPlace>(image, width, height, channels, curve);
}

__global__ void To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height, int channels,
                                             int curve) {
  decodeCrop<kToLinear, true>(src, width, dst, width, height, 0, 0, channels, curve, noSoftClip());
}

__global__ void To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels,
                                            int curve) {
  decodeCrop<kToLinear, false>(src, width, dst, width, height, 0, 0, channels, curve, noSoftClip());
}

__global__ void CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                                int offsetX, int offsetY, int channels, int curve) {
  decodeCrop<kCropToLinear, true>(src, srcWidth, dst, width, height, offsetX, offsetY, channels, curve,
                                  noSoftClip());
}

__global__ void CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width, int height,
                                               int offsetX, int offsetY, int channels, int curve) {
  decodeCrop<kCropToLinear, false>(src, srcWidth, dst, width, height, offsetX, offsetY, channels, curve,
                                   noSoftClip());
}

__global__ void Softclips_CropKernelRGBA_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width,
                                                          int height, int offsetX, int offsetY, int channels,
                                                          int curve, float hc, float hr, float sf, float sr) {
  decodeCrop<kToLinear, true>(src, srcWidth, dst, width, height, offsetX, offsetY, channels, curve,
                              {true, hc, hr, sf, sr});
}

__global__ void Softclips_CropKernelRGB_To_Linear_Kernel(const float* src, int srcWidth, float* dst, int width,
                                                         int height, int offsetX, int offsetY, int channels,
                                                         int curve, float hc, float hr, float sf, float sr) {
  decodeCrop<kToLinear, false>(src, srcWidth, dst, width, height, offsetX, offsetY, channels, curve,
                               {true, hc, hr, sf, sr});
}

__global__ void Softclips_To_Linear_Kernel_RGBA_in_out(const float* src, float* dst, int width, int height,
                                                       int channels, int curve, float hc, float hr, float sf,
                                                       float sr) {
  decodeCrop<kToLinear, true>(src, width, dst, width, height, 0, 0, channels, curve, {true, hc, hr, sf, sr});
}

__global__ void Softclips_To_Linear_Kernel_RGB_in_out(const float* src, float* dst, int width, int height,
                                                      int channels, int curve, float hc, float hr, float sf,
                                                      float sr) {
  decodeCrop<kToLinear, false>(src, width, dst, width, height, 0, 0, channels, curve, {true, hc, hr, sf, sr});
}

__global__ void To_Log_Kernel(float* image, int width, int height, int channels, int curve) {
  encodeInPlace<kToLogInPlace>(image, width, height, channels, curve);
}

__global__ void To_Log_Kernel_RGB(float* image, int width, int height, int channels, int curve) {
  encodeInPlace<kToLogInPlace>(image, width, height, channels, curve);
}

__global__ void To_Log_Kernel_in_out(const float* src, float* dst, int width, int height, int channels, int curve) {
  encodeInOut<kToLogInOut, true>(src, dst, width, height, channels, curve);
}

__global__ void To_Log_Kernel_RGB_in_out(const float* src, float* dst, int width, int height, int channels,
                                         int curve) {
  encodeInOut<kToLogInOut, false>(src, dst, width, height, channels, curve);
}

__global__ void To_Log_RGBA_Kernel(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                                   int channels, int curve) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  const int p = i * channels;
  storePlanes(R, G, B, i, transferToLog<kToLogPlanes>(loadRGB(src + p), curve));
  if (channels >= 4) A[i] = src[p + 3];
}

__global__ void Clip_min_max(float* image, int width, int height, int channels, int curve) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  float* p = image + (y * width + x) * channels;
  const float3 c = loadRGB(p);
  storeRGB(p, make_float3(clipMinMax(c.x, curve), clipMinMax(c.y, curve), clipMinMax(c.z, curve)));
}

__global__ void Linear_to_RGBA_log(const float* src, float* R, float* G, float* B, float* A, int width, int height,
                                   int channels) {
  linearToLogPlanes<true>(src, R, G, B, A, width, height, channels, noSoftClip());
}

__global__ void Linear_to_RGB_log(const float* src, float* R, float* G, float* B, int width, int height,
                                  int channels) {
  linearToLogPlanes<false>(src, R, G, B, nullptr, width, height, channels, noSoftClip());
}

__global__ void Linear_soft_clip_to_Log_RGBA(const float* src, float* R, float* G, float* B, float* A, int width,
                                             int height, int channels, float hc, float hr, float sf, float sr) {
  linearToLogPlanes<true>(src, R, G, B, A, width, height, channels, {true, hc, hr, sf, sr});
}

__global__ void Linear_soft_clip_to_Log_RGB(const float* src, float* R, float* G, float* B, int width, int height,
                                            int channels, float hc, float hr, float sf, float sr) {
  linearToLogPlanes<false>(src, R, G, B, nullptr, width, height, channels, {true, hc, hr, sf, sr});
}

__global__ void Log_RGBA_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B,
                                              const float* A, int width, int height, int channels) {
  logPlanesToLinear<true, false>(dst, R, G, B, A, width, height, channels);
}

__global__ void Log_RGB_to_Linear_src_Kernel(float* dst, const float* R, const float* G, const float* B, int width,
                                             int height, int channels) {
  logPlanesToLinear<false, false>(dst, R, G, B, nullptr, width, height, channels);
}

__global__ void Y_Log_RGBA_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg,
                                                const float* A, int width, int height, int channels) {
  logPlanesToLinear<true, true>(dst, Y, Co, Cg, A, width, height, channels);
}

__global__ void Y_Log_RGB_to_Linear_src_Kernel(float* dst, const float* Y, const float* Co, const float* Cg,
                                               int width, int height, int channels) {
  logPlanesToLinear<false, true>(dst, Y, Co, Cg, nullptr, width, height, channels);
}
