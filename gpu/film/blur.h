#pragma once
// Gaussian blur: Deriche's second-order recursive (IIR) approximation of a
// Gaussian, run along lines of samples. Its cost does not depend on sigma
// (about eight multiply-adds a sample). Two ways to blur an image: run it
// down the columns of one channel and transpose through a shared tile, so
// that a second column pass blurs the rows (iir_guassian, u_d_l_r); or run
// it down the columns of several channels at once and then along the rows,
// each thread taking several neighbouring lines (iir_gaussian_columns and
// the row passes of halation, pitch and the developer diffusion), which
// needs no transpose. Both give the same bits.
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

// N recursions side by side, each along its own line of `length` samples:
// sample i of line j is src[i * srcStep + srcAt(j)]. The causal pass keeps
// its result at causal[i * causalStep + causalAt(j)]; the anticausal pass
// runs back up the lines, reads it and hands each finished sample, causal +
// anticausal, to finish(i, j, value). Every line is filtered with the same
// operations in the same order, whatever N, its direction or its layout, so
// a sample comes out with the same bits from any of the kernels below. The
// anticausal pass reads sample i of every line before it finishes any, so
// finish may write over the lines' samples; causal must not overlap src (it
// may be where finish writes). Nothing is done when length < 1.
//
// Filtering several lines together is what makes the passes fast: the
// recursions are independent, so a GPU thread overlaps their latencies and a
// CPU runs them as vectors.
template <int N, typename SrcAt, typename CausalAt, typename Finish>
__host__ __device__ __forceinline__ void gaussianLines(const float* src, int srcStep, SrcAt srcAt, float* causal,
                                                       int causalStep, CausalAt causalAt, int length,
                                                       const GaussianCoefficients& c, Finish finish) {
  if (length < 1) return;
  // Causal pass, first sample to last, from the steady state of the first.
  float xPrev[N], yPrev[N], yPrev2[N];
  for (int j = 0; j < N; ++j) {
    xPrev[j] = src[srcAt(j)];
    yPrev[j] = c.coefp * xPrev[j];
    yPrev2[j] = yPrev[j];
  }
  for (int i = 0; i < length; ++i) {
    float xi[N];
    for (int j = 0; j < N; ++j) xi[j] = src[i * srcStep + srcAt(j)];
    for (int j = 0; j < N; ++j) {
      float yi = c.a0 * xi[j];
      yi = fmadd(c.a1, xPrev[j], yi);
      yi = fmadd(-c.b1, yPrev[j], yi);
      yi = fmadd(-c.b2, yPrev2[j], yi);
      causal[i * causalStep + causalAt(j)] = yi;
      xPrev[j] = xi[j];
      yPrev2[j] = yPrev[j];
      yPrev[j] = yi;
    }
  }
  // Anticausal pass, last sample to first, added to the causal result.
  const int last = length - 1;
  float xNext[N], xNext2[N], yNext[N], yNext2[N];
  for (int j = 0; j < N; ++j) {
    xNext[j] = src[last * srcStep + srcAt(j)];
    xNext2[j] = xNext[j];
    yNext[j] = c.coefn * xNext[j];
    yNext2[j] = yNext[j];
  }
  for (int i = last; i >= 0; --i) {
    float xi[N];
    for (int j = 0; j < N; ++j) xi[j] = src[i * srcStep + srcAt(j)];
    for (int j = 0; j < N; ++j) {
      float yi = c.a2 * xNext[j];
      yi = fmadd(c.a3, xNext2[j], yi);
      yi = fmadd(-c.b1, yNext[j], yi);
      yi = fmadd(-c.b2, yNext2[j], yi);
      finish(i, j, causal[i * causalStep + causalAt(j)] + yi);
      xNext2[j] = xNext[j];
      xNext[j] = xi[j];
      yNext2[j] = yNext[j];
      yNext[j] = yi;
    }
  }
}

// Filters column `column` of an image lineCount pixels wide and lineLength
// tall: reads src[(i * lineCount + column) * srcStride], writes the plane
// dst[i * lineCount + column]. dst must not overlap src.
__host__ __device__ __forceinline__ void gaussianColumn(const float* src, float* dst, int column, int lineCount,
                                                        int lineLength, int srcStride,
                                                        const GaussianCoefficients& c) {
  float* out = dst + column;
  gaussianLines<1>(
      src + column * srcStride, lineCount * srcStride, [](int) { return 0; }, out, lineCount, [](int) { return 0; },
      lineLength, c, [out, lineCount](int i, int, float v) { out[i * lineCount] = v; });
}

// The pixels a thread of the column pass takes side by side (a run), by the
// number of channels it filters. A CPU core runs about sixteen recursions a
// thread as vectors; a GPU keeps a thread per column, so that a frame's
// columns fill its multiprocessors and a warp's reads stay coalesced. Either
// way every sample comes out with the same bits.
#if defined(QUORVELIN_DEVICE_CPU)
__host__ __device__ constexpr int gaussianColumnPixels(int planes) { return planes == 1 ? 16 : planes == 2 ? 8 : 4; }
#else
__host__ __device__ constexpr int gaussianColumnPixels(int) { return 1; }
#endif

// The column pass over the run of G pixels from column x0 of an interleaved
// image width x height of `channels` floats a pixel: its first P channels
// (P <= channels) filtered down the columns into dst, P floats a pixel
// (dst[(y * width + x) * P + k]). dst must not overlap src.
template <int G, int P>
__host__ __device__ __forceinline__ void gaussianColumnRun(const float* src, float* dst, int x0, int width, int height,
                                                           int channels, const GaussianCoefficients& c) {
  float* out = dst + x0 * P;
  const int dstStep = width * P;
  gaussianLines<G * P>(
      src + x0 * channels, width * channels, [channels](int j) { return j / P * channels + j % P; }, out, dstStep,
      [](int j) { return j; }, height, c, [out, dstStep](int i, int j, float v) { out[i * dstStep + j] = v; });
}

// The rows a thread of a row pass takes side by side, by the number of
// channels it filters (on a GPU, a row a thread, as the columns).
#if defined(QUORVELIN_DEVICE_CPU)
__host__ __device__ constexpr int gaussianRowLines(int planes) { return planes == 1 ? 4 : planes == 2 ? 2 : 1; }
#else
__host__ __device__ constexpr int gaussianRowLines(int) { return 1; }
#endif

// The row pass over R rows from row y0 of a column pass's result `blurred`
// (width x height, P floats a pixel): each row filtered along its length,
// the causal pass kept in `causal` (an interleaved image width x height of
// `causalChannels` floats a pixel, of which the first P are used), and each
// finished sample handed to finish(y, x, k, value) for channel k of pixel
// (x, y).
template <int R, int P, typename Finish>
__host__ __device__ __forceinline__ void gaussianRowRun(const float* blurred, float* causal, int causalChannels,
                                                        int y0, int width, const GaussianCoefficients& c,
                                                        Finish finish) {
  const int rowStep = width * P, causalRow = width * causalChannels;
  gaussianLines<R * P>(
      blurred + y0 * rowStep, P, [rowStep](int j) { return j / P * rowStep + j % P; }, causal + y0 * causalRow,
      causalChannels, [causalRow](int j) { return j / P * causalRow + j % P; }, width, c,
      [y0, finish](int i, int j, float v) { finish(y0 + j / P, i, j % P, v); });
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
