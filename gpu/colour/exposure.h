#pragma once
// Exposure on the source in its own encoding: an offset for log-encoded
// inputs, clamped to the code range [0, 1]; a gain for linear and gamma
// inputs, clamped to [0, 469.8], the top of the LogC4 linear range. Both
// clamps send NaN and negative values to 0.
#include "device/compat.h"
#include "gpu/colour/transfer.h"
#include "gpu/common/math.h"

namespace qv::colour {

__host__ __device__ __forceinline__ float exposureLog(float v, float amount) {
  return clampNanLow(v + amount, 0.0f, 1.0f);
}

__host__ __device__ __forceinline__ float exposureLinearGamma(float v, float gain) {
  return clampNanLow(v * gain, 0.0f, curves::LogC4::kEncodeHi);
}

}  // namespace qv::colour
