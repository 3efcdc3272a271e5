// The same-size grain pipeline rendered through the plug-in: grain of no
// effect against the render without grain on every road, one image from one,
// two and three GPUs on every route, the mean kept under strong grain, the
// bytes read back, and the release of everything after any failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/film/pitch_launch.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::Gpus;
using qv::test::ParamValues;
using qv::test::sameBits;
using qv::test::Topology;
using qv::test::with;
using qv::test::within;

constexpr int kW = 40, kH = 30;
constexpr int kGrainDepth = 0;  // the shortest tables: the grain kernels are slow on the cpu back-end

// Grain on, small and fine; `strength` on every channel.
ParamValues grain(double strength) {
  return {{"GrainBypass", 0},          {"GranularityRGB", 1},       {"GranularityRed", 1},
          {"GranularityGreen", 1},     {"GranularityBlue", 1},      {"SoftBlue", 0.4},
          {"StrengthRGB", strength},   {"StrengthRed", strength},   {"StrengthGreen", strength},
          {"StrengthBlue", strength}};
}

const ParamValues kPitches = {{"PitchBypass", 0}, {"SopranoPitch", 1.6}, {"AltoPitch", 1.3},
                              {"EnsemblePitch", 1.5}};

void expectRoute(FrameRender& r, Pipeline expected) { qv::test::expectPipeline(r, expected); }

class SameSizeGrain : public testing::Test {
 protected:
  void TearDown() override {
    qv::cpu::failAllocation(0);
    qv::cpu::failTextureCreation(0);
    qv::cpu::setDeferred(false);
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  }
};

// What the last render left allocated on any device, beside the grain
// tables renders keep for the next frame (let go of here).
int leftAllocated(FrameRender& r) {
  qv::stage::dropKeptTables();
  return r.leftAllocated();
}

struct NoEffectCase {
  bool sharpening;
  int film;  // 1 the negative, 2 the print, 3 both
  bool grainLinear;
  int input;  // 10 a log encoding; 0 and 30 linear working spaces
};

std::vector<NoEffectCase> noEffectCases() {
  std::vector<NoEffectCase> cases;
  for (const bool sharpening : {false, true})
    for (const int film : {0, 1, 2, 3})
      for (const bool grainLinear : {false, true})
        for (const int input : {10, 0, 30}) cases.push_back({sharpening, film, grainLinear, input});
  return cases;
}

// Grain of no effect (every plane moves by 1e-6 at most) gives the render
// without grain: a split without its inverse, a plane in another encoding
// than its merge expects, a L*a*b* round trip of mixed generations, or a
// colour the print adapts below 0 (in a channel, or in its luminance: the
// deep blues of a log input) clamped or blacked on its way through the
// planes shows.
TEST_F(SameSizeGrain, GrainOfNoEffectGivesTheRenderWithoutGrain) {
  FrameRender r(kGrainDepth);
  for (const NoEffectCase& c : noEffectCases()) {
    ParamValues values = {{"VozoBypass", (c.film & 1) ? 0 : 1},
                          {"PrintDisplayBypass", (c.film & 2) ? 0 : 1},
                          {"GrainLinear", c.grainLinear ? 1 : 0},
                          {"InputGamut", c.input},
                          {"HalationBypass", 0},
                          {"Exposure", 0.1}};
    if (c.sharpening) values = with(values, kPitches);
    const bool linear = c.input != 10;
    for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
      SCOPED_TRACE(testing::Message() << (c.sharpening ? "sharpening" : "direct") << ", film " << c.film
                                      << (c.grainLinear ? ", linear grain" : "") << ", input " << c.input << ", "
                                      << components);
      ASSERT_EQ(r.render(kW, kH, components, with(values, grain(1e-5))), kOfxStatOK);
      expectRoute(r, Pipeline::SameSizeGrain);
      EXPECT_EQ(leftAllocated(r), 0);
      const std::vector<float> grained = r.output();
      ASSERT_EQ(r.render(kW, kH, components, with(values, {{"GrainBypass", 1}})), kOfxStatOK);
      expectRoute(r, Pipeline::SameSize);
      EXPECT_TRUE(within(grained, r.output(), c.sharpening && linear ? 1e-3f : 1e-4f));
    }
  }
}

// One, two and three GPUs, peer, staging and mixed routes, deferred and
// eager execution: one image, for a colour and a luminance pattern, and for
// luminance grain in linear light (whose planes the stage adjusts after the
// engine has gathered them).
TEST_F(SameSizeGrain, EveryGpuCountRouteAndModeGivesOneImage) {
  const Topology routes[] = {Topology::Peer, Topology::Staging, Topology::Mixed};
  const ParamValues settings[] = {{{"DispersionPattern", 0}, {"VozoBypass", 0}},
                                  {{"DispersionPattern", 2}, {"VozoBypass", 0}},
                                  {{"DispersionPattern", 2}, {"InputGamut", 47}, {"GrainLinear", 1}}};
  for (const ParamValues& setting : settings) {
    const int pattern = int(setting.at("DispersionPattern"));
    const ParamValues values = with(grain(10.0), setting);
    std::vector<float> first;
    for (const int gpus : {1, 2, 3})
      for (const Topology route : routes)
        for (const bool deferred : {false, true}) {
          SCOPED_TRACE(testing::Message() << "pattern " << pattern
                                          << (setting.count("GrainLinear") ? " in linear light" : "") << ", " << gpus
                                          << " GPUs, "
                                          << qv::test::topologyName(route) << (deferred ? ", deferred" : ""));
          FrameRender r(kGrainDepth);
          Gpus set(gpus, route);
          qv::test::ExecutionMode mode(deferred);
          ASSERT_EQ(r.render(kW, kH, kOfxImageComponentRGBA, values), kOfxStatOK);
          expectRoute(r, Pipeline::SameSizeGrain);
          EXPECT_EQ(leftAllocated(r), 0);
          const std::vector<float> out = r.output();
          if (first.empty()) {
            first = out;
            ASSERT_EQ(r.render(kW, kH, kOfxImageComponentRGBA, with(values, {{"GrainBypass", 1}})), kOfxStatOK);
            EXPECT_FALSE(within(first, r.output(), 1e-3f)) << "the grain shows";
            continue;
          }
          EXPECT_TRUE(qv::test::identical(out, first));
        }
  }
}

// Strong grain on a flat frame, both film stages bypassed, a non-linear
// input: grain moves pixels, not the mean.
TEST_F(SameSizeGrain, StrongGrainKeepsTheMeanOfAFlatFrame) {
  for (const int pattern : {0, 2}) {
    SCOPED_TRACE(pattern);
    FrameRender r(kGrainDepth);
    const auto flat = [](int, int, int c) { return c == 3 ? 1.0f : 0.3f; };
    ASSERT_EQ(r.render(kW, kH, kOfxImageComponentRGB,
                       with(grain(10.0), {{"DispersionPattern", pattern}, {"InputGamut", 10}}), flat),
              kOfxStatOK);
    const std::vector<float> out = r.output();
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0, squares = 0.0;
      const int n = kW * kH;
      for (int i = 0; i < n; ++i) sum += out[i * 3 + c];
      const double mean = sum / n;
      for (int i = 0; i < n; ++i) squares += (out[i * 3 + c] - mean) * (out[i * 3 + c] - mean);
      const double standardError = std::sqrt(squares / (n - 1) / n);
      EXPECT_GT(standardError, 0.0) << "channel " << c << " has no grain";
      EXPECT_NEAR(mean, 0.3, 4.0 * standardError) << "channel " << c;
    }
  }
}

// Three flat greys side by side on every road of the grain, at low, middle
// and full strength of the effect's default grain (39 samples a pixel,
// softness 2), in colour and in luminance: each grey keeps its mean in the
// output's own encoding within 1 % of the render without grain. Measured
// over each patch but the 3 pixels next to another grey (where the grain's
// filter mixes the greys): 45 x 48 or 42 x 48 pixels. Tolerance: 1 % plus
// three standard errors of the patch's mean (its sample deviation over the
// square root of its count), the sampling noise of a grain that keeps the
// mean; without the mean kept the log-encoded roads move it by 7 to 10 %
// at strength 5 and by 40 % at 10, far beyond that.
TEST_F(SameSizeGrain, EachGreyKeepsItsMeanOnEveryRoad) {
  constexpr int side = 48, margin = 3;
  const struct {
    const char* road;
    ParamValues values;
    float levels[3];
  } roads[] = {
      {"LogC4", {{"InputGamut", 0}}, {0.05f, 0.18f, 0.6f}},
      {"linear grain", {{"InputGamut", 0}, {"GrainLinear", 1}}, {0.05f, 0.18f, 0.6f}},
      {"HDR compensation", {{"InputGamut", 0}, {"HDRcomp", 1}}, {0.05f, 0.5f, 2.0f}},
      {"HDR compensation, film", {{"InputGamut", 30}, {"HDRcomp", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}},
       {0.05f, 0.5f, 2.0f}},
      {"Cineon, linear grain", {{"InputGamut", 2}, {"GrainLinear", 1}}, {0.3f, 0.45f, 0.6f}},
      {"Cineon", {{"InputGamut", 2}}, {0.3f, 0.45f, 0.6f}},
      {"film lab, display", {{"InputGamut", 2}, {"GrainLinear", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}},
       {0.3f, 0.45f, 0.6f}},
      {"film lab, negative", {{"InputGamut", 2}, {"GrainLinear", 1}, {"VozoBypass", 0}}, {0.3f, 0.45f, 0.6f}},
      {"negative, LogC4", {{"InputGamut", 0}, {"VozoBypass", 0}}, {0.05f, 0.18f, 0.6f}},
      {"film", {{"InputGamut", 2}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}}, {0.3f, 0.45f, 0.6f}},
  };
  for (const auto& road : roads)
    for (const int pattern : {0, 2})
      for (const double strength : {2.0, 5.0, 10.0}) {
        SCOPED_TRACE(testing::Message() << road.road << ", pattern " << pattern << ", strength " << strength);
        FrameRender r(kGrainDepth);
        const ParamValues values =
            with(with({{"VozoBypass", 1}, {"PrintDisplayBypass", 1}, {"GrainLinear", 0}, {"HDRcomp", 0}}, road.values),
                 {{"DispersionPattern", pattern}});
        const auto greys = [&](int x, int, int c) { return c == 3 ? 1.0f : road.levels[x / side]; };
        ASSERT_EQ(r.render(3 * side, side, kOfxImageComponentRGB, with(values, {{"GrainBypass", 1}}), greys),
                  kOfxStatOK);
        const std::vector<float> plain = r.output();
        ASSERT_EQ(r.render(3 * side, side, kOfxImageComponentRGB,
                           with(values, {{"GrainBypass", 0}, {"StrengthRGB", strength}, {"StrengthRed", strength},
                                         {"StrengthGreen", strength}, {"StrengthBlue", strength}}),
                           greys),
                  kOfxStatOK);
        expectRoute(r, Pipeline::SameSizeGrain);
        const std::vector<float> grained = r.output();
        for (int patch = 0; patch < 3; ++patch)
          for (int c = 0; c < 3; ++c) {
            const int first = patch * side + (patch > 0 ? margin : 0);
            const int last = (patch + 1) * side - (patch < 2 ? margin : 0);
            double without = 0.0, with = 0.0, squares = 0.0;
            const int n = (last - first) * side;
            for (int y = 0; y < side; ++y)
              for (int x = first; x < last; ++x) {
                const std::size_t i = (std::size_t(y) * 3 * side + x) * 3 + c;
                without += plain[i], with += grained[i], squares += double(grained[i]) * grained[i];
              }
            without /= n, with /= n;
            const double standardError = std::sqrt(std::max(0.0, squares / n - with * with) / (n - 1));
            EXPECT_GT(standardError, 0.0) << "grey " << patch << ", channel " << c << " has no grain";
            EXPECT_NEAR(with / without, 1.0, 0.01 + 3.0 * standardError / without)
                << "grey " << patch << ", channel " << c;
          }
      }
}

// An RGB frame, kept at three floats a pixel off the sharpening road, gets
// the colour of the RGBA frame under visible grain on every road: the
// three-channel forms of the front end, the film lab and the splits (on the
// sharpening road from a picture of four floats, with no alpha plane).
TEST_F(SameSizeGrain, RgbGetsTheColourOfRgbaOnEveryRoad) {
  const ParamValues roads[] = {
      {{"InputGamut", 10}},
      {{"InputGamut", 0}, {"Exposure", 0.2}, {"HalationBypass", 0}},
      {{"InputGamut", 0}, {"GrainLinear", 1}, {"HDRcomp", 1}},
      {{"InputGamut", 0}, {"HDRcomp", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}},
      {{"InputGamut", 10}, {"GrainLinear", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}},
      {{"InputGamut", 30}, {"GrainLinear", 1}, {"VozoBypass", 0}},
      {{"InputGamut", 10}, {"VozoBypass", 0}, {"DispersionPattern", 2}},
      with(kPitches, {{"InputGamut", 10}, {"VozoBypass", 0}}),
      // The sharpening road's four-float picture split into three planes on
      // every kind of split.
      with(kPitches, {{"InputGamut", 0}}),
      with(kPitches, {{"InputGamut", 0}, {"GrainLinear", 1}}),
      with(kPitches, {{"InputGamut", 10}, {"GrainLinear", 1}}),
      with(kPitches, {{"InputGamut", 10}, {"GrainLinear", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}}),
      with(kPitches, {{"InputGamut", 30}, {"GrainLinear", 1}, {"VozoBypass", 0}}),
  };
  FrameRender r(kGrainDepth);
  for (const ParamValues& road : roads) {
    SCOPED_TRACE(&road - roads);
    const ParamValues values = with(grain(10.0), road);
    ASSERT_EQ(r.render(kW, kH, kOfxImageComponentRGB, values), kOfxStatOK);
    const std::vector<float> rgb = r.output();
    ASSERT_EQ(r.render(kW, kH, kOfxImageComponentRGBA, values), kOfxStatOK);
    const std::vector<float> rgba = r.output();
    for (int i = 0; i < kW * kH; ++i)
      for (int c = 0; c < 3; ++c) ASSERT_TRUE(sameBits(rgb[i * 3 + c], rgba[i * 4 + c])) << i << " " << c;
  }
}

int launchesOf(const void* kernel) {
  int n = 0;
  for (const auto& work : qv::cpu::launchLog()) n += work.kernel == kernel;
  return n;
}

// What crosses the host boundary back: exactly the host's frame, w x h x 12
// bytes for RGB on the sharpening road as on the direct one. An RGB frame is
// widened to four floats a pixel only for the sharpening, and never narrowed
// again: the merge writes three. HDR compensation leaves a non-linear input
// alone.
TEST_F(SameSizeGrain, ReadsBackTheHostFrameAndLeavesANonLinearInputAlone) {
  FrameRender r(kGrainDepth);
  const struct {
    const char* road;
    ParamValues values;
    bool widened;
  } roads[] = {
      {"direct", {}, false},
      {"film", {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}, {"HalationBypass", 0}}, false},
      {"sharpening", kPitches, true},
  };
  for (const auto& road : roads)
    for (const char* components : {kOfxImageComponentRGB, kOfxImageComponentRGBA}) {
      SCOPED_TRACE(testing::Message() << road.road << ", " << components);
      const int channels = std::string(components) == kOfxImageComponentRGB ? 3 : 4;
      const ParamValues values = with(with(road.values, grain(10.0)), {{"InputGamut", 10}});
      qv::cpu::resetCounters();
      qv::cpu::recordLaunches(true);
      ASSERT_EQ(r.render(kW, kH, components, with(values, {{"HDRcomp", 0}})), kOfxStatOK);
      qv::cpu::recordLaunches(false);
      EXPECT_EQ(qv::cpu::counters(0).bytesDeviceToHost, (long long)kW * kH * channels * 4);
      EXPECT_EQ(launchesOf(reinterpret_cast<const void*>(RGB_RGBA_Kernel)), channels == 3 && road.widened ? 1 : 0);
      EXPECT_EQ(launchesOf(reinterpret_cast<const void*>(RGBA_RGB_Kernel)), 0);
      const std::vector<float> plain = r.output();
      ASSERT_EQ(r.render(kW, kH, components, with(values, {{"HDRcomp", 1}})), kOfxStatOK);
      const std::vector<float> compensated = r.output();
      for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_TRUE(sameBits(plain[i], compensated[i])) << i;
    }
}

// The pipeline's device buffers, in the order they are made and released:
// the red, green and blue planes first (one block), frames A and B of the
// road's channels, the alpha plane for RGBA only; released frame B, frame A,
// the colour planes, the alpha plane. The alpha plane comes after the
// pitches on the sharpening road (its allocation failing leaves the pitches
// run) and before anything runs off it.
TEST_F(SameSizeGrain, BuffersInTheirOrderSizesAndReleases) {
  using qv::cpu::LoggedMemory;
  using qv::cpu::MemoryKind;
  FrameRender r(kGrainDepth);
  const std::size_t plane = std::size_t(kW) * kH * sizeof(float);
  for (const bool sharpening : {false, true})
    for (const char* components : {kOfxImageComponentRGB, kOfxImageComponentRGBA}) {
      const bool rgba = std::string(components) == kOfxImageComponentRGBA;
      SCOPED_TRACE(testing::Message() << (sharpening ? "sharpening, " : "direct, ") << components);
      const ParamValues values = with(grain(10.0), sharpening ? kPitches : ParamValues{});
      ASSERT_EQ(r.render(kW, kH, components, values), kOfxStatOK);  // the grain tables are kept from here on
      qv::cpu::recordMemory(true);
      ASSERT_EQ(r.render(kW, kH, components, values), kOfxStatOK);
      qv::cpu::recordMemory(false);
      std::vector<LoggedMemory> made, released;
      for (const LoggedMemory& m : qv::cpu::memoryLog()) {
        EXPECT_EQ(m.kind, MemoryKind::Device);
        EXPECT_EQ(m.device, 0);
        (m.allocated ? made : released).push_back(m);
      }
      const std::size_t frame = plane * (sharpening ? 4 : (rgba ? 4 : 3));
      std::vector<std::size_t> order = {3 * plane, frame, frame};
      if (rgba) order.push_back(plane);
      ASSERT_GE(made.size(), order.size());
      ASSERT_EQ(released.size(), made.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(made[i].bytes, order[i]) << "allocation " << i;
        // Released in the order frame B, frame A, the colour planes, alpha.
        const std::size_t last = released.size() - order.size();
        const std::size_t from[] = {2, 1, 0, 3};
        EXPECT_EQ(released[last + i].address, made[from[i]].address) << "release " << i;
      }
      // Nothing else of a plane's size: no alpha plane for RGB.
      for (std::size_t i = order.size(); i < made.size(); ++i) EXPECT_NE(made[i].bytes, plane) << i;
      EXPECT_EQ(r.leftAllocated(), 0);

      if (!rgba) continue;
      // The alpha plane's allocation failing: the pitches ran before it on
      // the sharpening road; off it nothing ran.
      qv::cpu::recordLaunches(true);
      qv::cpu::failAllocation(4);
      EXPECT_EQ(r.render(kW, kH, components, values), kOfxStatErrMemory);
      qv::cpu::failAllocation(0);
      qv::cpu::recordLaunches(false);
      EXPECT_EQ(launchesOf(reinterpret_cast<const void*>(pitch_blur_rows)) > 0, sharpening);
      EXPECT_EQ(qv::cpu::launchLog().empty(), !sharpening);
      EXPECT_EQ(r.leftAllocated(), 0);
    }
}

// HDR compensation of a linear input with neither film nor pitches: the
// split compresses the luma range of the working space and the merge expands
// it, with or without linear-gamut grain; the planes never hold LogC4. The
// expanding merge runs twice: on the planes without grain (the tones whose
// means the grain keeps) and on the grain.
TEST_F(SameSizeGrain, HdrCompensationOfALinearInputCompressesAtTheSplit) {
  FrameRender r(kGrainDepth);
  for (const int grainLinear : {0, 1})
    for (const char* components : {kOfxImageComponentRGB, kOfxImageComponentRGBA}) {
      SCOPED_TRACE(testing::Message() << "grainLinear " << grainLinear << ", " << components);
      const bool rgba = std::string(components) == kOfxImageComponentRGBA;
      qv::cpu::recordLaunches(true);
      ASSERT_EQ(r.render(kW, kH, components,
                         with(grain(10.0), {{"InputGamut", 30}, {"HDRcomp", 1}, {"GrainLinear", grainLinear}})),
                kOfxStatOK);
      qv::cpu::recordLaunches(false);
      expectRoute(r, Pipeline::SameSizeGrain);
      EXPECT_EQ(launchesOf(rgba ? reinterpret_cast<const void*>(Lin_rec2020_compress_RGBA)
                                : reinterpret_cast<const void*>(Lin_rec2020_compress_RGB)),
                1);
      EXPECT_EQ(launchesOf(rgba ? reinterpret_cast<const void*>(RGBA_expand_src)
                                : reinterpret_cast<const void*>(RGB_expand_src)),
                2);
      EXPECT_EQ(launchesOf(reinterpret_cast<const void*>(Linear_to_RGBA_log)) +
                    launchesOf(reinterpret_cast<const void*>(Linear_to_RGB_log)),
                0);
    }
}

// Grain of no strength on the roads whose planes hold the luma-range
// compression (HDR compensation; linear-gamut grain without film): a colour
// whose luma there is at or below 0 (a saturated blue with a negative
// channel, as wide-gamut footage holds) keeps its colour, as it does
// without grain, instead of turning black.
TEST_F(SameSizeGrain, GrainOfNoEffectKeepsColoursOfNoLumaOnCompressingRoads) {
  const ParamValues roads[] = {
      {{"InputGamut", 30}, {"HDRcomp", 1}},
      {{"InputGamut", 30}, {"HDRcomp", 1}, {"GrainLinear", 1}},
      {{"InputGamut", 30}, {"GrainLinear", 1}},
      {{"InputGamut", 10}, {"GrainLinear", 1}},
  };
  // Every other pixel a blue of negative luma, the rest a grey ramp. The
  // blue's channels keep off the N-Log code 0, where the curve's cube root
  // is vertical: the faintest grain, or rounding, in linear light shows there.
  const auto fill = [](int x, int y, int c) {
    if ((x + y) % 2 == 0) return c == 0 ? 0.1f : c == 1 ? -0.1f : c == 2 ? 0.3f : 1.0f;
    return c == 3 ? 1.0f : 0.05f + 0.02f * float(x);
  };
  FrameRender r(kGrainDepth);
  for (const ParamValues& road : roads)
    for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
      SCOPED_TRACE(testing::Message() << "input " << road.at("InputGamut") << (road.count("HDRcomp") ? ", HDRcomp" : "")
                                      << (road.count("GrainLinear") ? ", linear grain" : "") << ", " << components);
      ASSERT_EQ(r.render(kW, kH, components, with(road, grain(1e-5)), fill), kOfxStatOK);
      expectRoute(r, Pipeline::SameSizeGrain);
      const std::vector<float> grained = r.output();
      ASSERT_EQ(r.render(kW, kH, components, with(road, {{"GrainBypass", 1}}), fill), kOfxStatOK);
      EXPECT_TRUE(within(grained, r.output(), 1e-4f));
    }
}

// Every allocation of a render failing in turn and every texture creation
// of the grain: the render fails with its status and a persistent message,
// nothing stays allocated on any device, and the next render on the peer
// route succeeds.
TEST_F(SameSizeGrain, EveryFailureReleasesEverythingAndTheNextRenderSucceeds) {
  const ParamValues values = with(with(grain(10.0), kPitches), {{"VozoBypass", 0}});
  const struct {
    const char* what;
    void (*inject)(long long);
    OfxStatus status;
  } faults[] = {
      {"allocation", qv::cpu::failAllocation, kOfxStatErrMemory},
      {"texture creation", qv::cpu::failTextureCreation, kOfxStatErrMemory},
  };
  FrameRender r(kGrainDepth);
  Gpus set(2);
  for (const auto& fault : faults) {
    int failures = 0;
    for (long long k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << fault.what << " " << k);
      qv::stage::dropKeptTables();  // the tables' uploads fail in turn too
      fault.inject(k);
      const OfxStatus status = r.render(9, 5, kOfxImageComponentRGB, values);
      fault.inject(0);
      EXPECT_EQ(leftAllocated(r), 0);
      if (status == kOfxStatOK) break;
      ++failures;
      EXPECT_EQ(status, fault.status);
      EXPECT_TRUE(qv::test::persistentMessage(r));
      ASSERT_LT(k, 400);
      ASSERT_EQ(r.render(9, 5, kOfxImageComponentRGB, values), kOfxStatOK) << "the render after the failure";
    }
    EXPECT_GT(failures, 1);
  }
}

}  // namespace
