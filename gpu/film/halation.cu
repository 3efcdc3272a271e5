// Halation kernels (maths in halation.h), one thread a pixel (any 2-D launch
// covering the image; on the cpu back-end a thread a row, see below) or a
// row (the blur's row pass), on the first three floats of interleaved
// pixels of `channels` floats; the fourth float is never touched.
#include <cstddef>

#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/common/wide.h"
#include "gpu/film/blur.h"
#include "gpu/film/halation.h"
#include "gpu/film/halation_launch.h"

using qv::colour::loadRGB;
using qv::colour::storeRGB;

namespace {

// The pixel maths of halation_init and halation_linear, built for wider
// processors too (they are most of the stage's arithmetic outside the blur).
struct HalationInitPixel {
  static __device__ __forceinline__ void run(float* image, float* copy, int p, int inputGamut) {
    const float3 awg4 = qv::film::filmInputToClampedAWG4(loadRGB(image + p), inputGamut);
    storeRGB(image + p, awg4);
    storeRGB(copy + p, awg4);
  }
};

struct HalationLinearPixel {
  static __device__ __forceinline__ void run(float* image, float* second, const float* copy, int p, float3 amount,
                                             float3 blend, float saturation, int inputGamut) {
    const float3 out =
        qv::film::halationPixel(loadRGB(image + p), loadRGB(copy + p), amount, blend, saturation, inputGamut);
    storeRGB(second + p, out);
    storeRGB(image + p, out);
  }
};

}  // namespace

#if defined(QUORVELIN_DEVICE_CPU)
// On the cpu back-end halation_init and halation_linear run a thread a row
// (qv::kThreadPerRow): the row's pixels in one call, built for wider
// processors too.
namespace {

struct HalationInitRow {
  static __forceinline__ void run(float* image, float* copy, int y, int width, int channels, int inputGamut) {
    for (int x = 0; x < width; ++x) HalationInitPixel::run(image, copy, (y * width + x) * channels, inputGamut);
  }
};

struct HalationLinearRow {
  static __forceinline__ void run(float* image, float* second, const float* copy, int y, int width, int channels,
                                  float3 amount, float3 blend, float saturation, int inputGamut) {
    for (int x = 0; x < width; ++x)
      HalationLinearPixel::run(image, second, copy, (y * width + x) * channels, amount, blend, saturation,
                               inputGamut);
  }
};

}  // namespace
#endif

// The frame to linear AWG4 clamped to [0, 469.8], in the image and its copy.
__global__ void halation_init(float* image, float* copy, int width, int height, int channels, int inputGamut) {
#if defined(QUORVELIN_DEVICE_CPU)
  const int y = static_cast<int>(blockIdx.y);
  if (y >= height) return;
  qv::runWide<HalationInitRow>(image, copy, y, width, channels, inputGamut);
#else
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  qv::runWide<HalationInitPixel>(image, copy, (y * width + x) * channels, inputGamut);
#endif
}

__global__ void FrequencySharpenHalation(float* image, const float* __restrict__ blurred, int width, int height,
                                         float weight, int channels) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  for (int c = 0; c < 3; ++c) image[p + c] = qv::film::halationScale(image[p + c], blurred[p + c], weight);
}

namespace {

// One row of the blur's row pass, each finished sample taken into the image.
struct HalationRow {
  static __device__ __forceinline__ void run(const float* blurred, float* causal, float* image, int y, int width,
                                             int channels, float weight, const qv::film::GaussianCoefficients& c) {
    qv::film::gaussianRowRun<qv::film::gaussianRowLines(3), 3>(
        blurred, causal, channels, y, width, c, [=](int row, int x, int k, float v) {
          float* const p = image + (row * width + x) * channels + k;
          *p = qv::film::halationScale(*p, v, weight);
        });
  }
};
static_assert(qv::film::gaussianRowLines(3) == 1, "a thread a row");

}  // namespace

__global__ void halation_blur_rows(const float* __restrict__ blurred, float* __restrict__ causal,
                                   float* __restrict__ image, int width, int height, float sigma, float weight,
                                   int channels) {
  const int y = qv::threadX();
  if (y >= height) return;
  const qv::film::GaussianCoefficients c = qv::film::gaussianCoefficients(sigma);
  qv::runWide<HalationRow>(blurred, causal, image, y, width, channels, weight, c);
}

__global__ void halation_linear(float* image, float* second, const float* __restrict__ copy, int width, int height,
                                float cyanRed, float magentaGreen, float yellowBlue, float blendR, float blendG,
                                float blendB, float saturation, int inputGamut, int channels) {
#if defined(QUORVELIN_DEVICE_CPU)
  const int y = static_cast<int>(blockIdx.y);
  if (y >= height) return;
  qv::runWide<HalationLinearRow>(image, second, copy, y, width, channels,
                                 make_float3(cyanRed, magentaGreen, yellowBlue), make_float3(blendR, blendG, blendB),
                                 saturation, inputGamut);
#else
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  qv::runWide<HalationLinearPixel>(image, second, copy, (y * width + x) * channels,
                                   make_float3(cyanRed, magentaGreen, yellowBlue), make_float3(blendR, blendG, blendB),
                                   saturation, inputGamut);
#endif
}
