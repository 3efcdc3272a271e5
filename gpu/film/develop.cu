// Development kernels (maths in develop.h). Per-pixel kernels run one thread
// a pixel in any 2-D launch covering the image (32 x 32 blocks, the set-up
// kernels a row at a time; on the cpu back-end the set-up kernels a thread
// a row, qv::kThreadPerRow) and return at once outside width x height;
// developer_to_layer strides over its whole range, so any block count covers
// it. The frame is interleaved, `channels` floats a pixel; the kernels touch
// its first three floats and, where said, read the fourth.
#include <type_traits>

#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/common/wide.h"
#include "gpu/film/blur.h"
#include "gpu/film/develop.h"
#include "gpu/film/develop_launch.h"

namespace {

using qv::colour::loadRGB;
using qv::colour::storeRGB;

// Converts pixel i of the frame to AWG4 (the clamped input written back) and
// fills the development buffers of that pixel; alpha may be null. Built for
// wider processors too (qv::runWide): the input's decode is most of the
// set-up's arithmetic.
__device__ __forceinline__ void initialisePixel(float* frame, float* exposure, float* alpha, float* silver,
                                                float* halide, float* developer, float labDevelop, float3 sensitivity,
                                                int i, int channels, int inputGamut) {
  float* pixel = frame + i * channels;
  const float3 input = loadRGB(pixel);
  const float3 awg4 = qv::film::filmInputToAWG4(input, inputGamut);
  storeRGB(pixel, qv::film::filmInputClamp(input, inputGamut));
  exposure[3 * i + 0] = qv::film::layerExposure(awg4.x, sensitivity.x);
  exposure[3 * i + 1] = qv::film::layerExposure(awg4.y, sensitivity.y);
  exposure[3 * i + 2] = qv::film::layerExposure(awg4.z, sensitivity.z);
  if (alpha != nullptr && channels == 4) alpha[i] = pixel[3];
  silver[3 * i + 0] = qv::film::kInitialSilver;
  silver[3 * i + 1] = qv::film::kInitialSilver;
  silver[3 * i + 2] = qv::film::kInitialSilver;
  halide[3 * i + 0] = sensitivity.x;
  halide[3 * i + 1] = sensitivity.y;
  halide[3 * i + 2] = sensitivity.z;
  developer[i] = labDevelop;
}

struct InitialisePixel {
  static __device__ __forceinline__ void run(float* frame, float* exposure, float* alpha, float* silver,
                                             float* halide, float* developer, float labDevelop, float3 sensitivity,
                                             int i, int channels, int inputGamut) {
    initialisePixel(frame, exposure, alpha, silver, halide, developer, labDevelop, sensitivity, i, channels,
                    inputGamut);
  }
};

// The two steps of blockSums over `lanes` values xs and ys: lane t < 32
// gathers t, t + 32, t + 64, ... (into a and b, which may be xs[t] and
// ys[t]); then the first 32 gathered sums (or all, when fewer) are added in
// order.
__device__ __forceinline__ void gatherStrided(const float* xs, const float* ys, int t, int lanes, float& a,
                                              float& b) {
  float x = xs[t], y = ys[t];
  for (int k = t + 32; k < lanes; k += 32) {
    x += xs[k];
    y += ys[k];
  }
  a = x;
  b = y;
}
__device__ __forceinline__ void addGathered(const float* xs, const float* ys, int lanes, float& x, float& y) {
  float a = xs[0], b = ys[0];
  for (int k = 1; k < 32 && k < lanes; ++k) {
    a += xs[k];
    b += ys[k];
  }
  x = a;
  y = b;
}

// Sums x and y over the threads of a block, in a fixed order (the threads'
// values gathered by 32 strided partial sums, then those in order), so the
// same values give the same sums on every run. Every thread of the block
// must call it; the sums are valid in thread 0.
__device__ __forceinline__ void blockSums(float& x, float& y) {
  QV_SHARED(float, xs, [qv::film::kRoundBlock]);
  QV_SHARED(float, ys, [qv::film::kRoundBlock]);
  const int t = static_cast<int>(threadIdx.x), threads = static_cast<int>(blockDim.x);
  xs[t] = x;
  ys[t] = y;
  __syncthreads();
  if (t < 32) gatherStrided(xs, ys, t, threads, xs[t], ys[t]);
  __syncthreads();
  if (t == 0) addGathered(xs, ys, threads, x, y);
}

// The loop's device state: the bath of the last two rounds (by the round's
// parity) and, per parity, each block's sums of the developer plane before
// and after the exchange. A round reads the previous round's slots and
// writes its own, so no launch reads what it writes.
__device__ __forceinline__ float* bathSlot(float* state, int round) { return state + (round & 1); }
__device__ __forceinline__ float* sumSlots(float* state, int round, int which) {
  return state + 2 + ((round & 1) * 2 + which) * qv::film::kRoundBlocksMax;
}

// Lane t's share of the previous round's block sums: blocks t, t + lanes,
// t + 2 lanes, ... of `blocks`.
__device__ __forceinline__ void previousSums(float* state, int round, int t, int lanes, int blocks, float& before,
                                             float& after) {
  before = 0.0f;
  after = 0.0f;
  for (int k = t; k < blocks; k += lanes) {
    before += sumSlots(state, round - 1, 0)[k];
    after += sumSlots(state, round - 1, 1)[k];
  }
}

// The previous round's bath moved by that round's sums and its agitation.
__device__ __forceinline__ float bathAfter(float* state, const qv::film::DevelopmentRound& r, float before,
                                           float after) {
  const qv::film::BathMixing m{r.lossFactor, r.area, r.areaScale, r.mixFactor};
  return qv::film::nextBath(*bathSlot(state, r.round - 1), before, after, r.agitatedBefore, m);
}

// A block's sums of the round into the round's slots, and (block 0) the
// round's bath.
__device__ __forceinline__ void storeRound(float* state, const qv::film::DevelopmentRound& r, float bath, float before,
                                           float after, int block) {
  sumSlots(state, r.round, 0)[block] = before;
  sumSlots(state, r.round, 1)[block] = after;
  if (block == 0) *bathSlot(state, r.round) = bath;
}

// The bath of round r.round, the same in every block: labDevelop in round 0,
// else the previous round's bath moved by that round's sums (all its
// blocks' partial sums added in block order) and its agitation. Every thread
// of the block must call it.
__device__ __forceinline__ float roundBath(float* state, const qv::film::DevelopmentRound& r) {
  if (r.round == 0) return r.firstBath;
  QV_SHARED(float, bath, [1]);
  const int t = static_cast<int>(threadIdx.x);
  float before, after;
  previousSums(state, r.round, t, static_cast<int>(blockDim.x), static_cast<int>(gridDim.x), before, after);
  blockSums(before, after);
  if (t == 0) bath[0] = bathAfter(state, r, before, after);
  __syncthreads();
  return bath[0];
}

// Ends a round: the block's sums of the plane before and after the exchange
// into the round's slots, and (block 0) the round's bath.
__device__ __forceinline__ void endRound(float* state, const qv::film::DevelopmentRound& r, float bath, float before,
                                         float after) {
  blockSums(before, after);
  if (threadIdx.x == 0) storeRound(state, r, bath, before, after, static_cast<int>(blockIdx.x));
}

// The pixels [begin, end) of a run of the plane.
struct BlockRun {
  int begin, end;
};

// The run of block `block` of `blocks`: the plane in runs of equal length
// (the last shorter).
__device__ __forceinline__ BlockRun runOf(int count, int block, int blocks) {
  const int length = count / blocks + (count % blocks != 0 ? 1 : 0);
  const int begin = block * length;
  return {begin, begin + length < count ? begin + length : count};
}

// The pixels of this block, which the block's threads walk side by side:
// from begin + thread, then blockDim further on.
__device__ __forceinline__ BlockRun blockRun(int count) {
  BlockRun run = runOf(count, static_cast<int>(blockIdx.x), static_cast<int>(gridDim.x));
  run.begin += static_cast<int>(threadIdx.x);
  return run;
}

// One development step of pixel j; returns the developer it leaves.
__device__ __forceinline__ float developPixel(float* layerSilver, const float* __restrict__ layerExposure,
                                              float* layerHalide, float developer, const qv::film::DevelopmentRound& r,
                                              int j) {
  qv::film::DevelopPixel p;
  float exposure[3];
  p.developer = developer;
  for (int c = 0; c < 3; ++c) {
    p.halide[c] = layerHalide[3 * j + c];
    p.silver[c] = layerSilver[3 * j + c];
    exposure[c] = layerExposure[3 * j + c];
  }
  const qv::film::DevelopPixel out = qv::film::developStep(p, exposure, r.rate, r.developerUse, r.halideUse);
  for (int c = 0; c < 3; ++c) {
    layerSilver[3 * j + c] = out.silver[c];
    layerHalide[3 * j + c] = out.halide[c];
  }
  return out.developer;
}

// The pixel index of this thread, or -1 outside the image.
__device__ __forceinline__ int pixelIndex(int width, int height) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return -1;
  return y * width + x;
}

}  // namespace

#if defined(QUORVELIN_DEVICE_CPU)
// On the cpu back-end a thread sets up a row (qv::kThreadPerRow): the row's
// pixels in one call, built for wider processors too.
namespace {
struct InitialiseRow {
  static __forceinline__ void run(float* frame, float* exposure, float* alpha, float* silver, float* halide,
                                  float* developer, float labDevelop, float3 sensitivity, int first, int count,
                                  int channels, int inputGamut) {
    for (int i = first; i < first + count; ++i)
      InitialisePixel::run(frame, exposure, alpha, silver, halide, developer, labDevelop, sensitivity, i, channels,
                           inputGamut);
  }
};
}  // namespace

__global__ void film_lab_init(float* frame, float* layerExposure, float* alphaPlane, float* layerSilver,
                              float* layerHalide, float* developerPlane, float labDevelop, float silverRed,
                              float silverGreen, float silverBlue, int width, int height, int channels,
                              int inputGamut) {
  const int y = static_cast<int>(blockIdx.y);
  if (y >= height) return;
  qv::runWide<InitialiseRow>(frame, layerExposure, alphaPlane, layerSilver, layerHalide, developerPlane, labDevelop,
                             make_float3(silverRed, silverGreen, silverBlue), y * width, width, channels, inputGamut);
}

__global__ void film_lab_init_RGB(float* frame, float* layerExposure, float* layerSilver, float* layerHalide,
                                  float* developerPlane, float labDevelop, float silverRed, float silverGreen,
                                  float silverBlue, int width, int height, int channels, int inputGamut) {
  const int y = static_cast<int>(blockIdx.y);
  if (y >= height) return;
  qv::runWide<InitialiseRow>(frame, layerExposure, static_cast<float*>(nullptr), layerSilver, layerHalide,
                             developerPlane, labDevelop, make_float3(silverRed, silverGreen, silverBlue), y * width,
                             width, channels, inputGamut);
}
#else
__global__ void film_lab_init(float* frame, float* layerExposure, float* alphaPlane, float* layerSilver,
                              float* layerHalide, float* developerPlane, float labDevelop, float silverRed,
                              float silverGreen, float silverBlue, int width, int height, int channels,
                              int inputGamut) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  qv::runWide<InitialisePixel>(frame, layerExposure, static_cast<float*>(alphaPlane), layerSilver, layerHalide,
                               developerPlane, labDevelop, make_float3(silverRed, silverGreen, silverBlue), i, channels,
                               inputGamut);
}

__global__ void film_lab_init_RGB(float* frame, float* layerExposure, float* layerSilver, float* layerHalide,
                                  float* developerPlane, float labDevelop, float silverRed, float silverGreen,
                                  float silverBlue, int width, int height, int channels, int inputGamut) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  qv::runWide<InitialisePixel>(frame, layerExposure, static_cast<float*>(nullptr), layerSilver, layerHalide,
                               developerPlane, labDevelop, make_float3(silverRed, silverGreen, silverBlue), i, channels,
                               inputGamut);
}
#endif

// The frame converted in place to AWG4 linear clamped to [0, 469.8], the
// form in which the print stage takes it.
__global__ void film_lab_init_pfe(float* frame, int width, int height, int channels, int inputGamut) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  float* pixel = frame + i * channels;
  storeRGB(pixel, qv::film::filmInputToClampedAWG4(loadRGB(pixel), inputGamut));
}

__global__ void develop_cuda(float* layerSilver, const float* __restrict__ layerExposure, float* layerHalide,
                             float* developerPlane, float rate, float developerUse, float halideUse, int width,
                             int height) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  qv::film::DevelopPixel p;
  float exposure[3];
  p.developer = developerPlane[i];
  for (int c = 0; c < 3; ++c) {
    p.halide[c] = layerHalide[3 * i + c];
    p.silver[c] = layerSilver[3 * i + c];
    exposure[c] = layerExposure[3 * i + c];
  }
  const qv::film::DevelopPixel out = qv::film::developStep(p, exposure, rate, developerUse, halideUse);
  for (int c = 0; c < 3; ++c) {
    layerSilver[3 * i + c] = out.silver[c];
    layerHalide[3 * i + c] = out.halide[c];
  }
  developerPlane[i] = out.developer;
}

__global__ void developer_to_layer(float* developerPlane, float keep, float add, int count) {
  const int stride = static_cast<int>(gridDim.x * blockDim.x);
  for (int j = qv::threadX(); j < count; j += stride)
    developerPlane[j] = qv::film::developerExchange(developerPlane[j], keep, add);
}

__global__ void reservoir_developer_concentration_init_two(float* developerPlane, int width, int height,
                                                           float value) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  developerPlane[i] = value;
}

__global__ void film_lab_diffuse_reset_pfe(const float* __restrict__ source, float* first, float* second, int width,
                                           int height) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  const float code = qv::film::developerCode(source[i]);
  first[i] = code;
  second[i] = code;
}

__global__ void pitch_sharp_film_lab(float* a, const float* __restrict__ b, int width, int height, float gain) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  a[i] = qv::film::developerSharpen(a[i], b[i], gain);
}

__global__ void pitch_accumulate_film_lab_pfe(const float* __restrict__ a, const float* __restrict__ b,
                                              float* __restrict__ output, int width, int height) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  output[i] = qv::film::developerFromCodes(a[i], b[i]);
}

// ---- The regrouped development loop ------------------------------------------
// Each block takes a run of the plane, its threads side by side; the grid
// and block are the same in every round of a development.

namespace {

// The pixel work of the loop's kernels, the same in both forms below.

// A round's pixel j, starting from the developer `start` (the plane's, or
// the bath after an agitation): developed, exchanged with the bath, both
// values added to the sums.
__device__ __forceinline__ void roundPixel(float* layerSilver, const float* __restrict__ layerExposure,
                                           float* layerHalide, float* developerPlane,
                                           const qv::film::DevelopmentRound& r, float start, float add, int j,
                                           float& before, float& after) {
  const float developed = developPixel(layerSilver, layerExposure, layerHalide, start, r, j);
  const float exchanged = qv::film::developerExchange(developed, r.keep, add);
  developerPlane[j] = exchanged;
  before += developed;
  after += exchanged;
}

// The development of pixel j from the developer `start`, with its codes
// into first and second.
__device__ __forceinline__ void resetPixel(float* layerSilver, const float* __restrict__ layerExposure,
                                           float* layerHalide, float* developerPlane, float* first, float* second,
                                           const qv::film::DevelopmentRound& r, float start, int j) {
  const float developed = developPixel(layerSilver, layerExposure, layerHalide, start, r, j);
  developerPlane[j] = developed;
  const float code = qv::film::developerCode(developed);
  first[j] = code;
  second[j] = code;
}

// Pixel j back from the codes, exchanged with the bath, both values added to
// the sums.
__device__ __forceinline__ void exchangePixel(const float* __restrict__ a, const float* __restrict__ b,
                                              float* developerPlane, const qv::film::DevelopmentRound& r, float add,
                                              int j, float& before, float& after) {
  const float developer = qv::film::developerFromCodes(a[j], b[j]);
  const float exchanged = qv::film::developerExchange(developer, r.keep, add);
  developerPlane[j] = exchanged;
  before += developer;
  after += exchanged;
}

#if defined(QUORVELIN_DEVICE_CPU)
// On the cpu back-end a block of these kernels is one call, launched one
// thread a block (kRoundThreads), with no barrier: there a barrier makes
// every thread of the block a fibre, switched several times a round, and
// each thread would walk the plane kRoundBlock pixels apart. The call walks
// the block's run in order; the pixel at offset k of the run belongs to lane
// k % kRoundBlock, the GPU thread that takes it, in the same order. Each
// lane's sums are kept in an array and added in blockSums' order, so every
// sum, bath and plane has the bits of the GPU form. The walks are built for
// wider processors too (qv::runWide).
constexpr int kLanes = qv::film::kRoundBlock;

// blockSums of the lanes' values xs and ys.
inline void addLanes(const float* xs, const float* ys, float& x, float& y) {
  static_assert(kLanes >= 32, "blockSums gathers 32 strided partial sums");
  float as[32], bs[32];
  for (int t = 0; t < 32; ++t) gatherStrided(xs, ys, t, kLanes, as[t], bs[t]);
  addGathered(as, bs, kLanes, x, y);
}

// roundBath of block-count `blocks`.
inline float laneRoundBath(float* state, const qv::film::DevelopmentRound& r, int blocks) {
  if (r.round == 0) return r.firstBath;
  float xs[kLanes], ys[kLanes];
  for (int t = 0; t < kLanes; ++t) previousSums(state, r.round, t, kLanes, blocks, xs[t], ys[t]);
  float before, after;
  addLanes(xs, ys, before, after);
  return bathAfter(state, r, before, after);
}

// endRound of block `block` from its lanes' sums.
inline void laneEndRound(float* state, const qv::film::DevelopmentRound& r, float bath, const float* xs,
                         const float* ys, int block) {
  float before, after;
  addLanes(xs, ys, before, after);
  storeRound(state, r, bath, before, after, block);
}

// Calls stretch(j0, lanes) for the run's stretches of kLanes pixels (the
// last may be shorter) in order.
template <typename Stretch>
inline void walkStretches(BlockRun run, Stretch stretch) {
  for (int j0 = run.begin; j0 < run.end; j0 += kLanes) stretch(j0, run.end - j0 < kLanes ? run.end - j0 : kLanes);
}

// Calls pixel(j, lane) for the lanes of a stretch in order. A pixel touches
// only its own elements of the planes and its lane's values, so the lanes
// are independent (the compiler cannot prove it of the planes) and run as
// vectors; a pixel with a library call (log2f, exp2f) is kept out of them.
template <typename Pixel>
inline void walkLanes(int j0, int lanes, Pixel pixel) {
#pragma GCC ivdep
  for (int t = 0; t < lanes; ++t) pixel(j0 + t, t);
}

template <typename Pixel>
inline void walkLanes(BlockRun run, Pixel pixel) {
  walkStretches(run, [&](int j0, int lanes) { walkLanes(j0, lanes, pixel); });
}

// The planes are distinct, and the round's values are taken as a copy that
// no store can change, so that the compiler may run the lanes as vectors.
struct RoundBlock {
  static __forceinline__ void run(float* __restrict__ layerSilver, const float* __restrict__ layerExposure,
                                  float* __restrict__ layerHalide, float* __restrict__ developerPlane, float* state,
                                  const qv::film::DevelopmentRound& round, int block, int blocks) {
    const qv::film::DevelopmentRound r = round;
    const float bath = laneRoundBath(state, r, blocks);
    const float add = r.fresh * bath;
    float before[kLanes] = {}, after[kLanes] = {};
    // A walk for each start of the developer, so that the lanes' loop has
    // no choice in it.
    const auto walk = [&](auto agitated) {
      walkLanes(runOf(r.count, block, blocks), [&](int j, int t) {
        const float start = decltype(agitated)::value ? bath : developerPlane[j];
        roundPixel(layerSilver, layerExposure, layerHalide, developerPlane, r, start, add, j, before[t], after[t]);
      });
    };
    if (r.agitatedBefore)
      walk(std::true_type{});
    else
      walk(std::false_type{});
    laneEndRound(state, r, bath, before, after, block);
  }
};

struct DiffuseResetBlock {
  static __forceinline__ void run(float* __restrict__ layerSilver, const float* __restrict__ layerExposure,
                                  float* __restrict__ layerHalide, float* __restrict__ developerPlane,
                                  float* __restrict__ first, float* __restrict__ second, float* state,
                                  const qv::film::DevelopmentRound& round, int block, int blocks) {
    const qv::film::DevelopmentRound r = round;
    const float bath = laneRoundBath(state, r, blocks);
    // resetPixel in two steps a stretch: the development, then the codes.
    const auto walk = [&](auto agitated) {
      walkStretches(runOf(r.count, block, blocks), [&](int j0, int lanes) {
        walkLanes(j0, lanes, [&](int j, int) {
          const float start = decltype(agitated)::value ? bath : developerPlane[j];
          developerPlane[j] = developPixel(layerSilver, layerExposure, layerHalide, start, r, j);
        });
        for (int j = j0; j < j0 + lanes; ++j) {
          const float code = qv::film::developerCode(developerPlane[j]);
          first[j] = code;
          second[j] = code;
        }
      });
    };
    if (r.agitatedBefore)
      walk(std::true_type{});
    else
      walk(std::false_type{});
    if (block == 0) *bathSlot(state, r.round) = bath;
  }
};

struct ExchangeBlock {
  static __forceinline__ void run(const float* __restrict__ a, const float* __restrict__ b,
                                  float* __restrict__ developerPlane, float* state,
                                  const qv::film::DevelopmentRound& round, int block, int blocks) {
    const qv::film::DevelopmentRound r = round;
    const float bath = *bathSlot(state, r.round);
    const float add = r.fresh * bath;
    float before[kLanes] = {}, after[kLanes] = {};
    // exchangePixel in two steps a stretch: the developer from the codes,
    // then the exchange and the sums.
    walkStretches(runOf(r.count, block, blocks), [&](int j0, int lanes) {
      float developer[kLanes];
      for (int t = 0; t < lanes; ++t) developer[t] = qv::film::developerFromCodes(a[j0 + t], b[j0 + t]);
      walkLanes(j0, lanes, [&](int j, int t) {
        const float exchanged = qv::film::developerExchange(developer[t], r.keep, add);
        developerPlane[j] = exchanged;
        before[t] += developer[t];
        after[t] += exchanged;
      });
    });
    laneEndRound(state, r, bath, before, after, block);
  }
};

// The block and block count of this call; false for every thread but 0
// (which does the block's work, whatever the block's size).
inline bool laneBlock(int& block, int& blocks) {
  block = static_cast<int>(blockIdx.x);
  blocks = static_cast<int>(gridDim.x);
  return threadIdx.x == 0;
}
#endif

}  // namespace

__global__ void film_develop_round(float* layerSilver, const float* __restrict__ layerExposure, float* layerHalide,
                                   float* developerPlane, float* state, qv::film::DevelopmentRound r) {
#if defined(QUORVELIN_DEVICE_CPU)
  int block, blocks;
  if (!laneBlock(block, blocks)) return;
  qv::runWide<RoundBlock>(layerSilver, layerExposure, layerHalide, developerPlane, state, r, block, blocks);
#else
  const float bath = roundBath(state, r);
  const float add = r.fresh * bath;
  const BlockRun run = blockRun(r.count);
  const int stride = static_cast<int>(blockDim.x);
  float before = 0.0f, after = 0.0f;
  for (int j = run.begin; j < run.end; j += stride)
    roundPixel(layerSilver, layerExposure, layerHalide, developerPlane, r, r.agitatedBefore ? bath : developerPlane[j],
               add, j, before, after);
  endRound(state, r, bath, before, after);
#endif
}

__global__ void film_develop_diffuse_reset(float* layerSilver, const float* __restrict__ layerExposure,
                                           float* layerHalide, float* developerPlane, float* first, float* second,
                                           float* state, qv::film::DevelopmentRound r) {
#if defined(QUORVELIN_DEVICE_CPU)
  int block, blocks;
  if (!laneBlock(block, blocks)) return;
  qv::runWide<DiffuseResetBlock>(layerSilver, layerExposure, layerHalide, developerPlane, first, second, state, r,
                                 block, blocks);
#else
  const float bath = roundBath(state, r);
  const BlockRun run = blockRun(r.count);
  const int stride = static_cast<int>(blockDim.x);
  for (int j = run.begin; j < run.end; j += stride)
    resetPixel(layerSilver, layerExposure, layerHalide, developerPlane, first, second, r,
               r.agitatedBefore ? bath : developerPlane[j], j);
  if (blockIdx.x == 0 && threadIdx.x == 0) *bathSlot(state, r.round) = bath;
#endif
}

namespace {

// The row pass of a diffusion blur over one thread's rows (R at a time, the
// rows left at the bottom one at a time): each finished sample into second
// and, with `first` given, the codes in first sharpened against it.
struct DiffuseRows {
  static __device__ __forceinline__ void run(const float* blurred, float* first, float* second, int y0, int width,
                                             int height, float gain, const qv::film::GaussianCoefficients& c) {
    constexpr int R = qv::film::gaussianRowLines(1);
    const auto blur = [=](int y, int x, int, float v) { second[y * width + x] = v; };
    const auto sharpen = [=](int y, int x, int, float v) {
      const int i = y * width + x;
      second[i] = v;
      first[i] = qv::film::developerSharpen(first[i], v, gain);
    };
    // second is also where the causal pass is kept: a sample is read from
    // there before its finished value is written over it.
    if (first != nullptr)
      rows<R>(blurred, second, y0, width, height, c, sharpen);
    else
      rows<R>(blurred, second, y0, width, height, c, blur);
  }

  template <int R, typename Finish>
  static __device__ __forceinline__ void rows(const float* blurred, float* causal, int y0, int width, int height,
                                              const qv::film::GaussianCoefficients& c, Finish finish) {
    if (y0 + R <= height) {
      qv::film::gaussianRowRun<R, 1>(blurred, causal, 1, y0, width, c, finish);
      return;
    }
    for (int y = y0; y < height; ++y) qv::film::gaussianRowRun<1, 1>(blurred, causal, 1, y, width, c, finish);
  }
};

}  // namespace

__global__ void film_diffuse_rows(const float* __restrict__ blurred, float* first, float* second, int width,
                                  int height, float sigma, float gain) {
  const int group = qv::threadX();
  if (group >= qv::blocksFor(height, qv::film::gaussianRowLines(1))) return;
  const qv::film::GaussianCoefficients c = qv::film::gaussianCoefficients(sigma);
  qv::runWide<DiffuseRows>(blurred, first, second, group * qv::film::gaussianRowLines(1), width, height, gain, c);
}

__global__ void film_develop_exchange(const float* __restrict__ a, const float* __restrict__ b, float* developerPlane,
                                      float* state, qv::film::DevelopmentRound r) {
#if defined(QUORVELIN_DEVICE_CPU)
  int block, blocks;
  if (!laneBlock(block, blocks)) return;
  qv::runWide<ExchangeBlock>(a, b, developerPlane, state, r, block, blocks);
#else
  const float bath = *bathSlot(state, r.round);
  const float add = r.fresh * bath;
  const BlockRun run = blockRun(r.count);
  const int stride = static_cast<int>(blockDim.x);
  float before = 0.0f, after = 0.0f;
  for (int j = run.begin; j < run.end; j += stride) exchangePixel(a, b, developerPlane, r, add, j, before, after);
  endRound(state, r, bath, before, after);
#endif
}

__global__ void film_develop_settle(float* developerPlane, float* state, qv::film::DevelopmentRound r) {
#if defined(QUORVELIN_DEVICE_CPU)
  int block, blocks;
  if (!laneBlock(block, blocks)) return;
  const float bath = laneRoundBath(state, r, blocks);
  const BlockRun run = runOf(r.count, block, blocks);
  for (int j = run.begin; j < run.end; ++j) developerPlane[j] = bath;
#else
  const float bath = roundBath(state, r);
  const BlockRun run = blockRun(r.count);
  const int stride = static_cast<int>(blockDim.x);
  for (int j = run.begin; j < run.end; j += stride) developerPlane[j] = bath;
#endif
}
