// The soft clip: its values against a double-precision form of its knees,
// its NaN and infinity rules, and every kernel of the soft-clip family
// (gain, crop window, luma row of the working space, layout, alpha).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/colour/luma_range.h"
#include "gpu/colour/soft_clip.h"
#include "gpu/colour/soft_clip_launch.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::colour::softClip;
using qv::colour::softClipChannel;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;
const float kInf = std::numeric_limits<float>::infinity();

// The soft clip in double precision, each knee written as
// k + d t / (1 + t) with t = (v - k) / d.
double knee(double v, double k, double d) {
  const double t = (v - k) / d;
  return k + d * t / (1.0 + t);
}
double referenceSoftClip(double v, double hc, double hr, double sf, double sr) {
  if (hc != 1.0 && v > hc) v = knee(v, hc, hr - hc);
  const double k2 = 1.0 - 0.02 * hr;
  if (hr != 1.0 && v > k2) v = knee(v, k2, 1.0 - k2);
  double u = 1.0 - v;
  const double k3 = 1.0 - 0.1 * sf;
  if (k3 != 1.0 && u > k3) u = knee(u, k3, (1.0 - sr) - k3);
  const double k4 = 1.0 + 0.02 * sr;
  if (sr != 0.0 && u > k4) u = knee(u, k4, 1.0 - k4);
  return 1.0 - u;
}

struct ClipCase {
  float hc, hr, sf, sr, in, out;  // out: the expected value to the digits given
  float digits;                   // tolerance of out
};

// hc, hr, sf, sr as the kernels receive them (ceiling, recover x 5 + 1,
// floor x 1.5, recover x -1.5).
const ClipCase kClipCases[] = {
    // highlight knee toward hr = 1
    {0.5f, 1, 0, 0, 0.5f, 0.5f, 0}, {0.5f, 1, 0, 0, 0.75f, 0.6667f, 5e-5f},
    {0.5f, 1, 0, 0, 2.0f, 0.875f, 1e-6f}, {0.5f, 1, 0, 0, 1e9f, 1.0f, 1e-6f},
    // ceiling knee alone, from 1 - 0.02 hr
    {1, 6, 0, 0, 0.88f, 0.88f, 0}, {1, 6, 0, 0, 0.9f, 0.8971f, 5e-5f},
    {1, 6, 0, 0, 1.0f, 0.94f, 1e-6f}, {1, 6, 0, 0, 2.0f, 0.9884f, 5e-5f},
    // both highlight knees
    {0.5f, 6, 0, 0, 100.0f, 0.99709f, 5e-6f},
    // shadow knee toward sr = 0, from 0.1 sf
    {1, 1, 1.5f, 0, 0.15f, 0.15f, 1e-7f}, {1, 1, 1.5f, 0, 0.05f, 0.09f, 1e-6f},
    {1, 1, 1.5f, 0, -0.5f, 0.0281f, 5e-5f},
    // shadow floor alone, from -0.02 sr
    {1, 1, 0, -1.5f, 0.03f, 0.03f, 1e-7f}, {1, 1, 0, -1.5f, 0.01f, 0.018f, 1e-6f},
    {1, 1, 0, -1.5f, -0.5f, 0.0016f, 5e-5f},
    // infinities: the highlight knee gives exactly hr, the ceiling knee exactly 1
    {0.5f, 1, 0, 0, kInf, 1.0f, 0}, {1, 6, 0, 0, kInf, 1.0f, 0}, {0.5f, 6, 0, 0, kInf, 0.99725f, 5e-6f},
    {1, 1, 1.5f, 0, -kInf, 0.0f, 0}, {1, 1, 1.5f, -1.5f, -kInf, 0.00058f, 5e-6f},
    // neutral controls: 1 - (1 - v)
    {1, 1, 0, 0, 0.3f, 0.3f, 3e-8f}, {1, 1, 0, 0, 1e-9f, 0.0f, 0}, {1, 1, 0, 0, -0.5f, -0.5f, 0},
    {1, 1, 0, 0, 2.5f, 2.5f, 0}, {1, 1, 0, 0, kInf, kInf, 0}, {1, 1, 0, 0, -kInf, -kInf, 0},
};

TEST(SoftClip, ValueTable) {
  for (const ClipCase& c : kClipCases) {
    const float got = softClipChannel(c.in, c.hc, c.hr, c.sf, c.sr);
    SCOPED_TRACE(::testing::Message() << "(" << c.hc << ", " << c.hr << ", " << c.sf << ", " << c.sr << ") on "
                                      << c.in);
    if (c.digits == 0.0f) {
      EXPECT_EQ(got, c.out);
    } else {
      EXPECT_NEAR(got, c.out, c.digits);
    }
    if (std::isfinite(c.in)) EXPECT_NEAR(got, referenceSoftClip(c.in, c.hc, c.hr, c.sf, c.sr), 2e-6);
  }
}

TEST(SoftClip, MatchesTheDoubleFormOverTheControlRanges) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> ceiling(-1.0f, 1.0f), recover(0.0f, 1.0f), value(-2.0f, 8.0f);
  for (int n = 0; n < 2000; ++n) {
    const float hc = ceiling(rng), hr = recover(rng) * 5.0f + 1.0f, sf = recover(rng) * 1.5f,
                sr = recover(rng) * -1.5f, v = value(rng);
    EXPECT_NEAR(softClipChannel(v, hc, hr, sf, sr), referenceSoftClip(v, hc, hr, sf, sr), 2e-6)
        << hc << " " << hr << " " << sf << " " << sr << " " << v;
  }
  // no result below 0 once the shadow knee is on and the floor at 0
  for (float v = -100.0f; v < 1.0f; v += 0.37f) EXPECT_GE(softClipChannel(v, 1, 1, 1.5f, 0), 0.0f) << v;
}

TEST(SoftClip, NaNPassesAndTheOtherChannelsAreClipped) {
  const float3 out = softClip(make_float3(kNaN, 0.75f, 0.05f), 0.5f, 1.0f, 1.5f, 0.0f);
  EXPECT_TRUE(std::isnan(out.x));
  EXPECT_NEAR(out.y, 0.6667f, 5e-5f);
  EXPECT_NEAR(out.z, 0.09f, 1e-6f);
}

// ---------------------------------------------------------------------------
// The kernels of the family.

constexpr int kW = 35, kH = 4, kN = kW * kH;
constexpr int kGuard = 8;
constexpr float kHc = 0.4f, kHr = 2.5f, kSf = 0.9f, kSr = -0.6f, kGain = 1.7f;

// The luma rows of the working spaces.
const float3 kRec709{0.212639f, 0.71516865f, 0.07219232f};
const float3 kRec709Short{0.21264f, 0.71517f, 0.07219f};
const float3 kAp0{0.34396645f, 0.7281661f, -0.07213254f};
const float3 kAp1{0.27222872f, 0.67408174f, 0.053689517f};
const float3 kRec2020{0.2627002f, 0.67799807f, 0.059301715f};
const float3 kRec2020Short{0.2627f, 0.678f, 0.0593f};
const float3 kNoCompression{0.0f, 0.0f, 0.0f};

// The kernels into the grain planes pass a luma at or below 0 unchanged; the
// others black such a pixel.
float3 expected(float3 c, float gain, float3 row, bool intoPlanes) {
  c = softClip(make_float3(c.x * gain, c.y * gain, c.z * gain), kHc, kHr, kSf, kSr);
  if (row.x == 0.0f && row.y == 0.0f) return c;
  const float y = qv::colour::dot3(row, c);
  if (intoPlanes && y <= 0.0f) return c;
  return qv::colour::lumaRangeCompress(c, y);
}

enum class Layout { InPlace, InOut, Crop, Planes };

struct FamilyCase {
  std::string name;
  Layout layout;
  int stride;       // floats a pixel of the interleaved image(s)
  bool writesAlpha; // copies the fourth float (to the destination or plane A)
  float gain;
  float3 row;
  // in place: (image); in/out and crop: (src, dst); planes: (src, R, G, B, A)
  std::function<cudaError_t(float*, float*, float*, float*, float*)> launch;
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

std::vector<FamilyCase> familyCases() {
  using namespace qv::colour;
  const float hc = kHc, hr = kHr, sf = kSf, sr = kSr, g = kGain;
  // the crop kernels read the window at (2, 1) of an image kW + 3 wide
  constexpr int sw = kW + 3, ox = 2, oy = 1;
  std::vector<FamilyCase> cases;
  auto inPlace4 = [&](std::string n, float3 row, cudaError_t (*f)(float*, int, int, float, float, float, float)) {
    cases.push_back({n, Layout::InPlace, 4, false, 1.0f, row,
                     [=](float* a, float*, float*, float*, float*) { return f(a, kW, kH, hc, hr, sf, sr); }});
  };
  inPlace4("Softclips_compress_rec709", kRec709, Softclips_compress_rec709);
  inPlace4("Softclips_compress_ACES_AP0", kAp0, Softclips_compress_ACES_AP0);
  inPlace4("Softclips_compress_ACES_AP1", kAp1, Softclips_compress_ACES_AP1);
  inPlace4("Softclips_compress_rec2020", kRec2020, Softclips_compress_rec2020);
  auto inPlaceN = [&](std::string n, float3 row, cudaError_t (*f)(float*, int, int, int, int, float, float, float, float)) {
    for (int channels : {3, 4})
      cases.push_back({n + "_" + std::to_string(channels), Layout::InPlace, channels, false, 1.0f, row,
                       [=](float* a, float*, float*, float*, float*) { return f(a, kW, kH, channels, 1, hc, hr, sf, sr); }});
  };
  inPlaceN("Lin_rec709_soft_clip_compress", kRec709, Lin_rec709_soft_clip_compress);
  inPlaceN("Lin_ACES_AP0_soft_clip_compress", kAp0, Lin_ACES_AP0_soft_clip_compress);
  inPlaceN("Lin_ACES_AP1_soft_clip_compress", kAp1, Lin_ACES_AP1_soft_clip_compress);
  inPlaceN("Lin_rec2020_soft_clip_compress", kRec2020, Lin_rec2020_soft_clip_compress);
  auto planes4 = [&](std::string n, float3 row,
                     cudaError_t (*f)(const float*, float*, float*, float*, float*, int, int, int, int, float, float, float, float)) {
    for (int channels : {3, 4})
      cases.push_back({n + "_" + std::to_string(channels), Layout::Planes, channels, channels == 4, 1.0f, row,
                       [=](float* s, float* r, float* gr, float* b, float* a) {
                         return f(s, r, gr, b, a, kW, kH, channels, 1, hc, hr, sf, sr);
                       }});
  };
  planes4("Lin_rec709_soft_clip_compress_RGBA", kRec709, Lin_rec709_soft_clip_compress_RGBA);
  planes4("Lin_ACES_AP0_soft_clip_compress_RGBA", kAp0, Lin_ACES_AP0_soft_clip_compress_RGBA);
  planes4("Lin_ACES_AP1_soft_clip_compress_RGBA", kAp1, Lin_ACES_AP1_soft_clip_compress_RGBA);
  planes4("Lin_rec2020_soft_clip_compress_RGBA", kRec2020, Lin_rec2020_soft_clip_compress_RGBA);
  auto planes3 = [&](std::string n, float3 row,
                     cudaError_t (*f)(const float*, float*, float*, float*, int, int, int, int, float, float, float, float)) {
    cases.push_back({n, Layout::Planes, 4, false, 1.0f, row, [=](float* s, float* r, float* gr, float* b, float*) {
                       return f(s, r, gr, b, kW, kH, 4, 1, hc, hr, sf, sr);
                     }});
  };
  planes3("Lin_rec709_soft_clip_compress_RGB", kRec709, Lin_rec709_soft_clip_compress_RGB);
  planes3("Lin_ACES_AP0_soft_clip_compress_RGB", kAp0, Lin_ACES_AP0_soft_clip_compress_RGB);
  planes3("Lin_ACES_AP1_soft_clip_compress_RGB", kAp1, Lin_ACES_AP1_soft_clip_compress_RGB);
  planes3("Lin_rec2020_soft_clip_compress_RGB", kRec2020, Lin_rec2020_soft_clip_compress_RGB);
  auto inOut = [&](std::string n, int stride, float3 row,
                   cudaError_t (*f)(const float*, float*, int, int, float, float, float, float)) {
    cases.push_back({n, Layout::InOut, stride, stride == 4, 1.0f, row,
                     [=](float* s, float* d, float*, float*, float*) { return f(s, d, kW, kH, hc, hr, sf, sr); }});
  };
  inOut("Softclips_RGBA_rec709_compress", 4, kRec709Short, Softclips_RGBA_rec709_compress);
  inOut("Softclips_RGBA_ACES_AP0_compress", 4, kAp0, Softclips_RGBA_ACES_AP0_compress);
  inOut("Softclips_RGBA_ACES_AP1_compress", 4, kAp1, Softclips_RGBA_ACES_AP1_compress);
  inOut("Softclips_RGBA_rec2020_compress", 4, kRec2020Short, Softclips_RGBA_rec2020_compress);
  inOut("Softclips_RGB_rec709_compress", 3, kRec709Short, Softclips_RGB_rec709_compress);
  inOut("Softclips_RGB_ACES_AP0_compress", 3, kAp0, Softclips_RGB_ACES_AP0_compress);
  inOut("Softclips_RGB_ACES_AP1_compress", 3, kAp1, Softclips_RGB_ACES_AP1_compress);
  inOut("Softclips_RGB_rec2020_compress", 3, kRec2020Short, Softclips_RGB_rec2020_compress);
  for (int channels : {3, 4}) {
    const std::string c = "_" + std::to_string(channels);
    cases.push_back({"Softclips_CropKernelRGBA" + c, Layout::Crop, channels, channels == 4, 1.0f, kNoCompression,
                     [=](float* s, float* d, float*, float*, float*) {
                       return qv::colour::Softclips_CropKernelRGBA(s, sw, d, kW, kH, ox, oy, channels, 1, hc, hr, sf, sr);
                     }});
    cases.push_back({"Softclips_CropKernelRGBA_lin_gam" + c, Layout::Crop, channels, channels == 4, g, kNoCompression,
                     [=](float* s, float* d, float*, float*, float*) {
                       return qv::colour::Softclips_CropKernelRGBA_lin_gam(s, sw, d, kW, kH, ox, oy, channels, 1, hc, hr, sf, sr, g);
                     }});
    cases.push_back({"Softclips_CropKernelRGB" + c, Layout::Crop, channels, false, 1.0f, kNoCompression,
                     [=](float* s, float* d, float*, float*, float*) {
                       return qv::colour::Softclips_CropKernelRGB(s, sw, d, kW, kH, ox, oy, channels, 1, hc, hr, sf, sr);
                     }});
  }
  auto cropCompress = [&](std::string n, int stride, float3 row,
                          cudaError_t (*f)(const float*, int, float*, int, int, int, int, float, float, float, float)) {
    cases.push_back({n, Layout::Crop, stride, stride == 4, 1.0f, row, [=](float* s, float* d, float*, float*, float*) {
                       return f(s, sw, d, kW, kH, ox, oy, hc, hr, sf, sr);
                     }});
  };
  cropCompress("Softclips_CropKernelRGBA_compress_rec709", 4, kRec709Short, Softclips_CropKernelRGBA_compress_rec709);
  cropCompress("Softclips_CropKernelRGBA_compress_ACES_AP0", 4, kAp0, Softclips_CropKernelRGBA_compress_ACES_AP0);
  cropCompress("Softclips_CropKernelRGBA_compress_ACES_AP1", 4, kAp1, Softclips_CropKernelRGBA_compress_ACES_AP1);
  cropCompress("Softclips_CropKernelRGBA_compress_rec2020", 4, kRec2020Short, Softclips_CropKernelRGBA_compress_rec2020);
  cropCompress("Softclips_CropKernelRGB_compress_rec709", 3, kRec709Short, Softclips_CropKernelRGB_compress_rec709);
  cropCompress("Softclips_CropKernelRGB_compress_ACES_AP0", 3, kAp0, Softclips_CropKernelRGB_compress_ACES_AP0);
  cropCompress("Softclips_CropKernelRGB_compress_ACES_AP1", 3, kAp1, Softclips_CropKernelRGB_compress_ACES_AP1);
  cropCompress("Softclips_CropKernelRGB_compress_rec2020", 3, kRec2020Short, Softclips_CropKernelRGB_compress_rec2020);
  auto cropGain = [&](std::string n, float3 row,
                      cudaError_t (*f)(const float*, int, float*, int, int, int, int, float, float, float, float, float)) {
    cases.push_back({n, Layout::Crop, 4, true, g, row, [=](float* s, float* d, float*, float*, float*) {
                       return f(s, sw, d, kW, kH, ox, oy, hc, hr, sf, sr, g);
                     }});
  };
  cropGain("Softclips_CropKernelRGBA_compress_rec709_lin_gam", kRec709, Softclips_CropKernelRGBA_compress_rec709_lin_gam);
  cropGain("Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam", kAp0, Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam);
  cropGain("Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam", kAp1, Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam);
  cropGain("Softclips_CropKernelRGBA_compress_rec2020_lin_gam", kRec2020, Softclips_CropKernelRGBA_compress_rec2020_lin_gam);
  return cases;
}

bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

class SoftClipFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(SoftClipFamily, ClipsGainsCompressesAndKeepsItsLayout) {
  const FamilyCase& k = GetParam();
  const bool crop = k.layout == Layout::Crop;
  const int sw = crop ? kW + 3 : kW, sh = crop ? kH + 1 : kH, ox = crop ? 2 : 0, oy = crop ? 1 : 0;
  // linear light from deep shadow to far highlights, a NaN channel, alpha a ramp
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-0.3f, 40.0f);
  std::vector<float> in(sw * sh * k.stride + kGuard, 1234.5f);
  for (int i = 0; i < sw * sh; ++i) {
    for (int c = 0; c < 3; ++c) in[i * k.stride + c] = u(rng) * u(rng) / 40.0f;
    if (k.stride == 4) in[i * 4 + 3] = 0.01f * i;
  }
  in[5 * k.stride + 1] = kNaN;
  // a deep blue: the clip's shadow floor lifts every channel above 0, but
  // its ACES AP0 luma stays below 0 (that row weighs blue negatively)
  for (int c = 0; c < 3; ++c) in[(ox + 7) * k.stride + c + oy * sw * k.stride] = c == 0 ? 0.0f : c == 1 ? -0.25f : 0.4f;
  int noLuma = 0;
  DeviceBuffer src(in), dst(kN * k.stride + kGuard, 1234.5f);
  DeviceBuffer r(kN + kGuard, 1234.5f), g(kN + kGuard, 1234.5f), b(kN + kGuard, 1234.5f), a(kN + kGuard, 1234.5f);
  if (k.layout == Layout::Planes) {
    ASSERT_EQ(k.launch(src.get(), r.get(), g.get(), b.get(), a.get()), cudaSuccess);
  } else if (k.layout == Layout::InPlace) {
    ASSERT_EQ(k.launch(src.get(), nullptr, nullptr, nullptr, nullptr), cudaSuccess);
  } else {
    ASSERT_EQ(k.launch(src.get(), dst.get(), nullptr, nullptr, nullptr), cudaSuccess);
  }
  const std::vector<float> out = k.layout == Layout::InPlace ? src.read() : dst.read();
  const std::vector<float> pr = r.read(), pg = g.read(), pb = b.read(), pa = a.read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int i = y * kW + x, s = ((y + oy) * sw + x + ox) * k.stride;
      const float3 want = expected(make_float3(in[s], in[s + 1], in[s + 2]), k.gain, k.row, k.layout == Layout::Planes);
      const float3 clipped = expected(make_float3(in[s], in[s + 1], in[s + 2]), k.gain, kNoCompression, false);
      if (qv::colour::dot3(k.row, clipped) < 0.0f) ++noLuma;
      float3 got;
      float alpha = 1234.5f;
      if (k.layout == Layout::Planes) {
        got = make_float3(pr[i], pg[i], pb[i]);
        alpha = pa[i];
      } else {
        got = make_float3(out[i * k.stride], out[i * k.stride + 1], out[i * k.stride + 2]);
        if (k.stride == 4) alpha = out[i * 4 + 3];
      }
      EXPECT_TRUE(same(got.x, want.x) && same(got.y, want.y) && same(got.z, want.z))
          << k.name << " pixel " << x << "," << y << ": " << got.x << " " << got.y << " " << got.z << " for "
          << want.x << " " << want.y << " " << want.z;
      if (k.writesAlpha) {
        EXPECT_TRUE(sameBits(alpha, in[s + 3])) << k.name << " alpha of pixel " << i;
      } else if (k.layout == Layout::InPlace && k.stride == 4) {
        EXPECT_TRUE(sameBits(alpha, in[s + 3])) << k.name << " in place alpha";
      } else if (k.layout != Layout::InPlace && (k.layout == Layout::Planes || k.stride == 4)) {
        EXPECT_EQ(alpha, 1234.5f) << k.name << " wrote an alpha it has not got";
      }
    }
  if (k.row.z < 0.0f) EXPECT_GE(noLuma, 1) << k.name << ": no pixel of luma below 0";
  // nothing past the image, in any buffer
  const std::vector<float> image = k.layout == Layout::InPlace ? out : dst.read();
  for (std::size_t i = image.size() - kGuard; i < image.size(); ++i) EXPECT_EQ(image[i], 1234.5f) << k.name;
  for (const auto* plane : {&pr, &pg, &pb, &pa})
    for (int i = kN; i < kN + kGuard; ++i) EXPECT_EQ((*plane)[i], 1234.5f) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Kernels, SoftClipFamily, ::testing::ValuesIn(familyCases()),
                         [](const auto& info) { return info.param.name; });

TEST(SoftClipKernels, GainOfOneEqualsTheCropWithoutGain) {
  std::vector<float> in(kN * 4);
  for (int i = 0; i < kN * 4; ++i) in[i] = 0.05f * (i % 37) - 0.2f;
  DeviceBuffer src(in), plain(kN * 4), gained(kN * 4);
  ASSERT_EQ(qv::colour::Softclips_CropKernelRGBA(src.get(), kW, plain.get(), kW, kH, 0, 0, 4, 0, kHc, kHr, kSf, kSr),
            cudaSuccess);
  ASSERT_EQ(qv::colour::Softclips_CropKernelRGBA_lin_gam(src.get(), kW, gained.get(), kW, kH, 0, 0, 4, 0, kHc, kHr,
                                                          kSf, kSr, 1.0f),
            cudaSuccess);
  const auto a = plain.read(), b = gained.read();
  for (int i = 0; i < kN * 4; ++i) EXPECT_TRUE(sameBits(a[i], b[i])) << i;
}

}  // namespace
