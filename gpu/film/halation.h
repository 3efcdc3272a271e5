#pragma once
// Halation: the glow that bright light spreads around it after reflecting
// off the film's back. The frame is taken to linear AWG4 (clamped to
// [0, 469.8]), blurred over four scales into a glow G, mixed back into the
// unblurred light O with one amount and one blend per channel, and returned
// to its input encoding. Host-callable maths of halation.cu.
#include "device/compat.h"
#include "gpu/colour/selector.h"
#include "gpu/colour/transfer.h"
#include "gpu/common/math.h"
#include "gpu/film/develop.h"
#include "gpu/film/model.h"

namespace qv::film {

// One scale of the glow: the share `weight` of the image is kept, the rest
// replaced by its blur.
__host__ __device__ __forceinline__ float halationScale(float image, float blurred, float weight) {
  return fmadd(image - blurred, weight, blurred);
}

// The glow g mixed into the unblurred light o with amount a and blend b:
// T = (o + a g) / (a + 1), then b T + (1 - b) o unless b is exactly 1; the
// glow replaces the share b a / (a + 1) of the light.
__host__ __device__ __forceinline__ float halationMix(float glow, float light, float amount, float blend) {
  const float t = fastDiv(fmadd(amount, glow, light), amount + 1.0f);
  return blend != 1.0f ? fmadd(blend, t, (1.0f - blend) * light) : t;
}

// AWG4 linear back to the input's encoding: LogC4 codes of the values
// raised to 0 for option 47, else the option's gamut and the 49-case
// clamped encode.
__host__ __device__ __forceinline__ float3 halationOutput(float3 awg4, int inputGamut) {
  if (inputGamut == 47)
    return make_float3(colour::logC4Encode(fmaxf(awg4.x, 0.0f)), colour::logC4Encode(fmaxf(awg4.y, 0.0f)),
                       colour::logC4Encode(fmaxf(awg4.z, 0.0f)));
  return colour::transferToLog<colour::kEncode49Clamped>(colour::awg4ToGamut(awg4, inputGamut), inputGamut);
}

// The finished pixel from its glow and unblurred light: the glow's
// saturation (skipped at exactly 1), the mix, the output encoding.
__host__ __device__ __forceinline__ float3 halationPixel(float3 glow, float3 light, float3 amount, float3 blend,
                                                         float saturation, int inputGamut) {
  if (saturation != 1.0f) glow = awg4Saturation(glow, saturation);
  const float3 mixed = make_float3(halationMix(glow.x, light.x, amount.x, blend.x),
                                   halationMix(glow.y, light.y, amount.y, blend.y),
                                   halationMix(glow.z, light.z, amount.z, blend.z));
  return halationOutput(mixed, inputGamut);
}

}  // namespace qv::film
