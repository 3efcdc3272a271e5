#pragma once
// Launch side of the pitch sharpening kernels (pitch.cu): the launch functions
// and the kernels themselves. The maths they run is in pitch.h.
#include "device/compat.h"

namespace qv::film {

constexpr int kPitchBands = 6;
// The blur sigmas of a frame sharpened at its own size; a resampled frame
// scales the first and doubles it as these are doubled.
constexpr float kPitchSigmas[kPitchBands] = {0.4f, 0.8f, 1.6f, 3.2f, 6.4f, 12.8f};

// Six-band sharpening of `lab` (width x height, 4 floats a pixel, read only)
// into `bands` (same shape; channel 0 must be 0 on entry). `scratch` is a
// plane of width * height floats. `gains` are the soprano, mezzo-soprano,
// alto, tenor, baritone and bass gains (1 = neutral), `sigmas` the blur
// sigma of each level (each level is the previous one blurred again). On
// return bands holds the sharpened L in channel 0 and a*, b* and alpha of
// lab in channels 1 to 3. Returns the first failing launch status (and
// launches nothing after it).
cudaError_t launchPitchBands(const float* lab, float* bands, float* scratch, int width, int height,
                             const float (&gains)[kPitchBands], const float (&sigmas)[kPitchBands]);

}  // namespace qv::film

// ---- Kernels (pitch.cu) ----
// Both work on the first float of each pixel of `channels` floats (the
// caller offsets the pointers to choose channels) and take any 2-D launch
// that covers width x height; the pipelines use qv::rowGrid / qv::rowBlock.

// acc[p] = acc[p] + (a[p] - b[p]) * gain at p = (y * width + x) * channels.
__global__ void pitch_sharp(int width, int height, const float* a, const float* b, float* acc, float gain,
                            int channels);

// The row pass of a level's blur, with the band that level gives:
// `blurred` is the column pass's result (a plane width x height); each row
// is filtered along its length with the causal pass kept in the first float
// of each pixel of `causal`, and each finished sample v at p = (y * width +
// x) * channels gives acc[p] = acc[p] + (finer[p] - v) * gain and is written
// to level[p] (finer and level may be one channel; causal is apart from
// both and from acc). A thread takes qv::film::gaussianRowLines(1)
// neighbouring rows (fewer at the bottom); qv::runBlock() blocks over
// qv::runGrid(number of those groups).
__global__ void pitch_blur_rows(const float* blurred, float* causal, const float* finer, float* acc, float* level,
                                int width, int height, float sigma, float gain, int channels);

// At p as above: dst[p] += dst[p + 2]; dst[p + 1] = src[p + 1];
// dst[p + 2] = src[p + 2]; and dst[p + 3] = src[p + 3] only when channels is 4.
__global__ void pitch_accumulate(int width, int height, const float* src, float* dst, int channels);
