// Launch side of the halation kernels and the halation launch helper.
#include "gpu/film/halation_launch.h"

#include <cstddef>

#include "gpu/common/buffers.h"
#include "gpu/common/geometry.h"
#include "gpu/common/helper_size.h"
#include "gpu/film/blur_launch.h"

namespace qv::film {

cudaError_t halation_init(float* image, float* copy, int width, int height, int channels, int inputGamut) {
  return qv::launch(::halation_init, rowKernelGrid(width, height), rowKernelBlock(), image, copy, width, height,
                    channels, inputGamut);
}

cudaError_t FrequencySharpenHalation(float* image, const float* blurred, int width, int height, float weight,
                                     int channels) {
  return launchPixels(::FrequencySharpenHalation, width, height, image, blurred, width, height, weight, channels);
}

cudaError_t halation_linear(float* image, float* second, const float* copy, int width, int height, float cyanRed,
                            float magentaGreen, float yellowBlue, float blendR, float blendG, float blendB,
                            float saturation, int inputGamut, int channels) {
  return qv::launch(::halation_linear, rowKernelGrid(width, height), rowKernelBlock(), image, second, copy, width,
                    height, cyanRed, magentaGreen, yellowBlue, blendR, blendG, blendB, saturation, inputGamut,
                    channels);
}

void launch_halation(float* image, float* second, int sizeSelector, int channels, RenderSettings settings) {
  const HelperSize size = helperSize(settings, sizeSelector);
  const int width = size.width, height = size.height;
  if (width <= 0 || height <= 0) return;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Freed in the reverse order: the copy, then the scratch planes.
  const DeviceMemory<float> scratch(3 * pixels);
  const DeviceMemory<float> copy(pixels * static_cast<std::size_t>(channels));

  halation_init(image, copy.get(), width, height, channels, settings.inputGamut);
  float sigma = 4.0f * (0.4f * settings.halationBreadth);
  for (float weight : {0.5f, 0.25f, 0.125f, 0.0625f}) {
    launchGaussianColumns(image, scratch.get(), width, height, channels, 3, sigma);
    qv::launch(::halation_blur_rows, runGrid(height), runBlock(), scratch.get(), second, image, width, height, sigma,
               weight, channels);
    sigma *= 2.0f;
  }
  halation_linear(image, second, copy.get(), width, height, settings.halationCyanRed, settings.halationMagentaGreen,
                  settings.halationYellowBlue, settings.halationBlendR, settings.halationBlendG,
                  settings.halationBlendB, settings.halationSaturation, settings.inputGamut, channels);
}

}  // namespace qv::film
