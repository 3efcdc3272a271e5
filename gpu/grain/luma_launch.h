#pragma once
// Launch side of the luminance grain kernels on range-compressed linear
// light (luma.cu); the maths is in luma.h.
#include "device/compat.h"

namespace qv::grain {

// Each over the 32 x 32 pixel grid on the current device's default stream;
// returns the launch status. Planes of width x height floats.
// grain_luma_before: the luma the engine's split will give each pixel of the
// R, G and B planes, written to `luma`.
cudaError_t grain_luma_before(const float* R, const float* G, const float* B, float* luma, int width, int height);
// grain_luma_linear: the Y, Co and Cg planes after the grain made what
// lumaGrainInLinearLight gives, in place, from each pixel's luma `before`
// (grain_luma_before's); strength: the luminance grain's (1 - its image
// weight).
cudaError_t grain_luma_linear(float* Y, float* Co, float* Cg, const float* before, int width, int height,
                              float strength);

}  // namespace qv::grain

// ---- Kernels (luma.cu) ----
__global__ void grain_luma_before(const float* R, const float* G, const float* B, float* luma, int width, int height);
__global__ void grain_luma_linear(float* Y, float* Co, float* Cg, const float* before, int width, int height,
                                  float strength);
