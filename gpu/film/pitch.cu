// Pitch sharpen and accumulate kernels (maths in pitch.h).
#include "gpu/film/pitch.h"
#include "gpu/film/pitch_launch.h"

#include <cstddef>

#include "gpu/common/geometry.h"
#include "gpu/common/wide.h"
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

namespace {

// The blur's row pass over one thread's rows (R at a time, the rows left at
// the bottom one at a time), each finished sample's band gathered.
struct PitchRows {
  static __device__ __forceinline__ void run(const float* blurred, float* causal, const float* finer, float* acc,
                                             float* level, int y0, int width, int height, float gain, int channels,
                                             const qv::film::GaussianCoefficients& c) {
    constexpr int R = qv::film::gaussianRowLines(1);
    const auto finish = [=](int y, int x, int, float v) {
      const int p = (y * width + x) * channels;
      const float a = finer[p];  // may be the level's own channel
      acc[p] = qv::film::pitchBand(acc[p], a, v, gain);
      level[p] = v;
    };
    if (y0 + R <= height) {
      qv::film::gaussianRowRun<R, 1>(blurred, causal, channels, y0, width, c, finish);
      return;
    }
    for (int y = y0; y < height; ++y) qv::film::gaussianRowRun<1, 1>(blurred, causal, channels, y, width, c, finish);
  }
};

}  // namespace

__global__ void pitch_blur_rows(const float* __restrict__ blurred, float* causal, const float* finer, float* acc,
                                float* level, int width, int height, float sigma, float gain, int channels) {
  const int group = qv::threadX();
  if (group >= qv::blocksFor(height, qv::film::gaussianRowLines(1))) return;
  const qv::film::GaussianCoefficients c = qv::film::gaussianCoefficients(sigma);
  qv::runWide<PitchRows>(blurred, causal, finer, acc, level, group * qv::film::gaussianRowLines(1), width, height,
                         gain, channels, c);
}
