#pragma once
// Launch side of the development kernels (develop.cu), the development loop
// and the film launch helper.
//
// Each kernel launch function has the name and parameter list of its kernel,
// runs it on the current device's default stream (per-pixel kernels in
// 32 x 32 blocks over width x height, but film_lab_init and film_lab_init_RGB
// a row at a time (qv::rowKernelGrid, qv::rowKernelBlock: rows of threads,
// and on the cpu back-end a thread a row), so that a block reads and writes
// its pixels in one run of each plane; developer_to_layer in blocks of 1024
// over its count) and returns the launch status.
//
// run_film_development: film_lab_init, then 13 rounds of develop, diffuse,
// replenish and agitate; it leaves the developed planes in the work buffers
// for the caller's output kernels. The first n floats of the frame and of
// the second buffer serve as scratch planes of the diffusion. The bath's
// developer concentration lives on the device, after the developer plane:
// each round's kernels sum the plane before and after the exchange as they
// write it and the next round's kernels move the bath by those sums, so the
// host queues the whole loop without waiting. A round is one launch without
// the diffusion; with it, the development and the codes, the spectrum blur
// (a column pass and a row pass that ends in the sharpening), the Low -> Mid
// blur (a column and a row pass), then the exchange.
//
// launch_film_vozo_print: the negative stage (development and one negative
// output kernel) and the print stage (one print output kernel), each skipped
// by its bypass; the result is left in both the frame and the second buffer.
//
// Failures: the work buffers are owners that free on every path. A failed
// allocation throws std::bad_alloc before any kernel runs. Launch statuses
// and the kernels' asynchronous errors are left to the caller's check of the
// device's last error.
#include <cstddef>

#include "device/compat.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"

namespace qv::film {

cudaError_t film_lab_init(float* frame, float* layerExposure, float* alphaPlane, float* layerSilver,
                          float* layerHalide, float* developerPlane, float labDevelop, float silverRed,
                          float silverGreen, float silverBlue, int width, int height, int channels, int inputGamut);
cudaError_t film_lab_init_RGB(float* frame, float* layerExposure, float* layerSilver, float* layerHalide,
                              float* developerPlane, float labDevelop, float silverRed, float silverGreen,
                              float silverBlue, int width, int height, int channels, int inputGamut);
cudaError_t film_lab_init_pfe(float* frame, int width, int height, int channels, int inputGamut);
cudaError_t develop_cuda(float* layerSilver, const float* layerExposure, float* layerHalide, float* developerPlane,
                         float rate, float developerUse, float halideUse, int width, int height);
cudaError_t developer_to_layer(float* developerPlane, float keep, float add, int count);
cudaError_t reservoir_developer_concentration_init_two(float* developerPlane, int width, int height, float value);
cudaError_t film_lab_diffuse_reset_pfe(const float* source, float* first, float* second, int width, int height);
cudaError_t pitch_sharp_film_lab(float* a, const float* b, int width, int height, float gain);
cudaError_t pitch_accumulate_film_lab_pfe(const float* a, const float* b, float* output, int width, int height);

// The loop's host values, single precision, computed once before the first
// round from the settings and the pixel count n.
struct DevelopmentValues {
  float areaScale;      // S = filmAreaScale x 1000 / 864
  float area;           // r = sqrt(n / filmAreaScale) squared
  float pullPush;       // pp = labPullPush / 12
  float rate;           // pp x 1e-05
  int period;           // floor(12 / labAgitate)
  int offset;           // floor(period x 0.5)
  float keep;           // labReplenish ^ (pp / 20)
  float fresh;          // 1 - keep
  float mixFactor;      // 1 / (0.1 n / r + S)
  float lossFactor;     // 0.1 / (r S)
  bool diffusion;       // a diffusion control is active
  float sigmaSpectrum;  // base x labSpectrumBand, base = sqrt(pp r 0.04) x 0.45261669
  float sigmaLoMid;     // base x labDiffuseLoMid
};

// labAgitate outside 1 to 12 would give no agitation period (a division by
// zero); it is taken into that range first.
DevelopmentValues developmentValues(const RenderSettings& settings, int pixels);

// True when round k (0 to 12) ends with an agitation.
inline bool agitationRound(const DevelopmentValues& values, int round) {
  return (round + values.offset) % values.period == 0;
}

inline constexpr int kDevelopmentRounds = 13;

// The regrouped loop's launches: blocks of kRoundBlock threads, at most
// kRoundBlocksMax of them, each block walking a run of the plane; the grid
// is the same in every round of one development.
inline constexpr int kRoundBlock = 256;
inline constexpr int kRoundBlocksMax = 512;
// The threads a block of those launches has: kRoundBlock on a GPU. The cpu
// back-end runs a block as one call, which takes the pixels of the
// kRoundBlock threads in their order (develop.cu), so it launches one.
#if defined(QUORVELIN_DEVICE_CPU)
inline constexpr int kRoundThreads = 1;
#else
inline constexpr int kRoundThreads = kRoundBlock;
#endif
// The loop's device state after the developer plane's n floats: two baths
// and two sets of per-block sums before and after the exchange.
inline constexpr int kDevelopmentStateFloats = 2 + 4 * kRoundBlocksMax;

// What the kernels of round `round` take from the host: the reaction's and
// the exchange's constants, the bath of round 0, the bath mixing and whether
// the previous round ended with an agitation (which leaves the developer
// plane equal to the new bath, so that the round reads the bath instead).
struct DevelopmentRound {
  float rate, developerUse, halideUse;
  float keep, fresh;
  float firstBath;
  float lossFactor, area, areaScale, mixFactor;
  int round;  // 0 to 12; 13 settles the bath after the last round
  bool agitatedBefore;
  int count;  // n
};

// The work buffers of one development, by role. alpha null: the frame's
// conversion is film_lab_init_RGB (no alpha plane); diffusionScratch null:
// no diffusion runs, whatever the settings say.
struct DevelopmentPlanes {
  float* alpha;
  float* silver;
  float* halide;
  float* exposure;
  float* developer;
  float* diffusionScratch;
};

// Owner of the work buffers for n pixels: one allocation on the current
// device carved into the planes alpha, silver, halide, exposure, developer
// and diffusion scratch (alpha and the scratch only when asked for), one
// after the other. Throws std::bad_alloc when the allocation
// fails, leaving nothing allocated. The developer plane holds the plane's n
// floats followed by the loop's kDevelopmentStateFloats; a caller that builds
// its own planes gives the developer as much.
class DevelopmentBuffers {
 public:
  DevelopmentBuffers(int pixels, bool withAlpha, bool withDiffusion);
  DevelopmentPlanes planes() const { return planes_; }

 private:
  DeviceMemory<float> memory_;
  DevelopmentPlanes planes_{};
};

void run_film_development(float* frame, float* second, int width, int height, int channels,
                          RenderSettings settings, const DevelopmentPlanes& planes);

// The film look of a frame: development and one negative output kernel
// unless vozoBypass is set, then (unless printBypass is set) one print
// output kernel, on the frame converted to AWG4 first when the negative
// stage was skipped. sizeSelector 1 works on frameWidth x frameHeight, any
// other value on targetWidth x targetHeight. With both bypasses set nothing
// is allocated or launched.
void launch_film_vozo_print(float* frame, float* second, int sizeSelector, int channels, RenderSettings settings);

}  // namespace qv::film

// ---- Kernels (develop.cu) ----
__global__ void film_lab_init(float* frame, float* layerExposure, float* alphaPlane, float* layerSilver,
                              float* layerHalide, float* developerPlane, float labDevelop, float silverRed,
                              float silverGreen, float silverBlue, int width, int height, int channels,
                              int inputGamut);
__global__ void film_lab_init_RGB(float* frame, float* layerExposure, float* layerSilver, float* layerHalide,
                                  float* developerPlane, float labDevelop, float silverRed, float silverGreen,
                                  float silverBlue, int width, int height, int channels, int inputGamut);
__global__ void film_lab_init_pfe(float* frame, int width, int height, int channels, int inputGamut);
__global__ void develop_cuda(float* layerSilver, const float* __restrict__ layerExposure, float* layerHalide,
                             float* developerPlane, float rate, float developerUse, float halideUse, int width,
                             int height);
__global__ void developer_to_layer(float* developerPlane, float keep, float add, int count);
__global__ void reservoir_developer_concentration_init_two(float* developerPlane, int width, int height,
                                                           float value);
__global__ void film_lab_diffuse_reset_pfe(const float* __restrict__ source, float* first, float* second, int width,
                                           int height);
__global__ void pitch_sharp_film_lab(float* a, const float* __restrict__ b, int width, int height, float gain);
// The regrouped loop (develop.cu): a round without diffusion (development,
// exchange, sums); with diffusion, the development and the developer's codes
// into first and second, then after the blurs the plane back from the codes,
// the exchange and the sums; and the bath of an agitation after the last
// round filled into the plane.
__global__ void film_develop_round(float* layerSilver, const float* __restrict__ layerExposure, float* layerHalide,
                                   float* developerPlane, float* state, qv::film::DevelopmentRound round);
__global__ void film_develop_diffuse_reset(float* layerSilver, const float* __restrict__ layerExposure,
                                           float* layerHalide, float* developerPlane, float* first, float* second,
                                           float* state, qv::film::DevelopmentRound round);
// The row pass of a diffusion blur (qv::film::gaussianRowRun) of planes
// width x height: `blurred` (the column pass, iir_gaussian_columns) filtered
// along the rows into second, which also keeps the causal pass; with first
// given (the spectrum blur), the codes in first sharpened against the blur
// as pitch_sharp_film_lab does; first null, the blur only. A thread takes
// qv::film::gaussianRowLines(1) rows; launch qv::runBlock() blocks over
// qv::runGrid(number of row groups).
__global__ void film_diffuse_rows(const float* __restrict__ blurred, float* first, float* second, int width,
                                  int height, float sigma, float gain);
__global__ void film_develop_exchange(const float* __restrict__ a, const float* __restrict__ b, float* developerPlane,
                                      float* state, qv::film::DevelopmentRound round);
__global__ void film_develop_settle(float* developerPlane, float* state, qv::film::DevelopmentRound round);
__global__ void pitch_accumulate_film_lab_pfe(const float* __restrict__ a, const float* __restrict__ b,
                                              float* __restrict__ output, int width, int height);
