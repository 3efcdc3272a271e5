// Image regression: small frames rendered through the plug-in against
// references kept in the repository (references/NAME.f32: the RGBA output,
// 32-bit floats, rows from the bottom, little-endian). An RGB render must
// match the reference's colour. After an intended change of the look, run
// with QUORVELIN_UPDATE_GOLDEN=1 to rewrite the references, and look at what
// changed before committing them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using qv::test::with;

constexpr int kWidth = 96, kHeight = 54;

struct Reference {
  const char* name;
  Pipeline pipeline;
  ParamValues values;
  bool exact = false;  // bit-identical rather than within the tolerance
  int grainDepth = -1;  // the instance's grain depth; -1 the configuration's default
};

// A 64 x 36 target from the whole frame, and from a region of 80 x 46.
const ParamValues kWholeToTarget = {{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidth", kWidth},
                                    {"SourceHeight", kHeight}, {"TargetWidth", 64}, {"TargetHeight", 36}};
const ParamValues kRegionToTarget = with(kWholeToTarget, {{"SourceWidth", 80}, {"SourceHeight", 46},
                                                          {"SourceWidthOffset", 0.3}, {"SourceHeightOffset", 0.6}});

// A 64 x 36 region enlarged to the frame (with the detail pass at its
// default amounts), and to an 80 x 45 target padded into the frame.
const ParamValues kRegionToFrame = {{"InResolution", 1},  {"OutResolution", 1}, {"SourceWidth", 64},
                                    {"SourceHeight", 36}, {"TargetWidth", kWidth}, {"TargetHeight", kHeight},
                                    {"SpatialEnhancement", 1}};
const ParamValues kRegionToPadded = {{"InResolution", 1},  {"OutResolution", 1}, {"SourceWidth", 64},
                                     {"SourceHeight", 36}, {"TargetWidth", 80},  {"TargetHeight", 45}};

// The same region with the "Details only" enhancement at its default
// amounts: into the whole frame, and 80 x 36 into an 80 x 45 target padded
// into the frame (the kept width stretched by one pixel and back).
const ParamValues kDetailsToFrame = with(kRegionToFrame, {{"SpatialEnhancement", 2}});
const ParamValues kDetailsToPadded = with(kRegionToPadded, {{"SourceWidth", 80}, {"SpatialEnhancement", 2}});
// The "Textures & Details" enhancement at its default amounts.
const ParamValues kTextures = {{"SpatialEnhancement", 1}};
// All six pitches without halation.
const ParamValues kPitches = with(qv::test::kFilmHalationPitches, {{"HalationBypass", 1}});
// The "Details only" enhancement at its default amounts.
const ParamValues kDetailsOnly = {{"SpatialEnhancement", 2}};

const Reference kReferences[] = {
    {"same_size_film", Pipeline::SameSize, qv::test::kFilmDefaults},
    {"same_size_film_halation_pitches", Pipeline::SameSize, qv::test::kFilmHalationPitches},
    {"same_size_linear_hdr_exposure", Pipeline::SameSize, qv::test::kLinearHdrExposure},
    {"downscale_film", Pipeline::Downscale, with(qv::test::kFilmDefaults, kWholeToTarget)},
    {"downscale_film_crop_halation_pitches", Pipeline::Downscale,
     with(qv::test::kFilmHalationPitches, kRegionToTarget)},
    {"same_size_details_film", Pipeline::SameSizeDetails, with(qv::test::kFilmDefaults, kDetailsOnly)},
    {"same_size_details_film_halation_pitches", Pipeline::SameSizeDetails,
     with(qv::test::kFilmHalationPitches, kDetailsOnly)},
    // A change before the grain that keeps the two above may rewrite this one.
    {"same_size_details_film_grain", Pipeline::SameSizeDetails,
     with(with(qv::test::kFilmDefaults, kDetailsOnly), {{"GrainBypass", 0}}), true},
    // A change before the grain that keeps the two downscale ones above may rewrite this one.
    {"downscale_film_grain", Pipeline::Downscale, with(with(qv::test::kFilmDefaults, kWholeToTarget), {{"GrainBypass", 0}}),
     true},
    // Grain at its own size: (a) and (c) bit-identical (one moved plane value
    // flips Monte-Carlo samples); a change before the grain that keeps (b)
    // may rewrite them.
    {"same_size_grain_film", Pipeline::SameSizeGrain, qv::test::kFilmGrain, true, 0},
    {"same_size_grain_film_faint", Pipeline::SameSizeGrain, qv::test::kFilmFaintGrain, false, 0},
    {"same_size_grain_film_pitches_linear", Pipeline::SameSizeGrain, qv::test::kFilmPitchesLinearGrain, true, 0},
    {"upscale_film_details", Pipeline::Upscale, with(qv::test::kFilmDefaults, kRegionToFrame)},
    {"upscale_padded_linear_hdr_halation_pitches", Pipeline::Upscale,
     with(with(qv::test::kFilmHalationPitches, {{"InputGamut", 0}, {"HDRcomp", 1}}), kRegionToPadded)},
    // A change before the grain that keeps the two above may rewrite this one.
    {"upscale_film_details_grain", Pipeline::Upscale,
     with(with(qv::test::kFilmDefaults, kRegionToFrame), {{"GrainBypass", 0}}), true},
    {"upscale_details_film", Pipeline::UpscaleDetails, with(qv::test::kFilmDefaults, kDetailsToFrame)},
    {"upscale_details_padded_halation_pitches", Pipeline::UpscaleDetails,
     with(qv::test::kFilmHalationPitches, kDetailsToPadded)},
    // A change before the grain that keeps the two above may rewrite this one.
    {"upscale_details_film_grain", Pipeline::UpscaleDetails,
     with(with(qv::test::kFilmDefaults, kDetailsToFrame), {{"GrainBypass", 0}}), true},
    {"same_size_textures_film", Pipeline::SameSizeTextures, with(qv::test::kFilmDefaults, kTextures)},
    {"same_size_textures_film_log_pitches", Pipeline::SameSizeTextures,
     with(with(kPitches, kTextures), {{"ProcessLinear", 0}, {"InputGamut", 10}})},
    // A change before the grain that keeps the two above may rewrite this one.
    {"same_size_textures_film_grain", Pipeline::SameSizeTextures,
     with(with(qv::test::kFilmDefaults, kTextures), {{"GrainBypass", 0}}), true, 0},
};

std::string pathOf(const Reference& r) { return std::string(QV_REFERENCE_DIR) + "/" + r.name + ".f32"; }

bool updating() {
  const char* update = std::getenv("QUORVELIN_UPDATE_GOLDEN");
  return update && *update == '1';
}

// Equal within 1e-5, relative above 1.
bool close(float got, float expected) {
  return std::fabs(got - expected) <= 1e-5f * std::fmax(1.0f, std::fabs(expected));
}

TEST(ImageRegression, RendersMatchTheirReferences) {
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(ref.name);
    std::unique_ptr<FrameRender> instance =
        ref.grainDepth < 0 ? std::make_unique<FrameRender>() : std::make_unique<FrameRender>(ref.grainDepth);
    FrameRender& r = *instance;
    ASSERT_EQ(r.render(kWidth, kHeight, kOfxImageComponentRGBA, ref.values), kOfxStatOK);
    const auto calls = r.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(ref.pipeline));
    const std::vector<float> rgba = r.output();
    if (updating()) {
      std::ofstream(pathOf(ref), std::ios::binary)
          .write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size() * sizeof(float)));
      continue;
    }
    std::vector<float> expected(rgba.size());
    std::ifstream in(pathOf(ref), std::ios::binary);
    ASSERT_TRUE(in) << "missing " << pathOf(ref);
    in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size() * sizeof(float)));
    ASSERT_EQ(std::size_t(in.gcount()), expected.size() * sizeof(float)) << "short reference";

    ASSERT_EQ(r.render(kWidth, kHeight, kOfxImageComponentRGB, ref.values), kOfxStatOK);
    const std::vector<float> rgb = r.output();
    int differing = 0;
    for (std::size_t p = 0; p < rgba.size() / 4; ++p)
      for (int c = 0; c < 4; ++c) {
        const float e = expected[p * 4 + c];
        const auto matches = [&](float got) { return ref.exact ? qv::test::sameBits(got, e) : close(got, e); };
        if (!matches(rgba[p * 4 + c]) || (c < 3 && !matches(rgb[p * 3 + c]))) {
          if (++differing <= 5)
            ADD_FAILURE() << "pixel " << p % kWidth << "," << p / kWidth << " channel " << c << ": RGBA "
                          << rgba[p * 4 + c] << ", RGB " << (c < 3 ? rgb[p * 3 + c] : e) << ", reference " << e;
        }
      }
    EXPECT_EQ(differing, 0);
  }
  if (updating()) GTEST_SKIP() << "rewrote the references in " << QV_REFERENCE_DIR;
}

}  // namespace
