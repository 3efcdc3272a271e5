#pragma once
// The host-side derivations of the grain kernels' settings (host code only):
// what the grain set-up writes into the record, and what the tests and the
// benchmarks of the grain kernels build their settings and tables from.
//
//   - the grain radius of a size for a target whose larger dimension is d
//     pixels (snapped up to the target's brackets), and the spread of the
//     radius for a variance;
//   - the fields of a grain set: cell size 1 / ceil(1 / r), and for a spread
//     s > 0 the log-normal sigma = sqrt(ln(1 + (s / r)^2)),
//     mu = ln r - sigma^2 / 2 and the largest radius exp(mu + 3.0902 sigma),
//     in double, stored as floats;
//   - the table constant k = c^2 / (pi (s^2 + r^2)) (cell area over the mean
//     grain area, single precision) and the table entries
//     P[i] = ln(1 - u) * (-k), N[i] = exp(-P[i]) at u = i * step, with
//     step = 1 / (length - 1 + 0.1), in single precision;
//   - the sample count of a granularity and the sample scale of a dimension.
#include <cstddef>

namespace qv::grain {

// The radius a requested radius r (a size x 0.25) snaps to for a target
// whose larger dimension is d pixels. Up to 4200 pixels, d's bracket and the
// rest of its group of brackets hold raising thresholds: the result is the
// first one above r, or r itself above them all. Beyond 4200 pixels r has a
// floor that grows with d.
double snapGrainRadius(double r, int d);

// The mean grain radius (pixels) of the grain size `size` for a target whose
// larger dimension is d pixels: snapGrainRadius(size * 0.25, d) * 0.02.
double grainRadius(double size, int d);

// The standard deviation of the radius for a variance: variance * r * 0.15.
double grainSpread(double variance, double radius);

struct GrainFields {
  float radius, radiusSquared, cellSize, invCellSize;
  float radiusSigma;               // 0: one fixed radius
  float logSigma, logMu, maxRadius;  // log-normal radii only (0 otherwise)
  bool logNormal;                  // the spread is not 0
};

// The fields of a grain set of mean radius r and radius standard deviation
// s (0 for one radius).
GrainFields grainFields(double radius, double spread);

// The table constant of a grain set: cell area over the mean grain area.
float grainTableConstant(const GrainFields& f);

// Table step for tables of `length` entries: 1 / (length - 1 + 0.1), in
// single precision.
float grainTableStep(std::size_t length);

// The table position of entry i: i * step in single precision, kept below 1
// so that ln(1 - u) is finite at every depth (at the larger depths the last
// products round to 1).
float grainTableU(std::size_t i, float step);

// Entry i of the P and N tables of constant k.
struct GrainTableEntry {
  float positive, negative;
};
GrainTableEntry grainTableEntry(float k, std::size_t i, float step);

// The sample count of a granularity: 2^granularity (truncated) + 7.
int grainIterations(double granularity);

// The sample scale of a dimension: n / (n - 1), in single precision; 1 for a
// dimension of one pixel, which has no second sample to reach.
float grainSampleScale(int n);

}  // namespace qv::grain
