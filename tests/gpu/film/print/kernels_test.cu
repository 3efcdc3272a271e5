// The print output kernels on the cpu back-end: each kernel's parameter list
// against its documented order, a one-field perturbation table per kernel,
// the print profile's two classes, the pixel layout and alpha, and deferred
// against eager execution.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gpu/film/print.h"
#include "gpu/film/print_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/output_fixture.h"

namespace {

using qv::RenderSettings;
using qv::test::DeviceBuffer;
using qv::test::sameBits;
using namespace qv::test::film;

using RecordLaunch = cudaError_t (*)(float*, float*, int, int, int, const RenderSettings&);


enum class Which { Display, Plain, Six, Bleach };

// The host computation of a kernel's pixel from a record, packed by the
// kernel's own list.
#define QV_HOST_PIXEL(name, LIST, CALL)                                                                 \
  float3 name(const RenderSettings& settings, float3 c) {                                             \
    qv::film::PrintSettings stage{};                                                                  \
    qv::film::FilmModelSettings film{};                                                               \
    qv::film::CorrectorSettings<qv::film::kPrintRefineGroups> corrector{};                            \
    LIST(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_RECORD_FILM_PACK, QV_RECORD_CORRECTOR_PACK, QV_LITERAL_SKIP)                    \
    return CALL;                                                                                      \
  }
QV_HOST_PIXEL(hostDisplay, QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY, qv::film::displayOnlyPixel(c, stage))
QV_HOST_PIXEL(hostPlain, QV_FILM_PRINT_CUDA_OUT_PFE,
              qv::film::printPixel<qv::film::PrintForm::Plain>(c, stage, film, corrector))
QV_HOST_PIXEL(hostSix, QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE,
              qv::film::printPixel<qv::film::PrintForm::Six>(c, stage, film, corrector))
QV_HOST_PIXEL(hostBleach, QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE,
              qv::film::printPixel<qv::film::PrintForm::Bleach>(c, stage, film, corrector))

struct Kernel {
  const char* name;
  RecordLaunch launch;
  float3 (*host)(const RenderSettings&, float3);
  std::vector<std::string> parameters;
  std::vector<Entry> fields;
  std::set<std::string> unread;
};

#define QV_PRINT_TEST_KERNEL(name, LIST, host, ...) \
  Kernel { #name, qv::film::name, host, QV_PARAMETER_NAMES("frame", LIST), QV_FIELD_ENTRIES(LIST), {__VA_ARGS__} }

const std::vector<Kernel>& kernels() {
  static const std::vector<Kernel> k = {
      QV_PRINT_TEST_KERNEL(film_print_cuda_out_pfe_display, QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY, hostDisplay),
      QV_PRINT_TEST_KERNEL(film_print_cuda_out_pfe, QV_FILM_PRINT_CUDA_OUT_PFE, hostPlain, "printGammaPivot"),
      QV_PRINT_TEST_KERNEL(film_print_cuda_out_hue_chr_vib_pfe, QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE, hostSix,
                           "printGammaPivot"),
      QV_PRINT_TEST_KERNEL(film_print_cuda_out_bleach_pfe, QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE, hostBleach,
                           "printGammaPivot", "printGammaRed", "printGammaGreen", "printGammaBlue",
                           "printGammaNormRed", "printGammaNormGreen", "printGammaNormBlue", "printBleachPivot",
                           "vozoBypass"),
  };
  return k;
}

// Runs a kernel over the fixture colours (alpha from fixtureAlpha with four
// channels); the second buffer and both guards start as NaN.
Output run(const Kernel& k, const RenderSettings& s, int channels,
           const std::vector<float>& colours = fixtureColours()) {
  const std::vector<float> alpha = fixtureAlpha();
  std::vector<float> frame(static_cast<size_t>(kPixels) * channels + kPixels, qv::test::kNaN);
  for (int p = 0; p < kPixels; ++p) {
    for (int c = 0; c < 3; ++c) frame[p * channels + c] = colours[3 * p + c];
    if (channels == 4) frame[p * 4 + 3] = alpha[p];
  }
  DeviceBuffer f(frame), second(frame.size());
  EXPECT_EQ(k.launch(f.get(), second.get(), kSize, kSize, channels, s), cudaSuccess);
  return Output{f.read(), second.read()};
}

TEST(PrintParameters, FollowTheDocumentedOrder) {
  const std::vector<Position> head = {
      {1, "frame"}, {2, "second"}, {3, "width"}, {4, "height"}, {5, "channels"}, {6, "printCurveShadowPivot"},
      {7, "printCurveShadowRed"}, {10, "printCurveMidtoneRed"}, {13, "printCurveHighlightPivot"},
      {14, "printCurveHighlightRed"}, {16, "printCurveHighlightBlue"}, {17, "printGammaPivot"},
      {18, "printGammaRed"}, {20, "printGammaBlue"}, {21, "printCurvesActive"}, {22, "printGammaNormRed"},
      {24, "printGammaNormBlue"}};
  // The 17 settings after the corrector, from the first one's position.
  auto tail = [](int first) {
    return std::vector<Position>{
        {first, "printMidGrey"}, {first + 1, "printBlackRed"}, {first + 3, "printBlackBlue"},
        {first + 4, "printFilmicPivot"}, {first + 5, "printFilmicSlope"}, {first + 6, "outputDisplayGamut"},
        {first + 7, "displayPeakNits"}, {first + 8, "printerLightRed"}, {first + 10, "printerLightBlue"},
        {first + 11, "printCastActive"}, {first + 12, "printCast"}, {first + 13, "printTintGtoM"},
        {first + 14, "printTintRtoC"}};
  };
  struct Expect {
    size_t count;
    std::vector<Position> positions;
  };
  std::vector<Expect> expect(4);
  expect[0] = {13,
               {{1, "frame"}, {2, "second"}, {5, "channels"}, {6, "printBlackRed"}, {8, "printBlackBlue"},
                {9, "printerLightRed"}, {11, "printerLightBlue"}, {12, "outputDisplayGamut"}, {13, "displayPeakNits"}}};
  expect[1] = {223, head};
  for (Position p : std::vector<Position>{{25, "printGammaActiveRed"}, {27, "printGammaActiveBlue"},
                                          {28, "printSaturationCustomActive"}, {67, "printVibZoneHighRange"},
                                          {68, "printRefineActive"}, {69, "printRefineTwoActive"},
                                          {206, "printRefineSevenZoneHighRange"}, {222, "printProfile"},
                                          {223, "printSaturation"}})
    expect[1].positions.push_back(p);
  for (Position p : tail(207)) expect[1].positions.push_back(p);
  expect[2] = {255, head};
  for (Position p : std::vector<Position>{{25, "printGammaActiveRed"}, {28, "printSaturationRed"},
                                          {99, "printVibZoneHighRange"}, {100, "printRefineActive"},
                                          {238, "printRefineSevenZoneHighRange"}, {254, "printProfile"},
                                          {255, "printSaturation"}})
    expect[2].positions.push_back(p);
  for (Position p : tail(239)) expect[2].positions.push_back(p);
  expect[3] = {260, head};
  for (Position p : std::vector<Position>{{25, "printBleachPivot"}, {26, "printBleachRed"}, {28, "printBleachBlue"},
                                          {29, "printBleachNormRed"}, {31, "printBleachNormBlue"},
                                          {32, "printSaturationRed"}, {103, "printVibZoneHighRange"},
                                          {104, "printRefineActive"}, {242, "printRefineSevenZoneHighRange"},
                                          {258, "vozoBypass"}, {259, "printProfile"}, {260, "printSaturation"}})
    expect[3].positions.push_back(p);
  for (Position p : tail(243)) expect[3].positions.push_back(p);
  for (int i = 0; i < 4; ++i) {
    const Kernel& k = kernels()[i];
    ASSERT_EQ(k.parameters.size(), expect[i].count) << k.name;
    for (const Position& p : expect[i].positions) {
      EXPECT_EQ(k.parameters[p.at - 1], p.name) << k.name << " position " << p.at;
    }
  }
}

// Changing a field the kernel reads changes its output (which stays the host
// computation of the same record); changing one it only carries changes
// nothing (the bleach print ignores the print gamma).
TEST(PrintPerturbation, EveryFieldReadExceptTheCarriedOnes) {
  const std::vector<float> colours = fixtureColours();
  for (const Kernel& k : kernels()) {
    expectPerturbationTable(
        k.name, k.fields, k.unread, [&](const RenderSettings& s) { return run(k, s, 3).frame; },
        [&](const RenderSettings& s, int p) {
          return k.host(s, float3{colours[3 * p], colours[3 * p + 1], colours[3 * p + 2]});
        });
  }
}

// The print profile only picks the white: 1-5 adapt from D55, 6-9 from D65.
TEST(PrintProfiles, ProfilesDifferOnlyByTheirWhite) {
  for (int i = 1; i < 4; ++i) {
    const Kernel& k = kernels()[i];
    RenderSettings s = liveSettings();
    s.printProfile = 2;
    const std::vector<float> d55 = run(k, s, 3).frame;
    s.printProfile = 6;
    const std::vector<float> d65 = run(k, s, 3).frame;
    EXPECT_TRUE(differs(d55, d65)) << k.name;
    for (int profile = 1; profile <= 9; ++profile) {
      s.printProfile = profile;
      EXPECT_FALSE(differs(run(k, s, 3).frame, profile <= 5 ? d55 : d65)) << k.name << " profile " << profile;
    }
  }
}

// Three channels: nothing past the third float of a pixel is written; four:
// the frame keeps its alpha and the second buffer receives it bit for bit;
// both buffers hold the same display values.
TEST(PrintOutput, ChannelsAndAlpha) {
  const std::vector<float> alpha = fixtureAlpha();
  for (const Kernel& k : kernels()) {
    const RenderSettings s = liveSettings();
    const Output three = run(k, s, 3);
    for (size_t i = kPixels * 3; i < three.frame.size(); ++i) {
      EXPECT_TRUE(std::isnan(three.frame[i]) && std::isnan(three.second[i])) << k.name << " float " << i;
    }
    for (int i = 0; i < kPixels * 3; ++i) {
      EXPECT_TRUE(sameBits(three.frame[i], three.second[i])) << k.name;
      EXPECT_GE(three.frame[i], 0.0f) << k.name;
      EXPECT_LE(three.frame[i], 1.0f) << k.name;
    }
    const Output four = run(k, s, 4);
    for (int p = 0; p < kPixels; ++p) {
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(sameBits(four.frame[4 * p + c], three.frame[3 * p + c])) << k.name;
      EXPECT_TRUE(sameBits(four.frame[4 * p + 3], alpha[p])) << k.name << " pixel " << p;
      EXPECT_TRUE(sameBits(four.second[4 * p + 3], alpha[p])) << k.name << " pixel " << p;
    }
  }
}

// Every display option gives values in [0, 1] for every kernel, at SDR and
// HDR peaks.
TEST(PrintOutput, EveryDisplayOptionInRange) {
  for (const Kernel& k : kernels()) {
    RenderSettings s = liveSettings();
    for (int option = 0; option < 15; ++option) {
      for (float peak : {100.0f, 1000.0f}) {
        s.outputDisplayGamut = option;
        s.displayPeakNits = peak;
        const Output out = run(k, s, 3);
        for (int i = 0; i < kPixels * 3; ++i) {
          ASSERT_TRUE(out.frame[i] >= 0.0f && out.frame[i] <= 1.0f)
              << k.name << " option " << option << " value " << out.frame[i] << " float " << i;
        }
      }
    }
  }
}

TEST(PrintOutput, DeferredMatchesEager) {
  for (const Kernel& k : kernels()) {
    expectDeferredMatchesEager(k.name, [&] { return run(k, liveSettings(), 4); });
  }
}

}  // namespace
