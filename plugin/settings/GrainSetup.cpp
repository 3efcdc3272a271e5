#include "plugin/settings/GrainSetup.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

#include "gpu/common/GrainChannel.h"
#include "gpu/common/hash.h"
#include "parallel/parallel.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/settings/ParamAt.h"

namespace qv {
namespace {

// ------------------------------------------------------------ radius snapping

struct SnapBracket {
  int upTo;          // the largest target dimension in the bracket
  double threshold;  // the smallest radius the bracket allows
  bool endsGroup;    // the walk over thresholds stops after this bracket
};

constexpr SnapBracket kSnapBrackets[] = {
    {50, 0.003125, false},  {100, 0.003625, false}, {150, 0.005, false},    {200, 0.0125, false},
    {250, 0.015, false},    {300, 0.02, false},     {350, 0.023, false},    {400, 0.0235, false},
    {450, 0.0245, false},   {500, 0.025, false},    {550, 0.02875, false},  {600, 0.04625, false},
    {650, 0.0465, false},   {700, 0.0475, false},   {750, 0.048, false},    {800, 0.04875, false},
    {900, 0.0495, true},
    {1000, 0.05, false},    {1100, 0.0525, false},  {1200, 0.065, false},   {1300, 0.08125, false},
    {1400, 0.0815, false},  {1500, 0.0925, false},  {1600, 0.0925, false},  {1700, 0.0925, false},
    {1800, 0.0925, false},  {1900, 0.095, false},   {2000, 0.095, true},
    {2100, 0.1, false},     {2200, 0.1225, false},  {2300, 0.1525, false},  {2400, 0.155, false},
    {2500, 0.165, false},   {2600, 0.1775, false},  {2700, 0.1825, false},  {2800, 0.185, false},
    {2900, 0.1875, false},  {3000, 0.1925, true},
    {3100, 0.1975, false},  {3200, 0.20625, false}, {3300, 0.21, false},    {3400, 0.2125, false},
    {3500, 0.215, false},   {3600, 0.2175, false},  {3700, 0.22, false},    {3800, 0.225, false},
    {3900, 0.2275, false},  {4000, 0.23, false},    {4100, 0.2325, false},  {4200, 0.235, true},
};
constexpr int kSnapBracketCount = sizeof kSnapBrackets / sizeof kSnapBrackets[0];
constexpr int kLargestBracketed = 4200;

// ------------------------------------------------------- one grain channel

struct GrainValues {
  double size, strength, granularity, soft, variance;
};

constexpr float kPi = 3.14159265358979323846f;

// Writes one channel's settings for a target whose larger dimension is d and
// returns its table constant k: cell area over the mean grain area.
float writeChannel(const GrainValues& v, int d, const GrainChannelFields<RenderSettings>& f) {
  f.imageWeight = single(1.0 - v.strength * 0.1);

  const double radius = snapGrainRadius(v.size * 0.25, d) * 0.02;
  f.radius = single(radius);
  f.radiusSquared = single(radius * radius);
  f.cellSize = single(1.0 / std::ceil(1.0 / radius));
  f.invCellSize = 1.0f / f.cellSize;

  const float cell = f.cellSize;
  float k;
  if (v.variance == 0.0) {
    f.radiusSigma = 0.0f;  // one fixed radius; the log-normal fields keep their values
    k = cell * cell / (kPi * f.radiusSquared);
  } else {
    const double spread = v.variance * radius * 0.15;
    f.radiusSigma = single(spread);
    const double ratio = spread / radius;
    const double sigma = std::sqrt(std::log(1.0 + ratio * ratio));
    const double mu = std::log(radius) - sigma * sigma / 2.0;
    f.logSigma = single(sigma);
    f.logMu = single(mu);
    f.maxRadius = single(std::exp(mu + 3.0902 * sigma));
    const float s = f.radiusSigma;
    k = cell * cell / (kPi * (s * s + f.radiusSquared));
  }

  f.filterSigma = v.soft < 0.4 ? 0.16f : single(v.soft * 0.4);
  const int iterations = static_cast<int>(std::exp2(v.granularity)) + 7;
  f.iterations = iterations;
  f.hitWeight = single(v.strength * 0.1 / iterations);
  return k;
}

// ------------------------------------------------------------------- seeds

// The hash of the frame number: the frame time truncated towards zero, as a
// 32-bit unsigned value. Times beyond the int range are held at its ends.
unsigned int frameHash(double time) {
  double frame = std::trunc(time);
  if (!(frame >= static_cast<double>(INT_MIN))) frame = INT_MIN;
  if (frame > static_cast<double>(INT_MAX)) frame = INT_MAX;
  return hashUint(static_cast<unsigned int>(static_cast<int>(frame)));
}

std::int32_t uniformSeed(double uniformPattern) { return static_cast<std::int32_t>(uniformPattern * 403.2); }

// The seed of h as stored: its bits, and the truncated scaled values.
std::int32_t seedBits(unsigned int h) { return static_cast<std::int32_t>(h); }
std::int32_t scaledSeed(unsigned int h, double scale) {
  return static_cast<std::int32_t>(static_cast<double>(h) * scale);
}

// --------------------------------------------------------------- patterns

struct ChannelParams {
  const OFX::DoubleParam *strength, *granularity, *soft, *variance;
};

std::array<ChannelParams, 3> channelParams(const InstanceParams& p) {
  return {{{p.m_StrengthRed, p.m_GranularityRed, p.m_SoftRed, p.m_VarianceRed},
           {p.m_StrengthGreen, p.m_GranularityGreen, p.m_SoftGreen, p.m_VarianceGreen},
           {p.m_StrengthBlue, p.m_GranularityBlue, p.m_SoftBlue, p.m_VarianceBlue}}};
}

void setUpColour(const InstanceParams& p, const ParamAt& at, const double (&size)[3], int d, unsigned int h,
                 RenderSettings& rs, GrainTableJob& job) {
  const std::array<ChannelParams, 3> params = channelParams(p);

  int count = 0;
  double soft[3] = {0.0, 0.0, 0.0};
  for (int c = 0; c < 3; ++c) {
    const GrainChannelFields<RenderSettings> fields = grainChannel(rs, static_cast<GrainChannel>(c));
    const double strength = size[c] != 0.0 ? at(params[c].strength) : 0.0;
    if (strength == 0.0) {
      *fields.active = 0;  // the channel's other fields and planes keep what they held
      continue;
    }
    ++count;
    *fields.active = 1;
    soft[c] = at(params[c].soft);
    const GrainValues v{size[c], strength, at(params[c].granularity), soft[c], at(params[c].variance)};
    job.k[c] = writeChannel(v, d, fields);
    job.fill[c] = true;
  }
  if (count == 0) {
    rs.grainChannelCount = 0;
    return;
  }

  switch (rs.dispersionPattern) {
    case 1:  // "Random Mono | Color"
      rs.grainSeedRed = rs.grainSeedGreen = rs.grainSeedBlue = seedBits(h);
      break;
    case 3:  // "Uniform Mono | Color"
      rs.grainSeedRed = rs.grainSeedGreen = rs.grainSeedBlue = uniformSeed(at(p.m_UniformPattern));
      break;
    default:  // "Random Color": the active channels only
      if (job.fill[0]) rs.grainSeedRed = seedBits(h);
      if (job.fill[1]) rs.grainSeedGreen = scaledSeed(h, 0.5);
      if (job.fill[2]) rs.grainSeedBlue = scaledSeed(h, 0.3333);
      break;
  }
  rs.grainChannelCount = count;

  // Blue is rendered on a GPU of its own when there are two or more: its
  // filter is kept narrow.
  if (rs.gpuCount >= 2 && count == 3 && soft[2] > 0.45) rs.grainFilterSigmaBlue = 0.18f;
}

// The value of one channel, or the mean of two or three.
double mean(const double* x, int n) {
  switch (n) {
    case 1: return x[0];
    case 2: return (x[0] + x[1]) * 0.5;
    default: return (x[0] + x[1] + x[2]) / 3.0;
  }
}

void setUpLuminance(const InstanceParams& p, const ParamAt& at, const double (&size)[3], int d, unsigned int h,
                    RenderSettings& rs, GrainTableJob& job) {
  const std::array<ChannelParams, 3> params = channelParams(p);

  // The channels with a size are averaged.
  int used[3];
  int n = 0;
  for (int c = 0; c < 3; ++c)
    if (size[c] != 0.0) used[n++] = c;
  if (n == 0) {
    rs.grainChannelCount = 0;
    return;
  }
  double sizes[3], strengths[3];
  for (int i = 0; i < n; ++i) {
    sizes[i] = size[used[i]];
    strengths[i] = at(params[used[i]].strength);
  }
  const double strength = mean(strengths, n);
  if (strength == 0.0) {
    rs.grainChannelCount = 0;
    return;
  }
  double granularity[3], soft[3], variance[3];
  for (int i = 0; i < n; ++i) {
    granularity[i] = at(params[used[i]].granularity);
    soft[i] = at(params[used[i]].soft);
    variance[i] = at(params[used[i]].variance);
  }
  const GrainValues v{mean(sizes, n), strength, mean(granularity, n), mean(soft, n), mean(variance, n)};
  job.k[0] = writeChannel(v, d, grainChannel(rs, GrainChannel::Luma));
  job.fill[0] = true;  // the luminance tables go into the red planes

  rs.grainSeedRed = rs.dispersionPattern == 4 ? uniformSeed(at(p.m_UniformPattern)) : seedBits(h);
  rs.grainChannelCount = n;
}

// ------------------------------------------------------- table reuse state

// What each plane pair holds: the tables of constant k in the plane set
// `planes` (an empty reference: nothing known). Under gRenderGuard.
struct FilledPair {
  std::weak_ptr<GrainPlaneSet> planes;
  float k = 0.0f;
};
FilledPair gFilled[3];

bool holds(const FilledPair& filled, const std::shared_ptr<GrainPlaneSet>& planes, float k) {
  return !filled.planes.expired() && !filled.planes.owner_before(planes) && !planes.owner_before(filled.planes) &&
         filled.k == k;
}

}  // namespace

double snapGrainRadius(double r, int d) {
  if (d > kLargestBracketed) return std::max(r, 0.25 * (0.000249311 * d + 0.0617914));
  int bracket = 0;
  while (bracket < kSnapBracketCount - 1 && d > kSnapBrackets[bracket].upTo) ++bracket;
  for (int i = bracket; i < kSnapBracketCount; ++i) {
    if (kSnapBrackets[i].threshold > r) return kSnapBrackets[i].threshold;
    if (kSnapBrackets[i].endsGroup) break;
  }
  return r;
}

float grainSampleScale(int n) {
  if (n == 1) return 1.0f;
  return static_cast<float>(n) / static_cast<float>(n - 1);
}

float grainTableStep(std::size_t length) {
  return 1.0f / (static_cast<float>(length - 1) + 0.1f);
}

float grainTableU(std::size_t i, float step) {
  constexpr float kBelowOne = 0.99999994f;  // the largest float below 1
  return std::min(static_cast<float>(i) * step, kBelowOne);
}

void fillGrainTable(float k, std::size_t length, float* positive, float* negative) {
  const float step = grainTableStep(length);
  const auto fill = [=](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const float mean = std::log(1.0f - grainTableU(i, step)) * -k;
      positive[i] = mean;
      negative[i] = std::exp(-mean);
    }
  };
  constexpr unsigned kTile = 1u << 16;
  if (length <= kTile) {
    fill(0, length);
    return;
  }
  const unsigned threads = static_cast<unsigned>(tbb::this_task_arena::max_concurrency());
  parallelSpans(threads, static_cast<unsigned>(length), kTile,
                [&](const SpanRange& span) { fill(span.begin(), span.end()); });
}

GrainTableJob setUpGrain(const InstanceParams& p, double time, RenderSettings& rs) {
  const ParamAt at{time};
  GrainTableJob job;
  if (at(p.m_GrainBypass) || at(p.m_SizeRGB) == 0.0 || at(p.m_StrengthRGB) == 0.0) {
    rs.grainBypass = true;
    return job;
  }
  rs.grainScaleX = grainSampleScale(rs.targetWidth);
  rs.grainScaleY = grainSampleScale(rs.targetHeight);
  rs.grainLinear = at(p.m_GrainLinear);
  const int d = std::max(rs.targetWidth, rs.targetHeight);
  const double size[3] = {at(p.m_SizeRed), at(p.m_SizeGreen), at(p.m_SizeBlue)};
  rs.dispersionPattern = at(p.m_DispersionPattern);
  const unsigned int h = frameHash(time);

  if (rs.dispersionPattern == 2 || rs.dispersionPattern == 4)
    setUpLuminance(p, at, size, d, h, rs, job);
  else
    setUpColour(p, at, size, d, h, rs, job);
  rs.grainBypass = false;
  return job;
}

void fillGrainPlanes(const GrainTableJob& job, RenderSettings& rs) {
  const std::shared_ptr<GrainPlaneSet> planes = currentGrainTables().planes;
  if (!planes || !planes->complete()) return;
  float** const positive[3] = {&rs.grainPlanePositiveRed, &rs.grainPlanePositiveGreen, &rs.grainPlanePositiveBlue};
  float** const negative[3] = {&rs.grainPlaneNegativeRed, &rs.grainPlaneNegativeGreen, &rs.grainPlaneNegativeBlue};
  for (int c = 0; c < 3; ++c) {
    if (!job.fill[c]) continue;
    float* const p = planes->plane(2 * c);
    float* const n = planes->plane(2 * c + 1);
    FilledPair& filled = gFilled[c];
    if (!holds(filled, planes, job.k[c])) {
      filled.planes.reset();  // a fill cut short leaves nothing to reuse
      fillGrainTable(job.k[c], planes->length(), p, n);
      filled.planes = planes;
      filled.k = job.k[c];
    }
    *positive[c] = p;
    *negative[c] = n;
  }
}

}  // namespace qv
