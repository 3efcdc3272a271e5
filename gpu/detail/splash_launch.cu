// Launch side of the row resampling kernels: geometry and arguments.
#include "gpu/detail/splash_launch.h"

#include "gpu/common/geometry.h"

namespace qv::splash {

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
  return qv::launch(CsplashTexLVRows, rowKernelGrid(pixels * channels, jobCount), rowKernelBlock(), source, out,
                    rowFloats, jobs, jobCount, pixels, channels);
}

cudaError_t launchLinearRows(cudaTextureObject_t source, float* out, int rowFloats, const RowJob* jobs, int jobCount,
                             int floats) {
  return qv::launch(CsplashLinTexRows, rowKernelGrid(floats, jobCount), rowKernelBlock(), source, out, rowFloats, jobs,
                    jobCount, floats);
}

}  // namespace qv::splash
