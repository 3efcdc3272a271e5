// Launch side of the luminance grain kernels: the pixels over the 32 x 32
// grid.
#include "gpu/grain/luma_launch.h"

#include "gpu/common/geometry.h"

namespace qv::grain {

cudaError_t grain_luma_before(const float* R, const float* G, const float* B, float* luma, int width, int height) {
  return launchPixels(::grain_luma_before, width, height, R, G, B, luma, width, height);
}

cudaError_t grain_luma_linear(float* Y, float* Co, float* Cg, const float* before, int width, int height,
                              float strength) {
  return launchPixels(::grain_luma_linear, width, height, Y, Co, Cg, before, width, height, strength);
}

}  // namespace qv::grain
