// The tone means of grain (gpu/grain/mean.h) on the cpu back-end: each tone
// of a picture gets back the mean it has without grain, through one factor
// per tone (the grain's spread in the log domain kept exactly); edges do not
// drive a tone's factor, a lone pixel keeps most of its grain, values
// without a tone keep theirs; the display clamp; layouts, bands and
// deferred execution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/grain/mean.h"
#include "gpu/grain/mean_launch.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;

// A picture and its grained twin, `channels` floats a pixel.
struct Pair {
  int width, height, channels;
  std::vector<float> without, with;
  float& r(int x, int y, int c) { return without[(std::size_t(y) * width + x) * channels + c]; }
  float& o(int x, int y, int c) { return with[(std::size_t(y) * width + x) * channels + c]; }
};

// A fixed grain: a log-normal multiplier exp(spread z) whose mean is
// exp(spread^2 / 2), as log-domain grain through an exponential decode; z
// runs through a fixed sequence of standard normal quantiles.
float multiplier(std::size_t i, float spread) {
  const double u = (double((i * 7919) % 1000) + 0.5) / 1000.0;
  // Inverse normal by bisection on erfc.
  double lo = -6.0, hi = 6.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (lo + hi);
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < u ? lo : hi) = mid;
  }
  return float(std::exp(spread * 0.5 * (lo + hi)));
}

// Runs the tone means; returns the picture written over `without`.
std::vector<float> keep(const Pair& p, bool clampToOne = false) {
  const DeviceBuffer frame(p.without), grained(p.with);
  EXPECT_EQ(qv::grain::launchKeepToneMeans(frame.get(), grained.get(), p.width, p.height, p.channels, clampToOne),
            cudaSuccess);
  return frame.read();
}

class ToneMeans : public testing::Test {
 protected:
  void TearDown() override {
    qv::cpu::setDeferred(false);
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  }
};

// Two flat tones side by side (alpha a value of its own), grained by a
// multiplier of mean 1.38: each tone's mean comes back to within the
// shrink of its nine hundred locally linear pixels, every grained value of a tone is scaled by
// the same factor (the log-domain spread kept exactly), the two tones by
// factors of their own, and alpha stays as it was.
TEST_F(ToneMeans, EachToneKeepsItsMeanAndItsSpread) {
  const float tones[2] = {0.2f, 5.0f};
  for (const int channels : {4, 3}) {
    SCOPED_TRACE(channels);
    Pair p{64, 32, channels, {}, {}};
    p.without.assign(std::size_t(64) * 32 * channels, 0.7f);
    p.with = p.without;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c) {
          // Each channel its own tone scale; the second half 25 times the first.
          p.r(x, y, c) = tones[x / 32] * (1.0f + 0.1f * c);
          p.o(x, y, c) = p.r(x, y, c) * multiplier(std::size_t(y) * 64 + x + 1000 * c, 0.8f);
        }
    const std::vector<float> out = keep(p);
    for (int half = 0; half < 2; ++half)
      for (int c = 0; c < 3; ++c) {
        // Over the pixels 3 or more columns from the other half (locally
        // linear: those the tone's ratio rests on).
        double with = 0.0, kept = 0.0;
        int n = 0;
        const double factor = out[c + std::size_t(half) * 32 * channels] / p.o(half * 32, 0, c);
        for (int y = 0; y < 32; ++y)
          for (int x = half * 32; x < half * 32 + 32; ++x) {
            const std::size_t i = (std::size_t(y) * 64 + x) * channels + c;
            ASSERT_NEAR(out[i] / p.with[i], factor, 1e-6 * factor) << "pixel " << x << ", " << y;
            if (x >= 29 && x <= 34) continue;
            with += p.with[i], kept += out[i], ++n;
          }
        const double tone = tones[half] * (1.0 + 0.1 * c);
        EXPECT_GT(with / n / tone, 1.3) << "the fixture's grain moves the mean";
        EXPECT_NEAR(kept / n / tone, 1.0, 0.005) << "half " << half << ", channel " << c;
      }
    if (channels == 4)
      for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_TRUE(sameBits(out[i], 0.7f)) << i;
  }
}

// A tone whose flat part holds grain of mean 1.2 and whose pixels next to an
// edge hold grain of mean 3 (as the grain's filter reaching into a brighter
// neighbour would): the flat part sets the factor, which every pixel of the
// tone, the edges included, takes.
TEST_F(ToneMeans, EdgesDoNotDriveATonesFactor) {
  Pair p{48, 24, 4, std::vector<float>(std::size_t(48) * 24 * 4, 1.0f), {}};
  p.with = p.without;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x)
      for (int c = 0; c < 3; ++c) {
        const bool stripes = x >= 32;  // columns of 0.3 and 0.9 in turn
        p.r(x, y, c) = stripes && (x % 2) ? 0.9f : 0.3f;
        p.o(x, y, c) = p.r(x, y, c) * (stripes ? 3.0f : 1.2f);
      }
  const std::vector<float> out = keep(p);
  for (int c = 0; c < 3; ++c) {
    double kept = 0.0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 28; ++x) kept += out[(std::size_t(y) * 48 + x) * 4 + c];
    // Within the shrink of 672 pixels; with the stripes' grain counted too
    // it would come out 25 % dark.
    EXPECT_NEAR(kept / (28 * 24) / 0.3, 1.0, 0.005) << "channel " << c;
    // A stripe of the same tone takes the flat part's factor.
    EXPECT_NEAR(out[(std::size_t(5) * 48 + 34) * 4 + c], 0.3f * 3.0f * (out[c] / (0.3f * 1.2f)), 1e-6f);
  }
}

// Values without a tone (0, below 0, NaN) keep their grained value; a NaN
// grained value stays NaN and leaves its tone's factor alone; a pixel alone
// in its tone keeps most of its grain (its factor moves a ninth of the way).
TEST_F(ToneMeans, ValuesWithoutAToneAndLonePixelsKeepTheirGrain) {
  Pair p{16, 16, 3, std::vector<float>(std::size_t(16) * 16 * 3, 0.2f), {}};
  p.with = p.without;
  for (std::size_t i = 0; i < p.with.size(); ++i) p.with[i] = 0.2f * (i % 2 ? 1.5f : 0.9f);
  const float noTone[3] = {0.0f, -0.4f, kNaN};
  for (int c = 0; c < 3; ++c) p.r(0, 0, c) = noTone[c], p.o(0, 0, c) = 0.37f;
  p.r(8, 8, 0) = 40.0f, p.o(8, 8, 0) = 80.0f;  // alone in its tone
  p.o(3, 3, 1) = kNaN;
  const std::vector<float> out = keep(p);
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(sameBits(out[c], 0.37f)) << c;
  EXPECT_TRUE(std::isnan(out[(3 * 16 + 3) * 3 + 1]));
  EXPECT_NEAR(out[(8 * 16 + 8) * 3], 80.0f - 40.0f / 9.0f, 1e-3f);
  // The field's own tone: mean 1.2 x 0.2 brought back (the NaN left out).
  double kept = 0.0;
  int n = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Those the ratio rests on: all but the NaN and the pixels within 3
      // of the one without a tone along a row or a column.
      const bool left = (y == 0 && x <= 3) || (x == 0 && y <= 3) || (x == 3 && y == 3);
      if (!left) kept += out[(y * 16 + x) * 3 + 1], ++n;
    }
  EXPECT_NEAR(kept / n / 0.2, 1.0, 0.008);  // the shrink of 247 pixels leaves 0.6 %
}

// The display finish's results stay at or below 1; without the clamp a
// value brought up passes 1.
TEST_F(ToneMeans, DisplayValuesHeldAtOne) {
  Pair p{8, 8, 4, std::vector<float>(8 * 8 * 4, 0.95f), {}};
  p.with = p.without;
  for (std::size_t i = 0; i < p.with.size(); ++i)
    if (i % 4 != 3) p.with[i] = i % 8 == 0 ? 1.0f : 0.5f;  // mean 0.75: brought up by 0.95 / 0.75
  float most = 0.0f;
  for (const float v : keep(p, false)) most = std::fmax(most, v);
  EXPECT_GT(most, 1.1f);
  for (const float v : keep(p, true)) ASSERT_LE(v, 1.0f);
}

// A tall picture (several rows a band) and deferred execution: the tone's
// mean comes back, and deferred gives the eager bits.
TEST_F(ToneMeans, BandsAndDeferredRuns) {
  Pair p{3, 1500, 4, std::vector<float>(std::size_t(3) * 1500 * 4, 0.5f), {}};
  p.with = p.without;
  for (std::size_t i = 0; i < p.with.size(); ++i)
    if (i % 4 != 3) p.with[i] = 0.5f * multiplier(i, 0.6f);
  ASSERT_GT(qv::grain::toneBands(1500).rows, 1);
  const std::vector<float> eager = keep(p);
  double kept = 0.0;
  for (std::size_t i = 0; i < eager.size(); ++i)
    if (i % 4 != 3) kept += eager[i];
  EXPECT_NEAR(kept / (3 * 1500 * 3) / 0.5, 1.0, 0.002);
  qv::test::ExecutionMode deferred(true);
  const std::vector<float> later = keep(p);
  for (std::size_t i = 0; i < eager.size(); ++i) ASSERT_TRUE(sameBits(later[i], eager[i])) << i;
}

// The maths: positions rise with the value and cover the bins; the factor
// shrinks towards 1 for light bins; the linearity test on a ramp, at an
// edge and at the picture's border.
TEST(ToneMaths, PositionsFactorsAndLinearity) {
  using namespace qv::grain;
  EXPECT_EQ(tonePosition(0.0f), -1.0f);
  EXPECT_EQ(tonePosition(-1.0f), -1.0f);
  EXPECT_EQ(tonePosition(kNaN), -1.0f);
  EXPECT_EQ(tonePosition(INFINITY), float(kToneBins - 1));
  float last = -1.0f;
  for (float r = 1e-6f; r < 1e4f; r *= 1.5f) {
    const float p = tonePosition(r);
    EXPECT_GT(p, last) << r;
    EXPECT_LE(p, float(kToneBins - 1));
    last = p;
  }
  // Ratios: the linear pixels' sums where they weigh enough; none of sums
  // not both positive.
  const double flatFew[kToneSums] = {kToneFlatEnough / 2, 1.0, 2.0, 100.0, 100.0, 400.0};
  EXPECT_FLOAT_EQ(toneRatio(flatFew).ratio, 0.25f);
  EXPECT_FLOAT_EQ(toneRatio(flatFew).weight, 100.0f);
  const double flatMany[kToneSums] = {kToneFlatEnough, 1.0, 2.0, 100.0, 100.0, 400.0};
  EXPECT_FLOAT_EQ(toneRatio(flatMany).ratio, 0.5f);
  EXPECT_EQ(toneRatio(0.0, 1.0, 2.0).weight, 0.0f);
  EXPECT_EQ(toneRatio(5.0, 1.0, -2.0).ratio, 1.0f);
  // The factor: the two bins of the tent together, shrunk by their weight.
  std::vector<ToneRatio> bins(kToneBins, ToneRatio{1.0f, 0.0f});
  const float r = 0.3f;
  const ToneTent t = toneTent(tonePosition(r));
  ASSERT_GT(t.upper, 0.0f);
  bins[t.bin] = {0.5f, 3.0f}, bins[t.bin + 1] = {0.7f, 5.0f};
  const float ratio = 0.5f + 0.2f * t.upper;
  EXPECT_FLOAT_EQ(keepToneMean(r, 2.0f, bins.data()), 2.0f * (1.0f + (ratio - 1.0f) * 8.0f / (8.0f + kToneShrink)));
  // A ramp, a step and the border of a flat row.
  const float ramp[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  const float step[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 0.9f, 0.9f};
  EXPECT_TRUE(toneLocallyLinear(ramp, 4, 0, 9, 1, 1, 0));
  EXPECT_FALSE(toneLocallyLinear(step, 4, 0, 9, 1, 1, 0));
  EXPECT_TRUE(toneLocallyLinear(step, 1, 0, 9, 1, 1, 0));
  EXPECT_TRUE(toneLocallyLinear(step, 0, 0, 9, 1, 1, 0));
}

}  // namespace
