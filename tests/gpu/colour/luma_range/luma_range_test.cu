// Luma range compression and expansion: the curve against its definition in
// double precision, the inverse over the working range, the black rules, and
// every kernel of the family on the cpu back-end (weight row, layout, alpha,
// crop window, gain, plane selection and launch bounds).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gpu/colour/layout.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/selector.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::colour::kLumaAcesAp0;
using qv::colour::kLumaAcesAp1;
using qv::colour::kLumaRec2020;
using qv::colour::kLumaRec2020Short;
using qv::colour::kLumaRec709;
using qv::colour::kLumaRec709Short;
using qv::colour::lumaCompressFactor;
using qv::colour::lumaExpandFactor;
using qv::test::DeviceBuffer;
using qv::test::kNaN;

// The curve as defined, in double precision.
double compressedLuma(double y) { return 0.1835167 * std::log(1.0 + 284.3578 * y) - 0.54576886; }

float compress1(float y) { return y * lumaCompressFactor(y); }
float expand1(float y) { return y * lumaExpandFactor(y); }

// ---- The curve -----------------------------------------------------------------

TEST(LumaRangeCurve, PassesLumaUpTo018AndMeetsTheLineThere) {
  for (float y : {1e-6f, 0.01f, 0.1f, 0.18f}) {
    EXPECT_EQ(lumaCompressFactor(y), 1.0f) << y;
    EXPECT_EQ(lumaExpandFactor(y), 1.0f) << y;
  }
  // Value and slope 1 at 0.18: just above it the curve moves by a few ulps.
  const float above = std::nextafter(0.18f, 1.0f);
  EXPECT_NEAR(compress1(above), above, 4 * 1.5e-8f);  // four ulps
  const float h = 1e-3f;
  EXPECT_NEAR((compress1(0.18f + h) - compress1(0.18f)) / h, 1.0f, 5e-3f);  // curvature -5.4 over h
  EXPECT_NEAR(compressedLuma(0.18), 0.18, 2e-7);
}

TEST(LumaRangeCurve, ValuesAgainstTheDefinition) {
  struct Case {
    float y, expected;
  };
  for (const Case& c : {Case{1.0f, 0.49179f}, Case{10.0f, 0.91377f}, Case{16.0f, 1.0f}, Case{469.8f, 1.62020f}}) {
    EXPECT_NEAR(compress1(c.y), c.expected, 1e-5f) << c.y;
    EXPECT_NEAR(compress1(c.y), compressedLuma(c.y), 2e-6) << c.y;
  }
  for (float y = 0.19f; y < 470.0f; y *= 1.37f) EXPECT_NEAR(compress1(y), compressedLuma(y), 2e-6 * compressedLuma(y)) << y;
}

// Worst relative error of expand(compress(pixel)) per channel, over luma
// [lo, hi]; the expansion recomputes the luma of the compressed pixel with the
// same row, as the kernels do.
double worstRoundTrip(float3 tint, double lo, double hi) {
  const float unit = qv::colour::dot3(kLumaRec709, tint);
  double worst = 0.0;
  for (double y = lo; y <= hi; y *= 1.001) {
    const float s = static_cast<float>(y) / unit;
    const float3 rgb{tint.x * s, tint.y * s, tint.z * s};
    const float3 c = qv::colour::lumaRangeCompress(rgb, qv::colour::dot3(kLumaRec709, rgb));
    const float3 e = qv::colour::lumaRangeExpand(c, qv::colour::dot3(kLumaRec709, c));
    for (auto [in, out] : {std::pair{rgb.x, e.x}, std::pair{rgb.y, e.y}, std::pair{rgb.z, e.z}}) {
      if (in != 0.0f) worst = std::fmax(worst, std::fabs(double(out) - in) / std::fabs(in));
    }
  }
  return worst;
}

TEST(LumaRangeCurve, ExpandAfterCompressIsTheIdentityOverTheWorkingRange) {
  // Expansion multiplies a relative error of the compressed luma Y' by
  // 5.449 Y' (up to 8.8 at 469.8), so the few single-precision roundings on
  // each side add up to a few 1e-6 at the top of the range.
  EXPECT_LT(worstRoundTrip(float3{1.0f, 1.0f, 1.0f}, 1e-3, 16.0), 2e-6);
  for (float3 tint : {float3{1.0f, 1.0f, 1.0f}, float3{1.6f, 0.7f, 0.2f}, float3{0.1f, 0.4f, 3.0f},
                      float3{2.0f, -0.3f, 0.5f}}) {
    EXPECT_LT(worstRoundTrip(tint, 1e-3, 469.8), 5e-6) << tint.x << " " << tint.y << " " << tint.z;
  }
  EXPECT_NEAR(expand1(1.0f), 16.0f, 16.0f * 2e-6f);
}

TEST(LumaRangeCurve, LumaAtOrBelowZeroOrNaNGivesBlack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float y : {0.0f, -0.0f, -1e-30f, -5.0f, nan}) {
    EXPECT_EQ(lumaCompressFactor(y), 0.0f) << y;
    EXPECT_EQ(lumaExpandFactor(y), 0.0f) << y;
  }
  // (0.5, -1, 0.5) has a negative Rec.709 luma: zeros, the middle one -0.
  const float3 p{0.5f, -1.0f, 0.5f};
  const float3 c = qv::colour::lumaRangeCompress(p, qv::colour::dot3(kLumaRec709, p));
  EXPECT_EQ(c.x, 0.0f);
  EXPECT_TRUE(c.y == 0.0f && std::signbit(c.y));
  EXPECT_EQ(c.z, 0.0f);
  // Pure blue has a negative ACES AP0 luma.
  const float3 blue{0.0f, 0.0f, 1.0f};
  EXPECT_EQ(qv::colour::dot3(kLumaAcesAp0, blue), -0.07213254f);
  EXPECT_EQ(qv::colour::lumaRangeCompress(blue, qv::colour::dot3(kLumaAcesAp0, blue)).z, 0.0f);
  // A NaN channel gives a NaN luma: the pixel is black all the same, both ways.
  const float3 withNaN{nan, 0.2f, -0.1f};
  for (const float3 out : {qv::colour::lumaRangeCompress(withNaN, nan), qv::colour::lumaRangeExpand(withNaN, nan)}) {
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_TRUE(out.z == 0.0f && std::signbit(out.z));
  }
  // An infinite luma makes the pixel NaN.
  EXPECT_TRUE(std::isnan(qv::colour::lumaRangeCompress(float3{inf, 1.0f, 1.0f}, inf).y));
}

// The grain planes' pair: a luma at or below 0 passes unchanged both ways,
// NaN still blacks the pixel, and every positive luma gets the factors of the
// pair above.
TEST(LumaRangeCurve, GrainPlanesPassLumaAtOrBelowZeroAndBlackNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float y : {0.0f, -0.0f, -1e-30f, -5.0f}) {
    EXPECT_EQ(qv::colour::grainPlaneCompressFactor(y), 1.0f) << y;
    EXPECT_EQ(qv::colour::grainPlaneExpandFactor(y), 1.0f) << y;
  }
  EXPECT_EQ(qv::colour::grainPlaneCompressFactor(nan), 0.0f);
  EXPECT_EQ(qv::colour::grainPlaneExpandFactor(nan), 0.0f);
  for (float y : {1e-30f, 0.05f, 0.18f, 0.1801f, 1.0f, 16.0f, 300.0f}) {
    EXPECT_EQ(qv::colour::grainPlaneCompressFactor(y), lumaCompressFactor(y)) << y;
    EXPECT_EQ(qv::colour::grainPlaneExpandFactor(y), lumaExpandFactor(y)) << y;
  }
  // (0.5, -1, 0.5), of negative Rec.709 luma, and pure blue, of negative
  // ACES AP0 luma, come back from the planes as they went in.
  const float3 p{0.5f, -1.0f, 0.5f}, blue{0.0f, 0.0f, 1.0f};
  for (const auto& [c, row] : {std::pair{p, kLumaRec709}, std::pair{blue, kLumaAcesAp0}}) {
    const float3 in = qv::colour::grainPlaneCompress(c, qv::colour::dot3(row, c));
    const float3 out = qv::colour::grainPlaneExpand(in, qv::colour::dot3(row, in));
    for (const float3 v : {in, out}) {
      EXPECT_EQ(v.x, c.x);
      EXPECT_EQ(v.y, c.y);
      EXPECT_EQ(v.z, c.z);
    }
  }
  // A NaN channel: black both ways, zeros with the channels' signs.
  const float3 withNaN{nan, 0.2f, -0.1f};
  for (const float3 out : {qv::colour::grainPlaneCompress(withNaN, nan), qv::colour::grainPlaneExpand(withNaN, nan)}) {
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_TRUE(out.z == 0.0f && std::signbit(out.z));
  }
}

TEST(LumaRangeCurve, NegativeChannelsWithPositiveLumaKeepTheirSigns) {
  const float3 p{4.0f, 2.0f, -1.0f};
  const float3 c = qv::colour::lumaRangeCompress(p, qv::colour::dot3(kLumaRec709, p));
  EXPECT_GT(c.x, 0.0f);
  EXPECT_GT(c.y, 0.0f);
  EXPECT_LT(c.z, 0.0f);
  EXPECT_NEAR(c.z / c.x, -0.25f, 1e-6f);
}

// The expansion is an exponential (a compressed luma of 2.6 expands past
// 65504, one of 16 past the largest float): an expanded pixel stays within
// what a half-float image stores, its chromaticity kept, and below that
// bound it is what the factor gives, bit for bit. Both pairs.
TEST(LumaRangeCurve, ExpansionStaysWithinTheHalfFloatRangeAndIsUnchangedBelowIt) {
  using qv::colour::kExpandedLimit;
  EXPECT_EQ(kExpandedLimit, 65504.0f);
  struct Side {
    const char* name;
    float (*factor)(float);
    float3 (*expand)(float3, float);
  };
  const Side sides[] = {{"luma range", lumaExpandFactor, qv::colour::lumaRangeExpand},
                        {"grain planes", qv::colour::grainPlaneExpandFactor, qv::colour::grainPlaneExpand}};
  const float3 tints[] = {{1.0f, 1.0f, 1.0f}, {1.6f, 0.7f, 0.2f}, {0.1f, 0.4f, 3.0f}, {2.0f, -0.3f, 0.5f}};
  int unchanged = 0, bounded = 0;
  for (const Side& side : sides)
    for (const float3 tint : tints)
      for (float y = 0.5f; y < 40.0f; y *= 1.05f) {
        const float unit = qv::colour::dot3(kLumaRec709, tint);
        const float3 c{tint.x * y / unit, tint.y * y / unit, tint.z * y / unit};
        const float luma = qv::colour::dot3(kLumaRec709, c);
        const float s = side.factor(luma);
        const float plain[3] = {c.x * s, c.y * s, c.z * s};
        const float3 e = side.expand(c, luma);
        const float in[3] = {c.x, c.y, c.z}, out[3] = {e.x, e.y, e.z};
        SCOPED_TRACE(testing::Message() << side.name << " (" << c.x << ", " << c.y << ", " << c.z << ")");
        bool within = true;
        for (int k = 0; k < 3; ++k) {
          ASSERT_TRUE(std::isfinite(out[k]) && std::fabs(out[k]) <= kExpandedLimit) << k << ": " << out[k];
          within = within && std::fabs(plain[k]) <= kExpandedLimit;
        }
        if (within) {
          ++unchanged;
          for (int k = 0; k < 3; ++k) ASSERT_EQ(out[k], plain[k]) << k;
          continue;
        }
        // Bounded: the largest channel at the limit, the others in proportion.
        ++bounded;
        int top = 0;
        for (int k = 1; k < 3; ++k)
          if (std::fabs(in[k]) > std::fabs(in[top])) top = k;
        EXPECT_NEAR(std::fabs(out[top]), kExpandedLimit, 0.01f);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k] / out[top], in[k] / in[top], 1e-6f) << k;
      }
  EXPECT_GT(unchanged, 100);
  EXPECT_GT(bounded, 100);

  // An infinite channel blacks the pixel rather than giving NaN; a grain
  // plane of no luma passes unchanged, within the bound.
  const float inf = std::numeric_limits<float>::infinity();
  for (const Side& side : sides) {
    const float3 e = side.expand(float3{inf, 1.0f, 1.0f}, inf);
    EXPECT_TRUE(e.x == 0.0f && e.y == 0.0f && e.z == 0.0f) << side.name;
  }
  const float3 wide{1e6f, -2e6f, 0.0f};
  const float3 g = qv::colour::grainPlaneExpand(wide, qv::colour::dot3(kLumaRec709, wide));
  EXPECT_NEAR(g.x, 32752.0f, 0.01f);
  EXPECT_EQ(g.y, -kExpandedLimit);
  EXPECT_EQ(g.z, 0.0f);
}

// A pixel that a step after the expansion scaled again (the grain's tone
// means) is held as the expansion holds it: within the limit it is left as
// it is, bit for bit (a NaN channel included); past it the largest finite
// channel is taken to the limit, the others in proportion; an infinite
// channel blacks the pixel.
TEST(LumaRangeCurve, BoundExpandedHoldsAScaledPixelWithinTheLimit) {
  using qv::colour::kExpandedLimit;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float3 in, out;
  };
  const Case cases[] = {
      {{65504.0f, -65504.0f, 1.0f}, {65504.0f, -65504.0f, 1.0f}},     // at the limit: unchanged
      {{nan, 70000.0f, 3.0f}, {nan, 65504.0f, 3.0f * 65504.0f / 70000.0f}},  // NaN kept, the rest scaled
      {{nan, 2.0f, -3.0f}, {nan, 2.0f, -3.0f}},
      {{131008.0f, 65504.0f, -1.0f}, {65504.0f, 32752.0f, -0.5f}},
      {{-1e9f, 2e8f, 0.0f}, {-65504.0f, 13100.8f, 0.0f}},
      {{1e38f, 3e38f, 1.0f}, {65504.0f / 3.0f, 65504.0f, 65504.0f / 3e38f}},
      {{inf, 1.0f, -1.0f}, {0.0f, 0.0f, -0.0f}},  // blacked, signs kept
  };
  for (const Case& c : cases) {
    const float3 b = qv::colour::boundExpanded(c.in);
    const float got[3] = {b.x, b.y, b.z}, want[3] = {c.out.x, c.out.y, c.out.z};
    SCOPED_TRACE(testing::Message() << "(" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")");
    for (int k = 0; k < 3; ++k) {
      if (std::isnan(want[k])) {
        EXPECT_TRUE(std::isnan(got[k])) << k;
        continue;
      }
      EXPECT_LE(std::fabs(got[k]), kExpandedLimit) << k;
      EXPECT_NEAR(got[k], want[k], 1e-6f * std::fabs(want[k])) << k;
      EXPECT_EQ(std::signbit(got[k]), std::signbit(want[k])) << k;
    }
  }
  // Within the limit: the same bits.
  for (const float3 in : {float3{1.0f, -0.0f, 65504.0f}, float3{-3e-39f, 12.5f, -65504.0f}}) {
    const float3 b = qv::colour::boundExpanded(in);
    EXPECT_TRUE(qv::test::sameBits(b.x, in.x) && qv::test::sameBits(b.y, in.y) && qv::test::sameBits(b.z, in.z));
  }
}

// ---- Kernels ------------------------------------------------------------------

// Test pixels: below the threshold, above it, saturated, with negative luma;
// linear ones for compression and compressed ones for expansion.
const std::vector<float3> kPixels = {{0.1f, 0.1f, 0.1f}, {2.0f, 0.5f, 0.1f}, {0.05f, 0.2f, 40.0f},
                                     {0.5f, -1.0f, 0.5f}, {300.0f, 200.0f, 400.0f}};
const std::vector<float3> kCompressedPixels = {{0.1f, 0.1f, 0.1f}, {0.9f, 0.5f, 0.1f}, {0.05f, 0.2f, 1.2f},
                                               {0.5f, -1.0f, 0.5f}, {1.6f, 1.5f, 1.7f}};

float alphaOf(size_t p) { return 0.25f + 0.1f * static_cast<float>(p); }

// Interleaved image of pixels repeated over width x height, stride channels.
std::vector<float> interleaved(int width, int height, int channels, const std::vector<float3>& pixels = kPixels) {
  std::vector<float> v(static_cast<size_t>(width) * height * channels);
  for (size_t p = 0; p < v.size() / channels; ++p) {
    const float3 c = pixels[p % pixels.size()];
    v[p * channels] = c.x;
    v[p * channels + 1] = c.y;
    v[p * channels + 2] = c.z;
    if (channels == 4) v[p * channels + 3] = alphaOf(p);
  }
  return v;
}

void expectPixel(const std::vector<float>& image, size_t i, float3 expected, const std::string& what) {
  const float got[3] = {image[i], image[i + 1], image[i + 2]};
  const float want[3] = {expected.x, expected.y, expected.z};
  for (int k = 0; k < 3; ++k) {
    ASSERT_NEAR(got[k], want[k], 4e-7f * std::fmax(1.0f, std::fabs(want[k]))) << what << " float " << i + k;
  }
}

float3 compressed(float3 rgb, float3 row) { return qv::colour::lumaRangeCompress(rgb, qv::colour::dot3(row, rgb)); }
float3 expanded(float3 rgb, float3 row) { return qv::colour::lumaRangeExpand(rgb, qv::colour::dot3(row, rgb)); }
// What the kernels into and out of the grain planes give: the same, except
// that a pixel of luma at or below 0 stays as it is.
float3 compressedIntoPlanes(float3 rgb, float3 row) {
  return qv::colour::dot3(row, rgb) <= 0.0f ? rgb : compressed(rgb, row);
}
float3 expandedOutOfPlanes(float3 rgb, float3 row) {
  return qv::colour::dot3(row, rgb) <= 0.0f ? rgb : expanded(rgb, row);
}

struct Member {
  std::string name;
  float3 row;  // the weight row the member must use
};

constexpr int kW = 35, kH = 33;  // partial blocks in both directions

TEST(LumaRangeKernels, InterleavedCompressWritesBothBuffers) {
  using Launch = std::function<cudaError_t(float*, float*, int, int)>;
  struct Case {
    Member member;
    int channels;
    Launch launch;
  };
  const Case cases[] = {
      {{"RGBA_rec709_compress", kLumaRec709}, 4, qv::colour::RGBA_rec709_compress},
      {{"RGBA_ACES_AP0_compress", kLumaAcesAp0}, 4, qv::colour::RGBA_ACES_AP0_compress},
      {{"RGBA_ACES_AP1_compress", kLumaAcesAp1}, 4, qv::colour::RGBA_ACES_AP1_compress},
      {{"RGBA_rec2020_compress", kLumaRec2020}, 4, qv::colour::RGBA_rec2020_compress},
      {{"RGB_rec709_compress", kLumaRec709}, 3, qv::colour::RGB_rec709_compress},
      {{"RGB_ACES_AP0_compress", kLumaAcesAp0}, 3, qv::colour::RGB_ACES_AP0_compress},
      {{"RGB_ACES_AP1_compress", kLumaAcesAp1}, 3, qv::colour::RGB_ACES_AP1_compress},
      {{"RGB_rec2020_compress", kLumaRec2020}, 3, qv::colour::RGB_rec2020_compress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member.name);
    const std::vector<float> source = interleaved(kW, kH, c.channels);
    DeviceBuffer image(source), out(source.size() + 8);  // NaN-filled, with room past the image
    ASSERT_EQ(c.launch(image.get(), out.get(), kW, kH), cudaSuccess);
    const std::vector<float> inPlace = image.read(), result = out.read();
    for (size_t p = 0; p < static_cast<size_t>(kW * kH); ++p) {
      const float3 expected = compressed(kPixels[p % kPixels.size()], c.member.row);
      expectPixel(result, p * c.channels, expected, "out");
      expectPixel(inPlace, p * c.channels, expected, "image");
      if (c.channels == 4) {
        ASSERT_EQ(result[p * 4 + 3], alphaOf(p));
        ASSERT_EQ(inPlace[p * 4 + 3], alphaOf(p));
      }
    }
    for (size_t i = source.size(); i < result.size(); ++i) ASSERT_TRUE(std::isnan(result[i])) << "past the image";
  }
}

TEST(LumaRangeKernels, InterleavedCompressIntoItselfIsTheSame) {
  const std::vector<float> source = interleaved(kW, kH, 4);
  DeviceBuffer image(source);
  ASSERT_EQ(qv::colour::RGBA_rec709_compress(image.get(), image.get(), kW, kH), cudaSuccess);
  const std::vector<float> result = image.read();
  for (size_t p = 0; p < static_cast<size_t>(kW * kH); ++p) {
    expectPixel(result, p * 4, compressed(kPixels[p % kPixels.size()], kLumaRec709), "in place");
    ASSERT_EQ(result[p * 4 + 3], alphaOf(p));
  }
}

TEST(LumaRangeKernels, ExpandSrgbUsesItsRowAndCopiesAlpha) {
  using Launch = std::function<cudaError_t(const float*, float*, int, int)>;
  const std::pair<Member, Launch> cases[] = {
      {{"RGBA_rec709_expand_sRGB", kLumaRec709Short}, qv::colour::RGBA_rec709_expand_sRGB},
      {{"RGBA_ACES_AP0_expand_sRGB", kLumaAcesAp0}, qv::colour::RGBA_ACES_AP0_expand_sRGB},
      {{"RGBA_ACES_AP1_expand_sRGB", kLumaAcesAp1}, qv::colour::RGBA_ACES_AP1_expand_sRGB},
      {{"RGBA_rec2020_expand_sRGB", kLumaRec2020Short}, qv::colour::RGBA_rec2020_expand_sRGB},
  };
  for (const auto& [member, launch] : cases) {
    SCOPED_TRACE(member.name);
    const std::vector<float> source = interleaved(kW, kH, 4, kCompressedPixels);
    DeviceBuffer src(source), dst(source.size());
    ASSERT_EQ(launch(src.get(), dst.get(), kW, kH), cudaSuccess);
    const std::vector<float> result = dst.read();
    for (size_t p = 0; p < static_cast<size_t>(kW * kH); ++p) {
      expectPixel(result, p * 4, expanded(kCompressedPixels[p % kCompressedPixels.size()], member.row), "dst");
      ASSERT_EQ(result[p * 4 + 3], alphaOf(p));
    }
    EXPECT_EQ(src.read(), source) << "source changed";
  }
}

TEST(LumaRangeKernels, CropCompressReadsTheWindowAndAppliesTheGain) {
  using Crop = std::function<cudaError_t(const float*, int, float*, int, int, int, int)>;
  using CropGain = std::function<cudaError_t(const float*, int, float*, int, int, int, int, float)>;
  struct Case {
    Member member;
    float gain;
    Crop crop;
    CropGain cropGain;
  };
  const Case cases[] = {
      {{"CropKernelRGBA_compress_rec709", kLumaRec709Short}, 1.0f, qv::colour::CropKernelRGBA_compress_rec709, {}},
      {{"CropKernelRGBA_compress_ACES_AP0", kLumaAcesAp0}, 1.0f, qv::colour::CropKernelRGBA_compress_ACES_AP0, {}},
      {{"CropKernelRGBA_compress_ACES_AP1", kLumaAcesAp1}, 1.0f, qv::colour::CropKernelRGBA_compress_ACES_AP1, {}},
      {{"CropKernelRGBA_compress_rec2020", kLumaRec2020Short}, 1.0f, qv::colour::CropKernelRGBA_compress_rec2020, {}},
      {{"CropKernelRGBA_compress_rec709_lin_gam", kLumaRec709}, 2.0f, {},
       qv::colour::CropKernelRGBA_compress_rec709_lin_gam},
      {{"CropKernelRGBA_compress_ACES_AP0_lin_gam", kLumaAcesAp0}, 0.5f, {},
       qv::colour::CropKernelRGBA_compress_ACES_AP0_lin_gam},
      {{"CropKernelRGBA_compress_ACES_AP1_lin_gam", kLumaAcesAp1}, 3.0f, {},
       qv::colour::CropKernelRGBA_compress_ACES_AP1_lin_gam},
      {{"CropKernelRGBA_compress_rec2020_lin_gam", kLumaRec2020}, 1.5f, {},
       qv::colour::CropKernelRGBA_compress_rec2020_lin_gam},
  };
  const int srcW = kW + 5, srcH = kH + 4, offX = 3, offY = 2;
  const std::vector<float> source = interleaved(srcW, srcH, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member.name);
    DeviceBuffer src(source), dst(static_cast<size_t>(kW) * kH * 4);
    const cudaError_t status = c.crop ? c.crop(src.get(), srcW, dst.get(), kW, kH, offX, offY)
                                      : c.cropGain(src.get(), srcW, dst.get(), kW, kH, offX, offY, c.gain);
    ASSERT_EQ(status, cudaSuccess);
    const std::vector<float> result = dst.read();
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const size_t s = static_cast<size_t>((y + offY) * srcW + x + offX);
        const float3 rgb = kPixels[s % kPixels.size()];
        const float3 expected = compressed(float3{rgb.x * c.gain, rgb.y * c.gain, rgb.z * c.gain}, c.member.row);
        const size_t d = static_cast<size_t>(y * kW + x) * 4;
        expectPixel(result, d, expected, "dst");
        ASSERT_EQ(result[d + 3], alphaOf(s)) << "alpha without gain";
      }
    }
  }
  // The gain applies before the luma: (0.05, 0.05, 0.05, 0.7) times 2 stays below 0.18.
  DeviceBuffer src(std::vector<float>{0.05f, 0.05f, 0.05f, 0.7f}), dst(4);
  ASSERT_EQ(qv::colour::CropKernelRGBA_compress_rec709_lin_gam(src.get(), 1, dst.get(), 1, 1, 0, 0, 2.0f), cudaSuccess);
  EXPECT_EQ(dst.read(), (std::vector<float>{0.1f, 0.1f, 0.1f, 0.7f}));
}

TEST(LumaRangeKernels, CompressToPlanes) {
  using Rgba = std::function<cudaError_t(const float*, float*, float*, float*, float*, int, int, int)>;
  using Rgb = std::function<cudaError_t(const float*, float*, float*, float*, int, int, int)>;
  struct Case {
    Member member;
    Rgba rgba;
    Rgb rgb;
  };
  const Case cases[] = {
      {{"Lin_rec709_compress_RGBA", kLumaRec709}, qv::colour::Lin_rec709_compress_RGBA, {}},
      {{"Lin_ACES_AP0_compress_RGBA", kLumaAcesAp0}, qv::colour::Lin_ACES_AP0_compress_RGBA, {}},
      {{"Lin_ACES_AP1_compress_RGBA", kLumaAcesAp1}, qv::colour::Lin_ACES_AP1_compress_RGBA, {}},
      {{"Lin_rec2020_compress_RGBA", kLumaRec2020}, qv::colour::Lin_rec2020_compress_RGBA, {}},
      {{"Lin_rec709_compress_RGB", kLumaRec709}, {}, qv::colour::Lin_rec709_compress_RGB},
      {{"Lin_ACES_AP0_compress_RGB", kLumaAcesAp0}, {}, qv::colour::Lin_ACES_AP0_compress_RGB},
      {{"Lin_ACES_AP1_compress_RGB", kLumaAcesAp1}, {}, qv::colour::Lin_ACES_AP1_compress_RGB},
      {{"Lin_rec2020_compress_RGB", kLumaRec2020Short}, {}, qv::colour::Lin_rec2020_compress_RGB},
  };
  const size_t n = static_cast<size_t>(kW) * kH;
  for (const Case& c : cases) {
    for (int channels : {4, 3}) {
      if (c.rgba && channels == 3) continue;  // the RGBA members read the fourth float
      SCOPED_TRACE(c.member.name + " stride " + std::to_string(channels));
      DeviceBuffer src(interleaved(kW, kH, channels)), r(n + 4), g(n + 4), b(n + 4), a(n + 4);
      const cudaError_t status = c.rgba ? c.rgba(src.get(), r.get(), g.get(), b.get(), a.get(), kW, kH, channels)
                                        : c.rgb(src.get(), r.get(), g.get(), b.get(), kW, kH, channels);
      ASSERT_EQ(status, cudaSuccess);
      const std::vector<float> pr = r.read(), pg = g.read(), pb = b.read(), pa = a.read();
      for (size_t p = 0; p < n; ++p) {
        const float3 expected = compressedIntoPlanes(kPixels[p % kPixels.size()], c.member.row);
        expectPixel(std::vector<float>{pr[p], pg[p], pb[p]}, 0, expected, "planes");
        if (c.rgba) {
          ASSERT_EQ(pa[p], alphaOf(p));
        } else {
          ASSERT_TRUE(std::isnan(pa[p]));
        }
      }
      for (size_t p = n; p < n + 4; ++p) ASSERT_TRUE(std::isnan(pr[p]) && std::isnan(pa[p])) << "past the plane";
    }
  }
}

// The row RGBA_expand_src and its twins use for an option: the working
// gamuts' rows for 0, 4, 5, 30, the option's own expand-side row otherwise.
float3 expandRowFor(int option) {
  switch (option) {
    case 0: return kLumaRec709;
    case 4: return kLumaAcesAp0;
    case 5: return kLumaAcesAp1;
    case 30: return kLumaRec2020;
    default: return qv::colour::gamutLuma(option, qv::colour::LumaSide::Expand);
  }
}

TEST(LumaRangeKernels, ExpandFromPlanesSelectsTheRowByOption) {
  const size_t n = static_cast<size_t>(kW) * kH;
  std::vector<float> r(n), g(n), b(n), a(n), y(n), co(n), cg(n);
  for (size_t p = 0; p < n; ++p) {
    const float3 c = kCompressedPixels[p % kCompressedPixels.size()];
    r[p] = c.x;
    g[p] = c.y;
    b[p] = c.z;
    a[p] = alphaOf(p);
    const float3 ycc = qv::colour::rgbToYCoCg(c.x, c.y, c.z);
    y[p] = ycc.x;
    co[p] = ycc.y;
    cg[p] = ycc.z;
  }
  DeviceBuffer pr(r), pg(g), pb(b), pa(a), py(y), pco(co), pcg(cg);
  for (int option = 0; option < qv::colour::kInputGamutCount; ++option) {
    for (int channels : {4, 3}) {
      SCOPED_TRACE("option " + std::to_string(option) + " stride " + std::to_string(channels));
      DeviceBuffer fromRgb(n * channels), fromYCoCg(n * channels);
      if (channels == 4) {
        ASSERT_EQ(qv::colour::RGBA_expand_src(fromRgb.get(), pr.get(), pg.get(), pb.get(), pa.get(), kW, kH, 4, option),
                  cudaSuccess);
        ASSERT_EQ(qv::colour::Y_RGBA_expand_src(fromYCoCg.get(), py.get(), pco.get(), pcg.get(), pa.get(), kW, kH, 4,
                                                option),
                  cudaSuccess);
      } else {
        ASSERT_EQ(qv::colour::RGB_expand_src(fromRgb.get(), pr.get(), pg.get(), pb.get(), kW, kH, 3, option),
                  cudaSuccess);
        ASSERT_EQ(qv::colour::Y_RGB_expand_src(fromYCoCg.get(), py.get(), pco.get(), pcg.get(), kW, kH, 3, option),
                  cudaSuccess);
      }
      const std::vector<float> direct = fromRgb.read(), viaYCoCg = fromYCoCg.read();
      for (size_t p = 0; p < n; ++p) {
        const float3 expected = expandedOutOfPlanes(kCompressedPixels[p % kCompressedPixels.size()], expandRowFor(option));
        expectPixel(direct, p * channels, expected, "RGB planes");
        // The YCoCg round trip is exact up to a few units of rounding, which
        // the expansion amplifies up to about ninefold.
        for (int k = 0; k < 3; ++k) {
          const float want = direct[p * channels + k];
          ASSERT_NEAR(viaYCoCg[p * channels + k], want, 1e-5f * std::fmax(1.0f, std::fabs(want))) << "YCoCg planes";
        }
        if (channels == 4) {
          ASSERT_EQ(direct[p * 4 + 3], alphaOf(p));
          ASSERT_EQ(viaYCoCg[p * 4 + 3], alphaOf(p));
        }
      }
    }
  }
}

TEST(LumaRangeKernels, EmptyImagesLaunchNothing) {
  DeviceBuffer image(std::vector<float>(8, 1.0f)), out(8);
  for (auto [w, h] : {std::pair{0, 2}, std::pair{2, 0}}) {
    EXPECT_NE(qv::colour::RGBA_rec709_compress(image.get(), out.get(), w, h), cudaSuccess);
    cudaGetLastError();
  }
  for (float v : out.read()) EXPECT_TRUE(std::isnan(v));
  for (float v : image.read()) EXPECT_EQ(v, 1.0f);
}

}  // namespace
