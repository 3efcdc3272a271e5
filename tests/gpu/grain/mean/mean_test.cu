// The tone means of grain (gpu/grain/mean.h) on the cpu back-end: each tone
// of a picture gets back the mean it has without grain, through one factor
// per tone (the grain's spread in the log domain kept exactly); edges do not
// drive a tone's factor, a lone pixel keeps most of its grain, values
// without a tone keep theirs; the display clamp; layouts, bands and
// deferred execution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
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

// Runs the tone means (with the merge's floor code, NaN for none); returns
// the picture written over `without`.
std::vector<float> keep(const Pair& p, bool clampToOne = false, float floor = kNaN) {
  const DeviceBuffer frame(p.without), grained(p.with);
  EXPECT_EQ(
      qv::grain::launchKeepToneMeans(frame.get(), grained.get(), p.width, p.height, p.channels, clampToOne, floor),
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

// Grain that takes some of a tone's light below the domain of the curve
// after it: those values come back at the floor's code (here Cineon's,
// 1.68 below black). Two flat tones, the dark one with a third of its
// grained values of each channel at the floor, the rest grained by a
// multiplier of mean 1.38. The values at the floor come back as they went
// in, and every other value is what the tone means give when the clipped
// ones have no code at all (NaN, which the sums pass over), bit for bit: the
// dark tone's mean over them within the shrink of the tone, as the bright
// tone's. With the floor counted, the dark tone would be lifted by 0.5.
// A value near the floor, but a code of light above it, is a value like any
// other; without a floor, or with values nowhere near it, the bits are
// those of the tone means without one.
TEST_F(ToneMeans, ValuesAtTheFloorMoveNoTone) {
  constexpr float kFloor = -1.6764418f;
  const float tones[2] = {0.05f, 0.6f};
  for (const int channels : {4, 3}) {
    SCOPED_TRACE(channels);
    Pair p{64, 32, channels, std::vector<float>(std::size_t(64) * 32 * channels, 0.7f), {}};
    p.with = p.without;
    std::vector<std::size_t> atFloor;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = std::size_t(y) * 64 + x;
          p.r(x, y, c) = tones[x / 32] * (1.0f + 0.1f * c);
          p.o(x, y, c) = p.r(x, y, c) * multiplier(i + 1000 * c, 0.8f);
          if (x < 32 && (i + c) % 3 == 0) {
            p.o(x, y, c) = kFloor;
            atFloor.push_back(i * channels + c);
          }
        }
    const std::vector<float> out = keep(p, false, kFloor);
    Pair noCode = p;
    for (const std::size_t i : atFloor) noCode.with[i] = kNaN;
    const std::vector<float> reference = keep(noCode);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (std::isnan(noCode.with[i])) ASSERT_TRUE(sameBits(out[i], kFloor)) << i;
      else ASSERT_TRUE(sameBits(out[i], reference[i])) << i << ": " << out[i] << " for " << reference[i];
    }
    for (int half = 0; half < 2; ++half)
      for (int c = 0; c < 3; ++c) {
        double kept = 0.0;
        int n = 0;
        for (int y = 0; y < 32; ++y)
          for (int x = half * 32; x < half * 32 + 32; ++x) {
            const std::size_t i = (std::size_t(y) * 64 + x) * channels + c;
            if ((x >= 29 && x <= 34) || std::isnan(noCode.with[i])) continue;
            kept += out[i], ++n;
          }
        EXPECT_NEAR(kept / n / (tones[half] * (1.0 + 0.1 * c)), 1.0, 0.01) << "half " << half << ", channel " << c;
      }
    // Counted as codes, the floor values take the dark tone's grained sum
    // below 0: no factor, and an offset that lifts every value by some 0.5.
    const std::vector<float> counted = keep(p);
    EXPECT_GT(counted[channels] - reference[channels], 0.4f) << "the fixture's floor values move the dark tone";

    // A code of light just above the floor (1e-3 of it) is a value of its
    // tone; values nowhere near the floor, or no floor, give today's bits.
    Pair near = p;
    for (const std::size_t i : atFloor) near.with[i] = kFloor * 0.999f;
    const std::vector<float> nearOut = keep(near, false, kFloor), nearCounted = keep(near);
    for (std::size_t i = 0; i < nearOut.size(); ++i) ASSERT_TRUE(sameBits(nearOut[i], nearCounted[i])) << i;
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

// Black and the values below it are tones like any other: a pixel alone in
// its tone, at black, below it or far above it, keeps most of its grain (its
// correction moves it a ninth of the way); a value without a tone (NaN)
// keeps its grained value; a NaN grained value stays NaN and leaves its
// tone's correction alone.
TEST_F(ToneMeans, LonePixelsKeepTheirGrainAndNaNHasNoTone) {
  Pair p{16, 16, 3, std::vector<float>(std::size_t(16) * 16 * 3, 0.2f), {}};
  p.with = p.without;
  for (std::size_t i = 0; i < p.with.size(); ++i) p.with[i] = 0.2f * (i % 2 ? 1.5f : 0.9f);
  const float alone[3] = {0.0f, -0.4f, kNaN};
  for (int c = 0; c < 3; ++c) p.r(0, 0, c) = alone[c], p.o(0, 0, c) = 0.37f;
  p.r(8, 8, 0) = 40.0f, p.o(8, 8, 0) = 80.0f;
  p.o(3, 3, 1) = kNaN;
  const std::vector<float> out = keep(p);
  EXPECT_NEAR(out[0], 0.37f - 0.37f / 9.0f, 1e-6f);           // black: an offset of a ninth
  EXPECT_NEAR(out[1], 0.37f - (0.37f + 0.4f) / 9.0f, 1e-6f);  // below black
  EXPECT_TRUE(sameBits(out[2], 0.37f));
  EXPECT_TRUE(std::isnan(out[(3 * 16 + 3) * 3 + 1]));
  EXPECT_NEAR(out[(8 * 16 + 8) * 3], 80.0f - 40.0f / 9.0f, 1e-3f);
  // The field's own tone: mean 1.2 x 0.2 brought back (the NaN left out).
  double kept = 0.0;
  int n = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Those the correction rests on: all but the NaN and the pixels within
      // 3 of the one alone in its tone along a row or a column.
      const bool left = (y == 0 && x <= 3) || (x == 0 && y <= 3) || (x == 3 && y == 3);
      if (!left) kept += out[(y * 16 + x) * 3 + 1], ++n;
    }
  EXPECT_NEAR(kept / n / 0.2, 1.0, 0.008);  // the shrink of 247 pixels leaves 0.6 %
}

// Grain through a curve with a toe below black, as through the LogC4
// decode: o = (r + m) x - m, with m = 0.0287 and x a log-normal multiplier
// of spread 0.5 (mean 1.13): a tone's lift is 0.13 (r + m), 0.0038 at
// black. Flat tones from below black to above 0.014, each alone in its
// picture: every one keeps its mean (within 1 % or 2e-4) and most of its
// grain (its spread at least 0.6 of the grain's, at most all of it; a
// factor alone would leave 0.03 of it at 1e-4 and none below black), so
// the spread runs on across black. Then a checker of 16-pixel blocks of 0
// and 1e-4: the two means within 3e-4, the spreads within 25 %.
TEST_F(ToneMeans, GrainRunsOnAcrossBlack) {
  constexpr float toe = 0.0287f, spread = 0.5f;
  const auto grained = [&](float r, std::size_t i) { return (r + toe) * multiplier(i, spread) - toe; };
  const auto figures = [](const std::vector<float>& v, const std::vector<int>& at) {
    double sum = 0.0, squares = 0.0;
    for (const int i : at) sum += v[i], squares += double(v[i]) * v[i];
    const double mean = sum / double(at.size());
    return std::pair<double, double>{mean, std::sqrt(std::max(0.0, squares / double(at.size()) - mean * mean))};
  };
  const float tones[] = {-0.01f, -1e-3f, 0.0f, 1e-4f, 1e-3f, 3e-3f, 6e-3f, 1e-2f, 0.014f, 0.03f};
  double atBlack = 0.0;
  for (const float tone : tones) {
    SCOPED_TRACE(tone);
    Pair p{32, 32, 3, std::vector<float>(std::size_t(32) * 32 * 3, tone), {}};
    p.with = p.without;
    std::vector<int> green;
    for (std::size_t i = 0; i < p.with.size(); ++i) {
      p.with[i] = grained(tone, i);
      if (i % 3 == 1) green.push_back(int(i));
    }
    const auto [mean, deviation] = figures(keep(p), green);
    const double raw = figures(p.with, green).second;
    EXPECT_NEAR(mean, tone, std::max(0.01 * std::fabs(tone), 2e-4));
    EXPECT_GE(deviation, 0.6 * raw);
    EXPECT_LE(deviation, 1.0001 * raw);
    if (tone == 0.0f) atBlack = deviation;
    if (tone > 0.0f && tone <= 1e-2f) {
      EXPECT_GE(deviation, 0.5 * atBlack);
      EXPECT_LE(deviation, 2.0 * atBlack);
    }
  }
  Pair p{128, 64, 3, std::vector<float>(std::size_t(128) * 64 * 3), {}};
  p.with = p.without;
  std::vector<int> kinds[2];
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x)
      for (int c = 0; c < 3; ++c) {
        const int kind = (x / 16 + y / 16) % 2;
        const std::size_t i = (std::size_t(y) * 128 + x) * 3 + c;
        p.without[i] = kind ? 1e-4f : 0.0f;
        p.with[i] = grained(p.without[i], i);
        if (c == 1) kinds[kind].push_back(int(i));
      }
  const std::vector<float> out = keep(p);
  const auto zero = figures(out, kinds[0]), lifted = figures(out, kinds[1]);
  EXPECT_NEAR(zero.first, lifted.first, 3e-4);
  EXPECT_NEAR(lifted.second / zero.second, 1.0, 0.25);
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

// A highlight that the merge expanded to the limit (65504, what a half-float
// image stores): the grained pixels that passed it were scaled back to it,
// their chromaticity kept, so the tone's grained mean lies below the mean
// without grain and its factor would carry the pixels at the limit past it.
// Every value stays within the limit, each pixel keeps the colour's
// chromaticity, and the pixels the factor leaves below the limit take it.
TEST_F(ToneMeans, ExpandedHighlightsStayWithinTheHalfFloatRange) {
  constexpr float kLimit = 65504.0f;
  const float colour[3] = {kLimit, 136.0f, 2.5f};
  Pair p{16, 16, 4, std::vector<float>(16 * 16 * 4, 1.0f), {}};
  p.with = p.without;
  std::vector<float> scale(16 * 16);
  for (std::size_t i = 0; i < scale.size(); ++i) {
    scale[i] = std::fmin(multiplier(i, 0.6f), 1.0f);
    for (int c = 0; c < 3; ++c) {
      p.without[i * 4 + c] = colour[c];
      p.with[i * 4 + c] = colour[c] * scale[i];
    }
  }
  const std::vector<float> kept = keep(p);
  int atLimit = 0, below = 0;
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const float* v = &kept[i * 4];
    SCOPED_TRACE(testing::Message() << "pixel " << i << ": " << v[0] << ", " << v[1] << ", " << v[2]);
    for (int c = 0; c < 3; ++c) ASSERT_TRUE(std::isfinite(v[c]) && std::fabs(v[c]) <= kLimit) << c;
    for (int c = 1; c < 3; ++c) EXPECT_NEAR(v[c] / v[0], colour[c] / colour[0], 1e-5 * colour[c] / colour[0]) << c;
    EXPECT_EQ(v[3], 1.0f);
    (v[0] >= kLimit * (1.0f - 1e-6f) ? atLimit : below) += 1;
  }
  // The factor took most of the pixels below the limit to it, and left the
  // darkest grain below.
  EXPECT_GT(atLimit, 128);
  EXPECT_GT(below, 16);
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

// The maths: positions rise with the value, black at 0, an odd function
// covering the bins; a bin's correction is a factor well above black, an
// offset at and below it and both between, and shrinks towards none for
// light bins; the linearity test on a ramp, at an edge and at the picture's
// border.
TEST(ToneMaths, PositionsCorrectionsAndLinearity) {
  using namespace qv::grain;
  EXPECT_EQ(tonePosition(0.0f), 0.0f);
  EXPECT_TRUE(std::isnan(tonePosition(kNaN)));
  EXPECT_EQ(tonePosition(INFINITY), float(kToneSide - 1));
  EXPECT_EQ(tonePosition(-INFINITY), -float(kToneSide - 1));
  float last = 0.0f;
  for (float r = 1e-6f; r < 1e4f; r *= 1.5f) {
    const float p = tonePosition(r);
    EXPECT_GT(p, last) << r;
    EXPECT_LE(p, float(kToneSide - 1));
    EXPECT_EQ(tonePosition(-r), -p) << r;
    last = p;
  }
  EXPECT_EQ(toneTent(0.0f).bin, kToneBlack);
  EXPECT_EQ(toneTent(-2.25f).bin, kToneBlack - 3);
  EXPECT_EQ(toneTent(-2.25f).upper, 0.75f);
  EXPECT_EQ(toneTent(-float(kToneSide - 1)).bin, 0);
  EXPECT_EQ(toneTent(float(kToneSide - 1)).bin, kToneBins - 1);
  // The factor's share: none at and below black, all from kToneFactorFrom
  // bins above it.
  EXPECT_EQ(toneFactorShare(0), 0.0f);
  EXPECT_EQ(toneFactorShare(kToneBlack), 0.0f);
  EXPECT_EQ(toneFactorShare(kToneBlack + kToneFactorFrom / 2), 0.5f);
  EXPECT_EQ(toneFactorShare(kToneBlack + kToneFactorFrom), 1.0f);
  EXPECT_NEAR(tonePosition(0.0142f), float(kToneFactorFrom), 0.02f);
  // Corrections: the linear pixels' sums where they weigh enough; a factor
  // alone (no offset at all) from kToneFactorFrom up.
  const int high = kToneBlack + kToneFactorFrom;
  const double flatFew[kToneSums] = {kToneFlatEnough / 2, 1.0, 2.0, 100.0, 100.0, 400.0};
  EXPECT_FLOAT_EQ(toneCorrection(flatFew, high).factor, 0.25f);
  EXPECT_TRUE(sameBits(toneCorrection(flatFew, high).offset, 0.0f));
  EXPECT_FLOAT_EQ(toneCorrection(flatFew, high).weight, 100.0f);
  const double flatMany[kToneSums] = {kToneFlatEnough, 1.0, 2.0, 100.0, 100.0, 400.0};
  EXPECT_FLOAT_EQ(toneCorrection(flatMany, high).factor, 0.5f);
  // At black an offset alone, half way both; each keeps the bin's mean.
  struct {
    float share, factor, offset;
  } const shares[] = {{0.0f, 1.0f, -0.25f}, {0.5f, 1.0f - 0.5f / 3.0f, -0.125f}, {1.0f, 2.0f / 3.0f, 0.0f}};
  for (const auto& c : shares) {
    const ToneCorrection t = toneCorrection(4.0, 2.0, 3.0, c.share);
    EXPECT_FLOAT_EQ(t.factor, c.factor) << c.share;
    EXPECT_FLOAT_EQ(t.offset, c.offset) << c.share;
    EXPECT_FLOAT_EQ(t.weight, 4.0f);
    EXPECT_FLOAT_EQ(3.0f * t.factor + 4.0f * t.offset, 2.0f) << c.share;
  }
  // Without pixels no correction; without a ratio (sums not both positive)
  // an offset alone; sums not finite, none.
  EXPECT_EQ(toneCorrection(0.0, 1.0, 2.0, 1.0f).weight, 0.0f);
  const ToneCorrection negative = toneCorrection(5.0, 1.0, -2.0, 1.0f);
  EXPECT_EQ(negative.factor, 1.0f);
  EXPECT_FLOAT_EQ(negative.offset, 0.6f);
  EXPECT_EQ(toneCorrection(5.0, INFINITY, 2.0, 0.0f).weight, 0.0f);
  // The correction of a value: the two bins of the tent together, shrunk by
  // their weight.
  std::vector<ToneCorrection> bins(kToneBins, ToneCorrection{1.0f, 0.0f, 0.0f});
  const float r = 0.3f;
  const ToneTent t = toneTent(tonePosition(r));
  ASSERT_GT(t.upper, 0.0f);
  bins[t.bin] = {0.5f, 0.0f, 3.0f}, bins[t.bin + 1] = {0.7f, 0.0f, 5.0f};
  const float ratio = 0.5f + 0.2f * t.upper;
  EXPECT_FLOAT_EQ(keepToneMean(r, 2.0f, bins.data()), 2.0f * (1.0f + (ratio - 1.0f) * 8.0f / (8.0f + kToneShrink)));
  const ToneTent b = toneTent(tonePosition(-1e-4f));
  bins[b.bin] = {1.0f, -0.01f, 4.0f}, bins[b.bin + 1] = {1.0f, -0.03f, 4.0f};
  const float offset = -0.01f - 0.02f * b.upper;
  EXPECT_FLOAT_EQ(keepToneMean(-1e-4f, 0.02f, bins.data()), 0.02f + offset * 8.0f / (8.0f + kToneShrink));
  // A grained value at a floor: within 1e-5 of its code (at least 1e-8,
  // for the floors at 0), also a few steps of a device's logarithm away; a
  // NaN floor has no value at it.
  EXPECT_TRUE(toneAtFloor(-3.8965926f, -3.8965926f));
  EXPECT_TRUE(toneAtFloor(-3.8965926f * (1.0f + 2e-6f), -3.8965926f));
  EXPECT_FALSE(toneAtFloor(-3.8965926f * (1.0f - 1e-4f), -3.8965926f));
  EXPECT_TRUE(toneAtFloor(0.0f, 0.0f));
  EXPECT_TRUE(toneAtFloor(5e-9f, 0.0f));
  EXPECT_FALSE(toneAtFloor(1e-6f, 0.0f));
  EXPECT_FALSE(toneAtFloor(0.0f, kNaN));
  EXPECT_FALSE(toneAtFloor(kNaN, 0.0f));
  // keepToneMean leaves a value at the floor as it is; addToTone does not
  // count it.
  EXPECT_TRUE(sameBits(keepToneMean(r, -1.5f, bins.data(), -1.5f), -1.5f));
  std::vector<float> sums(std::size_t(kToneBins) * kToneSums, 0.0f);
  addToTone(r, -1.5f, true, sums.data(), -1.5f);
  EXPECT_EQ(std::count(sums.begin(), sums.end(), 0.0f), std::ptrdiff_t(sums.size()));
  addToTone(r, -1.4f, true, sums.data(), -1.5f);
  EXPECT_EQ(sums[std::size_t(t.bin) * kToneSums], 1.0f - t.upper);
  // A ramp, a step and the border of a flat row.
  const float ramp[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  const float step[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 0.9f, 0.9f};
  EXPECT_TRUE(toneLocallyLinear(ramp, 4, 0, 9, 1, 1, 0));
  EXPECT_FALSE(toneLocallyLinear(step, 4, 0, 9, 1, 1, 0));
  EXPECT_TRUE(toneLocallyLinear(step, 1, 0, 9, 1, 1, 0));
  EXPECT_TRUE(toneLocallyLinear(step, 0, 0, 9, 1, 1, 0));
}

}  // namespace
