// Launch side of the Gaussian blur: the four launches of a separable blur.
#include "gpu/common/geometry.h"
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"

namespace qv::film {

cudaError_t launchGaussianBlur(const float* src, float* dst, float* scratch, int width, int height, int channels,
                               float sigma) {
  // Columns of the source into the scratch plane.
  cudaError_t status = qv::launch(iir_guassian, lineGrid(width), lineBlock(), src, scratch, width, height, sigma,
                                  channels);
  if (status != cudaSuccess) return status;
  // Transposed into dst's channel: dst now holds an image height wide.
  status = qv::launch(u_d_l_r, pixelGrid(width, height), pixelBlock(), scratch, dst, width, height, channels);
  if (status != cudaSuccess) return status;
  // Columns of the transposed image (the source's rows) into scratch.
  status = qv::launch(iir_guassian, lineGrid(height), lineBlock(), dst, scratch, height, width, sigma, channels);
  if (status != cudaSuccess) return status;
  // Back to the source's orientation.
  return qv::launch(u_d_l_r, pixelGrid(height, width), pixelBlock(), scratch, dst, height, width, channels);
}

}  // namespace qv::film
