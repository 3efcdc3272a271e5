// Detail enhancement of soft highlights: a blurred disc on a mid grey through
// every pipeline that enhances detail, at the default amounts, on a linear
// input and on LogC3 with ProcessLinear (whose enhancement runs on the
// decoded light).
//
// Above display white the enhancement grows no faster than the picture:
// every value is finite, not below 0 and within what a half-float image
// stores, the brightest at most four times the disc's level, and no ring
// round the disc is darker than half the grey. The LogC3 output is judged in
// the light it decodes to (its codes stop at 1, some 55 in light).
//
// Within display white the enhancement is what it always was: a disc of 0.9
// renders bit for bit as it did before the term was bounded above white
// (FNV-1a checksums of the whole output, pinned).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/colour/curves.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/region_render.h"
#include "tests/plugin/frame/render/render_controls.h"
#include "tests/support/checksum.h"

namespace {

using qv::Pipeline;
using qv::colour::curves::LogC3;
using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::with;
using qv::test::region::Geometry;
using qv::test::region::insideTarget;
using qv::test::region::sizes;

constexpr float kHalfMax = 65504.0f;
constexpr float kGrey = 0.18f;
constexpr int kLinearInput = 0, kLogC3Input = 11;
// A disc within display white, which the bounds above white leave alone
// (below 1 by more than a resize's ringing).
constexpr float kWithinWhite = 0.9f;

// The frame, and the disc at its centre: radius 6, its edge a Gaussian of
// sigma 1.5 (a soft highlight, as a lens and a debayer leave one).
constexpr int kFrame = 40;
constexpr double kRadius = 6.0, kSoftness = 1.5;

// How much of pixel (x, y) the disc covers.
double cover(int x, int y) {
  const double dx = x + 0.5 - 0.5 * kFrame, dy = y + 0.5 - 0.5 * kFrame;
  return 0.5 * std::erfc((std::sqrt(dx * dx + dy * dy) - kRadius) / (kSoftness * std::sqrt(2.0)));
}

// The disc of `level` (in light) on the grey: soft in linear light on the
// linear input, soft in code on LogC3 (as a log picture is filtered), from
// the grey's code to the level's.
float discLight(int x, int y, float level) { return float(kGrey + (double(level) - kGrey) * cover(x, y)); }
float discCode(int x, int y, float level) {
  const double grey = LogC3::encode(kGrey);
  return float(grey + (double(LogC3::encode(level)) - grey) * cover(x, y));
}

// A 28 x 28 region enlarged to the frame, and the whole frame shrunk to a
// 28 x 28 target at the frame's centre (the disc stays at the centre of both).
constexpr Geometry kSameSize{kFrame, kFrame, kFrame, kFrame, kFrame, kFrame, 0, 0, 0, 0};
constexpr Geometry kUpscale{kFrame, kFrame, 28, 28, kFrame, kFrame, 6, 6, 0, 0};
constexpr Geometry kDownscale{kFrame, kFrame, kFrame, kFrame, 28, 28, 0, 0, 6, 6};
const ParamValues kToFrame = sizes(28, 28, kFrame, kFrame);
const ParamValues kToTarget = sizes(kFrame, kFrame, 28, 28);
const ParamValues kTextures = {{"SpatialEnhancement", 1}};
const ParamValues kDetails = {{"SpatialEnhancement", 2}};
// The grain group's enhancer, with grain of no visible effect (the gains a
// grained picture takes are the larger ones).
const ParamValues kGrainTextures = with(qv::test::kFaintQuickGrain, {{"SpatialEnhancer", 1}});
const ParamValues kGrainDetails = with(qv::test::kFaintQuickGrain, {{"SpatialEnhancer", 2}});

struct Road {
  const char* name;
  Pipeline pipeline;
  ParamValues values;
  Geometry g;  // where the target lies in the frame
  // The disc within display white: checksums of the output on the linear
  // input and on LogC3.
  std::uint64_t withinWhite[2];
};
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

const Road kRoads[] = {
    // clang-format off
    {"textures", Pipeline::SameSizeTextures, kTextures, kSameSize,
     {8122787861907731414ull, 6453204061587700611ull}},
    {"details", Pipeline::SameSizeDetails, kDetails, kSameSize,
     {5584912240640089580ull, 8339861241867192253ull}},
    {"upscale with textures", Pipeline::Upscale, with(kToFrame, kTextures), kUpscale,
     {3987025371537538526ull, 6507607471563882258ull}},
    {"upscale details", Pipeline::UpscaleDetails, with(kToFrame, kDetails), kUpscale,
     {17831678412001515164ull, 2428037707208464375ull}},
    {"downscale with textures", Pipeline::Downscale, with(kToTarget, kTextures), kDownscale,
     {3942232855311896500ull, 8148548642335245217ull}},
    {"grain group, textures", Pipeline::SameSizeTextures, kGrainTextures, kSameSize,
     {720109715806451789ull, 6630668034390393913ull}},
    {"grain group, details", Pipeline::SameSizeDetails, kGrainDetails, kSameSize,
     {460831172857172554ull, 7672951182052664223ull}},
    {"grain group, downscale", Pipeline::Downscale, with(kToTarget, kGrainTextures), kDownscale,
     {3168751769361469807ull, 10495826653770762999ull}},
    // clang-format on
};

std::string nameOf(const testing::TestParamInfo<Road>& info) { return qv::test::caseName(info.param.name); }

// Under the sanitizers: the disc within white, one of the lower levels and
// the highest.
#if defined(QUORVELIN_SANITIZED)
constexpr float kLevels[] = {kWithinWhite, 16.0f, 1000.0f};
#else
constexpr float kLevels[] = {kWithinWhite, 4.0f, 16.0f, 100.0f, 1000.0f};
#endif

using qv::test::bitsChecksum;

// What is wrong with one render's light above white (R, G, B of the RGBA
// pixels inside the target); empty when nothing is.
std::string faultsOf(const std::vector<float>& light, const Geometry& g, float level) {
  float darkest = kGrey, brightest = kGrey;
  int notFinite = 0;
  for (int y = 0; y < g.frameH; ++y)
    for (int x = 0; x < g.frameW; ++x)
      for (int c = 0; c < 3 && insideTarget(g, x, y); ++c) {
        const float v = light[(std::size_t(y) * g.frameW + x) * 4 + c];
        if (!std::isfinite(v)) ++notFinite;
        darkest = std::fmin(darkest, v), brightest = std::fmax(brightest, v);
      }
  std::ostringstream f;
  if (notFinite > 0) f << notFinite << " values not finite; ";
  if (darkest < 0.5f * kGrey) f << "darkest " << darkest << " (half the grey is " << 0.5f * kGrey << "); ";
  if (brightest > std::fmin(4.0f * level, kHalfMax)) f << "brightest " << brightest << "; ";
  return f.str();
}

class HighlightDetail : public testing::TestWithParam<Road> {};

TEST_P(HighlightDetail, GrowsNoFasterThanThePictureAboveWhite) {
  const Road& road = GetParam();
  FrameRender r(0);
  int cases = 0, failed = 0;
  std::ostringstream misses;
  for (const int input : {kLinearInput, kLogC3Input})
    for (const float level : kLevels) {
      ++cases;
      const bool log = input == kLogC3Input;
      const ParamValues values = with(road.values, {{"InputGamut", input}, {"ProcessLinear", log ? 1 : 0}});
      const auto disc = [log, level](int x, int y, int c) {
        return c == 3 ? 1.0f : log ? discCode(x, y, level) : discLight(x, y, level);
      };
      ASSERT_EQ(r.render(kFrame, kFrame, kOfxImageComponentRGBA, values, disc), kOfxStatOK);
      const auto calls = r.calls();
      ASSERT_EQ(calls.size(), 1u);
      ASSERT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(road.pipeline));
      std::vector<float> out = r.output();
      std::string faults;
      if (level == kWithinWhite) {
        const std::uint64_t sum = bitsChecksum(out);
        if (sum != road.withinWhite[log]) faults = "checksum " + std::to_string(sum) + "ull, not the pinned one";
      } else {
        if (log)
          for (std::size_t i = 0; i < out.size(); ++i)
            if (i % 4 != 3) out[i] = LogC3::decode(out[i]);
        faults = faultsOf(out, road.g, level);
      }
      if (faults.empty()) continue;
      if (++failed <= 10) misses << "\n  " << (log ? "LogC3" : "linear") << ", disc of " << level << ": " << faults;
    }
  EXPECT_EQ(failed, 0) << failed << " of " << cases << " cases:" << misses.str();
}

INSTANTIATE_TEST_SUITE_P(EveryDetailPipeline, HighlightDetail, testing::ValuesIn(kRoads), nameOf);

}  // namespace
