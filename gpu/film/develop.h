#pragma once
// Development of the camera negative in the lab: the maths of the set-up,
// development and developer-diffusion kernels (develop.cu), host-callable.
//
// Working space: scene-linear ARRI Wide Gamut 4, clamped to [0, 469.8] (the
// linear value whose LogC4 code is 1.0). Developer concentrations and layer
// exposures are stored multiplied by 880.0373; the diffusion works on the
// LogC4 codes of the developer plane.
//
// Buffers (one-float planes hold pixel (x, y) at i = y * w + x; three-float
// planes hold the red, green and blue layers of pixel i at 3i, 3i + 1, 3i + 2
// whatever the frame's channel count):
//   layerExposure  exposure of each layer x 880.0373, fixed during development
//   layerSilver    developed silver, starts at 1e-05
//   layerHalide    remaining halide, starts at the layer's silver sensitivity
//   developerPlane developer concentration, starts at labDevelop
//   alphaPlane     the fourth float of a four-channel pixel
//
// Every clamp of v to [lo, hi] here gives lo for NaN.
#include "device/compat.h"
#include "gpu/colour/selector.h"
#include "gpu/colour/transfer.h"
#include "gpu/common/math.h"
#include "gpu/film/model.h"

namespace qv::film {

// Developer concentrations and layer exposures are stored in these units.
inline constexpr float kDeveloperScale = 880.0373f;
inline constexpr float kDeveloperScaleInverse = 0.0011363155f;
// Silver of every layer before development.
inline constexpr float kInitialSilver = 1e-05f;
// Developer and halide used per unit of developed silver in one step.
inline constexpr float kDeveloperUse = 13333333.0f;
inline constexpr float kHalideUse = 4000000.0f;

// ---- Film-side input conversion --------------------------------------------

__host__ __device__ __forceinline__ bool isLinearInput(int inputGamut) {
  return inputGamut == 0 || inputGamut == 4 || inputGamut == 5 || inputGamut == 30;
}

// The input clamp: [0, 469.8] for the linear inputs 0, 4, 5 and 30, [0, 1]
// (code values) for every other; NaN becomes 0. The set-up kernels write
// these values back into the frame.
__host__ __device__ __forceinline__ float3 filmInputClamp(float3 v, int inputGamut) {
  const float hi = isLinearInput(inputGamut) ? kFilmLinearMax : 1.0f;
  return make_float3(clampNanLow(v.x, 0.0f, hi), clampNanLow(v.y, 0.0f, hi), clampNanLow(v.z, 0.0f, hi));
}

// Input encoding to AWG4 linear: the clamp above, the input's decode in the
// 49-case clamped form, then the option's film gamut matrix to AWG4 (none
// for option 47, whose decoded values are already AWG4).
__host__ __device__ __forceinline__ float3 filmInputToAWG4(float3 v, int inputGamut) {
  const float3 linear = colour::transferToLinear<colour::kDecode49Clamped>(filmInputClamp(v, inputGamut), inputGamut);
  return colour::gamutToAWG4(linear, inputGamut);
}

// Clamp to the film's linear range.
__host__ __device__ __forceinline__ float filmLinearClamp(float v) { return clampNanLow(v, 0.0f, kFilmLinearMax); }

// The input in AWG4 clamped to the film's linear range: the form in which
// the print stage and the halation take the frame.
__host__ __device__ __forceinline__ float3 filmInputToClampedAWG4(float3 v, int inputGamut) {
  const float3 awg4 = filmInputToAWG4(v, inputGamut);
  return make_float3(filmLinearClamp(awg4.x), filmLinearClamp(awg4.y), filmLinearClamp(awg4.z));
}

// The exposure a layer receives: AWG4 value times the layer's silver
// sensitivity, clamped to the linear range, in developer units.
__host__ __device__ __forceinline__ float layerExposure(float awg4, float sensitivity) {
  return filmLinearClamp(awg4 * sensitivity) * kDeveloperScale;
}

// ---- One development step ----------------------------------------------------

// One pixel's developer d and, per layer, halide h, silver s and exposure e.
struct DevelopPixel {
  float developer;
  float halide[3];
  float silver[3];
};

// max(v, 0), NaN giving 0: fmaxf on the device. On the host the comparison
// that the C library's fmaxf makes there (x86-64: v > 0 ? v : 0, so -0 gives
// +0 as well), written out so that it is one instruction, also in vectors,
// rather than a library call.
__host__ __device__ __forceinline__ float developerFloor(float v) {
#if defined(__CUDA_ARCH__)
  return fmaxf(v, 0.0f);
#else
  return v > 0.0f ? v : 0.0f;
#endif
}

// The reaction of one step: silver g = d h rate develops in each layer; the
// developer and halide used, y = e s (g s) clamped to [0, 880.0373], leave
// the developer (never below 0) and the halide (no floor: it may become
// negative, and then nothing more develops in that layer).
__host__ __device__ __forceinline__ DevelopPixel developStep(DevelopPixel p, const float exposure[3], float rate,
                                                            float developerUse, float halideUse) {
  DevelopPixel out;
  float used[3];
  for (int c = 0; c < 3; ++c) {
    const float g = (p.developer * p.halide[c]) * rate;
    used[c] = clampNanLow(exposure[c] * (p.silver[c] * (g * p.silver[c])), 0.0f, kDeveloperScale);
    out.silver[c] = g + p.silver[c];
    out.halide[c] = fmadd(-used[c], halideUse, p.halide[c]);
  }
  out.developer = developerFloor(fmadd(-((used[0] + used[1]) + used[2]), developerUse, p.developer));
  return out;
}

// Exchange with the bath: v keep + add.
__host__ __device__ __forceinline__ float developerExchange(float v, float keep, float add) {
  return fmadd(v, keep, add);
}

// ---- The bath between rounds --------------------------------------------------

// What a round's two sums of the developer plane (before and after the
// exchange) do to the bath: the developer the exchange moved between bath
// and film leaves or enters the bath, and an agitation mixes the film's
// developer back into it.
struct BathMixing {
  float lossFactor;  // 0.1 / (r S)
  float area;        // r
  float areaScale;   // S
  float mixFactor;   // 1 / (0.1 n / r + S)
};

__host__ __device__ __forceinline__ float nextBath(float bath, float before, float after, bool agitation,
                                                   const BathMixing& m) {
  bath = bath - (after - before) * m.lossFactor;
  if (agitation) bath = (after * 0.1f / m.area + m.areaScale * bath) * m.mixFactor;
  return bath;
}

// ---- Developer diffusion -----------------------------------------------------

// The LogC4 code of a developer value: the logarithmic branch for every
// input (no linear toe, no lower clamp), the linear value capped at 469.8
// with NaN taken as 469.8. 0 gives 0.092864126; NaN gives 1.0.
__host__ __device__ __forceinline__ float developerCode(float developer) {
  using colour::curves::LogC4;
  const float v = developer * kDeveloperScaleInverse;
  const float u = v <= kFilmLinearMax ? v : kFilmLinearMax;
  return fmadd(fastLog2(fmadd(u, LogC4::kA, 64.0f)) - 6.0f, LogC4::kBOver14, LogC4::kC);
}

// The developer plane sharpened against its blur: (a - b) gain in [0, 1].
__host__ __device__ __forceinline__ float developerSharpen(float a, float b, float gain) {
  return saturate((a - b) * gain);
}

// Back from codes: 880.0373 times the LogC4 decode of a + b; a sum above 1
// (or NaN) gives 880.0373, so the result is not monotonic at 1.
__host__ __device__ __forceinline__ float developerFromCodes(float a, float b) {
  using colour::curves::LogC4;
  const float s = a + b;
  if (greaterOrNan(s, 1.0f)) return kDeveloperScale;
  return ((fastExp2(fmadd(14.0f * (s - LogC4::kC), LogC4::kInvB, 6.0f)) - 64.0f) * kDeveloperScale) * LogC4::kInvA;
}

}  // namespace qv::film
