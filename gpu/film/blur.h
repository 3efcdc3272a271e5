#pragma once
// Gaussian blur of one channel: Deriche's second-order recursive (IIR)
// approximation of a Gaussian, run down the columns of an image, and a tiled
// transpose, so that a second column pass blurs the rows. Its cost does not
// depend on sigma (about eight multiply-adds a sample).
//
// Deriche, "Recursively implementing the Gaussian and its derivatives"
// (INRIA RR-1893, 1993), smoothing filter f(n) = k (alpha |n| + 1) e^(-alpha |n|)
// with alpha = 1.695 / sigma; sigma is raised to 0.1 below 0.1 (a NaN sigma
// stays NaN). The filter's standard deviation is 2 / alpha, about
// 1.18 sigma, for sigma of 1 and more. Coefficients (single precision, fast
// exponential and division):
//   e1 = e^-alpha, e2 = e^-2alpha, k = (1 - e1)^2 / (1 + 2 alpha e1 - e2)
//   a0 = k, a1 = k (alpha - 1) e1, a2 = k (alpha + 1) e1, a3 = -k e2,
//   b1 = -2 e1, b2 = e2
//   coefp = (a0 + a1) / (1 + b1 + b2), coefn = (a2 + a3) / (1 + b1 + b2)
// (coefp + coefn = 1: a constant signal is kept.)
// Per column x[0..n-1]:
//   causal      y+[i] = a0 x[i] + a1 x[i-1] - b1 y+[i-1] - b2 y+[i-2]
//   anticausal  y-[i] = a2 x[i+1] + a3 x[i+2] - b1 y-[i+1] - b2 y-[i+2]
//   out[i] = y+[i] + y-[i]
// with the edges held: samples beyond an end equal the end sample and the
// filter starts in its steady state for that constant (y+ = coefp x[0],
// y- = coefn x[n-1]). NaN or infinite samples spread over the whole column.
#include "device/compat.h"
#include "gpu/common/math.h"

namespace qv::film {

struct GaussianCoefficients {
  float a0, a1, a2, a3, b1, b2, coefp, coefn;
};

__host__ __device__ __forceinline__ GaussianCoefficients gaussianCoefficients(float sigma) {
  const float s = sigma < 0.1f ? 0.1f : sigma;
  const float alpha = fastDiv(1.695f, s);
  const float e1 = fastExp(-alpha);
  const float e2 = fastExp(-2.0f * alpha);
  GaussianCoefficients c;
  c.b1 = -2.0f * e1;
  c.b2 = e2;
  // (1 - e1)^2, taken as 1 + b1 + b2 of the rounded b1 and b2: that is the
  // recursion's own gain for a constant, and for sigma above about 1.2 both
  // sums are exact in single precision. Normalising k by it keeps a constant
  // to a few units of rounding even at large sigma, where (1 - e1)^2 is small
  // and any other rounding of it would show as a gain error.
  const float norm = 1.0f + c.b1 + c.b2;
  const float k = fastDiv(norm, fmadd(2.0f * alpha, e1, 1.0f) - e2);
  c.a0 = k;
  c.a1 = k * (alpha - 1.0f) * e1;
  c.a2 = k * (alpha + 1.0f) * e1;
  c.a3 = -k * e2;
  c.coefp = fastDiv(c.a0 + c.a1, norm);
  c.coefn = fastDiv(c.a2 + c.a3, norm);
  return c;
}

// Filters column `column` of an image lineCount pixels wide and lineLength
// tall: reads src[(i * lineCount + column) * srcStride], writes the plane
// dst[i * lineCount + column]. dst must not overlap src.
__host__ __device__ __forceinline__ void gaussianColumn(const float* src, float* dst, int column, int lineCount,
                                                        int lineLength, int srcStride,
                                                        const GaussianCoefficients& c) {
  if (lineLength < 1) return;
  const int last = lineLength - 1;
  // Causal pass, top to bottom.
  float xPrev = src[column * srcStride];
  float yPrev = c.coefp * xPrev;
  float yPrev2 = yPrev;
  for (int i = 0; i < lineLength; ++i) {
    const float xi = src[(i * lineCount + column) * srcStride];
    float yi = c.a0 * xi;
    yi = fmadd(c.a1, xPrev, yi);
    yi = fmadd(-c.b1, yPrev, yi);
    yi = fmadd(-c.b2, yPrev2, yi);
    dst[i * lineCount + column] = yi;
    xPrev = xi;
    yPrev2 = yPrev;
    yPrev = yi;
  }
  // Anticausal pass, bottom to top, added to the causal result.
  float xNext = src[(last * lineCount + column) * srcStride];
  float xNext2 = xNext;
  float yNext = c.coefn * xNext;
  float yNext2 = yNext;
  for (int i = last; i >= 0; --i) {
    float yi = c.a2 * xNext;
    yi = fmadd(c.a3, xNext2, yi);
    yi = fmadd(-c.b1, yNext, yi);
    yi = fmadd(-c.b2, yNext2, yi);
    dst[i * lineCount + column] += yi;
    xNext2 = xNext;
    xNext = src[(i * lineCount + column) * srcStride];
    yNext2 = yNext;
    yNext = yi;
  }
}

// The transpose of a plane width x height through a shared 32 x 33 tile
// (rows of 33 floats, so that the column reads fall in different banks):
// the thread that ends up holding element (x, y) calls put(x * height + y,
// value). Every thread of the block must call it, also those outside the
// plane; the block indices are scaled by 32 whatever the block size, so
// launch with 32 x 32 blocks over pixelGrid(width, height).
template <typename Put>
__device__ __forceinline__ void transposeTile(const float* src, int width, int height, Put put) {
  QV_SHARED(float, tile, [32][33]);
  const int tx = static_cast<int>(threadIdx.x), ty = static_cast<int>(threadIdx.y);
  const int bx = static_cast<int>(blockIdx.x), by = static_cast<int>(blockIdx.y);
  int x = bx * 32 + tx;
  int y = by * 32 + ty;
  if (x < width && y < height) tile[ty][tx] = src[y * width + x];
  __syncthreads();
  x = by * 32 + tx;
  y = bx * 32 + ty;
  if (x < height && y < width) put(y * height + x, tile[tx][ty]);
}

}  // namespace qv::film
