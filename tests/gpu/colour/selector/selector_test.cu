// The colour-space selector: the option registry against the golden
// assignment (both directions), each conversion against an independent
// double-precision computation, round trips for all 49 options, and the
// film side against OpenColorIO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gpu/colour/selector.h"
#include "tests/gpu/colour/reference.h"

namespace {

using qv::colour::FilmAdaptation;
using qv::colour::GamutMatrix;
using qv::colour::gamutMatrix;
using qv::colour::kInputGamutCount;
using qv::colour::MatrixSet;
using qv::test::fromMat3;
using qv::test::Matrix;
using qv::test::Vector;
using qv::test::whiteXYZ;
using M = GamutMatrix;

// ---- Golden assignment --------------------------------------------------------

struct GoldenOption {
  M lab, mixed, film;
  FilmAdaptation adaptation = FilmAdaptation::None;
};

// Option index -> Lab (A), Mixed (B) and Film (C) entries.
const std::vector<GoldenOption>& golden() {
  static const std::vector<GoldenOption> options = {
      /*  0 */ {M::Rec709Published, M::Rec709, M::Rec709},
      /*  1 */ {M::Rec709Published, M::Rec709, M::Rec709},
      /*  2 */ {M::Rec709Published, M::Rec709, M::Rec709},
      /*  3 */ {M::Rec709Published, M::Rec709, M::Rec709},
      /*  4 */ {M::AcesAp0, M::AcesAp0, M::AcesAp0ToD65},
      /*  5 */ {M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65},
      /*  6 */ {M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65},
      /*  7 */ {M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65},
      /*  8 */ {M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65},
      /*  9 */ {M::Identity, M::Identity, M::AcesAp0ToD65},
      /* 10 */ {M::Rec2020, M::Rec2020, M::Rec2020},
      /* 11 */ {M::ArriWideGamut3, M::ArriWideGamut3, M::ArriWideGamut3},
      /* 12 */ {M::RedWideGamutRgb, M::RedWideGamutRgb, M::RedWideGamutRgb},
      /* 13 */ {M::SGamut3, M::Rec2020, M::Rec2020},
      /* 14 */ {M::SGamut3, M::EGamut, M::EGamut},
      /* 15 */ {M::SGamut3Cine, M::SGamut3, M::SGamut3},
      /* 16 */ {M::SGamut3Cine, M::SGamut3Cine, M::SGamut3Cine},
      /* 17 */ {M::VeniceSGamut3AcesWhite, M::VeniceSGamut3AcesWhite, M::VeniceSGamut3},
      /* 18 */ {M::VeniceSGamut3CineAcesWhite, M::VeniceSGamut3CineAcesWhite, M::VeniceSGamut3Cine},
      /* 19 */ {M::VGamut, M::VGamut, M::VGamut},
      /* 20 */ {M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight},
      /* 21 */ {M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten},
      /* 22 */ {M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight},
      /* 23 */ {M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten},
      /* 24 */ {M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight},
      /* 25 */ {M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten},
      /* 26 */ {M::DGamut, M::DGamut, M::DGamut},
      /* 27 */ {M::Rec709Published, M::Rec709, M::Rec709},
      /* 28 */ {M::Rec2020, M::Rec2020, M::Rec2020},
      /* 29 */ {M::Rec2020, M::Rec2020, M::Rec2020},
      /* 30 */ {M::Rec2020, M::Rec2020, M::Rec2020},
      /* 31 */ {M::P3D60, M::P3D60, M::P3D60, FilmAdaptation::P3D60ToD65},
      /* 32 */ {M::P3D65, M::P3D65, M::P3D65},
      /* 33 */ {M::P3Dci, M::P3Dci, M::P3Dci, FilmAdaptation::P3DciToD65},
      /* 34 */ {M::P3White3198, M::Rec709, M::Rec709},
      /* 35 */ {M::RedColor2AcesWhite, M::RedColor2AcesWhite, M::RedColor2},
      /* 36 */ {M::RedColor3AcesWhite, M::RedColor3AcesWhite, M::RedColor3},
      /* 37 */ {M::RedColor4AcesWhite, M::RedColor4AcesWhite, M::RedColor4},
      /* 38 */ {M::DragonColorAcesWhite, M::DragonColorAcesWhite, M::DragonColor},
      /* 39 */ {M::DragonColor2AcesWhite, M::DragonColor2AcesWhite, M::DragonColor2},
      /* 40 */ {M::GoProColorAcesWhite, M::Rec709, M::Rec709},
      /* 41 */ {M::ProtuneNativeAcesWhite, M::ProtuneNative, M::ProtuneNative},
      /* 42 */ {M::Rec2020, M::Rec2020, M::Rec2020},
      /* 43 */ {M::P3D65, M::P3D65, M::P3D65},
      /* 44 */ {M::Rec2020, M::Rec2020, M::Rec2020},
      /* 45 */ {M::DaVinciWideGamut, M::DaVinciWideGamut, M::DaVinciWideGamut},
      /* 46 */ {M::None, M::Identity, M::EToD65},
      /* 47 */ {M::None, M::ArriWideGamut4, M::Identity},
      /* 48 */ {M::None, M::BlackmagicWideGamut, M::BlackmagicWideGamut},
  };
  return options;
}

float3 yRowOf(M e) { return qv::colour::yRow(gamutMatrix(e)); }
const float3 kRec2020Short{0.2627f, 0.678f, 0.0593f};

// gamutLuma: the Y row of the Mixed entry, except where the assignment names another.
float3 expectedLuma(int index, qv::colour::LumaSide side) {
  switch (index) {
    case 9: return yRowOf(M::AcesAp0);
    case 14: return yRowOf(M::Rec709);
    case 42:
    case 43: return kRec2020Short;
    case 44: return side == qv::colour::LumaSide::Compress ? yRowOf(M::Rec2020) : kRec2020Short;
    case 46: return float3{0.0f, 1.0f, 0.0f};
    default: return yRowOf(golden()[index].mixed);
  }
}

// The Lab set's rows: the Y row of the Lab entry, except where stated.
float3 expectedLabLuma(int index) {
  switch (index) {
    case 2:
    case 3: return float3{0.2126f, 0.7152f, 0.0722f};
    case 9: return float3{0.34396645f, 0.7281661f, -0.07213254f};
    case 10:
    case 28:
    case 42:
    case 43:
    case 44: return kRec2020Short;
    default: {
      const M lab = golden()[index].lab;
      return lab == M::None ? expectedLuma(index, qv::colour::LumaSide::Compress) : yRowOf(lab);
    }
  }
}

bool sameRow(float3 a, float3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(InputGamutRegistry, MatchesTheGoldenAssignmentInBothDirections) {
  ASSERT_EQ(golden().size(), static_cast<size_t>(kInputGamutCount));
  ASSERT_EQ(std::size(qv::colour::kInputEncodings), static_cast<size_t>(kInputGamutCount));
  for (int i = 0; i < kInputGamutCount; ++i) {
    SCOPED_TRACE("option " + std::to_string(i));
    const qv::colour::InputGamutMatrices& r = qv::colour::kInputEncodings[i].gamut;
    EXPECT_EQ(r.lab, golden()[i].lab);
    EXPECT_EQ(r.mixed, golden()[i].mixed);
    EXPECT_EQ(r.film, golden()[i].film);
    EXPECT_EQ(r.filmAdaptation, golden()[i].adaptation);
  }
}

TEST(InputGamutRegistry, LuminanceRowsAreTheAssignedRows) {
  using qv::colour::LumaSide;
  for (int i = 0; i < kInputGamutCount; ++i) {
    SCOPED_TRACE("option " + std::to_string(i));
    EXPECT_TRUE(sameRow(qv::colour::gamutLuma(i, LumaSide::Compress), expectedLuma(i, LumaSide::Compress)));
    EXPECT_TRUE(sameRow(qv::colour::gamutLuma(i, LumaSide::Expand), expectedLuma(i, LumaSide::Expand)));
    EXPECT_TRUE(sameRow(qv::colour::labLuma(i), expectedLabLuma(i)));
  }
}

// ---- Conversions --------------------------------------------------------------

Vector toVector(float3 v) { return Vector{v.x, v.y, v.z}; }

// |actual - expected| relative to the largest component of expected.
double relativeError(float3 actual, const Vector& expected) {
  const double scale = std::max({std::fabs(expected[0]), std::fabs(expected[1]), std::fabs(expected[2]), 1e-30});
  const Vector a = toVector(actual);
  return std::max({std::fabs(a[0] - expected[0]), std::fabs(a[1] - expected[1]), std::fabs(a[2] - expected[2])}) /
         scale;
}

std::vector<float3> samples() {
  std::mt19937 rng(10);
  std::uniform_real_distribution<float> value(-0.2f, 4.0f);
  std::vector<float3> v = {{1.0f, 1.0f, 1.0f}, {0.18f, 0.18f, 0.18f}, {1.0f, 0.0f, 0.0f},
                           {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},    {50.0f, 3.0f, 0.01f}};
  for (int k = 0; k < 20; ++k) v.push_back(float3{value(rng), value(rng), value(rng)});
  return v;
}

// The matrix an option applies in a set, in double (identity where the values
// are already the target; the Mixed entry where the Lab set has none).
Matrix expectedMatrix(int index, MatrixSet set) {
  M e = set == MatrixSet::Lab ? golden()[index].lab : golden()[index].mixed;
  if (e == M::None) e = golden()[index].mixed;
  return e == M::Identity ? qv::test::identity() : fromMat3(gamutMatrix(e));
}

// D-Gamut's published forward and inverse hold four decimals each.
double roundTripTolerance(int index) { return golden()[index].film == M::DGamut ? 2e-4 : 1e-5; }

TEST(ColourSpaceSelector, ToXyzAppliesTheOptionsEntryAndXyzToGamutUndoesIt) {
  for (MatrixSet set : {MatrixSet::Lab, MatrixSet::Mixed}) {
    for (int i = 0; i < kInputGamutCount; ++i) {
      SCOPED_TRACE("option " + std::to_string(i) + (set == MatrixSet::Lab ? " Lab set" : " Mixed set"));
      const Matrix m = expectedMatrix(i, set);
      for (float3 v : samples()) {
        const float3 xyz = qv::colour::gamutToXYZ(v, i, set);
        ASSERT_LT(relativeError(xyz, qv::test::multiply(m, toVector(v))), 1e-6);
        ASSERT_LT(relativeError(qv::colour::xyzToGamut(xyz, i, set), toVector(v)), roundTripTolerance(i));
      }
    }
  }
}

// AWG4 of an option's linear values, computed independently: the film entry,
// the Bradford step for P3-D60 and P3-DCI, and the inverse of the AWG4
// primary matrix.
Vector expectedAwg4(int index, float3 v) {
  using qv::test::multiply;
  const GoldenOption& o = golden()[index];
  if (o.film == M::Identity) return toVector(v);
  Vector xyz = multiply(fromMat3(gamutMatrix(o.film)), toVector(v));
  if (o.adaptation != FilmAdaptation::None) {
    const float* t = o.adaptation == FilmAdaptation::P3D60ToD65 ? qv::colour::host_tables::P3D60_PRI
                                                                 : qv::colour::host_tables::P3DCI_PRI;
    const float* d65 = qv::colour::host_tables::P3D65_PRI;
    xyz = multiply(qv::test::bradford(whiteXYZ({t[6], t[7]}), whiteXYZ({d65[6], d65[7]})), xyz);
  }
  const Matrix awg4 = qv::test::primaryMatrix({0.7347, 0.2653}, {0.1424, 0.8576}, {0.0991, -0.0308},
                                              whiteXYZ(qv::test::kD65));
  return multiply(qv::test::inverse(awg4), xyz);
}

TEST(ColourSpaceSelector, FilmSideReachesAwg4AndReturnsForEveryOption) {
  for (int i = 0; i < kInputGamutCount; ++i) {
    SCOPED_TRACE("option " + std::to_string(i));
    for (float3 v : samples()) {
      const float3 awg4 = qv::colour::gamutToAWG4(v, i);
      ASSERT_LT(relativeError(awg4, expectedAwg4(i, v)), 2e-6);
      ASSERT_LT(relativeError(qv::colour::awg4ToGamut(awg4, i), toVector(v)), roundTripTolerance(i));
    }
  }
}

TEST(ColourSpaceSelector, LogC4AndDcdmOptionsOnTheFilmSide) {
  const float3 v{0.3f, 2.5f, -0.01f};
  const float3 awg4 = qv::colour::gamutToAWG4(v, 47);  // already AWG4: unchanged, bit for bit
  EXPECT_EQ(awg4.x, v.x);
  EXPECT_EQ(awg4.y, v.y);
  EXPECT_EQ(awg4.z, v.z);
  // A neutral DCDM colour (X = Y = Z) is adapted to the D65 white on the way in
  // and comes back neutral.
  const float3 grey = qv::colour::gamutToAWG4(float3{0.5f, 0.5f, 0.5f}, 46);
  EXPECT_NEAR(grey.x, 0.5f, 2e-4);
  EXPECT_NEAR(grey.y, 0.5f, 2e-4);
  EXPECT_NEAR(grey.z, 0.5f, 2e-4);
  const float3 back = qv::colour::awg4ToGamut(grey, 46);
  EXPECT_NEAR(back.x, 0.5f, 5e-6);
  EXPECT_NEAR(back.y, 0.5f, 5e-6);
  EXPECT_NEAR(back.z, 0.5f, 5e-6);
}

TEST(ColourSpaceSelector, FilmSideAgreesWithOpenColorIO) {
  using qv::test::multiply;
  const Matrix ap1ToRec709 = qv::test::ocioBuiltinMatrix("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD");
  const Matrix ap0ToXyz = qv::test::ocioBuiltinMatrix("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD");
  const qv::colour::Mat3 awg4ToXyz = qv::colour::awg4ToXyzMatrix();
  for (float3 v : samples()) {
    // ACEScg (5) through AWG4 to linear Rec.709 (0).
    const float3 rec709 = qv::colour::awg4ToGamut(qv::colour::gamutToAWG4(v, 5), 0);
    EXPECT_LT(relativeError(rec709, multiply(ap1ToRec709, toVector(v))), 1e-5);
    // ACES AP0 (4) through AWG4 to D65 XYZ.
    const float3 xyz = qv::colour::mul(awg4ToXyz, qv::colour::gamutToAWG4(v, 4));
    EXPECT_LT(relativeError(xyz, multiply(ap0ToXyz, toVector(v))), 1e-5);
  }
}

TEST(ColourSpaceSelector, LabSetKeepsEachWhite) {
  struct Case {
    int index;
    float l, a, b;
  };
  // A D65 gamut's white is neutral; ACEScg keeps the ACES white (no adaptation).
  for (const Case& c : {Case{0, 1.0f, 0.5f, 0.5f}, Case{32, 1.0f, 0.5f, 0.5f}, Case{5, 1.0f, 0.5019f, 0.5251f}}) {
    const float3 lab = qv::colour::xyzToLab(qv::colour::gamutToXYZ(float3{1.0f, 1.0f, 1.0f}, c.index),
                                            qv::colour::LabLiterals::Exact);
    EXPECT_NEAR(lab.x, c.l, 1e-4) << c.index;
    EXPECT_NEAR(lab.y, c.a, 1e-4) << c.index;
    EXPECT_NEAR(lab.z, c.b, 1e-4) << c.index;
  }
}

}  // namespace
