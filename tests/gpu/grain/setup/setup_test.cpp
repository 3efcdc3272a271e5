// The grain kernels' host-side derivations: radius snapping over the
// brackets of the target size, the fields of a grain set, the table step and
// positions, and the sample scales.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "gpu/grain/setup.h"

namespace {

// ------------------------------------------------------------ snapping

TEST(GrainSnapping, BracketsAndTheirGroups) {
  struct Row {
    int d;
    double r, snapped;
  };
  const double above = 0.25 * (0.000249311 * 4201 + 0.0617914);
  const Row rows[] = {
      // A 1920 x 1080 target: the default size is raised to the bracket's threshold.
      {1920, 0.0025, 0.095},
      {1920, 0.0949, 0.095},
      {1920, 0.095, 0.095},   // not greater: the group has nothing above, r stays
      {1920, 0.2, 0.2},
      // 640: the walk runs on through the rest of the first group.
      {640, 0.025, 0.0465},
      {640, 0.0475, 0.048},
      {640, 0.049, 0.0495},
      {640, 0.25, 0.25},
      {1250, 0.082, 0.0925},  // skips 0.0815, below r
      // The group boundaries: the walk stops at the end of a group.
      {900, 0.0025, 0.0495},
      {900, 0.0496, 0.0496},
      {901, 0.0025, 0.05},
      {901, 0.0496, 0.05},
      {2000, 0.0025, 0.095},
      {2000, 0.096, 0.096},
      {2001, 0.0025, 0.1},
      {2001, 0.096, 0.1},
      {3000, 0.19, 0.1925},
      {3001, 0.19, 0.1975},
      {4200, 0.0025, 0.235},
      {4200, 0.236, 0.236},
      // Beyond 4200 a floor that grows with the size.
      {4201, 0.0025, above},
      {4201, 0.5, 0.5},
      {5000, 0.0025, 0.25 * (0.000249311 * 5000 + 0.0617914)},
      // The smallest targets.
      {1, 0.0, 0.003125},
      {50, 0.003, 0.003125},
      {51, 0.003, 0.003625},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "D " << row.d << " r " << row.r);
    EXPECT_EQ(qv::grain::snapGrainRadius(row.r, row.d), row.snapped);
  }
  EXPECT_NEAR(qv::grain::snapGrainRadius(0.0025, 5000), 0.3270866, 1e-7);
}

// ------------------------------------------------------------- fields

// The cell is the largest 1 / n not above the radius; one fixed radius
// leaves the log-normal fields at 0, and the table constant is the cell area
// over the mean grain area pi (r^2 + s^2).
TEST(GrainFields, CellSizeAndTableConstant) {
  struct Row {
    double radius, spread;
    float cell;
  };
  const Row rows[] = {
      {0.0019, 0.0, 1.0f / 527.0f}, {0.3, 0.0, 0.25f}, {0.5, 0.0, 0.5f}, {0.49, 0.0, 1.0f / 3.0f},
      {1.0, 0.0, 1.0f},            {2.5, 0.0, 1.0f}, {0.3, 0.045, 0.25f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "radius " << row.radius << " spread " << row.spread);
    const qv::grain::GrainFields f = qv::grain::grainFields(row.radius, row.spread);
    EXPECT_EQ(f.cellSize, row.cell);
    EXPECT_EQ(f.invCellSize, 1.0f / row.cell);
    EXPECT_EQ(f.radius, static_cast<float>(row.radius));
    EXPECT_EQ(f.radiusSquared, static_cast<float>(row.radius * row.radius));
    EXPECT_EQ(f.logNormal, row.spread != 0.0);
    if (row.spread == 0.0) {
      EXPECT_EQ(f.radiusSigma, 0.0f);
      EXPECT_EQ(f.logSigma, 0.0f);
      EXPECT_EQ(f.maxRadius, 0.0f);
    }
    const double mean = 3.141592653589793 * (row.radius * row.radius + row.spread * row.spread);
    EXPECT_NEAR(qv::grain::grainTableConstant(f), row.cell * row.cell / mean, 1e-6 * row.cell * row.cell / mean);
  }
}

// The log-normal radii keep the mean radius and its spread: the mean
// exp(mu + sigma^2 / 2) is r, the variance (exp(sigma^2) - 1) r^2 is s^2.
TEST(GrainFields, LogNormalMomentsAreTheRadiusAndSpread) {
  for (double r : {0.0019, 0.05, 1.2}) {
    for (double variance : {0.1, 1.0, 10.0}) {
      SCOPED_TRACE(testing::Message() << "radius " << r << " variance " << variance);
      const double s = qv::grain::grainSpread(variance, r);
      EXPECT_EQ(s, variance * r * 0.15);
      const qv::grain::GrainFields f = qv::grain::grainFields(r, s);
      const double sigma = f.logSigma, mu = f.logMu;
      EXPECT_NEAR(std::exp(mu + sigma * sigma / 2), r, 1e-6 * r);
      EXPECT_NEAR(std::sqrt(std::expm1(sigma * sigma)) * r, s, 1e-5 * s);
      EXPECT_NEAR(f.maxRadius, std::exp(mu + 3.0902 * sigma), 1e-6 * f.maxRadius);
      EXPECT_GT(f.maxRadius, f.radius);
    }
  }
}

// ------------------------------------------------------------- tables

TEST(GrainTable, StepAndLastPosition) {
  // Depth 0: the last entry stands for 2047 / 2047.1.
  const float step = qv::grain::grainTableStep(2048);
  EXPECT_EQ(step, 1.0f / 2047.1f);
  EXPECT_EQ(qv::grain::grainTableU(2047, step), 2047.0f * step);
  EXPECT_LT(qv::grain::grainTableU(2047, step), 1.0f);
  // Depth 7: the last product rounds to 1 in single precision; it is kept below.
  const std::size_t length = std::size_t(1) << 25;  // grain depth 7
  const float deep = qv::grain::grainTableStep(length);
  EXPECT_EQ(static_cast<float>(length - 1) * deep, 1.0f);
  EXPECT_LT(qv::grain::grainTableU(length - 1, deep), 1.0f);
}

TEST(GrainTable, SampleScales) {
  EXPECT_EQ(qv::grain::grainSampleScale(1920), 1920.0f / 1919.0f);
  EXPECT_EQ(qv::grain::grainSampleScale(2), 2.0f);
  EXPECT_EQ(qv::grain::grainSampleScale(1), 1.0f);
}

}  // namespace
