// CIE conversions against independent double-precision computations: the
// normalised L*a*b* pair (CIE 15), the run-time primary matrices and the
// Bradford adaptation from the constant tables, and the 3 x 3 inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gpu/colour/cie.h"
#include "tests/gpu/colour/reference.h"

namespace {

using qv::colour::LabLiterals;
using qv::test::Matrix;
using qv::test::Vector;
using qv::test::whiteXYZ;

const Vector kLabWhite{0.950489, 1.0, 1.08884};

std::vector<float3> xyzSamples() {
  std::mt19937 rng(15);
  std::uniform_real_distribution<float> bright(0.0f, 1.2f);
  std::uniform_real_distribution<float> dark(0.0f, 0.02f);  // around the break at 0.008856
  std::vector<float3> v;
  for (int k = 0; k < 200; ++k) v.push_back(float3{bright(rng), bright(rng), bright(rng)});
  for (int k = 0; k < 200; ++k) v.push_back(float3{dark(rng), dark(rng), dark(rng)});
  return v;
}

TEST(CieLab, D65WhiteIsNeutralWithBothLiteralSets) {
  for (LabLiterals literals : {LabLiterals::Exact, LabLiterals::Decimal}) {
    const float3 lab = qv::colour::xyzToLab(float3{0.950489f, 1.0f, 1.08884f}, literals);
    EXPECT_NEAR(lab.x, 1.0f, 1e-6);
    EXPECT_NEAR(lab.y, 0.5f, 1e-6);
    EXPECT_NEAR(lab.z, 0.5f, 1e-6);
  }
}

TEST(CieLab, AgreesWithCie15) {
  for (LabLiterals literals : {LabLiterals::Exact, LabLiterals::Decimal}) {
    double worst = 0.0;
    for (float3 xyz : xyzSamples()) {
      const float3 lab = qv::colour::xyzToLab(xyz, literals);
      const Vector expected = qv::test::normalisedLab({xyz.x, xyz.y, xyz.z}, kLabWhite);
      worst = std::fmax(worst, std::fabs(lab.x - expected[0]));
      worst = std::fmax(worst, std::fabs(lab.y - expected[1]));
      worst = std::fmax(worst, std::fabs(lab.z - expected[2]));
    }
    EXPECT_LT(worst, 2e-5) << (literals == LabLiterals::Exact ? "exact" : "decimal") << " literals";
  }
}

TEST(CieLab, InverseReturnsTheInputIncludingNegativeValues) {
  std::vector<float3> samples = xyzSamples();
  samples.push_back(float3{-0.05f, 0.2f, 0.3f});
  samples.push_back(float3{0.1f, -0.01f, -0.3f});
  samples.push_back(float3{0.0f, 0.0f, 0.0f});
  samples.push_back(float3{30.0f, 25.0f, 40.0f});
  for (LabLiterals literals : {LabLiterals::Exact, LabLiterals::Decimal}) {
    for (float3 xyz : samples) {
      const float3 back = qv::colour::labToXYZ(qv::colour::xyzToLab(xyz, literals), literals);
      // Single precision: relative to the largest value, plus the cancellation
      // of the linear segment's offset (0.138) near black.
      const float scale = std::fmax(std::fabs(xyz.x), std::fmax(std::fabs(xyz.y), std::fabs(xyz.z)));
      const float tolerance = 2e-6f * scale + 1e-8f;
      ASSERT_NEAR(back.x, xyz.x, tolerance) << xyz.x << " " << xyz.y << " " << xyz.z;
      ASSERT_NEAR(back.y, xyz.y, tolerance);
      ASSERT_NEAR(back.z, xyz.z, tolerance);
    }
  }
}

TEST(CieMatrices, InvertOfASingularMatrixIsTheIdentity) {
  const qv::colour::Mat3 singular{{1.0f, 2.0f, 3.0f, 2.0f, 4.0f, 6.0f, 0.5f, 0.1f, 0.2f}};
  const qv::colour::Mat3 r = qv::colour::invert3x3(singular);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.m[i], i % 4 == 0 ? 1.0f : 0.0f);
}

TEST(CieMatrices, InvertUndoesAMatrix) {
  const qv::colour::Mat3 m{{0.7048583f, 0.1297603f, 0.1158373f, 0.2545242f, 0.7814777f, -0.03600191f, 0.0f, 0.0f,
                            1.089058f}};
  const Matrix product = qv::test::multiply(qv::test::fromMat3(qv::colour::invert3x3(m)), qv::test::fromMat3(m));
  EXPECT_LT(qv::test::maxDifference(product, qv::test::identity()), 1e-6);
}

TEST(CieMatrices, WhiteToXyzFloorsItsDenominator) {
  const float3 d65 = qv::colour::whiteToXYZ(0.3127f, 0.329f);
  EXPECT_NEAR(d65.x, 0.9504559, 1e-6);
  EXPECT_EQ(d65.y, 1.0f);
  EXPECT_NEAR(d65.z, 1.0890578, 1e-6);
  const float3 degenerate = qv::colour::whiteToXYZ(0.3f, 0.0f);
  EXPECT_TRUE(std::isfinite(degenerate.x) && std::isfinite(degenerate.z));
}

TEST(CieMatrices, PrimariesTablesGiveTheirNormalisedPrimaryMatrices) {
  for (const qv::colour::ColourTableInfo& table : qv::colour::kColourTables) {
    if (table.count != 8) continue;
    const float* t = table.values;
    const Matrix expected = qv::test::primaryMatrix({t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}, whiteXYZ({t[6], t[7]}));
    const Matrix actual = qv::test::fromMat3(qv::colour::primariesToXYZ(t));
    EXPECT_LT(qv::test::maxDifference(actual, expected), 2e-6) << table.name;
  }
  // The AWG4 luminance row the film kernels derive at run time.
  const qv::colour::Mat3 awg4 = qv::colour::primariesToXYZ(QV_COLOUR_TABLE(AWG4_PRI));
  EXPECT_NEAR(awg4.m[3], 0.25452418, 1e-6);
  EXPECT_NEAR(awg4.m[4], 0.78147773, 1e-6);
  EXPECT_NEAR(awg4.m[5], -0.036001909, 1e-6);
}

TEST(CieMatrices, BradfordAdaptationMatchesAnIndependentComputation) {
  const float* aces = QV_COLOUR_TABLE(AP0);
  const float* d65 = QV_COLOUR_TABLE(AWG4_PRI);
  const float* p3d65 = QV_COLOUR_TABLE(P3D65_PRI);
  const float* p3d60 = QV_COLOUR_TABLE(P3D60_PRI);
  const float* dci = QV_COLOUR_TABLE(P3DCI_PRI);
  struct Case {
    std::string name;
    const float* from;
    const float* to;
  };
  for (const Case& c : {Case{"ACES white to D65", aces, d65}, Case{"D65 to D60", p3d65, p3d60},
                        Case{"DCI white to D65", dci, p3d65}}) {
    const Matrix expected = qv::test::bradford(whiteXYZ({c.from[6], c.from[7]}), whiteXYZ({c.to[6], c.to[7]}));
    const Matrix actual = qv::test::fromMat3(qv::colour::bradfordAdapt(c.from[6], c.from[7], c.to[6], c.to[7]));
    EXPECT_LT(qv::test::maxDifference(actual, expected), 1e-6) << c.name;
  }
}

}  // namespace
