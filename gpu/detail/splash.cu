// Row resampling kernels (maths in splash.h): one output row per launch, and
// the batched forms that make many rows in one launch, one row per grid row,
// with the arithmetic of the one-row kernels.
#include "gpu/detail/splash.h"
#include "gpu/detail/splash_launch.h"

#include <cstddef>

#include "gpu/common/geometry.h"
#include "gpu/common/wide.h"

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

// Pixel x of a luma-detail row: `channels` floats at out. read(c, i) is the
// texel at element column c of the pixel's source row i (0-3).
template <typename Read>
__device__ __forceinline__ void lumaDetailPixel(const Read& read, float* out, int x, int channels, float weight,
                                                float fraction) {
  const float u = static_cast<float>(x * channels) + 0.5f;
  float lin[3], curv[3], top = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float c = u + static_cast<float>(k);
    const float p0 = read(c, 0), p1 = read(c, 1);
    const float p2 = read(c, 2), p3 = read(c, 3);
    lin[k] = qv::fmadd(fraction, p2 - p1, p1);
    curv[k] = qv::splash::curvature(p0, p1, p2, p3);
    top = qv::splash::largest(top, p0, p1, p2, p3);
  }
  qv::splash::lumaDetail(lin, curv, weight, top, out);
  if (channels == 4) out[3] = read(u + 3.0f, 1);
}

__device__ __forceinline__ void lumaDetailPixel(unsigned long long source, float* out, int x, int channels,
                                                float weight, float fraction, int row0, int row1, int row2,
                                                int row3) {
  const int rows[4] = {row0, row1, row2, row3};
  lumaDetailPixel([&](float c, int i) QV_INLINE_LAMBDA { return texel(source, c, rows[i]); }, out, x, channels,
                  weight, fraction);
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

#if defined(QUORVELIN_DEVICE_CPU)
// On the cpu back-end a grid row is one call, launched one thread a row
// (qv::kThreadPerRow): it finds its source rows in the texture
// once and walks the output row, where a thread a float would find the row
// again for every texel it reads. The texels and the arithmetic are the GPU
// form's, so every float keeps its bits. The walks are built for wider
// processors too (qv::runWide); a texture that is not read directly takes
// the GPU form's reads.
namespace {

struct LumaDetailRow {
  static __forceinline__ void run(const qv::cpu::TextureRows& t, float* out, int count, int channels,
                                  const qv::splash::RowJob& r) {
    const unsigned char* source[4] = {t.row(centre(r.row0)), t.row(centre(r.row1)), t.row(centre(r.row2)),
                                      t.row(centre(r.row3))};
    const auto read = [&](float c, int i) QV_INLINE_LAMBDA { return t.at(source[i], c); };
    for (int x = 0; x < count; ++x) lumaDetailPixel(read, out + x * channels, x, channels, r.weight, r.fraction);
  }
};

struct LinearRow {
  static __forceinline__ void run(const qv::cpu::TextureRows& t, float* out, int count, const qv::splash::RowJob& r) {
    const unsigned char* row0 = t.row(centre(r.row0));
    const unsigned char* row1 = t.row(centre(r.row1));
    for (int x = 0; x < count; ++x) {
      const float u = centre(x);
      out[x] = qv::splash::linearSample(t.at(row0, u), t.at(row1, u), r.fraction);
    }
  }
};

// The call of grid row j: row(job, its output row, the texture's rows).
template <typename Row>
__device__ __forceinline__ void gridRow(unsigned long long sourceTexture, float* outRows, int rowFloats,
                                        const qv::splash::RowJob* rows, int rowCount, Row row) {
  const int j = static_cast<int>(blockIdx.y);
  if (j >= rowCount) return;
  row(rows[j], outRows + static_cast<std::size_t>(j) * static_cast<std::size_t>(rowFloats),
      qv::cpu::textureRows(sourceTexture));
}

}  // namespace

__global__ void CsplashTexLVRows(unsigned long long sourceTexture, float* outRows, int rowFloats,
                                 const qv::splash::RowJob* rows, int rowCount, int count, int channels) {
  gridRow(sourceTexture, outRows, rowFloats, rows, rowCount,
          [&](const qv::splash::RowJob& r, float* out, const qv::cpu::TextureRows& t) {
            if (t.data) return qv::runWide<LumaDetailRow>(t, out, count, channels, r);
            for (int x = 0; x < count; ++x)
              lumaDetailPixel(sourceTexture, out + x * channels, x, channels, r.weight, r.fraction, r.row0, r.row1,
                              r.row2, r.row3);
          });
}

__global__ void CsplashLinTexRows(unsigned long long sourceTexture, float* outRows, int rowFloats,
                                  const qv::splash::RowJob* rows, int rowCount, int count) {
  gridRow(sourceTexture, outRows, rowFloats, rows, rowCount,
          [&](const qv::splash::RowJob& r, float* out, const qv::cpu::TextureRows& t) {
            if (t.data) return qv::runWide<LinearRow>(t, out, count, r);
            for (int x = 0; x < count; ++x) out[x] = linearTexel(sourceTexture, x, r.fraction, r.row0, r.row1);
          });
}
#else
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
#endif
