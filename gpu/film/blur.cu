// Recursive Gaussian column filter and tiled transpose (maths in blur.h).
// Both take several channels in one launch: the grid's y (columns) or z
// (transpose) index picks the channel.
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"

#include <cstddef>

#include "gpu/common/geometry.h"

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
