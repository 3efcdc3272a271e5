// Exposure and highlights/shadows kernels on the cpu back-end: the offset
// and gain with their clamps, the soft clip in four layouts, alpha, and
// three-float pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/soft_clip.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;
const float kInf = std::numeric_limits<float>::infinity();
constexpr float kGuard = 1234.5f;

// One RGBA pixel (and a guard float after it) through a launch.
std::vector<float> runPixel(std::vector<float> pixel,
                            const std::function<cudaError_t(const float*, float*)>& launch, bool inPlace) {
  pixel.push_back(kGuard);
  DeviceBuffer src(pixel), dst(pixel.size(), kGuard);
  EXPECT_EQ(launch(src.get(), inPlace ? src.get() : dst.get()), cudaSuccess);
  return inPlace ? src.read() : dst.read();
}

struct ExposureCase {
  std::string name;
  bool inPlace;
  std::function<cudaError_t(const float*, float*, int width, float amount, int channels)> launch;
};

const std::vector<ExposureCase>& logCases() {
  static const std::vector<ExposureCase> cases = {
      {"exposure_log", true,
       [](const float*, float* d, int w, float a, int c) { return qv::colour::exposure_log(d, w, 1, a, c); }},
      {"exposure_log_in_out", false,
       [](const float* s, float* d, int w, float a, int c) { return qv::colour::exposure_log_in_out(s, d, w, 1, a, c); }},
  };
  return cases;
}
const std::vector<ExposureCase>& linearCases() {
  static const std::vector<ExposureCase> cases = {
      {"exposure_linear_gamma", true,
       [](const float*, float* d, int w, float a, int c) { return qv::colour::exposure_linear_gamma(d, w, 1, a, c); }},
      {"exposure_linear_gamma_in_out", false,
       [](const float* s, float* d, int w, float a, int c) {
         return qv::colour::exposure_linear_gamma_in_out(s, d, w, 1, a, c);
       }},
  };
  return cases;
}

TEST(Exposure, LogOffsetClampsToTheCodeRange) {
  for (const ExposureCase& k : logCases()) {
    SCOPED_TRACE(k.name);
    const auto run = [&](std::vector<float> p, float amount) {
      return runPixel(p, [&](const float* s, float* d) { return k.launch(s, d, 1, amount, 4); }, k.inPlace);
    };
    auto out = run({0.9f, 0.5f, -0.3f, 0.25f}, 0.2f);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.7f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.25f);  // alpha kept (in place) or copied
    // an amount of 0 still clamps; NaN and -infinity give 0
    out = run({1.5f, kNaN, -kInf, -2.0f}, 0.0f);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], -2.0f);
    EXPECT_EQ(out[4], kGuard);
  }
}

TEST(Exposure, LinearGainClampsToTheLogC4Range) {
  for (const ExposureCase& k : linearCases()) {
    SCOPED_TRACE(k.name);
    const auto run = [&](std::vector<float> p, float amount) {
      return runPixel(p, [&](const float* s, float* d) { return k.launch(s, d, 1, amount, 4); }, k.inPlace);
    };
    auto out = run({200.0f, 0.5f, kNaN, 0.75f}, 4.0f);
    EXPECT_EQ(out[0], 469.8f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.75f);
    // a gain of 1 still clamps
    out = run({500.0f, -0.1f, kInf, 0.0f}, 1.0f);
    EXPECT_EQ(out[0], 469.8f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 469.8f);
    EXPECT_EQ(out[4], kGuard);
  }
}

// Three floats a pixel: the in/out kernels write no fourth float, which
// would be the next pixel's red and, at the last pixel, past the image.
TEST(Exposure, ThreeFloatPixelsStayInsideThemselves) {
  const std::vector<float> in = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, kGuard};
  for (bool log : {true, false})
    for (const ExposureCase& k : log ? logCases() : linearCases()) {
      DeviceBuffer src(in), dst(in.size(), kGuard);
      ASSERT_EQ(k.launch(src.get(), k.inPlace ? src.get() : dst.get(), 2, 0.25f, 3), cudaSuccess);
      const auto got = k.inPlace ? src.read() : dst.read();
      for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], log ? in[i] + 0.25f : in[i] * 0.25f) << k.name << " " << i;
      EXPECT_EQ(got[6], kGuard) << k.name;
    }
}

// ---------------------------------------------------------------------------
// Highlights/shadows.

constexpr int kW = 33, kH = 3, kN = kW * kH;
constexpr float kHc = 0.5f, kHr = 6.0f, kSf = 1.5f, kSr = -1.5f;

std::vector<float> image(int channels) {
  std::vector<float> v(kN * channels + 4, kGuard);
  for (int i = 0; i < kN; ++i) {
    v[i * channels] = -0.6f + 0.05f * i;
    v[i * channels + 1] = 0.002f * i * i;
    v[i * channels + 2] = i == 7 ? kNaN : 0.3f;
    if (channels == 4) v[i * 4 + 3] = 0.01f * i;
  }
  return v;
}

float3 clipped(const std::vector<float>& v, int i, int channels) {
  return qv::colour::softClip(make_float3(v[i * channels], v[i * channels + 1], v[i * channels + 2]), kHc, kHr, kSf,
                              kSr);
}

bool same(float a, float b) { return sameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

TEST(HighlightsShadows, InterleavedKernelsApplyTheSoftClip) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const std::vector<float> in = image(channels);
    DeviceBuffer inPlace(in), src(in), dst(in.size(), kGuard);
    ASSERT_EQ(qv::colour::highlights_shadows_Kernel(inPlace.get(), kW, kH, channels, 11, kHc, kHr, kSf, kSr),
              cudaSuccess);
    ASSERT_EQ(qv::colour::highlights_shadows_Kernel_in_out(src.get(), dst.get(), kW, kH, channels, 11, kHc, kHr, kSf,
                                                           kSr),
              cudaSuccess);
    const auto a = inPlace.read(), b = dst.read();
    for (int i = 0; i < kN; ++i) {
      const float3 want = clipped(in, i, channels);
      for (const auto* out : {&a, &b}) {
        EXPECT_TRUE(same((*out)[i * channels], want.x)) << i;
        EXPECT_TRUE(same((*out)[i * channels + 1], want.y)) << i;
        EXPECT_TRUE(same((*out)[i * channels + 2], want.z)) << i;
        if (channels == 4) EXPECT_EQ((*out)[i * 4 + 3], in[i * 4 + 3]) << "alpha of pixel " << i;
      }
    }
    for (std::size_t i = kN * channels; i < in.size(); ++i) {
      EXPECT_EQ(a[i], kGuard);
      EXPECT_EQ(b[i], kGuard);
    }
  }
}

TEST(HighlightsShadows, PlanarKernelsSplitTheClippedImage) {
  const std::vector<float> in = image(4);
  DeviceBuffer src(in), r(kN + 1, kGuard), g(kN + 1, kGuard), b(kN + 1, kGuard), a(kN + 1, kGuard);
  DeviceBuffer r3(kN + 1, kGuard), g3(kN + 1, kGuard), b3(kN + 1, kGuard);
  ASSERT_EQ(qv::colour::highlights_shadows_Kernel_RGBA(src.get(), r.get(), g.get(), b.get(), a.get(), kW, kH, 4, 0,
                                                       kHc, kHr, kSf, kSr),
            cudaSuccess);
  ASSERT_EQ(qv::colour::highlights_shadows_Kernel_RGB(src.get(), r3.get(), g3.get(), b3.get(), kW, kH, 4, 0, kHc, kHr,
                                                      kSf, kSr),
            cudaSuccess);
  const auto pr = r.read(), pg = g.read(), pb = b.read(), pa = a.read(), pr3 = r3.read(), pb3 = b3.read();
  for (int i = 0; i < kN; ++i) {
    const float3 want = clipped(in, i, 4);
    EXPECT_TRUE(same(pr[i], want.x) && same(pg[i], want.y) && same(pb[i], want.z)) << i;
    EXPECT_TRUE(same(pr3[i], want.x) && same(pb3[i], want.z)) << i;
    EXPECT_EQ(pa[i], in[i * 4 + 3]);
  }
  for (const auto* plane : {&pr, &pg, &pb, &pa, &pr3, &pb3}) EXPECT_EQ((*plane)[kN], kGuard);
}

TEST(HighlightsShadows, NeutralControlsChangeNothingButTheRoundingOfTheComplement) {
  std::vector<float> in = image(4);
  in[0] = 1e-9f;
  DeviceBuffer imageBuffer(in);
  ASSERT_EQ(qv::colour::highlights_shadows_Kernel(imageBuffer.get(), kW, kH, 4, 0, 1.0f, 1.0f, 0.0f, 0.0f),
            cudaSuccess);
  const auto out = imageBuffer.read();
  EXPECT_EQ(out[0], 0.0f);  // 1 - (1 - 1e-9)
  for (int i = 1; i < kN * 4; ++i) {
    if (std::isnan(in[i])) {
      EXPECT_TRUE(std::isnan(out[i]));
    } else {
      EXPECT_NEAR(out[i], in[i], 6e-8f) << i;  // half a unit of rounding at 1
    }
  }
}

}  // namespace
