#pragma once
// Launch side of the Monte-Carlo grain kernels (render.cu): the launch
// functions and the kernels themselves. The maths they run is in render.h.
#include "device/compat.h"

namespace qv::grain {

// Plane rows a band's source texture must hold: from `first` for `count`
// rows (the band's rows and their halo, cut to the plane).
struct GrainBandRows {
  int first;
  int count;
};
GrainBandRows grainBandRows(int firstRow, int rows, int planeHeight, float filterSigma, float scaleY);

// Host launch functions: the kernels' parameters, run over the 32 x 32
// pixel grid of width x height.
cudaError_t render_pixelR(cudaTextureObject_t source, cudaTextureObject_t lambdaTable, cudaTextureObject_t expNegTable,
                          float* plane, int width, int height, unsigned int frameSeed, int iterations,
                          float filterSigma, float radiusSquared, float scaleX, float scaleY, float cellSize,
                          float radius, float indexScale, int maxIndex, float imageWeight, float hitWeight,
                          float invCellSize, int firstRow);
cudaError_t render_variance(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                            cudaTextureObject_t expNegTable, float* plane, int width, int height,
                            unsigned int frameSeed, int iterations, float filterSigma, float scaleX, float scaleY,
                            float cellSize, float maxRadius, float indexScale, int maxIndex, float logSigma,
                            float logMu, float imageWeight, float hitWeight, float invCellSize, int firstRow);

// Several whole planes rendered in one launch (render_channels): each
// channel's own source texture, tables, output plane and grain, the grid's
// blocks taking the channels one after the other over their pixels.
struct GrainChannelJob {
  cudaTextureObject_t source, lambdaTable, expNegTable;
  float* plane;
  unsigned int frameSeed;
  int iterations;
  float filterSigma, cellSize, invCellSize;
  float reach;  // the grain radius (fixed radii), or the maximum radius
  float radiusSquared;  // fixed radii only
  float logSigma, logMu;  // log-normal radii only
  float imageWeight, hitWeight;
  bool fixedRadius;  // render_pixelR's grains, else render_variance's
};

inline constexpr int kGrainBatchChannels = 3;

struct GrainBatch {
  GrainChannelJob channel[kGrainBatchChannels];
  int count;  // channels in use, 1 to 3
  int width, height;
  float scaleX, scaleY, indexScale;
  int maxIndex;
  // When `frame` is set, after the last channel each pixel's planes are
  // written to it interleaved, `channels` floats a pixel: the first three
  // planes (or, yCoCg set, the colour of their Y, Co and Cg) and, for four
  // channels, the alpha plane.
  float* frame;
  int channels;
  bool yCoCg;
  const float* planes[4];
};

// One launch over the 32 x 32 pixel grid of width x height: with a layer of
// blocks per channel (grid z) when nothing is interleaved, else one layer
// whose blocks take the channels in turn.
cudaError_t render_channels(const GrainBatch& batch);

#if defined(QUORVELIN_DEVICE_CPU)
// The vectors the cpu back-end's grain kernels run in, for tests that hold
// each build to the same bits: 0 the baseline, 1 AVX2 with FMA, 2 AVX-512,
// or -1 (the default) the widest the processor has; a width the processor
// lacks gives its widest. Returns the width now in use (0 off x86-64). Set
// it between launches.
int useGrainVectors(int width);
#endif

}  // namespace qv::grain

// ---- Kernels (render.cu) ----
// Grain of one plane, or of a band of its rows: writes plane[y * width + x]
// for the width x height rows from plane row firstRow (plane points at that
// row). `source` is a 2-D float texture (point filtering, element
// coordinates, clamping) over the plane's rows from
// grainTextureTop(firstRow, filterSigma, scaleY); `lambdaTable` and
// `expNegTable` are 1-D float textures over linear memory of maxIndex + 1
// entries. The plane may be the memory the texture was copied from.
// render_pixelR: grains of radius sqrt(radiusSquared), cells searched within
// `radius`. render_variance: log-normal radii exp(logMu + logSigma z) capped
// at maxRadius, which is also the search reach.
__global__ void render_pixelR(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                              cudaTextureObject_t expNegTable, float* plane, int width, int height,
                              unsigned int frameSeed, int iterations, float filterSigma, float radiusSquared,
                              float scaleX, float scaleY, float cellSize, float radius, float indexScale,
                              int maxIndex, float imageWeight, float hitWeight, float invCellSize, int firstRow);
__global__ void render_variance(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                                cudaTextureObject_t expNegTable, float* plane, int width, int height,
                                unsigned int frameSeed, int iterations, float filterSigma, float scaleX,
                                float scaleY, float cellSize, float maxRadius, float indexScale, int maxIndex,
                                float logSigma, float logMu, float imageWeight, float hitWeight, float invCellSize,
                                int firstRow);
// Whole planes (firstRow 0) of up to three channels, each exactly as
// render_pixelR or render_variance renders it: layer z of the grid renders
// channel z, or, in a grid of one layer, every block walks the channels in
// order and then interleaves its pixels' planes when asked.
__global__ void render_channels(qv::grain::GrainBatch batch);
