// Luminance grain on range-compressed linear light (gpu/grain/luma.h): the
// part of a luma above the grain's domain passes the grain, a channel darker
// than the luma takes its share of the change, and everything else is the
// merge's as it was, bit for bit; the kernels on the cpu back-end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "gpu/colour/layout.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/common/geometry.h"
#include "gpu/grain/luma.h"
#include "gpu/grain/luma_launch.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::colour::rgbToYCoCg;
using qv::colour::yCoCgToRgb;
using qv::grain::LumaPlanes;
using qv::grain::lumaGrainInLinearLight;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;

// The R, G and B a merge makes of a pixel's planes.
float3 merged(const LumaPlanes& p) { return yCoCgToRgb(p.y, p.co, p.cg); }

// The planes left as the grain left them (the luma possibly carried): every
// grey, a pixel of no luma, one the grain did not change, values not finite.
TEST(LumaGrain, WhatTheMergeTakesAsItWas) {
  const struct {
    const char* name;
    float before, grained, co, cg;
  } cases[] = {
      {"grey", 0.4f, 0.15f, 0.0f, 0.0f},
      {"grey, grained to 0", 0.02f, 0.0f, 0.0f, 0.0f},
      {"no luma", -0.01f, 0.0f, 0.03f, -0.02f},
      {"luma 0", 0.0f, 0.05f, 0.03f, -0.02f},
      {"unchanged", 0.3f, 0.3f, 0.2f, -0.05f},
      {"luma NaN", kNaN, 0.2f, 0.1f, 0.1f},
      {"chroma NaN", 0.3f, 0.2f, kNaN, 0.1f},
      {"chroma infinite", 0.3f, 0.2f, 0.1f, INFINITY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LumaPlanes p = lumaGrainInLinearLight(c.before, c.grained, c.co, c.cg, 1.0f);
    EXPECT_TRUE(sameBits(p.y, c.grained));
    EXPECT_TRUE(sameBits(p.co, c.co));
    EXPECT_TRUE(sameBits(p.cg, c.cg));
  }
}

// The part of a luma above 1 passes the grain at the grain's strength: a
// grey highlight of 3 grained to 1 comes back at 3 at full strength, 2.2 at
// 0.6; at or below 1 the grained luma is kept.
TEST(LumaGrain, TheLumaAboveTheDomainPassesTheGrain) {
  EXPECT_FLOAT_EQ(lumaGrainInLinearLight(3.0f, 1.0f, 0.0f, 0.0f, 1.0f).y, 3.0f);
  EXPECT_FLOAT_EQ(lumaGrainInLinearLight(3.0f, 1.0f, 0.0f, 0.0f, 0.6f).y, 2.2f);
  EXPECT_FLOAT_EQ(lumaGrainInLinearLight(1.5f, 0.9f, 0.0f, 0.0f, 1.0f).y, 1.4f);
  for (const float before : {1.0f, 0.7f, 0.0f, -0.2f})
    EXPECT_TRUE(sameBits(lumaGrainInLinearLight(before, 0.8f, 0.0f, 0.0f, 1.0f).y, 0.8f)) << before;
  EXPECT_TRUE(sameBits(qv::grain::lumaPastTheGrain(kNaN, 0.8f, 1.0f), 0.8f));
}

// Saturated colours and mild ones, grained up and down: every channel as
// bright as the luma or brighter takes the whole change, a darker one the
// part its light is of the luma's, one at or below black none. A picture
// without light below black keeps none after the grain (the change added to
// every channel took the orange highlight grained to 0.55 to green and blue
// of -0.46 and -0.49); a highlight keeps its level.
TEST(LumaGrain, AChannelDarkerThanTheLumaTakesItsShare) {
  const struct {
    float rgb[3];
    float grained;  // the grained luma (before the highlight's part passes)
  } cases[] = {
      {{4.1f, 0.027f, 0.0f}, 1.0f},   // an orange highlight above the domain
      {{4.1f, 0.027f, 0.0f}, 0.55f},
      {{0.9f, 0.1f, 0.05f}, 0.0f},    // a red grained to black
      {{0.9f, 0.1f, 0.05f}, 0.8f},
      {{0.5f, 0.35f, 0.25f}, 0.2f},   // a skin tone
      {{0.02f, 0.05f, 0.6f}, 0.1f},   // a blue
      {{0.3f, -0.02f, 0.1f}, 0.05f},  // light below black in a channel
  };
  for (const auto& c : cases)
    for (const float strength : {1.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << c.rgb[0] << ", " << c.rgb[1] << ", " << c.rgb[2] << " grained to "
                                      << c.grained << ", strength " << strength);
      const float3 ycc = rgbToYCoCg(c.rgb[0], c.rgb[1], c.rgb[2]);
      const float y = ycc.x > 1.0f ? c.grained + strength * (ycc.x - 1.0f) : c.grained;
      const float3 out = merged(lumaGrainInLinearLight(ycc.x, c.grained, ycc.y, ycc.z, strength));
      const float got[3] = {out.x, out.y, out.z};
      const float3 in = yCoCgToRgb(ycc.x, ycc.y, ycc.z);
      const float before[3] = {in.x, in.y, in.z};
      for (int k = 0; k < 3; ++k) {
        const double share = std::fmin(1.0, std::fmax(0.0, double(before[k]) / ycc.x));
        const double want = before[k] + (double(y) - ycc.x) * share;
        EXPECT_NEAR(got[k], want, 2e-6 * std::fmax(1.0, std::fabs(want))) << "channel " << k;
        if (before[k] >= 0.0f) EXPECT_GE(got[k], -1e-6f) << "channel " << k;
      }
    }
}

// The kernels: the luma before the grain is the luma split's, bit for bit;
// the planes after it are lumaGrainInLinearLight's, pixel by pixel, and a
// grey's are untouched.
TEST(LumaGrain, KernelsTakeTheSplitsLumaAndWriteEveryPixel) {
  constexpr int w = 7, h = 5, n = w * h;
  std::vector<float> rgb(3 * n);
  for (int i = 0; i < n; ++i) {
    rgb[i] = 0.05f + 0.6f * float(i % 5);
    rgb[n + i] = i % 3 == 0 ? rgb[i] : 0.02f * float(i % 4);
    rgb[2 * n + i] = i % 3 == 0 ? rgb[i] : 0.4f - 0.1f * float(i % 6);
  }
  DeviceBuffer planes(rgb), before(n);
  float* const p[3] = {planes.get(), planes.get() + n, planes.get() + 2 * n};
  ASSERT_EQ(qv::grain::grain_luma_before(p[0], p[1], p[2], before.get(), w, h), cudaSuccess);
  ASSERT_EQ(qv::launchPixels(RGB_RGB_Kernel_Y, w, h, w, h, p[0], p[1], p[2]), cudaSuccess);
  std::vector<float> split = planes.read();
  const std::vector<float> luma = before.read();
  for (int i = 0; i < n; ++i) ASSERT_TRUE(sameBits(luma[i], split[i])) << i;
  // The grain: every luma moved, some past the domain's top.
  for (int i = 0; i < n; ++i) split[i] = float(i % 4) * 0.3f;
  planes.write(split);
  ASSERT_EQ(qv::grain::grain_luma_linear(p[0], p[1], p[2], before.get(), w, h, 0.8f), cudaSuccess);
  const std::vector<float> out = planes.read();
  for (int i = 0; i < n; ++i) {
    const LumaPlanes want = lumaGrainInLinearLight(luma[i], split[i], split[n + i], split[2 * n + i], 0.8f);
    EXPECT_TRUE(sameBits(out[i], want.y) && sameBits(out[n + i], want.co) && sameBits(out[2 * n + i], want.cg)) << i;
    if (i % 3 == 0) EXPECT_TRUE(sameBits(out[n + i], split[n + i]) && sameBits(out[2 * n + i], split[2 * n + i])) << i;
  }
}

}  // namespace
