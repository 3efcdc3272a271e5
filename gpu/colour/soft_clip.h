#pragma once
// Soft clipping: smooth roll-offs in place of a hard clip of each colour
// channel. Values above a highlight threshold bend toward a ceiling, values
// below a shadow threshold toward a floor; the recover controls widen both
// roll-offs. Works on whatever values it is given (linear light in the
// working-space kernels, code values where an input is log or gamma
// encoded); each channel alone, with the same four controls.
//
// Controls, in the order every kernel takes them:
//   hc  highlight ceiling   -1 to 1     neutral 1
//   hr  highlight recover    1 to 6     neutral 1
//   sf  shadow floor         0 to 1.5   neutral 0
//   sr  shadow recover     -1.5 to 0    neutral 0
//
// Every step is the knee k + d (1 - 1 / ((v - k) / d + 1)): it meets v at
// v = k with slope 1 and rises toward k + d without reaching it. Its two
// divisions are the fast approximate ones and its last step is one fused
// multiply-add. The guards are strict comparisons, false for NaN, so a NaN
// channel passes unchanged; the guards against 1 are exact comparisons.
#include "device/compat.h"
#include "gpu/common/math.h"

namespace qv::colour {

__host__ __device__ __forceinline__ float softKnee(float v, float k, float d) {
  return fmadd(d, 1.0f + fastDiv(-1.0f, fastDiv(v - k, d) + 1.0f), k);
}

__host__ __device__ __forceinline__ float softClipChannel(float v, float hc, float hr, float sf, float sr) {
  // Highlight knee: above hc toward hr.
  if (hc != 1.0f && v > hc) v = softKnee(v, hc, hr - hc);
  // Highlight ceiling: above 1 - 0.02 hr toward 1.
  const float k2 = fmadd(-0.02f, hr, 1.0f);
  if (hr != 1.0f && v > k2) v = softKnee(v, k2, 1.0f - k2);
  // The shadow steps work on the complement u = 1 - v.
  float u = 1.0f - v;
  // Shadow knee: below 0.1 sf toward sr.
  const float k3 = fmadd(-0.1f, sf, 1.0f);
  if (k3 != 1.0f && u > k3) u = softKnee(u, k3, (1.0f - sr) - k3);
  // Shadow floor: below -0.02 sr toward 0.
  const float k4 = fmadd(0.02f, sr, 1.0f);
  if (1.0f - sr != 1.0f && u > k4) u = softKnee(u, k4, 1.0f - k4);
  return -(u - 1.0f);
}

__host__ __device__ __forceinline__ float3 softClip(float3 c, float hc, float hr, float sf, float sr) {
  return make_float3(softClipChannel(c.x, hc, hr, sf, sr), softClipChannel(c.y, hc, hr, sf, sr),
                     softClipChannel(c.z, hc, hr, sf, sr));
}

}  // namespace qv::colour
