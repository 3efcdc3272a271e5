// Frames that stay finite and within what a half-float image stores (65504),
// rendered through the plug-in on small ramps, with a status of success. A
// value in range must never give a frame of NaN, infinities or values past
// the range.
//
// ParameterEnds: every parameter at the ends of its declared range, one at a
// time, on each road of the look (film, halation, pitches, HDR compensation,
// grain). Doubles and integers take their minimum and maximum, switches
// both states, and choices every option (the encodings among them: the ramp
// is written in the encoding the render reads). Values are set as a host
// sets them, without the reactions to an edit, as MLT does: the other
// parameters keep the road's values. Under the sanitizers it takes a spread
// subset of the parameters.
//
// HdrGrain: HDR compensation around the negative with grain between, for
// each dispersion pattern, at filmic contrasts from 0.4 to 1 (where the
// negative's highlights expand to the half-float range's end and the grain's
// tone means scale them again), on ramps and saturated flat colours.
//
// EveryPipeline: the settings that once passed the range, in every pipeline:
// the HDR compensation's expansion after a film of full filmic contrast and
// after strong details, grain in linear light re-encoded into the encodings
// whose curves once had no value below black, and T-Log sharpened in
// L*a*b*.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/colour/encodings.h"
#include "plugin/schema/table.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::with;

// The largest value a half-float image stores.
constexpr float kHalfMax = 65504.0f;

#if defined(QUORVELIN_SANITIZED)
constexpr std::size_t kParameterStride = 9;
constexpr int kEncodingStride = 7;
#else
constexpr std::size_t kParameterStride = 1;
constexpr int kEncodingStride = 1;
#endif

// Pixel x of a ramp w pixels wide, in the encoding `inputGamut` reads: on a
// linear input a value below 0, zero, and 2^-10 to 16 (the top of the HDR
// compensation's range) in even steps of stops; on any other, code values
// -0.05 to 1.05 in even steps, a little past black and white as video
// levels and resampling leave them.
float rampValue(int x, int w, int inputGamut) {
  if (qv::colour::inputEncoding(inputGamut).inputClass != qv::colour::InputClass::Linear)
    return -0.05f + 1.1f * float(x) / float(w - 1);
  if (x == 0) return -0.05f;
  if (x == 1) return 0.0f;
  return std::exp2(-10.0f + 14.0f * float(x - 2) / float(w - 3));
}

// Rows of a grey ramp and three tinted ones (warm, cool, green) in turn,
// alpha 1.
float rampPixel(int x, int y, int c, int w, int inputGamut) {
  static constexpr float kTints[4][3] = {{1, 1, 1}, {1, 0.45f, 0.1f}, {0.1f, 0.35f, 1}, {0.3f, 1, 0.15f}};
  return c == 3 ? 1.0f : kTints[y % 4][c] * rampValue(x, w, inputGamut);
}

// What is wrong with a frame: empty when every value is finite and within
// `limit` (by default the half-float range).
std::string faultsOf(const std::vector<float>& out, float limit = kHalfMax) {
  std::size_t nan = 0, infinite = 0, over = 0;
  float largest = 0.0f;
  for (float v : out) {
    if (std::isnan(v)) ++nan;
    else if (std::isinf(v)) ++infinite;
    else if (std::fabs(v) > limit) ++over;
    if (std::isfinite(v)) largest = std::fmax(largest, std::fabs(v));
  }
  if (nan + infinite + over == 0) return {};
  std::ostringstream s;
  s << nan << " NaN, " << infinite << " infinite, " << over << " past " << limit << " (largest finite "
    << largest << ")";
  return s.str();
}

// A frame's pixels: component c of pixel (x, y).
using Fill = std::function<float(int x, int y, int c)>;

// Renders a w x h frame of `fill` (by default a ramp in the encoding
// `values` name, linear when they name none): empty when the render
// succeeds with a frame finite and within `limit`, else what went wrong.
std::string renderFault(FrameRender& r, int w, int h, const ParamValues& values, float limit = kHalfMax,
                        const Fill& fill = {}) {
  const auto it = values.find("InputGamut");
  const int gamut = it == values.end() ? 0 : int(it->second);
  const OfxStatus status =
      r.render(w, h, kOfxImageComponentRGBA, values, [w, gamut, &fill](int x, int y, int c) {
        return fill ? fill(x, y, c) : rampPixel(x, y, c, w, gamut);
      });
  if (status != kOfxStatOK) return "status " + std::to_string(status);
  return faultsOf(r.output(), limit);
}

std::string listed(const std::vector<std::string>& faults) {
  std::ostringstream list;
  for (const std::string& f : faults) list << "\n  " << f;
  return list.str();
}

// ---------------------------------------------------------------------------
// Every parameter at the ends of its range.

struct Road {
  const char* name;
  ParamValues base;
};
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

// All six pitches, each band at its own gain.
const ParamValues kPitches = {{"PitchBypass", 0},    {"SopranoPitch", 1.6}, {"MezzoSopranoPitch", 0.7},
                              {"AltoPitch", 1.4},    {"TenorPitch", 1.2},   {"BaritonePitch", 0.8},
                              {"BassPitch", 1.1},    {"EnsemblePitch", 1.5}};
// Grain in linear light, on luminance: the most steps between the planes
// and the output.
const ParamValues kLinearLumaGrain = {{"GrainBypass", 0}, {"GrainLinear", 1}, {"DispersionPattern", 4}};

// Each road switched on with its stage's defaults, on the default linear
// input: HDR compensation around the negative and around the detail pass,
// grain in linear light and on luminance, and grain on the film.
const Road kRoads[] = {
    {"Film", {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}}},
    {"Halation", {{"HalationBypass", 0}}},
    {"Pitch", kPitches},
    {"HdrCompensation", {{"HDRcomp", 1}, {"VozoBypass", 0}}},
    {"HdrTextures", {{"HDRcomp", 1}, {"SpatialEnhancement", 1}}},
    // HDR compensation around the negative at a filmic contrast whose
    // highlights expand to the limit, with grain between.
    {"HdrFilmGrain", {{"HDRcomp", 1}, {"VozoBypass", 0}, {"VozoFilmicPivot", 0.7}, {"GrainBypass", 0}}},
    {"Grain", kLinearLumaGrain},
    {"FilmGrain", {{"GrainBypass", 0}, {"VozoBypass", 0}, {"PrintDisplayBypass", 0}}},
};

// The values a parameter takes: the ends of its range, both states of a
// switch, every option of a choice. None for what holds no number (groups,
// colours, buttons), for the plug-in's own state and the GPU list.
std::vector<double> valuesOf(const qv::schema::Param& p) {
  using qv::schema::Kind;
  if (p.internal) return {};
  if (p.kind == Kind::Boolean) return {0.0, 1.0};
  double lower = 0.0, upper = 0.0;
  if (!qv::schema::declaredBounds(p, lower, upper)) return {};
  if (p.kind != Kind::Choice) return {lower, upper};
  std::vector<double> options;
  for (double v = lower; v <= upper; v += 1.0) options.push_back(v);
  return options;
}

class ParameterEnds : public testing::TestWithParam<Road> {};

TEST_P(ParameterEnds, EveryFrameIsFiniteAndWithinTheHalfFloatRange) {
  constexpr int kWidth = 16, kHeight = 4;
  const Road& road = GetParam();
  FrameRender r;
  std::vector<std::string> faults;
  int renders = 0;
  const auto check = [&](const ParamValues& values, const std::string& what) {
    ++renders;
    const std::string fault = renderFault(r, kWidth, kHeight, values);
    if (!fault.empty()) faults.push_back(what + ": " + fault);
  };

  check(road.base, "the road itself");
  std::size_t numeric = 0;
  for (const qv::schema::Param& p : qv::schema::params()) {
    const std::vector<double> values = valuesOf(p);
    if (values.empty() || numeric++ % kParameterStride != 0) continue;
    // The parameter's value on the road (its default unless the road sets
    // it), taken again after its turn.
    const auto set = road.base.find(p.name);
    const double restore = set != road.base.end() ? set->second : p.defaultValue[0];
    for (double v : values) {
      if (v == restore) continue;
      std::ostringstream what;
      what << p.name << "=" << v;
      check(with(road.base, {{p.name, v}}), what.str());
    }
    r.instance().param(p.name).setStatic({restore});
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << renders << " renders on the " << road.name
                              << " road:" << listed(faults);
}

INSTANTIATE_TEST_SUITE_P(EachRoad, ParameterEnds, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The settings that once passed the range, in every pipeline.

constexpr int kFrameWidth = 24, kFrameHeight = 12;

struct PipelineCase {
  const char* name;
  Pipeline pipeline;
  ParamValues values;
};

// A 16 x 8 target from the whole frame; a 16 x 8 region enlarged to the
// frame and to a 20 x 10 target padded into it.
const ParamValues kCustom = {{"InResolution", 1}, {"OutResolution", 1}};
const ParamValues kDown = with(kCustom, {{"SourceWidth", kFrameWidth}, {"SourceHeight", kFrameHeight},
                                         {"TargetWidth", 16}, {"TargetHeight", 8}});
const ParamValues kUp = with(kCustom, {{"SourceWidth", 16}, {"SourceHeight", 8}, {"TargetWidth", kFrameWidth},
                                       {"TargetHeight", kFrameHeight}, {"SpatialEnhancement", 1}});

// One instance renders every pipeline in turn: each case sets what chooses
// its pipeline, from the same size without enhancement.
const ParamValues kSameSize = {{"InResolution", 0}, {"OutResolution", 0}, {"SpatialEnhancement", 0}};

const PipelineCase kPipelines[] = {
    {"same size", Pipeline::SameSize, {}},
    {"textures", Pipeline::SameSizeTextures, {{"SpatialEnhancement", 1}}},
    {"details", Pipeline::SameSizeDetails, {{"SpatialEnhancement", 2}}},
    {"downscale", Pipeline::Downscale, kDown},
    {"upscale", Pipeline::Upscale, kUp},
    {"upscale padded", Pipeline::Upscale, with(kUp, {{"TargetWidth", 20}, {"TargetHeight", 10}})},
    {"upscale details", Pipeline::UpscaleDetails, with(kUp, {{"SpatialEnhancement", 2}})},
};

// kPipelines' settings go over these.
const Road kSettings[] = {
    // The expansion after the negative's curve at full filmic contrast, in
    // the output tail and in the grain stage's merge.
    {"HdrFilmicContrast", {{"HDRcomp", 1}, {"VozoBypass", 0}, {"VozoFilmicPivot", 1}}},
    {"HdrFilmicContrastGrain", {{"HDRcomp", 1}, {"VozoBypass", 0}, {"VozoFilmicPivot", 1}, {"GrainBypass", 0}}},
    // The expansion after strong details, out of L*a*b* where they work there.
    {"HdrStrongDetails",
     {{"HDRcomp", 1}, {"Exposure", 1}, {"HorizontalEnhancer", 10}, {"VerticalEnhancer", 10}, {"PitchBypass", 0}}},
    // Grain in linear light encoded again with the curve of the input.
    {"LinearGrainCineon", with(kLinearLumaGrain, {{"InputGamut", 2}})},
    {"LinearGrainProtune", with(kLinearLumaGrain, {{"InputGamut", 41}})},
    {"LinearGrainPq", with(kLinearLumaGrain, {{"InputGamut", 42}})},
    {"LinearGrainHlg", with(kLinearLumaGrain, {{"InputGamut", 44}})},
    // T-Log back from L*a*b* after the pitches.
    {"TLogPitches", with(kPitches, {{"InputGamut", 14}})},
};

// Renders `values` through every pipeline; adds each pipeline's fault, named
// after `label`, to `faults`. Returns the renders made.
int renderEveryPipeline(FrameRender& r, const std::string& label, const ParamValues& values,
                        std::vector<std::string>& faults, float limit = kHalfMax, const Fill& fill = {}) {
  for (const PipelineCase& p : kPipelines) {
    const std::string fault =
        renderFault(r, kFrameWidth, kFrameHeight, with(with(kSameSize, p.values), values), limit, fill);
    if (!fault.empty()) faults.push_back(label + p.name + ": " + fault);
    const bool grain = values.count("GrainBypass") != 0;
    const Pipeline expected = grain && p.pipeline == Pipeline::SameSize ? Pipeline::SameSizeGrain : p.pipeline;
    qv::test::expectPipeline(r, expected);
  }
  return int(std::size(kPipelines));
}

class EveryPipeline : public testing::TestWithParam<Road> {};

TEST_P(EveryPipeline, TheFrameIsFiniteAndWithinTheHalfFloatRange) {
  const Road& setting = GetParam();
  std::vector<std::string> faults;
  FrameRender r;
  renderEveryPipeline(r, "", setting.base, faults);
  EXPECT_TRUE(faults.empty()) << setting.name << ":" << listed(faults);
}

INSTANTIATE_TEST_SUITE_P(Settings, EveryPipeline, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// HDR compensation with grain, for each dispersion pattern: the grain
// stage's merge expands the planes out of the compressed range, and the tone
// means (gpu/grain/mean.h) then scale the grained picture towards the means
// without grain. Past a filmic contrast of about 0.4 the negative leaves
// highlights whose expansion reaches the limit, where the grain's spread is
// expanded by thousands. Ramps of each linear input through the negative
// alone and with the print, grain in the input's encoding and in linear
// light, and saturated flat colours, whose tones hold every pixel of the
// frame. Under the sanitizers: three contrasts, one input, grain in the
// input's encoding.

struct Pattern {
  const char* name;
  int option;  // DispersionPattern
};
void PrintTo(const Pattern& p, std::ostream* os) { *os << p.name; }

const Pattern kPatterns[] = {{"RandomColour", 0},
                             {"RandomMonoColour", 1},
                             {"RandomLuminance", 2},
                             {"UniformMonoColour", 3},
                             {"UniformLuminance", 4}};

#if defined(QUORVELIN_SANITIZED)
const double kFilmicPivots[] = {0.4, 0.7, 1.0};
const int kHdrGamuts[] = {0};
const int kGrainLinear[] = {0};
#else
const double kFilmicPivots[] = {0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
const int kHdrGamuts[] = {0, 4, 5, 30};  // the linear inputs, where HDR compensation runs
const int kGrainLinear[] = {0, 1};
#endif

// Flat frames of one colour on a linear input, at a filmic contrast.
struct Flat {
  float rgb[3];
  int inputGamut;
  double pivot;
};
const Flat kFlats[] = {
    {{5.0f, 0.01f, 0.0f}, 4, 0.7},   // a saturated orange on ACES AP0
    {{0.0f, 0.01f, 5.0f}, 0, 0.5},   // a saturated blue
    {{16.0f, 16.0f, 16.0f}, 5, 1.0},  // white at the top of the compressed range
    {{2.0f, 0.5f, 0.05f}, 30, 0.4},
};

class HdrGrain : public testing::TestWithParam<Pattern> {};

TEST_P(HdrGrain, EveryPipelineStaysWithinTheHalfFloatRange) {
  const Pattern& pattern = GetParam();
  const ParamValues grain = {{"HDRcomp", 1}, {"VozoBypass", 0}, {"GrainBypass", 0},
                             {"DispersionPattern", double(pattern.option)}};
  std::vector<std::string> faults;
  int renders = 0;
  FrameRender r;
  for (double pivot : kFilmicPivots)
    for (int gamut : kHdrGamuts)
      for (int print : {1, 0})
        for (int linear : kGrainLinear) {
          std::ostringstream label;
          label << "pivot " << pivot << " InputGamut " << gamut << (print ? "" : " print") << " GrainLinear "
                << linear << " ";
          renders += renderEveryPipeline(r, label.str(),
                                         with(grain, {{"VozoFilmicPivot", pivot},
                                                      {"InputGamut", double(gamut)},
                                                      {"PrintDisplayBypass", double(print)},
                                                      {"GrainLinear", double(linear)}}),
                                         faults);
        }
  for (const Flat& f : kFlats) {
    std::ostringstream label;
    label << "flat (" << f.rgb[0] << ", " << f.rgb[1] << ", " << f.rgb[2] << ") InputGamut " << f.inputGamut
          << " pivot " << f.pivot << " ";
    const Fill flat = [&f](int, int, int c) { return c == 3 ? 1.0f : f.rgb[c]; };
    renders += renderEveryPipeline(r, label.str(),
                                   with(grain, {{"VozoFilmicPivot", f.pivot},
                                                {"InputGamut", double(f.inputGamut)},
                                                {"PrintDisplayBypass", 1},
                                                {"GrainLinear", 0}}),
                                   faults, kHalfMax, flat);
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << renders << " renders with " << pattern.name
                              << " grain:" << listed(faults);
}

INSTANTIATE_TEST_SUITE_P(Patterns, HdrGrain, testing::ValuesIn(kPatterns),
                         [](const testing::TestParamInfo<Pattern>& info) { return std::string(info.param.name); });

// The roads whose encode meets values below its curve's domain, in every
// pipeline, for every input encoding, with ProcessLinear off and on: grain in
// linear light encoded again with the input's curve, and the pitches' way
// back from L*a*b*. A resize's ringing also takes codes past the ends of
// their range into the decodes. Every value must be finite; the half-float
// range is not asked here: ADX decodes the ringing above its top code to
// light that the detail enhancement's luma term (which grows with the
// square of the value) takes to some 2e6.
const Road kEncodeRoads[] = {
    {"LinearGrain", kLinearLumaGrain},
    {"Pitches", kPitches},
};

class EveryEncoding : public testing::TestWithParam<Road> {};

TEST_P(EveryEncoding, EveryPipelineGivesAFiniteFrame) {
  const Road& road = GetParam();
  std::vector<std::string> faults;
  FrameRender r;
  for (int gamut = 0; gamut < qv::colour::kInputGamutCount; gamut += kEncodingStride)
    for (int linear : {0, 1})
      renderEveryPipeline(r,
                          "InputGamut " + std::to_string(gamut) + " ProcessLinear " + std::to_string(linear) + " ",
                          with(road.base, {{"InputGamut", double(gamut)}, {"ProcessLinear", double(linear)}}),
                          faults, std::numeric_limits<float>::max());
  EXPECT_TRUE(faults.empty()) << road.name << ":" << listed(faults);
}

INSTANTIATE_TEST_SUITE_P(Roads, EveryEncoding, testing::ValuesIn(kEncodeRoads),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
