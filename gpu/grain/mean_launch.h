#pragma once
// Launch side of the tone mean kernels (mean.cu) and the helper that runs
// them in turn. The maths is in mean.h.
#include <cmath>

#include "device/compat.h"

namespace qv::grain {

// The rows of a band and the number of bands for a picture of `height` rows
// (at most kToneBands; none for no rows).
struct ToneBands {
  int rows, count;
};
ToneBands toneBands(int height);

// Each over its own grid on the current device's default stream; returns
// the launch status. sums: bands x 3 x kToneBins x kToneSums floats;
// ratios: 3 x kToneBins corrections of three floats (factor, offset,
// weight). Frames of `channels` (3 or 4) floats a pixel, the colour first;
// floorCode: the code of the merge's floor (mean.h), NaN for none.
cudaError_t grain_tone_sums(const float* without, const float* with, int width, int height, int channels,
                            int bandRows, int bands, float* sums, float floorCode);
cudaError_t grain_tone_ratios(const float* sums, int bands, float* ratios);
cudaError_t grain_tone_keep(float* frame, const float* with, const float* ratios, int width, int height, int channels,
                            int clampToOne, float floorCode);

// Brings `grained` to the means of the tones of `frame` (the same picture
// without grain) and writes the result over the colour of `frame`; its
// fourth float, when there is one, is kept. clampToOne: a result above 1
// is held at 1 (a display finish). floorCode: the code the merge's encode
// gives light below its curve's domain (colour::expandFloorCode), whose
// values are left out of the sums and kept; NaN when it has none. Makes its
// sums and ratios on the current device (throws std::bad_alloc when it
// cannot) and returns the first failing launch status.
cudaError_t launchKeepToneMeans(float* frame, const float* grained, int width, int height, int channels,
                                bool clampToOne, float floorCode = NAN);

}  // namespace qv::grain

// ---- Kernels (mean.cu) ----
__global__ void grain_tone_sums(const float* without, const float* with, int width, int height, int channels,
                                int bandRows, int bands, float* sums, float floorCode);
__global__ void grain_tone_ratios(const float* sums, int bands, float* ratios);
__global__ void grain_tone_keep(float* frame, const float* with, const float* ratios, int width, int height,
                                int channels, int clampToOne, float floorCode);
