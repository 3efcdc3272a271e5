// The halation stage on the cpu back-end: what it leaves when the glow has
// no effect, the glow itself, its launches, its sizes and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/encodings.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/develop.h"
#include "gpu/film/halation.h"
#include "gpu/film/halation_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/blur/reference_gaussian.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::ExecutionMode;
using qv::test::kNaN;
using qv::test::sameBits;

// The parameters' defaults: amounts 1, 0.15, 0.07, blends 0.3 (b = 0.7),
// saturation 1, breadth 0.25 (halationBreadth 0.125).
qv::RenderSettings halationSettings(int width, int height, int inputGamut) {
  qv::RenderSettings s{};
  s.inputGamut = inputGamut;
  s.frameWidth = width;
  s.frameHeight = height;
  s.targetWidth = width;
  s.targetHeight = height;
  s.halationBreadth = 0.125f;
  s.halationSaturation = 1.0f;
  s.halationCyanRed = 1.0f;
  s.halationMagentaGreen = 0.15f;
  s.halationYellowBlue = 0.07f;
  s.halationBlendR = s.halationBlendG = s.halationBlendB = 0.7f;
  return s;
}

struct Result {
  std::vector<float> image, second;
};

Result halate(const std::vector<float>& frame, int channels, const qv::RenderSettings& s, int sizeSelector = 1) {
  DeviceBuffer image(frame), second(frame.size(), -3.0f);
  qv::film::launch_halation(image.get(), second.get(), sizeSelector, channels, s);
  return {image.read(), second.read()};
}

// A frame of w x h pixels whose R, G, B follow a pattern in [lo, hi] and
// whose fourth float (with four channels) is 0.5.
std::vector<float> patternFrame(int w, int h, int channels, float lo, float hi) {
  std::vector<float> frame(static_cast<size_t>(w) * h * channels);
  for (int i = 0; i < w * h; ++i) {
    for (int c = 0; c < 3; ++c) frame[i * channels + c] = lo + (hi - lo) * static_cast<float>((i * 7 + c * 5) % 13) / 12.0f;
    if (channels == 4) frame[i * channels + 3] = 0.5f;
  }
  return frame;
}

// With no glow (all amounts 0, or all blends 1.0, that is b = 0), the frame
// leaves as the input conversion, the clamp and the output conversion make
// it, whatever the blur did; both buffers hold it and the fourth float is
// never written.
TEST(Halation, WithoutGlowTheFrameMakesTheRoundTripOnly) {
  struct Case {
    std::string what;
    int inputGamut;
    float lo, hi;
    bool amountsZero;  // else blends 0
  };
  const Case cases[] = {
      {"LogC4, amounts 0", 47, 0.1f, 0.9f, true},    {"LogC4, no blend", 47, 0.1f, 0.9f, false},
      {"Rec.709 linear", 0, 0.0f, 8.0f, true},       {"F-Log2", 13, 0.1f, 0.9f, true},
      {"S-Log3", 20, 0.1f, 0.9f, false},             {"ADX", 9, 0.1f, 0.9f, true},
      {"gamma 2.4", 34, 0.05f, 0.95f, true},         {"Rec.709 out of range", 0, -2.0f, 900.0f, true},
  };
  const int w = 9, h = 5;
  for (const Case& c : cases) {
    for (int channels : {3, 4}) {
      SCOPED_TRACE(c.what + ", " + std::to_string(channels) + " channels");
      qv::RenderSettings s = halationSettings(w, h, c.inputGamut);
      if (c.amountsZero)
        s.halationCyanRed = s.halationMagentaGreen = s.halationYellowBlue = 0.0f;
      else
        s.halationBlendR = s.halationBlendG = s.halationBlendB = 0.0f;
      s.halationSaturation = 0.5f;  // acts on the glow only
      const std::vector<float> frame = patternFrame(w, h, channels, c.lo, c.hi);
      const Result r = halate(frame, channels, s);
      for (int i = 0; i < w * h; ++i) {
        const float* in = &frame[i * channels];
        const float3 want = qv::film::halationOutput(
            qv::film::filmInputToClampedAWG4(make_float3(in[0], in[1], in[2]), c.inputGamut), c.inputGamut);
        const float wants[3] = {want.x, want.y, want.z};
        for (int k = 0; k < 3; ++k) {
          ASSERT_NEAR(r.image[i * channels + k], wants[k], 1e-6f * std::max(1.0f, std::fabs(wants[k])))
              << "pixel " << i << " channel " << k;
          ASSERT_TRUE(sameBits(r.second[i * channels + k], r.image[i * channels + k])) << "pixel " << i;
        }
        if (channels == 4) {
          ASSERT_EQ(r.image[i * 4 + 3], 0.5f);
          ASSERT_EQ(r.second[i * 4 + 3], -3.0f) << "the second buffer's fourth float is never written";
        }
      }
    }
  }
}

// The glow against a double-precision model of the four scales (each
// blurring what the previous one left, sigma doubling from 1.6 x breadth,
// weights halving from 0.5), mixed and encoded by the pixel maths.
TEST(Halation, GlowFollowsTheFourScaleCascade) {
  const int w = 16, h = 12;
  for (int channels : {3, 4}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    std::vector<float> frame = patternFrame(w, h, channels, 0.1f, 0.5f);
    for (int k = 0; k < 3; ++k) frame[(5 * w + 9) * channels + k] = 0.95f;  // one highlight
    qv::RenderSettings s = halationSettings(w, h, 47);
    s.halationBreadth = 0.7f;
    s.halationSaturation = 0.4f;
    const Result r = halate(frame, channels, s);

    std::vector<std::vector<double>> glow(3, std::vector<double>(w * h));
    std::vector<float3> light(w * h);
    for (int i = 0; i < w * h; ++i) {
      const float* p = &frame[i * channels];
      light[i] = qv::film::filmInputToClampedAWG4(make_float3(p[0], p[1], p[2]), 47);
      glow[0][i] = light[i].x;
      glow[1][i] = light[i].y;
      glow[2][i] = light[i].z;
    }
    double sigma = 1.6 * s.halationBreadth;
    for (double weight : {0.5, 0.25, 0.125, 0.0625}) {
      for (auto& plane : glow) {
        const std::vector<double> blurred = reference::blurPlane(plane, w, h, sigma);
        for (int i = 0; i < w * h; ++i) plane[i] = blurred[i] + (plane[i] - blurred[i]) * weight;
      }
      sigma *= 2.0;
    }
    for (int i = 0; i < w * h; ++i) {
      const float3 g = make_float3(static_cast<float>(glow[0][i]), static_cast<float>(glow[1][i]),
                                   static_cast<float>(glow[2][i]));
      const float3 want = qv::film::halationPixel(
          g, light[i], make_float3(s.halationCyanRed, s.halationMagentaGreen, s.halationYellowBlue),
          make_float3(s.halationBlendR, s.halationBlendG, s.halationBlendB), s.halationSaturation, 47);
      const float wants[3] = {want.x, want.y, want.z};
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(r.image[i * channels + k], wants[k], 2e-5f) << "pixel " << i << " " << k;
    }
  }
}

// The pixel kernels give the host maths' bits for every input encoding
// (on the cpu back-end they may run a build for wider processors, which
// must round alike): halation_init's clamped AWG4 in both buffers, and
// halation_linear's mix and encode from them.
TEST(Halation, PixelKernelsGiveTheHostMathsBitsForEveryEncoding) {
  const int w = 13, h = 3, channels = 4;
  std::vector<float> frame(static_cast<size_t>(w) * h * channels);
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < channels; ++k) frame[i * channels + k] = -0.3f + 0.047f * static_cast<float>((i * 5 + k * 3) % 41);
  frame[5 * channels] = 300.0f;
  const float3 amount = make_float3(1.0f, 0.15f, 0.07f), blend = make_float3(0.7f, 0.4f, 1.0f);
  for (int gamut = 0; gamut < qv::colour::kInputGamutCount; ++gamut) {
    SCOPED_TRACE("input " + std::to_string(gamut));
    DeviceBuffer image(frame), second(frame.size(), -3.0f), copy(frame.size());
    ASSERT_EQ(qv::film::halation_init(image.get(), copy.get(), w, h, channels, gamut), cudaSuccess);
    const std::vector<float> init = image.read(), kept = copy.read();
    // A glow unlike the light: the light scaled per pixel.
    std::vector<float> glow = init;
    for (size_t i = 0; i < glow.size(); ++i) glow[i] *= 0.5f + 0.01f * static_cast<float>(i % 7);
    image.write(glow);
    ASSERT_EQ(qv::film::halation_linear(image.get(), second.get(), copy.get(), w, h, amount.x, amount.y, amount.z,
                                        blend.x, blend.y, blend.z, 0.6f, gamut, channels),
              cudaSuccess);
    const std::vector<float> out = image.read(), outSecond = second.read();
    for (int i = 0; i < w * h; ++i) {
      const float* in = &frame[i * channels];
      const float3 light = qv::film::filmInputToClampedAWG4(make_float3(in[0], in[1], in[2]), gamut);
      const float3 g = make_float3(glow[i * channels], glow[i * channels + 1], glow[i * channels + 2]);
      const float3 want = qv::film::halationPixel(g, light, amount, blend, 0.6f, gamut);
      const float lights[3] = {light.x, light.y, light.z}, wants[3] = {want.x, want.y, want.z};
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(sameBits(init[i * channels + k], lights[k])) << "pixel " << i << " channel " << k;
        ASSERT_TRUE(sameBits(kept[i * channels + k], lights[k])) << "pixel " << i << " channel " << k;
        ASSERT_TRUE(sameBits(out[i * channels + k], wants[k])) << "pixel " << i << " channel " << k;
        ASSERT_TRUE(sameBits(outSecond[i * channels + k], wants[k])) << "pixel " << i << " channel " << k;
      }
    }
  }
}

// The stage's fused blur passes against the same glow built from the
// separable blur (columns, transpose, columns, transpose) of each channel
// and FrequencySharpenHalation: the same bits, image and second buffer, at
// sizes that cut the column pass's runs short and need more than one block
// of them; the second buffer's fourth float untouched.
TEST(Halation, EqualsTheSeparableBlurAndTheScaleKernelComposed) {
  struct Case {
    int w, h, channels;
  };
  for (const Case& c : {Case{37, 35, 4}, Case{133, 9, 3}, Case{1, 6, 4}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " channels " + std::to_string(c.channels));
    std::vector<float> frame = patternFrame(c.w, c.h, c.channels, 0.05f, 1.0f);
    for (int k = 0; k < 3; ++k) frame[(c.h / 2 * c.w + c.w / 3) * c.channels + k] = 1.0f;
    qv::RenderSettings s = halationSettings(c.w, c.h, 47);
    s.halationBreadth = 0.6f;
    s.halationSaturation = 0.7f;
    const Result fused = halate(frame, c.channels, s);

    const size_t pixels = static_cast<size_t>(c.w) * c.h;
    DeviceBuffer image(frame), second(frame.size(), -3.0f), copy(frame.size()), scratch(pixels);
    ASSERT_EQ(qv::film::halation_init(image.get(), copy.get(), c.w, c.h, c.channels, s.inputGamut), cudaSuccess);
    float sigma = 4.0f * (0.4f * s.halationBreadth);
    for (float weight : {0.5f, 0.25f, 0.125f, 0.0625f}) {
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(qv::film::launchGaussianBlur(image.get() + k, second.get() + k, scratch.get(), c.w, c.h, c.channels,
                                               sigma),
                  cudaSuccess);
      ASSERT_EQ(qv::film::FrequencySharpenHalation(image.get(), second.get(), c.w, c.h, weight, c.channels),
                cudaSuccess);
      sigma *= 2.0f;
    }
    ASSERT_EQ(qv::film::halation_linear(image.get(), second.get(), copy.get(), c.w, c.h, s.halationCyanRed,
                                        s.halationMagentaGreen, s.halationYellowBlue, s.halationBlendR,
                                        s.halationBlendG, s.halationBlendB, s.halationSaturation, s.inputGamut,
                                        c.channels),
              cudaSuccess);
    const std::vector<float> composedImage = image.read(), composedSecond = second.read();
    for (size_t i = 0; i < frame.size(); ++i) {
      ASSERT_TRUE(sameBits(fused.image[i], composedImage[i])) << i;
      if (c.channels == 4 && i % 4 == 3)
        ASSERT_EQ(fused.second[i], -3.0f) << i;
      else
        ASSERT_TRUE(sameBits(fused.second[i], composedSecond[i])) << i;
    }
  }
}

// A constant frame blurs to itself, so the glow equals the light and the mix
// changes nothing, at the frame's edges too; a saturation of 0.9999 acts on
// the (non-grey) glow and changes the result, 1.0 is skipped.
TEST(Halation, AConstantFrameIsUnchangedByTheMix) {
  const int w = 37, h = 6, channels = 4;
  std::vector<float> frame(w * h * channels);
  for (int i = 0; i < w * h; ++i) {
    frame[i * 4 + 0] = 0.62f;
    frame[i * 4 + 1] = 0.35f;
    frame[i * 4 + 2] = 0.2f;
    frame[i * 4 + 3] = 1.0f;
  }
  qv::RenderSettings s = halationSettings(w, h, 47);
  s.halationBreadth = 3.0f;  // blurs far wider than the frame
  const float3 want = qv::film::halationOutput(
      qv::film::filmInputToClampedAWG4(make_float3(0.62f, 0.35f, 0.2f), 47), 47);
  const Result plain = halate(frame, channels, s);
  for (int i = 0; i < w * h; ++i) {
    ASSERT_NEAR(plain.image[i * 4 + 0], want.x, 2e-6f) << "pixel " << i;
    ASSERT_NEAR(plain.image[i * 4 + 1], want.y, 2e-6f) << "pixel " << i;
    ASSERT_NEAR(plain.image[i * 4 + 2], want.z, 2e-6f) << "pixel " << i;
  }
  s.halationSaturation = 0.9999f;
  const Result saturated = halate(frame, channels, s);
  int changed = 0;
  for (int i = 0; i < w * h * channels; ++i) changed += !sameBits(saturated.image[i], plain.image[i]);
  EXPECT_GT(changed, 0) << "a saturation of 0.9999 must not be skipped";
}

// halation_init: linear inputs above the range clip to 469.8; negative and
// NaN inputs, and AWG4 values below 0 (an ACES AP0 blue lies outside AWG4),
// become 0; the image and the copy hold the same values and the fourth float
// stays as it was.
TEST(Halation, InitClampsTheConvertedFrame) {
  struct Case {
    std::string what;
    int inputGamut;
    float input[3];
    float low, high;  // the range each output must lie in
  };
  const float3 apBlue = qv::film::filmInputToAWG4(make_float3(0.0f, 0.0f, 1.0f), 4);
  ASSERT_LT(std::min(apBlue.x, std::min(apBlue.y, apBlue.z)), 0.0f) << "the fixture needs a negative AWG4 value";
  const Case cases[] = {
      {"grey far above the range", 0, {1000.0f, 5000.0f, 1e30f}, 469.7f, 469.8f},
      {"negative and NaN", 0, {-1.0f, kNaN, -0.5f}, 0.0f, 0.0f},
      {"NaN codes", 47, {kNaN, kNaN, kNaN}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> frame = {c.input[0], c.input[1], c.input[2], 7.0f};
    DeviceBuffer image(frame), copy(4);
    ASSERT_EQ(qv::film::halation_init(image.get(), copy.get(), 1, 1, 4, c.inputGamut), cudaSuccess);
    const std::vector<float> got = image.read(), copied = copy.read();
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(got[k], c.low) << k;
      EXPECT_LE(got[k], c.high) << k;
      EXPECT_TRUE(sameBits(copied[k], got[k])) << k;
    }
    EXPECT_EQ(got[3], 7.0f);
    EXPECT_TRUE(std::isnan(copied[3])) << "the copy's fourth float is not written";
  }
  DeviceBuffer image(std::vector<float>{0.0f, 0.0f, 1.0f}), copy(3);
  ASSERT_EQ(qv::film::halation_init(image.get(), copy.get(), 1, 1, 3, 4), cudaSuccess);
  const std::vector<float> got = image.read();
  const float want[3] = {apBlue.x, apBlue.y, apBlue.z};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], want[k] < 0.0f ? 0.0f : want[k]) << k;
}

// A point of light on black, at the default amounts: its neighbours glow,
// most in red and least in blue; far pixels barely. 10 launches.
TEST(Halation, APointLightGlowsMostInRed) {
  const int w = 21, h = 21, channels = 4;
  const float black = 0.1f;
  std::vector<float> frame(w * h * channels, black);
  for (int i = 0; i < w * h; ++i) frame[i * 4 + 3] = 1.0f;
  for (int k = 0; k < 3; ++k) frame[(10 * w + 10) * 4 + k] = 1.0f;  // LogC4 code 1: linear 469.8
  const qv::RenderSettings s = halationSettings(w, h, 47);
  qv::cpu::recordLaunches(true);
  const Result r = halate(frame, channels, s);
  qv::cpu::recordLaunches(false);
  EXPECT_EQ(qv::cpu::launchLog().size(), 10u);
  for (int d : {1, 2}) {
    const float* p = &r.image[(10 * w + 10 + d) * 4];
    SCOPED_TRACE("offset " + std::to_string(d));
    EXPECT_GT(p[0], p[1]);
    EXPECT_GT(p[1], p[2]);
    EXPECT_GT(p[2], black) << "blue glows too";
  }
  const float* centre = &r.image[(10 * w + 10) * 4];
  EXPECT_LT(centre[0], centre[2]) << "red gives most of the point's light away";
  const float* corner = &r.image[0];
  EXPECT_NEAR(corner[0], black, 1e-3f);
}

// The glow follows its definition: each of four scales keeps the share
// `weight` of the image and replaces the rest by the blur, and the mix
// replaces the share b A / (A + 1) of the light.
TEST(Halation, MixAndScaleFollowTheirDefinitions) {
  EXPECT_FLOAT_EQ(qv::film::halationScale(2.0f, 1.0f, 0.25f), 1.25f);
  struct Case {
    float glow, light, amount, blend;
  };
  const Case cases[] = {{3.0f, 1.0f, 1.0f, 0.7f}, {0.0f, 5.0f, 0.15f, 1.0f}, {2.0f, 2.0f, 0.07f, 0.3f},
                        {469.8f, 0.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    const double want = c.light + c.blend * c.amount / (c.amount + 1.0) * (c.glow - c.light);
    EXPECT_NEAR(qv::film::halationMix(c.glow, c.light, c.amount, c.blend), want, 1e-6 * std::max(1.0, std::fabs(want)));
  }
}

// Linear F-Log2 highlights survive the round trip: codes for 1.0 and 2.0
// (and above) stay apart.
TEST(Halation, FLog2KeepsItsHighlights) {
  const int inputGamut = 13;
  const float3 one = qv::colour::transferToLog<qv::colour::kEncode49Clamped>(make_float3(1.0f, 2.0f, 8.0f), inputGamut);
  const std::vector<float> frame = {one.x, one.x, one.x, one.y, one.y, one.y, one.z, one.z, one.z};
  qv::RenderSettings s = halationSettings(3, 1, inputGamut);
  s.halationCyanRed = s.halationMagentaGreen = s.halationYellowBlue = 0.0f;
  const Result r = halate(frame, 3, s);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(r.image[k], one.x, 1e-4f);
    EXPECT_NEAR(r.image[3 + k], one.y, 1e-4f);
    EXPECT_NEAR(r.image[6 + k], one.z, 1e-4f);
  }
  EXPECT_GT(r.image[3], r.image[0] + 0.01f);
  EXPECT_GT(r.image[6], r.image[3] + 0.01f);
}

// Size selector 2 on a frame larger than the target: only the target's
// pixels, addressed with the target's width as row length, are touched.
TEST(Halation, SizeSelectorTwoWorksOnTheTarget) {
  const int frameW = 12, frameH = 9, targetW = 7, targetH = 5, channels = 4;
  std::vector<float> frame(frameW * frameH * channels, kNaN);
  const std::vector<float> target = patternFrame(targetW, targetH, channels, 0.1f, 0.9f);
  std::copy(target.begin(), target.end(), frame.begin());
  qv::RenderSettings s = halationSettings(frameW, frameH, 47);
  s.targetWidth = targetW;
  s.targetHeight = targetH;
  const Result r = halate(frame, channels, s, 2);
  const Result alone = halate(target, channels, halationSettings(targetW, targetH, 47), 1);
  for (size_t i = 0; i < target.size(); ++i) {
    ASSERT_TRUE(sameBits(r.image[i], alone.image[i])) << i;
    if (i % 4 != 3) ASSERT_TRUE(sameBits(r.second[i], alone.second[i])) << i;
  }
  for (size_t i = target.size(); i < frame.size(); ++i) {
    ASSERT_TRUE(std::isnan(r.image[i])) << "image written beyond the target at " << i;
    ASSERT_EQ(r.second[i], -3.0f) << "second written beyond the target at " << i;
  }
}

// Either work buffer failing: std::bad_alloc, no kernel, nothing left live,
// the image as it was.
TEST(Halation, AFailedAllocationLaunchesNothingAndFreesEverything) {
  const int w = 6, h = 4, channels = 4;
  const std::vector<float> frame = patternFrame(w, h, channels, 0.1f, 0.9f);
  for (long long k : {1, 2}) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    DeviceBuffer image(frame), second(frame.size(), -3.0f);
    const int live = qv::cpu::liveAllocations();
    qv::cpu::recordLaunches(true);
    qv::cpu::failAllocation(k);
    EXPECT_THROW(qv::film::launch_halation(image.get(), second.get(), 1, channels, halationSettings(w, h, 47)),
                 std::bad_alloc);
    qv::cpu::failAllocation(0);
    qv::cpu::recordLaunches(false);
    EXPECT_TRUE(qv::cpu::launchLog().empty());
    EXPECT_EQ(qv::cpu::liveAllocations(), live);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float> after = image.read();
    for (size_t i = 0; i < frame.size(); ++i) ASSERT_TRUE(sameBits(after[i], frame[i])) << i;
  }
}

TEST(Halation, DeferredAndEagerAgreeBitForBit) {
  const int w = 40, h = 35, channels = 4;
  const std::vector<float> frame = patternFrame(w, h, channels, 0.05f, 1.0f);
  qv::RenderSettings s = halationSettings(w, h, 47);
  s.halationSaturation = 0.6f;
  Result eager, deferred;
  {
    ExecutionMode mode(false);
    eager = halate(frame, channels, s);
  }
  {
    ExecutionMode mode(true);
    deferred = halate(frame, channels, s);
  }
  for (size_t i = 0; i < frame.size(); ++i) {
    ASSERT_TRUE(sameBits(eager.image[i], deferred.image[i])) << i;
    ASSERT_TRUE(sameBits(eager.second[i], deferred.second[i])) << i;
  }
}

}  // namespace
