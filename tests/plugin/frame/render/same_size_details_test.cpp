// The same-size "Details only" pipeline rendered through the plug-in: its
// route, the detail gains (doubled amounts, 2.3 times with grain), the frame
// packed at its own channels up to the widening, RGB against RGBA, HDR
// compensation on a non-linear input, grain over one to three GPUs with and
// without peer access, and the release of everything on every injected
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "pipelines/stages/detail_pass.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/shared_tables.h"
#include "plugin/SharedRecord.h"
#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;

ParamValues with(ParamValues a, const ParamValues& b) {
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

ParamValues details(double horizontal, double vertical) {
  return {{"SpatialEnhancement", 2}, {"HorizontalEnhancer", horizontal}, {"VerticalEnhancer", vertical}};
}

const ParamValues kGrain = {{"GrainBypass", 0}, {"SoftRed", 0.4}, {"SoftGreen", 0.3}, {"SoftBlue", 0.45},
                            {"SoftRGB", 0.4}};

// The route, and the record the pipeline was given.
qv::RenderSettings expectRoute(FrameRender& r) {
  const auto calls = r.calls();
  EXPECT_EQ(calls.size(), 1u);
  if (calls.empty()) return {};
  EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(Pipeline::SameSizeDetails));
  EXPECT_EQ(calls[0].settings.resizeMode, 0);
  return calls[0].settings;
}

int channelsOf(const char* components) { return std::string(components) == kOfxImageComponentRGBA ? 4 : 3; }

// Detail in both directions.
float detailed(int x, int y, int c) {
  return 0.3f + 0.25f * std::sin(0.9f * float(x) + 0.4f * float(c)) + 0.2f * std::cos(0.7f * float(y) + float(x % 3));
}

// The source's packed pixels through the frame's detail pass with the given gains.
std::vector<float> detailPassOf(FrameRender& r, int w, int h, int channels, float gV, float gH,
                                const unsigned char* productTable) {
  qv::PinnedMemory<float> frame(std::size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) frame.get()[(std::size_t(y) * w + x) * channels + c] = r.source().at(x, y, c);
  qv::stage::FrameDetail d;
  d.frame = qv::stage::HostImage{frame.get(), w, h, channels};
  d.verticalGain = gV;
  d.horizontalGain = gH;
  d.productTable = productTable;
  qv::stage::gpu_detail_pass(d);
  return std::vector<float>(frame.get(), frame.get() + std::size_t(w) * h * channels);
}

// With every other stage neutral the render is the detail pass at twice the
// amounts, with grain bypassed or with no grain channel to render.
TEST(SameSizeDetails, WithoutGrainTheGainsAreTwiceTheAmounts) {
  struct Case {
    const char* name;
    double horizontal, vertical;
    ParamValues grain;
  };
  const Case cases[] = {
      {"both axes", 1.5, 0.8, {}},
      {"columns only", 1.2, 0.0, {}},
      {"rows only", 0.0, 0.9, {}},
      {"grain on without a channel", 1.5, 0.8, {{"GrainBypass", 0}, {"StrengthRed", 0}, {"StrengthGreen", 0},
                                                {"StrengthBlue", 0}, {"StrengthRGB", 0}}},
  };
  const int w = 23, h = 14;
  for (const Case& c : cases)
    for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << components);
      FrameRender r;
      ASSERT_EQ(r.render(w, h, components, with(details(c.horizontal, c.vertical), c.grain), detailed), kOfxStatOK);
      const qv::RenderSettings s = expectRoute(r);
      EXPECT_EQ(r.leftAllocated(), 0);
      EXPECT_FALSE(qv::stage::grainRuns(s));
      const float gH = float(c.horizontal) + float(c.horizontal), gV = float(c.vertical) + float(c.vertical);
      const std::vector<float> want = detailPassOf(r, w, h, channelsOf(components), gV, gH, s.m_table);
      const std::vector<float> out = r.output();
      ASSERT_EQ(out.size(), want.size());
      for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], want[i], 1e-5) << i;
    }
}

// Grain that does nothing visible: the detail then is 2.3 times the amounts,
// the render without grain at 1.15 times them.
TEST(SameSizeDetails, WithGrainTheGainsAreTwoPointThreeTimesTheAmounts) {
  const ParamValues faint = with(kGrain, {{"StrengthRGB", 1e-5}, {"StrengthRed", 1e-5}, {"StrengthGreen", 1e-5},
                                          {"StrengthBlue", 1e-5}});
  for (const ParamValues& film : {qv::test::kFilmDefaults, qv::test::kFilmHalationPitches}) {
    FrameRender r;
    ASSERT_EQ(r.render(21, 13, kOfxImageComponentRGBA, with(with(film, faint), details(1.0, 0.6)), detailed),
              kOfxStatOK);
    expectRoute(r);
    const std::vector<float> grained = r.output();
    ASSERT_EQ(r.render(21, 13, kOfxImageComponentRGBA, with(with(film, {{"GrainBypass", 1}}), details(1.15, 0.6 * 1.15)), detailed), kOfxStatOK);
    expectRoute(r);
    const std::vector<float> plain = r.output();
    for (std::size_t i = 0; i < plain.size(); ++i)
      ASSERT_NEAR(grained[i], plain[i], 1e-4f * std::fmax(1.0f, std::fabs(plain[i]))) << i;
    qv::stage::dropKeptTables();
  }
}

// The frame goes up and comes down at its own channels; an RGBA frame goes
// up a second time as the detail frame, an RGB one is widened by the device
// reading the page-locked frame. The colour of both is the same.
TEST(SameSizeDetails, TheFrameStaysPackedUntilItIsWidenedAndRgbMatchesRgba) {
  const int w = 17, h = 11;
  const long long pixels = (long long)w * h;
  for (const ParamValues& film : {ParamValues{}, qv::test::kFilmHalationPitches}) {
    std::vector<float> rgba;
    for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
      SCOPED_TRACE(components);
      const int c = channelsOf(components);
      FrameRender r;
      qv::cpu::resetCounters();
      ASSERT_EQ(r.render(w, h, components, with(film, details(1.0, 1.0)), detailed), kOfxStatOK);
      expectRoute(r);
      const qv::cpu::DeviceCounters n = qv::cpu::counters(0);
      if (film.empty()) {
        // Nothing runs on the frame before the detail pass: the front end
        // copies it down. Up go the frame, the detail pass's texture of the
        // frame and of the enlarged frame, and for RGBA the detail frame.
        const long long enlarged = (long long)(w + 1) * (h + 1);
        EXPECT_EQ(n.bytesHostToDevice, (2 * pixels + enlarged) * c * 4 + (c == 4 ? pixels * 16 : 0));
        EXPECT_EQ(n.bytesDeviceToHost, 2 * pixels * c * 4);
      }
      const std::vector<float> out = r.output();
      if (c == 4) {
        rgba = out;
        continue;
      }
      for (std::size_t p = 0; p < std::size_t(pixels); ++p)
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(out[p * 3 + k], rgba[p * 4 + k], 1e-5f * std::fmax(1.0f, std::fabs(rgba[p * 4 + k])))
              << "pixel " << p << " channel " << k;
    }
  }
}

TEST(SameSizeDetails, HdrCompensationLeavesANonLinearInputAlone) {
  for (const ParamValues& road : {ParamValues{{"InputGamut", 11}}, ParamValues{{"InputGamut", 11}, {"ProcessLinear", 1}}}) {
    const ParamValues values = with(with(road, qv::test::kFilmDefaults), details(1.0, 0.5));
    FrameRender r;
    ASSERT_EQ(r.render(19, 7, kOfxImageComponentRGBA, with(values, {{"HDRcomp", 0}})), kOfxStatOK);
    expectRoute(r);
    const std::vector<float> plain = r.output();
    ASSERT_EQ(r.render(19, 7, kOfxImageComponentRGBA, with(values, {{"HDRcomp", 1}})), kOfxStatOK);
    EXPECT_FALSE(expectRoute(r).hdrComp == 0);
    const std::vector<float> compensated = r.output();
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_TRUE(qv::test::sameBits(plain[i], compensated[i])) << i;
  }
}

// A colour pattern (whole planes and a band of blue per GPU) and a
// luminance one (the Y plane in a band per GPU).
TEST(SameSizeDetails, GrainIsTheSameOnOneTwoAndThreeGpusPeerOrStagedDeferredAsEager) {
  for (const int pattern : {0, 2}) {
    const ParamValues values =
        with(with(with(qv::test::kFilmDefaults, kGrain), details(1.0, 0.7)), {{"DispersionPattern", pattern}});
    std::vector<float> first;
    for (int gpus : {1, 2, 3})
      for (bool peers : {true, false})
        for (bool deferred : {false, true}) {
          if (gpus == 1 && !peers) continue;
          SCOPED_TRACE(testing::Message() << "pattern " << pattern << ", " << gpus << " GPUs, peers " << peers
                                          << ", deferred " << deferred);
          // The GPUs after the instance: its construction sets the slots from
          // the devices found when the plug-in was first loaded.
          FrameRender r;
          qv::test::Gpus set(gpus, peers ? qv::test::Topology::Peer : qv::test::Topology::Staging);
          qv::test::ExecutionMode mode(deferred);
          ASSERT_EQ(r.render(26, 19, kOfxImageComponentRGBA, values, detailed), kOfxStatOK);
          const qv::RenderSettings s = expectRoute(r);
          EXPECT_EQ(s.gpuCount, gpus);
          EXPECT_EQ(s.dispersionPattern, pattern);
          const std::vector<float> out = r.output();
          qv::stage::dropKeptTables();
          EXPECT_EQ(r.leftAllocated(), 0);
          if (first.empty()) {
            first = out;
            continue;
          }
          ASSERT_EQ(out.size(), first.size());
          for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(qv::test::sameBits(out[i], first[i])) << i;
        }
  }
}

// Every allocation failing in turn (the page-locked frame, the detail pass's
// array and buffers and the grain's planes included): the render fails with
// the memory status and a persistent message, and nothing stays allocated.
TEST(SameSizeDetails, EveryAllocationFailureReleasesEverything) {
  const ParamValues roads[] = {with(with(qv::test::kFilmHalationPitches, kGrain), details(1.0, 1.5)),
                               with(qv::test::kFilmDefaults, details(1.0, 1.5))};
  for (const ParamValues& road : roads)
    for (const char* components : {kOfxImageComponentRGB, kOfxImageComponentRGBA}) {
      SCOPED_TRACE(components);
      FrameRender r;
      EXPECT_GT(qv::test::failEachAllocationInTurn(r, [&] { return r.render(13, 9, components, road); }), 5);
    }
}

}  // namespace
