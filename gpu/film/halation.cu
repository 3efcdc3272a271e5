// Halation kernels (maths in halation.h), one thread a pixel (or a tile
// element) in 32 x 32 blocks, on the first three floats of interleaved
// pixels of `channels` floats; the fourth float is never touched.
#include <cstddef>

#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/film/blur.h"
#include "gpu/film/halation.h"
#include "gpu/film/halation_launch.h"

using qv::colour::loadRGB;
using qv::colour::storeRGB;

// The frame to linear AWG4 clamped to [0, 469.8], in the image and its copy.
__global__ void halation_init(float* image, float* copy, int width, int height, int channels, int inputGamut) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  const float3 awg4 = qv::film::filmInputToClampedAWG4(loadRGB(image + p), inputGamut);
  storeRGB(image + p, awg4);
  storeRGB(copy + p, awg4);
}

__global__ void FrequencySharpenHalation(float* image, const float* __restrict__ blurred, int width, int height,
                                         float weight, int channels) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  for (int c = 0; c < 3; ++c) image[p + c] = qv::film::halationScale(image[p + c], blurred[p + c], weight);
}

__global__ void halation_blur_scale(const float* __restrict__ blurred, float* second, float* image, int width,
                                    int height, float weight, int channels) {
  const int c = static_cast<int>(blockIdx.z);
  qv::film::transposeTile(blurred + static_cast<std::size_t>(c) * width * height, height, width,
                          [=](int i, float v) {
                            const std::size_t p = static_cast<std::size_t>(i) * channels + c;
                            second[p] = v;
                            image[p] = qv::film::halationScale(image[p], v, weight);
                          });
}

__global__ void halation_linear(float* image, float* second, const float* __restrict__ copy, int width, int height,
                                float cyanRed, float magentaGreen, float yellowBlue, float blendR, float blendG,
                                float blendB, float saturation, int inputGamut, int channels) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  const float3 out = qv::film::halationPixel(loadRGB(image + p), loadRGB(copy + p),
                                             make_float3(cyanRed, magentaGreen, yellowBlue),
                                             make_float3(blendR, blendG, blendB), saturation, inputGamut);
  storeRGB(second + p, out);
  storeRGB(image + p, out);
}
