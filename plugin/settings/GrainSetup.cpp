#include "plugin/settings/GrainSetup.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

#include "gpu/common/GrainChannel.h"
#include "gpu/common/hash.h"
#include "gpu/grain/setup.h"
#include "parallel/parallel.h"
#include "pipelines/stages/shared_tables.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/settings/ParamAt.h"

namespace qv {
namespace {

// ------------------------------------------------------- one grain channel

struct GrainValues {
  double size, strength, granularity, soft, variance;
};

// Writes one channel's settings for a target whose larger dimension is d and
// returns its table constant k: cell area over the mean grain area.
float writeChannel(const GrainValues& v, int d, const GrainChannelFields<RenderSettings>& f) {
  f.imageWeight = single(1.0 - v.strength * 0.1);

  const double radius = grain::grainRadius(v.size, d);
  const grain::GrainFields g = grain::grainFields(radius, grain::grainSpread(v.variance, radius));
  f.radius = g.radius;
  f.radiusSquared = g.radiusSquared;
  f.cellSize = g.cellSize;
  f.invCellSize = g.invCellSize;
  f.radiusSigma = g.radiusSigma;
  if (g.logNormal) {  // with one fixed radius the log-normal fields keep their values
    f.logSigma = g.logSigma;
    f.logMu = g.logMu;
    f.maxRadius = g.maxRadius;
  }

  f.filterSigma = v.soft < 0.4 ? 0.16f : single(v.soft * 0.4);
  const int iterations = grain::grainIterations(v.granularity);
  f.iterations = iterations;
  f.hitWeight = single(v.strength * 0.1 / iterations);
  return grain::grainTableConstant(g);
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

void fillGrainTable(float k, std::size_t length, float* positive, float* negative) {
  const float step = grain::grainTableStep(length);
  const auto fill = [=](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const grain::GrainTableEntry e = grain::grainTableEntry(k, i, step);
      positive[i] = e.positive;
      negative[i] = e.negative;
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
  rs.grainScaleX = grain::grainSampleScale(rs.targetWidth);
  rs.grainScaleY = grain::grainSampleScale(rs.targetHeight);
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
      stage::markGrainTableRefill(p);  // device copies of the old tables are stale from here on
      stage::markGrainTableRefill(n);
      fillGrainTable(job.k[c], planes->length(), p, n);
      filled.planes = planes;
      filled.k = job.k[c];
    }
    *positive[c] = p;
    *negative[c] = n;
  }
}

}  // namespace qv
