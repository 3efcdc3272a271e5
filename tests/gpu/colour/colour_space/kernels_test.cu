// The colour-space kernels on the cpu back-end: published spot values, the
// encodes of the L*a*b* exits and of the expansion, and the floats that a
// kernel must leave as they were (the accumulator beyond its first float, the
// fourth float of three-channel kernels, the A plane and anything past the
// image when a four-channel kernel is given three floats a pixel, surplus
// threads of a partial block, an empty launch).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gpu/colour/colour_space.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/layout.h"
#include "tests/gpu/colour/frames.h"
#include "tests/gpu/device_buffer.h"

namespace {

namespace qc = qv::colour;  // the launch functions
using qv::colour::transferToLogGuarded;
using qv::colour::transferToLogUnclamped;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::PlaneSet;
using qv::test::sameBits;

// One pixel, RGBA.
std::vector<float> rgba(float r, float g, float b, float a = 0.9f) { return {r, g, b, a}; }

// ---- Spot values ---------------------------------------------------------------

TEST(ColourSpaceKernels, GreyThroughLabAndBackAtSceneRec709) {
  DeviceBuffer frame(rgba(0.409f, 0.409f, 0.409f, 0.9f));
  DeviceBuffer acc(std::vector<float>{7.0f, 8.0f, 9.0f, 10.0f});
  ASSERT_EQ(qc::ColorSpace_LAB(frame.get(), acc.get(), 1, 1, 4, 1), cudaSuccess);
  const std::vector<float> lab = frame.read();
  EXPECT_NEAR(lab[0], 0.49511f, 1e-5f);
  EXPECT_NEAR(lab[1], 0.49999f, 1e-5f);
  EXPECT_NEAR(lab[2], 0.50000f, 1e-5f);
  EXPECT_EQ(lab[3], 0.9f);
  EXPECT_EQ(acc.read(), (std::vector<float>{0.0f, 8.0f, 9.0f, 10.0f}));

  ASSERT_EQ(qc::LAB_Colorspace(frame.get(), 1, 1, 4, 1), cudaSuccess);
  const std::vector<float> back = frame.read();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], 0.409f, 1e-6f) << k;
  EXPECT_EQ(back[3], 0.9f);
}

// The options whose curve differs between the two generations enter L*a*b*
// with the curve their label names (F-Log2, T-Log, BT.1886's gamma 2.4) and
// its gamut: the code value of 18 % grey gives L = 1.16 cbrt(0.18) - 0.16.
TEST(ColourSpaceKernels, GreyCodeOfThe49CaseCurvesEntersLabAtItsLightness) {
  struct Case {
    int option;
    float code;  // the published encoding of linear 0.18
  };
  for (const Case& c : {Case{13, 0.3910072f}, Case{14, 0.3965678f}, Case{34, 0.4894371f}}) {
    DeviceBuffer frame(rgba(c.code, c.code, c.code)), acc(4);
    ASSERT_EQ(qc::ColorSpace_LAB(frame.get(), acc.get(), 1, 1, 4, c.option), cudaSuccess);
    const std::vector<float> lab = frame.read();
    EXPECT_NEAR(lab[0], 0.4949611f, 2e-5f) << c.option;
  }
}

// Golden: the matrix of each option on the L*a*b* side.
TEST(ColourSpaceKernels, LabSetOfEveryOption) {
  using M = qv::colour::GamutMatrix;
  const M golden[qv::colour::kInputGamutCount] = {
      M::Rec709Published, M::Rec709Published, M::Rec709Published, M::Rec709Published, M::AcesAp0, M::AcesAp1,
      M::AcesAp1, M::AcesAp1, M::AcesAp1, M::Identity, M::Rec2020, M::ArriWideGamut3, M::RedWideGamutRgb,
      /* 13 F-Log2 */ M::Rec2020, /* 14 T-Log */ M::EGamut, M::SGamut3Cine, M::SGamut3Cine,
      M::VeniceSGamut3AcesWhite, M::VeniceSGamut3CineAcesWhite, M::VGamut, M::CinemaGamutDaylightAcesWhite,
      M::CinemaGamutTungstenAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutTungstenAcesWhite,
      M::CinemaGamutDaylightAcesWhite, M::CinemaGamutTungstenAcesWhite, M::DGamut, M::Rec709Published, M::Rec2020,
      M::Rec2020, M::Rec2020, M::P3D60, M::P3D65, M::P3Dci, /* 34 BT.1886 */ M::Rec709, M::RedColor2AcesWhite,
      M::RedColor3AcesWhite, M::RedColor4AcesWhite, M::DragonColorAcesWhite, M::DragonColor2AcesWhite,
      M::GoProColorAcesWhite, M::ProtuneNativeAcesWhite, M::Rec2020, M::P3D65, M::Rec2020, M::DaVinciWideGamut,
      /* 46 DCDM */ M::Identity, M::ArriWideGamut4, M::BlackmagicWideGamut};
  for (int option = 0; option < qv::colour::kInputGamutCount; ++option) {
    EXPECT_EQ(qv::colour::labSetMatrix(option), golden[option]) << option;
  }
}

TEST(ColourSpaceKernels, WhiteInLab) {
  struct Case {
    int option;
    float l, a, b;
  };
  // A D65 gamut's white sits at a = b = 0.5; ACES AP1 keeps the ACES white.
  for (const Case& c : {Case{0, 1.0f, 0.5f, 0.5f}, Case{30, 1.0f, 0.5f, 0.5f}, Case{5, 1.0f, 0.5019f, 0.5251f}}) {
    DeviceBuffer frame(rgba(1.0f, 1.0f, 1.0f)), acc(4);
    ASSERT_EQ(qc::ColorSpace_Linear_LAB(frame.get(), acc.get(), 1, 1, 4, c.option), cudaSuccess);
    const std::vector<float> lab = frame.read();
    EXPECT_NEAR(lab[0], c.l, 1e-4f) << c.option;
    EXPECT_NEAR(lab[1], c.a, 1e-4f) << c.option;
    EXPECT_NEAR(lab[2], c.b, 1e-4f) << c.option;
  }
}

// A kernel run on one pixel, giving what it wrote: three or four planes, or
// an interleaved pixel.
struct SpotCase {
  std::string name;
  std::function<std::vector<float>()> run;
  std::vector<float> expected;
  float tolerance;
};
void PrintTo(const SpotCase& c, std::ostream* os) { *os << c.name; }

std::vector<float> compressPlanes(bool linearIn, int option, std::vector<float> pixel) {
  DeviceBuffer in(pixel);
  PlaneSet planes(1);
  if (linearIn) {
    EXPECT_EQ(qc::RGB_compress_RGBA(in.get(), planes.r.get(), planes.g.get(), planes.b.get(), planes.a.get(), 1, 1, 4, option), cudaSuccess);
  } else {
    EXPECT_EQ(qc::XYZ_compress_RGBA(in.get(), planes.r.get(), planes.g.get(), planes.b.get(), planes.a.get(), 1, 1, 4, option), cudaSuccess);
  }
  return planes.interleaved(4);
}

std::vector<float> expandPlanes(bool yCoCg, int option, float r, float g, float b) {
  PlaneSet planes(1);
  planes.r.write({r});
  planes.g.write({g});
  planes.b.write({b});
  planes.a.write({0.9f});
  DeviceBuffer out(4);
  if (yCoCg) {
    EXPECT_EQ(qc::Y_RGB_expand_RGBA(out.get(), planes.r.get(), planes.g.get(), planes.b.get(), planes.a.get(), 1, 1, 4, option), cudaSuccess);
  } else {
    EXPECT_EQ(qc::RGB_expand_RGBA(out.get(), planes.r.get(), planes.g.get(), planes.b.get(), planes.a.get(), 1, 1, 4, option), cudaSuccess);
  }
  return out.read();
}

class ColourSpaceSpot : public ::testing::TestWithParam<SpotCase> {};

TEST_P(ColourSpaceSpot, Value) {
  const SpotCase& c = GetParam();
  const std::vector<float> got = c.run();
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], c.tolerance) << "float " << k;
}

std::vector<SpotCase> spotCases() {
  const float e = 0.36523f;  // the compressed luma of 0.5
  std::vector<SpotCase> cases = {
      // the Rec.709 decode of 0.409; so close to 0.18 that compression moves it by less than 1e-7
      {"XYZ_compress_RGBA option 1 grey", [] { return compressPlanes(false, 1, rgba(0.409f, 0.409f, 0.409f)); },
       {0.1801209f, 0.1801209f, 0.1801209f, 0.9f}, 1e-6f},
      {"RGB_compress_RGBA option 2", [] { return compressPlanes(true, 2, rgba(0.5f, 0.4f, 0.3f)); },
       {0.399565f, 0.319652f, 0.239739f, 0.9f}, 3e-6f},
      // DCDM: the luma is Y itself (G)
      {"RGB_compress_RGBA option 46", [] { return compressPlanes(true, 46, rgba(0.5f, 0.4f, 0.3f)); },
       {0.405744f, 0.324595f, 0.243446f, 0.9f}, 3e-6f},
      // a luma at or below 0 passes into the planes unchanged
      {"XYZ_compress_RGBA option 0, negative luma", [] { return compressPlanes(false, 0, rgba(-0.5f, 0.1f, 0.1f)); },
       {-0.5f, 0.1f, 0.1f, 0.9f}, 0.0f},
      {"RGB_expand_RGBA option 0", [=] { return expandPlanes(false, 0, e, e, e); }, {0.50001f, 0.50001f, 0.50001f, 0.9f}, 1e-5f},
      {"RGB_expand_RGBA option 1", [=] { return expandPlanes(false, 1, e, e, e); }, {0.70544f, 0.70544f, 0.70544f, 0.9f}, 1e-5f},
      {"Y_RGB_expand_RGBA option 0", [=] { return expandPlanes(true, 0, e, 0.0f, 0.0f); }, {0.50001f, 0.50001f, 0.50001f, 0.9f}, 1e-5f},
      // ACEScc: 0 for a value at or below 0; ACEScct: its linear segment, unclamped
      {"RGB_expand_RGBA option 6", [] { return expandPlanes(false, 6, 0.01f, 0.012f, -0.02f); },
       {transferToLogUnclamped(make_float3(0.01f, 0.012f, -0.02f), 6).x, transferToLogUnclamped(make_float3(0.01f, 0.012f, -0.02f), 6).y, 0.0f, 0.9f}, 1e-6f},
      {"RGB_expand_RGBA option 7", [] { return expandPlanes(false, 7, 0.01f, 0.012f, -0.02f); },
       {transferToLogUnclamped(make_float3(0.01f, 0.012f, -0.02f), 7).x, transferToLogUnclamped(make_float3(0.01f, 0.012f, -0.02f), 7).y, -0.1378992f, 0.9f}, 1e-6f},
      // a luma at or below 0 leaves the planes unchanged: ACEScct of linear -0.5 (its linear
      // segment) and 0.1
      {"RGB_expand_RGBA option 7, negative luma", [] { return expandPlanes(false, 7, -0.5f, 0.1f, 0.1f); },
       {-5.1972133f, 0.36518675f, 0.36518675f, 0.9f}, 2e-6f},
      {"Y_RGB_expand_RGBA option 7, negative luma",
       [] { const float3 c = qc::rgbToYCoCg(-0.5f, 0.1f, 0.1f); return expandPlanes(true, 7, c.x, c.y, c.z); },
       {-5.1972133f, 0.36518675f, 0.36518675f, 0.9f}, 2e-5f},
  };
  // the gamma inputs leave a value outside (0, 1] as it is
  for (int option : {31, 32, 33, 34}) {
    cases.push_back({"RGB_expand_RGBA option " + std::to_string(option),
                     [option] { return std::vector<float>{expandPlanes(false, option, 0.01f, 0.012f, -0.02f)[2]}; },
                     {-0.02f}, 0.0f});
  }
  // the Lab-to-linear kernels of DCDM give X, Y, Z: L*a*b* white is the D65 white
  cases.push_back({"LAB_Linear_Colorspace option 46", [] {
                     DeviceBuffer frame(rgba(1.0f, 0.5f, 0.5f));
                     EXPECT_EQ(qc::LAB_Linear_Colorspace(frame.get(), 1, 1, 4, 46), cudaSuccess);
                     return frame.read();
                   },
                   {0.950489f, 1.0f, 1.08884f, 0.9f}, 2e-6f});
  cases.push_back({"LAB_Linear_Colorspace_RGB_Kernel option 46", [] {
                     DeviceBuffer lab(rgba(1.0f, 0.5f, 0.5f));
                     PlaneSet planes(1);
                     EXPECT_EQ(qc::LAB_Linear_Colorspace_RGB_Kernel(lab.get(), planes.r.get(), planes.g.get(), planes.b.get(), 1, 1, 4, 46), cudaSuccess);
                     return planes.interleaved(3);
                   },
                   {0.950489f, 1.0f, 1.08884f}, 2e-6f});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Published, ColourSpaceSpot, ::testing::ValuesIn(spotCases()),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Every option on the compress side and on the expand side of the luma range
// takes the same row, so an expansion always undoes its compression (the
// round trips cover it over the grid): the same pixel gives the same planes
// at every option whose linear gamut is Rec.709.
TEST(ColourSpaceKernels, CompressionOfTheRec709OptionsAgrees) {
  const std::vector<float> ref = compressPlanes(true, 2, rgba(0.5f, 0.4f, 0.3f));
  for (int option : {0, 1, 3, 27, 34, 40}) {
    EXPECT_EQ(compressPlanes(true, option, rgba(0.5f, 0.4f, 0.3f)), ref) << option;
  }
}

TEST(ColourSpaceKernels, YCoCgExpansionMatchesTheRgbExpansion) {
  for (int option : {0, 13, 45, 46, 47, 48}) {
    const float r = 0.3f, g = 0.5f, b = 0.9f;
    const std::vector<float> want = expandPlanes(false, option, r, g, b);
    const std::vector<float> got = expandPlanes(true, option, 0.25f * r + 0.5f * g + 0.25f * b, 0.5f * r - 0.5f * b,
                                                0.5f * g - 0.25f * r - 0.25f * b);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 2e-6f * std::fabs(want[k])) << option << " float " << k;
  }
}

// ---- The two encodes -------------------------------------------------------

TEST(ColourSpaceEncodes, GuardedAndUnclampedForms) {
  struct Case {
    float x;
    int option;
    float guarded, unclamped;
  };
  const Case cases[] = {
      {1.5f, 32, 1.5f, 1.5f},            // the range guard stands at P3-D65's sRGB as well
      {-0.02f, 32, -0.02f, -0.02f},
      {1.5f, 27, 1.5f, 1.5f},
      {20.0f, 2, 1.0f, 1.0498195f},      // Cineon: clamped to code 1, or above it
      {-0.02f, 7, 0.0f, -0.1378992f},    // ACEScct: clamped to its code 0, or its line extended
      {-0.02f, 6, -5.12e-05f, 0.0f},     // ACEScc: lower limit 0.001185, or 0 at and below 0
      {2.0f, 40, 1.0f, 1.1456857f},      // Protune: clamped to 1, or ln(225) / ln(113)
      {500.0f, 47, 1.0f, 1.0058236f},    // LogC4: clamped to 469.8 (code 1), or above
  };
  for (const Case& c : cases) {
    const float3 x = make_float3(c.x, c.x, c.x);
    EXPECT_NEAR(transferToLogGuarded(x, c.option).x, c.guarded, 2e-5f) << c.x << " at " << c.option;
    EXPECT_NEAR(transferToLogUnclamped(x, c.option).x, c.unclamped, 2e-5f) << c.x << " at " << c.option;
  }
}

// ---- Floats left as they were --------------------------------------------------

constexpr int kW = 37, kH = 5, kN = kW * kH;  // one partial block column
constexpr int kGuard = 8;                      // floats after every buffer

std::vector<float> frameOf(int channels, float fill) {
  std::vector<float> v(kN * channels + kGuard, fill);
  for (int p = 0; p < kN; ++p)
    for (int k = 0; k < 3; ++k) v[p * channels + k] = 0.2f + 0.6f * ((p * 3 + k) % 11) / 10.0f;
  return v;
}

void expectGuards(const std::vector<float>& v, std::size_t imageFloats, const std::string& what) {
  for (std::size_t i = imageFloats; i < v.size(); ++i) EXPECT_TRUE(std::isnan(v[i])) << what << ": float " << i;
}

TEST(ColourSpaceKernels, LabEntryClearsOnlyTheFirstFloatOfTheAccumulator) {
  const std::vector<std::function<cudaError_t(float*, float*)>> entries = {
      [](float* f, float* a) { return qc::ColorSpace_LAB(f, a, kW, kH, 4, 11); },
      [](float* f, float* a) { return qc::ColorSpace_LAB_softclips(f, a, kW, kH, 4, 11, 0.6f, 3.0f, 0.8f, -0.5f); },
      [](float* f, float* a) { return qc::ColorSpace_Linear_LAB(f, a, kW, kH, 4, 11); },
  };
  for (std::size_t e = 0; e < entries.size(); ++e) {
    DeviceBuffer frame(frameOf(4, 0.75f)), acc(kN * 4 + kGuard);
    ASSERT_EQ(entries[e](frame.get(), acc.get()), cudaSuccess);
    const std::vector<float> a = acc.read(), f = frame.read();
    for (int p = 0; p < kN; ++p) {
      EXPECT_EQ(a[p * 4], 0.0f) << e << " pixel " << p;
      for (int k = 1; k < 4; ++k) EXPECT_TRUE(std::isnan(a[p * 4 + k])) << e << " pixel " << p;
      EXPECT_EQ(f[p * 4 + 3], 0.75f) << e << " pixel " << p;
    }
    expectGuards(a, kN * 4, "accumulator " + std::to_string(e));
  }
}

TEST(ColourSpaceKernels, InPlaceExitsKeepTheFourthFloat) {
  for (const auto& exit : std::vector<std::function<cudaError_t(float*)>>{
           [](float* f) { return qc::LAB_Colorspace(f, kW, kH, 4, 19); },
           [](float* f) { return qc::LAB_Linear_Colorspace(f, kW, kH, 4, 19); }}) {
    DeviceBuffer frame(frameOf(4, kNaN));
    std::vector<float> in = frame.read();
    for (int p = 0; p < kN; ++p) in[p * 4 + 3] = -3.5f;
    frame.write(in);
    ASSERT_EQ(exit(frame.get()), cudaSuccess);
    const std::vector<float> f = frame.read();
    for (int p = 0; p < kN; ++p) EXPECT_EQ(f[p * 4 + 3], -3.5f) << p;
    expectGuards(f, kN * 4, "in place");
  }
}

// The three-channel kernels on four-float pixels leave the fourth float; the
// four-channel kernels on three-float pixels write no A plane and nothing
// past the image.
TEST(ColourSpaceKernels, ChannelCountsBoundWhatIsWritten) {
  struct Case {
    std::string name;
    int channels;
    bool toPlanes;  // writes planes (else the interleaved output)
    std::function<cudaError_t(const float* in, float* out, PlaneSet& p)> launch;
  };
  const std::vector<Case> cases = {
      {"RGB_expand_RGB", 4, false, [](const float*, float* o, PlaneSet& p) { return qc::RGB_expand_RGB(o, p.r.get(), p.g.get(), p.b.get(), kW, kH, 4, 12); }},
      {"Y_RGB_expand_RGB", 4, false, [](const float*, float* o, PlaneSet& p) { return qc::Y_RGB_expand_RGB(o, p.r.get(), p.g.get(), p.b.get(), kW, kH, 4, 0); }},
      {"RGB_expand_RGBA", 3, false, [](const float*, float* o, PlaneSet& p) { return qc::RGB_expand_RGBA(o, p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12); }},
      {"Y_RGB_expand_RGBA", 3, false, [](const float*, float* o, PlaneSet& p) { return qc::Y_RGB_expand_RGBA(o, p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12); }},
      {"XYZ_compress_RGBA", 3, true, [](const float* i, float*, PlaneSet& p) { return qc::XYZ_compress_RGBA(i, p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12); }},
      {"Softclips_XYZ_compress_RGBA", 3, true, [](const float* i, float*, PlaneSet& p) { return qc::Softclips_XYZ_compress_RGBA(i, p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12, 0.6f, 3.0f, 0.8f, -0.5f); }},
      {"RGB_compress_RGBA", 3, true, [](const float* i, float*, PlaneSet& p) { return qc::RGB_compress_RGBA(i, p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12); }},
      {"LAB_XYZ_compress_RGBA", 3, true, [](const float* i, float*, PlaneSet& p) { return qc::LAB_XYZ_compress_RGBA(i, p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12); }},
      {"LAB_Colorspace_RGBA", 3, true, [](const float* i, float*, PlaneSet& p) { return qc::LAB_Colorspace_RGBA(const_cast<float*>(i), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12); }},
      {"LAB_Linear_Colorspace_RGBA_Kernel", 3, true, [](const float* i, float*, PlaneSet& p) { return qc::LAB_Linear_Colorspace_RGBA_Kernel(const_cast<float*>(i), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 12); }},
      {"LAB_Linear_Colorspace_in_out", 3, false, [](const float* i, float* o, PlaneSet&) { return qc::LAB_Linear_Colorspace_in_out(i, o, kW, kH, 3, 12); }},
  };
  for (const Case& c : cases) {
    DeviceBuffer in(frameOf(c.channels, kNaN)), out(kN * c.channels + kGuard);
    PlaneSet planes(kN + kGuard);
    if (!c.toPlanes) {
      planes.r.write(std::vector<float>(kN + kGuard, 0.3f));
      planes.g.write(std::vector<float>(kN + kGuard, 0.4f));
      planes.b.write(std::vector<float>(kN + kGuard, 0.5f));
    }
    ASSERT_EQ(c.launch(in.get(), out.get(), planes), cudaSuccess) << c.name;
    if (c.toPlanes) {
      const std::vector<float> r = planes.r.read(), a = planes.a.read();
      for (int p = 0; p < kN; ++p) {
        EXPECT_FALSE(std::isnan(r[p])) << c.name << " pixel " << p;
        EXPECT_TRUE(std::isnan(a[p])) << c.name << " pixel " << p;
      }
      expectGuards(r, kN, c.name + " R plane");
    } else {
      const std::vector<float> o = out.read();
      for (int p = 0; p < kN; ++p) {
        EXPECT_FALSE(std::isnan(o[p * c.channels])) << c.name << " pixel " << p;
        if (c.channels == 4) EXPECT_TRUE(std::isnan(o[p * 4 + 3])) << c.name << " pixel " << p;
      }
      expectGuards(o, kN * c.channels, c.name);
    }
  }
}

TEST(ColourSpaceKernels, AnEmptyLaunchWritesNothing) {
  DeviceBuffer frame(frameOf(4, 0.5f)), acc(kN * 4 + kGuard);
  const std::vector<float> before = frame.read();
  EXPECT_NE(qc::ColorSpace_LAB(frame.get(), acc.get(), 0, kH, 4, 1), cudaSuccess);
  EXPECT_NE(qc::LAB_Colorspace(frame.get(), kW, 0, 4, 1), cudaSuccess);
  cudaGetLastError();
  const std::vector<float> after = frame.read(), a = acc.read();
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(sameBits(after[i], before[i])) << i;
  for (float v : a) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
