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

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;

constexpr int kWidth = 96, kHeight = 54;

struct Reference {
  const char* name;
  Pipeline pipeline;
  ParamValues values;
  // Relative above 1. 0: bit-identical (grain: one moved value flips
  // Monte-Carlo samples, so a near image is a changed one).
  float tolerance = 1e-5f;
  int grainDepth = -1;  // the instance's grain depth; -1 the configuration's default
};

const Reference kReferences[] = {
    {"same_size_film", Pipeline::SameSize, qv::test::kFilmDefaults},
    {"same_size_film_halation_pitches", Pipeline::SameSize, qv::test::kFilmHalationPitches},
    {"same_size_linear_hdr_exposure", Pipeline::SameSize, qv::test::kLinearHdrExposure},
    {"same_size_grain_film", Pipeline::SameSizeGrain, qv::test::kFilmGrain, 0.0f, 0},
    {"same_size_grain_film_faint", Pipeline::SameSizeGrain, qv::test::kFilmFaintGrain, 1e-5f, 0},
    {"same_size_grain_film_pitches_linear", Pipeline::SameSizeGrain, qv::test::kFilmPitchesLinearGrain, 0.0f, 0},
};

std::string pathOf(const Reference& r) { return std::string(QV_REFERENCE_DIR) + "/" + r.name + ".f32"; }

bool updating() {
  const char* update = std::getenv("QUORVELIN_UPDATE_GOLDEN");
  return update && *update == '1';
}

// Equal within the tolerance, relative above 1; bit-identical at 0.
bool close(float got, float expected, float tolerance) {
  if (tolerance == 0.0f) return qv::test::sameBits(got, expected);
  return std::fabs(got - expected) <= tolerance * std::fmax(1.0f, std::fabs(expected));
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
        if (!close(rgba[p * 4 + c], e, ref.tolerance) || (c < 3 && !close(rgb[p * 3 + c], e, ref.tolerance))) {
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
