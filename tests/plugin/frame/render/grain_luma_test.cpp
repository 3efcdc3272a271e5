// Luminance grain on range-compressed linear light, through the plug-in.
//
// With the luminance patterns the grain changes the luma of each pixel of
// the planes (the Y of the YCoCg transform), and the merge hands the change
// to the three channels. Where the planes hold linear light, range
// compressed, the merge expands them (by up to 16 within the grain's domain,
// by thousands above it) into linear light or the input's curve, and the
// grain's tone means bring each tone back to its mean (gpu/grain/mean.h).
// Handed to every channel alike, the change of a saturated colour's luma
// took its small channels far below black, and a highlight's luma above
// the grain's domain lost the part above it: log curves that go on below
// black gave codes of -1000, the tone means then moved every value of those
// tones (a grey elsewhere in the picture with them) by hundreds, and after
// HDR compensation a non-negative picture gave light of -65504. Now the
// luma above the grain's domain passes the grain, and a channel darker than
// the luma takes its share of the change (gpu/grain/luma.h).
//
// The roads: grain in linear light on every input encoding whose curve
// holds no floor (values at a floor are grain_floor_test's), but ADX, whose
// encode below its film base is no curve of light (a fault of its own); on
// the linear inputs; and HDR compensation around the negative at filmic
// contrasts of 0.4 to 0.7 (where the negative's highlights pass the grain's
// domain), with the print and without. Each on a ramp of four tints and on
// flat patches, saturated colours beside greys at the codes of their
// channels (so that a grey's tone holds a saturated colour's channel), in
// the two luminance patterns, at the frame's size and through the
// textures, downscale and upscale pipelines (the patches at the frame's
// size, where their tones hold some two thousand pixels).
//
// Sound: every value finite; every grained value within a grain's spread of
// the picture without grain (spreadFaults: within 0.6 of a log code, 3 of a
// gamma code, four times the pixel's largest light; no light below black
// but by 1 % of that); and on the patches every tone (the pixels of one
// value of a channel without grain, three pixels from a patch's edge and
// more) keeps its mean within 1 % (or 2e-4) plus three standard errors of
// its grained mean. Before, 354 of the 472 cases failed (LogC4 greys of
// 0.06 at 8, a tone of 65504 after HDR compensation at 53,000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/colour_space.h"
#include "gpu/colour/encodings.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::with;


// ---- The settings: what the picture is and which road the grain takes ----

enum class Kind { Codes, Light };

struct Setting {
  std::string name;
  ParamValues values;
  Kind kind;
};

// Every input encoding whose grain in linear light is encoded again with a
// curve without a floor, but ADX; the linear inputs; HDR compensation.
std::vector<Setting> settings() {
  std::vector<Setting> all;
  for (int input = 0; input < qv::colour::kInputGamutCount; ++input) {
    const bool linear = qv::colour::inputEncoding(input).inputClass == qv::colour::InputClass::Linear;
    if (input == 9 || (!linear && !std::isnan(qv::colour::expandFloorCode(input)))) continue;
    all.push_back({"Input" + std::to_string(input), {{"InputGamut", input}, {"GrainLinear", 1}},
                   linear ? Kind::Light : Kind::Codes});
  }
  for (const int input : {0, 4, 5, 30})
    for (const double pivot : {0.4, 0.55, 0.7})
      for (const int print : {1, 0})
        all.push_back({"Hdr" + std::to_string(input) + "_Contrast" + std::to_string(int(pivot * 100)) +
                           (print ? "" : "_Print"),
                       {{"InputGamut", input},
                        {"HDRcomp", 1},
                        {"VozoBypass", 0},
                        {"VozoFilmicPivot", pivot},
                        {"PrintDisplayBypass", print}},
                       Kind::Light});
  return all;
}

// ---- The roads ----

using Road = qv::test::GrainRoad;
const auto& kRoads = qv::test::kGrainRoads;
constexpr int kRampW = qv::test::kGrainRoadW, kRampH = qv::test::kGrainRoadH;

// ---- The pictures ----

constexpr float kTints[4][3] = {{1, 1, 1}, {1, 0.45f, 0.1f}, {0.1f, 0.35f, 1}, {0.3f, 1, 0.15f}};

// Rows grey, warm, cool and green in turn: codes 0 to 1, or light 2^-10
// to 16 (the top of HDR compensation's range) in even steps of stops.
float ramp(Kind kind, int x, int y, int c) {
  if (c == 3) return 1.0f;
  const float t = float(x) / float(kRampW - 1);
  return kTints[y % 4][c] * (kind == Kind::Codes ? t : std::exp2(-10.0f + 14.0f * t));
}

// Saturated colours, a highlight and a middle tone, and greys at the codes
// (or light) of their channels; patches kPatch pixels square side by side.
constexpr int kPatch = 40, kPatches = 5, kMargin = 3;
constexpr float kCodePatches[kPatches][3] = {
    {0.85f, 0.38f, 0.09f}, {0.6f, 0.22f, 0.12f}, {0.38f, 0.38f, 0.38f}, {0.22f, 0.22f, 0.22f}, {0.12f, 0.12f, 0.12f}};
constexpr float kLightPatches[kPatches][3] = {
    {12.0f, 0.6f, 0.02f}, {3.0f, 0.25f, 0.06f}, {0.6f, 0.6f, 0.6f}, {0.25f, 0.25f, 0.25f}, {0.06f, 0.06f, 0.06f}};
float patches(Kind kind, int x, int, int c) {
  if (c == 3) return 1.0f;
  const float(*patch)[3] = kind == Kind::Codes ? kCodePatches : kLightPatches;
  return patch[x / kPatch][c];
}

// ---- The table ----

struct LumaCase {
  const Setting* setting;
  int pattern;  // 2 "Random Luminance", 4 "Uniform Luminance"
  const Road* road;
};

void PrintTo(const LumaCase& c, std::ostream* os) {
  *os << c.setting->name << ", DispersionPattern " << c.pattern << ", " << c.road->name;
}

std::string caseName(const testing::TestParamInfo<LumaCase>& info) {
  std::string road;
  for (const char* ch = info.param.road->name; *ch; ++ch)
    if (*ch != ' ') road += *ch;
  return info.param.setting->name + "_Pattern" + std::to_string(info.param.pattern) + "_" + road;
}

const std::vector<Setting>& allSettings() {
  static const std::vector<Setting> all = settings();
  return all;
}

// Every setting, pattern and road; under the sanitizers LogC4, T-Log, a
// linear input and HDR compensation with the print at 0.55, in one pattern
// each, at the frame's size and through the upscale.
std::vector<LumaCase> lumaCases() {
  std::vector<LumaCase> cases;
  for (const Setting& setting : allSettings())
    for (const int pattern : {2, 4})
      for (const Road& road : kRoads) {
#if defined(QUORVELIN_SANITIZED)
        const bool kept = setting.name == "Input47" || setting.name == "Input14" || setting.name == "Input4" ||
                          setting.name == "Hdr0_Contrast55_Print";
        const bool oneRoad = road.pipeline == Pipeline::SameSizeGrain || road.pipeline == Pipeline::Upscale;
        if (!kept || !oneRoad || pattern != (setting.name == "Input14" ? 4 : 2)) continue;
#endif
        cases.push_back({&setting, pattern, &road});
      }
  return cases;
}

class LinearLumaGrain : public qv::test::GrainRenderTest<LumaCase> {
 protected:
  // The render without grain and with it of a w x h picture.
  std::pair<std::vector<float>, std::vector<float>> shoot(int w, int h, const ParamValues& road,
                                                           const ParamValues& withoutGrain, Pipeline pipeline,
                                                           float (*fill)(Kind, int, int, int)) {
    const LumaCase& c = GetParam();
    const ParamValues values = with(with(with(qv::test::kQuickGrain, road), c.setting->values),
                                    {{"DispersionPattern", c.pattern}});
    const Kind kind = c.setting->kind;
    const auto pixel = [&](int x, int y, int ch) { return fill(kind, x, y, ch); };
    FrameRender& r = *render_;
    EXPECT_EQ(r.render(w, h, kOfxImageComponentRGBA, with(with(values, withoutGrain), {{"GrainBypass", 1}}), pixel),
              kOfxStatOK);
    std::vector<float> plain = r.output();
    r.calls();
    EXPECT_EQ(r.render(w, h, kOfxImageComponentRGBA, with(values, {{"GrainBypass", 0}}), pixel), kOfxStatOK);
    qv::test::expectPipeline(r, pipeline);
    return {std::move(plain), r.output()};
  }

};

// What is wrong with a grained frame beside its picture without grain:
// empty when every value is finite and within a grain's spread of it. Codes
// of a log curve: within 0.6 (the grain takes them some 0.3 either way);
// codes of a gamma curve, whose linear-light grain on a highlight encodes
// to codes of 3 and more: within 3; linear light: within four times the
// pixel's largest value (and 0.1), and no light below black by more than
// 1 % of that (and 0.1: near black the tone means lift and lower the grain
// by offsets).
std::string spreadFaults(const Setting& setting, const std::vector<float>& plain, const std::vector<float>& grained) {
  const auto it = setting.values.find("InputGamut");
  const bool log = qv::colour::inputClassOf(int(it->second)) == qv::colour::InputClass::Log;
  for (std::size_t p = 0; p + 3 < grained.size(); p += 4) {
    const float largest = std::max({std::fabs(plain[p]), std::fabs(plain[p + 1]), std::fabs(plain[p + 2])});
    for (int c = 0; c < 3; ++c) {
      const float o = grained[p + c], v = plain[p + c];
      const bool within = setting.kind == Kind::Codes
                              ? std::fabs(o - v) <= (log ? 0.6f : 3.0f)
                              : std::fabs(o - v) <= 4.0f * (largest + 0.1f) && o >= -(0.01f * largest + 0.1f);
      if (std::isfinite(o) && within) continue;
      std::ostringstream s;
      s << "pixel " << p / 4 << " channel " << c << ": " << o << " for " << v << " (pixel without grain " << plain[p]
        << ", " << plain[p + 1] << ", " << plain[p + 2] << ")";
      return s.str();
    }
  }
  return {};
}

TEST_P(LinearLumaGrain, StaysNearThePictureAndKeepsEveryTone) {
  const LumaCase& c = GetParam();
  {
    SCOPED_TRACE("ramp");
    const auto [plain, grained] = shoot(kRampW, kRampH, c.road->values, c.road->withoutGrain, c.road->pipeline, ramp);
    const std::string fault = spreadFaults(*c.setting, plain, grained);
    EXPECT_TRUE(fault.empty()) << fault;
  }
  if (c.road->pipeline != Pipeline::SameSizeGrain) return;

  SCOPED_TRACE("patches");
  const int w = kPatches * kPatch, h = kPatch;
  const auto [plain, grained] = shoot(w, h, {}, {}, Pipeline::SameSizeGrain, patches);
  const std::string fault = spreadFaults(*c.setting, plain, grained);
  EXPECT_TRUE(fault.empty()) << fault;
  // The tones: channel and value without grain, over the pixels kMargin
  // and more from a patch's edge.
  struct Sums {
    double without = 0.0, with = 0.0, squares = 0.0;
    int count = 0;
  };
  std::map<std::pair<int, std::uint32_t>, Sums> tones;
  for (int y = kMargin; y < h - kMargin; ++y)
    for (int x = 0; x < w; ++x) {
      if (x % kPatch < kMargin || x % kPatch >= kPatch - kMargin) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const std::size_t i = (std::size_t(y) * w + x) * 4 + ch;
        std::uint32_t bits;
        std::memcpy(&bits, &plain[i], sizeof bits);
        Sums& s = tones[{ch, bits}];
        s.without += plain[i], s.with += grained[i], s.squares += double(grained[i]) * grained[i], ++s.count;
      }
    }
  for (const auto& [tone, s] : tones) {
    if (s.count < 256) continue;
    const double without = s.without / s.count, mean = s.with / s.count;
    const double error = std::sqrt(std::max(0.0, s.squares / s.count - mean * mean) / (s.count - 1));
    EXPECT_NEAR(mean, without, std::max(0.01 * std::fabs(without), 2e-4) + 3.0 * error)
        << "channel " << tone.first << ", tone " << without << " of " << s.count << " pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, LinearLumaGrain, testing::ValuesIn(lumaCases()), caseName);

}  // namespace
