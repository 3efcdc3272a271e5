// The display encodings: the print's black and light ends and each curve's
// edges, the white handling of every option against double-precision
// Bradford adaptations, and the HDR encodings against OpenColorIO 2.1's
// display built-ins.
#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gpu/colour/display.h"
#include "tests/gpu/colour/reference.h"

namespace {

using qv::colour::DisplaySource;
using qv::colour::PrintRange;
using qv::test::Chromaticity;
using qv::test::Matrix;
using qv::test::Vector;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- The print's range and each curve's edges ------------------------------

float3 encodeLinear(float3 v, int option, DisplaySource source, const PrintRange& r, float peak) {
  return qv::colour::encodeDisplayLinear(v, option, source, r, peak);
}
float at(float3 v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }

struct EdgeCase {
  const char* what;
  std::vector<int> options;
  DisplaySource source;
  float3 linear;      // display-linear input
  float slope;        // print filmic slope (pivot 2.7777)
  float3 light;
  float peak;
  // expected per channel: black, light, or 1 (clamped light)
  enum Expect { Black, Light, One } expect[3];
};

TEST(DisplayEncoding, BlackAndLightEnds) {
  const float3 black{0.05f, 0.1f, 0.125f};
  using E = EdgeCase;
  const std::vector<int> gamma = {0, 1, 2, 3, 4, 5};
  std::vector<int> all;
  for (int i = 0; i < 15; ++i) all.push_back(i);
  const EdgeCase cases[] = {
      // Gamma: zero, negative and NaN carry no light and skip the filmic (a
      // negative slope would turn e = 0 into infinity, that is the light).
      {"gamma <= 0", gamma, DisplaySource::PrintFromD55, {0.0f, -1.0f, kNaN}, -1.0f, {0.9f, 0.9f, 0.9f}, 100.0f,
       {E::Black, E::Black, E::Black}},
      {"gamma <= 0 display-only", gamma, DisplaySource::DisplayOnly, {0.0f, -1.0f, kNaN}, 27.0f,
       {0.9f, 0.9f, 0.9f}, 100.0f, {E::Black, E::Black, E::Black}},
      // HLG with no light at all takes the Ys = 0 branch.
      {"HLG all zero", {8}, DisplaySource::PrintFromD65, {0.0f, 0.0f, 0.0f}, -1.0f, {0.9f, 0.9f, 0.9f}, 1000.0f,
       {E::Black, E::Black, E::Black}},
      {"HLG all negative", {8}, DisplaySource::PrintFromD65, {-1.0f, -2.0f, kNaN}, 0.0f, {0.9f, 0.9f, 0.9f},
       1000.0f, {E::Black, E::Black, E::Black}},
      // DaVinci Intermediate and ACEScc give exactly 0 for no light: no filmic.
      {"log curves at 0", {9, 10, 11, 12}, DisplaySource::PrintFromD55, {0.0f, -0.5f, 0.0f}, -1.0f,
       {0.9f, 0.9f, 0.9f}, 100.0f, {E::Black, E::Black, E::Black}},
      // ACEScc's codes below 0 (linear below 2^-9.72) print black: the
      // filmic's power of a negative code would be NaN.
      {"ACEScc below code 0", {11, 12}, DisplaySource::PrintFromD55, {1e-5f, 5e-4f, 1e-3f}, 27.0f,
       {0.9f, 0.9f, 0.9f}, 100.0f, {E::Black, E::Black, E::Black}},
      // A huge value reaches the printer light; above 1 the light is clamped.
      {"huge", all, DisplaySource::PrintFromD55, {1e30f, 1e30f, 1e30f}, 27.0f, {0.9f, 2.0f, 0.75f}, 1000.0f,
       {E::Light, E::One, E::Light}},
      {"huge from D65", all, DisplaySource::PrintFromD65, {1e30f, 1e30f, 1e30f}, 27.0f, {2.0f, 0.6f, 0.9f}, 4000.0f,
       {E::One, E::Light, E::Light}},
  };
  for (const EdgeCase& c : cases) {
    for (int option : c.options) {
      const PrintRange r{black, c.light, 2.7777f, c.slope};
      const float3 out = encodeLinear(c.linear, option, c.source, r, c.peak);
      for (int ch = 0; ch < 3; ++ch) {
        const float got = at(out, ch);
        switch (c.expect[ch]) {
          case E::Black: EXPECT_NEAR(got, at(black, ch), 1e-6) << c.what << ", option " << option << ", channel " << ch; break;
          case E::Light: EXPECT_NEAR(got, at(c.light, ch), 1e-5) << c.what << ", option " << option << ", channel " << ch; break;
          case E::One: EXPECT_EQ(got, 1.0f) << c.what << ", option " << option << ", channel " << ch; break;
        }
      }
    }
  }
}

// A black above the light (an inverted print) still ends in [0, 1].
TEST(DisplayEncoding, OutputClampedToUnitRange) {
  const PrintRange r{{-0.5f, 1.5f, 0.2f}, {1.5f, -0.5f, 0.8f}, 2.7777f, 27.0f};
  for (int option = 0; option < 15; ++option) {
    for (float v : {0.0f, 0.01f, 0.18f, 1.0f, 10.0f, 1e6f}) {
      const float3 out = encodeLinear({v, v, v}, option, DisplaySource::PrintFromD65, r, 1000.0f);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_GE(at(out, ch), 0.0f) << option << " " << v;
        EXPECT_LE(at(out, ch), 1.0f) << option << " " << v;
      }
    }
  }
}

// ST 2084 in double: the code of a luminance in nits.
double pq(double nits) {
  const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  const double t = std::pow(nits / 10000.0, m1);
  return std::pow((c1 + c2 * t) / (1.0 + c3 * t), m2);
}

// Light 2, black 0 make out = 2e / (1 + e): e = out / (2 - out).
double codeOf(float out) { return out / (2.0 - out); }

TEST(DisplayEncoding, PqHundredNitsAndPeakCeiling) {
  const PrintRange r{{0, 0, 0}, {2, 2, 2}, 1.0f, 1.0f};
  const float3 white = encodeLinear({1.0f, 1.0f, 1.0f}, 6, DisplaySource::DisplayOnly, r, 100.0f);
  EXPECT_NEAR(codeOf(white.x), 0.508078, 2e-6);
  EXPECT_NEAR(qv::colour::encodePq(1.0f, 100.0f).e, 0.508078, 1e-6);
  for (float peak : {100.0f, 203.0f, 1000.0f, 4000.0f, 10000.0f}) {
    const double ceiling = pq(peak);
    for (float v = 0.0f; v < 1e7f; v = v * 1.7f + 0.01f) {
      const float e = qv::colour::encodePq(v, peak).e;
      EXPECT_LE(e, ceiling + 1e-5) << "peak " << peak << ", linear " << v;
      if (100.0 * v < 0.98 * peak) EXPECT_NEAR(e, pq(100.0 * v), 2e-5) << "peak " << peak << ", linear " << v;
    }
    EXPECT_NEAR(qv::colour::encodePq(1e9f, peak).e, ceiling, 1e-5) << "peak " << peak;
  }
}

// The gamma exponents per stage: 2.2 in print, 0.571 display-only, 2.6 both.
TEST(DisplayEncoding, GammaExponentsByStage) {
  struct Case {
    int option;
    DisplaySource source;
    double exponent;
  } cases[] = {{0, DisplaySource::PrintFromD55, 1 / 2.2}, {1, DisplaySource::PrintFromD65, 1 / 2.2},
               {5, DisplaySource::PrintFromD65, 1 / 2.2}, {0, DisplaySource::DisplayOnly, 0.571},
               {5, DisplaySource::DisplayOnly, 0.571},    {2, DisplaySource::DisplayOnly, 1 / 2.6},
               {3, DisplaySource::PrintFromD55, 1 / 2.6}, {4, DisplaySource::PrintFromD65, 1 / 2.6}};
  for (const Case& c : cases) {
    // pivot 1, slope 1: the filmic leaves e as it is
    const PrintRange r{{0, 0, 0}, {2, 2, 2}, 1.0f, 1.0f};
    for (float v : {0.001f, 0.18f, 0.5f, 1.0f}) {
      const float3 out = encodeLinear({v, v, v}, c.option, c.source, r, 100.0f);
      EXPECT_NEAR(codeOf(out.y), std::pow(v, c.exponent), 2e-6) << "option " << c.option << ", linear " << v;
    }
  }
}

// ---- White handling --------------------------------------------------------

const Chromaticity kD55{0.33242, 0.34743};
const Chromaticity kD65Table{0.31271, 0.32902};
const Chromaticity kD60{0.32168, 0.33767};
const Chromaticity kDci{0.314, 0.351};

Matrix displayMatrixD(qv::colour::DisplayMatrix m, bool fromD55) {
  return qv::test::fromMat3(qv::colour::displayMatrix(m, fromD55));
}

// Where each option's adaptation leads, written from the option list: the
// white the source's white is taken to, and whether that is the display
// matrix's own white (equal channels) or a simulated one.
struct WhiteCell {
  int option;
  DisplaySource source;
  bool adapted;           // false: no adaptation, the source white is the matrix's
  Chromaticity target;    // the adaptation's destination
  bool neutral;           // the target is the display matrix's white
};

std::vector<WhiteCell> whiteCells() {
  const auto A = DisplaySource::PrintFromD55;
  const auto B = DisplaySource::PrintFromD65;
  std::vector<WhiteCell> cells = {
      {0, A, true, kD65Table, true},   {0, B, false, kD65Table, true},
      {1, A, true, kD60, false},       {1, B, true, kD60, false},
      {2, A, true, kDci, true},        {2, B, true, kD60, false},
      {3, A, true, kD65Table, true},   {3, B, false, kD65Table, true},
      {4, A, true, kD60, false},       {4, B, true, kD60, false},
  };
  for (int option = 5; option <= 10; ++option) {
    cells.push_back({option, A, true, kD65Table, true});
    cells.push_back({option, B, false, kD65Table, true});
  }
  for (int option = 11; option <= 14; ++option) {
    cells.push_back({option, A, true, kD60, true});
    cells.push_back({option, B, false, kD65Table, true});
  }
  return cells;
}

// The D65 of the display matrices is (0.3127, 0.3290).
Vector sourceWhite(DisplaySource s) {
  return qv::test::whiteXYZ(s == DisplaySource::PrintFromD55 ? kD55 : qv::test::kD65);
}

// The D65 that the D55 adaptation targets (the P3-D65 table's white, 0.31271,
// 0.32902) sits 1.7e-4 in blue off the matrices' own D65 (0.3127, 0.3290):
// those cells are neutral within 2e-4, the others within 1e-4.
double neutralTolerance(const WhiteCell& c) {
  return c.adapted && c.target.x == kD65Table.x && c.target.y == kD65Table.y ? 2e-4 : 1e-4;
}

TEST(DisplayWhite, AdaptedWhiteIsNeutralWhereTheMatrixOwnsIt) {
  for (const WhiteCell& c : whiteCells()) {
    if (!c.neutral) continue;
    const Vector w = sourceWhite(c.source);
    const float3 rgb = qv::colour::xyzToDisplay({float(w[0]), float(w[1]), float(w[2])}, c.option, c.source);
    EXPECT_NEAR(rgb.x, rgb.y, neutralTolerance(c)) << "option " << c.option << ", source " << int(c.source);
    EXPECT_NEAR(rgb.z, rgb.y, neutralTolerance(c)) << "option " << c.option << ", source " << int(c.source);
    EXPECT_NEAR(rgb.y, 1.0, 1e-3) << "option " << c.option << ", source " << int(c.source);
  }
  // The display-only path adapts as profiles 6-9 do.
  for (int option = 0; option < 15; ++option) {
    const float3 xyz{0.3f, 0.2f, 0.6f};
    const float3 a = qv::colour::xyzToDisplay(xyz, option, DisplaySource::DisplayOnly);
    const float3 b = qv::colour::xyzToDisplay(xyz, option, DisplaySource::PrintFromD65);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
  }
}

// Every cell against Bradford in double from the source white to the cell's
// target, then the display matrix; the simulated whites (D60 on a D65 or DCI
// display) land off neutral exactly where the double computation puts them.
TEST(DisplayWhite, AdaptationsMatchBradfordInDouble) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.02, 1.2);
  for (const WhiteCell& c : whiteCells()) {
    const bool fromD55 = c.source == DisplaySource::PrintFromD55;
    const Matrix m = displayMatrixD(qv::colour::kDisplayEncodings[c.option].matrix, fromD55);
    // The adaptations start from the tables' whites, D55 and P3-D65's D65;
    // the fixed D65-to-D60 literal of option 1 from the D65 (0.3127, 0.3290).
    const bool fixedLiteral = c.option == 1 && !fromD55;
    const Vector from = qv::test::whiteXYZ(fromD55 ? kD55 : (fixedLiteral ? qv::test::kD65 : kD65Table));
    const Matrix adapt = c.adapted ? qv::test::bradford(from, qv::test::whiteXYZ(c.target)) : qv::test::identity();
    const Matrix full = qv::test::multiply(m, adapt);
    std::vector<Vector> colours = {from};
    for (int i = 0; i < 8; ++i) colours.push_back(Vector{u(rng), u(rng), u(rng)});
    for (const Vector& xyz : colours) {
      const Vector want = qv::test::multiply(full, xyz);
      const float3 got = qv::colour::xyzToDisplay({float(xyz[0]), float(xyz[1]), float(xyz[2])}, c.option, c.source);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(at(got, ch), want[ch], 2e-5 * std::max(1.0, std::fabs(want[ch])))
            << "option " << c.option << ", source " << int(c.source) << ", channel " << ch;
      }
    }
  }
}

// ---- OpenColorIO's display built-ins ---------------------------------------

namespace OCIO = OCIO_NAMESPACE;

OCIO::ConstCPUProcessorRcPtr builtin(const char* style) {
  auto config = OCIO::Config::CreateRaw();
  auto t = OCIO::BuiltinTransform::Create();
  t->setStyle(style);
  return config->getProcessor(t)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_NONE);
}

// XYZ (D65, 1.0 = 100 nits) to Rec.2100 PQ, ST 2084 P3-D65 and Rec.2100 HLG
// at 1000 nits: with printer light 2 and black 0, e = out / (2 - out) is the
// display code.
TEST(DisplayOcio, HdrOptionsAgreeBelowThePeak) {
  struct Case {
    int option;
    const char* style;
    qv::colour::DisplayMatrix matrix;
  } cases[] = {{6, "DISPLAY - CIE-XYZ-D65_to_REC.2100-PQ", qv::colour::DisplayMatrix::Rec2020},
               {7, "DISPLAY - CIE-XYZ-D65_to_ST2084-P3-D65", qv::colour::DisplayMatrix::P3D65},
               {8, "DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit", qv::colour::DisplayMatrix::Rec2020}};
  const float peak = 1000.0f;
  const PrintRange r{{0, 0, 0}, {2, 2, 2}, 1.0f, 1.0f};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const Case& c : cases) {
    const auto ocio = builtin(c.style);
    const Matrix toXyz = qv::test::inverse(displayMatrixD(c.matrix, false));
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
      // display-linear colours from black to the peak, greys among them
      const double level = std::pow(10.0, -3.0 + 4.0 * u(rng)) * 0.999;
      const Vector rgb = i % 4 == 0 ? Vector{level, level, level} : Vector{level * u(rng), level * u(rng), level * u(rng)};
      if (std::max({rgb[0], rgb[1], rgb[2]}) * 100.0 >= peak) continue;
      // OpenColorIO's HLG surround step floors the luminance at 1e-4 of the
      // 1000 nits (0.1 nits); below that the two differ by design.
      const double nits = 100.0 * (0.2627 * rgb[0] + 0.678 * rgb[1] + 0.0593 * rgb[2]);
      if (c.option == 8 && nits < 0.1) continue;
      const Vector xyz = qv::test::multiply(toXyz, rgb);
      float ref[3] = {float(xyz[0]), float(xyz[1]), float(xyz[2])};
      ocio->applyRGB(ref);
      const float3 out = qv::colour::encodeDisplay({float(xyz[0]), float(xyz[1]), float(xyz[2])},
                                                   c.option, DisplaySource::DisplayOnly, r, peak);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(codeOf(at(out, ch)), ref[ch], 1e-4) << c.style << ", linear " << rgb[ch] << ", channel " << ch;
      }
      ++compared;
    }
    EXPECT_GT(compared, 250) << c.style;
  }
}

}  // namespace
