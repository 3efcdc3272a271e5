// Launch side of the row resampling kernels: geometry and arguments.
#include "gpu/detail/splash_launch.h"

#include "gpu/common/geometry.h"

namespace qv::splash {
namespace {

// The many-rows kernels' geometry: on a GPU a thread a float of each row,
// on the cpu back-end a thread a row (kRowThreads).
dim3 rowsBlock() { return kRowThreads == 1 ? dim3(1, 1, 1) : rowBlock(); }
dim3 rowsGrid(int floats, int rows) { return kRowThreads == 1 ? dim3(1, static_cast<unsigned>(rows > 0 ? rows : 0), 1) : rowGrid(floats, rows); }

}  // namespace

cudaError_t launchLumaDetailRow(cudaTextureObject_t source, float* out, float weight, float fraction, int pixels,
                                int channels, int row0, int row1, int row2, int row3) {
  return qv::launch(CsplashTexLV, lineGrid(pixels * channels), lineBlock(), source, out, weight, fraction, pixels,
                    channels, row0, row1, row2, row3);
}

cudaError_t launchLinearRow(cudaTextureObject_t source, float* out, float fraction, int floats, int row0, int row1,
                            bool returnKernel) {
  return qv::launch(returnKernel ? CsplashLinTex : CsplashTexLVlin, lineGrid(floats), lineBlock(), source, out,
                    fraction, floats, row0, row1);
}

cudaError_t launchLumaDetailRows(cudaTextureObject_t source, float* out, int rowFloats, const RowJob* jobs,
                                 int jobCount, int pixels, int channels) {
  return qv::launch(CsplashTexLVRows, rowsGrid(pixels * channels, jobCount), rowsBlock(), source, out, rowFloats,
                    jobs, jobCount, pixels, channels);
}

cudaError_t launchLinearRows(cudaTextureObject_t source, float* out, int rowFloats, const RowJob* jobs, int jobCount,
                             int floats) {
  return qv::launch(CsplashLinTexRows, rowsGrid(floats, jobCount), rowsBlock(), source, out, rowFloats, jobs,
                    jobCount, floats);
}

}  // namespace qv::splash
