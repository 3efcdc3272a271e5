// Launch side of the grain kernels: the band rows a source texture holds and
// the launch functions over the pixel grid.
#include "gpu/common/geometry.h"
#include "gpu/grain/render.h"
#include "gpu/grain/render_launch.h"

namespace qv::grain {

GrainBandRows grainBandRows(int firstRow, int rows, int planeHeight, float filterSigma, float scaleY) {
  const int top = grainTextureTop(firstRow, filterSigma, scaleY);
  const int halo = grainBandHalo(filterSigma, scaleY);
  // Rows below the band, cut at the plane's end (in 64 bits: the halo may
  // stand for the whole plane).
  const long long end = static_cast<long long>(firstRow) + rows + halo;
  const int last = end < planeHeight ? static_cast<int>(end) : planeHeight;
  return GrainBandRows{top, last > top ? last - top : 0};
}

cudaError_t render_pixelR(cudaTextureObject_t source, cudaTextureObject_t lambdaTable, cudaTextureObject_t expNegTable,
                          float* plane, int width, int height, unsigned int frameSeed, int iterations,
                          float filterSigma, float radiusSquared, float scaleX, float scaleY, float cellSize,
                          float radius, float indexScale, int maxIndex, float imageWeight, float hitWeight,
                          float invCellSize, int firstRow) {
  return launchPixels(::render_pixelR, width, height, source, lambdaTable, expNegTable, plane, width, height,
                      frameSeed, iterations, filterSigma, radiusSquared, scaleX, scaleY, cellSize, radius, indexScale,
                      maxIndex, imageWeight, hitWeight, invCellSize, firstRow);
}

cudaError_t render_variance(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                            cudaTextureObject_t expNegTable, float* plane, int width, int height,
                            unsigned int frameSeed, int iterations, float filterSigma, float scaleX, float scaleY,
                            float cellSize, float maxRadius, float indexScale, int maxIndex, float logSigma,
                            float logMu, float imageWeight, float hitWeight, float invCellSize, int firstRow) {
  return launchPixels(::render_variance, width, height, source, lambdaTable, expNegTable, plane, width, height,
                      frameSeed, iterations, filterSigma, scaleX, scaleY, cellSize, maxRadius, indexScale, maxIndex,
                      logSigma, logMu, imageWeight, hitWeight, invCellSize, firstRow);
}

cudaError_t render_channels(const GrainBatch& batch) {
  // Without the interleaving each channel takes a layer of blocks of its own.
  dim3 grid = pixelGrid(batch.width, batch.height);
  if (!batch.frame && batch.count > 1) grid.z = static_cast<unsigned>(batch.count);
  return qv::launch(::render_channels, grid, pixelBlock(), batch);
}

}  // namespace qv::grain
