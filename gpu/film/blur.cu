// Recursive Gaussian column filters and tiled transpose (maths in blur.h).
// iir_guassian and u_d_l_r take several channels in one launch: the grid's y
// (columns) or z (transpose) index picks the channel; iir_gaussian_columns
// filters a pixel's channels together, a run of pixels a thread.
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"

#include <cstddef>

#include "gpu/common/geometry.h"
#include "gpu/common/wide.h"

// One thread owns one column, so the read-modify-write of dst in the
// anticausal pass cannot race.
__global__ void iir_guassian(const float* __restrict__ src, float* __restrict__ dst, int lineCount,
                             int lineLength, float sigma, int srcStride) {
  const int x = qv::threadX();
  if (x >= lineCount) return;
  const std::size_t channel = blockIdx.y;
  const qv::film::GaussianCoefficients c = qv::film::gaussianCoefficients(sigma);
  qv::film::gaussianColumn(src + channel, dst + channel * static_cast<std::size_t>(lineCount) * lineLength, x,
                           lineCount, lineLength, srcStride, c);
}

__global__ void u_d_l_r(const float* __restrict__ src, float* __restrict__ dst, int width, int height,
                        int dstStride) {
  const std::size_t channel = blockIdx.z;
  float* out = dst + channel;
  qv::film::transposeTile(src + channel * static_cast<std::size_t>(width) * height, width, height,
                          [out, dstStride](int i, float v) { out[static_cast<std::size_t>(i) * dstStride] = v; });
}

namespace {

// The column pass of one thread: the run of G pixels from x0, or the pixels
// left at the image's right edge one at a time.
template <int P>
struct ColumnRun {
  static __device__ __forceinline__ void run(const float* src, float* dst, int x0, int width, int height,
                                             int channels, const qv::film::GaussianCoefficients& c) {
    constexpr int G = qv::film::gaussianColumnPixels(P);
    if (x0 + G <= width) {
      qv::film::gaussianColumnRun<G, P>(src, dst, x0, width, height, channels, c);
      return;
    }
    for (int x = x0; x < width; ++x) qv::film::gaussianColumnRun<1, P>(src, dst, x, width, height, channels, c);
  }
};

}  // namespace

__global__ void iir_gaussian_columns(const float* __restrict__ src, float* __restrict__ dst, int width, int height,
                                     int channels, int planes, float sigma) {
  const int run = qv::threadX();
  if (run >= qv::blocksFor(width, qv::film::gaussianColumnPixels(planes))) return;
  const int x0 = run * qv::film::gaussianColumnPixels(planes);
  const qv::film::GaussianCoefficients c = qv::film::gaussianCoefficients(sigma);
  switch (planes) {
    case 1: qv::runWide<ColumnRun<1>>(src, dst, x0, width, height, channels, c); break;
    case 2: qv::runWide<ColumnRun<2>>(src, dst, x0, width, height, channels, c); break;
    case 3: qv::runWide<ColumnRun<3>>(src, dst, x0, width, height, channels, c); break;
    default: qv::runWide<ColumnRun<4>>(src, dst, x0, width, height, channels, c); break;
  }
}
