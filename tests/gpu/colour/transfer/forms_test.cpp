// The selector: which curve each InputGamut option selects in each
// generation, and the guards and clamps of the six forms around the curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gpu/colour/selector.h"
#include "gpu/colour/transfer.h"
#include "grey.h"
#include "published_curves.h"

namespace {

using qv::colour::Curve;
using qv::colour::Direction;
using qv::colour::Generation;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <unsigned Form>
float dec(float v, int c) {
  return transfer_test::decodeGrey<Form>(v, c);
}
template <unsigned Form>
float enc(float x, int c) {
  return transfer_test::encodeGrey<Form>(x, c);
}

constexpr unsigned kD46 = qv::colour::kDecode46, kD49 = qv::colour::kDecode49Guarded, kD49C = qv::colour::kDecode49Clamped;
constexpr unsigned kE46 = qv::colour::kEncode46, kE49 = qv::colour::kEncode49, kE49C = qv::colour::kEncode49Clamped;

// ---------------------------------------------------------------------------
// The registry against the option list: every option has its curve in both
// generations and directions, nothing outside 0 to 48 has one.
struct Option {
  int index;
  const char* label;
  Curve curve46;  // decode curve of the 46-case switch
  Curve curve49;  // decode curve of the 49-case switch
};

const Option kOptions[qv::colour::kInputGamutCount] = {
    {0, "Linear Rec.709|sRGB", Curve::Identity, Curve::Identity},
    {1, "Scene Rec.709", Curve::Rec709, Curve::Rec709},
    {2, "Cineon", Curve::Cineon, Curve::Cineon},
    {3, "PLogLin", Curve::PLogLin, Curve::PLogLin},
    {4, "ACES (AP0) Linear", Curve::Identity, Curve::Identity},
    {5, "ACEScg (AP1) Linear", Curve::Identity, Curve::Identity},
    {6, "ACEScc (AP1)", Curve::ACEScc, Curve::ACEScc},
    {7, "ACEScct (AP1)", Curve::ACEScct, Curve::ACEScct},
    {8, "ACESproxy (AP1)", Curve::ACESproxy, Curve::ACESproxy},
    {9, "ADX Log", Curve::ADX, Curve::ADX},
    {10, "Nikon, N-log", Curve::NLog, Curve::NLog},
    {11, "ARRI, LogC3", Curve::LogC3, Curve::LogC3},
    {12, "RED, Log3G10 | Log3G12", Curve::Log3G10, Curve::Log3G10},
    {13, "FujiFilm, F-Log2", Curve::SLog, Curve::FLog2},
    {14, "Filmlight, T-Log", Curve::SLogVideo, Curve::TLog},
    {15, "Sony, S-Log3", Curve::SLog3, Curve::SLog3},
    {16, "Sony, S-Log3.Cine", Curve::SLog3, Curve::SLog3},
    {17, "Sony, S-Log3.Venice", Curve::SLog3, Curve::SLog3},
    {18, "Sony, S-Log3.Venice.Cine", Curve::SLog3, Curve::SLog3},
    {19, "Panasonic, V-Log", Curve::VLog, Curve::VLog},
    {20, "Canon, C-Log-D", Curve::CanonLog, Curve::CanonLog},
    {21, "Canon, C-Log-T", Curve::CanonLog, Curve::CanonLog},
    {22, "Canon, C-Log2-D", Curve::CanonLog2, Curve::CanonLog2},
    {23, "Canon, C-Log2-T", Curve::CanonLog2, Curve::CanonLog2},
    {24, "Canon, C-Log3-D", Curve::CanonLog3, Curve::CanonLog3},
    {25, "Canon, C-Log3-T", Curve::CanonLog3, Curve::CanonLog3},
    {26, "DJI, D-Log", Curve::DLog, Curve::DLog},
    {27, "sRGB Display", Curve::SRGB, Curve::SRGB},
    {28, "FujiFilm, F-Log", Curve::FLog, Curve::FLog},
    {29, "Rec.2020|2100 Scene", Curve::Rec709, Curve::Rec709},  // encodes with the Rec.2020 curve
    {30, "Rec.2020|2100 Linear", Curve::Identity, Curve::Identity},
    {31, "P3-D60", Curve::Gamma26, Curve::Gamma26},
    {32, "P3-D65", Curve::SRGB, Curve::SRGB},
    {33, "P3-DCI", Curve::Gamma26, Curve::Gamma26},
    {34, "BT.1886", Curve::Gamma26, Curve::Gamma24},
    {35, "REDcolor2, REDlogFilm", Curve::Cineon, Curve::Cineon},
    {36, "REDcolor3, REDlogFilm", Curve::Cineon, Curve::Cineon},
    {37, "REDcolor4, REDlogFilm", Curve::Cineon, Curve::Cineon},
    {38, "DRAGONcolor, REDlogFilm", Curve::Cineon, Curve::Cineon},
    {39, "DRAGONcolor2, REDlogFilm", Curve::Cineon, Curve::Cineon},
    {40, "GoPro, Color", Curve::Protune, Curve::Protune},
    {41, "GoPro, Protune Flat", Curve::Protune, Curve::Protune},
    {42, "ST2084 Rec.2100 PQ", Curve::PQ, Curve::PQ},
    {43, "ST2084 P3-D65 PQ", Curve::PQ, Curve::PQ},
    {44, "HLG (Scene)", Curve::HLG, Curve::HLG},
    {45, "DWG - Intermediate", Curve::DaVinciIntermediate, Curve::DaVinciIntermediate},
    // the 46-case switch takes the last three options with the 49-case curves
    {46, "DCDM", Curve::DCDM, Curve::DCDM},
    {47, "ARRI, LogC4", Curve::LogC4, Curve::LogC4},
    {48, "BMD, Film Gen 5", Curve::BMDFilm5, Curve::BMDFilm5},
};

TEST(TransferRegistry, EveryOptionHasItsCurveAndNothingElseHasOne) {
  for (const Option& o : kOptions) {
    SCOPED_TRACE(o.label);
    EXPECT_EQ(qv::colour::curveOf(o.index, Generation::Case46, Direction::Decode), o.curve46);
    EXPECT_EQ(qv::colour::curveOf(o.index, Generation::Case49, Direction::Decode), o.curve49);
    const Curve encode29 = o.index == 29 ? Curve::Rec2020 : o.curve46;
    EXPECT_EQ(qv::colour::curveOf(o.index, Generation::Case46, Direction::Encode), encode29);
    EXPECT_EQ(qv::colour::curveOf(o.index, Generation::Case49, Direction::Encode), o.index == 29 ? Curve::Rec2020 : o.curve49);
  }
  for (int index : {-1, 49, 100})
    for (Generation g : {Generation::Case46, Generation::Case49})
      EXPECT_EQ(qv::colour::curveOf(index, g, Direction::Decode), Curve::None) << index;
}

TEST(TransferRegistry, TheGenerationsDifferOnlyAtThirteenFourteenAndThirtyFour) {
  // compared where no guard of either form applies; Cineon and LogC3 share
  // their curve but not all of the arithmetic (a double against a single
  // final scale; LogC3's 46-case encode written around u = a x + b)
  for (int c = 0; c < qv::colour::kInputGamutCount; ++c) {
    const bool differs = c == 13 || c == 14 || c == 34;
    for (float v : {0.2f, 0.4f, 0.7f}) {
      const float d46 = dec<kD46>(v, c), d49 = dec<kD49>(v, c);
      const float e46 = enc<kE46>(v, c), e49 = enc<kE49>(v, c);
      if (differs) {
        EXPECT_GT(std::fabs(d46 - d49), 1e-3f) << c;
        EXPECT_GT(std::fabs(e46 - e49), 1e-3f) << c;
      } else {
        EXPECT_NEAR(d46, d49, 2e-6f * std::max(1.0f, std::fabs(d49))) << c;
        EXPECT_NEAR(e46, e49, 2e-6f) << c;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Identities.

const std::vector<float>& awkwardValues() {
  static const std::vector<float> values = {0.0f, -0.0f, 0.18f, -3.5f, 1.0f, 600.0f, 1e-40f, kInf, -kInf, kNaN};
  return values;
}

TEST(TransferForms, IdentityOptionsReturnTheirInputBitForBit) {
  for (int c : {0, 4, 5, 30})
    for (float v : awkwardValues()) {
      EXPECT_TRUE(sameBits(dec<kD46>(v, c), v)) << c << " " << v;
      EXPECT_TRUE(sameBits(dec<kD49>(v, c), v)) << c << " " << v;
      EXPECT_TRUE(sameBits(enc<kE46>(v, c), v)) << c << " " << v;
      EXPECT_TRUE(sameBits(enc<kE49>(v, c), v)) << c << " " << v;
      EXPECT_TRUE(qv::colour::transferIsIdentity<kD46>(c));
      EXPECT_TRUE(qv::colour::transferIsIdentity<kE46>(c));
    }
  // PLogLin is an identity only in the kernels that carry that variant
  for (float v : awkwardValues()) {
    EXPECT_TRUE(sameBits(dec<kD46 | qv::colour::kPLogLinIdentity>(v, 3), v)) << v;
    EXPECT_TRUE(sameBits(enc<kE46 | qv::colour::kPLogLinIdentity>(v, 3), v)) << v;
  }
  EXPECT_FALSE(qv::colour::transferIsIdentity<kD46>(3));
  EXPECT_TRUE(qv::colour::transferIsIdentity<kD46 | qv::colour::kPLogLinIdentity>(3));
  EXPECT_NEAR(dec<kD46>(445.0f / 1023.0f, 3), 0.18f, 1e-6f);
}

TEST(TransferForms, ClampedFormsStillClampTheIdentityOptions) {
  for (int c : {0, 4, 5, 30}) {
    EXPECT_EQ(dec<kD49C>(600.0f, c), 469.8f);
    EXPECT_EQ(dec<kD49C>(-1.0f, c), 0.0f);
    EXPECT_EQ(dec<kD49C>(kNaN, c), 0.0f);
    EXPECT_EQ(dec<kD49C>(200.0f, c), 200.0f);
    EXPECT_EQ(enc<kE49C>(-1.0f, c), 0.0f);
    EXPECT_EQ(enc<kE49C>(600.0f, c), 600.0f);
    EXPECT_FALSE(qv::colour::transferIsIdentity<kD49C>(c));
  }
}

// ---------------------------------------------------------------------------
// Range guards of the encodes.

TEST(TransferForms, CineonEncodeIsFlatOutsideItsCodeRange) {
  // the clamp limits are the decodes of codes 0 and 1; the encode's 0.9892
  // (against 1 / 1.0109156 in the decode) leaves 3e-7 of slack at each end
  for (int c : {2, 35, 36, 37, 38, 39}) {
    const float top46 = enc<kE46>(13.521694f, c), top49 = enc<kE49>(13.521694f, c);
    EXPECT_NEAR(top46, 1.0f, 5e-7f);
    EXPECT_NEAR(top49, 1.0f, 5e-7f);
    for (float x : {13.6f, 100.0f, 1e30f, kInf, kNaN}) {
      EXPECT_EQ(enc<kE46>(x, c), top46) << x;
      EXPECT_EQ(enc<kE49>(x, c), top49) << x;
    }
    const float bottom = enc<kE46>(-0.0056508193f, c);
    EXPECT_NEAR(bottom, 0.0f, 5e-7f);
    EXPECT_EQ(enc<kE46>(-1.0f, c), bottom);
    EXPECT_EQ(enc<kE46>(-kInf, c), bottom);
  }
}

TEST(TransferForms, AcesProxyCodesAreWholeTwelveBitCodesInItsRange) {
  const qv::colour::curves::ACESproxy proxy;
  (void)proxy;
  std::vector<float> inputs = {-1.0f, 0.0f, 0.0011857372f, 0.0011857f, 0.00119f, 0.18f, 1.0f, 100.0f, 222.0f,
                               711.0f, 1e6f, kInf, kNaN};
  for (int i = 0; i < 200; ++i) inputs.push_back(std::pow(2.0f, -12.0f + 0.1f * i));
  for (unsigned form : {kE46, kE49}) {
    for (float x : inputs) {
      const float v = form == kE46 ? enc<kE46>(x, 8) : enc<kE49>(x, 8);
      const float k = std::round(v * 4095.0f);
      EXPECT_GE(k, 256.0f) << x;
      EXPECT_LE(k, 3760.0f) << x;
      EXPECT_EQ(v, k * qv::colour::curves::ACESproxy::kInv4095) << x;
    }
  }
  EXPECT_EQ(enc<kE46>(0.0011857372f, 8), 0.062515266f);
  EXPECT_EQ(enc<kE46>(-5.0f, 8), 0.062515266f);
  EXPECT_EQ(enc<kE49>(0.0011857372f, 8), 0.062515266f);
  EXPECT_EQ(std::round(enc<kE46>(1e6f, 8) * 4095.0f), 3760.0f);
}

TEST(TransferForms, AcesccKeepsNonPositiveInputsInTheFortySixCaseEncode) {
  for (float x : {-0.3584475f, -0.2f, -1e-6f, 0.0f}) EXPECT_EQ(enc<kE46>(x, 6), x);
  EXPECT_EQ(enc<kE46>(-1.0f, 6), -0.3584475f);  // clamped first
  // the 49-case encode starts at 0.001185
  EXPECT_EQ(enc<kE49>(-0.2f, 6), enc<kE49>(0.001185f, 6));
}

TEST(TransferForms, HlgEncodeTakesSceneLightFromZeroToTwelve) {
  for (unsigned form : {kE46, kE49}) {
    const auto e = [form](float x) { return form == kE46 ? enc<kE46>(x, 44) : enc<kE49>(x, 44); };
    EXPECT_EQ(e(50.0f), e(12.0f));
    EXPECT_EQ(e(kNaN), e(12.0f));
    EXPECT_EQ(e(-3.0f), 0.0f);
    EXPECT_NEAR(e(12.0f), published::hlgEncode(12.0), 2e-6);
    EXPECT_NEAR(e(1.0f), 1.0f, 2e-6f);
  }
}

// M26: F-Log2 keeps highlights above linear 1.0: its encode range is the
// decode of codes 0 and 1, not [0, 1].
TEST(TransferForms, FLog2EncodeKeepsHighlightsAboveOne) {
  for (unsigned form : {kE49, kE49C}) {
    const auto e = [form](float x) { return form == kE49 ? enc<kE49>(x, 13) : enc<kE49C>(x, 13); };
    const float one = e(1.0f);
    EXPECT_NEAR(one, published::flog2Encode(1.0), 2e-6);
    EXPECT_GT(e(2.0f), one);
    EXPECT_GT(e(30.0f), e(2.0f));
    EXPECT_NEAR(e(58.251f), 1.0f, 2e-5f);
    EXPECT_EQ(e(1000.0f), e(58.251f));
    EXPECT_NEAR(qv::colour::transferToLinear<kD49>(make_float3(e(10.0f), 0.5f, 0.5f), 13).x, 10.0f, 10.0f * 2e-5f);
  }
  EXPECT_NEAR(enc<kE49>(-1.0f, 13), 0.0f, 5e-6f);  // its own lower limit, about the decode of code 0
  EXPECT_NEAR(enc<kE49C>(-1.0f, 13), 0.092864f, 1e-6f);  // the clamped form starts at 0
}

// ---------------------------------------------------------------------------
// PQ on the triple.

TEST(TransferForms, PqOfBlackIsZeroAndEncodesToTheCodeOfZero) {
  const float codeOfZero = static_cast<float>(published::pqInverseEotf(0.0));
  for (int c : {42, 43}) {
    const float3 black = make_float3(0.0f, 0.0f, 0.0f);
    for (float3 out : {qv::colour::transferToLinear<kD46>(black, c), qv::colour::transferToLinear<kD49>(black, c),
                       qv::colour::transferToLinear<kD49C>(black, c),
                       qv::colour::transferToLinear<kD46 | qv::colour::kPqSaturateInput>(black, c)}) {
      EXPECT_EQ(out.x, 0.0f);
      EXPECT_EQ(out.y, 0.0f);
      EXPECT_EQ(out.z, 0.0f);
    }
    for (float3 out : {qv::colour::transferToLog<kE46>(black, c), qv::colour::transferToLog<kE49>(black, c),
                       qv::colour::transferToLog<kE49C>(black, c)}) {
      EXPECT_NEAR(out.x, codeOfZero, 1e-9f);
      EXPECT_EQ(out.x, out.y);
      EXPECT_EQ(out.y, out.z);
    }
  }
}

TEST(TransferForms, PqSaturationVariants) {
  const float3 hot = make_float3(1.5f, 0.5f, -0.2f);
  // the in-place decode saturates code values first; the others do not
  const float3 sat = qv::colour::transferToLinear<kD46 | qv::colour::kPqSaturateInput>(hot, 42);
  const float3 ref = qv::colour::transferToLinear<kD46>(make_float3(1.0f, 0.5f, 0.0f), 42);
  EXPECT_EQ(sat.x, ref.x);
  EXPECT_EQ(sat.y, ref.y);
  EXPECT_EQ(sat.z, ref.z);
  // encodes: 46-case in place saturates inputs, in/out saturates results,
  // the 49-case forms clamp results with min and max
  const float3 bright = make_float3(20.0f, 0.5f, 0.1f);
  const float3 inSat = qv::colour::transferToLog<kE46 | qv::colour::kPqSaturateInput>(bright, 42);
  const float3 expected = qv::colour::transferToLog<kE46>(make_float3(1.0f, 0.5f, 0.1f), 42);
  EXPECT_EQ(inSat.x, expected.x);
  EXPECT_EQ(inSat.z, expected.z);
  const float3 plain = qv::colour::transferToLog<kE46>(make_float3(2000.0f, 0.5f, 0.1f), 42);
  EXPECT_GT(plain.x, 1.0f);
  EXPECT_EQ(qv::colour::transferToLog<kE46 | qv::colour::kPqSaturateResult>(make_float3(2000.0f, 0.5f, 0.1f), 42).x, 1.0f);
  EXPECT_EQ(qv::colour::transferToLog<kE49>(make_float3(2000.0f, 0.5f, 0.1f), 42).x, 1.0f);
  EXPECT_EQ(qv::colour::transferToLog<kE49>(make_float3(kNaN, kNaN, kNaN), 42).x, 1.0f);
}

// ---------------------------------------------------------------------------
// ADX on the triple.

// Below density 0 (the film base) the encode is the decode's inverse: codes
// under the film base, a scan's darkest shadows, come back as they went in
// (the encode passed the density itself, so code 0.09 came back as -0.0057).
TEST(TransferForms, AdxCodesUnderTheFilmBaseComeBack) {
  // very dark ACES values give negative densities in some channels
  const float3 dark = make_float3(0.0005f, 0.0f, -0.001f);
  const float3 out = qv::colour::transferToLog<kE49>(dark, 9);
  const published::Triple expected = published::adxEncode({0.0005f, 0.0f, -0.001f});
  for (auto [got, want] : {std::pair{out.x, expected.r}, {out.y, expected.g}, {out.z, expected.b}}) {
    EXPECT_LT(want, 0.19 / 2.048);  // the channel lies under the film base ...
    EXPECT_NEAR(got, want, 2e-5);
  }
  for (float v : {0.0f, 0.001f, 0.05f, 0.09f, 0.0927f, 0.0928f, 0.093f}) {  // ... and each code comes back
    const float3 grey = make_float3(v, v, v);
    const float3 back46 = qv::colour::transferToLog<kE46>(qv::colour::transferToLinear<kD46>(grey, 9), 9);
    const float3 back49 = qv::colour::transferToLog<kE49>(qv::colour::transferToLinear<kD49>(grey, 9), 9);
    for (float got : {back46.x, back46.z, back49.x, back49.z}) EXPECT_NEAR(got, v, 2e-6f) << v;
  }
  // the input clamp of some colour-space kernels
  const float3 clamped = qv::colour::transferToLog<kE46 | qv::colour::kClampAdxNLog>(make_float3(5.0f, -1.0f, 0.5f), 9);
  const float3 atLimits = qv::colour::transferToLog<kE46>(make_float3(1.1096001f, -0.026495261f, 0.5f), 9);
  EXPECT_EQ(clamped.x, atLimits.x);
  EXPECT_EQ(clamped.y, atLimits.y);
  EXPECT_EQ(clamped.z, atLimits.z);
}

// ---------------------------------------------------------------------------
// The 49-case guarded decode and encode.

TEST(TransferForms, GuardedFormsLeaveValuesOutsideTheUnitRangeAlone) {
  for (int c : {1, 27, 29, 31, 32, 33, 34, 40, 41, 46})
    for (float v : {0.0f, -0.3f, 1.5f, kNaN}) {
      if (c == 46 && v > 0.0f) continue;  // DCDM: below
      EXPECT_TRUE(sameBits(dec<kD49>(v, c), v)) << c << " " << v;
    }
  for (int c : {1, 27, 29, 31, 33, 34, 46})
    for (float x : {0.0f, -0.3f, 1.5f, kNaN}) {
      if (c == 46 && x > 0.0f) continue;
      EXPECT_TRUE(sameBits(enc<kE49>(x, c), x)) << c << " " << x;
    }
  // DCDM's code 1 decodes to 52.37 / 48: its guard is at 0 alone, and light
  // above 1 (codes above 0.967) is encoded, as its 46-case forms have it
  EXPECT_NEAR(dec<kD49>(1.5f, 46), published::dcdmDecode(1.5), 2e-6 * published::dcdmDecode(1.5));
  EXPECT_NEAR(enc<kE49>(1.05f, 46), published::dcdmEncode(1.05), 2e-6);
  // P3-D65 (sRGB curve) has no encode guard
  EXPECT_NEAR(enc<kE49>(1.5f, 32), published::srgbEncode(1.5), 2e-6);
  // the N-Log toe: both decodes take codes below 0 through the cube with its
  // sign, the inverse of the encode's cube root (the 49-case decode passed
  // them unchanged, so code 0 came back as 0.124; the cube as 2^(3 log2 v)
  // gave NaN)
  for (auto [d, e] : {std::pair{dec<kD46>, enc<kE46>}, {dec<kD49>, enc<kE49>}}) {
    EXPECT_NEAR(d(-0.1f, 10), -std::pow(102.3 / 650.0, 3.0) - 0.0075, 1e-6);
    EXPECT_NEAR(e(d(-0.1f, 10), 10), -0.1f, 1e-5);
    EXPECT_NEAR(e(d(0.0f, 10), 10), 0.0f, 1e-5);
  }
  // the 46-case forms raise the gamma 2.6 encode and decode to 0 instead, so
  // that black and the codes above it come back (a floor of 1e-6 lifted
  // them to 0.0049)
  EXPECT_EQ(enc<kE46>(0.0f, 31), 0.0f);
  EXPECT_EQ(enc<kE46>(-0.5f, 31), 0.0f);
  EXPECT_NEAR(enc<kE46>(dec<kD46>(0.001f, 31), 31), 0.001f, 1e-7);
  EXPECT_EQ(dec<kD46>(-0.5f, 31), 0.0f);
  // and guard only the sRGB display encode, which a kernel may go without
  EXPECT_EQ(enc<kE46>(1.5f, 27), 1.5f);
  EXPECT_NEAR(enc<kE46 | qv::colour::kNoSrgbGuard>(1.5f, 27), published::srgbEncode(1.5), 2e-6);
  EXPECT_NEAR(enc<kE46>(1.5f, 32), published::srgbEncode(1.5), 2e-6);
}

TEST(TransferForms, ProtuneClampsItsEncodeInputDifferentlyPerGeneration) {
  EXPECT_EQ(enc<kE46>(kNaN, 40), 0.0f);                // saturation
  EXPECT_NEAR(enc<kE49>(kNaN, 40), 1.0f, 1e-6f);       // min then max
  EXPECT_EQ(enc<kE46>(3.0f, 41), enc<kE46>(1.0f, 41));
}

TEST(TransferForms, NLogInputClampVariant) {
  EXPECT_EQ(enc<kE46 | qv::colour::kClampAdxNLog>(5.0f, 10), enc<kE46>(0.9907796f, 10));
  EXPECT_EQ(enc<kE46 | qv::colour::kClampAdxNLog>(-1.0f, 10), enc<kE46>(0.003803425f, 10));
  EXPECT_NEAR(enc<kE46>(5.0f, 10), published::nlogEncode(5.0), 2e-6);
}

// ---------------------------------------------------------------------------
// The clamped forms of the film side.

TEST(TransferForms, ClampedDecodeClampsCodesAndResults) {
  for (int c = 0; c < qv::colour::kInputGamutCount; ++c) {
    if (c == 0 || c == 4 || c == 5 || c == 30) continue;
    EXPECT_EQ(dec<kD49C>(1.7f, c), dec<kD49C>(1.0f, c)) << c;
    EXPECT_EQ(dec<kD49C>(-0.4f, c), dec<kD49C>(0.0f, c)) << c;
    EXPECT_EQ(dec<kD49C>(kNaN, c), dec<kD49C>(0.0f, c)) << c;
    EXPECT_FALSE(std::isnan(dec<kD49C>(kNaN, c))) << c;
  }
  for (int c : {1, 27, 31, 33, 34, 40, 41, 46}) EXPECT_EQ(dec<kD49C>(0.0f, c), 0.0f) << c;
  EXPECT_EQ(dec<kD49C>(0.0f, 7), 0.0f);    // ACEScct result raised to 0
  EXPECT_LT(dec<kD49>(0.0f, 7), 0.0f);
  EXPECT_EQ(dec<kD49C>(0.05f, 48), 0.0f);  // BMD Film Gen 5 result raised to 0
  EXPECT_EQ(dec<kD49C>(1.0f, 45), 100.0f); // DaVinci Intermediate result limited to 100
  EXPECT_GT(dec<kD49>(1.0f, 45), 100.0f);
  EXPECT_NEAR(dec<kD49C>(1.0f, 47), 469.8f, 469.8f * 2e-6f);
  // in range, the clamped decode is the guarded one (PQ's double factor aside)
  for (int c = 0; c < qv::colour::kInputGamutCount; ++c)
    for (float v : {0.2f, 0.5f, 0.9f}) {
      const float expected = dec<kD49>(v, c);
      EXPECT_NEAR(dec<kD49C>(v, c), std::max(0.0f, expected), 2e-6f * std::max(1.0f, std::fabs(expected))) << c;
    }
}

TEST(TransferForms, ClampedEncodeStartsEveryCurveAtZero) {
  // negative lower bounds of the input clamps become 0
  for (int c : {2, 7, 11, 12, 13, 15, 19, 20, 22, 24, 26, 28, 35, 45})
    EXPECT_EQ(enc<kE49C>(-0.005f, c), enc<kE49C>(0.0f, c)) << c;
  // values below 0 raised to 0 before a curve without a clamp
  for (int c : {9, 10, 14, 27, 29, 42}) EXPECT_EQ(enc<kE49C>(-0.005f, c), enc<kE49C>(0.0f, c)) << c;
  EXPECT_NEAR(enc<kE49C>(-0.005f, 14), 0.075f, 1e-7f);  // T-Log never takes its negative branch
  // the gamma-like inputs clamp to [0, 1] in place of the guard ...
  for (int c : {1, 31, 32, 33, 34}) {
    EXPECT_EQ(enc<kE49C>(3.0f, c), enc<kE49C>(1.0f, c)) << c;
    EXPECT_EQ(enc<kE49C>(kNaN, c), enc<kE49C>(1.0f, c)) << c;
  }
  // ... but sRGB display and Rec.2020 encode above 1 with the curve
  EXPECT_NEAR(enc<kE49C>(2.0f, 27), published::srgbEncode(2.0), 2e-6);
  EXPECT_NEAR(enc<kE49C>(2.0f, 29), published::rec2020Encode(2.0), 2e-6);
  // and DCDM keeps the guard below 0, and encodes light above 1 as the
  // 49-case encode does (its code 1 is light 52.37 / 48)
  EXPECT_EQ(enc<kE49C>(-0.5f, 46), -0.5f);
  EXPECT_EQ(enc<kE49C>(2.0f, 46), enc<kE49>(2.0f, 46));
  EXPECT_NEAR(enc<kE49C>(52.37f / 48.0f, 46), 1.0f, 2e-6f);
  // positive lower bounds stay
  EXPECT_EQ(enc<kE49C>(0.0f, 6), enc<kE49>(0.001185f, 6));
}

// ---------------------------------------------------------------------------
// Every encode gives a finite code for every value a frame holds, in every
// form: below the domain of a curve's formula (grain can take a dark pixel
// there) the code of the domain's edge, not NaN.

TEST(TransferForms, EveryEncodeGivesAFiniteCodeForEveryValueOfAHalfFloat) {
  using qv::colour::transferToLog;
  struct Form {
    const char* name;
    float3 (*encode)(float3, int);
  };
  const Form forms[] = {
      {"46-case", [](float3 x, int c) { return transferToLog<kE46>(x, c); }},
      {"49-case", [](float3 x, int c) { return transferToLog<kE49>(x, c); }},
      {"clamped", [](float3 x, int c) { return transferToLog<kE49C>(x, c); }},
      {"guarded", qv::colour::transferToLogGuarded},
      {"unclamped", qv::colour::transferToLogUnclamped},
  };
  std::vector<float> values = {0.0f, 65504.0f, -65504.0f};
  for (float m = 1e-7f; m < 65504.0f; m *= 2.3f) {
    values.push_back(m);
    values.push_back(-m);
  }
  std::vector<std::string> faults;
  for (const Form& form : forms)
    for (int c = 0; c < qv::colour::kInputGamutCount; ++c) {
      int bad = 0;
      float first = 0.0f;
      for (float x : values)
        // grey, and one channel apart from a dark grey (a luma below 0 for the
        // negative ones)
        for (const float3 pixel : {make_float3(x, x, x), make_float3(x, 0.1f, 0.1f), make_float3(0.1f, 0.1f, x)}) {
          const float3 v = form.encode(pixel, c);
          if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) && bad++ == 0) first = x;
        }
      if (bad > 0)
        faults.push_back(std::string(form.name) + " option " + std::to_string(c) + ": " + std::to_string(bad) +
                         " pixels not finite, the first at " + std::to_string(first));
    }
  std::string list;
  for (const std::string& f : faults) list += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << list;
}

TEST(TransferForms, BelowTheirDomainTheCurvesGiveTheCodeOfItsEdge) {
  using qv::colour::transferToLogUnclamped;
  const auto grey = [](float x, int c) { return transferToLogUnclamped(make_float3(x, x, x), c).x; };
  // PQ and HLG: below 0 the code of 0; for PQ a luminance below 0 is black.
  for (int c : {42, 43, 44}) {
    for (float x : {-1e-6f, -0.02f, -3.0f}) EXPECT_EQ(grey(x, c), grey(0.0f, c)) << c << " at " << x;
    const float3 v = transferToLogUnclamped(make_float3(-1.0f, 0.1f, 0.2f), c);
    EXPECT_EQ(v.x, grey(0.0f, c)) << c;
    if (c != 44) EXPECT_EQ(v.z, grey(0.0f, c)) << c;  // a luma below 0: black
  }
  EXPECT_NEAR(grey(0.0f, 42), published::pqInverseEotf(0.0), 1e-9);
  EXPECT_EQ(grey(0.0f, 44), 0.0f);
  // PQ with the other encodes: black, not the white the result's clamp gave NaN.
  EXPECT_EQ(qv::colour::transferToLog<kE49>(make_float3(-0.5f, 0.1f, 0.1f), 42).x,
            qv::colour::transferToLog<kE49>(make_float3(0.0f, 0.0f, 0.0f), 42).x);
  // Cineon (REDlogFilm) and Protune: a logarithm's argument at or below 1e-8
  // gives the code of 1e-8, below which the codes went on to -infinity and
  // NaN; just above it the curve as before.
  const double cineonFloor = (685.0 + 300.0 * std::log10(1e-8)) / 1023.0;
  const double protuneFloor = std::log(1e-8) / std::log(113.0);
  for (float x : {-0.011f, -1.0f, -65504.0f}) {
    EXPECT_NEAR(grey(x, 2), cineonFloor, 2e-5) << x;
    EXPECT_NEAR(grey(x, 35), cineonFloor, 2e-5) << x;
  }
  for (float x : {-0.009f, -1.0f, -65504.0f}) {
    EXPECT_NEAR(grey(x, 40), protuneFloor, 2e-5) << x;
    EXPECT_NEAR(grey(x, 41), protuneFloor, 2e-5) << x;
  }
  EXPECT_NEAR(grey(-0.0105f, 2), published::cineonEncode(-0.0105), 2e-5);
  EXPECT_NEAR(grey(-0.0085f, 41), published::protuneEncode(-0.0085), 2e-5);
}

// T-Log's encode takes its input range, the decode of codes 0 and 1, as the
// other log curves do: a value far out of range (a highlight that the
// pitches sharpened in L*a*b*) gives a code of 0 or 1, not one of -150000.
// The unclamped form of the grain's merge keeps the curve.
TEST(TransferForms, TLogEncodeTakesTheDecodeOfCodesZeroAndOne) {
  EXPECT_NEAR(published::tlogDecode(0.0), qv::colour::curves::TLog::kEncodeLo, 1e-9);
  EXPECT_NEAR(published::tlogDecode(1.0), qv::colour::curves::TLog::kEncodeHi, 1e-4);
  for (unsigned form : {kE49, kE49C}) {
    const auto e = [form](float x) { return form == kE49 ? enc<kE49>(x, 14) : enc<kE49C>(x, 14); };
    EXPECT_NEAR(e(128.0f), 1.0f, 1e-6f);
    EXPECT_EQ(e(1e4f), e(128.0f));
    EXPECT_NEAR(e(100.0f), published::tlogEncode(100.0), 2e-6);
  }
  EXPECT_NEAR(enc<kE49>(-0.004f, 14), published::tlogEncode(-0.004), 2e-6);
  EXPECT_NEAR(enc<kE49>(-9000.0f, 14), 0.0f, 1e-6f);
  EXPECT_EQ(qv::colour::transferToLogGuarded(make_float3(-9000.0f, 1e4f, 0.18f), 14).x, enc<kE49>(-9000.0f, 14));
  EXPECT_NEAR(qv::colour::transferToLogUnclamped(make_float3(-1.0f, 1e4f, 0.18f), 14).x,
              published::tlogEncode(-1.0), 2e-5);
}

// ---------------------------------------------------------------------------
// Every option decodes what it encodes, in both generations.

TEST(TransferForms, EveryOptionDecodesWhatItEncodes) {
  for (int c = 0; c < qv::colour::kInputGamutCount; ++c) {
    for (float x : {0.01f, 0.18f, 0.6f}) {
      // ACESproxy codes are whole 12-bit codes: half a code is 0.35 % of light
      const float tol = c == 8 ? 3.6e-3f * x : 3e-5f * x + 1e-7f;
      const float3 in = make_float3(x, 0.8f * x, 1.1f * x);
      const float3 back46 = qv::colour::transferToLinear<kD46>(qv::colour::transferToLog<kE46>(in, c), c);
      const float3 back49 = qv::colour::transferToLinear<kD49>(qv::colour::transferToLog<kE49>(in, c), c);
      EXPECT_NEAR(back46.x, in.x, tol) << "46-case option " << c;
      EXPECT_NEAR(back46.z, in.z, tol) << "46-case option " << c;
      EXPECT_NEAR(back49.x, in.x, tol) << "49-case option " << c;
      EXPECT_NEAR(back49.z, in.z, tol) << "49-case option " << c;
    }
  }
}

// Every pair of forms that the pipelines run back to back gives back the
// ends of the code range: black, a code just above it and two near the top
// (ACESproxy's legal codes lie within them). The faults these held: ADX's
// codes under the film base, S-Log's (F-Log2's and T-Log's 46-case curves)
// below code 0.03 and 0.064, the gamma 2.6 curves' below 0.0049 (a floor),
// BMD Film Gen 5's below 0.0925 (an input range from 0), N-Log's black in
// the 49-case decode, DCDM's codes above 0.967 in the 49-case forms and
// the film's.
TEST(TransferForms, EveryPairGivesBackTheEndsOfTheCodeRange) {
  using qv::colour::transferToLinear;
  using qv::colour::transferToLog;
  int failed = 0;
  for (int c = 0; c < qv::colour::kInputGamutCount; ++c) {
    if (c == 8) continue;  // ACESproxy
    for (float v : {0.0f, 0.001f, 0.98f, 1.0f}) {
      const float3 in = make_float3(v, v, v);
      const float3 d46 = transferToLinear<kD46>(in, c), d49 = transferToLinear<kD49>(in, c);
      const struct {
        const char* pair;
        float3 back;
      } pairs[] = {{"46-case", transferToLog<kE46>(d46, c)},
                   {"49-case", transferToLog<kE49>(d49, c)},
                   {"49-case, the planes' unclamped encode", qv::colour::transferToLogUnclamped(d49, c)},
                   {"49-case clamped (the film's)", transferToLog<kE49C>(transferToLinear<kD49C>(in, c), c)}};
      for (const auto& p : pairs) {
        // The film takes no light below 0: its pair gives back the top codes.
        if (&p == &pairs[3] && v < 0.5f) continue;
        const float err = std::fmax(std::fabs(p.back.x - v), std::fmax(std::fabs(p.back.y - v), std::fabs(p.back.z - v)));
        if (!(err <= 1e-4f) && ++failed <= 12)
          ADD_FAILURE() << "option " << c << ", " << p.pair << ": code " << v << " came back as (" << p.back.x
                        << ", " << p.back.y << ", " << p.back.z << ")";
      }
    }
  }
  EXPECT_EQ(failed, 0);
}

// DCDM code values come back through linear light: the encode takes the
// 48 / 52.37 scale inside its root (with it outside, a code came back as
// 0.9478 of itself), and the white of 48 cd/m2 lies at the code
// (48 / 52.37)^(1 / 2.6).
TEST(TransferForms, DcdmCodesComeBackThroughLinearLight) {
  for (float v : {0.05f, 0.3f, 0.75f, 0.95f}) {
    EXPECT_NEAR(enc<kE46>(dec<kD46>(v, 46), 46), v, 2e-6f) << v;
    EXPECT_NEAR(enc<kE49>(dec<kD49>(v, 46), 46), v, 2e-6f) << v;
  }
  EXPECT_NEAR(enc<kE49>(1.0f, 46), std::pow(48.0 / 52.37, 1.0 / 2.6), 2e-6);
}

}  // namespace
