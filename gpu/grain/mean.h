#pragma once
// Grain that keeps the mean of every tone.
//
// The grain engine adds zero-mean grain to the planes, but the planes are
// not always in the output's encoding: LogC4 codes are decoded, range-
// compressed values expanded, and the film's finish runs after the grain.
// Through such a curve zero-mean grain is no longer zero-mean: through the
// exponential of the LogC4 decode (about 10.7 per code unit) a grain of
// spread s multiplies a tone's mean by about exp((10.7 s)^2 / 2). Here the
// merged picture with grain is brought back to the means of the picture
// without grain, tone by tone:
//
//   - the tone of a channel of a pixel is its value without grain, r > 0,
//     at the position p = asinh(256 r) / kToneStep on a row of kToneBins
//     bins (about 13 % of the value a bin above 0.01, finer below; a tone
//     past the last bin counts as the last). A pixel weighs 1 - (p - b) in
//     bin b = floor(p) and p - b in bin b + 1 (a tent);
//   - each bin sums, over the pixels whose grained value o is finite, the
//     weights w, w r and w o, per channel: once over every pixel, once over
//     the pixels where the picture without grain is locally linear (within
//     kToneReach pixels along each axis, the second difference stays within
//     kToneCurvature of the value). Near an edge the grain's filter mixes in
//     the neighbouring tones (the softening the grain gives on every road),
//     which is not the curve's bias: the locally linear pixels alone measure
//     that, where they weigh kToneFlatEnough or more;
//   - its ratio is R / O and its weight W, with W, R and O those sums (the
//     ratio of the means without and with grain); a bin whose sums are not
//     both positive, or whose ratio is not finite, has the ratio 1 and no
//     weight;
//   - every grained value is multiplied by the factor of its tone: with
//     the ratio interpolated between its two bins by the pixel's tent, and
//     W the two bins' weights together, f = 1 + (ratio - 1) * W / (W +
//     kToneShrink): the ratio in full where the tone holds many pixels and
//     hardly at all where it holds a few (the grain of a lone pixel stays
//     its own: it moves a ninth of the way). Values without a tone (r <= 0,
//     or NaN) keep o.
//
// A factor is one number per tone: within a tone every value is scaled
// alike, so the grain's spread in the log domain (its look) is that of the
// merge, and a flat patch keeps its mean whatever the curve after the grain,
// the grain's size, softness, spread of radii or strength. Pixels of one
// tone elsewhere in the picture share the factor; the tones of grain-free
// values (factor 1 when o == r) are kept exactly.
//
// Where a bin has too few locally linear pixels (a tone met only in fine
// texture or noise), its ratio rests on every pixel of the tone, and there
// the grain's filter, which pulls a textured pixel towards its neighbours,
// takes part in the ratio as well.
//
// The sums are made in fixed order (each band of rows by one thread, in
// single precision, then the bands in turn in double precision), so a
// picture gives the same factors whatever the device and however the grain
// was spread over GPUs.
#include <cmath>

#include "device/compat.h"

namespace qv::grain {

inline constexpr int kToneBins = 128;
inline constexpr float kToneStep = 0.125f;   // bin width in asinh(256 r)
inline constexpr float kToneScale = 256.0f;  // values below 1/256 are binned linearly, above logarithmically
inline constexpr float kToneShrink = 8.0f;   // pixels: a tone of this weight takes half its ratio
inline constexpr int kToneReach = 3;            // pixels each way of the linearity test
inline constexpr float kToneCurvature = 0.02f;  // its largest second difference, relative to the value
inline constexpr double kToneFlatEnough = 64.0;  // locally linear weight a bin's ratio needs to rest on it alone
// The sums of one channel of one band, per bin: weight, weight x value
// without grain, weight x value with grain, over the locally linear pixels,
// then over every pixel.
inline constexpr int kToneSums = 6;
// Bands of rows summed apart, at most (a thread each per colour channel).
inline constexpr int kToneBands = 512;

// The bin position of a value without grain: -1 when it has no tone (not
// above 0, or NaN), else in [0, kToneBins - 1].
__host__ __device__ __forceinline__ float tonePosition(float r) {
  if (!(r > 0.0f)) return -1.0f;
  const float x = r * kToneScale;
  // asinh(x) = ln(x + sqrt(x^2 + 1)); an infinite x gives an infinite position.
  const float p = logf(x + sqrtf(x * x + 1.0f)) / kToneStep;
  return p < static_cast<float>(kToneBins - 1) ? p : static_cast<float>(kToneBins - 1);
}

// The tent of a position p >= 0: the lower bin and the upper bin's weight.
struct ToneTent {
  int bin;
  float upper;
};
__host__ __device__ __forceinline__ ToneTent toneTent(float p) {
  const int b = static_cast<int>(p);
  if (b >= kToneBins - 1) return ToneTent{kToneBins - 1, 0.0f};
  return ToneTent{b, p - static_cast<float>(b)};
}

// Whether channel c of the picture without grain (`channels` floats a
// pixel) is locally linear at (x, y); coordinates past the edges read the
// edge, as the grain's texture does.
__host__ __device__ __forceinline__ bool toneLocallyLinear(const float* frame, int x, int y, int width, int height,
                                                           int channels, int c) {
  const auto at = [&](int u, int v) {
    u = u < 0 ? 0 : (u >= width ? width - 1 : u);
    v = v < 0 ? 0 : (v >= height ? height - 1 : v);
    return frame[(static_cast<size_t>(v) * width + u) * channels + c];
  };
  const float r = at(x, y), limit = kToneCurvature * fabsf(r);
  for (int d = 1; d <= kToneReach; ++d) {
    if (!(fabsf(at(x - d, y) + at(x + d, y) - 2.0f * r) <= limit)) return false;
    if (!(fabsf(at(x, y - d) + at(x, y + d) - 2.0f * r) <= limit)) return false;
  }
  return true;
}

// A bin's ratio and weight.
struct ToneRatio {
  float ratio, weight;
};

// The ratio of a bin from the sums of one kind (weight, without, with).
__host__ __device__ __forceinline__ ToneRatio toneRatio(double weight, double without, double with) {
  if (!(weight > 0.0) || !(without > 0.0) || !(with > 0.0)) return ToneRatio{1.0f, 0.0f};
  const double ratio = without / with;
  if (!(ratio < 1.0e30)) return ToneRatio{1.0f, 0.0f};
  return ToneRatio{static_cast<float>(ratio), static_cast<float>(weight)};
}

// The ratio of a bin from its kToneSums sums: the locally linear pixels'
// where they weigh enough, every pixel's otherwise.
__host__ __device__ __forceinline__ ToneRatio toneRatio(const double* bin) {
  return bin[0] >= kToneFlatEnough ? toneRatio(bin[0], bin[1], bin[2]) : toneRatio(bin[3], bin[4], bin[5]);
}

// A grained value o brought to its tone's mean: r its value without grain,
// ratios the channel's kToneBins bins.
__host__ __device__ __forceinline__ float keepToneMean(float r, float o, const ToneRatio* ratios) {
  const float p = tonePosition(r);
  if (p < 0.0f) return o;
  const ToneTent t = toneTent(p);
  float ratio = ratios[t.bin].ratio, weight = ratios[t.bin].weight;
  if (t.upper > 0.0f) {
    ratio += (ratios[t.bin + 1].ratio - ratio) * t.upper;
    weight += ratios[t.bin + 1].weight;
  }
  return o * (1.0f + (ratio - 1.0f) * (weight / (weight + kToneShrink)));
}

// Adds a pixel's channel to its bins: sums holds kToneBins x kToneSums
// floats (a band's few thousand pixels); linear: the pixel is locally
// linear.
__host__ __device__ __forceinline__ void addToTone(float r, float o, bool linear, float* sums) {
  const float p = tonePosition(r);
  if (p < 0.0f || !(fabsf(o) < INFINITY)) return;
  const ToneTent t = toneTent(p);
  const float w[2] = {1.0f - t.upper, t.upper};
  for (int k = 0; k < 2; ++k) {
    if (w[k] == 0.0f) continue;
    float* bin = sums + (t.bin + k) * kToneSums;
    for (int kind = linear ? 0 : 3; kind < kToneSums; kind += 3) {
      bin[kind] += w[k];
      bin[kind + 1] += w[k] * r;
      bin[kind + 2] += w[k] * o;
    }
  }
}

}  // namespace qv::grain
