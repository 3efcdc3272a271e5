// Monte-Carlo grain kernels (maths in render.h). Each thread renders one
// plane element; on a GPU the block shares the sample offsets through two
// shared arrays, so every thread of the block runs the body (the bounds
// test is inside it, after the barriers); on the cpu back-end no thread
// reaches a barrier. Blocks are 32 x 32: the launch bounds keep
// the registers a thread uses within what 1024 threads may have.
//
// On the cpu back-end for x86-64 the body is built three times: for the
// baseline processor, for processors with AVX2 and FMA (wider integer
// vectors for the cells' generators, fused multiply-adds as instructions
// rather than library calls) and for processors with AVX-512 (twice the
// samples side by side), the widest the processor has taken. All give the
// same bits: this file is compiled without contraction
// (-ffp-contract=off), so a fused multiply-add is only where fmadd writes
// one, and fmadd is correctly rounded either way.
#include <atomic>
#include <tuple>
#include <type_traits>

#include "gpu/colour/layout.h"
#include "gpu/grain/render.h"
#include "gpu/grain/render_launch.h"

namespace {

#if defined(QUORVELIN_DEVICE_CPU) && defined(__x86_64__) && defined(__GNUC__)
template <int Lanes, class... Args>
__attribute__((target("avx2,fma"))) void wideGrainBlock(const Args&... args) {
  qv::grain::renderGrainBlock<Lanes>(args...);
}

// 512-bit vectors asked for: the compiler's default tuning keeps AVX-512
// code to 256 bits.
template <int Lanes, class... Args>
__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma,prefer-vector-width=512"))) void widestGrainBlock(
    const Args&... args) {
  qv::grain::renderGrainBlock<Lanes>(args...);
}

// The widest vectors the processor has: 2 for AVX-512 (F, VL, BW and DQ),
// 1 for AVX2 with FMA, 0 for the baseline; held to what useGrainVectors
// last asked.
std::atomic<int> vectorCap{-1};

int processorWidth() {
  static const int width = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    return avx512 ? 2 : 1;
  }();
  const int cap = vectorCap.load(std::memory_order_relaxed);
  return cap >= 0 && cap < width ? cap : width;
}

// Each build with the samples in batches of a vector's lanes, or one at a
// time (Lanes 1) where the grains reach too far for the batches
// (grainSamplesBatched); the body compiled apart, so that each loop keeps
// its registers.
template <class... Args>
void grainBlock(const Args&... args) {
  const auto& g = std::get<7>(std::forward_as_tuple(args...));
  static_assert(std::is_same_v<std::decay_t<decltype(g)>, qv::grain::GrainSettings>, "the settings come eighth");
  const bool batched = qv::grain::grainSamplesBatched(g);
  switch (processorWidth()) {
    case 2:
      if (batched) {
        widestGrainBlock<qv::grain::kWideSampleBatch>(args...);
        break;
      }
      [[fallthrough]];  // one sample at a time runs no faster in 512-bit vectors
    case 1:
      if (batched)
        wideGrainBlock<qv::grain::kSampleBatch>(args...);
      else
        wideGrainBlock<1>(args...);
      break;
    default:
      if (batched)
        qv::grain::renderGrainBlock<qv::grain::kSampleBatch>(args...);
      else
        qv::grain::renderGrainBlock<1>(args...);
  }
}
#elif defined(QUORVELIN_DEVICE_CPU)
template <class... Args>
void grainBlock(const Args&... args) {
  if (qv::grain::grainSamplesBatched(std::get<7>(std::forward_as_tuple(args...))))
    qv::grain::renderGrainBlock<qv::grain::kSampleBatch>(args...);
  else
    qv::grain::renderGrainBlock<1>(args...);
}
#else
template <class... Args>
__device__ __forceinline__ void grainBlock(const Args&... args) {
  qv::grain::renderGrainBlock<1>(args...);
}
#endif

}  // namespace

#if defined(QUORVELIN_DEVICE_CPU)
namespace qv::grain {
int useGrainVectors(int width) {
#if defined(__x86_64__) && defined(__GNUC__)
  vectorCap.store(width < 0 ? -1 : width, std::memory_order_relaxed);
  return processorWidth();
#else
  (void)width;
  return 0;
#endif
}
}  // namespace qv::grain
#endif

// The block's shared sample chunk (render.h), and the barrier after a
// channel's samples are used up before the next channel's overwrite them.
// The cpu back-end keeps the offsets per host thread and needs neither.
#if defined(QUORVELIN_DEVICE_CPU)
#define QV_GRAIN_CHUNK(states, offsets) \
  unsigned int* const states = nullptr; \
  float2* const offsets = nullptr
#define QV_GRAIN_CHANNEL_DONE() ((void)0)
#else
#define QV_GRAIN_CHUNK(states, offsets)                              \
  QV_SHARED(unsigned int, states##Array, [qv::grain::kSampleChunk]); \
  QV_SHARED(float2, offsets##Array, [qv::grain::kSampleChunk]);      \
  unsigned int* const states = &states##Array[0];                    \
  float2* const offsets = &offsets##Array[0]
#define QV_GRAIN_CHANNEL_DONE() __syncthreads()
#endif

__global__ void __launch_bounds__(1024) render_pixelR(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                              cudaTextureObject_t expNegTable, float* __restrict__ plane, int width, int height,
                              unsigned int frameSeed, int iterations, float filterSigma, float radiusSquared,
                              float scaleX, float scaleY, float cellSize, float radius, float indexScale,
                              int maxIndex, float imageWeight, float hitWeight, float invCellSize, int firstRow) {
  QV_GRAIN_CHUNK(states, offsets);
  const qv::grain::GrainSettings settings{frameSeed, iterations, filterSigma, scaleX,   scaleY,      cellSize,
                                          invCellSize, radius,   indexScale,  maxIndex, imageWeight, hitWeight};
  grainBlock(source, lambdaTable, expNegTable, plane, width, height, firstRow, settings,
             qv::grain::FixedRadiusGrains{radiusSquared}, states, offsets);
}

__global__ void __launch_bounds__(1024) render_variance(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                                cudaTextureObject_t expNegTable, float* __restrict__ plane, int width, int height,
                                unsigned int frameSeed, int iterations, float filterSigma, float scaleX,
                                float scaleY, float cellSize, float maxRadius, float indexScale, int maxIndex,
                                float logSigma, float logMu, float imageWeight, float hitWeight, float invCellSize,
                                int firstRow) {
  QV_GRAIN_CHUNK(states, offsets);
  const qv::grain::GrainSettings settings{frameSeed, iterations, filterSigma, scaleX,   scaleY,      cellSize,
                                          invCellSize, maxRadius, indexScale, maxIndex, imageWeight, hitWeight};
  grainBlock(source, lambdaTable, expNegTable, plane, width, height, firstRow, settings,
             qv::grain::LogNormalGrains{logSigma, logMu, maxRadius}, states, offsets);
}

__global__ void __launch_bounds__(1024) render_channels(qv::grain::GrainBatch batch) {
  QV_GRAIN_CHUNK(states, offsets);
  // One layer of blocks per channel, or every channel in turn in one layer.
  const int first = gridDim.z > 1 ? static_cast<int>(blockIdx.z) : 0;
  const int end = gridDim.z > 1 ? first + 1 : batch.count;
  for (int c = first; c < end; ++c) {
    const qv::grain::GrainChannelJob& j = batch.channel[c];
    const qv::grain::GrainSettings settings{j.frameSeed,   j.iterations, j.filterSigma,     batch.scaleX,
                                            batch.scaleY,  j.cellSize,   j.invCellSize,     j.reach,
                                            batch.indexScale, batch.maxIndex, j.imageWeight, j.hitWeight};
    if (j.fixedRadius)
      grainBlock(j.source, j.lambdaTable, j.expNegTable, j.plane, batch.width, batch.height, 0, settings,
                 qv::grain::FixedRadiusGrains{j.radiusSquared}, states, offsets);
    else
      grainBlock(j.source, j.lambdaTable, j.expNegTable, j.plane, batch.width, batch.height, 0, settings,
                 qv::grain::LogNormalGrains{j.logSigma, j.logMu, j.reach}, states, offsets);
    QV_GRAIN_CHANNEL_DONE();
  }
  if (!batch.frame || gridDim.z > 1) return;
  // Each thread reads back only what it wrote itself, and planes no channel
  // touched.
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (x >= batch.width || y >= batch.height) return;
  const int p = y * batch.width + x;
  float3 v = make_float3(batch.planes[0][p], batch.planes[1][p], batch.planes[2][p]);
  if (batch.yCoCg) v = qv::colour::yCoCgToRgb(v.x, v.y, v.z);
  float* out = batch.frame + static_cast<long long>(p) * batch.channels;
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  if (batch.channels == 4) out[3] = batch.planes[3][p];
}
