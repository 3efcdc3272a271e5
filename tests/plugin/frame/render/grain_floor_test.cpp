// Grain in linear light on an input whose curve holds a floor below its
// domain, through the plug-in. The grain stage decodes the picture, adds the
// grain to its light and encodes it again with the input's curve; light the
// grain took below the curve's domain comes back as the floor's code (1.7
// below black for Cineon and the REDlogFilm encodings, 3.9 for Protune, the
// code of no light for PQ and HLG, 0 for ACEScc). Such a value keeps its
// code and takes no part in its tone's mean: every other value is what the
// tone means give without the clipped ones. The reference is built here from the
// stage's own steps on the picture the stage receives (the render without
// grain): the split, the merge without grain, the grain, the merge with it,
// and the tone means over the grained values with the clipped ones left out
// (as values without a code, which the sums pass over).
//
// Every encoding with a floor, the five dispersion patterns, the same-size,
// textures, downscale and upscale roads, on a ramp of codes 0 to 1 (grey and
// tinted rows) and a textured picture: every value finite, the clipped ones
// at the floor's code, the others within 1e-3 of the reference. (That the
// tone means keep a tone's mean over the values not clipped is held in
// tests/gpu/grain/mean.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/colour_space.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/encodings.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/grain/mean_launch.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/grain.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::RenderSettings;
using qv::test::DeviceBuffer;
using qv::test::FrameRender;
using qv::test::kNaN;
using qv::test::ParamValues;
using qv::test::sameBits;
using qv::test::with;


// The code every light below the domain of option `input`'s curve is
// encoded as, when the curve holds one code there; NaN otherwise. Light of
// -1, -10 and -1000 all given one code is a floor. ACESproxy's lowest code
// is no floor below the domain: it is the code of all light up to 2^-9.72,
// the encoding's own.
float floorOf(int input) {
  const auto code = [input](float x) { return qv::colour::transferToLogUnclamped(make_float3(x, x, x), input).x; };
  const float f = code(-1.0f);
  if (input == 8 || f != code(-10.0f) || f != code(-1000.0f)) return kNaN;
  return f;
}

// The encodings whose curve holds a floor: Cineon and the five REDlogFilm
// ones, PLogLin, ACEScc, the two Protune ones, the two PQ ones and HLG.
std::vector<int> floorEncodings() {
  std::vector<int> inputs;
  for (int input = 0; input < qv::colour::kInputGamutCount; ++input)
    if (!std::isnan(floorOf(input))) inputs.push_back(input);
  return inputs;
}

// Whether a grained value lies at the floor `floor`: within 1e-5 of its
// code (1e-8 for the floors at 0), where no code of light lies but that of
// light at the domain's edge.
bool atFloor(float v, float floor) { return std::fabs(v - floor) <= 1e-5f * std::max(std::fabs(floor), 1e-3f); }

TEST(GrainFloor, TheStageKnowsTheFloorOfEveryEncodingThatHasOne) {
  EXPECT_EQ(floorEncodings(), (std::vector<int>{2, 3, 6, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44}));
  for (int input = 0; input < qv::colour::kInputGamutCount; ++input) {
    const float floor = floorOf(input), known = qv::colour::expandFloorCode(input);
    if (std::isnan(floor)) EXPECT_TRUE(std::isnan(known)) << input;
    else EXPECT_TRUE(sameBits(known, floor)) << input << ": " << known << " for " << floor;
  }
}

// ---- The roads ----

using Road = qv::test::GrainRoad;
const auto& kRoads = qv::test::kGrainRoads;

// ---- The pictures, in codes of the input's encoding ----

// A ramp of codes 0 to 1 along each row; rows grey, warm, cool and green in
// turn, whose darker channels start far below black's code.
float ramp(int x, int y, int c, int w, int) {
  static constexpr float kTints[4][3] = {{1, 1, 1}, {1, 0.45f, 0.1f}, {0.1f, 0.35f, 1}, {0.3f, 1, 0.15f}};
  return c == 3 ? 1.0f : kTints[y % 4][c] * float(x) / float(w - 1);
}

// Texture in both directions, each channel its own, codes from -0.1 to 0.85.
float textured(int x, int y, int c, int, int) {
  if (c == 3) return 1.0f;
  return 0.35f + 0.3f * std::sin(0.9f * float(x) + 1.3f * float(c)) * std::cos(0.55f * float(y) - 0.4f * float(c)) +
         0.15f * std::sin(0.31f * float(x + y) + float(c));
}

struct Picture {
  const char* name;
  float (*fill)(int, int, int, int, int);
};
const Picture kPictures[] = {{"ramp", ramp}, {"textured", textured}};

// ---- The reference ----

// The picture the grain stage works on, w x h RGBA at (x0, y0) of a frame
// `frameW` pixels wide.
std::vector<float> region(const std::vector<float>& frame, int frameW, int x0, int y0, int w, int h) {
  std::vector<float> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) v.push_back(frame[(std::size_t(y0 + y) * frameW + x0 + x) * 4 + c]);
  return v;
}

// The grain stage's road for linear-light grain without a film, from
// `picture` (the input's codes, w x h RGBA) with the record `s` of the
// render: the split into compressed planes, the merge without grain, the
// grain, the merge with it, then the tone means over the grained values with
// those at the floor left out (NaN: the sums pass over a value without a
// code). The clipped values stay as the merge gave them. `clipped` gets how
// many there are.
std::vector<float> reference(const RenderSettings& s, const std::vector<float>& picture, int w, int h, float floor,
                             int& clipped) {
  namespace colour = qv::colour;
  const qv::stage::SharedTables tables = qv::stage::uploadSharedTables(s);
  const qv::stage::PrimaryDevice primary(s);
  const std::size_t n = std::size_t(w) * h;
  const DeviceBuffer in(picture), planes(4 * n), without(4 * n), grained(4 * n);
  float* const p[4] = {planes.get(), planes.get() + n, planes.get() + 2 * n, planes.get() + 3 * n};
  EXPECT_EQ(colour::XYZ_compress_RGBA(in.get(), p[0], p[1], p[2], p[3], w, h, 4, s.inputGamut), cudaSuccess);
  EXPECT_EQ(colour::RGB_expand_RGBA(without.get(), p[0], p[1], p[2], p[3], w, h, 4, s.inputGamut), cudaSuccess);
  qv::stage::renderGrain(qv::stage::GrainPlanes{{p[0], p[1], p[2], p[3]}, w, h}, s, tables);
  const bool luma = qv::stage::planGrain(s, h).block == 0;
  EXPECT_EQ((luma ? colour::Y_RGB_expand_RGBA : colour::RGB_expand_RGBA)(grained.get(), p[0], p[1], p[2], p[3], w,
                                                                          h, 4, s.inputGamut),
            cudaSuccess);
  std::vector<float> with = grained.read();
  const std::vector<float> merged = with;
  clipped = 0;
  for (std::size_t i = 0; i < with.size(); ++i)
    if (i % 4 != 3 && atFloor(with[i], floor)) with[i] = kNaN, ++clipped;
  const DeviceBuffer withoutClipped(with);
  EXPECT_EQ(qv::grain::launchKeepToneMeans(without.get(), withoutClipped.get(), w, h, 4, false), cudaSuccess);
  std::vector<float> out = without.read();
  for (std::size_t i = 0; i < out.size(); ++i)
    if (std::isnan(with[i])) out[i] = merged[i];
  return out;
}

// ---- The table ----

struct FloorCase {
  int input;
  int pattern;
  const Road* road;
};

void PrintTo(const FloorCase& c, std::ostream* os) {
  *os << "InputGamut " << c.input << " (" << qv::colour::kInputEncodings[c.input].label << "), DispersionPattern "
      << c.pattern << ", " << c.road->name;
}

std::string caseName(const testing::TestParamInfo<FloorCase>& info) {
  std::string road;
  for (const char* ch = info.param.road->name; *ch; ++ch)
    if (*ch != ' ') road += *ch;
  return "Input" + std::to_string(info.param.input) + "_Pattern" + std::to_string(info.param.pattern) + "_" + road;
}

// Every encoding with a floor, pattern and road; under the sanitizers one
// encoding of each curve, with the luminance patterns (whose planes pass
// through Y, Co and Cg) on the same-size and upscale roads and the colour
// ones on the textures and downscale roads.
std::vector<FloorCase> floorCases() {
  std::vector<FloorCase> cases;
  for (const int input : floorEncodings())
    for (int pattern = 0; pattern < 5; ++pattern)
      for (const Road& road : kRoads) {
#if defined(QUORVELIN_SANITIZED)
        const bool oneOfItsCurve = input == 2 || input == 3 || input == 6 || input == 41 || input == 42 || input == 44;
        const bool luma = pattern == 2 || pattern == 4;
        const bool lumaRoad = road.pipeline == Pipeline::SameSizeGrain || road.pipeline == Pipeline::Upscale;
        if (!oneOfItsCurve || (pattern != 0 && pattern != 2) || luma != lumaRoad) continue;
#endif
        cases.push_back({input, pattern, &road});
      }
  return cases;
}

class GrainFloor : public qv::test::GrainRenderTest<FloorCase> {
 protected:
  ParamValues values() const {
    const FloorCase& c = GetParam();
    return with(with(qv::test::kQuickGrain, c.road->values),
                {{"InputGamut", c.input}, {"GrainLinear", 1}, {"DispersionPattern", c.pattern}});
  }

};

// What is wrong with the render of one picture, empty when nothing is; the
// number of values clipped to the floor goes to `clipped`.
std::string faultsOf(FrameRender& r, const FloorCase& c, const ParamValues& values, const Picture& picture,
                     int& clipped) {
  const Road& road = *c.road;
  const int fw = qv::test::kGrainRoadW, fh = qv::test::kGrainRoadH;
  const auto fill = [&](int x, int y, int ch) { return picture.fill(x, y, ch, fw, fh); };
  if (r.render(fw, fh, kOfxImageComponentRGBA, with(with(values, road.withoutGrain), {{"GrainBypass", 1}}), fill) !=
      kOfxStatOK)
    return "the render without grain failed";
  const std::vector<float> plain = r.output();
  r.calls();
  if (r.render(fw, fh, kOfxImageComponentRGBA, with(values, {{"GrainBypass", 0}}), fill) != kOfxStatOK)
    return "the render with grain failed";
  const RenderSettings s = qv::test::expectPipeline(r, road.pipeline);
  const std::vector<float> out = r.output();
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!std::isfinite(out[i])) return "value " + std::to_string(i) + " is " + std::to_string(out[i]);

  // The stage works at the target's size, placed in the frame by the
  // record's offsets.
  const bool target = road.onTarget();
  const int w = target ? s.targetWidth : fw, h = target ? s.targetHeight : fh;
  const int x0 = target ? qv::colour::windowOrigin(fw, w, s.targetWidthOffset) : 0;
  const int y0 = target ? qv::colour::windowOrigin(fh, h, s.targetHeightOffset) : 0;
  const float floor = floorOf(c.input);
  const std::vector<float> want = reference(s, region(plain, fw, x0, y0, w, h), w, h, floor, clipped);
  const std::vector<float> got = region(out, fw, x0, y0, w, h);
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i % 4 == 3) continue;
    const bool kept = atFloor(want[i], floor) ? sameBits(got[i], want[i])
                                              : std::fabs(got[i] - want[i]) <= 1e-3f * std::max(1.0f, std::fabs(want[i]));
    if (kept) continue;
    std::ostringstream miss;
    const std::size_t p = i / 4;
    miss << "pixel " << p % w << "," << p / w << " channel " << i % 4 << ": " << got[i] << " for " << want[i]
         << (atFloor(want[i], floor) ? " (clipped)" : "");
    return miss.str();
  }
  return {};
}

TEST_P(GrainFloor, ClippedValuesMoveNoTone) {
  const FloorCase& c = GetParam();
  int clipped = 0;
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    int here = 0;
    const std::string fault = faultsOf(*render_, c, values(), picture, here);
    EXPECT_TRUE(fault.empty()) << fault;
    clipped += here;
  }
  // Luminance grain takes some light below every floor. Colour grain adds
  // nothing to a channel's light below 0 (a grain needs light): it reaches
  // the floors at no light (PLogLin, ACEScc, PQ and HLG) but not the deeper
  // ones of Cineon and Protune, where nothing is clipped and the picture is
  // what the stage always gave.
  if (c.pattern == 2 || c.pattern == 4) EXPECT_GT(clipped, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryFloor, GrainFloor, testing::ValuesIn(floorCases()), caseName);

}  // namespace
