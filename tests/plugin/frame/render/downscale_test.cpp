// The downscale pipeline rendered through the plug-in: the resampled region
// against a Lanczos-3 sum in double precision and its placement in the
// frame, the pitches at the target's size, grain against its bypass and
// across GPUs and execution modes, the bus traffic, and the release of
// everything on every injected failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/pitch_launch.h"
#include "lanczos/control.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/shared_tables.h"
#include "plugin/SharedRecord.h"
#include "tests/gpu/device_buffer.h"
#include "tests/platform/lanczos/lanczos_reference.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/region_render.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using namespace qv::test::region;

// ---- the Lanczos-3 reference (tests/platform/lanczos/lanczos_reference.h) ------

void expectRoute(FrameRender& r) {
  const auto calls = r.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(Pipeline::Downscale));
  EXPECT_EQ(calls[0].settings.resizeMode, 2);
}

void expectResampledAndPlaced(const Geometry& g, const ParamValues& values) {
  expectResizedAndPlaced(g, values, Pipeline::Downscale);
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

// A proxy render (render scale 0.5, 0.25) is the full render scaled: the
// same region resized to the same target with the same border, in fewer
// pixels.
TEST(Downscale, AProxyRenderIsTheFullRenderScaled) {
  expectProxyFramedAsTheFullRender({96, 64, 80, 48, 48, 32, 8, 8, 24, 16}, sizes(80, 48, 48, 32), Pipeline::Downscale,
                                   0.01f);
}

// The detail pass after the resize: the target changes, the border stays 0.
TEST(Downscale, AnEnhancementAddsDetailToTheTargetOnly) {
  const Geometry g{40, 27, 31, 22, 17, 11, 4, 2, 11, 8};
  const ParamValues plain = sizes(31, 22, 17, 11, 0.5, 0.4, 0.5, 0.5);
  const ParamValues enhanced = with(plain, {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 2.0}, {"VerticalEnhancer", 1.0}});
  FrameRender r;
  ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, enhanced, detailed), kOfxStatOK);
  const auto calls = r.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pipeline, Pipeline::Downscale);
  EXPECT_NE(calls[0].settings.enhanceHorizontal, 0.0f);
  const std::vector<float> detailedOut = r.output();
  EXPECT_EQ(r.leftAllocated(), 0);
  ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, with(enhanced, {{"SpatialEnhancement", 0}}), detailed),
            kOfxStatOK);
  const std::vector<float> lanczos = r.output();
  std::size_t changed = 0;
  for (std::size_t i = 0; i < lanczos.size(); ++i) {
    const std::size_t p = i / 4;
    const int x = int(p % g.frameW), y = int(p / g.frameW);
    const bool inside = x >= g.padX && x < g.padX + g.tw && y >= g.padY && y < g.padY + g.th;
    if (!inside) ASSERT_EQ(detailedOut[i], 0.0f) << x << "," << y;
    if (inside && i % 4 != 3) changed += std::fabs(detailedOut[i] - lanczos[i]) > 1e-4f;
  }
  EXPECT_GT(changed, std::size_t(g.tw * g.th));
}

// ---- the pitches at the target's size ---------------------------------------------

TEST(Downscale, ThePitchesRunAtTheTargetWithTheRatioOfTheLongerTargetSide) {
  const ParamValues& pitches = qv::test::kFilmHalationPitches;
  // Sources wider or taller than one block of the blur's runs (256 columns,
  // 64 rows), so that the frame's grid and the target's differ.
  struct Case {
    const char* name;
    int fw, fh, sw, sh, tw, th;
    float first;
  };
  const Case cases[] = {
      {"landscape: the widths", 300, 30, 290, 27, 30, 12, 30.0f / 290.0f * 0.4f},
      {"portrait: the heights", 48, 90, 45, 85, 12, 20, 20.0f / 85.0f * 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRender r;
    qv::cpu::recordLaunches(true);
    ASSERT_EQ(r.render(c.fw, c.fh, kOfxImageComponentRGBA, with(sizes(c.sw, c.sh, c.tw, c.th), pitches)), kOfxStatOK);
    const auto launches = qv::cpu::launchLog();
    qv::cpu::recordLaunches(false);
    const auto calls = r.calls();
    ASSERT_EQ(calls.size(), 1u);
    float sigmas[qv::film::kPitchBands];
    qv::stage::pitchSigmas(calls[0].settings, sigmas);
    EXPECT_FLOAT_EQ(sigmas[0], c.first);
    // Every band's kernel (the blur's row pass) runs over the target's rows
    // (4 a thread), after the column pass over the target's columns (16 a
    // thread), 16 threads a block.
    int bands = 0;
    for (std::size_t i = 1; i < launches.size(); ++i)
      if (launches[i].kernel == reinterpret_cast<const void*>(pitch_blur_rows)) {
        ++bands;
        const auto& rows = launches[i];
        const auto& columns = launches[i - 1];
        EXPECT_EQ(columns.kernel, reinterpret_cast<const void*>(iir_gaussian_columns));
        EXPECT_EQ(rows.grid.x, unsigned(((c.th + 3) / 4 + 15) / 16));
        EXPECT_EQ(columns.grid.x, unsigned(((c.tw + 15) / 16 + 15) / 16));
        EXPECT_EQ(rows.block.x * rows.block.y * columns.block.x * columns.block.y, 16u * 16u);
      }
    EXPECT_EQ(bands, qv::film::kPitchBands);
  }
}

// ---- grain ---------------------------------------------------------------------------

TEST(Downscale, GrainIsTheSameOnOneTwoAndThreeGpusDeferredAsEager) {
  const ParamValues values = with(with(sizes(30, 20, 20, 12, 0.3, 0.6), qv::test::kFilmDefaults), kGrain);
  std::vector<float> first;
  for (int gpus : {1, 2, 3})
    for (bool deferred : {false, true}) {
      SCOPED_TRACE(testing::Message() << gpus << " GPUs, deferred " << deferred);
      FrameRender r;  // before the GPUs: its construction sets the slots
      Gpus set(gpus);
      qv::test::ExecutionMode mode(deferred);
      ASSERT_EQ(r.render(34, 23, kOfxImageComponentRGBA, values), kOfxStatOK);
      expectRoute(r);
      const std::vector<float> out = r.output();
      qv::stage::dropKeptTables();  // the grain tables' device copies, kept for the next frame
      EXPECT_EQ(r.leftAllocated(), 0);
      if (first.empty()) first = out;
      else EXPECT_TRUE(identical(out, first));
    }
}

TEST(Downscale, GrainAtAFaintStrengthIsTheRenderWithoutIt) {
  const ParamValues films[] = {qv::test::kFilmDefaults, qv::test::kFilmHalationPitches};
  for (const ParamValues& film : films) {
    const ParamValues base = with(sizes(30, 20, 20, 12, 0.3, 0.6), film);
    FrameRender r;
    ASSERT_EQ(r.render(34, 23, kOfxImageComponentRGBA, with(base, kFaintGrain)), kOfxStatOK);
    const std::vector<float> grained = r.output();
    ASSERT_EQ(r.render(34, 23, kOfxImageComponentRGBA, with(base, {{"GrainBypass", 1}})), kOfxStatOK);
    const std::vector<float> plain = r.output();
    EXPECT_TRUE(within(grained, plain, 1e-4f));
    // At its default strength the grain shows.
    const ParamValues strong = with(kGrain, {{"StrengthRGB", 10}, {"StrengthRed", 10}, {"StrengthGreen", 10},
                                             {"StrengthBlue", 10}});
    ASSERT_EQ(r.render(34, 23, kOfxImageComponentRGBA, with(base, strong)), kOfxStatOK);
    const std::vector<float> grainy = r.output();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) changed += std::fabs(grainy[i] - plain[i]) > 1e-3f;
    EXPECT_GT(changed, std::size_t(20 * 12 * 2));  // most colour values of the 20 x 12 target
    qv::stage::dropKeptTables();
  }
}

// ---- the bus and the allocations ------------------------------------------------------

TEST(Downscale, TheRegionCrossesTheBusOnceAndNeverLivesOnTheDevice) {
  struct Case {
    const char* name;
    int sw, sh;
    ParamValues values;
    bool idle;  // the front end has nothing to do: the resize reads the source pixels
  };
  const int w = 40, h = 27, tw = 17, th = 11;
  const Case cases[] = {
      {"a cropped region", 31, 22, {}, false},
      {"the whole frame exposed", 40, 27, {{"Exposure", 0.1}}, false},
      {"the whole frame as it is", 40, 27, {}, true},
  };
  for (const Case& c : cases)
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels");
      FrameRender r;
      qv::cpu::resetCounters();
      const long long allocationsBefore = qv::cpu::counters(0).allocations;
      ASSERT_EQ(r.render(w, h, channels == 4 ? kOfxImageComponentRGBA : kOfxImageComponentRGB,
                         with(sizes(c.sw, c.sh, tw, th), c.values)),
                kOfxStatOK);
      const qv::cpu::DeviceCounters n = qv::cpu::counters(0);
      const long long frame = (long long)w * h * channels * 4;
      // The frame up (unless idle) and the target up, at 4 channels or, read
      // from the source pixels, at theirs; the frame down, and nothing else:
      // the front end's last kernel writes the host picture itself.
      const long long target = (long long)tw * th * (c.idle ? channels : 4) * 4;
      EXPECT_EQ(n.bytesHostToDevice, (c.idle ? 0 : frame) + target);
      EXPECT_EQ(n.bytesDeviceToHost, frame);
      // The two frames (one block), the target buffer and the page-locked
      // pictures: the region and the resized target, or the target resized
      // from the source pixels. No device buffer of the region's size.
      EXPECT_EQ(n.allocations - allocationsBefore, c.idle ? 3 : 4);
    }
}

// ---- failures --------------------------------------------------------------------------

// Every allocation failing in turn, the resize's pool that cannot be made and
// its memory: the render fails with a persistent message, and nothing stays
// allocated.
TEST(Downscale, EveryFailureReleasesEverything) {
  const ParamValues values =
      with(with(with(sizes(15, 12, 10, 10, 0.2, 0.7), qv::test::kFilmHalationPitches), kGrain),
           {{"SpatialEnhancement", 2}, {"HorizontalEnhancer", 1.0}, {"VerticalEnhancer", 1.5}});
  expectEveryFailureReleasesEverything(17, 13, values);
}

}  // namespace
