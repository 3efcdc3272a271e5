// Tone mean kernels (mean.h): the sums of each band of rows, the
// corrections of the bins, and the grained picture brought to its tones'
// means.
#include "gpu/colour/luma_range.h"
#include "gpu/common/geometry.h"
#include "gpu/grain/mean.h"
#include "gpu/grain/mean_launch.h"

using qv::grain::kToneBins;
using qv::grain::kToneSums;

// One thread per band and colour channel: zeroes its bins, then adds the
// band's pixels row by row, each with whether it is locally linear (a
// grained value at `floorCode` adds nothing).
__global__ void grain_tone_sums(const float* without, const float* with, int width, int height, int channels,
                                int bandRows, int bands, float* sums, float floorCode) {
  const int i = qv::threadX();
  if (i >= bands * 3) return;
  const int band = i / 3, c = i % 3;
  float* bins = sums + static_cast<size_t>(i) * kToneBins * kToneSums;
  for (int k = 0; k < kToneBins * kToneSums; ++k) bins[k] = 0.0f;
  const int first = band * bandRows;
  const int last = height - first < bandRows ? height : first + bandRows;
  for (int y = first; y < last; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = (static_cast<size_t>(y) * width + x) * channels + c;
      qv::grain::addToTone(without[at], with[at],
                           qv::grain::toneLocallyLinear(without, x, y, width, height, channels, c), bins,
                           floorCode);
    }
}

// One thread per colour channel and bin: the bands' sums in turn, then the
// bin's correction.
__global__ void grain_tone_ratios(const float* sums, int bands, float* ratios) {
  const int i = qv::threadX();
  if (i >= 3 * kToneBins) return;
  const int c = i / kToneBins, b = i % kToneBins;
  double total[kToneSums] = {};
  for (int band = 0; band < bands; ++band) {
    const float* bin = sums + ((static_cast<size_t>(band) * 3 + c) * kToneBins + b) * kToneSums;
    for (int k = 0; k < kToneSums; ++k) total[k] += bin[k];
  }
  const qv::grain::ToneCorrection r = qv::grain::toneCorrection(total, b);
  ratios[3 * i] = r.factor;
  ratios[3 * i + 1] = r.offset;
  ratios[3 * i + 2] = r.weight;
}

// One thread per pixel: frame holds the picture without grain and receives
// the grained one at its tones' means (the fourth float untouched, a value
// at `floorCode` as it is); values above 1 are held at 1 when clampToOne is
// set. A tone's factor may carry a value that the merge expanded to 65504
// past it: the pixel is then held within 65504 as the merge's expansion
// holds it (boundExpanded).
__global__ void grain_tone_keep(float* frame, const float* with, const float* ratios, int width, int height,
                                int channels, int clampToOne, float floorCode) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return;
  const size_t at = (static_cast<size_t>(y) * width + x) * channels;
  const auto kept = [&](int c) {
    return qv::grain::keepToneMean(frame[at + c], with[at + c],
                                   reinterpret_cast<const qv::grain::ToneCorrection*>(ratios) + c * kToneBins,
                                   floorCode);
  };
  const float3 v = qv::colour::boundExpanded(float3{kept(0), kept(1), kept(2)});
  const auto finish = [clampToOne](float u) { return clampToOne && u > 1.0f ? 1.0f : u; };
  frame[at] = finish(v.x);
  frame[at + 1] = finish(v.y);
  frame[at + 2] = finish(v.z);
}
