// The upscale pipeline rendered through the plug-in: the enlarged region
// against a Lanczos-3 sum in double precision and its placement (the target
// as the frame, and padded into a larger frame), the detail pass on the
// target only, the compression road's crop kernels, RGB against RGBA, grain
// against its bypass and across GPUs and execution modes, and the release of
// everything on every injected failure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "device/cpu/control.h"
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

void expectEnlargedAndPlaced(const Geometry& g, const ParamValues& values) {
  expectResizedAndPlaced(g, values, Pipeline::Upscale);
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
      {"target the frame, a difference of 11 at 0.5", {24, 16, 13, 9, 24, 16, 5, 3, 0, 0}, 0.5, 0.5, 0.5, 0.5},
      {"target the frame, offsets 0 and 1", {24, 16, 13, 9, 24, 16, 0, 7, 0, 0}, 0.0, 1.0, 0.5, 0.5},
      {"padded", {30, 20, 11, 7, 24, 15, 9, 6, 3, 2}, 0.5, 0.5, 0.5, 0.5},
      {"padded, as wide as the frame", {30, 20, 11, 7, 30, 15, 9, 6, 0, 2}, 0.5, 0.5, 0.5, 0.5},
      {"padded, offsets outside 0 to 1 clamped", {30, 20, 11, 7, 24, 15, 0, 13, 0, 5}, -0.7, 1.8, 2.5, -3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectEnlargedAndPlaced(c.g, sizes(c.g.sw, c.g.sh, c.g.tw, c.g.th, c.sox, c.soy, c.tox, c.toy));
  }
}

// The detail pass after the resize changes the target and leaves the border
// at 0; the RGB render's colour is the RGBA render's in both copies.
TEST(Upscale, TheDetailPassChangesTheTargetOnlyAndRgbIsTheRgbaColour) {
  const Geometry geometries[] = {{24, 16, 13, 9, 24, 16, 5, 3, 0, 0}, {30, 20, 11, 7, 24, 15, 9, 6, 3, 2}};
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
// no exposure kernel on the frame; the plain road exposes the frame first.
TEST(Upscale, EachCaseOfTheCompressionRoadCropsWithItsOwnKernels) {
  expectFrontEndKernelsOnEachRoad(sizes(11, 7, 24, 15), Pipeline::Upscale);
}

// ---- grain
// ---------------------------------------------------------------------------

TEST(Upscale, GrainIsTheSameOnOneTwoAndThreeGpusDeferredAsEager) {
  for (const Geometry& g : {Geometry{24, 16, 13, 9, 24, 16, 5, 3, 0, 0}, Geometry{30, 21, 11, 7, 24, 15, 9, 7, 3, 3}}) {
    const ParamValues values = with(with(sizes(g.sw, g.sh, g.tw, g.th, 0.3, 0.6), qv::test::kFilmDefaults), kGrain);
    std::vector<float> first;
    for (int gpus : {1, 2, 3})
      for (bool deferred : {false, true}) {
        SCOPED_TRACE(testing::Message() << g.tw << "x" << g.th << ", " << gpus << " GPUs, deferred " << deferred);
        Gpus set(gpus);
        qv::test::ExecutionMode mode(deferred);
        FrameRender r;
        ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, values), kOfxStatOK);
        expectRoute(r);
        const std::vector<float> out = r.output();
        qv::stage::dropKeptTables();
        EXPECT_EQ(r.leftAllocated(), 0);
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
    expectFaintGrainIsNoGrain(c.frameW, c.frameH, with(sizes(11, 7, 24, 16), c.film), Pipeline::Upscale);
  }
}

// ---- failures
// --------------------------------------------------------------------------

// In both copies (region_render.h).
TEST(Upscale, EveryFailureReleasesEverything) {
  for (const int frameW : {17, 20}) {
    SCOPED_TRACE(frameW == 17 ? "target the frame" : "padded");
    const ParamValues values =
        with(with(with(sizes(9, 8, 17, 13, 0.2, 0.7), qv::test::kFilmHalationPitches), kGrain),
             {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 1.0}, {"VerticalEnhancer", 1.5}});
    expectEveryFailureReleasesEverything(frameW, 13, values);
  }
}

}  // namespace
