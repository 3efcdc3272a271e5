#pragma once
// Launch side of the row resampling kernels (splash.cu): the launch
// functions the detail pass uses and the kernels themselves. The maths they
// run is in splash.h.
//
// Every launch goes to the current device's default stream in blocks of
// 1024 threads and returns the launch status; nothing waits. The output is
// usually page-locked host memory that the device writes directly: the host
// reads it only after a device synchronisation.
#include "device/compat.h"
#include "gpu/detail/splash.h"

namespace qv::splash {

// Grid rows one batched launch may hold (the grid's y extent).
constexpr int kMaxRowsPerLaunch = 65535;

// The four-row luma-detail row: `pixels` pixels of `channels` (3 or 4)
// floats into `out`, over ceil(pixels * channels / 1024) blocks.
cudaError_t launchLumaDetailRow(cudaTextureObject_t source, float* out, float weight, float fraction, int pixels,
                                int channels, int row0, int row1, int row2, int row3);

// The two-row linear row: `floats` floats into `out` between source rows
// row0 and row1. `returnKernel` chooses CsplashLinTex over CsplashTexLVlin
// (the same arithmetic under the names the pipelines launch).
cudaError_t launchLinearRow(cudaTextureObject_t source, float* out, float fraction, int floats, int row0, int row1,
                            bool returnKernel = false);

// Batched forms: `jobCount` rows (at most kMaxRowsPerLaunch) in one launch;
// row j of `jobs` (device-visible, e.g. page-locked) makes row j of `out`
// (rows of `rowFloats` floats), exactly as the one-row launch with that
// row's arguments would.
cudaError_t launchLumaDetailRows(cudaTextureObject_t source, float* out, int rowFloats, const RowJob* jobs,
                                 int jobCount, int pixels, int channels);
cudaError_t launchLinearRows(cudaTextureObject_t source, float* out, int rowFloats, const RowJob* jobs, int jobCount,
                             int floats);

}  // namespace qv::splash

// ---- Kernels (splash.cu) ----
// One-dimensional launches; thread x = blockIdx.x * blockDim.x + threadIdx.x
// makes work item x and returns at once when x >= count, so count 0 writes
// nothing. Textures are over a one-channel float CUDA array read with point
// filtering at unnormalised coordinates (an image row of W pixels of c
// floats is an array row of W * c texels); every fetch is at a texel centre.
// Row indices are the caller's to keep inside the source; nothing is
// clamped here.

// Four rows, one float per work item, from an array of row pointers or a
// texture: (p1 + detailWeight q) + fraction d.
__global__ void Csplash(float** sourceRows, float* outRow, float detailWeight, float fraction, int count, int row0,
                        int row1, int row2, int row3);
__global__ void CsplashTex(unsigned long long sourceTexture, float* outRow, float detailWeight, float fraction,
                           int count, int row0, int row1, int row2, int row3);

// Four rows, one pixel of `channels` floats per work item (count = pixels):
// R, G, B interpolated with the luma detail; with 4 channels the fourth is
// copied from row1, neither interpolated nor detailed; with 3 exactly three
// floats a pixel are written.
__global__ void CsplashTexLV(unsigned long long sourceTexture, float* outRow, float detailWeight, float fraction,
                             int count, int channels, int row0, int row1, int row2, int row3);

// Two rows, one float per work item (count = floats): row0 where the rows
// are equal, else row0 + fraction (row1 - row0). CsplashLinTex and
// CsplashTexLVlin are the same computation.
__global__ void CsplashLin(float** sourceRows, float* outRow, float fraction, int count, int row0, int row1);
__global__ void CsplashLinTex(unsigned long long sourceTexture, float* outRow, float fraction, int count, int row0,
                              int row1);
__global__ void CsplashTexLVlin(unsigned long long sourceTexture, float* outRow, float fraction, int count, int row0,
                                int row1);

// Batched: two-dimensional launches, x as above, grid row j = output row j
// (rows of rowFloats floats from outRows) with the arguments of rows[j];
// rows at or past rowCount do nothing. On the cpu back-end they launch one
// thread a grid row (qv::kThreadPerRow), which makes the whole row.
__global__ void CsplashTexLVRows(unsigned long long sourceTexture, float* outRows, int rowFloats,
                                 const qv::splash::RowJob* rows, int rowCount, int count, int channels);
__global__ void CsplashLinTexRows(unsigned long long sourceTexture, float* outRows, int rowFloats,
                                  const qv::splash::RowJob* rows, int rowCount, int count);
