// Recursive Gaussian column filter and tiled transpose (maths in blur.h).
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"

#include "gpu/common/geometry.h"

// One thread owns one column, so the read-modify-write of dst in the
// anticausal pass cannot race.
__global__ void iir_guassian(const float* __restrict__ src, float* __restrict__ dst, int lineCount,
                             int lineLength, float sigma, int srcStride) {
  const int x = qv::threadX();
  if (x >= lineCount) return;
  const qv::film::GaussianCoefficients c = qv::film::gaussianCoefficients(sigma);
  qv::film::gaussianColumn(src, dst, x, lineCount, lineLength, srcStride, c);
}

// The tile rows are 33 floats so that the column reads of the second half
// fall in different shared-memory banks. Every thread of the block reaches
// the barrier, also those outside the image. The block indices are scaled by
// 32 whatever the block size: launch with 32 x 32 blocks only.
__global__ void u_d_l_r(const float* __restrict__ src, float* __restrict__ dst, int width, int height,
                        int dstStride) {
  QV_SHARED(float, tile, [32][33]);
  const int tx = static_cast<int>(threadIdx.x), ty = static_cast<int>(threadIdx.y);
  const int bx = static_cast<int>(blockIdx.x), by = static_cast<int>(blockIdx.y);
  int x = bx * 32 + tx;
  int y = by * 32 + ty;
  if (x < width && y < height) tile[ty][tx] = src[y * width + x];
  __syncthreads();
  x = by * 32 + tx;
  y = bx * 32 + ty;
  if (x < height && y < width) dst[(y * height + x) * dstStride] = tile[tx][ty];
}
