// The grain-plane interface and the display finishes on the host: the split
// and merge round trip, a luminance at or below 0 passed through and black
// for NaN, negative channels kept by the merge, the YCoCg planes, and the printer-light mapping against a
// double-precision transcription.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gpu/colour/layout.h"
#include "gpu/grain/composite.h"

namespace {

using qv::grain::GrainFinish;
using qv::grain::mergeGrainPlanes;
using qv::grain::splitToGrainPlanes;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool positiveZero(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits == 0u;
}

// Planes of one pixel, at index 1 of three (the neighbours stay NaN).
struct Planes {
  std::array<float, 3> r{kNaN, kNaN, kNaN}, g{kNaN, kNaN, kNaN}, b{kNaN, kNaN, kNaN}, a{kNaN, kNaN, kNaN};
  void split(float3 c) { splitToGrainPlanes(c, 1, r.data(), g.data(), b.data()); }
  float3 merge(bool yCoCg) const { return mergeGrainPlanes(r.data(), g.data(), b.data(), 1, yCoCg); }
  float3 at() const { return float3{r[1], g[1], b[1]}; }
};

double luminance(float3 c) { return 0.254524171 * c.x + 0.781477749 * c.y - 0.0360019095 * c.z; }

// Colours of a given luminance in several hues (one with a negative channel).
std::vector<float3> coloursOfLuminance(double y) {
  const double chroma[][3] = {{1, 1, 1}, {1.6, 0.7, 0.4}, {0.3, 1.2, 0.5}, {0.6, 0.8, 2.5}, {-0.05, 1.1, 0.9}};
  std::vector<float3> out;
  for (const auto& c : chroma) {
    const double k = y / (0.254524171 * c[0] + 0.781477749 * c[1] - 0.0360019095 * c[2]);
    out.push_back(float3{static_cast<float>(c[0] * k), static_cast<float>(c[1] * k), static_cast<float>(c[2] * k)});
  }
  return out;
}

double largest(float3 c) { return std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}); }

// Luminance in (0, 16]: the merge gives back the split colour within 2e-6 of
// its largest channel, from R, G, B planes and from their YCoCg; up to 0.18
// the planes hold the colour itself, and 16 is compressed to 1.
TEST(GrainPlanes, MergeUndoesSplit) {
  for (double y : {1e-6, 0.01, 0.1799999, 0.18, 0.1800001, 0.25, 1.0, 3.7, 9.0, 15.99, 16.0}) {
    for (float3 c : coloursOfLuminance(y)) {
      SCOPED_TRACE("luminance " + std::to_string(y) + " colour " + std::to_string(c.x) + " " + std::to_string(c.y) +
                   " " + std::to_string(c.z));
      Planes p;
      p.split(c);
      if (luminance(c) <= 0.18) {
        EXPECT_EQ(p.r[1], c.x);
        EXPECT_EQ(p.g[1], c.y);
        EXPECT_EQ(p.b[1], c.z);
      }
      if (y == 16.0) EXPECT_NEAR(luminance(p.at()), 1.0, 1e-6);
      EXPECT_TRUE(std::isnan(p.r[0]) && std::isnan(p.r[2])) << "neighbours written";
      const float3 back = p.merge(false);
      const double tolerance = 2e-6 * largest(c);
      EXPECT_NEAR(back.x, c.x, tolerance);
      EXPECT_NEAR(back.y, c.y, tolerance);
      EXPECT_NEAR(back.z, c.z, tolerance);
      // The same planes as Y, Co, Cg.
      Planes q = p;
      const float3 ycc = qv::colour::rgbToYCoCg(p.r[1], p.g[1], p.b[1]);
      q.r[1] = ycc.x, q.g[1] = ycc.y, q.b[1] = ycc.z;
      const float3 fromY = q.merge(true);
      EXPECT_NEAR(fromY.x, c.x, tolerance);
      EXPECT_NEAR(fromY.y, c.y, tolerance);
      EXPECT_NEAR(fromY.z, c.z, tolerance);
    }
  }
}

// A luminance at or below 0 passes both ways unchanged, as a luminance up to
// 0.18 does (a deep blue the film leaves below 0 keeps its colour); a NaN
// luminance gives exact zeros in the planes and from the merge, whatever the
// channels hold.
TEST(GrainPlanes, NoLuminancePassesAndNaNIsBlack) {
  const std::vector<float3> noLuminance = {{0.0f, 0.0f, 0.0f},  {-0.0f, -0.0f, -0.0f}, {-1.0f, -1.0f, -1.0f},
                                           {2.0f, -1.0f, 1.0f}, {0.0f, 0.0f, 30.0f},    {1e-5f, 1e-5f, 5e-4f}};
  const std::vector<float3> nan = {{kNaN, 0.5f, 0.5f}, {0.5f, kNaN, 0.2f}, {kInf, -kInf, 0.0f}};
  for (const bool isNaN : {false, true})
    for (float3 c : isNaN ? nan : noLuminance) {
      SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
      const auto expected = [&](float3 v) {
        if (isNaN) return positiveZero(v.x) && positiveZero(v.y) && positiveZero(v.z);
        return sameBits(v.x, c.x) && sameBits(v.y, c.y) && sameBits(v.z, c.z);
      };
      Planes p;
      p.split(c);
      EXPECT_TRUE(expected(p.at()));
      // The same colour in the planes, as grain might leave it: as R, G, B and
      // as Y, Co, Cg (the colour back within the transform's rounding).
      Planes q;
      q.r[1] = c.x, q.g[1] = c.y, q.b[1] = c.z;
      EXPECT_TRUE(expected(q.merge(false)));
      const float3 v = qv::colour::rgbToYCoCg(c.x, c.y, c.z);
      q.r[1] = v.x, q.g[1] = v.y, q.b[1] = v.z;
      const float3 m = q.merge(true);
      if (isNaN) {
        EXPECT_TRUE(expected(m));
      } else {
        EXPECT_NEAR(m.x, c.x, 1e-6 * std::max(1.0, largest(c)));
        EXPECT_NEAR(m.y, c.y, 1e-6 * std::max(1.0, largest(c)));
        EXPECT_NEAR(m.z, c.z, 1e-6 * std::max(1.0, largest(c)));
      }
    }
}

// The merge's expansion is bounded as every expansion is: planes whose
// luminance (a grained one, or a film's highlight) expands a channel past
// 65504 give a pixel whose largest channel is 65504, its chromaticity kept,
// from R, G, B planes and from Y, Co, Cg; below the bound the merge is the
// factor's product, bit for bit.
TEST(GrainPlanes, MergeStaysWithinTheHalfFloatRange) {
  int unchanged = 0, bounded = 0;
  for (double y = 0.5; y < 40.0; y *= 1.07)
    for (float3 c : coloursOfLuminance(y))
      for (const bool yCoCg : {false, true}) {
        SCOPED_TRACE(testing::Message() << "planes (" << c.x << ", " << c.y << ", " << c.z << ") yCoCg " << yCoCg);
        Planes p;
        const float3 held = yCoCg ? qv::colour::rgbToYCoCg(c.x, c.y, c.z) : c;
        p.r[1] = held.x, p.g[1] = held.y, p.b[1] = held.z;
        const float3 rgb = yCoCg ? qv::colour::yCoCgToRgb(held.x, held.y, held.z) : c;
        const float s = qv::colour::grainPlaneExpandFactor(qv::grain::awg4Luminance(rgb));
        const float plain[3] = {rgb.x * s, rgb.y * s, rgb.z * s}, in[3] = {rgb.x, rgb.y, rgb.z};
        const float3 m = p.merge(yCoCg);
        const float out[3] = {m.x, m.y, m.z};
        bool within = true;
        for (int k = 0; k < 3; ++k) {
          ASSERT_TRUE(std::isfinite(out[k]) && std::fabs(out[k]) <= 65504.0f) << k << ": " << out[k];
          within = within && std::fabs(plain[k]) <= 65504.0f;
        }
        if (within) {
          ++unchanged;
          for (int k = 0; k < 3; ++k) ASSERT_TRUE(sameBits(out[k], plain[k])) << k;
          continue;
        }
        ++bounded;
        int top = 0;
        for (int k = 1; k < 3; ++k)
          if (std::fabs(in[k]) > std::fabs(in[top])) top = k;
        EXPECT_NEAR(std::fabs(out[top]), 65504.0f, 0.01f);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k] / out[top], in[k] / in[top], 1e-6f) << k;
      }
  EXPECT_GT(unchanged, 50);
  EXPECT_GT(bounded, 50);
}

// The merge keeps a negative channel of a positive-luminance colour: the
// finishes take it as the outputs without grain do.
TEST(GrainPlanes, MergeKeepsNegativeChannels) {
  Planes p;
  p.r[1] = -0.02f, p.g[1] = 0.1f, p.b[1] = 0.05f;
  const float3 m = p.merge(false);
  EXPECT_EQ(m.x, -0.02f);
  EXPECT_EQ(m.y, 0.1f);
  EXPECT_EQ(m.z, 0.05f);
}

// Double precision: AWG4 to XYZ, then Rec.709 (option 0, no white
// adaptation for the display-only path and print profiles 6-9).
std::array<double, 3> rec709Linear(float3 c) {
  const double X = 0.704858303 * c.x + 0.129760295 * c.y + 0.115837313 * c.z;
  const double Y = 0.254524171 * c.x + 0.781477749 * c.y - 0.0360019095 * c.z;
  const double Z = 1.0890578 * c.z;
  return {3.24097 * X - 1.5373832 * Y - 0.49861076 * Z, -0.96924365 * X + 1.8759675 * Y + 0.04155506 * Z,
          0.05563008 * X - 0.20397696 * Y + 1.0569715 * Z};
}

// Printer lights 2 and print black 0 map an encoded value e to 2e / (e + 1):
// black gives 0, display white 1; the display-only gamma is 0.571, the
// print's 1 / 2.2 (with the print filmic (e * 1)^1 = e), and a display value
// at or below 0 prints black.
TEST(GrainFinish, PrinterLightsTwoAndBlackZero) {
  qv::film::PrintSettings p{};
  for (int c = 0; c < 3; ++c) p.light[c] = 2.0f, p.black[c] = 0.0f;
  p.filmicPivot = 1.0f;
  p.filmicSlope = 1.0f;
  p.displayGamut = 0;
  p.peakNits = 100.0f;
  p.profile = 7;
  const qv::film::FilmModelSettings film{};  // print curves and gamma off
  const std::vector<float3> colours = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.18f, 0.18f, 0.18f},
                                       {0.4f, 0.2f, 0.1f}, {0.05f, 0.3f, 0.6f}, {0.9f, 0.02f, 0.01f}};
  for (float3 c : colours) {
    const std::array<double, 3> v = rec709Linear(c);
    const float3 display = qv::grain::finishAfterGrain<GrainFinish::DisplayOnly>(c, p, film);
    const float3 print = qv::grain::finishAfterGrain<GrainFinish::PrintStock>(c, p, film);
    const float got[2][3] = {{display.x, display.y, display.z}, {print.x, print.y, print.z}};
    for (int k = 0; k < 2; ++k) {
      for (int ch = 0; ch < 3; ++ch) {
        const double e = v[ch] > 0.0 ? std::pow(v[ch], k == 0 ? 0.571 : 1.0 / 2.2) : 0.0;
        const double want = std::min(2.0 * e / (e + 1.0), 1.0);
        EXPECT_NEAR(got[k][ch], want, 2e-5) << (k == 0 ? "display only" : "print stock") << " channel " << ch
                                            << " of " << c.x << " " << c.y << " " << c.z;
      }
    }
  }
  const float3 white = qv::grain::finishAfterGrain<GrainFinish::DisplayOnly>(float3{1.0f, 1.0f, 1.0f}, p, film);
  EXPECT_NEAR(white.y, 1.0f, 1e-4f);
}

// In the power-law displays a display value at or below 0 prints exactly the
// print black of its channel, in both finishes (as the print outputs without
// grain do), not light + (black - light) / (1 + v) of the negative value.
TEST(GrainFinish, NoDisplayLightPrintsTheBlack) {
  qv::film::PrintSettings p{};
  const float black[3] = {0.1f, 0.05f, 0.08f};
  for (int c = 0; c < 3; ++c) p.light[c] = 1.0f, p.black[c] = black[c];
  p.filmicPivot = 2.0f;
  p.filmicSlope = 1.5f;
  p.peakNits = 100.0f;
  p.profile = 3;
  const qv::film::FilmModelSettings film{};
  // Saturated AWG4 colours outside Rec.709 and P3: some display channels
  // below 0.
  const std::vector<float3> colours = {{0.9f, 0.02f, 0.01f}, {0.01f, 0.6f, 0.02f}, {0.02f, 0.05f, 0.9f}};
  int found = 0;
  for (int option : {0, 3}) {
    p.displayGamut = option;
    for (float3 c : colours) {
      const float3 finished[2] = {qv::grain::finishAfterGrain<GrainFinish::DisplayOnly>(c, p, film),
                                  qv::grain::finishAfterGrain<GrainFinish::PrintStock>(c, p, film)};
      const qv::colour::DisplaySource sources[2] = {qv::colour::DisplaySource::DisplayOnly,
                                                    qv::colour::printDisplaySource(p.profile)};
      for (int k = 0; k < 2; ++k) {
        const float3 linear =
            qv::colour::xyzToDisplay(qv::colour::mul(qv::colour::awg4ToXyzMatrix(), c), option, sources[k]);
        const float lin[3] = {linear.x, linear.y, linear.z};
        const float got[3] = {finished[k].x, finished[k].y, finished[k].z};
        for (int ch = 0; ch < 3; ++ch) {
          if (!(lin[ch] < 0.0f)) continue;
          ++found;
          EXPECT_NEAR(got[ch], black[ch], 1e-6f) << (k == 0 ? "display only" : "print stock") << ", option " << option
                                        << " channel " << ch;
        }
      }
    }
  }
  EXPECT_GE(found, 4) << "the colours give too few negative display values";
}

}  // namespace
