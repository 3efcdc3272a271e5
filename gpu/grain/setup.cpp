/*
 * Turns a grain size, variance and granularity into the numbers the grain kernels take, through
 * functions that share no mutable state. The radius from grainRadius feeds grainSpread, and both
 * go to grainFields, whose cell size and radii grainTableConstant reduces to one factor k.
 * grainTableEntry combines that k with a step from grainTableStep. Radii are worked out in double
 * and stored as floats, while the tables are single precision throughout.
 */
#include "gpu/grain/setup.h"

#include <algorithm>
#include <cmath>

namespace qv::grain {
namespace {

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
// Equals upTo of the last bracket: the bracket search stops at that row without testing it, so a
// larger d must return before the search.
constexpr int kLargestBracketed = 4200;

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

double snapGrainRadius(double r, int d) {
  if (d > kLargestBracketed) return std::max(r, 0.25 * (0.000249311 * d + 0.0617914));
  int bracket = 0;
  while (bracket < kSnapBracketCount - 1 && d > kSnapBrackets[bracket].upTo) ++bracket;
  // For d = 620 the walk starts at 0.0465: r = 0.03 gives 0.0465 and r = 0.0478 gives 0.048, from
  // a later bracket, while r = 0.06 passes 0.0495, which ends the group, and stays 0.06.
  for (int i = bracket; i < kSnapBracketCount; ++i) {
    if (kSnapBrackets[i].threshold > r) return kSnapBrackets[i].threshold;
    if (kSnapBrackets[i].endsGroup) break;
  }
  return r;
}

double grainRadius(double size, int d) { return snapGrainRadius(size * 0.25, d) * 0.02; }

double grainSpread(double variance, double radius) { return variance * radius * 0.15; }

GrainFields grainFields(double radius, double spread) {
  GrainFields f{};
  f.radius = static_cast<float>(radius);
  f.radiusSquared = static_cast<float>(radius * radius);
  // Rounding 1 / r up fits a whole number of cells into a pixel: r = 0.3 gives ceil(3.33) = 4
  // cells of 0.25. The radius must be above 0.
  f.cellSize = static_cast<float>(1.0 / std::ceil(1.0 / radius));
  f.invCellSize = 1.0f / f.cellSize;
  f.logNormal = spread != 0.0;
  if (f.logNormal) {
    f.radiusSigma = static_cast<float>(spread);
    const double ratio = spread / radius;
    // These give the log-normal radius a mean of `radius` and a standard deviation of `spread`;
    // without the sigma^2 / 2 taken off mu the mean would come out larger.
    const double sigma = std::sqrt(std::log(1.0 + ratio * ratio));
    const double mu = std::log(radius) - sigma * sigma / 2.0;
    f.logSigma = static_cast<float>(sigma);
    f.logMu = static_cast<float>(mu);
    f.maxRadius = static_cast<float>(std::exp(mu + 3.0902 * sigma));
  }
  return f;
}

float grainTableConstant(const GrainFields& f) {
  const float s = f.radiusSigma;
  // s^2 + r^2 is the mean squared radius. grainFields leaves s at 0 for a fixed radius, so one
  // formula serves both kinds.
  return f.cellSize * f.cellSize / (kPi * (s * s + f.radiusSquared));
}

float grainTableStep(std::size_t length) { return 1.0f / (static_cast<float>(length - 1) + 0.1f); }

float grainTableU(std::size_t i, float step) {
  constexpr float kBelowOne = 0.99999994f;  // the largest float below 1
  return std::min(static_cast<float>(i) * step, kBelowOne);
}

GrainTableEntry grainTableEntry(float k, std::size_t i, float step) {
  const float mean = std::log(1.0f - grainTableU(i, step)) * -k;
  return {mean, std::exp(-mean)};
}

// The power is truncated before 7 is added: 2.5 gives 5 + 7 = 12, and a negative granularity gives
// 7.
int grainIterations(double granularity) { return static_cast<int>(std::exp2(granularity)) + 7; }

float grainSampleScale(int n) {
  if (n == 1) return 1.0f;
  return static_cast<float>(n) / static_cast<float>(n - 1);
}

}  // namespace qv::grain
