// Pitch sharpen and accumulate kernels (maths in pitch.h).
#include "gpu/film/pitch.h"
#include "gpu/film/pitch_launch.h"

#include <cstddef>

#include "gpu/common/geometry.h"
#include "gpu/film/blur.h"

// a, b and acc are usually channels of one buffer: no __restrict__.
__global__ void pitch_sharp(int width, int height, const float* a, const float* b, float* acc, float gain,
                            int channels) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  acc[p] = qv::film::pitchBand(acc[p], a[p], b[p], gain);
}

__global__ void pitch_accumulate(int width, int height, const float* __restrict__ src, float* __restrict__ dst,
                                 int channels) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = (y * width + x) * channels;
  dst[p] = dst[p] + dst[p + 2];
  dst[p + 1] = src[p + 1];
  dst[p + 2] = src[p + 2];
  if (channels == 4) dst[p + 3] = src[p + 3];
}

__global__ void pitch_blur_band(const float* __restrict__ blurred, float* dst, const float* a, float* acc, float* keep,
                                int width, int height, float gain, int channels) {
  qv::film::transposeTile(blurred, height, width, [=](int i, float v) {
    const std::size_t p = static_cast<std::size_t>(i) * channels;
    const float finer = a[p];
    dst[p] = v;
    acc[p] = qv::film::pitchBand(acc[p], finer, v, gain);
    if (keep != nullptr) keep[p] = v;
  });
}
