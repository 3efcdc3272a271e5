#pragma once
// Frequency-band ("pitch") sharpening of the luminance in normalised CIE
// L*a*b* (channel 0 = L*/100, a* and b* around 0.5, alpha last; 4 floats a
// pixel).
//
// The luminance is split into six bands by a cascade of Gaussian blurs
// (sigma 0.4, 0.8, 1.6, 3.2, 6.4, 12.8 at the frame's own size, scaled by
// the resampling ratio otherwise; each level is the previous level blurred
// again). Band i = level(i-1) - level(i), level(0) = L; each band is
// weighted by its gain and the bands are summed in channel 0 of a second
// buffer, which finally gets the last level added:
//   L' = sum_i gain_i (level(i-1) - level(i)) + level(last)
// A gain of 1 is neutral: with all gains 1 the sum telescopes back to L.
// Once every remaining gain is 1 the remaining passes are skipped, since
// their bands would add back exactly the levels the merge adds anyway.
#include "device/compat.h"
#include "gpu/common/math.h"

namespace qv::film {

// acc + (a - b) * gain, one fused multiply-add.
__host__ __device__ __forceinline__ float pitchBand(float acc, float a, float b, float gain) {
  return fmadd(a - b, gain, acc);
}

}  // namespace qv::film
