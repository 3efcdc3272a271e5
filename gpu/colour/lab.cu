// Fixed-gamut CIE L*a*b* kernels: the linear working spaces (Rec.709,
// ACES AP0, ACES AP1, Rec.2020) into normalised L*a*b* and back, in place,
// for the band sharpening; the conversions are in gpu/colour/lab.h.
//
// Forward kernels: optional soft clip (gpu/colour/soft_clip.h), optional luma
// range compression with the space's weights, the conversion; they write 0
// into the first float of the pixel in the accumulator and touch no other
// float of it. Inverse kernels: the conversion back, optional luma range
// expansion with the same weights. The fourth float of a pixel is left as it
// is. Pixels start at (y * width + x) * channels.
//
// The log-plane kernels convert back by the working space given at run time
// and write ARRI LogC4 codes of the linear values (no clamp, as the direct
// path's Linear_to_RGBA_log writes them) into planes y * width + x, the
// form in which the grain compositing decodes them; the RGBA kernel copies
// the fourth float (when the pixel has one) to the A plane. For an option
// that is not a linear working space they write nothing.
#include "gpu/colour/lab.h"
#include "gpu/colour/lab_launch.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/pixel.h"
#include "gpu/colour/soft_clip.h"
#include "gpu/colour/transfer.h"
#include "gpu/common/geometry.h"

namespace {

using namespace qv;
using namespace qv::colour;

constexpr int kRec709 = kWorkingRec709;
constexpr int kAp0 = kWorkingAcesAp0;
constexpr int kAp1 = kWorkingAcesAp1;
constexpr int kRec2020 = kWorkingRec2020;

template <int Space, bool Clipped, bool Compressed>
__device__ __forceinline__ void toLab(float* image, float* acc, int width, int height, int channels, float hc,
                                      float hr, float sf, float sr) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * channels;
  float3 c = loadRGB(image + i);
  if constexpr (Clipped) c = softClip(c, hc, hr, sf, sr);
  if constexpr (Compressed) {
    constexpr float3 w = workingSpaceLuma<Space>();
    c = lumaRangeCompress(c, dot3(w, c));
  }
  storeRGB(image + i, workingSpaceToLab<Space>(c));
  acc[i] = 0.0f;
}

template <int Space, bool Clipped, bool Compressed>
__device__ __forceinline__ void toLab(float* image, float* acc, int width, int height, int channels) {
  toLab<Space, Clipped, Compressed>(image, acc, width, height, channels, 1.0f, 1.0f, 0.0f, 0.0f);
}

template <int Space, bool Expanded>
__device__ __forceinline__ void fromLab(float* image, int width, int height, int channels) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  float* p = image + (y * width + x) * channels;
  float3 c = labToWorkingSpace<Space>(loadRGB(p));
  if constexpr (Expanded) {
    constexpr float3 w = workingSpaceLuma<Space>();
    c = lumaRangeExpand(c, dot3(w, c));
  }
  storeRGB(p, c);
}

__device__ __forceinline__ void toLogPlanes(const float* src, float* R, float* G, float* B, float* A, int width,
                                            int height, int channels, int workingSpace) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  const int i = p * channels;
  float3 c;
  if (!labToWorkingSpace(loadRGB(src + i), workingSpace, c)) return;
  storePlanes(R, G, B, p, make_float3(logC4Encode(c.x), logC4Encode(c.y), logC4Encode(c.z)));
  if (A != nullptr && channels >= 4) A[p] = src[i + 3];
}

}  // namespace

// clang-format off
__global__ void rec709_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kRec709, false, false>(image, acc, width, height, channels); }
__global__ void Lin_rec709_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kRec709, false, false>(image, acc, width, height, channels); }
__global__ void rec2020_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kRec2020, false, false>(image, acc, width, height, channels); }
__global__ void ACES_AP0_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kAp0, false, false>(image, acc, width, height, channels); }
__global__ void ACES_AP1_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kAp1, false, false>(image, acc, width, height, channels); }

__global__ void Lin_rec709_compress_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kRec709, false, true>(image, acc, width, height, channels); }
__global__ void Lin_rec2020_compress_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kRec2020, false, true>(image, acc, width, height, channels); }
__global__ void Lin_ACES_AP0_compress_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kAp0, false, true>(image, acc, width, height, channels); }
__global__ void Lin_ACES_AP1_compress_LAB(float* image, float* acc, int width, int height, int channels) { toLab<kAp1, false, true>(image, acc, width, height, channels); }

__global__ void Lin_rec709_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kRec709, true, false>(image, acc, width, height, channels, hc, hr, sf, sr); }
__global__ void Lin_rec2020_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kRec2020, true, false>(image, acc, width, height, channels, hc, hr, sf, sr); }
__global__ void Lin_ACES_AP0_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kAp0, true, false>(image, acc, width, height, channels, hc, hr, sf, sr); }
__global__ void Lin_ACES_AP1_soft_clip_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kAp1, true, false>(image, acc, width, height, channels, hc, hr, sf, sr); }

__global__ void Lin_rec709_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kRec709, true, true>(image, acc, width, height, channels, hc, hr, sf, sr); }
__global__ void Lin_rec2020_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kRec2020, true, true>(image, acc, width, height, channels, hc, hr, sf, sr); }
__global__ void Lin_ACES_AP0_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kAp0, true, true>(image, acc, width, height, channels, hc, hr, sf, sr); }
__global__ void Lin_ACES_AP1_soft_clip_compress_LAB(float* image, float* acc, int width, int height, int channels, float hc, float hr, float sf, float sr) { toLab<kAp1, true, true>(image, acc, width, height, channels, hc, hr, sf, sr); }

__global__ void LAB_Lin_rec709(float* image, int width, int height, int channels) { fromLab<kRec709, false>(image, width, height, channels); }
__global__ void LAB_Lin_rec2020(float* image, int width, int height, int channels) { fromLab<kRec2020, false>(image, width, height, channels); }
__global__ void LAB_ACES_AP0(float* image, int width, int height, int channels) { fromLab<kAp0, false>(image, width, height, channels); }
__global__ void LAB_ACES_AP1(float* image, int width, int height, int channels) { fromLab<kAp1, false>(image, width, height, channels); }

__global__ void LAB_Lin_rec709_expand(float* image, int width, int height, int channels) { fromLab<kRec709, true>(image, width, height, channels); }
__global__ void LAB_Lin_rec2020_expand(float* image, int width, int height, int channels) { fromLab<kRec2020, true>(image, width, height, channels); }
__global__ void expand_LAB_ACES_AP0(float* image, int width, int height, int channels) { fromLab<kAp0, true>(image, width, height, channels); }
__global__ void expand_LAB_ACES_AP1(float* image, int width, int height, int channels) { fromLab<kAp1, true>(image, width, height, channels); }

__global__ void Lab_Linear_to_RGBA_log(const float* source, float* planeR, float* planeG, float* planeB, float* planeA, int width, int height, int channels, int workingSpace) { toLogPlanes(source, planeR, planeG, planeB, planeA, width, height, channels, workingSpace); }
__global__ void Lab_Linear_to_RGB_log(const float* source, float* planeR, float* planeG, float* planeB, int width, int height, int channels, int workingSpace) { toLogPlanes(source, planeR, planeG, planeB, nullptr, width, height, channels, workingSpace); }
// clang-format on
