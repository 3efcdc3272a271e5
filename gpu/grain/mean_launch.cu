// Launch side of the tone mean kernels: the sums in blocks of 32 threads,
// the ratios as a line kernel (1024 threads a block), the pixels over the
// 32 x 32 grid.
#include "gpu/grain/mean_launch.h"

#include <cstddef>

#include "gpu/common/buffers.h"
#include "gpu/common/geometry.h"
#include "gpu/grain/mean.h"

namespace qv::grain {

ToneBands toneBands(int height) {
  if (height <= 0) return {0, 0};
  const int rows = blocksFor(height, kToneBands);
  return {rows, blocksFor(height, rows)};
}

// Blocks of 32 threads: a few hundred threads, each with a long loop, spread
// over as many multiprocessors as there are blocks.
cudaError_t grain_tone_sums(const float* without, const float* with, int width, int height, int channels,
                            int bandRows, int bands, float* sums, float floorCode) {
  constexpr int kBlock = 32;
  return launch(::grain_tone_sums, dim3(static_cast<unsigned>(blocksFor(bands * 3, kBlock)), 1, 1),
                dim3(kBlock, 1, 1), without, with, width, height, channels, bandRows, bands, sums, floorCode);
}

cudaError_t grain_tone_ratios(const float* sums, int bands, float* ratios) {
  return launch(::grain_tone_ratios, lineGrid(3 * kToneBins), lineBlock(), sums, bands, ratios);
}

cudaError_t grain_tone_keep(float* frame, const float* with, const float* ratios, int width, int height, int channels,
                            int clampToOne, float floorCode) {
  return launchPixels(::grain_tone_keep, width, height, frame, with, ratios, width, height, channels, clampToOne,
                      floorCode);
}

cudaError_t launchKeepToneMeans(float* frame, const float* grained, int width, int height, int channels,
                                bool clampToOne, float floorCode) {
  const ToneBands bands = toneBands(height);
  if (width <= 0 || bands.count == 0) return cudaSuccess;
  DeviceMemory<float> sums(std::size_t(bands.count) * 3 * kToneBins * kToneSums);
  DeviceMemory<float> ratios(3 * 3 * std::size_t(kToneBins));
  cudaError_t status =
      grain_tone_sums(frame, grained, width, height, channels, bands.rows, bands.count, sums.get(), floorCode);
  if (status == cudaSuccess) status = grain_tone_ratios(sums.get(), bands.count, ratios.get());
  if (status == cudaSuccess)
    status = grain_tone_keep(frame, grained, ratios.get(), width, height, channels, clampToOne ? 1 : 0, floorCode);
  return status;
}

}  // namespace qv::grain
