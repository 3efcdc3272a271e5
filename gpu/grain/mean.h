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
//   - the tone of a channel of a pixel is its value without grain, r (any
//     but NaN), at the position p = asinh(256 r) / kToneStep, from 0 at
//     black up to kToneSide - 1 and down to -(kToneSide - 1) (a tone past
//     the last bin counts as the last): bins about 13 % of the value above
//     0.01 and below -0.01, finer between. A pixel weighs 1 - (p - b) in
//     bin b = floor(p) and p - b in bin b + 1 (a tent);
//   - each bin sums, over the pixels whose grained value o is finite, the
//     weights w, w r and w o, per channel: once over every pixel, once over
//     the pixels where the picture without grain is locally linear (within
//     kToneReach pixels along each axis, the second difference stays within
//     kToneCurvature of the value). Near an edge the grain's filter mixes in
//     the neighbouring tones (the softening the grain gives on every road),
//     which is not the curve's bias: the locally linear pixels alone measure
//     that, where they weigh kToneFlatEnough or more;
//   - from those sums W, R and O, a bin brings its tone's mean O / W back
//     to R / W by a factor, an offset or both: o -> o * f + a, with
//     f = 1 + h (R / O - 1) and a = (1 - h) (R - O) / W, where h, the
//     factor's share, rises with the bin from 0 at black to 1 at
//     kToneFactorFrom bins above it (tones of 0.0142 and more; a bin whose
//     sums are not both positive, or whose ratio is not finite, takes no
//     factor: h = 0). Well above black a tone's lift grows with the tone, as
//     a factor's does; near black it does not: the LogC4 decode is an
//     exponential whose zero lies 0.0287 below black, so the lift grows
//     with r + 0.0287 (some 0.004 at black with the default grain), and a
//     factor R / O would scale the grain of a tone of 1e-4 down to a
//     fortieth with its lift, while at and below black there is no factor
//     at all. An offset moves the values of a tone alike and keeps the
//     grain's spread; between black and kToneFactorFrom the two share the
//     correction, so the grain's mean and spread run on across black;
//   - every grained value takes the correction of its tone, f and a
//     interpolated between its two bins by the pixel's tent, in part: with
//     W the two bins' weights together, o * (1 + (f - 1) k) + a k, k = W /
//     (W + kToneShrink): in full where the tone holds many pixels and
//     hardly at all where it holds a few (the grain of a lone pixel stays
//     its own: it moves a ninth of the way). A bin without pixels, or whose
//     sums are not finite, has f = 1, a = 0 and no weight. Values without a
//     tone (NaN) keep o;
//   - where the merge encodes with a curve that holds a floor below its
//     domain (Cineon, Protune, PQ and the others of expandFloorCode in
//     gpu/colour/colour_space.h), a grained value at the floor's code is a
//     pixel whose light the grain took below what the curve encodes: its
//     code says nothing of its tone's mean (Cineon's lies 1.7 below black,
//     Protune's 3.9), so it is left out of the sums and keeps its code. The
//     other values of its tone are brought to the means of the values not
//     clipped, as they would be had the clipped ones no code at all.
//
// Above kToneFactorFrom a correction is one factor per tone: within a tone
// every value is scaled alike, so the grain's spread in the log domain (its
// look) is that of the merge, and a flat patch keeps its mean whatever the
// curve after the grain, the grain's size, softness, spread of radii or
// strength. Pixels of one tone elsewhere in the picture share the
// correction; the tones of grain-free values (f = 1 and a = 0 when o == r)
// are kept exactly.
//
// Where a bin has too few locally linear pixels (a tone met only in fine
// texture or noise), its correction rests on every pixel of the tone, and
// there the grain's filter, which pulls a textured pixel towards its
// neighbours, takes part in it as well.
//
// The sums are made in fixed order (each band of rows by one thread, in
// single precision, then the bands in turn in double precision), so a
// picture gives the same corrections whatever the device and however the
// grain was spread over GPUs.
#include <cmath>

#include "device/compat.h"

namespace qv::grain {

inline constexpr int kToneSide = 128;                // bins from black up, black's included (as many down)
inline constexpr int kToneBins = 2 * kToneSide - 1;  // all the bins, the lowest tone's first
inline constexpr int kToneBlack = kToneSide - 1;     // the bin of 0
inline constexpr float kToneStep = 0.125f;   // bin width in asinh(256 r)
inline constexpr float kToneScale = 256.0f;  // values within 1/256 of 0 are binned linearly, beyond logarithmically
inline constexpr int kToneFactorFrom = 16;   // bins above black's from which a factor alone corrects (0.0142)
inline constexpr float kToneShrink = 8.0f;   // pixels: a tone of this weight takes half its correction
inline constexpr int kToneReach = 3;            // pixels each way of the linearity test
inline constexpr float kToneCurvature = 0.02f;  // its largest second difference, relative to the value
inline constexpr double kToneFlatEnough = 64.0;  // locally linear weight a bin's correction needs to rest on it alone
// How near a floor's code a value lies to be at the floor: this share of the
// code's magnitude (of 1e-3 at least). A device's logarithm and power give
// the floor within some 1e-7 of the host's; a code of light this near a
// floor is that of light within 1e-11 of the domain's edge (ACEScc's 0 is
// also the code of light 2^-9.72: light within 2e-10 of it keeps its grain).
inline constexpr float kToneFloorNear = 1e-5f;
// The sums of one channel of one band, per bin: weight, weight x value
// without grain, weight x value with grain, over the locally linear pixels,
// then over every pixel.
inline constexpr int kToneSums = 6;
// Bands of rows summed apart, at most (a thread each per colour channel).
inline constexpr int kToneBands = 512;

// The bin position of a value without grain, black at 0: NaN when it has no
// tone (NaN), else in [-(kToneSide - 1), kToneSide - 1].
__host__ __device__ __forceinline__ float tonePosition(float r) {
  if (!(r == r)) return r;
  // asinh(x) = ln(x + sqrt(x^2 + 1)), an odd function: taken of |x| (exact
  // there) and given r's sign; an infinite x gives an infinite position.
  const float x = fabsf(r) * kToneScale;
  float p = logf(x + sqrtf(x * x + 1.0f)) / kToneStep;
  p = p < static_cast<float>(kToneSide - 1) ? p : static_cast<float>(kToneSide - 1);
  return r < 0.0f ? -p : p;
}

// Whether a grained value o lies at `floorCode`, the code a curve gives light
// below its domain (NaN: the curve holds no floor, and no value is at it).
__host__ __device__ __forceinline__ bool toneAtFloor(float o, float floorCode) {
  return fabsf(o - floorCode) <= kToneFloorNear * fmaxf(fabsf(floorCode), 1e-3f);
}

// The tent of a position p (not NaN): the lower bin, counted from the
// lowest tone's, and the upper bin's weight.
struct ToneTent {
  int bin;
  float upper;
};
__host__ __device__ __forceinline__ ToneTent toneTent(float p) {
  int b = static_cast<int>(p);  // towards 0: one less below 0 unless whole
  if (static_cast<float>(b) > p) --b;
  if (b >= kToneSide - 1) return ToneTent{kToneBins - 1, 0.0f};
  return ToneTent{kToneBlack + b, p - static_cast<float>(b)};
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

// The factor's share of the correction of bin `bin` (counted from the
// lowest tone's): 0 at black and below, rising by a step a bin to 1 at
// kToneFactorFrom bins above black.
__host__ __device__ __forceinline__ float toneFactorShare(int bin) {
  const int above = bin - kToneBlack;
  if (above <= 0) return 0.0f;
  return above >= kToneFactorFrom ? 1.0f : static_cast<float>(above) / static_cast<float>(kToneFactorFrom);
}

// A bin's correction, o -> o * factor + offset, and its weight.
struct ToneCorrection {
  float factor, offset, weight;
};
static_assert(sizeof(ToneCorrection) == 3 * sizeof(float), "the kernels pass corrections as three floats each");

// The correction of a bin from the sums of one kind (weight, without,
// with), the factor taking `share` of it where it can.
__host__ __device__ __forceinline__ ToneCorrection toneCorrection(double weight, double without, double with,
                                                                  float share) {
  if (!(weight > 0.0)) return ToneCorrection{1.0f, 0.0f, 0.0f};
  const double ratio = without / with;
  const bool byFactor = without > 0.0 && with > 0.0 && ratio < 1.0e30;
  // The factor alone: the offset is exactly 0, whatever the sums.
  if (byFactor && share >= 1.0f) return ToneCorrection{static_cast<float>(ratio), 0.0f, static_cast<float>(weight)};
  const double offset = (without - with) / weight;
  if (!(fabs(offset) < 1.0e30)) return ToneCorrection{1.0f, 0.0f, 0.0f};
  const float h = byFactor ? share : 0.0f;
  const float f = byFactor ? static_cast<float>(ratio) : 1.0f;
  return ToneCorrection{1.0f + h * (f - 1.0f), (1.0f - h) * static_cast<float>(offset), static_cast<float>(weight)};
}

// The correction of bin `bin` from its kToneSums sums: the locally linear
// pixels' where they weigh enough, every pixel's otherwise.
__host__ __device__ __forceinline__ ToneCorrection toneCorrection(const double* sums, int bin) {
  const float share = toneFactorShare(bin);
  return sums[0] >= kToneFlatEnough ? toneCorrection(sums[0], sums[1], sums[2], share)
                                    : toneCorrection(sums[3], sums[4], sums[5], share);
}

// A grained value o brought to its tone's mean: r its value without grain,
// corrections the channel's kToneBins bins; a value at `floorCode` is kept.
__host__ __device__ __forceinline__ float keepToneMean(float r, float o, const ToneCorrection* corrections,
                                                   float floorCode = NAN) {
  const float p = tonePosition(r);
  if (!(p == p) || toneAtFloor(o, floorCode)) return o;
  const ToneTent t = toneTent(p);
  float factor = corrections[t.bin].factor, offset = corrections[t.bin].offset, weight = corrections[t.bin].weight;
  if (t.upper > 0.0f) {
    factor += (corrections[t.bin + 1].factor - factor) * t.upper;
    offset += (corrections[t.bin + 1].offset - offset) * t.upper;
    weight += corrections[t.bin + 1].weight;
  }
  const float kept = weight / (weight + kToneShrink);
  return o * (1.0f + (factor - 1.0f) * kept) + offset * kept;
}

// Adds a pixel's channel to its bins: sums holds kToneBins x kToneSums
// floats (a band's few thousand pixels); linear: the pixel is locally
// linear. A value at `floorCode` adds nothing.
__host__ __device__ __forceinline__ void addToTone(float r, float o, bool linear, float* sums, float floorCode = NAN) {
  const float p = tonePosition(r);
  if (!(p == p) || !(fabsf(o) < INFINITY) || toneAtFloor(o, floorCode)) return;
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
