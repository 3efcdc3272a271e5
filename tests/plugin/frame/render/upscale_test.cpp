// The upscale pipeline rendered through the plug-in: the enlarged region
// against a Lanczos-3 sum in double precision and its placement (the target
// as the frame, and padded into a larger frame), the detail pass on the
// target only, the front end's kernels on both roads and their values
// against a host composition of the kernels' maths, RGB against RGBA, grain
// against its bypass and across GPUs and execution modes, and the release of
// everything on every injected failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/exposure.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/soft_clip.h"
#include "lanczos/control.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/region_render.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using namespace qv::test::region;

void expectRoute(FrameRender& r) {
  const auto calls = r.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(Pipeline::Upscale));
  EXPECT_EQ(calls[0].settings.resizeMode, 1);
}

// The Lanczos-3 enlargement in double precision of a sw x sh region of
// `channels` to tw x th, one axis after the other.
std::vector<double> enlarged(const std::function<double(int, int, int)>& region, int sw, int sh, int tw, int th,
                             int channels = 4) {
  std::vector<double> across(std::size_t(tw) * sh * channels, 0.0), out(std::size_t(tw) * th * channels, 0.0);
  for (int x = 0; x < tw; ++x) {
    const std::vector<qv::test::LanczosTap> taps = qv::test::lanczosTaps(x, sw, tw);
    for (int y = 0; y < sh; ++y)
      for (int c = 0; c < channels; ++c) {
        double v = 0.0;
        for (const auto& t : taps) v += t.weight * region(t.index, y, c);
        across[(std::size_t(y) * tw + x) * channels + c] = v;
      }
  }
  for (int y = 0; y < th; ++y) {
    const std::vector<qv::test::LanczosTap> taps = qv::test::lanczosTaps(y, sh, th);
    for (int x = 0; x < tw; ++x)
      for (int c = 0; c < channels; ++c) {
        double v = 0.0;
        for (const auto& t : taps) v += t.weight * across[(std::size_t(t.index) * tw + x) * channels + c];
        out[(std::size_t(y) * tw + x) * channels + c] = v;
      }
  }
  return out;
}

void expectEnlargedAndPlaced(const Geometry& g, const ParamValues& values,
                             std::vector<const char*> formats = {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
  for (const char* components : formats) {
    SCOPED_TRACE(components);
    FrameRender r;
    ASSERT_EQ(r.render(g.frameW, g.frameH, components, values, detailed), kOfxStatOK);
    expectRoute(r);
    const int channels = std::string(components) == kOfxImageComponentRGBA ? 4 : 3;
    const std::vector<float> out = r.output();
    const std::vector<double> target = enlarged(
        [&](int x, int y, int c) { return double(r.source().at(x + g.cropX, y + g.cropY, c)); }, g.sw, g.sh, g.tw,
        g.th, channels);
    std::vector<double> expected(out.size(), 0.0);
    for (int y = 0; y < g.th; ++y)
      std::copy_n(&target[std::size_t(y) * g.tw * channels], std::size_t(g.tw) * channels,
                  &expected[(std::size_t(y + g.padY) * g.frameW + g.padX) * channels]);
    expectPlaced(out, expected, g, channels);
    EXPECT_EQ(r.leftAllocated(), 0);
  }
}

// With every stage neutral the target is the Lanczos-3 enlargement of the
// region: the whole frame when the target is the frame, the placed
// rectangle with exact zeros around it otherwise. Odd differences at 0.5
// round down; offsets outside 0 to 1 are clamped into the frame.
TEST(Upscale, TheNeutralRenderIsTheLanczosEnlargementOfTheRegionWhereTheOffsetsPutIt) {
  struct Case {
    const char* name;
    Geometry g;
    double sox, soy, tox,
        toy;  // the parameters (the target's placed from the far side)
  };
  const Case cases[] = {
      {"target the frame, a difference of 11 at 0.5", {24, 16, 13, 10, 24, 16, 5, 3, 0, 0}, 0.5, 0.5, 0.5, 0.5},
      {"target the frame, offsets 0 and 1", {24, 16, 13, 10, 24, 16, 0, 6, 0, 0}, 0.0, 1.0, 0.5, 0.5},
      {"padded", {30, 20, 11, 10, 24, 15, 9, 5, 3, 2}, 0.5, 0.5, 0.5, 0.5},
      {"padded, as wide as the frame", {30, 20, 11, 10, 30, 15, 9, 5, 0, 2}, 0.5, 0.5, 0.5, 0.5},
      {"padded, offsets outside 0 to 1 clamped", {30, 20, 11, 10, 24, 15, 0, 10, 0, 5}, -0.7, 1.8, 2.5, -3.0},
      {"full size, 1280 x 720 at 0.5", {1920, 1080, 1280, 720, 1920, 1080, 320, 180, 0, 0}, 0.5, 0.5, 0.5, 0.5},
      {"full size, 1279 wide: 641 x 0.5 rounds down", {1920, 1080, 1279, 720, 1920, 1080, 320, 180, 0, 0}, 0.5, 0.5,
       0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool fullSize = c.g.frameW * c.g.frameH > 100000;  // RGBA alone: the placement is the point
    expectEnlargedAndPlaced(c.g, sizes(c.g.sw, c.g.sh, c.g.tw, c.g.th, c.sox, c.soy, c.tox, c.toy),
                            fullSize ? std::vector<const char*>{kOfxImageComponentRGBA}
                                     : std::vector<const char*>{kOfxImageComponentRGBA, kOfxImageComponentRGB});
  }
}

// The detail pass after the resize changes the target and leaves the border
// at 0; the RGB render's colour is the RGBA render's in both copies.
TEST(Upscale, TheDetailPassChangesTheTargetOnlyAndRgbIsTheRgbaColour) {
  const Geometry geometries[] = {{24, 16, 13, 10, 24, 16, 5, 3, 0, 0}, {30, 20, 11, 10, 24, 15, 9, 5, 3, 2}};
  for (const Geometry& g : geometries) {
    SCOPED_TRACE(testing::Message() << g.tw << "x" << g.th << " in " << g.frameW << "x" << g.frameH);
    const ParamValues enhanced =
        with(with(sizes(g.sw, g.sh, g.tw, g.th), qv::test::kFilmHalationPitches),
             {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 2.0}, {"VerticalEnhancer", 1.0}});
    const ParamValues plain = with(enhanced, {{"SpatialEnhancement", 0}});
    FrameRender r;
    ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, enhanced, detailed), kOfxStatOK);
    expectRoute(r);
    const std::vector<float> rgba = r.output();
    ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGB, enhanced, detailed), kOfxStatOK);
    const std::vector<float> rgb = r.output();
    ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, plain, detailed), kOfxStatOK);
    const std::vector<float> withoutDetail = r.output();
    EXPECT_EQ(r.leftAllocated(), 0);
    std::size_t changed = 0;
    for (std::size_t p = 0; p < rgba.size() / 4; ++p) {
      const int x = int(p % g.frameW), y = int(p / g.frameW);
      for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(qv::test::sameBits(rgb[p * 3 + c], rgba[p * 4 + c])) << x << "," << y << " channel " << c;
        if (!insideTarget(g, x, y))
          ASSERT_EQ(rgba[p * 4 + c], 0.0f) << x << "," << y;
        else
          changed += std::fabs(rgba[p * 4 + c] - withoutDetail[p * 4 + c]) > 1e-4f;
      }
    }
    EXPECT_GT(changed, std::size_t(g.tw * g.th));
  }
}

// ---- the compression road
// ----------------------------------------------------------

// Each case of the compression road crops the region with its own kernels
// (the exposure as a gain inside them), after halation on the frame and with
// no exposure kernel on the frame; the plain road exposes the frame first,
// then halates it.
TEST(Upscale, EachCaseOfTheCompressionRoadCropsWithItsOwnKernels) {
  expectFrontEndKernelsOnEachRoad(sizes(11, 10, 24, 15), Pipeline::Upscale);
}

// The values of each road, rendered with every other stage neutral, against
// the host composition of the kernels' own maths per region pixel: on the
// compression road crop, gain (unclamped), camera soft clip, negative soft
// clip and the working space's luma compression, then the Lanczos-3
// enlargement in double precision and the tail's expansion; on the plain
// road the clamped exposure and the camera soft clip. The negative soft clip
// runs only with the negative, so where it is on the film follows the
// enlargement: there the reference is the composition up to the compression
// placed into the source and rendered by the plain road with the same film
// (no clip, no compression), then expanded on the host.

// Values across both soft clips' knees and the compression's threshold,
// negative channels among them (a clamped gain would lift them to 0) and
// pixels whose luma is negative (compressed to black); alpha a ramp.
float roadChart(int x, int y, int c) {
  if (c == 3) return 0.2f + 0.15f * float(x % 5);
  const float wave = 0.5f + 0.5f * std::sin(1.1f * float(x) + 0.7f * float(y) + 2.1f * float(c));
  const float v = -0.25f + 2.5f * wave * (0.35f + 0.065f * float((y * 7 + x * 3) % 11));
  return (x + y) % 9 == 0 ? v - 0.6f : v;
}

// The luma row of a working space (some kernels use the rounded short rows
// of Rec.709 and Rec.2020, which differ far below the tolerance here).
float3 lumaRow(int inputGamut) {
  using namespace qv::colour;
  return inputGamut == 4 ? kLumaAcesAp0 : inputGamut == 5 ? kLumaAcesAp1 : inputGamut == 30 ? kLumaRec2020 : kLumaRec709;
}

// One region pixel's R, G, B through the front end the record asks for.
float3 frontPixel(float3 v, const qv::RenderSettings& s) {
  using namespace qv::colour;
  const bool camera = s.softClipActive != 0, negative = !s.vozoBypass && s.vozoSoftClipActive;
  const auto cameraClip = [&](float3 c) {
    return camera ? softClip(c, s.cameraHighlightsCeiling, s.cameraHighlightsRecover, s.cameraShadowsCeiling,
                             s.cameraShadowsRecover)
                  : c;
  };
  if (!s.hdrComp) {  // the plain road: the exposure clamped, on a linear input
    if (s.exposureGain != 0.0f)
      v = float3{exposureLinearGamma(v.x, s.exposureGain), exposureLinearGamma(v.y, s.exposureGain),
                 exposureLinearGamma(v.z, s.exposureGain)};
    return cameraClip(v);
  }
  if (s.exposureGain != 0.0f) v = float3{v.x * s.exposureGain, v.y * s.exposureGain, v.z * s.exposureGain};
  v = cameraClip(v);
  if (negative)
    v = softClip(v, s.vozoHighlightCeiling, s.vozoHighlightCompress, s.vozoShadowFloor, s.vozoShadowExpand);
  return lumaRangeCompress(v, dot3(lumaRow(s.inputGamut), v));
}

TEST(Upscale, EachRoadFollowsTheHostCompositionOfItsKernels) {
  const ParamValues camera = {{"SoftClips", 1},
                              {"CameraHighlightsCeiling", 0.7},
                              {"CameraHighlightsRecover", 0.3},
                              {"CameraShadowsCeiling", 0.2},
                              {"CameraShadowsRecover", 0.3}};
  const ParamValues negative = {{"VozoBypass", 0},
                                {"VozoHighlightCeiling", 0.85},
                                {"VozoHighlightCompress", 0.2},
                                {"VozoShadowFloor", 0.15},
                                {"VozoShadowExpand", 0.2}};
  const ParamValues compression = {{"HDRcomp", 1}, {"Exposure", 0.3}};
  struct Case {
    const char* name;
    int inputGamut;
    ParamValues values;
  };
  const Case cases[] = {
      {"camera and negative clips", 0, with(with(compression, camera), negative)},
      {"camera and negative clips, no exposure, Rec.2020", 30,
       with(with(with(compression, camera), negative), {{"Exposure", 0.0}})},
      {"camera clip only, ACES AP1", 5, with(compression, camera)},
      {"negative clip only, Rec.2020", 30, with(compression, negative)},
      {"no soft clip, ACES AP0", 4, compression},
      {"no soft clip, no exposure", 0, with(compression, {{"Exposure", 0.0}})},
      {"the plain road: a linear input without compensation", 0, with(camera, {{"Exposure", 0.3}})},
  };
  const Geometry geometries[] = {{24, 16, 13, 10, 24, 16, 5, 3, 0, 0}, {30, 20, 11, 10, 24, 15, 9, 5, 3, 2}};
  for (const Case& k : cases)
    for (const Geometry& g : geometries) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << g.tw << "x" << g.th << " in " << g.frameW << "x"
                                      << g.frameH);
      const ParamValues values = with(with(sizes(g.sw, g.sh, g.tw, g.th), k.values), {{"InputGamut", k.inputGamut}});
      FrameRender r;
      ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, values, roadChart), kOfxStatOK);
      const auto calls = r.calls();
      ASSERT_EQ(calls.size(), 1u);
      ASSERT_EQ(calls[0].pipeline, Pipeline::Upscale);
      const qv::RenderSettings s = calls[0].settings;
      ASSERT_NE(s.exposureMode, 2);
      const std::vector<float> out = r.output();
      EXPECT_EQ(r.leftAllocated(), 0);

      // The front end of every region pixel.
      std::vector<std::array<float, 4>> front(std::size_t(g.sw) * g.sh);
      for (int y = 0; y < g.sh; ++y)
        for (int x = 0; x < g.sw; ++x) {
          auto at = [&](int c) { return roadChart(x + g.cropX, y + g.cropY, c); };
          const float3 v = frontPixel(float3{at(0), at(1), at(2)}, s);
          front[std::size_t(y) * g.sw + x] = {v.x, v.y, v.z, at(3)};
        }
      const bool film = !s.vozoBypass;
      std::vector<double> target;
      if (!film) {
        target = enlarged([&](int x, int y, int c) { return double(front[std::size_t(y) * g.sw + x][c]); }, g.sw,
                          g.sh, g.tw, g.th);
      } else {
        // The same film after the same enlargement, from the composition
        // placed where the crop takes the region (the instance keeps its
        // values: everything but the film is set back).
        const ParamValues plain =
            with(values, {{"HDRcomp", 0}, {"Exposure", 0.0}, {"SoftClips", 0}, {"VozoHighlightCeiling", 1.0},
                          {"VozoShadowFloor", 0.0}});
        ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, plain,
                           [&](int x, int y, int c) {
                             const int rx = x - g.cropX, ry = y - g.cropY;
                             if (rx < 0 || ry < 0 || rx >= g.sw || ry >= g.sh) return roadChart(x, y, c);
                             return front[std::size_t(ry) * g.sw + rx][c];
                           }),
                  kOfxStatOK);
        const auto plainCalls = r.calls();
        ASSERT_EQ(plainCalls.size(), 1u);
        const qv::RenderSettings& p = plainCalls[0].settings;
        ASSERT_FALSE(p.hdrComp || p.vozoSoftClipActive || p.softClipActive || p.exposureGain != 0.0f || p.vozoBypass);
        const std::vector<float> filmed = r.output();
        for (int y = 0; y < g.th; ++y)
          for (int x = 0; x < g.tw; ++x)
            for (int c = 0; c < 4; ++c)
              target.push_back(filmed[(std::size_t(y + g.padY) * g.frameW + x + g.padX) * 4 + c]);
      }
      std::vector<double> expected(out.size(), 0.0);
      for (int y = 0; y < g.th; ++y)
        for (int x = 0; x < g.tw; ++x) {
          const double* t = &target[(std::size_t(y) * g.tw + x) * 4];
          float3 rgb{float(t[0]), float(t[1]), float(t[2])};
          if (s.hdrComp) rgb = qv::colour::lumaRangeExpand(rgb, qv::colour::dot3(lumaRow(s.inputGamut), rgb));
          double* e = &expected[(std::size_t(y + g.padY) * g.frameW + x + g.padX) * 4];
          e[0] = rgb.x, e[1] = rgb.y, e[2] = rgb.z, e[3] = t[3];
        }
      int wrong = 0;
      for (std::size_t i = 0; i < out.size(); ++i)
        if (!(std::fabs(out[i] - expected[i]) <= 1e-5 * std::fmax(1.0, std::fabs(expected[i]))) && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << i / 4 % g.frameW << "," << i / 4 / g.frameW << " channel " << i % 4 << ": "
                        << out[i] << " for " << expected[i];
      EXPECT_EQ(wrong, 0);
    }
}

// A proxy render (render scale 0.5, 0.25) is the full render scaled, the
// target the frame and padded into it.
TEST(Upscale, AProxyRenderIsTheFullRenderScaled) {
  expectProxyFramedAsTheFullRender({96, 64, 40, 24, 80, 48, 28, 20, 8, 8}, sizes(40, 24, 80, 48), Pipeline::Upscale,
                                   0.015f);
  expectProxyFramedAsTheFullRender({96, 64, 48, 32, 96, 64, 24, 16, 0, 0}, sizes(48, 32, 96, 64), Pipeline::Upscale,
                                   0.015f);
}

// PLogLin is encoded once, whatever ProcessLinear says.
TEST(Upscale, PLogLinIsNeverEncodedTwice) {
  expectPLogLinEncodedOnce({{24, 16, sizes(13, 10, 24, 16)}, {30, 20, sizes(11, 10, 24, 15)}}, Pipeline::Upscale);
}

// ---- grain
// ---------------------------------------------------------------------------

// One image whatever the number of GPUs, peer or staged, deferred or eager.
// Luminance grain renders the Y plane in bands of the target's rows, one a
// GPU: 721 target rows padded into an 800-row frame go 360 / 361 on two GPUs
// and 240 / 240 / 241 on three. A staged band comes back to the primary as
// its rows' bytes; each GPU's band shows in its launch's grid.
TEST(Upscale, GrainIsTheSameOnOneTwoAndThreeGpusDeferredAsEager) {
  struct Case {
    const char* name;
    Geometry g;
    int pattern;
    std::vector<std::vector<int>> bands;  // per GPU count, the rows of each GPU; empty: not luminance
  };
  const Case cases[] = {
      {"colour, target the frame", {24, 16, 13, 10, 24, 16, 5, 3, 0, 0}, 0, {}},
      {"colour, padded", {30, 21, 11, 10, 24, 15, 9, 7, 3, 3}, 0, {}},
      {"luminance, 721 target rows padded", {12, 800, 10, 500, 11, 721, 1, 180, 0, 39}, 2, {{721}, {360, 361}, {240, 240, 241}}},
  };
  for (const Case& k : cases) {
    const Geometry& g = k.g;
    const ParamValues values = with(with(with(sizes(g.sw, g.sh, g.tw, g.th, 0.3, 0.6), qv::test::kFilmDefaults), kGrain),
                                    {{"DispersionPattern", k.pattern}});
    std::vector<float> first;
    for (int gpus : {1, 2, 3})
      for (bool peers : {true, false})
        for (bool deferred : {false, true}) {
          if (gpus == 1 && !peers) continue;
          SCOPED_TRACE(testing::Message() << k.name << ", " << gpus << " GPUs" << (peers ? "" : ", staged")
                                          << (deferred ? ", deferred" : ""));
          // The GPUs after the instance: its construction sets the slots
          // from the devices found when the plug-in was first loaded.
          FrameRender r;
          Gpus set(gpus, peers ? Topology::Peer : Topology::Staging);
          qv::test::ExecutionMode mode(deferred);
          qv::cpu::resetCounters();
          qv::cpu::recordLaunches(true);
          ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, values), kOfxStatOK);
          qv::cpu::recordLaunches(false);
          const auto calls = r.calls();
          ASSERT_EQ(calls.size(), 1u);
          EXPECT_EQ(calls[0].pipeline, Pipeline::Upscale);
          EXPECT_EQ(calls[0].settings.gpuCount, gpus);
          const std::vector<float> out = r.output();
          qv::stage::dropKeptTables();
          EXPECT_EQ(r.leftAllocated(), 0);
          if (!k.bands.empty()) expectLuminanceBands(k.bands[gpus - 1], g.tw, !peers);
          if (first.empty()) first = out;
          else EXPECT_TRUE(identical(out, first));
        }
  }
}

TEST(Upscale, GrainAtAFaintStrengthIsTheRenderWithoutIt) {
  struct Case {
    const char* name;
    int frameW, frameH;
    ParamValues film;
  };
  const Case cases[] = {
      {"target the frame, film", 24, 16, qv::test::kFilmDefaults},
      {"target the frame, halation and pitches", 24, 16, qv::test::kFilmHalationPitches},
      {"padded, film", 30, 20, qv::test::kFilmDefaults},
      {"padded, halation and pitches", 30, 20, qv::test::kFilmHalationPitches},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectFaintGrainIsNoGrain(c.frameW, c.frameH, with(sizes(11, 10, 24, 16), c.film), Pipeline::Upscale);
  }
}

// ---- failures
// --------------------------------------------------------------------------

// In both copies (region_render.h).
TEST(Upscale, EveryFailureReleasesEverything) {
  for (const int frameW : {17, 20}) {
    SCOPED_TRACE(frameW == 17 ? "target the frame" : "padded");
    const ParamValues values =
        with(with(with(sizes(10, 10, 17, 13, 0.2, 0.7), qv::test::kFilmHalationPitches), kGrain),
             {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 1.0}, {"VerticalEnhancer", 1.5}});
    expectEveryFailureReleasesEverything(frameW, 13, values);
  }
}

}  // namespace
