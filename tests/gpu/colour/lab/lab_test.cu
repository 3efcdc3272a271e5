// The fixed-gamut CIE L*a*b* kernels on the cpu back-end: every way into
// L*a*b* of a linear working space, followed by every way back that the
// render pipelines take (these kernels' inverses, the colour-space kernels of
// the same input option, the LogC4 planes of the grain stage), returns the
// frame it read; black, white, the accumulator, the fourth float, and a
// working space the log-plane kernels do not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/lab.h"
#include "gpu/colour/lab_launch.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/soft_clip.h"
#include "gpu/colour/transfer.h"
#include "tests/gpu/colour/frames.h"
#include "tests/gpu/device_buffer.h"

namespace {

namespace qc = qv::colour;  // the launch functions
using qv::colour::logC4Decode;
using qv::colour::lumaRangeCompress;
using qv::colour::softClip;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::PlaneSet;
using qv::test::pixelOf;
using qv::test::setPixel;

constexpr int kW = 37, kH = 4, kN = kW * kH;  // one partial block column
constexpr float kHc = 0.6f, kHr = 3.0f, kSf = 0.8f, kSr = -0.5f;
// An L*a*b* pair alone; with the luma range pair or the LogC4 pair as well
// (each undoes the other to a few units of rounding).
constexpr float kPairTolerance = 1e-6f, kPairAndCurveTolerance = 2e-6f;

// Linear values in all combinations of five levels (the first 125 pixels),
// then black; the fourth float a ramp.
std::vector<float> linearFrame() {
  const float levels[5] = {0.0f, 0.02f, 0.18f, 0.6f, 1.0f};
  std::vector<float> v(kN * 4, 0.0f);
  for (int p = 0; p < kN; ++p) {
    if (p < 125) setPixel(v, p, 4, make_float3(levels[p / 25], levels[(p / 5) % 5], levels[p % 5]));
    v[p * 4 + 3] = 0.5f + 0.001f * p;
  }
  return v;
}

struct Space {
  int option;
  float3 luma;
  using Forward = cudaError_t (*)(float*, float*, int, int, int);
  using ForwardClip = cudaError_t (*)(float*, float*, int, int, int, float, float, float, float);
  using Inverse = cudaError_t (*)(float*, int, int, int);
  std::vector<std::pair<std::string, Forward>> plain;  // no soft clip, no compression
  Forward compress;
  ForwardClip softClip, softClipCompress;
  Inverse inverse, expand;
};

const std::vector<Space>& spaces() {
  static const std::vector<Space> s = {
      {0, qc::kLumaRec709Short, {{"rec709_LAB", qc::rec709_LAB}, {"Lin_rec709_LAB", qc::Lin_rec709_LAB}},
       qc::Lin_rec709_compress_LAB, qc::Lin_rec709_soft_clip_LAB, qc::Lin_rec709_soft_clip_compress_LAB,
       qc::LAB_Lin_rec709, qc::LAB_Lin_rec709_expand},
      {4, qc::kLumaAcesAp0, {{"ACES_AP0_LAB", qc::ACES_AP0_LAB}}, qc::Lin_ACES_AP0_compress_LAB,
       qc::Lin_ACES_AP0_soft_clip_LAB, qc::Lin_ACES_AP0_soft_clip_compress_LAB, qc::LAB_ACES_AP0,
       qc::expand_LAB_ACES_AP0},
      {5, qc::kLumaAcesAp1, {{"ACES_AP1_LAB", qc::ACES_AP1_LAB}}, qc::Lin_ACES_AP1_compress_LAB,
       qc::Lin_ACES_AP1_soft_clip_LAB, qc::Lin_ACES_AP1_soft_clip_compress_LAB, qc::LAB_ACES_AP1,
       qc::expand_LAB_ACES_AP1},
      {30, qc::kLumaRec2020Short, {{"rec2020_LAB", qc::rec2020_LAB}}, qc::Lin_rec2020_compress_LAB,
       qc::Lin_rec2020_soft_clip_LAB, qc::Lin_rec2020_soft_clip_compress_LAB, qc::LAB_Lin_rec2020,
       qc::LAB_Lin_rec2020_expand},
  };
  return s;
}

// A way into L*a*b* (in place, accumulator given) and what the frame should
// hold after a plain way back: the input, soft-clipped and compressed as the
// kernel does.
struct WayIn {
  std::string name;
  std::function<cudaError_t(float*, float*, int w, int h)> launch;
  std::function<float3(float3)> expected;  // after the plain way back
  bool compressed;
};

std::vector<WayIn> waysIn(const Space& s) {
  const float3 w = s.luma;
  const auto compress = [w](float3 c) { return lumaRangeCompress(c, qc::dot3(w, c)); };
  const auto clip = [](float3 c) { return softClip(c, kHc, kHr, kSf, kSr); };
  std::vector<WayIn> ways;
  for (const auto& [name, f] : s.plain) {
    ways.push_back({name, [f = f](float* i, float* a, int w, int h) { return f(i, a, w, h, 4); }, [](float3 c) { return c; }, false});
  }
  ways.push_back({"compress", [f = s.compress](float* i, float* a, int w, int h) { return f(i, a, w, h, 4); }, compress, true});
  ways.push_back({"soft clip", [f = s.softClip](float* i, float* a, int w, int h) { return f(i, a, w, h, 4, kHc, kHr, kSf, kSr); },
                  clip, false});
  ways.push_back({"soft clip, compress",
                  [f = s.softClipCompress](float* i, float* a, int w, int h) { return f(i, a, w, h, 4, kHc, kHr, kSf, kSr); },
                  [=](float3 c) { return compress(clip(c)); }, true});
  return ways;
}

// A way back from the L*a*b* frame (given the working space's option), giving
// the linear frame at four floats a pixel (the fourth NaN where it is not
// carried).
struct WayBack {
  std::string name;
  std::function<std::vector<float>(const Space&, DeviceBuffer& lab)> launch;
};

std::vector<float> fromPlanes(PlaneSet& planes) { return planes.interleaved(4); }

std::vector<WayBack> waysBack() {
  return {
      {"the space's inverse", [](const Space& s, DeviceBuffer& lab) { EXPECT_EQ(s.inverse(lab.get(), kW, kH, 4), cudaSuccess); return lab.read(); }},
      {"LAB_Linear_Colorspace", [](const Space& s, DeviceBuffer& lab) { EXPECT_EQ(qc::LAB_Linear_Colorspace(lab.get(), kW, kH, 4, s.option), cudaSuccess); return lab.read(); }},
      {"LAB_Colorspace", [](const Space& s, DeviceBuffer& lab) { EXPECT_EQ(qc::LAB_Colorspace(lab.get(), kW, kH, 4, s.option), cudaSuccess); return lab.read(); }},
      {"LAB_Linear_Colorspace_RGBA_Kernel", [](const Space& s, DeviceBuffer& lab) {
         PlaneSet p(kN);
         EXPECT_EQ(qc::LAB_Linear_Colorspace_RGBA_Kernel(lab.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4, s.option), cudaSuccess);
         return fromPlanes(p);
       }},
      {"LAB_Linear_Colorspace_RGB_Kernel", [](const Space& s, DeviceBuffer& lab) {
         PlaneSet p(kN);
         EXPECT_EQ(qc::LAB_Linear_Colorspace_RGB_Kernel(lab.get(), p.r.get(), p.g.get(), p.b.get(), kW, kH, 4, s.option), cudaSuccess);
         return fromPlanes(p);
       }},
      {"LAB_Colorspace_RGBA", [](const Space& s, DeviceBuffer& lab) {
         PlaneSet p(kN);
         EXPECT_EQ(qc::LAB_Colorspace_RGBA(lab.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4, s.option), cudaSuccess);
         return fromPlanes(p);
       }},
      // the grain stage decodes these planes with LogC4
      {"Lab_Linear_to_RGBA_log", [](const Space& s, DeviceBuffer& lab) {
         PlaneSet p(kN);
         EXPECT_EQ(qc::Lab_Linear_to_RGBA_log(lab.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4, s.option), cudaSuccess);
         std::vector<float> v = fromPlanes(p);
         for (int i = 0; i < kN; ++i) {
           const float3 c = pixelOf(v, i, 4);
           setPixel(v, i, 4, make_float3(logC4Decode(c.x), logC4Decode(c.y), logC4Decode(c.z)));
         }
         return v;
       }},
  };
}

// Within tolerance of the pixel's largest channel, or of 1 for pixels inside
// the unit cube; pixels not kept are skipped.
void expectFrame(const std::vector<float>& got, const std::vector<float>& want, float tolerance, bool alpha,
                 const std::string& what, const std::vector<bool>& keep = std::vector<bool>(kN, true)) {
  float worst = 0.0f;
  int worstPixel = -1;
  for (int p = 0; p < kN; ++p) {
    if (!keep[p]) continue;
    const float3 w = pixelOf(want, p, 4), g = pixelOf(got, p, 4);
    const float largest = std::max({std::fabs(w.x), std::fabs(w.y), std::fabs(w.z), 1.0f});
    const float err = std::max({std::fabs(g.x - w.x), std::fabs(g.y - w.y), std::fabs(g.z - w.z)}) / largest;
    if (!(err <= worst)) {
      worst = err;
      worstPixel = p;
    }
    if (alpha) EXPECT_EQ(got[p * 4 + 3], want[p * 4 + 3]) << what << " pixel " << p;
  }
  EXPECT_LE(worst, tolerance) << what << ", pixel " << worstPixel;
}

TEST(FixedGamutLab, EveryWayInAndBackReturnsTheFrame) {
  const std::vector<float> frame = linearFrame();
  for (const Space& s : spaces()) {
    for (const WayIn& in : waysIn(s)) {
      std::vector<float> want = frame;
      for (int p = 0; p < kN; ++p) setPixel(want, p, 4, in.expected(pixelOf(frame, p, 4)));
      for (const WayBack& back : waysBack()) {
        DeviceBuffer lab(frame), acc(kN * 4);
        ASSERT_EQ(in.launch(lab.get(), acc.get(), kW, kH), cudaSuccess);
        const bool alpha = back.name.find("_RGB_") == std::string::npos;
        const bool logC4 = back.name.find("_log") != std::string::npos;
        expectFrame(back.launch(s, lab), want, logC4 ? kPairAndCurveTolerance : kPairTolerance, alpha,
                    "option " + std::to_string(s.option) + ": " + in.name + " then " + back.name);
      }
      if (in.compressed) {  // the expanding inverse undoes the compression where the luma is above 0
        DeviceBuffer lab(frame), acc(kN * 4);
        ASSERT_EQ(in.launch(lab.get(), acc.get(), kW, kH), cudaSuccess);
        ASSERT_EQ(s.expand(lab.get(), kW, kH, 4), cudaSuccess);
        std::vector<float> uncompressed = frame;
        std::vector<bool> keep(kN);
        for (int p = 0; p < kN; ++p) {
          float3 c = pixelOf(frame, p, 4);
          if (in.name != "compress") c = softClip(c, kHc, kHr, kSf, kSr);
          setPixel(uncompressed, p, 4, c);
          keep[p] = qc::dot3(s.luma, c) > 0.0f;
        }
        expectFrame(lab.read(), uncompressed, kPairAndCurveTolerance, true,
                    "option " + std::to_string(s.option) + ": " + in.name + " then expand", keep);
      }
    }
  }
}

TEST(FixedGamutLab, BlackAndWhite) {
  for (const Space& s : spaces()) {
    for (const WayIn& in : waysIn(s)) {
      if (in.name.find("soft clip") != std::string::npos) continue;  // its shadow floor lifts black
      DeviceBuffer lab(std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}), acc(4);
      ASSERT_EQ(in.launch(lab.get(), acc.get(), 1, 1), cudaSuccess);
      const std::vector<float> v = lab.read();
      EXPECT_NEAR(v[0], 0.0f, 1e-6f) << s.option << " " << in.name;
      EXPECT_NEAR(v[1], 0.5f, 1e-6f) << s.option << " " << in.name;
      EXPECT_NEAR(v[2], 0.5f, 1e-6f) << s.option << " " << in.name;
    }
  }
  DeviceBuffer white(std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}), acc(4);
  ASSERT_EQ(qc::Lin_rec709_LAB(white.get(), acc.get(), 1, 1, 4), cudaSuccess);
  const std::vector<float> v = white.read();
  EXPECT_NEAR(v[0], 1.0f, 1e-6f);
  EXPECT_NEAR(v[1], 0.5f, 2e-5f);
  EXPECT_NEAR(v[2], 0.5f, 2e-5f);
}

// Luma at or below 0 leaves the compression black, and the expansion too.
TEST(FixedGamutLab, NonPositiveLumaComesBackBlack) {
  for (const Space& s : spaces()) {
    DeviceBuffer lab(std::vector<float>{-0.4f, 0.05f, 0.1f, 1.0f}), acc(4);
    ASSERT_EQ(s.compress(lab.get(), acc.get(), 1, 1, 4), cudaSuccess);
    ASSERT_EQ(s.expand(lab.get(), 1, 1, 4), cudaSuccess);
    const std::vector<float> v = lab.read();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], 0.0f, 1e-6f) << s.option;
  }
}

TEST(FixedGamutLab, ForwardKernelsClearOnlyTheAccumulatorsFirstFloat) {
  for (const Space& s : spaces()) {
    for (const WayIn& in : waysIn(s)) {
      std::vector<float> frame = linearFrame();
      DeviceBuffer lab(frame), acc(kN * 4 + 4);
      ASSERT_EQ(in.launch(lab.get(), acc.get(), kW, kH), cudaSuccess);
      const std::vector<float> a = acc.read(), v = lab.read();
      for (int p = 0; p < kN; ++p) {
        EXPECT_EQ(a[p * 4], 0.0f) << in.name << " pixel " << p;
        for (int k = 1; k < 4; ++k) EXPECT_TRUE(std::isnan(a[p * 4 + k])) << in.name << " pixel " << p;
        EXPECT_EQ(v[p * 4 + 3], frame[p * 4 + 3]) << in.name << " pixel " << p;
      }
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(a[kN * 4 + k])) << in.name << ": past the image";
    }
  }
}

TEST(FixedGamutLab, LogPlanesHoldLogC4Codes) {
  // Lab white: the working space's white, linear 1 in each channel
  DeviceBuffer lab(std::vector<float>{1.0f, 0.5f, 0.5f, 0.25f});
  PlaneSet p(1);
  ASSERT_EQ(qc::Lab_Linear_to_RGBA_log(lab.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), 1, 1, 4, 30), cudaSuccess);
  const std::vector<float> v = p.interleaved(4);
  // ARRI LogC4 of linear 1.0
  const float logC4OfOne = static_cast<float>((std::log2(2231.8264 + 64.0) - 6.0) * 0.06479542 + 0.092864126);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], logC4OfOne, 2e-4f) << k;  // white is (1, 1, 1) to 1e-3
  EXPECT_EQ(v[3], 0.25f);
}

// A working space the log-plane kernels do not know, or a pixel without a
// fourth float, leaves the planes as they were.
TEST(FixedGamutLab, LogPlanesWriteNothingTheyCannotConvert) {
  for (int space : {1, 2, 13, 46}) {
    DeviceBuffer lab(linearFrame());
    PlaneSet p(kN);
    ASSERT_EQ(qc::Lab_Linear_to_RGBA_log(lab.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4, space), cudaSuccess);
    ASSERT_EQ(qc::Lab_Linear_to_RGB_log(lab.get(), p.r.get(), p.g.get(), p.b.get(), kW, kH, 4, space), cudaSuccess);
    for (float x : p.interleaved(4)) EXPECT_TRUE(std::isnan(x)) << space;
  }
  DeviceBuffer lab(std::vector<float>(kN * 3, 0.5f));
  PlaneSet p(kN);
  ASSERT_EQ(qc::Lab_Linear_to_RGBA_log(lab.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 0), cudaSuccess);
  for (float x : p.a.read()) EXPECT_TRUE(std::isnan(x));
  for (float x : p.r.read()) EXPECT_FALSE(std::isnan(x));
}

}  // namespace
