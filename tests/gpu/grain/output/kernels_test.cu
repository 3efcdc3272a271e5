// The film output kernels cut around the grain, on the cpu back-end: their
// parameter lists against the documented order, the negative kernels
// against their twins of the film output over random layers and settings,
// a one-field perturbation table per kernel, the print kernels on inputs out
// of range, and the pixel layout and alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gpu/film/negative.h"
#include "gpu/film/negative_launch.h"
#include "gpu/grain/composite.h"
#include "gpu/grain/output.h"
#include "gpu/grain/output_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/output_fixture.h"

namespace {

using qv::RenderSettings;
using qv::film::NegativeForm;
using qv::film::PrintForm;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;
using namespace qv::test::film;

// The grain-plane values of a colour, as the kernels write them.
float3 split(float3 c) {
  float r, g, b;
  qv::grain::splitToGrainPlanes(c, 0, &r, &g, &b);
  return float3{r, g, b};
}

// Host computations of a kernel's pixel from a record, packed by the
// kernel's own list.
#define QV_NEGATIVE_HOST(name, LIST, CALL)                                                              \
  float3 name(const RenderSettings& settings, float3 exposure, float3 silver) {                        \
    qv::film::NegativeSettings stage{};                                                                 \
    qv::film::FilmModelSettings film{};                                                                 \
    qv::film::CorrectorSettings<qv::film::kCameraRefineGroups> corrector{};                             \
    LIST(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_RECORD_FILM_PACK, QV_RECORD_CORRECTOR_PACK, QV_RECORD_LITERAL_PACK) \
    return CALL;                                                                                        \
  }
#define QV_PRINT_HOST(name, LIST, CALL)                                                                 \
  float3 name(const RenderSettings& settings, float3 c) {                                              \
    qv::film::PrintSettings stage{};                                                                    \
    qv::film::FilmModelSettings film{};                                                                 \
    qv::film::CorrectorSettings<qv::film::kPrintRefineGroups> corrector{};                              \
    LIST(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_RECORD_FILM_PACK, QV_RECORD_CORRECTOR_PACK, QV_RECORD_LITERAL_PACK) \
    return CALL;                                                                                        \
  }

QV_NEGATIVE_HOST(hostPlanesPlain, QV_LIN_GRAIN_RANGECOMPRESS,
                 split(qv::film::negativeColour<NegativeForm::Plain>(exposure, silver, stage, film, corrector)))
QV_NEGATIVE_HOST(hostPlanesSix, QV_LIN_GRAIN_HUE_CHR_VIB_LIN_RANGECOMPRESS,
                 split(qv::film::negativeColour<NegativeForm::Six>(exposure, silver, stage, film, corrector)))
QV_NEGATIVE_HOST(hostFramePlain, QV_LIN_GRAIN_DISPLAY,
                 qv::grain::negativeForPrint<NegativeForm::Plain>(exposure, silver, stage, film, corrector))
QV_NEGATIVE_HOST(hostFrameSix, QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB,
                 qv::grain::negativeForPrint<NegativeForm::Six>(exposure, silver, stage, film, corrector))
QV_NEGATIVE_HOST(hostFrameBleach, QV_LIN_GRAIN_DISPLAY_BLEACH,
                 qv::grain::negativeForPrint<NegativeForm::Bleach>(exposure, silver, stage, film, corrector))
// The corrected colour of the negative output (its chain before the curve).
QV_NEGATIVE_HOST(hostColourPlain, QV_FILM_VOZO_CUDA_OUT,
                 qv::film::negativeColour<NegativeForm::Plain>(exposure, silver, stage, film, corrector))
QV_NEGATIVE_HOST(hostColourSix, QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB,
                 qv::film::negativeColour<NegativeForm::Six>(exposure, silver, stage, film, corrector))
QV_PRINT_HOST(hostPrintPlain, QV_LIN_GRAIN_DISPLAY_CUSTOM_RANGECOMPRESS_DISPLAY,
              split(qv::grain::printForGrain<PrintForm::Plain>(c, stage, film, corrector)))
QV_PRINT_HOST(hostPrintSix, QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB_RANGECOMPRESS_DISPLAY,
              split(qv::grain::printForGrain<PrintForm::Six>(c, stage, film, corrector)))
QV_PRINT_HOST(hostPrintBleach, QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY,
              split(qv::grain::printForGrain<PrintForm::Bleach>(c, stage, film, corrector)))
QV_PRINT_HOST(hostDisplay, QV_LIN_GRAIN_DISPLAY_RANGECOMPRESS_DISPLAY,
              split(qv::grain::displayForGrain(c, stage)))

using PlanesLaunch = cudaError_t (*)(const float*, float*, float*, float*, float*, const float*, int, int, int,
                                     const RenderSettings&);
using FrameLaunch = cudaError_t (*)(const float*, float*, const float*, const float*, int, int, int,
                                    const RenderSettings&);
using PrintLaunch = cudaError_t (*)(const float*, float*, float*, float*, float*, int, int, int,
                                    const RenderSettings&);

float3 at(const std::vector<float>& v, int p) { return float3{v[3 * p], v[3 * p + 1], v[3 * p + 2]}; }

// The fixture's colours as a frame of `channels` floats a pixel, the
// fixture's alpha as the fourth, and a NaN guard of kPixels floats.
std::vector<float> fixtureFrame(int channels, const std::vector<float>& colours = fixtureColours()) {
  const std::vector<float> alpha = fixtureAlpha();
  std::vector<float> frame(static_cast<size_t>(kPixels) * channels + kPixels, kNaN);
  for (int p = 0; p < kPixels; ++p) {
    for (int c = 0; c < 3; ++c) frame[p * channels + c] = colours[3 * p + c];
    if (channels == 4) frame[p * 4 + 3] = alpha[p];
  }
  return frame;
}

// What a kernel leaves in every buffer it is given; each buffer is
// NaN-filled past its pixels (and the planes and frame everywhere they are
// outputs) before the launch.
struct Result {
  std::vector<float> frame, red, green, blue, alpha;
  int channels;
  std::vector<float> planes() const {
    std::vector<float> v;
    for (int p = 0; p < kPixels; ++p) v.insert(v.end(), {red[p], green[p], blue[p]});
    return v;
  }
  std::vector<float> colour() const {
    std::vector<float> v;
    for (int p = 0; p < kPixels; ++p)
      for (int c = 0; c < 3; ++c) v.push_back(frame[p * channels + c]);
    return v;
  }
};

struct Layers {
  std::vector<float> exposure = fixtureExposure(), silver = fixtureSilver();
};

Result runNegative(PlanesLaunch planes, FrameLaunch frameLaunch, const RenderSettings& s, int channels,
                   const Layers& layers) {
  DeviceBuffer e(layers.exposure), silver(layers.silver), alpha(fixtureAlpha());
  DeviceBuffer frame(static_cast<size_t>(kPixels) * channels + kPixels), red(2 * kPixels), green(2 * kPixels),
      blue(2 * kPixels);
  const cudaError_t status =
      planes ? planes(e.get(), frame.get(), red.get(), green.get(), blue.get(), silver.get(), kSize, kSize, channels, s)
             : frameLaunch(e.get(), frame.get(), alpha.get(), silver.get(), kSize, kSize, channels, s);
  EXPECT_EQ(status, cudaSuccess);
  return Result{frame.read(), red.read(), green.read(), blue.read(), alpha.read(), channels};
}

Result runPrint(PrintLaunch launch, const RenderSettings& s, int channels,
                const std::vector<float>& colours = fixtureColours()) {
  DeviceBuffer frame(fixtureFrame(channels, colours)), red(2 * kPixels), green(2 * kPixels), blue(2 * kPixels),
      alpha(2 * kPixels);
  EXPECT_EQ(launch(frame.get(), red.get(), green.get(), blue.get(), alpha.get(), kSize, kSize, channels, s),
            cudaSuccess);
  return Result{frame.read(), red.read(), green.read(), blue.read(), alpha.read(), channels};
}

struct Kernel {
  const char* name;
  std::function<Result(const RenderSettings&, int, const Layers&)> run;
  std::vector<float> (Result::*output)() const;  // the three floats a pixel it writes
  std::vector<std::string> parameters;
  std::vector<Entry> fields;
  std::set<std::string> unread;
  std::function<float3(const RenderSettings&, int)> host;  // pixel p of the fixture
};

#define QV_PLANES_KERNEL(name, LIST, HOST)                                                                   \
  Kernel{#name,                                                                                              \
         [](const RenderSettings& s, int channels, const Layers& l) {                                         \
           return runNegative(qv::grain::name, nullptr, s, channels, l);                                      \
         },                                                                                                   \
         &Result::planes, QV_PARAMETER_NAMES("layerExposure", LIST), QV_FIELD_ENTRIES(LIST), {},               \
         [](const RenderSettings& s, int p) { return HOST(s, at(fixtureExposure(), p), at(fixtureSilver(), p)); }}
#define QV_FRAME_KERNEL(name, LIST, HOST, ...)                                                               \
  Kernel{#name,                                                                                              \
         [](const RenderSettings& s, int channels, const Layers& l) {                                         \
           return runNegative(nullptr, qv::grain::name, s, channels, l);                                      \
         },                                                                                                   \
         &Result::colour, QV_PARAMETER_NAMES("layerExposure", LIST), QV_FIELD_ENTRIES(LIST), {__VA_ARGS__},    \
         [](const RenderSettings& s, int p) { return HOST(s, at(fixtureExposure(), p), at(fixtureSilver(), p)); }}
#define QV_PRINT_KERNEL(name, LIST, HOST, ...)                                                               \
  Kernel{#name,                                                                                              \
         [](const RenderSettings& s, int channels, const Layers&) { return runPrint(qv::grain::name, s, channels); }, \
         &Result::planes, QV_PARAMETER_NAMES("frame", LIST), QV_FIELD_ENTRIES(LIST), {__VA_ARGS__},            \
         [](const RenderSettings& s, int p) { return HOST(s, at(fixtureColours(), p)); }}

const std::vector<Kernel>& kernels() {
  static const std::vector<Kernel> k = {
      QV_PLANES_KERNEL(lin_grain_rangecompress, QV_LIN_GRAIN_RANGECOMPRESS, hostPlanesPlain),
      QV_PLANES_KERNEL(lin_grain_hue_chr_vib_lin_rangecompress, QV_LIN_GRAIN_HUE_CHR_VIB_LIN_RANGECOMPRESS,
                       hostPlanesSix),
      QV_FRAME_KERNEL(lin_grain_display, QV_LIN_GRAIN_DISPLAY, hostFramePlain),
      QV_FRAME_KERNEL(lin_grain_display_hue_chr_vib, QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB, hostFrameSix),
      QV_FRAME_KERNEL(lin_grain_display_bleach, QV_LIN_GRAIN_DISPLAY_BLEACH, hostFrameBleach, "labBleachPivot",
                      "cameraStock"),
      QV_PRINT_KERNEL(lin_grain_display_custom_rangecompress_display,
                      QV_LIN_GRAIN_DISPLAY_CUSTOM_RANGECOMPRESS_DISPLAY, hostPrintPlain),
      QV_PRINT_KERNEL(lin_grain_display_hue_chr_vib_rangecompress_display,
                      QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB_RANGECOMPRESS_DISPLAY, hostPrintSix),
      QV_PRINT_KERNEL(lin_grain_display_bleach_rangecompress_display,
                      QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY, hostPrintBleach, "printBleachPivot",
                      "vozoBypass", "printProfile"),
      QV_PRINT_KERNEL(lin_grain_display_rangecompress_display, QV_LIN_GRAIN_DISPLAY_RANGECOMPRESS_DISPLAY,
                      hostDisplay),
  };
  return k;
}

const Kernel& kernel(const std::string& name) {
  for (const Kernel& k : kernels())
    if (name == k.name) return k;
  throw std::out_of_range(name);
}

// ---- Parameter lists --------------------------------------------------------

TEST(GrainOutputParameters, FollowTheDocumentedOrder) {
  struct Expect {
    const char* kernel;
    size_t count;
    std::vector<Position> positions;
  };
  const std::vector<Expect> table = {
      {"lin_grain_rangecompress", 308,
       {{1, "layerExposure"}, {2, "frame"}, {3, "redPlane"}, {5, "bluePlane"}, {6, "layerSilver"}, {7, "width"},
        {9, "channels"}, {10, "developmentScale"}, {11, "saturationCustomActive"}, {50, "vibZoneHighRange"},
        {51, "refineActive"}, {52, "refineTwoActive"}, {304, "refineTwelveZoneHighRange"},
        {305, "cameraCastActive"}, {306, "cameraCast"}, {307, "cameraTintGtoM"}, {308, "cameraTintRtoC"}}},
      {"lin_grain_hue_chr_vib_lin_rangecompress", 340,
       {{10, "developmentScale"}, {11, "saturationRed"}, {17, "saturationStrength"}, {22, "saturationActive"},
        {29, "hueRed"}, {82, "vibZoneHighRange"}, {83, "refineActive"}, {84, "refineTwoActive"},
        {336, "refineTwelveZoneHighRange"}, {337, "cameraCastActive"}, {340, "cameraTintRtoC"}}},
      {"lin_grain_display", 327,
       {{1, "layerExposure"}, {2, "frame"}, {3, "alphaPlane"}, {4, "layerSilver"}, {5, "width"}, {7, "channels"},
        {8, "vozoToePivot"}, {18, "vozoShoulderBlue"}, {19, "vozoCurvesActive"}, {20, "developmentScale"},
        {21, "saturationCustomActive"}, {61, "refineActive"}, {62, "refineTwoActive"},
        {314, "refineTwelveZoneHighRange"}, {315, "vozoMidGrey"}, {319, "vozoFilmicPivot"}, {320, "vozoDmaxRed"},
        {323, "vozoFilmicSlope"}, {324, "cameraCastActive"}, {327, "cameraTintRtoC"}}},
      {"lin_grain_display_hue_chr_vib", 359,
       {{19, "vozoCurvesActive"}, {20, "developmentScale"}, {21, "saturationRed"}, {93, "refineActive"},
        {94, "refineTwoActive"}, {346, "refineTwelveZoneHighRange"}, {347, "vozoMidGrey"},
        {355, "vozoFilmicSlope"}, {359, "cameraTintRtoC"}}},
      {"lin_grain_display_bleach", 367,
       {{18, "vozoShoulderBlue"}, {19, "labBleachPivot"}, {20, "labBleachRed"}, {22, "labBleachBlue"},
        {23, "vozoCurvesActive"}, {24, "labBleachNormRed"}, {26, "labBleachNormBlue"}, {27, "developmentScale"},
        {28, "saturationRed"}, {100, "refineActive"}, {353, "refineTwelveZoneHighRange"}, {354, "vozoMidGrey"},
        {358, "vozoFilmicPivot"}, {359, "vozoFilmicSlope"}, {360, "vozoDmaxRed"}, {362, "vozoDmaxBlue"},
        {363, "cameraCastActive"}, {366, "cameraTintRtoC"}, {367, "cameraStock"}}},
      {"lin_grain_display_custom_rangecompress_display", 193,
       {{1, "frame"}, {2, "redPlane"}, {4, "bluePlane"}, {5, "alphaPlane"}, {6, "width"}, {8, "channels"},
        {9, "printSaturationCustomActive"}, {49, "printRefineActive"}, {50, "printRefineTwoActive"},
        {187, "printRefineSevenZoneHighRange"}, {188, "printCastActive"}, {191, "printTintRtoC"},
        {192, "displayPeakNits"}, {193, "printSaturation"}}},
      {"lin_grain_display_hue_chr_vib_rangecompress_display", 225,
       {{9, "printSaturationRed"}, {81, "printRefineActive"}, {219, "printRefineSevenZoneHighRange"},
        {220, "printCastActive"}, {224, "displayPeakNits"}, {225, "printSaturation"}}},
      {"lin_grain_display_bleach_rangecompress_display", 247,
       {{8, "channels"}, {9, "printCurveShadowPivot"}, {12, "printCurveShadowBlue"}, {13, "printCurveMidtoneRed"},
        {15, "printCurveMidtoneBlue"}, {16, "printMidGrey"}, {17, "printCurveHighlightPivot"},
        {20, "printCurveHighlightBlue"}, {21, "printCurvesActive"}, {22, "printBleachPivot"},
        {25, "printBleachBlue"}, {26, "printBleachNormRed"}, {28, "printBleachNormBlue"},
        {29, "printSaturationRed"}, {101, "printRefineActive"}, {239, "printRefineSevenZoneHighRange"},
        {240, "printCastActive"}, {243, "printTintRtoC"}, {244, "vozoBypass"}, {245, "printProfile"},
        {246, "displayPeakNits"}, {247, "printSaturation"}}},
      {"lin_grain_display_rangecompress_display", 9,
       {{1, "frame"}, {2, "redPlane"}, {3, "greenPlane"}, {4, "bluePlane"}, {5, "alphaPlane"}, {6, "width"},
        {7, "height"}, {8, "channels"}, {9, "displayPeakNits"}}},
  };
  for (const Expect& e : table) {
    const Kernel& k = kernel(e.kernel);
    ASSERT_EQ(k.parameters.size(), e.count) << k.name;
    for (const Position& p : e.positions) EXPECT_EQ(k.parameters[p.at - 1], p.name) << k.name << " position " << p.at;
  }
}

// ---- Twins -------------------------------------------------------------------

// Random developed layers (silver and exposure over the ranges the
// development leaves) and a random record: the live settings with about
// half of the given fields moved once or twice.
Layers randomLayers(std::mt19937& rng) {
  Layers l;
  std::uniform_real_distribution<float> silver(0.002f, 0.08f), logExposure(-6.0f, 4.0f);
  for (float& s : l.silver) s = silver(rng);
  for (float& e : l.exposure) e = std::exp2(logExposure(rng)) / (0.02f * 0.02f * 2058.0f);
  return l;
}

RenderSettings randomSettings(std::mt19937& rng, const std::vector<Entry>& fields) {
  RenderSettings s = liveSettings();
  std::uniform_int_distribution<int> moves(0, 3);
  for (const Entry& f : fields) {
    const int m = moves(rng);
    for (int i = 0; i < m - 1; ++i) f.perturb(s);
  }
  return s;
}

using TwinLaunch = cudaError_t (*)(const float*, float*, float*, const float*, const float*, int, int, int,
                                   const RenderSettings&);

// The negative kernels for the print stage give, bit for bit, what their
// twins of the film output write with the print stage following, alpha
// included.
TEST(GrainOutputTwins, NegativeKernelsAreTheFilmNegativeWithThePrintFollowing) {
  struct Twin {
    const char* kernel;
    TwinLaunch twin;
    std::vector<Entry> fields;
  };
  const std::vector<Twin> twins = {
      {"lin_grain_display", qv::film::film_vozo_cuda_out, QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT)},
      {"lin_grain_display_hue_chr_vib", qv::film::film_vozo_cuda_out_hue_chr_vib,
       QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB)},
      {"lin_grain_display_bleach", qv::film::film_vozo_cuda_out_bleach,
       QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT_BLEACH)},
  };
  std::mt19937 rng(2207);
  for (const Twin& t : twins) {
    const Kernel& k = kernel(t.kernel);
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(std::string(t.kernel) + " round " + std::to_string(round));
      const Layers layers = randomLayers(rng);
      RenderSettings s = randomSettings(rng, t.fields);
      s.printBypass = false;
      const Result grain = k.run(s, 4, layers);
      DeviceBuffer e(layers.exposure), silver(layers.silver), alpha(fixtureAlpha());
      DeviceBuffer frame(kPixels * 4), second(kPixels * 4);
      ASSERT_EQ(t.twin(e.get(), frame.get(), second.get(), alpha.get(), silver.get(), kSize, kSize, 4, s),
                cudaSuccess);
      const std::vector<float> want = frame.read();
      int finite = 0;
      for (int i = 0; i < kPixels * 4; ++i) {
        ASSERT_TRUE(sameBits(grain.frame[i], want[i])) << "float " << i;
        finite += std::isfinite(want[i]) ? 1 : 0;
      }
      EXPECT_GE(finite, kPixels * 4 - kPixels / 8) << "the twins agree on values, not on NaN";
    }
  }
}

// The planes of the print-off kernels are the split of the negative
// output's corrected colour: scaled by the range compression factor of its
// AWG4 luminance, computed here in double precision.
TEST(GrainOutputTwins, RangecompressPlanesAreTheSplitCorrectedNegative) {
  struct Twin {
    const char* kernel;
    float3 (*colour)(const RenderSettings&, float3, float3);
    std::vector<Entry> fields;
  };
  const std::vector<Twin> twins = {
      {"lin_grain_rangecompress", hostColourPlain, QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT)},
      {"lin_grain_hue_chr_vib_lin_rangecompress", hostColourSix,
       QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB)},
  };
  std::mt19937 rng(2208);
  int compressed = 0, passed = 0;
  for (const Twin& t : twins) {
    const Kernel& k = kernel(t.kernel);
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(std::string(t.kernel) + " round " + std::to_string(round));
      const Layers layers = randomLayers(rng);
      const RenderSettings s = randomSettings(rng, t.fields);
      const std::vector<float> planes = k.run(s, 3, layers).planes();
      for (int p = 0; p < kPixels; ++p) {
        const float3 c = t.colour(s, at(layers.exposure, p), at(layers.silver, p));
        const double y = 0.254524171 * c.x + 0.781477749 * c.y - 0.0360019095 * c.z;
        const double f = std::isnan(y) ? 0.0 : (y <= 0.18 ? 1.0 : (0.1835167 * std::log1p(284.3578 * y) - 0.54576886) / y);
        (y > 0.18 ? compressed : passed) += 1;
        const double want[3] = {c.x * f, c.y * f, c.z * f};
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_NEAR(planes[3 * p + ch], want[ch], 2e-6 * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z)) * f + 1e-12)
              << "pixel " << p << " channel " << ch;
      }
    }
  }
  EXPECT_GT(compressed, 0);
  EXPECT_GT(passed, 0);
}

// ---- One field at a time ----------------------------------------------------

// Changing a field a kernel reads changes what it writes (which stays the
// host computation of the same record); changing one it only carries
// changes nothing.
TEST(GrainOutputPerturbation, EveryFieldReadExceptTheCarriedOnes) {
  for (const Kernel& k : kernels()) {
    expectPerturbationTable(
        k.name, k.fields, k.unread, [&](const RenderSettings& s) { return (k.run(s, 3, Layers{}).*k.output)(); },
        k.host);
  }
}

// ---- Inputs out of range --------------------------------------------------------

// The print kernels take a negative or NaN input channel as the print
// output without grain takes it, with no clamp before the adaptation, and
// split the adapted colour as it is: a channel below 0 stays below 0 in the
// planes, so that the finish after the grain sees the colour the print
// output would have encoded.
TEST(GrainOutputInputs, PrintKernelsSplitTheAdaptedColourUnclamped) {
  std::vector<float> odd = fixtureColours();
  const float bad[] = {-0.3f, kNaN, -1e-3f, -5.0f};
  for (int p = 0; p < kPixels; p += 3) odd[3 * p + p % 2] = bad[p % 4];
  const RenderSettings s = liveSettings();
  const struct {
    PrintLaunch launch;
    float3 (*host)(const RenderSettings&, float3);
  } prints[] = {{qv::grain::lin_grain_display_rangecompress_display, hostDisplay},
                {qv::grain::lin_grain_display_custom_rangecompress_display, hostPrintPlain},
                {qv::grain::lin_grain_display_hue_chr_vib_rangecompress_display, hostPrintSix},
                {qv::grain::lin_grain_display_bleach_rangecompress_display, hostPrintBleach}};
  int below = 0;
  for (const auto& k : prints) {
    SCOPED_TRACE(&k - prints);
    const std::vector<float> planes = runPrint(k.launch, s, 3, odd).planes();
    for (int p = 0; p < kPixels; ++p) {
      const float3 want = k.host(s, at(odd, p));
      const float w[3] = {want.x, want.y, want.z};
      for (int ch = 0; ch < 3; ++ch) {
        const float got = planes[3 * p + ch];
        below += got < 0.0f;
        if (std::isnan(w[ch]))
          EXPECT_TRUE(std::isnan(got)) << "pixel " << p << " channel " << ch;
        else
          EXPECT_NEAR(got, w[ch], 1e-5f * std::max(1.0f, std::fabs(w[ch]))) << "pixel " << p << " channel " << ch;
      }
    }
  }
  EXPECT_GT(below, 0) << "no plane value below 0: the fixture shows no clamp";
}

// ---- Layout --------------------------------------------------------------------

// Three channels: nothing past a pixel's third float is written and the
// alpha plane is not touched; four: the negative kernels write the alpha
// plane as the fourth float and the print kernels copy the fourth float to
// the alpha plane, bit for bit, the colour unchanged. Nothing is written
// past the planes' pixels.
TEST(GrainOutputLayout, ChannelsAndAlpha) {
  const std::vector<float> alpha = fixtureAlpha();
  const RenderSettings s = liveSettings();
  for (const Kernel& k : kernels()) {
    SCOPED_TRACE(k.name);
    const Result three = k.run(s, 3, Layers{}), four = k.run(s, 4, Layers{});
    EXPECT_FALSE(differs((three.*k.output)(), (four.*k.output)()));
    for (const Result* r : {&three, &four}) {
      for (const std::vector<float>* plane : {&r->red, &r->green, &r->blue})
        for (int i = kPixels; i < 2 * kPixels; ++i) ASSERT_TRUE(std::isnan((*plane)[i])) << "plane guard " << i;
      for (size_t i = static_cast<size_t>(kPixels) * r->channels; i < r->frame.size(); ++i)
        ASSERT_TRUE(std::isnan(r->frame[i])) << "frame guard " << i;
    }
    const bool print = k.output == &Result::planes && std::string(k.name).find("display") != std::string::npos;
    const bool negativeToFrame = k.output == &Result::colour;
    for (int p = 0; p < kPixels; ++p) {
      if (negativeToFrame) {
        EXPECT_TRUE(sameBits(four.frame[4 * p + 3], alpha[p])) << "pixel " << p;
      } else if (print) {
        EXPECT_TRUE(std::isnan(three.alpha[p])) << "alpha touched with three channels, pixel " << p;
        EXPECT_TRUE(sameBits(four.alpha[p], alpha[p])) << "pixel " << p;
        EXPECT_TRUE(sameBits(four.frame[4 * p + 3], alpha[p])) << "the frame's alpha changed, pixel " << p;
      }
    }
    if (!print && !negativeToFrame) {
      for (float v : four.frame) ASSERT_TRUE(std::isnan(v)) << "the print-off kernels write no frame";
    }
  }
}

}  // namespace
