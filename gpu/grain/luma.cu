// Luminance grain on range-compressed linear light (luma.h): the luma the
// grain receives, and the grained planes made what the merge is to expand.
#include "gpu/common/geometry.h"
#include "gpu/grain/luma.h"
#include "gpu/grain/luma_launch.h"

// The luma of each pixel of the R, G and B planes, written to `luma`.
__global__ void grain_luma_before(const float* R, const float* G, const float* B, float* luma, int width, int height) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  luma[p] = qv::grain::lumaOfPlanes(R[p], G[p], B[p]);
}

// The grained planes Y, Co and Cg of each pixel of luma `before` made what
// lumaGrainInLinearLight gives (in place).
__global__ void grain_luma_linear(float* Y, float* Co, float* Cg, const float* before, int width, int height,
                                  float strength) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  const qv::grain::LumaPlanes v = qv::grain::lumaGrainInLinearLight(before[p], Y[p], Co[p], Cg[p], strength);
  Y[p] = v.y;
  Co[p] = v.co;
  Cg[p] = v.cg;
}
