// Launch side of the Gaussian blur: the four launches of a separable blur.
#include "gpu/common/geometry.h"
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"

namespace qv::film {

cudaError_t launchGaussianBlurTransposed(const float* src, float* dst, float* scratch, int width, int height,
                                         int channels, int planes, float sigma) {
  const unsigned depth = static_cast<unsigned>(planes);
  // Columns of the source into the scratch planes.
  dim3 grid = lineGrid(width);
  grid.y = depth;
  cudaError_t status = qv::launch(iir_guassian, grid, lineBlock(), src, scratch, width, height, sigma, channels);
  if (status != cudaSuccess) return status;
  // Transposed into dst's channels: dst now holds an image height wide.
  grid = pixelGrid(width, height);
  grid.z = depth;
  status = qv::launch(u_d_l_r, grid, pixelBlock(), scratch, dst, width, height, channels);
  if (status != cudaSuccess) return status;
  // Columns of the transposed image (the source's rows) into scratch.
  grid = lineGrid(height);
  grid.y = depth;
  return qv::launch(iir_guassian, grid, lineBlock(), dst, scratch, height, width, sigma, channels);
}

cudaError_t launchGaussianColumns(const float* src, float* dst, int width, int height, int channels, int planes,
                                  float sigma) {
  const int runs = blocksFor(width, gaussianColumnPixels(planes));
  return qv::launch(iir_gaussian_columns, runGrid(runs), runBlock(), src, dst, width, height, channels, planes, sigma);
}

cudaError_t launchGaussianBlur(const float* src, float* dst, float* scratch, int width, int height, int channels,
                               float sigma) {
  const cudaError_t status = launchGaussianBlurTransposed(src, dst, scratch, width, height, channels, 1, sigma);
  if (status != cudaSuccess) return status;
  // Back to the source's orientation.
  return qv::launch(u_d_l_r, pixelGrid(height, width), pixelBlock(), scratch, dst, height, width, channels);
}

}  // namespace qv::film
