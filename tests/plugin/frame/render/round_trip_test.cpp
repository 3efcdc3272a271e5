// A flat frame through the plug-in with every look stage off comes back as
// it went in: in every pipeline, on every road of the front end, for every
// input encoding, with ProcessLinear on and off, at a low and a high level
// and at the ends of the encoding's code range (black, a code just above it,
// two codes near the top); and a noisy flat at ADX's film base keeps its mean.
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
#include <cstdint>
#include <functional>
#include <map>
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
// N-Log's black on the pitches' rows: the pitches leave L*a*b* with the
// decimal literals of CIE 15 (kappa 903.3), which give dark light back within
// 4.3e-6 of itself, 3.2e-8 at N-Log's code 0 (light -0.0075); the toe's cube
// root, whose slope is infinite there, turns that into 2e-3 to 3.2e-3 of code
// below code 0.003.
constexpr float kNLogBlackPitchTolerance = 4e-3f;

struct Level {
  float r, g, b;
};
constexpr Level kLevels[] = {{0.12f, 0.30f, 0.45f}, {0.55f, 0.70f, 0.85f}};
// Grey at the ends of the code range: black, a code just above it, and two
// near the top (DCDM's codes above 0.967 hold linear light above 1). Those
// above the camera soft clip's ceiling are left out on its rows: it bends
// them, as it should.
constexpr Level kEndLevels[] = {{0.0f, 0.0f, 0.0f}, {0.001f, 0.001f, 0.001f}, {0.98f, 0.98f, 0.98f},
                                {1.0f, 1.0f, 1.0f}};
constexpr float kAlpha = 0.6f;

// Whether a grey code lies within an encoding's code range: [0, 1] (a
// linear input's light from 0 up), but ACESproxy's legal codes 256 to 3760
// of 4095.
bool inCodeRange(int input, float code) {
  if (qv::colour::kInputEncodings[input].curve49.decode == qv::colour::Curve::ACESproxy)
    return code >= 256.0f / 4095.0f && code <= 3760.0f / 4095.0f;
  return code >= 0.0f && code <= 1.0f;
}

// ADX's film base: density 0, code 0.19 / 2.048. A scan's shadows there
// carry a little noise, some codes below the base and some above.
constexpr int kAdx = 9;
constexpr float kFilmBase = 0.19f / 2.048f;
constexpr float kNoise = 0.002f;  // two 10-bit codes either way
float filmBaseNoise(int x, int y, int c) {
  if (c == 3) return kAlpha;
  std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(c + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return kFilmBase + kNoise * (float(h & 0xffffu) / 32767.5f - 1.0f);
}

// The camera soft clip with its ceiling above both levels.
const ParamValues kSoftClip = {{"SoftClips", 1}, {"CameraHighlightsCeiling", 0.95}};
// The enhancements at their default amounts.
const ParamValues kTextures = {{"SpatialEnhancement", 1}};
const ParamValues kDetails = {{"SpatialEnhancement", 2}};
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

std::string nameOf(const testing::TestParamInfo<Road>& info) { return qv::test::caseName(info.param.name); }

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

std::string levelName(const Level& level) {
  std::ostringstream name;
  name << level.r;
  return name.str();
}

// A flat frame of a level.
std::function<float(int, int, int)> flatOf(const Level& level) {
  return [level](int, int, int c) { return c == 0 ? level.r : c == 1 ? level.g : c == 2 ? level.b : kAlpha; };
}

// The first value of `out` that is not the flat's value inside the target,
// or not exactly 0 around it; empty when there is none.
std::string firstMiss(const std::vector<float>& out, const Geometry& g, int channels,
                      const std::function<float(int, int, int)>& flat, float tolerance) {
  for (int y = 0; y < g.frameH; ++y)
    for (int x = 0; x < g.frameW; ++x)
      for (int c = 0; c < channels; ++c) {
        const float v = out[(std::size_t(y) * g.frameW + x) * channels + c];
        const float want = flat(0, 0, c);
        const bool inside = insideTarget(g, x, y);
        if (inside ? std::fabs(v - want) <= tolerance : v == 0.0f) continue;
        std::ostringstream miss;
        miss << "pixel " << x << "," << y << " channel " << c << ": " << v;
        if (inside) miss << " for " << want;
        else miss << " around the target";
        return miss.str();
      }
  return {};
}

// Per channel, the mean of the target's values against the mean of the
// source region's (a resize or an enhancement moves single noisy pixels, not
// the mean), and exactly 0 around the target; empty when it holds.
std::string meanMiss(const std::vector<float>& out, const Geometry& g, int channels,
                     const std::function<float(int, int, int)>& fill) {
  for (int c = 0; c < channels; ++c) {
    double in = 0.0, got = 0.0;
    for (int y = 0; y < g.sh; ++y)
      for (int x = 0; x < g.sw; ++x) in += fill(g.cropX + x, g.cropY + y, c);
    for (int y = 0; y < g.frameH; ++y)
      for (int x = 0; x < g.frameW; ++x) {
        const float v = out[(std::size_t(y) * g.frameW + x) * channels + c];
        if (insideTarget(g, x, y)) {
          got += v;
        } else if (v != 0.0f) {
          std::ostringstream miss;
          miss << "pixel " << x << "," << y << " channel " << c << ": " << v << " around the target";
          return miss.str();
        }
      }
    in /= double(g.sw) * g.sh;
    got /= double(g.tw) * g.th;
    if (std::fabs(got - in) <= kTolerance) continue;
    std::ostringstream miss;
    miss << "channel " << c << ": mean " << got << " for " << in;
    return miss.str();
  }
  return {};
}

constexpr int kMissesShown = 12;

class RoundTrip : public testing::TestWithParam<Road> {};

TEST_P(RoundTrip, AFlatFrameComesBackAsItWentIn) {
  const Road& road = GetParam();
  const Geometry& g = road.g;
  const char* components = road.channels == 4 ? kOfxImageComponentRGBA : kOfxImageComponentRGB;
  FrameRender r(0);
  int cases = 0, failed = 0;
  std::map<int, int> failedByInput;
  const auto ceiling = road.values.find("CameraHighlightsCeiling");
  const double softClipCeiling = ceiling == road.values.end() ? 2.0 : ceiling->second;
  const bool pitched = road.values.count("PitchBypass") != 0;
  std::ostringstream misses;
  // Renders one case and records its miss.
  const auto check = [&](int input, int linear, const std::function<float(int, int, int)>& fill,
                         const std::string& what, bool mean) {
    ++cases;
    const ParamValues values = with(road.values, {{"InputGamut", input}, {"ProcessLinear", linear}});
    if (r.render(g.frameW, g.frameH, components, values, fill) != kOfxStatOK) {
      ADD_FAILURE() << "the render fails: InputGamut " << input << ", ProcessLinear " << linear << ", " << what;
      return false;
    }
    // A frame that no stage touches is passed through before any pipeline.
    const auto calls = r.calls();
    if (calls.size() != (road.pipeline == Pipeline::Copy ? 0u : 1u) ||
        (!calls.empty() && std::string(qv::pipelineName(calls[0].pipeline)) != qv::pipelineName(road.pipeline))) {
      ADD_FAILURE() << "not the road's pipeline: InputGamut " << input << ", " << what;
      return false;
    }
    const bool nlogBlack = pitched && qv::colour::kInputEncodings[input].curve49.decode == qv::colour::Curve::NLog &&
                           !mean && fill(0, 0, 0) < 0.003f;
    const std::string miss =
        mean ? meanMiss(r.output(), g, road.channels, fill)
             : firstMiss(r.output(), g, road.channels, fill, nlogBlack ? kNLogBlackPitchTolerance : kTolerance);
    if (miss.empty()) return true;
    ++failedByInput[input];
    if (++failed <= kMissesShown)
      misses << "\n  InputGamut " << input << " (" << qv::colour::kInputEncodings[input].label << "), ProcessLinear "
             << linear << ", " << what << ": " << miss;
    return true;
  };
  for (int input = 0; input < qv::colour::kInputGamutCount; ++input) {
    if (!rendered(road, input)) continue;
    for (const int linear : {0, 1}) {
      for (const Level& level : kLevels)
        if (!check(input, linear, flatOf(level), "level " + levelName(level), false)) return;
      for (const Level& level : kEndLevels)
        if (inCodeRange(input, level.r) && level.r <= softClipCeiling &&
            !check(input, linear, flatOf(level), "level " + levelName(level), false))
          return;
      if (input == kAdx && !check(input, linear, filmBaseNoise, "noisy film base", true)) return;
    }
  }
  std::ostringstream byInput;
  for (const auto& [input, n] : failedByInput) byInput << " " << input << ":" << n;
  EXPECT_EQ(failed, 0) << failed << " of " << cases << " cases do not come back (by InputGamut" << byInput.str()
                       << "):" << misses.str();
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
