// Row resampling kernels (maths in splash.h): one output row per launch, and
// the batched forms that make many rows in one launch, one row per grid row,
// with the arithmetic of the one-row kernels.
#include "gpu/detail/splash.h"
#include "gpu/detail/splash_launch.h"

#include <cstddef>

#include "gpu/common/geometry.h"

namespace {

// The texel at element column `column` (a texel centre: index + 0.5) of
// source row `row`.
__device__ __forceinline__ float texel(unsigned long long source, float column, int row) {
  return qv::textureRead2D<float>(source, column, static_cast<float>(row) + 0.5f);
}

__device__ __forceinline__ float centre(int x) { return static_cast<float>(x) + 0.5f; }

// One float of a four-row row from the texture.
__device__ __forceinline__ float detailTexel(unsigned long long source, int x, float weight, float fraction, int row0,
                                             int row1, int row2, int row3) {
  const float u = centre(x);
  return qv::splash::detailSample(texel(source, u, row0), texel(source, u, row1), texel(source, u, row2),
                                  texel(source, u, row3), weight, fraction);
}

// One float of a two-row row from the texture.
__device__ __forceinline__ float linearTexel(unsigned long long source, int x, float fraction, int row0, int row1) {
  const float u = centre(x);
  return qv::splash::linearSample(texel(source, u, row0), texel(source, u, row1), fraction);
}

// Pixel x of a luma-detail row: `channels` floats at out.
__device__ __forceinline__ void lumaDetailPixel(unsigned long long source, float* out, int x, int channels,
                                                float weight, float fraction, int row0, int row1, int row2,
                                                int row3) {
  const float u = static_cast<float>(x * channels) + 0.5f;
  float lin[3], curv[3];
  for (int k = 0; k < 3; ++k) {
    const float c = u + static_cast<float>(k);
    const float p0 = texel(source, c, row0), p1 = texel(source, c, row1);
    const float p2 = texel(source, c, row2), p3 = texel(source, c, row3);
    lin[k] = qv::fmadd(fraction, p2 - p1, p1);
    curv[k] = qv::splash::curvature(p0, p1, p2, p3);
  }
  qv::splash::lumaDetail(lin, curv, weight, out);
  if (channels == 4) out[3] = texel(source, u + 3.0f, row1);
}

}  // namespace

// ---- One row per launch ----

__global__ void Csplash(float** sourceRows, float* outRow, float detailWeight, float fraction, int count, int row0,
                        int row1, int row2, int row3) {
  const int x = qv::threadX();
  if (x >= count) return;
  outRow[x] = qv::splash::detailSample(sourceRows[row0][x], sourceRows[row1][x], sourceRows[row2][x],
                                       sourceRows[row3][x], detailWeight, fraction);
}

__global__ void CsplashTex(unsigned long long sourceTexture, float* outRow, float detailWeight, float fraction,
                           int count, int row0, int row1, int row2, int row3) {
  const int x = qv::threadX();
  if (x >= count) return;
  outRow[x] = detailTexel(sourceTexture, x, detailWeight, fraction, row0, row1, row2, row3);
}

__global__ void CsplashTexLV(unsigned long long sourceTexture, float* outRow, float detailWeight, float fraction,
                             int count, int channels, int row0, int row1, int row2, int row3) {
  const int x = qv::threadX();
  if (x >= count) return;
  lumaDetailPixel(sourceTexture, outRow + x * channels, x, channels, detailWeight, fraction, row0, row1, row2, row3);
}

__global__ void CsplashLin(float** sourceRows, float* outRow, float fraction, int count, int row0, int row1) {
  const int x = qv::threadX();
  if (x >= count) return;
  outRow[x] = qv::splash::linearSample(sourceRows[row0][x], sourceRows[row1][x], fraction);
}

__global__ void CsplashLinTex(unsigned long long sourceTexture, float* outRow, float fraction, int count, int row0,
                              int row1) {
  const int x = qv::threadX();
  if (x >= count) return;
  outRow[x] = linearTexel(sourceTexture, x, fraction, row0, row1);
}

__global__ void CsplashTexLVlin(unsigned long long sourceTexture, float* outRow, float fraction, int count, int row0,
                                int row1) {
  const int x = qv::threadX();
  if (x >= count) return;
  outRow[x] = linearTexel(sourceTexture, x, fraction, row0, row1);
}

// ---- Many rows per launch: grid row j makes output row j ----

__global__ void CsplashTexLVRows(unsigned long long sourceTexture, float* outRows, int rowFloats,
                                 const qv::splash::RowJob* rows, int rowCount, int count, int channels) {
  const int x = qv::threadX(), j = qv::threadY();
  if (x >= count || j >= rowCount) return;
  const qv::splash::RowJob r = rows[j];
  float* out = outRows + static_cast<std::size_t>(j) * static_cast<std::size_t>(rowFloats) + x * channels;
  lumaDetailPixel(sourceTexture, out, x, channels, r.weight, r.fraction, r.row0, r.row1, r.row2, r.row3);
}

__global__ void CsplashLinTexRows(unsigned long long sourceTexture, float* outRows, int rowFloats,
                                  const qv::splash::RowJob* rows, int rowCount, int count) {
  const int x = qv::threadX(), j = qv::threadY();
  if (x >= count || j >= rowCount) return;
  const qv::splash::RowJob r = rows[j];
  outRows[static_cast<std::size_t>(j) * static_cast<std::size_t>(rowFloats) + x] =
      linearTexel(sourceTexture, x, r.fraction, r.row0, r.row1);
}
