// Every transfer curve, decode and encode, against the published curves
// (published_curves.h) in double precision: at each breakpoint, a small step
// either side of it, and ten interior points, through every selector form
// that carries the curve, within 2e-5 (relative above 1).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/colour/transfer.h"
#include "grey.h"
#include "published_curves.h"

namespace {

using qv::colour::kDecode46;
using qv::colour::kDecode49Guarded;
using qv::colour::kEncode46;
using qv::colour::kEncode49;

enum Forms : unsigned { kD46 = 1, kD49 = 2, kE46 = 4, kE49 = 8, kAll = 15, k46 = kD46 | kE46, k49 = kD49 | kE49 };

struct CurveCase {
  std::string name;
  int index;
  unsigned forms;
  double (*decode)(double);  // published decode
  double (*encode)(double);  // published encode
  std::vector<double> codeBreaks;
  std::vector<double> linearBreaks;
  double codeLo, codeHi;  // decode points
  double linLo, linHi;    // encode points stay inside the curve's input range
};
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

double gamma26Decode(double v) { return published::gammaDecode(v, 2.6); }
double gamma26Encode(double x) { return published::gammaEncode(x, 2.6); }
double gamma24Decode(double v) { return published::gammaDecode(v, 2.4); }
double gamma24Encode(double x) { return published::gammaEncode(x, 2.4); }

const std::vector<CurveCase>& curveCases() {
  using namespace published;
  static const std::vector<CurveCase> cases = {
      {"Rec709", 1, kAll, rec709Decode, rec709Encode, {4.5 * 0.0181}, {0.0181}, 0.001, 1.0, 1e-4, 1.0},
      {"Rec2020", 29, kAll, rec709Decode, rec2020Encode, {4.5 * 0.0181}, {0.018053968510807}, 0.001, 1.0, 1e-4, 1.0},
      {"Cineon", 2, kAll, cineonDecode, cineonEncode, {}, {}, 0.0, 1.0, -0.0056, 13.52},
      {"PLogLin", 3, kAll, plogDecode, plogEncode, {}, {}, 0.0, 1.0, 0.006, 15.2},
      // ACEScc and ACESproxy take different input ranges in the two
      // generations: the toe below 2^-15 only in the 46-case encode.
      {"ACEScc", 6, kD46 | kD49 | kE46, acesccDecode, acesccEncode, {(9.72 - 15.0) / 17.52}, {std::pow(2.0, -15)},
       -0.358, 1.0, 1e-6, 222.8},
      {"ACEScc49", 6, kE49, acesccDecode, acesccEncode, {}, {}, -0.358, 1.0, 0.00119, 222.8},
      {"ACESproxy", 8, kD46 | kD49 | kE46, acesproxyDecode, acesproxyEncode, {}, {std::pow(2.0, -9.72)},
       256.0 / 4095.0, 3760.0 / 4095.0, 0.0005, 711.0},
      {"ACESproxy49", 8, kE49, acesproxyDecode, acesproxyEncode, {}, {}, 256.0 / 4095.0, 3760.0 / 4095.0, 0.00119,
       222.8},
      {"ACEScct", 7, kAll, acescctDecode, acescctEncode, {kAcescctYBrk}, {kAcescctXBrk}, 0.0, 1.0, -0.0069, 222.8},
      {"NLog", 10, kAll, nlogDecode, nlogEncode, {452.0 / 1023.0}, {0.328}, 0.01, 1.0, 0.0, 14.7},
      {"LogC3", 11, kAll, logc3Decode, logc3Encode, {kLogC3E * kLogC3Cut + kLogC3F}, {kLogC3Cut}, 0.0, 1.0, -0.0172,
       55.0},
      {"Log3G10", 12, kAll, log3g10Decode, log3g10Encode, {0.0}, {-0.01}, -0.05, 1.0, -0.0106, 184.3},
      {"SLog", 13, k46, slogDecode, slogEncode, {}, {}, 0.0, 1.0, 1e-4, 6.5},
      {"SLogVideo", 14, k46, slogVideoDecode, slogVideoEncode, {}, {}, 0.0, 1.0, 1e-4, 9.7},
      {"FLog2", 13, k49, flog2Decode, flog2Encode, {0.100686685370811}, {0.000889}, 0.0, 1.0, -0.0105, 58.2},
      {"TLog", 14, k49, tlogDecode, tlogEncode, {kTLogO}, {0.0}, 0.0, 1.0, -0.004, 100.0},
      {"SLog3", 15, kAll, slog3Decode, slog3Encode, {171.2102946929 / 1023.0}, {0.01125}, 0.0, 1.0, -0.014, 38.4},
      {"VLog", 19, kAll, vlogDecode, vlogEncode, {0.181}, {0.01}, 0.0, 1.0, -0.0223, 46.0},
      {"CanonLog", 20, kAll, clogDecode, clogEncode, {(876.0 * 0.0730597 + 64.0) / 1023.0}, {0.0}, 0.0, 1.0,
       -0.087, 8.29},
      {"CanonLog2", 22, kAll, clog2Decode, clog2Encode, {0.092864125}, {0.0}, 0.0, 1.0, -0.0163, 65.8},
      {"CanonLog3", 24, kAll, clog3Decode, clog3Encode, {0.097465473, 0.15277891}, {-0.014, 0.014}, 0.0, 1.0, -0.082,
       16.29},
      {"DLog", 26, kAll, dlogDecode, dlogEncode, {0.14}, {0.0078}, 0.0, 1.0, -0.0154, 41.99},
      {"sRGB", 32, kAll, srgbDecode, srgbEncode, {0.04045}, {0.0031308}, 0.001, 1.0, 1e-4, 1.0},
      {"sRGBDisplay", 27, kAll, srgbDecode, srgbEncode, {0.04045}, {0.0031308}, 0.001, 1.0, 1e-4, 1.0},
      {"FLog", 28, kAll, flogDecode, flogEncode, {0.100537775223865}, {0.00089}, 0.0, 1.0, -0.0106, 13.12},
      {"Gamma26", 31, kAll, gamma26Decode, gamma26Encode, {}, {}, 0.001, 1.0, 1e-5, 1.0},
      {"Gamma24", 34, k49, gamma24Decode, gamma24Encode, {}, {}, 0.001, 1.0, 1e-5, 1.0},
      {"Protune", 40, kAll, protuneDecode, protuneEncode, {}, {}, 0.001, 1.0, 0.0, 1.0},
      {"HLG", 44, kAll, hlgDecode, hlgEncode, {0.5}, {1.0 / 12.0}, 0.0, 1.0, 0.0, 12.0},
      {"DaVinciIntermediate", 45, kAll, diDecode, diEncode, {kDiLogCut}, {kDiLinCut}, 0.0, 1.0, -0.01, 100.0},
      {"DCDM", 46, kAll, dcdmDecode, dcdmEncode, {}, {}, 0.001, 1.0, 1e-5, 1.0},
      {"LogC4", 47, kAll, logc4Decode, logc4Encode, {0.0}, {logc4T()}, -0.05, 1.0, -0.0181, 469.8},
      {"BMDFilm5", 48, kAll, bmdDecode, bmdEncode, {kBmdD * kBmdLinCut + kBmdE}, {kBmdLinCut}, 0.0, 1.0, 0.0,
       222.86},
  };
  return cases;
}

// A small step either side of each breakpoint, and ten interior points.
std::vector<double> codePoints(const CurveCase& c) {
  std::vector<double> points;
  for (double b : c.codeBreaks)
    for (double d : {-1e-5, 1e-5}) points.push_back(b + d);
  for (int i = 0; i < 10; ++i) points.push_back(c.codeLo + (c.codeHi - c.codeLo) * (i + 0.5) / 10.0);
  std::vector<double> inside;
  for (double v : points)
    if (v >= c.codeLo && v <= c.codeHi) inside.push_back(v);
  return inside;
}

// The linear points: the breakpoints and their neighbours, and the
// published decodes of ten codes spread over the code range, kept inside the
// curve's input range.
std::vector<double> linearPoints(const CurveCase& c) {
  std::vector<double> points;
  for (double b : c.linearBreaks) {
    const double step = b == 0.0 ? 1e-6 : std::fabs(b) * 1e-4;
    for (double d : {-step, step}) points.push_back(b + d);
  }
  for (int i = 0; i < 10; ++i) points.push_back(c.decode(c.codeLo + (c.codeHi - c.codeLo) * (i + 0.5) / 10.0));
  points.push_back(c.linLo);
  points.push_back(c.linHi);
  std::vector<double> inside;
  for (double x : points)
    if (x >= c.linLo && x <= c.linHi) inside.push_back(x);
  return inside;
}

double tolerance(double reference) { return 2e-5 * std::max(1.0, std::fabs(reference)); }

using transfer_test::decodeGrey;
using transfer_test::encodeGrey;

class CurveTable : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveTable, DecodeMatchesThePublishedCurve) {
  const CurveCase& c = GetParam();
  for (double v : codePoints(c)) {
    const float code = static_cast<float>(v);
    const double expected = c.decode(code);
    if (c.forms & kD46) EXPECT_NEAR(decodeGrey<kDecode46>(code, c.index), expected, tolerance(expected)) << "46-case, code " << v;
    if (c.forms & kD49) EXPECT_NEAR(decodeGrey<kDecode49Guarded>(code, c.index), expected, tolerance(expected)) << "49-case, code " << v;
  }
}

TEST_P(CurveTable, EncodeMatchesThePublishedCurve) {
  const CurveCase& c = GetParam();
  for (double x : linearPoints(c)) {
    const float linear = static_cast<float>(x);
    const double expected = c.encode(linear);
    if (c.forms & kE46) EXPECT_NEAR(encodeGrey<kEncode46>(linear, c.index), expected, tolerance(expected)) << "46-case, linear " << x;
    if (c.forms & kE49) EXPECT_NEAR(encodeGrey<kEncode49>(linear, c.index), expected, tolerance(expected)) << "49-case, linear " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveTable, ::testing::ValuesIn(curveCases()),
                         [](const auto& info) { return info.param.name; });

// The two curves that mix channels, on grey and on coloured triples.
std::vector<published::Triple> triples(double lo, double hi) {
  std::vector<published::Triple> out;
  for (int i = 0; i < 10; ++i) {
    const double a = lo + (hi - lo) * (i + 0.5) / 10.0;
    out.push_back({a, a, a});
    out.push_back({a, lo + (hi - lo) * 0.37, hi - (hi - lo) * (0.1 + 0.07 * i)});
  }
  return out;
}

float3 toFloat3(published::Triple t) {
  return make_float3(static_cast<float>(t.r), static_cast<float>(t.g), static_cast<float>(t.b));
}
published::Triple toTriple(float3 f) { return {f.x, f.y, f.z}; }

void expectTripleNear(float3 got, published::Triple expected, const std::string& what) {
  EXPECT_NEAR(got.x, expected.r, tolerance(expected.r)) << what;
  EXPECT_NEAR(got.y, expected.g, tolerance(expected.g)) << what;
  EXPECT_NEAR(got.z, expected.b, tolerance(expected.b)) << what;
}

TEST(MixingCurves, AdxDecodeAndEncode) {
  // codes over every density segment: the toe below density 0, the
  // exponential to 0.01, the square root to 0.6 and the line above
  std::vector<published::Triple> codes = triples(0.05, 1.0);
  for (double d : {0.0, 0.01, 0.6})  // density breakpoints of a grey code, a step either side
    for (double s : {-1e-5, 0.0, 1e-5}) {
      const double v = (d + s) / (0.75573 + 0.22197 + 0.0223) / 2.048 + 0.19 / 2.048;
      codes.push_back({v, v, v});
    }
  for (const auto& t : codes) {
    const float3 in = toFloat3(t);
    expectTripleNear(qv::colour::transferToLinear<kDecode46>(in, 9), published::adxDecode(toTriple(in)), "decode");
    expectTripleNear(qv::colour::transferToLinear<kDecode49Guarded>(in, 9), published::adxDecode(toTriple(in)), "decode 49");
  }
  for (const auto& t : codes) {
    const float3 in = toFloat3(published::adxDecode(t));  // linear ACES values over the same range
    expectTripleNear(qv::colour::transferToLog<kEncode46>(in, 9), published::adxEncode(toTriple(in)), "encode");
    expectTripleNear(qv::colour::transferToLog<kEncode49>(in, 9), published::adxEncode(toTriple(in)), "encode 49");
  }
}

TEST(MixingCurves, PqWithSystemGammaDecodeAndEncode) {
  for (int index : {42, 43}) {
    for (const auto& t : triples(0.02, 1.0)) {
      const float3 in = toFloat3(t);
      expectTripleNear(qv::colour::transferToLinear<kDecode46>(in, index), published::pqDecode(toTriple(in)), "decode");
      expectTripleNear(qv::colour::transferToLinear<kDecode49Guarded>(in, index), published::pqDecode(toTriple(in)), "decode 49");
    }
    for (const auto& t : triples(0.02, 0.9)) {
      const float3 in = toFloat3(published::pqDecode(t));
      expectTripleNear(qv::colour::transferToLog<kEncode46>(in, index), published::pqEncode(toTriple(in)), "encode");
      expectTripleNear(qv::colour::transferToLog<kEncode49>(in, index), published::pqEncode(toTriple(in)), "encode 49");
    }
  }
}

// The fixed LogC4 pair against the ARRI formulas, and its round trip.
TEST(LogC4, FixedPairMatchesTheArriCurve) {
  EXPECT_EQ(qv::colour::logC4Encode(469.8f), 1.0f);
  EXPECT_EQ(qv::colour::logC4Encode(0.0f), 0.092864126f);
  EXPECT_NEAR(qv::colour::logC4Decode(1.0f), 469.8f, 469.8f * 2e-6f);
  EXPECT_EQ(qv::colour::logC4Decode(0.092864126f), 0.0f);
  for (double x : {-0.05, -0.0181, published::logc4T(), 0.0, 0.001, 0.18, 1.0, 10.0, 100.0, 469.8}) {
    EXPECT_NEAR(qv::colour::logC4Encode(static_cast<float>(x)), published::logc4Encode(static_cast<float>(x)), 2e-6) << x;
  }
  for (double v : {-0.1, 0.0, 0.05, 0.092864126, 0.3, 0.5, 0.75, 1.0}) {
    const double expected = published::logc4Decode(static_cast<float>(v));
    EXPECT_NEAR(qv::colour::logC4Decode(static_cast<float>(v)), expected, 2e-6 * std::max(1.0, std::fabs(expected))) << v;
  }
}

// Encode then decode returns x. One float step of a code value near 1 is
// 6e-8, which the curve's slope (d ln x / dv = 14 ln 2 / b = 10.7) turns
// into 6.4e-7 of x; the roundings of both directions add up to 2e-6 at
// most, so this is the limit that single precision allows.
TEST(LogC4, RoundTripReturnsTheLinearValue) {
  for (double x = -0.018; x <= 469.8; x = x < 0.01 ? x + 0.0005 : x * 1.013) {
    const float f = static_cast<float>(x);
    const float back = qv::colour::logC4Decode(qv::colour::logC4Encode(f));
    EXPECT_NEAR(back, f, 2.5e-6 * std::fabs(f) + 1e-8) << "x = " << x;
  }
}

}  // namespace
