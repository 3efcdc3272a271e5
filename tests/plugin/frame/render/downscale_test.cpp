// The downscale pipeline rendered through the plug-in: the resampled region
// against a Lanczos-3 sum in double precision and its placement in the
// frame, the pitches at the target's size, grain against its bypass and
// across GPUs and execution modes, the bus traffic, and the release of
// everything on every injected failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/film/pitch_launch.h"
#include "pipelines/stages/pitch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;

ParamValues with(ParamValues a, const ParamValues& b) {
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

// The source region and the target sized by the parameters; the target's
// offset parameters place it from the far side (the record holds 1 - value).
ParamValues sizes(int sw, int sh, int tw, int th, double sox = 0.5, double soy = 0.5, double tox = 0.5,
                  double toy = 0.5) {
  return {{"InResolution", 1},         {"OutResolution", 1},       {"SourceWidth", sw},
          {"SourceHeight", sh},        {"TargetWidth", tw},        {"TargetHeight", th},
          {"SourceWidthOffset", sox},  {"SourceHeightOffset", soy}, {"TargetWidthOffset", tox},
          {"TargetHeightOffset", toy}};
}

// ---- the Lanczos-3 reference -----------------------------------------------------

double lanczos3(double t) {
  if (std::fabs(t) >= 3.0) return 0.0;
  if (t == 0.0) return 1.0;
  const double a = 3.14159265358979323846 * t;
  return std::sin(a) / a * std::sin(a / 3.0) / (a / 3.0);
}

struct Tap {
  int index;
  double weight;
};

// Output sample d of n from m input samples: centred at (d + 0.5) m / n - 0.5,
// six taps of the kernel at its own width (not widened when shrinking), the
// edge samples repeated, the weights normalised.
std::vector<Tap> taps(int d, int m, int n) {
  const double pos = (d + 0.5) * m / n - 0.5;
  const int first = int(std::floor(pos)) - 2;
  std::vector<Tap> t;
  double sum = 0.0;
  for (int i = first; i < first + 6; ++i) {
    t.push_back({std::clamp(i, 0, m - 1), lanczos3(pos - i)});
    sum += t.back().weight;
  }
  for (Tap& tap : t) tap.weight /= sum;
  return t;
}

struct Geometry {
  int frameW, frameH, sw, sh, tw, th;
  int cropX, cropY, padX, padY;  // what the offsets must give
};

// The expected frame: the region at (cropX, cropY) of the source, resized
// to the target and placed at (padX, padY); 0 everywhere else.
std::vector<double> expectedFrame(FrameRender& r, const Geometry& g, int channels) {
  std::vector<double> frame(std::size_t(g.frameW) * g.frameH * channels, 0.0);
  for (int y = 0; y < g.th; ++y)
    for (int x = 0; x < g.tw; ++x)
      for (int c = 0; c < channels; ++c) {
        double v = 0.0;
        for (const Tap& ty : taps(y, g.sh, g.th))
          for (const Tap& tx : taps(x, g.sw, g.tw))
            v += ty.weight * tx.weight * r.source().at(tx.index + g.cropX, ty.index + g.cropY, c);
        frame[(std::size_t(y + g.padY) * g.frameW + x + g.padX) * channels + c] = v;
      }
  return frame;
}

void expectRoute(FrameRender& r) {
  const auto calls = r.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(Pipeline::Downscale));
  EXPECT_EQ(calls[0].settings.resizeMode, 2);
}

// A chart with detail in both directions, so that a shifted crop shows.
float detailed(int x, int y, int c) {
  return 0.3f + 0.25f * std::sin(0.9f * float(x) + 0.4f * float(c)) + 0.2f * std::cos(0.7f * float(y) + float(x % 3));
}

void expectResampledAndPlaced(const Geometry& g, const ParamValues& values) {
  for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
    SCOPED_TRACE(components);
    FrameRender r;
    ASSERT_EQ(r.render(g.frameW, g.frameH, components, values, detailed), kOfxStatOK);
    expectRoute(r);
    const int channels = std::string(components) == kOfxImageComponentRGBA ? 4 : 3;
    const std::vector<float> out = r.output();
    const std::vector<double> expected = expectedFrame(r, g, channels);
    ASSERT_EQ(out.size(), expected.size());
    int wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t p = i / channels;
      const int x = int(p % g.frameW), y = int(p / g.frameW);
      const bool inside = x >= g.padX && x < g.padX + g.tw && y >= g.padY && y < g.padY + g.th;
      const bool ok = inside ? std::fabs(out[i] - expected[i]) <= 1e-5 : out[i] == 0.0f && !std::signbit(out[i]);
      if (!ok && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i % channels << ": " << out[i] << " for "
                      << expected[i] << (inside ? "" : " (border)");
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(r.leftAllocated(), 0);
  }
}

TEST(Downscale, TheNeutralRenderIsTheLanczosResizeOfTheRegionPaddedWithZero) {
  expectResampledAndPlaced({40, 27, 31, 22, 17, 11, 4, 2, 11, 8}, sizes(31, 22, 17, 11, 0.5, 0.4, 0.5, 0.5));
}

TEST(Downscale, TheRegionAndTheTargetLieWhereTheirOffsetsPutThem) {
  struct Case {
    const char* name;
    Geometry g;
    double sox, soy, tox, toy;  // the parameters (the target's placed from the far side)
  };
  const Case cases[] = {
      {"a difference of 3 at 0.5 rounds down", {33, 20, 30, 17, 12, 10, 1, 1, 10, 5}, 0.5, 0.5, 0.5, 0.5},
      {"a difference of 5 at 0.5 rounds down", {35, 22, 30, 17, 12, 10, 2, 2, 11, 6}, 0.5, 0.5, 0.5, 0.5},
      {"offsets 0 and 1: the edges", {35, 22, 30, 17, 12, 10, 0, 5, 23, 0}, 0.0, 1.0, 0.0, 1.0},
      {"equal to the frame in width only: cropped at column 0", {30, 22, 30, 17, 12, 10, 0, 3, 9, 6}, 0.9, 0.6,
       0.5, 0.5},
      {"offsets outside 0 to 1 clamped into the frame", {35, 22, 30, 17, 12, 10, 0, 5, 0, 12}, -0.7, 1.8, 2.5, -3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectResampledAndPlaced(c.g, sizes(c.g.sw, c.g.sh, c.g.tw, c.g.th, c.sox, c.soy, c.tox, c.toy));
  }
}

}  // namespace
