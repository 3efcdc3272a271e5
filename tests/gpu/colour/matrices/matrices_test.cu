// The constant colour tables and the gamut matrix catalogue, checked against
// golden values and against independent double-precision derivations:
// normalised primary matrices from published primaries, Bradford
// adaptations, and OpenColorIO's built-in transforms.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"
#include "tests/gpu/colour/reference.h"

namespace {

using qv::colour::GamutMatrix;
using qv::colour::gamutMatrix;
using qv::colour::gamutMatrixInverse;
using qv::test::Chromaticity;
using qv::test::fromMat3;
using qv::test::Matrix;
using qv::test::Vector;
using qv::test::kAcesWhite;
using qv::test::kD65;
using qv::test::whiteXYZ;

// ---- Constant tables ----------------------------------------------------------

struct GoldenTable {
  std::string name;
  std::vector<float> values;
};

const std::vector<GoldenTable>& goldenTables() {
  static const std::vector<GoldenTable> tables = {
      {"AP0_2_AP1_MAT", {1.4514393f, -0.07655378f, 0.008316148f, -0.23651075f, 1.1762297f, -0.00603245f,
                         -0.21492857f, -0.09967592f, 0.9977163f}},
      {"AP1_2_AP0_MAT", {0.6954522f, 0.044794563f, -0.005525883f, 0.1406787f, 0.8596711f, 0.00402521f,
                         0.16386907f, 0.09553432f, 1.0015007f}},
      {"CDD_TO_CID", {0.75573f, 0.05901f, 0.16134f, 0.22197f, 0.96928f, 0.07406f, 0.0223f, -0.02829f, 0.7646f}},
      {"EXP_TO_ACES", {0.72286f, 0.11923f, 0.01427f, 0.1263f, 0.76418f, 0.08213f, 0.15084f, 0.11659f, 0.90359f}},
      {"CONE_RESP_MAT_BRADFORD",
       {0.8951f, -0.7502f, 0.0389f, 0.2664f, 1.7135f, -0.0685f, -0.1614f, 0.0367f, 1.0296f}},
      {"AP1_PRI", {0.713f, 0.293f, 0.165f, 0.83f, 0.128f, 0.044f, 0.32168f, 0.33767f}},
      {"AP0", {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f}},
      {"REC709_PRI", {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.31271f, 0.32902f}},
      {"P3D65_PRI", {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.31271f, 0.32902f}},
      {"P3DCI_PRI", {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.314f, 0.351f}},
      {"P3D60_PRI", {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.32168f, 0.33767f}},
      {"AWG4_PRI", {0.7347f, 0.2653f, 0.1424f, 0.8576f, 0.0991f, -0.0308f, 0.3127f, 0.329f}},
      {"D55_PRI", {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.33242f, 0.34743f}},
  };
  return tables;
}

TEST(ColourTables, RegistryHoldsExactlyTheGoldenTablesInOrder) {
  const auto& golden = goldenTables();
  ASSERT_EQ(std::size(qv::colour::kColourTables), golden.size());
  for (size_t t = 0; t < golden.size(); ++t) {
    const qv::colour::ColourTableInfo& info = qv::colour::kColourTables[t];
    SCOPED_TRACE(golden[t].name);
    EXPECT_EQ(info.name, golden[t].name);
    ASSERT_EQ(info.count, static_cast<int>(golden[t].values.size()));
    for (int i = 0; i < info.count; ++i) EXPECT_EQ(info.values[i], golden[t].values[i]) << "float " << i;
  }
}

TEST(ColourTables, DeviceCopiesHoldTheHostValues) {
  // Under the cpu back-end the constant-memory tables are ordinary globals.
#define QV_CHECK_TABLE(name, count, ...)                                                        \
  EXPECT_EQ(std::memcmp(QV_COLOUR_TABLE(name), qv::colour::host_tables::name, (count) * 4), 0) \
      << #name;
  QV_COLOUR_CONSTANT_TABLES(QV_CHECK_TABLE)
#undef QV_CHECK_TABLE
}

// Row-vector form of a matrix from the primaries tables.
Matrix primaryMatrixOf(const float* t) {
  return qv::test::primaryMatrix({t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}, whiteXYZ({t[6], t[7]}));
}

TEST(ColourTables, AcesConversionTablesAreTheRowVectorFormsOfThePrimaries) {
  using qv::test::inverse;
  using qv::test::multiply;
  const Matrix ap0 = primaryMatrixOf(qv::colour::host_tables::AP0);
  const Matrix ap1 = primaryMatrixOf(qv::colour::host_tables::AP1_PRI);
  Matrix ap0ToAp1{}, ap1ToAp0{};
  for (int i = 0; i < 9; ++i) {
    ap0ToAp1[i] = qv::colour::host_tables::AP0_2_AP1_MAT[i];
    ap1ToAp0[i] = qv::colour::host_tables::AP1_2_AP0_MAT[i];
  }
  EXPECT_LT(qv::test::maxDifference(ap0ToAp1, qv::test::transposed(multiply(inverse(ap1), ap0))), 5e-7);
  EXPECT_LT(qv::test::maxDifference(ap1ToAp0, qv::test::transposed(multiply(inverse(ap0), ap1))), 5e-7);
  EXPECT_LT(qv::test::maxDifference(multiply(ap0ToAp1, ap1ToAp0), qv::test::identity()), 1e-6);
}

// ---- Gamut matrix catalogue ---------------------------------------------------

// Where each catalogue entry comes from, and the white it encodes.
enum class Source { Primaries, AdaptedToD65, CameraMatrix, WhiteAdaptation };

struct CatalogueCase {
  GamutMatrix entry;
  Source source;
  Vector white;            // XYZ of the white that (1, 1, 1) maps to
  double whiteTolerance;   // on X and Z (Y is held to 2e-6)
  Chromaticity r, g, b;    // Primaries
  double tolerance;        // Primaries: elementwise against the normalised primary matrix
  GamutMatrix acesForm;    // AdaptedToD65: the ACES-white matrix it adapts
};

CatalogueCase fromPrimaries(GamutMatrix e, Chromaticity r, Chromaticity g, Chromaticity b, Vector white,
                            double tolerance = 1e-6, double whiteTolerance = 2e-6) {
  return {e, Source::Primaries, white, whiteTolerance, r, g, b, tolerance, e};
}
CatalogueCase adaptedToD65(GamutMatrix e, GamutMatrix acesForm) {
  return {e, Source::AdaptedToD65, whiteXYZ(kD65), 2e-6, {}, {}, {}, 0.0, acesForm};
}
CatalogueCase cameraMatrix(GamutMatrix e, Chromaticity white) {
  return {e, Source::CameraMatrix, whiteXYZ(white), 2e-6, {}, {}, {}, 0.0, e};
}

const std::vector<CatalogueCase>& catalogue() {
  using M = GamutMatrix;
  const Chromaticity r709{0.64, 0.33}, g709{0.30, 0.60}, b709{0.15, 0.06};
  const Chromaticity rP3{0.68, 0.32}, gP3{0.265, 0.69}, bP3{0.15, 0.06};
  const Vector d65 = whiteXYZ(kD65), aces = whiteXYZ(kAcesWhite);
  static const std::vector<CatalogueCase> cases = {
      fromPrimaries(M::Rec709Published, r709, g709, b709, {0.95047, 1.0, 1.08883}),
      fromPrimaries(M::Rec709, r709, g709, b709, d65),
      fromPrimaries(M::AcesAp0, {0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.077}, aces),
      fromPrimaries(M::AcesAp1, {0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, aces),
      fromPrimaries(M::Rec2020, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, d65),
      fromPrimaries(M::ArriWideGamut3, {0.684, 0.313}, {0.221, 0.848}, {0.0861, -0.102}, d65),
      fromPrimaries(M::RedWideGamutRgb, {0.780308, 0.304253}, {0.121595, 1.493994}, {0.095612, -0.084589}, d65),
      fromPrimaries(M::SGamut3, {0.730, 0.280}, {0.140, 0.855}, {0.100, -0.050}, d65),
      fromPrimaries(M::SGamut3Cine, {0.766, 0.275}, {0.225, 0.800}, {0.089, -0.087}, d65),
      fromPrimaries(M::EGamut, {0.8000, 0.3177}, {0.1800, 0.9000}, {0.0650, -0.0805}, d65),
      fromPrimaries(M::VGamut, {0.730, 0.280}, {0.165, 0.840}, {0.100, -0.030}, d65),
      // DJI publishes this matrix to four decimals (white X = 0.9504, Z = 1.0888).
      fromPrimaries(M::DGamut, {0.71, 0.31}, {0.21, 0.88}, {0.09, -0.08}, d65, 2e-4, 3e-4),
      fromPrimaries(M::P3D60, rP3, gP3, bP3, whiteXYZ({0.3217, 0.3378})),
      fromPrimaries(M::P3D65, rP3, gP3, bP3, d65),
      fromPrimaries(M::P3Dci, rP3, gP3, bP3, whiteXYZ({0.314, 0.351})),
      fromPrimaries(M::P3White3198, rP3, gP3, bP3, whiteXYZ({0.3198, 0.3360})),
      fromPrimaries(M::DaVinciWideGamut, {0.8000, 0.3130}, {0.1682, 0.9877}, {0.0790, -0.1155}, d65),
      fromPrimaries(M::BlackmagicWideGamut, {0.7177215, 0.3171181}, {0.2280410, 0.8615690},
                    {0.1005841, -0.0820452}, whiteXYZ({0.3127170, 0.3290312})),
      fromPrimaries(M::ArriWideGamut4, {0.7347, 0.2653}, {0.1424, 0.8576}, {0.0991, -0.0308}, d65),
      adaptedToD65(M::AcesAp0ToD65, M::AcesAp0),
      adaptedToD65(M::AcesAp1ToD65, M::AcesAp1),
      adaptedToD65(M::VeniceSGamut3, M::VeniceSGamut3AcesWhite),
      adaptedToD65(M::VeniceSGamut3Cine, M::VeniceSGamut3CineAcesWhite),
      adaptedToD65(M::CinemaGamutDaylight, M::CinemaGamutDaylightAcesWhite),
      adaptedToD65(M::CinemaGamutTungsten, M::CinemaGamutTungstenAcesWhite),
      adaptedToD65(M::RedColor2, M::RedColor2AcesWhite),
      adaptedToD65(M::RedColor3, M::RedColor3AcesWhite),
      adaptedToD65(M::RedColor4, M::RedColor4AcesWhite),
      adaptedToD65(M::DragonColor, M::DragonColorAcesWhite),
      adaptedToD65(M::DragonColor2, M::DragonColor2AcesWhite),
      cameraMatrix(M::VeniceSGamut3AcesWhite, kAcesWhite),
      cameraMatrix(M::VeniceSGamut3CineAcesWhite, kAcesWhite),
      cameraMatrix(M::CinemaGamutDaylightAcesWhite, kAcesWhite),
      cameraMatrix(M::CinemaGamutTungstenAcesWhite, kAcesWhite),
      cameraMatrix(M::RedColor2AcesWhite, kAcesWhite),
      cameraMatrix(M::RedColor3AcesWhite, kAcesWhite),
      cameraMatrix(M::RedColor4AcesWhite, kAcesWhite),
      cameraMatrix(M::DragonColorAcesWhite, kAcesWhite),
      cameraMatrix(M::DragonColor2AcesWhite, kAcesWhite),
      cameraMatrix(M::GoProColorAcesWhite, kAcesWhite),
      cameraMatrix(M::ProtuneNativeAcesWhite, kAcesWhite),
      cameraMatrix(M::ProtuneNative, kD65),
      {M::EToD65, Source::WhiteAdaptation, {}, 0.0, {}, {}, {}, 0.0, M::EToD65},
  };
  return cases;
}

std::string nameOf(GamutMatrix e) { return "entry " + std::to_string(static_cast<int>(e)); }

TEST(GamutCatalogue, EveryEntryHasExactlyOneKnownSource) {
  std::map<int, int> seen;
  for (const CatalogueCase& c : catalogue()) ++seen[static_cast<int>(c.entry)];
  for (int e = 0; e < qv::colour::kGamutMatrixCount; ++e) EXPECT_EQ(seen[e], 1) << nameOf(GamutMatrix(e));
  EXPECT_EQ(seen.size(), static_cast<size_t>(qv::colour::kGamutMatrixCount)) << "cases name entries outside the catalogue";
}

TEST(GamutCatalogue, UnitRgbMapsToTheWhiteOfTheEntry) {
  for (const CatalogueCase& c : catalogue()) {
    if (c.source == Source::WhiteAdaptation) continue;
    SCOPED_TRACE(nameOf(c.entry));
    const float3 w = qv::colour::mul(gamutMatrix(c.entry), float3{1.0f, 1.0f, 1.0f});
    EXPECT_NEAR(w.y, 1.0, 2e-6);
    EXPECT_NEAR(w.x, c.white[0], c.whiteTolerance);
    EXPECT_NEAR(w.z, c.white[2], c.whiteTolerance);
  }
}

TEST(GamutCatalogue, MatricesFromPrimariesMatchTheNormalisedPrimaryMatrix) {
  for (const CatalogueCase& c : catalogue()) {
    if (c.source != Source::Primaries) continue;
    SCOPED_TRACE(nameOf(c.entry));
    const Matrix expected = qv::test::primaryMatrix(c.r, c.g, c.b, c.white);
    EXPECT_LT(qv::test::maxDifference(fromMat3(gamutMatrix(c.entry)), expected), c.tolerance);
  }
}

TEST(GamutCatalogue, D65FormsAreTheBradfordAdaptationOfTheAcesWhiteForms) {
  const Matrix acesToD65 = qv::test::bradford(whiteXYZ(kAcesWhite), whiteXYZ(kD65));
  for (const CatalogueCase& c : catalogue()) {
    if (c.source != Source::AdaptedToD65) continue;
    SCOPED_TRACE(nameOf(c.entry));
    const Matrix expected = qv::test::multiply(acesToD65, fromMat3(gamutMatrix(c.acesForm)));
    EXPECT_LT(qv::test::maxDifference(fromMat3(gamutMatrix(c.entry)), expected), 2e-6);
  }
}

TEST(GamutCatalogue, EqualEnergyToD65IsTheBradfordAdaptation) {
  // To the D65 white of the commonly published Rec.709 matrix.
  const Matrix expected = qv::test::bradford({1.0, 1.0, 1.0}, {0.95047, 1.0, 1.08883});
  EXPECT_LT(qv::test::maxDifference(fromMat3(gamutMatrix(GamutMatrix::EToD65)), expected), 1e-6);
}

TEST(GamutCatalogue, InversesUndoTheirForwardMatrices) {
  for (int e = 0; e < qv::colour::kGamutMatrixCount; ++e) {
    SCOPED_TRACE(nameOf(GamutMatrix(e)));
    const Matrix forward = fromMat3(gamutMatrix(GamutMatrix(e)));
    const Matrix inverse = fromMat3(gamutMatrixInverse(GamutMatrix(e)));
    // D-Gamut's published pair holds four decimals each way.
    const double tolerance = GamutMatrix(e) == GamutMatrix::DGamut ? 1e-4 : 1e-5;
    EXPECT_LT(qv::test::maxDifference(qv::test::multiply(inverse, forward), qv::test::identity()), tolerance);
  }
}

TEST(GamutCatalogue, ComputedInversesAreTheDoubleInverseRoundedToSingle) {
  using M = GamutMatrix;
  for (int e = 0; e < qv::colour::kGamutMatrixCount; ++e) {
    const M entry = M(e);
    if (entry == M::SGamut3Cine || entry == M::DGamut || entry == M::ArriWideGamut4) continue;  // published literals
    const Matrix exact = qv::test::inverse(fromMat3(gamutMatrix(entry)));
    const qv::colour::Mat3 held = gamutMatrixInverse(entry);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(held.m[i], static_cast<float>(exact[i])) << nameOf(entry) << " [" << i << "]";
  }
}

TEST(GamutCatalogue, FilmSideMatricesAgreeWithAwg4AndTheRunTimeAdaptation) {
  using qv::test::multiply;
  const Matrix awg4ToXyz = fromMat3(qv::colour::awg4ToXyzMatrix());
  const Matrix xyzToAwg4 = fromMat3(qv::colour::xyzToAwg4Matrix());
  EXPECT_LT(qv::test::maxDifference(multiply(xyzToAwg4, awg4ToXyz), qv::test::identity()), 1e-6);
  EXPECT_LT(qv::test::maxDifference(awg4ToXyz, fromMat3(gamutMatrix(GamutMatrix::ArriWideGamut4))), 5e-7);

  // The literal inverses of P3-D60 and P3-DCI undo the entry followed by the
  // Bradford step the film side computes from the primaries tables.
  const float* d65 = qv::colour::host_tables::P3D65_PRI;
  struct Adapted {
    const char* name;
    GamutMatrix entry;
    const float* table;
    qv::colour::Mat3 inverse;
  };
  for (const Adapted& a : {Adapted{"P3-D60", GamutMatrix::P3D60, qv::colour::host_tables::P3D60_PRI,
                                   qv::colour::p3D60AdaptedInverseMatrix()},
                           Adapted{"P3-DCI", GamutMatrix::P3Dci, qv::colour::host_tables::P3DCI_PRI,
                                   qv::colour::p3DciAdaptedInverseMatrix()}}) {
    const Matrix adapt = qv::test::bradford(whiteXYZ({a.table[6], a.table[7]}), whiteXYZ({d65[6], d65[7]}));
    const Matrix product = multiply(fromMat3(a.inverse), multiply(adapt, fromMat3(gamutMatrix(a.entry))));
    EXPECT_LT(qv::test::maxDifference(product, qv::test::identity()), 1e-5) << a.name;
  }

  const Matrix d65ToAces = qv::test::bradford(whiteXYZ(kD65), whiteXYZ(kAcesWhite));
  EXPECT_LT(qv::test::maxDifference(fromMat3(qv::colour::bradfordD65ToAcesMatrix()), d65ToAces), 2e-6);
}

// OpenColorIO's built-ins for the same conversions (Bradford to D65).
TEST(GamutCatalogue, AgreesWithOpenColorIOBuiltins) {
  using qv::test::multiply;
  struct Case {
    const char* style;
    Matrix ours;
    double tolerance;
  };
  const Matrix rec709FromXyz = qv::test::inverse(fromMat3(gamutMatrix(GamutMatrix::Rec709)));
  for (const Case& c : {
           Case{"UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD", fromMat3(gamutMatrix(GamutMatrix::AcesAp0ToD65)), 2e-6},
           Case{"UTILITY - ACES-AP1_to_CIE-XYZ-D65_BFD", fromMat3(gamutMatrix(GamutMatrix::AcesAp1ToD65)), 2e-6},
           Case{"UTILITY - ACES-AP1_to_LINEAR-REC709_BFD",
                multiply(rec709FromXyz, fromMat3(gamutMatrix(GamutMatrix::AcesAp1ToD65))), 5e-6},
       }) {
    EXPECT_LT(qv::test::maxDifference(c.ours, qv::test::ocioBuiltinMatrix(c.style)), c.tolerance) << c.style;
  }
}

}  // namespace
