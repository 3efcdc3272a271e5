// Monte-Carlo grain kernels (maths in render.h). Each thread renders one
// plane element; the block shares the sample offsets through two shared
// arrays, so every thread of the block runs the body (the bounds test is
// inside it, after the barriers). Blocks are 32 x 32: the launch bounds keep
// the registers a thread uses within what 1024 threads may have.
#include "gpu/grain/render.h"
#include "gpu/grain/render_launch.h"

__global__ void __launch_bounds__(1024) render_pixelR(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                              cudaTextureObject_t expNegTable, float* __restrict__ plane, int width, int height,
                              unsigned int frameSeed, int iterations, float filterSigma, float radiusSquared,
                              float scaleX, float scaleY, float cellSize, float radius, float indexScale,
                              int maxIndex, float imageWeight, float hitWeight, float invCellSize, int firstRow) {
  QV_SHARED(unsigned int, states, [qv::grain::kSampleChunk]);
  QV_SHARED(float2, offsets, [qv::grain::kSampleChunk]);
  const qv::grain::GrainSettings settings{frameSeed, iterations, filterSigma, scaleX,   scaleY,      cellSize,
                                          invCellSize, radius,   indexScale,  maxIndex, imageWeight, hitWeight};
  qv::grain::renderGrainBlock(source, lambdaTable, expNegTable, plane, width, height, firstRow, settings,
                              qv::grain::FixedRadiusGrains{radiusSquared}, states, offsets);
}

__global__ void __launch_bounds__(1024) render_variance(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                                cudaTextureObject_t expNegTable, float* __restrict__ plane, int width, int height,
                                unsigned int frameSeed, int iterations, float filterSigma, float scaleX,
                                float scaleY, float cellSize, float maxRadius, float indexScale, int maxIndex,
                                float logSigma, float logMu, float imageWeight, float hitWeight, float invCellSize,
                                int firstRow) {
  QV_SHARED(unsigned int, states, [qv::grain::kSampleChunk]);
  QV_SHARED(float2, offsets, [qv::grain::kSampleChunk]);
  const qv::grain::GrainSettings settings{frameSeed, iterations, filterSigma, scaleX,   scaleY,      cellSize,
                                          invCellSize, maxRadius, indexScale, maxIndex, imageWeight, hitWeight};
  qv::grain::renderGrainBlock(source, lambdaTable, expNegTable, plane, width, height, firstRow, settings,
                              qv::grain::LogNormalGrains{logSigma, logMu, maxRadius}, states, offsets);
}
