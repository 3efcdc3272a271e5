// A flat frame through the plug-in with every look stage off comes back as
// it went in: in every pipeline, on every road of the front end, for every
// input encoding, with ProcessLinear on and off, at a low and a high level.
// Whatever the front end (or the pitches' entry) decodes, the output tail or
// the grain prelude encodes again with that decode's inverse, and resampling
// or enhancing a flat picture changes nothing, at its edges as inside it.
//
// Rows that leave the rule's letter, because they take roads the tail and
// the grain prelude share: grain of no visible effect (the prelude encodes
// before the split), and the six pitches, which leave a flat picture as it is
// but decode it themselves when ProcessLinear is off. The camera soft clip
// with its ceiling above both levels takes the front end's soft-clip decodes
// and changes nothing either.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/colour/encodings.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/region_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::with;
using qv::test::region::Geometry;
using qv::test::region::insideTarget;
using qv::test::region::sizes;

// A code value's decode and encode in single precision, ACESproxy's 12-bit
// lattice (half a code is 1.2e-4) and resampling weights that sum to 1 give
// a few 1e-4 at most.
constexpr float kTolerance = 1e-3f;

struct Level {
  float r, g, b;
};
constexpr Level kLevels[] = {{0.12f, 0.30f, 0.45f}, {0.55f, 0.70f, 0.85f}};
constexpr float kAlpha = 0.6f;

// The camera soft clip with its ceiling above both levels.
const ParamValues kSoftClip = {{"SoftClips", 1}, {"CameraHighlightsCeiling", 0.95}};
// The enhancements at an amount of 1. The luma detail term weights each
// channel's curvature by its value and adds the sum to every channel, so the
// rounding ripple of a Lanczos resize of a flat picture (some 1e-7 of the
// value) comes out with the square of the linear value: at the default
// amount of 3, upscaled with details, the ACESproxy level (0.55, 0.70, 0.85),
// 85 in linear light in blue, moves red by 1.3 % of its light, four codes.
const ParamValues kTextures = {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 1.0}, {"VerticalEnhancer", 1.0}};
const ParamValues kDetails = {{"SpatialEnhancement", 2}, {"HorizontalEnhancer", 1.0}, {"VerticalEnhancer", 1.0}};
const ParamValues& kGrain = qv::test::kFaintQuickGrain;
const ParamValues kLinearGrain = with(qv::test::kFaintQuickGrain, {{"GrainLinear", 1}});
const ParamValues kPitches = {{"PitchBypass", 0},   {"SopranoPitch", 1.6},  {"MezzoSopranoPitch", 0.7},
                              {"AltoPitch", 1.4},   {"TenorPitch", 1.2},    {"BaritonePitch", 0.8},
                              {"BassPitch", 1.1},   {"EnsemblePitch", 1.5}};

struct Road {
  const char* name;
  Pipeline pipeline;
  Geometry g;  // the frame, and the target placed in it (the frame itself at the frame's size)
  ParamValues values;
  int channels = 4;
  // Under the sanitizers a few encodings are rendered, every one on these rows.
  bool everyEncodingUnderSanitizers = false;
};
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

constexpr Geometry kSameSize{24, 16, 24, 16, 24, 16, 0, 0, 0, 0};
// The resampling roads' region and target (offsets 0.5: both centred).
constexpr Geometry kDownscale{40, 27, 31, 22, 17, 11, 4, 2, 11, 8};
constexpr Geometry kDownscaleWhole{40, 27, 40, 27, 17, 11, 0, 0, 11, 8};  // the whole-frame front end
constexpr Geometry kUpscale{24, 16, 13, 10, 24, 16, 5, 3, 0, 0};
constexpr Geometry kUpscalePadded{30, 20, 11, 10, 24, 15, 9, 5, 3, 2};
// Smaller frames for the rows with grain, whose cost goes with the pixels.
constexpr Geometry kSameSizeSmall{12, 10, 12, 10, 12, 10, 0, 0, 0, 0};
constexpr Geometry kDownscaleSmall{16, 12, 14, 12, 10, 10, 1, 0, 3, 1};
constexpr Geometry kDownscaleSmallWhole{14, 12, 14, 12, 10, 10, 0, 0, 2, 1};
constexpr Geometry kUpscaleSmall{16, 12, 10, 10, 16, 12, 3, 1, 0, 0};
constexpr Geometry kUpscaleSmallPadded{16, 12, 10, 10, 14, 11, 3, 1, 1, 0};

ParamValues sized(const Geometry& g, const ParamValues& more) { return with(sizes(g.sw, g.sh, g.tw, g.th), more); }

const Road kRoads[] = {
    {"same size, nothing to do", Pipeline::Copy, kSameSize, {}},
    {"same size, soft clip", Pipeline::SameSize, kSameSize, kSoftClip},
    {"same size, pitches", Pipeline::SameSize, kSameSize, kPitches},
    {"same size, grain", Pipeline::SameSizeGrain, kSameSizeSmall, kGrain},
    {"textures", Pipeline::SameSizeTextures, kSameSize, kTextures, 4, true},
    {"textures, RGB", Pipeline::SameSizeTextures, kSameSize, kTextures, 3},
    {"textures, soft clip", Pipeline::SameSizeTextures, kSameSize, with(kTextures, kSoftClip)},
    {"textures, pitches", Pipeline::SameSizeTextures, kSameSize, with(kTextures, kPitches)},
    {"textures, grain", Pipeline::SameSizeTextures, kSameSizeSmall, with(kTextures, kGrain)},
    {"textures, grain, RGB", Pipeline::SameSizeTextures, kSameSizeSmall, with(kTextures, kGrain), 3},
    {"textures, linear grain", Pipeline::SameSizeTextures, kSameSizeSmall, with(kTextures, kLinearGrain)},
    {"details", Pipeline::SameSizeDetails, kSameSize, kDetails},
    {"details, soft clip, RGB", Pipeline::SameSizeDetails, kSameSize, with(kDetails, kSoftClip), 3},
    {"details, soft clip, grain", Pipeline::SameSizeDetails, kSameSizeSmall,
     with(with(kDetails, kSoftClip), kGrain)},
    {"downscale", Pipeline::Downscale, kDownscale, sized(kDownscale, {})},
    {"downscale, soft clip", Pipeline::Downscale, kDownscale, sized(kDownscale, kSoftClip)},
    {"downscale with details", Pipeline::Downscale, kDownscale, sized(kDownscale, kTextures)},
    {"downscale, grain", Pipeline::Downscale, kDownscaleSmall, sized(kDownscaleSmall, kGrain)},
    {"downscale whole", Pipeline::Downscale, kDownscaleWhole, sized(kDownscaleWhole, {})},
    {"downscale whole, RGB", Pipeline::Downscale, kDownscaleWhole, sized(kDownscaleWhole, {}), 3},
    {"downscale whole, soft clip", Pipeline::Downscale, kDownscaleWhole, sized(kDownscaleWhole, kSoftClip)},
    {"downscale whole, grain", Pipeline::Downscale, kDownscaleSmallWhole, sized(kDownscaleSmallWhole, kGrain)},
    {"upscale", Pipeline::Upscale, kUpscale, sized(kUpscale, {}), 4, true},
    {"upscale, soft clip", Pipeline::Upscale, kUpscale, sized(kUpscale, kSoftClip), 4, true},
    {"upscale with details", Pipeline::Upscale, kUpscale, sized(kUpscale, kTextures)},
    {"upscale, pitches", Pipeline::Upscale, kUpscale, sized(kUpscale, kPitches)},
    {"upscale, soft clip, grain", Pipeline::Upscale, kUpscaleSmall, sized(kUpscaleSmall, with(kSoftClip, kGrain))},
    {"upscale padded", Pipeline::Upscale, kUpscalePadded, sized(kUpscalePadded, {})},
    {"upscale padded, soft clip", Pipeline::Upscale, kUpscalePadded, sized(kUpscalePadded, kSoftClip)},
    {"upscale padded, grain", Pipeline::Upscale, kUpscaleSmallPadded, sized(kUpscaleSmallPadded, kGrain)},
    {"upscale details", Pipeline::UpscaleDetails, kUpscale, sized(kUpscale, kDetails)},
    {"upscale details, soft clip", Pipeline::UpscaleDetails, kUpscale, sized(kUpscale, with(kDetails, kSoftClip))},
    {"upscale details, grain", Pipeline::UpscaleDetails, kUpscaleSmall, sized(kUpscaleSmall, with(kDetails, kGrain))},
    {"upscale details, linear grain", Pipeline::UpscaleDetails, kUpscaleSmall,
     sized(kUpscaleSmall, with(kDetails, kLinearGrain))},
    {"upscale details padded", Pipeline::UpscaleDetails, kUpscalePadded, sized(kUpscalePadded, kDetails)},
    {"upscale details padded, soft clip", Pipeline::UpscaleDetails, kUpscalePadded,
     sized(kUpscalePadded, with(kDetails, kSoftClip))},
};

std::string nameOf(const testing::TestParamInfo<Road>& info) {
  std::string name;
  bool upper = true;
  for (const char ch : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// Whether a row renders this encoding: all of them, or under the sanitizers
// (a render with grain costs some fifteen times as much there) every one on
// a few rows and on the others the encodings whose decodes differ most: a
// gamma, PLogLin, a log curve on a code lattice, PQ and DCDM.
bool rendered(const Road& road, int input) {
#if defined(QUORVELIN_SANITIZED)
  if (!road.everyEncodingUnderSanitizers) return input == 1 || input == 3 || input == 8 || input == 42 || input == 46;
#endif
  (void)road, (void)input;
  return true;
}

// The first value of `out` that is not the level inside the target, or not
// exactly 0 around it; empty when there is none.
std::string firstMiss(const std::vector<float>& out, const Geometry& g, int channels, const Level& level) {
  const float want[4] = {level.r, level.g, level.b, kAlpha};
  for (int y = 0; y < g.frameH; ++y)
    for (int x = 0; x < g.frameW; ++x)
      for (int c = 0; c < channels; ++c) {
        const float v = out[(std::size_t(y) * g.frameW + x) * channels + c];
        const bool inside = insideTarget(g, x, y);
        if (inside ? std::fabs(v - want[c]) <= kTolerance : v == 0.0f) continue;
        std::ostringstream miss;
        miss << "pixel " << x << "," << y << " channel " << c << ": " << v;
        if (inside) miss << " for " << want[c];
        else miss << " around the target";
        return miss.str();
      }
  return {};
}

class RoundTrip : public testing::TestWithParam<Road> {};

TEST_P(RoundTrip, AFlatFrameComesBackAsItWentIn) {
  const Road& road = GetParam();
  const Geometry& g = road.g;
  const char* components = road.channels == 4 ? kOfxImageComponentRGBA : kOfxImageComponentRGB;
  FrameRender r(0);
  int cases = 0, failed = 0;
  std::ostringstream misses;
  for (int input = 0; input < qv::colour::kInputGamutCount; ++input) {
    if (!rendered(road, input)) continue;
    for (const int linear : {0, 1})
      for (const Level& level : kLevels) {
        ++cases;
        const ParamValues values = with(road.values, {{"InputGamut", input}, {"ProcessLinear", linear}});
        const auto flat = [level](int, int, int c) {
          return c == 0 ? level.r : c == 1 ? level.g : c == 2 ? level.b : kAlpha;
        };
        ASSERT_EQ(r.render(g.frameW, g.frameH, components, values, flat), kOfxStatOK);
        // A frame that no stage touches is passed through before any pipeline.
        const auto calls = r.calls();
        ASSERT_EQ(calls.size(), road.pipeline == Pipeline::Copy ? 0u : 1u);
        if (!calls.empty()) ASSERT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(road.pipeline));
        const std::string miss = firstMiss(r.output(), g, road.channels, level);
        if (miss.empty()) continue;
        if (++failed <= 12)
          misses << "\n  InputGamut " << input << " (" << qv::colour::kInputEncodings[input].label
                 << "), ProcessLinear " << linear << ", level " << level.r << ": " << miss;
      }
  }
  EXPECT_EQ(failed, 0) << failed << " of " << cases << " cases do not come back:" << misses.str();
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, RoundTrip, testing::ValuesIn(kRoads), nameOf);

// The film reads the input's own encoding whichever way the picture went
// before it: a flat frame through the default negative and print gives the
// same frame with ProcessLinear on as off, on every road where the front end
// decodes (the whole frame's, the plain crop's, the soft-clip crop's) and
// where the grain stage encodes before the film.
TEST(RoundTrip, TheFilmSeesTheSameFrameWithProcessLinearOnAsOff) {
  const ParamValues film = {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}};
  const Road roads[] = {
      {"textures", Pipeline::SameSizeTextures, kSameSize, kTextures},
      {"upscale", Pipeline::Upscale, kUpscale, sized(kUpscale, {})},
      {"upscale, soft clip", Pipeline::Upscale, kUpscale, sized(kUpscale, kSoftClip)},
      {"downscale whole, grain", Pipeline::Downscale, kDownscaleSmallWhole, sized(kDownscaleSmallWhole, kGrain)},
  };
  const Level& level = kLevels[1];
  const auto flat = [level](int, int, int c) {
    return c == 0 ? level.r : c == 1 ? level.g : c == 2 ? level.b : kAlpha;
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    FrameRender r;
    for (int input = 0; input < qv::colour::kInputGamutCount; ++input) {
      if (!rendered(road, input)) continue;
      SCOPED_TRACE(qv::colour::kInputEncodings[input].label);
      std::vector<float> out[2];
      for (const int linear : {0, 1}) {
        const ParamValues values = with(with(road.values, film), {{"InputGamut", input}, {"ProcessLinear", linear}});
        ASSERT_EQ(r.render(road.g.frameW, road.g.frameH, kOfxImageComponentRGBA, values, flat), kOfxStatOK);
        ASSERT_STREQ(qv::pipelineName(r.calls().at(0).pipeline), qv::pipelineName(road.pipeline));
        out[linear] = r.output();
      }
      EXPECT_TRUE(qv::test::within(out[1], out[0], kTolerance));
    }
  }
}

}  // namespace
