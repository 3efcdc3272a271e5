// The same-size pipeline rendered through the plug-in: its route, exposure
// on a linear input, the pitches against their bypass, RGB against RGBA,
// small and odd frames on every road, the film's range for every display,
// deferred against eager, HDR compensation on a non-linear input, and the
// release of everything on success and on every injected failure.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "device/cpu/control.h"
#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::sameBits;
using qv::test::with;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Pitches at 1.0: the band gains change nothing.
ParamValues neutralPitches(double ensemble) {
  return {{"PitchBypass", 0},  {"SopranoPitch", 1}, {"MezzoSopranoPitch", 1}, {"AltoPitch", 1},
          {"TenorPitch", 1},   {"BaritonePitch", 1}, {"BassPitch", 1},        {"EnsemblePitch", ensemble}};
}

void expectRoute(FrameRender& r, Pipeline expected) {
  const auto calls = r.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(expected));
}

TEST(SameSize, ExposureOnALinearInputDoublesAndClampsWithAlphaKept) {
  FrameRender r;
  const float specials[] = {500.0f, -1.0f, kNaN, 0.3f, 100.0f, 0.0f};
  const auto fill = [&](int x, int y, int c) { return c == 3 ? 0.1f * float(x + 1) : specials[(x + y + c) % 6]; };
  ASSERT_EQ(r.render(6, 3, kOfxImageComponentRGBA, {{"Exposure", 0.1}}, fill), kOfxStatOK);
  expectRoute(r, Pipeline::SameSize);
  const std::vector<float> out = r.output();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 4; ++c) {
        const float in = fill(x, y, c), got = out[(y * 6 + x) * 4 + c];
        const float expected = c == 3 ? in : std::isnan(in) ? 0.0f : std::fmin(std::fmax(2.0f * in, 0.0f), 469.8f);
        EXPECT_TRUE(sameBits(got, expected)) << x << "," << y << " " << c << ": " << got << " for " << in;
      }
  EXPECT_EQ(r.leftAllocated(), 0);
}

TEST(SameSize, NeutralPitchesOffTheirEnsembleMatchTheBypass) {
  FrameRender r;
  const ParamValues base = {{"Exposure", 0.05}};
  ASSERT_EQ(r.render(37, 21, kOfxImageComponentRGBA, with(base, neutralPitches(3.0))), kOfxStatOK);
  const std::vector<float> sharpened = r.output();
  ASSERT_EQ(r.render(37, 21, kOfxImageComponentRGBA, with(base, {{"PitchBypass", 1}})), kOfxStatOK);
  const std::vector<float> bypassed = r.output();
  for (std::size_t i = 0; i < sharpened.size(); ++i)
    ASSERT_NEAR(sharpened[i], bypassed[i], 1e-5f * std::fmax(1.0f, std::fabs(bypassed[i]))) << i;
}

// Every road of the pipeline: direct, film, sharpening, each with the
// compression where it applies, on a log and a linear input.
const ParamValues kRoads[] = {
    {{"Exposure", 0.1}},
    {{"Exposure", 0.1}, {"HalationBypass", 0}},
    {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}},
    {{"VozoBypass", 0}, {"HDRcomp", 1}, {"Exposure", 0.2}},
    {{"PrintDisplayBypass", 0}, {"InputGamut", 17}},
    {{"PitchBypass", 0}, {"EnsemblePitch", 1.5}},
    {{"PitchBypass", 0}, {"EnsemblePitch", 1.5}, {"HDRcomp", 1}},
    {{"PitchBypass", 0}, {"InputGamut", 17}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}},
    {{"PitchBypass", 0}, {"HDRcomp", 1}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}, {"HalationBypass", 0}},
};

TEST(SameSize, RgbEqualsTheRgbaColourOnEveryRoadAndSize) {
  const int sizes[][2] = {{1, 1}, {33, 31}};
  for (const auto& size : sizes)
    for (const ParamValues& road : kRoads) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " road " << (&road - kRoads));
      FrameRender r;
      ASSERT_EQ(r.render(size[0], size[1], kOfxImageComponentRGB, road), kOfxStatOK);
      EXPECT_EQ(r.leftAllocated(), 0);
      const std::vector<float> rgb = r.output();
      ASSERT_EQ(r.render(size[0], size[1], kOfxImageComponentRGBA, road), kOfxStatOK);
      expectRoute(r, Pipeline::SameSize);
      const std::vector<float> rgba = r.output();
      for (int i = 0; i < size[0] * size[1]; ++i) {
        for (int c = 0; c < 3; ++c) ASSERT_TRUE(sameBits(rgb[i * 3 + c], rgba[i * 4 + c])) << i << " " << c;
        const int x = i % size[0], y = i / size[0];
        ASSERT_TRUE(sameBits(rgba[i * 4 + 3], r.source().at(x, y, 3))) << "alpha of " << i;
        for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(rgba[i * 4 + c])) << i << " " << c;
      }
      EXPECT_EQ(r.leftAllocated(), 0);
    }
}

TEST(SameSize, FilmGivesDisplayValuesForEveryGamutDeferredAsEager) {
  for (int gamut = 0; gamut < 15; ++gamut) {
    SCOPED_TRACE(gamut);
    const ParamValues values = {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}, {"OutputDisplayGamut", gamut}};
    std::vector<float> outputs[2];
    for (bool deferred : {false, true}) {
      qv::test::ExecutionMode mode(deferred);
      FrameRender r;
      ASSERT_EQ(r.render(13, 9, kOfxImageComponentRGBA, values), kOfxStatOK);
      outputs[deferred] = r.output();
    }
    for (std::size_t i = 0; i < outputs[0].size(); ++i) {
      ASSERT_TRUE(sameBits(outputs[0][i], outputs[1][i])) << i;
      if (i % 4 == 3) continue;
      ASSERT_TRUE(outputs[0][i] >= 0.0f && outputs[0][i] <= 1.0f) << i << ": " << outputs[0][i];
    }
  }
}

TEST(SameSize, HdrCompensationLeavesANonLinearInputAlone) {
  for (const ParamValues& road : kRoads) {
    if (road.count("InputGamut") == 0) continue;
    FrameRender r;
    ASSERT_EQ(r.render(19, 7, kOfxImageComponentRGBA, with(road, {{"HDRcomp", 0}})), kOfxStatOK);
    const std::vector<float> plain = r.output();
    ASSERT_EQ(r.render(19, 7, kOfxImageComponentRGBA, with(road, {{"HDRcomp", 1}})), kOfxStatOK);
    const std::vector<float> compensated = r.output();
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_TRUE(sameBits(plain[i], compensated[i])) << i;
  }
}

// Every allocation of a render failing in turn: the render fails with the
// memory status and a persistent message, and nothing stays allocated.
TEST(SameSize, EveryAllocationFailureReleasesEverything) {
  const ParamValues roads[] = {kRoads[3], kRoads[8]};
  for (const ParamValues& road : roads) {
    FrameRender r;
    // The frames' block and the film's work buffers at least.
    EXPECT_GE(qv::test::failEachAllocationInTurn(r, [&] { return r.render(9, 5, kOfxImageComponentRGB, road); }), 2);
  }
}

// The words of scripts/render's quorvelin-render command (continued lines
// joined, double quotes taken off) that set a parameter: Name=text.
std::vector<std::pair<std::string, std::string>> chartSettings() {
  std::ifstream script(std::string(QV_SOURCE_DIR) + "/scripts/render");
  std::string command, line;
  bool inCommand = false;
  while (std::getline(script, line)) {
    if (line.find("quorvelin-render -o") != std::string::npos) inCommand = true;
    if (!inCommand) continue;
    const bool continued = !line.empty() && line.back() == '\\';
    command += (continued ? line.substr(0, line.size() - 1) : line) + " ";
    if (!continued) break;
  }
  std::vector<std::string> words(1);
  bool quoted = false;
  for (char ch : command) {
    if (ch == '"') quoted = !quoted;
    else if (ch == ' ' && !quoted) words.emplace_back();
    else words.back() += ch;
  }
  std::vector<std::pair<std::string, std::string>> settings;
  for (const std::string& word : words)
    if (const auto eq = word.find('='); eq != std::string::npos && word[0] != '-')
      settings.emplace_back(word.substr(0, eq), word.substr(eq + 1));
  return settings;
}

// A setting's text as the parameter's value: on/off, an option's label, or
// a number.
double valueOf(qv::host::Param& p, const std::string& text) {
  if (p.type() == kOfxParamTypeBoolean) return text == "on" || text == "true" || text == "1" ? 1.0 : 0.0;
  if (p.type() == kOfxParamTypeChoice) {
    const std::vector<std::string> options = p.props().strings(kOfxParamPropChoiceOption);
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i] == text) return double(i);
    ADD_FAILURE() << p.name() << " has no option " << text;
  }
  return std::stod(text);
}

// scripts/render's chart: the settings it gives quorvelin-render, made as a
// user makes them, take the same-size pipeline with the negative and the
// print on, and render the film, not a copy.
TEST(SameSize, TheChartScriptRendersTheFilmThroughThisPipeline) {
  const auto settings = chartSettings();
  ASSERT_FALSE(settings.empty());
  FrameRender r;
  for (const auto& [name, text] : settings) {
    const OfxStatus status = r.instance().userEdit(name, {valueOf(r.instance().param(name), text)});
    ASSERT_TRUE(status == kOfxStatOK || status == kOfxStatReplyDefault) << name;
  }
  EXPECT_EQ(r.instance().param("VozoBypass").staticValue(), std::vector<double>{0.0});
  EXPECT_EQ(r.instance().param("PrintDisplayBypass").staticValue(), std::vector<double>{0.0});
  ASSERT_EQ(r.render(16, 9, kOfxImageComponentRGBA, {}), kOfxStatOK);
  expectRoute(r, Pipeline::SameSize);
  const std::vector<float> out = r.output();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i % 4 == 3) continue;
    EXPECT_TRUE(out[i] > 0.0f && out[i] <= 1.0f) << i << ": " << out[i];
  }
}

}  // namespace
