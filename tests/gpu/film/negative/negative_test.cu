// The negative output kernels on the cpu back-end: each kernel's parameter
// list against its documented order, a one-field perturbation table per
// kernel, the three kinds of output, the pixel layout and alpha, all 49
// inputs, and deferred against eager execution.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gpu/film/negative.h"
#include "gpu/film/negative_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/output_fixture.h"

namespace {

using qv::RenderSettings;
using qv::film::NegativeForm;
using qv::test::DeviceBuffer;
using qv::test::sameBits;
using namespace qv::test::film;

using RecordLaunch = cudaError_t (*)(const float*, float*, float*, const float*, const float*, int, int, int,
                                     const RenderSettings&);


// The host computation of one kernel's pixel from a record, packed by the
// kernel's own list.
template <NegativeForm Form>
float3 hostPixel(const RenderSettings& settings, float3 exposure, float3 silver);

#define QV_HOST_PIXEL(FORM, LIST)                                                                     \
  template <>                                                                                         \
  float3 hostPixel<FORM>(const RenderSettings& settings, float3 exposure, float3 silver) {            \
    qv::film::NegativeSettings stage{};                                                               \
    qv::film::FilmModelSettings film{};                                                               \
    qv::film::CorrectorSettings<qv::film::kCameraRefineGroups> corrector{};                           \
    LIST(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_RECORD_FILM_PACK, QV_RECORD_CORRECTOR_PACK, QV_RECORD_LITERAL_PACK)            \
    return qv::film::negativePixel<FORM>(exposure, silver, stage, film, corrector);                         \
  }
QV_HOST_PIXEL(NegativeForm::Plain, QV_FILM_VOZO_CUDA_OUT)
QV_HOST_PIXEL(NegativeForm::Six, QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB)
QV_HOST_PIXEL(NegativeForm::Bleach, QV_FILM_VOZO_CUDA_OUT_BLEACH)

struct Kernel {
  const char* name;
  RecordLaunch launch;
  NegativeForm form;
  std::vector<std::string> parameters;  // names in order
  std::vector<Entry> fields;            // the record fields it takes
  std::set<std::string> unread;         // passed but not read
};

const std::vector<Kernel>& kernels() {
  static const std::vector<Kernel> k = {
      {"film_vozo_cuda_out", qv::film::film_vozo_cuda_out, NegativeForm::Plain,
       QV_PARAMETER_NAMES("layerExposure", QV_FILM_VOZO_CUDA_OUT), QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT), {}},
      {"film_vozo_cuda_out_hue_chr_vib", qv::film::film_vozo_cuda_out_hue_chr_vib, NegativeForm::Six,
       QV_PARAMETER_NAMES("layerExposure", QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB),
       QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB), {}},
      {"film_vozo_cuda_out_bleach", qv::film::film_vozo_cuda_out_bleach, NegativeForm::Bleach,
       QV_PARAMETER_NAMES("layerExposure", QV_FILM_VOZO_CUDA_OUT_BLEACH),
       QV_FIELD_ENTRIES(QV_FILM_VOZO_CUDA_OUT_BLEACH), {"labBleachPivot", "cameraStock"}},
  };
  return k;
}

float3 hostReference(NegativeForm form, const RenderSettings& s, float3 e, float3 silver) {
  switch (form) {
    case NegativeForm::Plain: return hostPixel<NegativeForm::Plain>(s, e, silver);
    case NegativeForm::Six: return hostPixel<NegativeForm::Six>(s, e, silver);
    default: return hostPixel<NegativeForm::Bleach>(s, e, silver);
  }
}

// Runs a kernel over the fixture; the outputs start as NaN and are one
// pixel-row of floats longer than the frame, as a guard.
Output run(const Kernel& k, const RenderSettings& s, int channels, bool withAlpha = true,
           const std::vector<float>& exposure = fixtureExposure()) {
  DeviceBuffer e(exposure), silver(fixtureSilver()), alpha(fixtureAlpha());
  const size_t n = static_cast<size_t>(kPixels) * channels + kPixels;
  DeviceBuffer frame(n), second(n);
  EXPECT_EQ(k.launch(e.get(), frame.get(), second.get(), withAlpha ? alpha.get() : nullptr, silver.get(), kSize,
                     kSize, channels, s),
            cudaSuccess);
  return Output{frame.read(), second.read()};
}

// ---- Parameter lists --------------------------------------------------------

// Positions (from 1) of the settings around the corrector, as documented.
TEST(NegativeParameters, FollowTheDocumentedOrder) {
  const std::vector<Position> common = {
      {1, "layerExposure"}, {2, "frame"}, {3, "second"}, {4, "alphaPlane"}, {5, "layerSilver"}, {6, "width"},
      {7, "height"}, {8, "channels"}, {9, "vozoToePivot"}, {10, "vozoToeRed"}, {12, "vozoToeBlue"},
      {13, "vozoKneeRed"}, {15, "vozoKneeBlue"}, {16, "vozoShoulderPivot"}, {17, "vozoShoulderRed"},
      {19, "vozoShoulderBlue"}};
  const std::vector<Position> plain = {
      {20, "vozoCurvesActive"}, {21, "developmentScale"}, {22, "inputGamut"}, {23, "saturationCustomActive"},
      {62, "vibZoneHighRange"}, {63, "refineActive"}, {64, "refineTwoActive"}, {316, "refineTwelveZoneHighRange"},
      {317, "vozoMidGrey"}, {318, "vozoDminRed"}, {320, "vozoDminBlue"}, {321, "vozoFilmicPivot"},
      {322, "vozoDmaxRed"}, {324, "vozoDmaxBlue"}, {325, "vozoFilmicSlope"}, {326, "cameraCastActive"},
      {327, "cameraCast"}, {328, "cameraTintGtoM"}, {329, "cameraTintRtoC"}, {330, "printBypass"}};
  const std::vector<Position> six = {
      {20, "vozoCurvesActive"}, {21, "developmentScale"}, {22, "inputGamut"}, {23, "saturationRed"},
      {29, "saturationStrength"}, {34, "saturationActive"}, {41, "hueRed"}, {94, "vibZoneHighRange"},
      {95, "refineActive"}, {96, "refineTwoActive"}, {348, "refineTwelveZoneHighRange"}, {349, "vozoMidGrey"},
      {353, "vozoFilmicPivot"}, {357, "vozoFilmicSlope"}, {362, "printBypass"}};
  const std::vector<Position> bleach = {
      {20, "labBleachPivot"}, {21, "labBleachRed"}, {23, "labBleachBlue"}, {24, "vozoCurvesActive"},
      {25, "labBleachNormRed"}, {27, "labBleachNormBlue"}, {28, "developmentScale"}, {29, "inputGamut"},
      {30, "saturationRed"}, {101, "vibZoneHighRange"}, {102, "refineActive"}, {103, "refineTwoActive"},
      {355, "refineTwelveZoneHighRange"}, {356, "vozoMidGrey"}, {357, "vozoDminRed"}, {359, "vozoDminBlue"},
      {360, "vozoFilmicPivot"}, {361, "vozoFilmicSlope"}, {362, "vozoDmaxRed"}, {364, "vozoDmaxBlue"},
      {365, "cameraCastActive"}, {366, "cameraCast"}, {367, "cameraTintGtoM"}, {368, "cameraTintRtoC"},
      {369, "cameraStock"}, {370, "printBypass"}};
  const std::vector<Position>* own[] = {&plain, &six, &bleach};
  const size_t counts[] = {330, 362, 370};
  for (int i = 0; i < 3; ++i) {
    const Kernel& k = kernels()[i];
    ASSERT_EQ(k.parameters.size(), counts[i]) << k.name;
    for (const auto* list : {&common, own[i]}) {
      for (const Position& p : *list) EXPECT_EQ(k.parameters[p.at - 1], p.name) << k.name << " position " << p.at;
    }
  }
}

// ---- One field at a time ----------------------------------------------------

// Changing a field the kernel reads changes its output (and the output stays
// the host computation of the same record); changing one it only carries
// changes nothing.
TEST(NegativePerturbation, EveryFieldReadExceptTheCarriedOnes) {
  const std::vector<float> exposure = fixtureExposure();
  for (const Kernel& k : kernels()) {
    expectPerturbationTable(
        k.name, k.fields, k.unread, [&](const RenderSettings& s) { return run(k, s, 3).frame; },
        [&](const RenderSettings& s, int p) {
          const float3 e{exposure[3 * p], exposure[3 * p + 1], exposure[3 * p + 2]};
          return hostReference(k.form, s, e, {kSilver, kSilver, kSilver});
        });
  }
}

// ---- Outputs -----------------------------------------------------------------

// With the print stage following, both buffers hold the decoded density in
// AWG4 linear, whatever the input encoding.
TEST(NegativeOutput, PrintFollowingGivesAwg4LinearInBothBuffers) {
  for (const Kernel& k : kernels()) {
    RenderSettings s = liveSettings();
    s.printBypass = false;
    std::vector<float> first;
    for (int input : {0, 11, 13, 44, 47}) {
      s.inputGamut = input;
      const Output out = run(k, s, 3);
      EXPECT_FALSE(differs(out.frame, out.second)) << k.name;
      if (first.empty()) first = out.frame;
      EXPECT_FALSE(differs(first, out.frame)) << k.name << ", input " << input;
    }
    // AWG4 linear: the decode of a density code in [0.0929, 1]
    for (int i = 0; i < kPixels * 3; ++i) {
      EXPECT_GE(first[i], qv::colour::logC4Decode(0.0929f) * 0.999f) << k.name;
      EXPECT_LE(first[i], 469.8f * 1.0001f) << k.name;
    }
  }
}

// Print off: LogC4 (47) writes the density codes; the bleach kernel's other
// inputs lay the density curve over encoded values, clamped to [0, 1].
TEST(NegativeOutput, PrintOffRanges) {
  for (const Kernel& k : kernels()) {
    RenderSettings s = liveSettings();
    s.inputGamut = 47;
    for (float v : run(k, s, 3).frame) {
      if (std::isnan(v)) continue;  // the guard
      EXPECT_GE(v, 0.0929f) << k.name;
      EXPECT_LE(v, 1.0f) << k.name;
    }
  }
  const Kernel& bleach = kernels()[2];
  RenderSettings s = liveSettings();
  s.vozoDminRed = -0.3f;  // a density range beyond [0, 1] reaches both clamps
  s.vozoDmaxBlue = 1.4f;
  for (int input : {0, 1, 11, 13, 30, 45}) {
    s.inputGamut = input;
    const Output out = run(bleach, s, 3);
    bool low = false, high = false;
    for (int i = 0; i < kPixels * 3; ++i) {
      EXPECT_GE(out.frame[i], 0.0f) << "input " << input;
      EXPECT_LE(out.frame[i], 1.0f) << "input " << input;
      low = low || out.frame[i] == 0.0f;
      high = high || out.frame[i] == 1.0f;
    }
    EXPECT_TRUE(low && high) << "input " << input;
  }
}

// Black layers with the curves off: code 0.092864 gives the density
// Dmax + (Dmin - Dmax) / 1.092864, before and after the clamp.
TEST(NegativeOutput, BlackLayersGiveTheDensityOfCodeZero) {
  RenderSettings s = liveSettings();
  s.vozoCurvesActive = false;
  s.inputGamut = 47;
  s.vozoDminRed = 0.05f, s.vozoDmaxRed = 0.6f;    // inside [0.0929, 1]
  s.vozoDminGreen = 0.0f, s.vozoDmaxGreen = 0.1f; // below the floor: clamped
  s.vozoDminBlue = 0.3f, s.vozoDmaxBlue = 0.95f;
  const std::vector<float> black(kPixels * 3, 0.0f);
  for (int i = 0; i < 2; ++i) {
    const Output out = run(kernels()[i], s, 3, true, black);
    auto density = [](double dmin, double dmax) { return std::max(0.0929, dmax + (dmin - dmax) / 1.092864126); };
    for (int p = 0; p < kPixels; ++p) {
      EXPECT_NEAR(out.frame[3 * p], density(0.05, 0.6), 2e-6) << kernels()[i].name;
      EXPECT_FLOAT_EQ(out.frame[3 * p + 1], 0.0929f) << kernels()[i].name;
      EXPECT_NEAR(out.frame[3 * p + 2], density(0.3, 0.95), 2e-6) << kernels()[i].name;
    }
  }
}

// Three channels: nothing past the third float of a pixel is written and
// the alpha plane is not read (it is passed as null). Four: the alpha plane
// lands bit for bit in both buffers, the colours as with three.
TEST(NegativeOutput, ChannelsAndAlpha) {
  const std::vector<float> alpha = fixtureAlpha();
  for (const Kernel& k : kernels()) {
    const RenderSettings s = liveSettings();
    const Output three = run(k, s, 3, false);
    for (size_t i = kPixels * 3; i < three.frame.size(); ++i) {
      EXPECT_TRUE(std::isnan(three.frame[i]) && std::isnan(three.second[i])) << k.name << " float " << i;
    }
    const Output four = run(k, s, 4);
    for (int p = 0; p < kPixels; ++p) {
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(sameBits(four.frame[4 * p + c], three.frame[3 * p + c])) << k.name;
      EXPECT_TRUE(sameBits(four.frame[4 * p + 3], alpha[p])) << k.name << " pixel " << p;
      EXPECT_TRUE(sameBits(four.second[4 * p + 3], alpha[p])) << k.name << " pixel " << p;
    }
    for (size_t i = kPixels * 4; i < four.frame.size(); ++i) EXPECT_TRUE(std::isnan(four.frame[i])) << k.name;
  }
}

// Every input option encodes finite values, from black to past the top of
// the film range.
TEST(NegativeOutput, EveryInputFinite) {
  std::vector<float> exposure = fixtureExposure();
  for (int p = 0; p < kSize; ++p) {  // the first row: very bright pixels
    for (int c = 0; c < 3; ++c) exposure[3 * p + c] = (200.0f + 300.0f * c * p) / (kSilver * kSilver * 2058.0f);
  }
  for (const Kernel& k : kernels()) {
    for (bool curves : {true, false}) {
      RenderSettings s = liveSettings();
      s.vozoCurvesActive = curves;
      for (int input = 0; input < 49; ++input) {
        s.inputGamut = input;
        const Output out = run(k, s, 3, true, exposure);
        for (int i = 0; i < kPixels * 3; ++i) {
          ASSERT_TRUE(std::isfinite(out.frame[i])) << k.name << ", input " << input << ", float " << i;
        }
      }
    }
  }
}

// F-Log2 (13) with the print stage off keeps its own encode range: densities
// that decode to linear 1.0 and 2.0 encode apart.
TEST(NegativeOutput, FLog2KeepsLinearAboveOne) {
  RenderSettings s = liveSettings();
  s.vozoCurvesActive = false;
  s.cameraCastActive = false;
  s.cameraTintGtoM = s.cameraTintRtoC = 0.0f;
  s.saturationCustomActive = s.hueCustomActive = s.chromaCustomActive = s.vibranceCustomActive = false;
  s.refineActive = 0;
  // Density = 1 - 0.9071 / (x + 1): linear 1.0 and 2.0 from the codes x that
  // give their LogC4 codes.
  s.vozoDminRed = s.vozoDminGreen = s.vozoDminBlue = 0.0929f;
  s.vozoDmaxRed = s.vozoDmaxGreen = s.vozoDmaxBlue = 1.0f;
  auto exposureFor = [](float linear) {
    const float d = qv::colour::logC4Encode(linear);
    const float x = 0.9071f / (1.0f - d) - 1.0f;
    return qv::colour::logC4Decode(x) / (kSilver * kSilver * 2058.0f);
  };
  std::vector<float> exposure(kPixels * 3, exposureFor(1.0f));
  for (int i = 0; i < 3; ++i) exposure[3 + i] = exposureFor(2.0f);
  s.printBypass = false;
  const Output linear = run(kernels()[0], s, 3, true, exposure);
  ASSERT_NEAR(linear.frame[0], 1.0f, 1e-3f);
  ASSERT_NEAR(linear.frame[3], 2.0f, 2e-3f);
  s.printBypass = true;
  s.inputGamut = 13;
  for (const Kernel& k : {kernels()[0], kernels()[1]}) {
    const Output out = run(k, s, 3, true, exposure);
    EXPECT_GT(out.frame[3] - out.frame[0], 0.05f) << k.name;
    EXPECT_GT(out.frame[0], 0.0f);
  }
}

TEST(NegativeOutput, DeferredMatchesEager) {
  for (const Kernel& k : kernels()) {
    expectDeferredMatchesEager(k.name, [&] { return run(k, liveSettings(), 4); });
  }
}

}  // namespace
