// Values a render reads from a host that does not hold them to the schema
// (no clamping, an expression, a script), rendered through the plug-in: each
// gives the image of the value the schema makes of it. A value outside its
// declared range is taken at the range's end (a grain size of 1e30 renders
// as one of 50, where it kept the render thread for good); a value that is
// not finite is taken as the parameter's default (a NaN density turned every
// value of the frame into NaN, with status OK).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pipelines/stages/shared_tables.h"
#include "plugin/schema/table.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::with;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const ParamValues kFilm = {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}};
const ParamValues kHalation = with(kFilm, {{"HalationBypass", 0}});
const ParamValues kGrain = with(kFilm, qv::test::kQuickGrain);

TEST(RenderValues, OutOfRangeAndNonFiniteValuesRenderAsTheSchemaTakesThem) {
  struct Case {
    const char* name;
    ParamValues base;
    const char* param;
    double hostile;
    std::optional<double> taken;  // none: the parameter's default
  };
  const Case cases[] = {
      {"a grain size of 1e30", kGrain, "SizeRed", 1e30, 50.0},
      {"a grain size of 3e5", kGrain, "SizeGreen", 3e5, 50.0},
      {"a negative grain size", kGrain, "SizeBlue", -1e30, 0.0},
      {"a granularity of 1e9 (the sample count)", kGrain, "GranularityRed", 1e9, 10.0},
      {"a variance of 1e6 (the largest radius)", kGrain, "VarianceBlue", 1e6, 10.0},
      {"a softness of 1e30 (the filter's reach)", kGrain, "SoftGreen", 1e30, 10.0},
      {"an infinite grain size", kGrain, "SizeRed", kInf, std::nullopt},
      {"a NaN density", kFilm, "VozoDmaxGreen", kNaN, std::nullopt},
      {"a negative infinite halation colour", kHalation, "HalationCyanRed", -kInf, std::nullopt},
      {"an infinite exposure", kFilm, "Exposure", kInf, std::nullopt},
      {"a NaN pitch", with(kFilm, {{"PitchBypass", 0}, {"EnsemblePitch", 1.5}}), "SopranoPitch", kNaN, std::nullopt},
      {"an agitation of 1e9 (development rounds)", kFilm, "LabAgitate", 1e9, 5.0},
      {"a cast of -1e9", kFilm, "CameraCast", -1e9, 3000.0},
  };
  const int w = 6, h = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRender r;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(r.render(w, h, kOfxImageComponentRGBA, with(c.base, {{c.param, c.hostile}})), kOfxStatOK);
    const std::vector<float> hostile = r.output();
    qv::stage::dropKeptTables();
    for (std::size_t i = 0; i < hostile.size(); ++i) ASSERT_TRUE(std::isfinite(hostile[i])) << "element " << i;

    // The parameter at the value taken: its range's end, or its default.
    const double taken = c.taken ? *c.taken : qv::schema::findParam(c.param)->defaultValue[0];
    ASSERT_EQ(r.render(w, h, kOfxImageComponentRGBA, with(c.base, {{c.param, taken}})), kOfxStatOK);
    EXPECT_TRUE(qv::test::identical(hostile, r.output()));
    qv::stage::dropKeptTables();
    // Not a timing assertion: a hint in the log when a case is slow.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 5.0) std::cerr << c.name << ": " << seconds << " s\n";
  }
}

// The identity test reads its switches as the render does: a NaN exposure
// counts as none, so a neutral frame stays the source.
TEST(RenderValues, TheIdentityTestTakesANonFiniteValueAsItsDefault) {
  FrameRender r;
  ASSERT_EQ(r.render(6, 4, kOfxImageComponentRGBA, {{"Exposure", kNaN}}), kOfxStatOK);
  std::string clip;
  EXPECT_EQ(r.instance().isIdentity({0, 0, 6, 4}, 0.0, &clip), kOfxStatOK);
  EXPECT_EQ(clip, "Source");
}

}  // namespace
