// Grain across black through the plug-in: on every road whose merge takes
// the planes through a curve (where the grain stage brings each tone back to
// its mean without grain), flat frames at black, just above it, below it and
// a little higher keep their means and their grain, and a checker of black
// and near-black blocks shows no checker under the grain; at the frame's
// size (RGB) and padded into a larger frame after an upscale (RGBA), in
// colour and in luminance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/layout_launch.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::with;


// The levels of the flat frames, black first, and the checker's two.
constexpr float kLevels[] = {0.0f, 1e-4f, 1e-3f, 1e-2f, -1e-3f};
constexpr int kBlack = 0, kBelow = 4;
constexpr float kChecker[2] = {0.0f, 1e-4f};
constexpr int kBlock = 16;

// A road of the grain whose merge keeps the tones' means; blackGrained: its
// output at black carries grain (grain in a log encoding, or a print's black
// under grain after the film) rather than none (grain added to linear light
// at black adds nothing).
struct Road {
  const char* name;
  ParamValues values;
  bool blackGrained;
};

const Road kRoads[] = {
    {"LogC4", {{"InputGamut", 0}}, true},
    {"working space compressed", {{"InputGamut", 0}, {"GrainLinear", 1}}, false},
    {"compressed, film", {{"InputGamut", 30}, {"HDRcomp", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}}, true},
    {"decoded and compressed", {{"InputGamut", 1}, {"GrainLinear", 1}}, false},
    {"film lab, display finish",
     {{"InputGamut", 0}, {"GrainLinear", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}}, false},
    {"film lab, negative finish", {{"InputGamut", 0}, {"GrainLinear", 1}, {"VozoBypass", 0}}, false},
    {"negative, LogC4", {{"InputGamut", 0}, {"VozoBypass", 0}}, true},
};

// Where the picture lies: the frame itself (RGB), or a region enlarged
// twice and padded into a larger frame (RGBA).
struct Layout {
  const char* name;
  bool padded;
};
const Layout kLayouts[] = {{"same size, RGB", false}, {"upscaled and padded, RGBA", true}};

struct NearBlackCase {
  const Road* road;
  int pattern;  // 0 colour grain, 2 luminance grain
  const Layout* layout;
};

// Every road in colour and luminance, at the frame's size and padded (28
// cases, some 5 s on the cpu back-end); under the sanitizers (some 4 s a
// case there) LogC4 in colour at the frame's size and in luminance padded,
// and the film lab's display finish in luminance at the frame's size.
std::vector<NearBlackCase> nearBlackCases() {
  std::vector<NearBlackCase> cases;
  for (const Road& road : kRoads)
    for (const int pattern : {0, 2})
      for (const Layout& layout : kLayouts) {
#if defined(QUORVELIN_SANITIZED)
        const bool logC4 = std::string(road.name) == "LogC4",
                   display = std::string(road.name) == "film lab, display finish";
        if (!(logC4 && pattern == (layout.padded ? 2 : 0)) && !(display && pattern == 2 && !layout.padded)) continue;
#endif
        cases.push_back({&road, pattern, &layout});
      }
  return cases;
}

void PrintTo(const NearBlackCase& c, std::ostream* os) {
  *os << c.road->name << ", pattern " << c.pattern << ", " << c.layout->name;
}

// The road's name in words joined by underscores, the pattern, padded.
std::string caseName(const testing::TestParamInfo<NearBlackCase>& info) {
  std::string name;
  for (const char* ch = info.param.road->name; *ch; ++ch)
    if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
    else if (!name.empty() && name.back() != '_') name += '_';
  return name + "_pattern" + std::to_string(info.param.pattern) + (info.param.layout->padded ? "_padded" : "");
}

// The mean and spread (sample deviation) of some values, and their count.
struct Figures {
  double mean = 0.0, spread = 0.0;
  int count = 0;
};

// A render without and with grain of a picture, and where the picture lies
// in the output: origin, size, the frame's width and floats a pixel.
struct Shot {
  std::vector<float> plain, grained;
  int x0, y0, width, height, stride, channels;

  // The figures of channel c of `frame` (plain or grained) over the
  // picture's pixels that `take` keeps.
  Figures figures(const std::vector<float>& frame, int c, const std::function<bool(int, int)>& take) const {
    double sum = 0.0, squares = 0.0;
    Figures f;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (!take(x, y)) continue;
        const double v = frame[(std::size_t(y0 + y) * stride + x0 + x) * channels + c];
        sum += v, squares += v * v, ++f.count;
      }
    f.mean = sum / f.count;
    f.spread = std::sqrt(std::max(0.0, squares / f.count - f.mean * f.mean) * f.count / (f.count - 1));
    return f;
  }
};

class GrainNearBlack : public qv::test::GrainRenderTest<NearBlackCase> {
 protected:
  // A picture of w x h pixels with `level` at each of its pixels, rendered
  // as the frame, or as the target of a region half its size enlarged
  // twice and padded into a frame 32 pixels larger each way.
  Shot render(int w, int h, const std::function<float(int, int)>& level) {
    const NearBlackCase& c = GetParam();
    const bool padded = c.layout->padded;
    const int frameW = padded ? w + 32 : w, frameH = padded ? h + 32 : h;
    ParamValues values =
        with(with({{"VozoBypass", 1}, {"PrintDisplayBypass", 1}, {"GrainLinear", 0}, {"HDRcomp", 0}}, c.road->values),
             {{"DispersionPattern", c.pattern}});
    if (padded)
      values = with(values, {{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidth", w / 2}, {"SourceHeight", h / 2},
                             {"TargetWidth", w}, {"TargetHeight", h}});
    // The region's origin in the frame: the level of a region's pixel is
    // that of the target's pixels it becomes.
    const int sx = padded ? qv::colour::windowOrigin(frameW, w / 2, 0.5f) : 0;
    const int sy = padded ? qv::colour::windowOrigin(frameH, h / 2, 0.5f) : 0;
    const int scale = padded ? 2 : 1;
    const auto fill = [&](int x, int y, int ch) { return ch == 3 ? 1.0f : level((x - sx) * scale, (y - sy) * scale); };
    const char* components = padded ? kOfxImageComponentRGBA : kOfxImageComponentRGB;
    Shot shot{{}, {}, padded ? qv::colour::windowOrigin(frameW, w, 0.5f) : 0,
              padded ? qv::colour::windowOrigin(frameH, h, 0.5f) : 0, w, h, frameW, padded ? 4 : 3};
    FrameRender& r = *render_;
    EXPECT_EQ(r.render(frameW, frameH, components, with(values, {{"GrainBypass", 1}}), fill), kOfxStatOK);
    shot.plain = r.output();
    EXPECT_EQ(r.render(frameW, frameH, components, with(values, {{"GrainBypass", 0}}), fill), kOfxStatOK);
    qv::test::expectPipeline(r, padded ? Pipeline::Upscale : Pipeline::SameSizeGrain);
    shot.grained = r.output();
    return shot;
  }
};

// Flat pictures at black, 1e-4, 1e-3, 1e-2 and -1e-3: each keeps the mean
// of its render without grain within 1 % or 2e-4, whichever is larger (a
// flat picture is one tone, whose mean comes back whole but for the
// shrink), and no level loses its grain: where black carries grain, the
// spread at 1e-4, 1e-3 and 1e-2 is within a factor of two of black's;
// elsewhere it is never below half of it. Then a checker of 16-pixel
// blocks of 0 and 1e-4: the two kinds' means within 3e-4 of each other,
// plus three standard errors of their difference (each kind's grain is a
// sample of its own), and their spreads within 25 % (or 1e-5, for grain
// too faint to see).
TEST_P(GrainNearBlack, GrainRunsOnAcrossBlack) {
  const NearBlackCase& c = GetParam();
  const auto all = [](int, int) { return true; };
  double spreads[std::size(kLevels)][3] = {};
  for (std::size_t l = 0; l < std::size(kLevels); ++l) {
    const float level = kLevels[l];
    const Shot shot = render(32, 32, [&](int, int) { return level; });
    for (int ch = 0; ch < 3; ++ch) {
      const Figures plain = shot.figures(shot.plain, ch, all), grained = shot.figures(shot.grained, ch, all);
      EXPECT_NEAR(grained.mean, plain.mean, std::max(0.01 * std::fabs(plain.mean), 2e-4))
          << "level " << level << ", channel " << ch;
      spreads[l][ch] = grained.spread;
    }
  }
  for (std::size_t l = 0; l < std::size(kLevels); ++l) {
    if (l == kBlack || l == kBelow) continue;
    for (int ch = 0; ch < 3; ++ch) {
      const double black = spreads[kBlack][ch];
      EXPECT_GE(spreads[l][ch], 0.5 * black) << "level " << kLevels[l] << ", channel " << ch << " loses its grain";
      if (c.road->blackGrained)
        EXPECT_LE(spreads[l][ch], 2.0 * black) << "level " << kLevels[l] << ", channel " << ch;
    }
  }

  // The checker runs on past the picture (a padded render's region is read
  // beyond its edges): blocks counted down from 0 too.
  const auto block = [](int v) { return v >= 0 ? v / kBlock : -((kBlock - 1 - v) / kBlock); };
  const auto kindAt = [&](int x, int y) { return (block(x) + block(y)) & 1; };
  const Shot shot = render(128, 64, [&](int x, int y) { return kChecker[kindAt(x, y)]; });
  for (int ch = 0; ch < 3; ++ch) {
    Figures kinds[2];
    for (int k = 0; k < 2; ++k)
      kinds[k] = shot.figures(shot.grained, ch, [&](int x, int y) { return kindAt(x, y) == k; });
    const double error = std::sqrt(kinds[0].spread * kinds[0].spread / kinds[0].count +
                                   kinds[1].spread * kinds[1].spread / kinds[1].count);
    EXPECT_NEAR(kinds[0].mean, kinds[1].mean, 3e-4 + 3.0 * error) << "channel " << ch;
    EXPECT_LE(std::fabs(kinds[0].spread - kinds[1].spread),
              std::max(0.25 * std::max(kinds[0].spread, kinds[1].spread), 1e-5))
        << "channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKeepingRoad, GrainNearBlack, testing::ValuesIn(nearBlackCases()), caseName);

}  // namespace
