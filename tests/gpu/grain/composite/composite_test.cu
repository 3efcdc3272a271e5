// The grain compositing kernels and their launch helpers on the cpu
// back-end: parameter lists, a one-field perturbation table per family, the
// members of a family against each other (layouts, YCoCg planes, alpha),
// the finish after unchanged planes against the outputs without grain, the
// helpers' choices and sizes from the launch log, and deferred against eager
// execution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/layout.h"
#include "gpu/film/negative.h"
#include "gpu/film/negative_launch.h"
#include "gpu/film/print.h"
#include "gpu/film/print_launch.h"
#include "gpu/grain/composite.h"
#include "gpu/grain/composite_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/output_fixture.h"

namespace {

using qv::RenderSettings;
using qv::grain::GrainFinish;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;
using namespace qv::test::film;

using FourChannels = cudaError_t (*)(float*, const float*, const float*, const float*, const float*, int, int, int,
                                     const RenderSettings&);
using ThreeChannels = cudaError_t (*)(float*, const float*, const float*, const float*, int, int, int,
                                      const RenderSettings&);

// ---- Fixture planes ---------------------------------------------------------

// The fixture colours split into planes; pixel 9 has a negative red channel
// under a positive luminance.
struct HostPlanes {
  std::vector<float> r, g, b;
};

std::vector<float> fixturePlaneColours() {
  std::vector<float> c = fixtureColours();
  c[27] = -0.03f, c[28] = 0.2f, c[29] = 0.1f;
  return c;
}

HostPlanes splitColours(const std::vector<float>& rgb) {
  const int n = static_cast<int>(rgb.size() / 3);
  HostPlanes p{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
  for (int i = 0; i < n; ++i) {
    qv::grain::splitToGrainPlanes(float3{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}, i, p.r.data(), p.g.data(),
                                  p.b.data());
  }
  return p;
}

HostPlanes toYCoCg(const HostPlanes& p) {
  HostPlanes y = p;
  for (size_t i = 0; i < p.r.size(); ++i) {
    const float3 v = qv::colour::rgbToYCoCg(p.r[i], p.g[i], p.b[i]);
    y.r[i] = v.x, y.g[i] = v.y, y.b[i] = v.z;
  }
  return y;
}

// Device copies of planes and the fixture's alpha plane.
struct DevicePlanes {
  explicit DevicePlanes(const HostPlanes& p) : r(p.r), g(p.g), b(p.b), a(fixtureAlpha()) {}
  DeviceBuffer r, g, b, a;
};

// ---- The kernels --------------------------------------------------------------

// The host finish of a family's pixel from a record, packed by its list.
#define QV_HOST_FINISH(name, LIST, FINISH)                                                              \
  float3 name(const RenderSettings& settings, float3 c) {                                                \
    qv::grain::FinishStage<FINISH>::type stage{};                                                        \
    qv::film::FilmModelSettings film{};                                                                  \
    LIST(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_RECORD_FILM_PACK, QV_FIELD_SKIP, QV_LITERAL_SKIP)           \
    return qv::grain::finishAfterGrain<FINISH>(c, stage, film);                                          \
  }
QV_HOST_FINISH(hostDisplayOnly, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND, GrainFinish::DisplayOnly)
QV_HOST_FINISH(hostPrintStock, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK, GrainFinish::PrintStock)
QV_HOST_FINISH(hostVozo, QV_LIN_GRAIN_VOZO_EXPAND, GrainFinish::Negative)
QV_HOST_FINISH(hostVozoBleach, QV_LIN_GRAIN_VOZO_BLEACH_EXPAND, GrainFinish::NegativeBleach)
#undef QV_HOST_FINISH

struct Family {
  const char* name;
  FourChannels rgba, yRgba;
  ThreeChannels rgb, yRgb;
  const void *kRgba, *kYRgba, *kRgb, *kYRgb;  // the kernels, as the launch log names them
  float3 (*host)(const RenderSettings&, float3);
  std::vector<std::string> parameters, parametersRgb;
  std::vector<Entry> fields;
  std::set<std::string> unread;
  RenderSettings base;  // a record in which every field read has an effect
};

template <typename K>
const void* id(K* kernel) {
  return reinterpret_cast<const void*>(kernel);
}

// The display families run on a PQ display, where the peak is read.
RenderSettings displaySettings() {
  RenderSettings s = liveSettings();
  s.outputDisplayGamut = 7;
  return s;
}

#define QV_FAMILY(name, LIST, host, base, ...)                                                                 \
  Family {                                                                                                     \
    #name, qv::grain::name, qv::grain::name##_Y, qv::grain::name##_RGB, qv::grain::name##_Y_RGB, id(&::name), \
        id(&::name##_Y), id(&::name##_RGB), id(&::name##_Y_RGB), host, QV_PARAMETER_NAMES("frame", LIST),       \
        QV_PARAMETER_NAMES("frame", LIST##_RGB), QV_FIELD_ENTRIES(LIST), {__VA_ARGS__}, base                  \
  }

enum FamilyIndex { kDisplayOnly, kPrintStock, kVozo, kVozoBleach };

const std::vector<Family>& families() {
  static const std::vector<Family> f = {
      QV_FAMILY(lin_grain_display_only_expand, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND, hostDisplayOnly, displaySettings()),
      QV_FAMILY(lin_grain_display_only_expand_print_stock, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK,
                hostPrintStock, displaySettings(), "printGammaPivot"),
      QV_FAMILY(lin_grain_vozo_expand, QV_LIN_GRAIN_VOZO_EXPAND, hostVozo, liveSettings()),
      QV_FAMILY(lin_grain_vozo_bleach_expand, QV_LIN_GRAIN_VOZO_BLEACH_EXPAND, hostVozoBleach, liveSettings(),
                "labBleachPivot"),
  };
  return f;
}

// A frame of `channels` floats per pixel and a guard pixel-row, all NaN.
std::vector<float> blankFrame(int channels) { return std::vector<float>(kPixels * (channels + 1), kNaN); }

enum class Member { Rgba, YRgba, Rgb, YRgb };

// Runs one member over the fixture planes (as YCoCg for the _Y members).
std::vector<float> runMember(const Family& f, Member m, const RenderSettings& s, int channels,
                             const std::vector<float>& colours = fixturePlaneColours()) {
  const HostPlanes rgb = splitColours(colours);
  const bool y = m == Member::YRgba || m == Member::YRgb;
  const DevicePlanes p(y ? toYCoCg(rgb) : rgb);
  DeviceBuffer frame(blankFrame(channels));
  cudaError_t status = cudaSuccess;
  switch (m) {
    case Member::Rgba:
      status = f.rgba(frame.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kSize, kSize, channels, s);
      break;
    case Member::YRgba:
      status = f.yRgba(frame.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kSize, kSize, channels, s);
      break;
    case Member::Rgb: status = f.rgb(frame.get(), p.r.get(), p.g.get(), p.b.get(), kSize, kSize, channels, s); break;
    case Member::YRgb: status = f.yRgb(frame.get(), p.r.get(), p.g.get(), p.b.get(), kSize, kSize, channels, s); break;
  }
  EXPECT_EQ(status, cudaSuccess);
  return frame.read();
}

TEST(CompositeParameters, FollowTheDocumentedOrder) {
  struct Expect {
    int family;
    size_t count;
    std::vector<Position> positions;  // of the RGBA member; the RGB member lacks alphaPlane (position 5)
  };
  const std::vector<Position> head = {{1, "frame"}, {2, "redPlane"}, {4, "bluePlane"}, {5, "alphaPlane"},
                                      {6, "width"}, {8, "channels"}};
  auto with = [&](std::vector<Position> more) {
    more.insert(more.begin(), head.begin(), head.end());
    return more;
  };
  const std::vector<Expect> expect = {
      {kDisplayOnly, 16,
       with({{9, "printBlackRed"}, {11, "printBlackBlue"}, {12, "outputDisplayGamut"}, {13, "displayPeakNits"},
             {14, "printerLightRed"}, {16, "printerLightBlue"}})},
      {kPrintStock, 42,
       with({{9, "printCurveShadowPivot"}, {10, "printCurveShadowRed"}, {13, "printCurveMidtoneRed"},
             {16, "printCurveHighlightPivot"}, {19, "printCurveHighlightBlue"}, {20, "printGammaPivot"},
             {21, "printGammaRed"}, {24, "printCurvesActive"}, {25, "printGammaNormRed"},
             {28, "printGammaActiveRed"}, {30, "printGammaActiveBlue"}, {31, "printMidGrey"},
             {32, "printBlackRed"}, {35, "printFilmicPivot"}, {36, "printFilmicSlope"},
             {37, "outputDisplayGamut"}, {38, "displayPeakNits"}, {39, "printerLightRed"},
             {41, "printerLightBlue"}, {42, "printProfile"}})},
      {kVozo, 30,
       with({{9, "inputGamut"}, {10, "vozoToePivot"}, {11, "vozoToeRed"}, {14, "vozoKneeRed"},
             {17, "vozoShoulderPivot"}, {20, "vozoShoulderBlue"}, {21, "vozoCurvesActive"}, {22, "vozoMidGrey"},
             {23, "vozoDminRed"}, {26, "vozoFilmicPivot"}, {27, "vozoDmaxRed"}, {30, "vozoFilmicSlope"}})},
      {kVozoBleach, 37,
       with({{9, "inputGamut"}, {21, "vozoCurvesActive"}, {22, "vozoMidGrey"}, {23, "labBleachPivot"},
             {24, "labBleachRed"}, {26, "labBleachBlue"}, {27, "labBleachNormRed"}, {29, "labBleachNormBlue"},
             {30, "vozoDminRed"}, {33, "vozoFilmicPivot"}, {34, "vozoDmaxRed"}, {36, "vozoDmaxBlue"},
             {37, "vozoFilmicSlope"}})},
  };
  for (const Expect& e : expect) {
    const Family& f = families()[e.family];
    ASSERT_EQ(f.parameters.size(), e.count) << f.name;
    ASSERT_EQ(f.parametersRgb.size(), e.count - 1) << f.name;
    for (const Position& p : e.positions) {
      EXPECT_EQ(f.parameters[p.at - 1], p.name) << f.name << " position " << p.at;
      if (p.at != 5) EXPECT_EQ(f.parametersRgb[p.at < 5 ? p.at - 1 : p.at - 2], p.name) << f.name << "_RGB";
    }
  }
}

// Changing a field a family reads changes its output (which stays the host
// finish of the merged planes with the same record); changing a field it only
// carries changes nothing.
TEST(CompositePerturbation, EveryFieldReadExceptTheCarriedOnes) {
  const HostPlanes planes = splitColours(fixturePlaneColours());
  for (const Family& f : families()) {
    const std::vector<float> before = runMember(f, Member::Rgb, f.base, 3);
    for (const Entry& e : f.fields) {
      RenderSettings s = f.base;
      e.perturb(s);
      const std::vector<float> after = runMember(f, Member::Rgb, s, 3);
      const bool read = f.unread.count(e.field) == 0;
      EXPECT_EQ(differs(before, after), read) << f.name << ": " << e.field;
      for (int p = 0; p < kPixels; ++p) {
        const float3 want =
            f.host(s, qv::grain::mergeGrainPlanes(planes.r.data(), planes.g.data(), planes.b.data(), p, false));
        const float w[3] = {want.x, want.y, want.z};
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(after[3 * p + c], w[c], 1e-5f * std::max(1.0f, std::fabs(w[c]))) << f.name << ": " << e.field;
        }
      }
    }
  }
}

// All members of a family give the same colour: RGB and RGBA alike, the _Y members from the
// YCoCg of the planes within rounding. RGBA with four channels writes the
// alpha plane's value bit for bit; with three, nothing past the third float
// of a pixel; RGB with four leaves the fourth float alone.
TEST(CompositeMembers, SameColourEveryLayout) {
  const std::vector<float> alpha = fixtureAlpha();
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    const RenderSettings& s = f.base;
    const std::vector<float> rgba = runMember(f, Member::Rgba, s, 4);
    const std::vector<float> rgb = runMember(f, Member::Rgb, s, 3);
    const std::vector<float> rgbaThree = runMember(f, Member::Rgba, s, 3);
    const std::vector<float> rgbFour = runMember(f, Member::Rgb, s, 4);
    const std::vector<float> yRgba = runMember(f, Member::YRgba, s, 4);
    const std::vector<float> yRgb = runMember(f, Member::YRgb, s, 3);
    for (int p = 0; p < kPixels; ++p) {
      for (int c = 0; c < 3; ++c) {
        const float want = rgb[3 * p + c];
        EXPECT_TRUE(sameBits(rgba[4 * p + c], want)) << "RGBA pixel " << p;
        EXPECT_TRUE(sameBits(rgbaThree[3 * p + c], want)) << "RGBA on three channels, pixel " << p;
        EXPECT_TRUE(sameBits(rgbFour[4 * p + c], want)) << "RGB on four channels, pixel " << p;
        const float tolerance = 2e-5f * std::max(1.0f, std::fabs(want));
        EXPECT_NEAR(yRgba[4 * p + c], want, tolerance) << "_Y pixel " << p;
        EXPECT_NEAR(yRgb[3 * p + c], want, tolerance) << "_Y_RGB pixel " << p;
      }
      EXPECT_TRUE(sameBits(rgba[4 * p + 3], alpha[p])) << "alpha of pixel " << p;
      EXPECT_TRUE(sameBits(yRgba[4 * p + 3], alpha[p])) << "_Y alpha of pixel " << p;
      EXPECT_TRUE(std::isnan(rgbFour[4 * p + 3])) << "RGB member wrote a fourth float at pixel " << p;
    }
    for (size_t i = kPixels * 3; i < rgb.size(); ++i) {
      EXPECT_TRUE(std::isnan(rgb[i])) << "RGB written past the frame at " << i;
      EXPECT_TRUE(std::isnan(rgbaThree[i])) << "RGBA on three channels written past the frame at " << i;
    }
    for (size_t i = kPixels * 4; i < rgba.size(); ++i) EXPECT_TRUE(std::isnan(rgba[i])) << i;
  }
}

// ---- The finish after unchanged planes --------------------------------------

// The print output kernels of the four print roads, run on the fixture's
// AWG4 colours: the display values the render gives without grain.
std::vector<float> printWithoutGrain(int road, const RenderSettings& s, int channels) {
  const std::vector<float> colours = fixtureColours();
  std::vector<float> frameIn(static_cast<size_t>(kPixels) * channels, 0.5f);
  for (int p = 0; p < kPixels; ++p)
    for (int c = 0; c < 3; ++c) frameIn[p * channels + c] = colours[3 * p + c];
  DeviceBuffer frame(frameIn), second(frameIn.size());
  using Launch = cudaError_t (*)(float*, float*, int, int, int, const RenderSettings&);
  const Launch launches[] = {qv::film::film_print_cuda_out_pfe_display, qv::film::film_print_cuda_out_pfe,
                             qv::film::film_print_cuda_out_hue_chr_vib_pfe, qv::film::film_print_cuda_out_bleach_pfe};
  EXPECT_EQ(launches[road](frame.get(), second.get(), kSize, kSize, channels, s), cudaSuccess);
  return frame.read();
}

// What the print stage leaves for the grain on each road: the adapted colour
// (with the black toe on the display-only road) back in AWG4, as it is
// split.
std::vector<float> adaptedBeforeGrain(int road, const RenderSettings& settings) {
  using qv::film::PrintForm;
  qv::film::PrintSettings stage{};
  qv::film::FilmModelSettings film{};
  qv::film::CorrectorSettings<qv::film::kPrintRefineGroups> corrector{};
  QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_RECORD_FILM_PACK, QV_RECORD_CORRECTOR_PACK,
                                    QV_LITERAL_SKIP)
  QV_FILM_PRINT_CUDA_OUT_PFE(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_SKIP)
  const std::vector<float> colours = fixtureColours();
  std::vector<float> adapted(colours.size());
  for (int p = 0; p < kPixels; ++p) {
    const float3 c{colours[3 * p], colours[3 * p + 1], colours[3 * p + 2]};
    float3 lms;
    switch (road) {
      case 0: lms = qv::film::displayOnlyAdaptedLms(c, stage); break;
      case 1: lms = qv::film::printAdaptedLms<PrintForm::Plain>(c, stage, film, corrector); break;
      case 2: lms = qv::film::printAdaptedLms<PrintForm::Six>(c, stage, film, corrector); break;
      default: lms = qv::film::printAdaptedLms<PrintForm::Bleach>(c, stage, film, corrector); break;
    }
    const float3 rgb = qv::colour::mul(qv::film::lmsToAwg4Matrix(), lms);
    adapted[3 * p] = rgb.x, adapted[3 * p + 1] = rgb.y, adapted[3 * p + 2] = rgb.z;
  }
  return adapted;
}

// With the planes unchanged between split and merge, the display helper gives
// what the print output gives without grain, for each print road and display
// option, four and three channels, on every pixel: the display-only road
// keeps the 0.571 gamma and prints a display value at or below 0 black; the
// bleach road runs its print curves once and no print gamma (the record has
// both switched on). The fixture's strong correctors and bleach leave some
// adapted colours with a channel below 0, and some with a luminance below 0:
// they keep their colours through the planes.
TEST(CompositeFinish, UnchangedPlanesGiveThePrintWithoutGrain) {
  const char* roads[] = {"display only", "print stock", "print corrector", "print bleach"};
  for (int road = 0; road < 4; ++road) {
    for (int option : {0, 3, 6, 8, 13}) {
      for (int channels : {4, 3}) {
        SCOPED_TRACE(std::string(roads[road]) + ", display option " + std::to_string(option) + ", " +
                     std::to_string(channels) + " channels");
        RenderSettings s = liveSettings();
        s.outputDisplayGamut = option;
        s.displayPeakNits = option == 6 || option == 8 ? 1000.0f : 100.0f;
        s.componentCount = channels;
        s.frameWidth = s.targetWidth = kSize;
        s.frameHeight = s.targetHeight = kSize;
        s.printProfile = road == 0 ? 0 : 3;
        s.printBleach = road == 3;
        s.printHueActive = road == 2;
        const std::vector<float> want = printWithoutGrain(road, s, channels);
        const std::vector<float> adapted = adaptedBeforeGrain(road, s);
        const DevicePlanes p(splitColours(adapted));
        DeviceBuffer frame(blankFrame(channels));
        if (channels == 4)
          qv::grain::launch_grain_display_only_expand(frame.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), 1, s);
        else
          qv::grain::launch_grain_display_only_expand_RGB(frame.get(), p.r.get(), p.g.get(), p.b.get(), 1, s);
        const std::vector<float> got = frame.read();
        for (int i = 0; i < kPixels; ++i)
          for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(got[i * channels + c], want[i * channels + c], 1e-4f) << "pixel " << i << " channel " << c;
      }
    }
  }
}

// With the print stage off, the negative compositing helper on the split of
// the negative's corrected colour gives what the negative output kernel
// gives with the print bypassed, in the frame's own encoding, with and
// without the lab bleach.
TEST(CompositeFinish, UnchangedPlanesGiveTheNegativeWithoutGrain) {
  using qv::film::NegativeForm;
  const std::vector<float> exposure = fixtureExposure(), silver = fixtureSilver();
  for (int form = 0; form < 3; ++form) {
    for (int input : {0, 1, 13, 47, 48}) {
      for (int channels : {4, 3}) {
        SCOPED_TRACE("form " + std::to_string(form) + ", input " + std::to_string(input) + ", " +
                     std::to_string(channels) + " channels");
        RenderSettings s = liveSettings();
        s.inputGamut = input;
        s.printBypass = true;
        s.lableachBypass = form == 2;
        s.componentCount = channels;
        s.frameWidth = s.targetWidth = kSize;
        s.frameHeight = s.targetHeight = kSize;
        // The corrected colour the split receives, and the negative without grain.
        const RenderSettings& settings = s;
        qv::film::NegativeSettings stage{};
        qv::film::FilmModelSettings film{};
        qv::film::CorrectorSettings<qv::film::kCameraRefineGroups> corrector{};
        QV_FILM_VOZO_CUDA_OUT_BLEACH(QV_BUFFER_SKIP, QV_RECORD_PACK, QV_RECORD_FILM_PACK, QV_RECORD_CORRECTOR_PACK,
                                     QV_RECORD_LITERAL_PACK)
        std::vector<float> corrected(kPixels * 3);
        for (int p = 0; p < kPixels; ++p) {
          const float3 e{exposure[3 * p], exposure[3 * p + 1], exposure[3 * p + 2]};
          const float3 sv{silver[3 * p], silver[3 * p + 1], silver[3 * p + 2]};
          const float3 v = form == 0 ? qv::film::negativeColour<NegativeForm::Plain>(e, sv, stage, film, corrector)
                                     : qv::film::negativeColour<NegativeForm::Six>(e, sv, stage, film, corrector);
          corrected[3 * p] = v.x, corrected[3 * p + 1] = v.y, corrected[3 * p + 2] = v.z;
        }
        DeviceBuffer de(exposure), ds(silver), alpha(fixtureAlpha());
        DeviceBuffer out(kPixels * channels), second(kPixels * channels);
        using Launch = cudaError_t (*)(const float*, float*, float*, const float*, const float*, int, int, int,
                                       const RenderSettings&);
        const Launch negatives[] = {qv::film::film_vozo_cuda_out, qv::film::film_vozo_cuda_out_hue_chr_vib,
                                    qv::film::film_vozo_cuda_out_bleach};
        negatives[form](de.get(), out.get(), second.get(), alpha.get(), ds.get(), kSize, kSize, channels, s);
        const std::vector<float> want = out.read();

        const DevicePlanes p(splitColours(corrected));
        DeviceBuffer frame(blankFrame(channels));
        if (channels == 4)
          qv::grain::launch_grain_vozo_expand(frame.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), 1, s);
        else
          qv::grain::launch_grain_vozo_expand_RGB(frame.get(), p.r.get(), p.g.get(), p.b.get(), 1, s);
        const std::vector<float> got = frame.read();
        for (int i = 0; i < kPixels * channels; ++i) {
          if (i % channels == 3) {
            ASSERT_TRUE(sameBits(got[i], want[i])) << "alpha at float " << i;
          } else {
            ASSERT_NEAR(got[i], want[i], 1e-4f * std::max(1.0f, std::fabs(want[i]))) << "float " << i;
          }
        }
      }
    }
  }
}

// ---- The launch helpers ---------------------------------------------------------

struct Helper {
  const char* name;
  bool display;      // a display helper (else a negative one)
  bool alpha;        // takes an alpha plane
  bool yCoCg;        // its planes hold Y, Co, Cg
  bool n;            // takes its channel count
  std::function<void(float*, const float*, const float*, const float*, const float*, int, int, const RenderSettings&)>
      launch;        // (frame, planes, alpha, sizeSelector, channels for _n, settings)
};

const std::vector<Helper>& helpers() {
  using namespace qv::grain;
  static const std::vector<Helper> h = {
      {"launch_grain_display_only_expand", true, true, false, false,
       [](float* f, const float* r, const float* g, const float* b, const float* a, int sel, int,
          const RenderSettings& s) { launch_grain_display_only_expand(f, r, g, b, a, sel, s); }},
      {"launch_grain_display_only_expand_RGB", true, false, false, false,
       [](float* f, const float* r, const float* g, const float* b, const float*, int sel, int,
          const RenderSettings& s) { launch_grain_display_only_expand_RGB(f, r, g, b, sel, s); }},
      {"launch_grain_display_only_expand_Y", true, true, true, false,
       [](float* f, const float* r, const float* g, const float* b, const float* a, int sel, int,
          const RenderSettings& s) { launch_grain_display_only_expand_Y(f, r, g, b, a, sel, s); }},
      {"launch_grain_display_only_expand_Y_RGB", true, false, true, false,
       [](float* f, const float* r, const float* g, const float* b, const float*, int sel, int,
          const RenderSettings& s) { launch_grain_display_only_expand_Y_RGB(f, r, g, b, sel, s); }},
      {"launch_grain_display_only_expand_n", true, true, false, true,
       [](float* f, const float* r, const float* g, const float* b, const float* a, int sel, int channels,
          const RenderSettings& s) { launch_grain_display_only_expand_n(f, r, g, b, a, sel, channels, s); }},
      {"launch_grain_vozo_expand", false, true, false, false,
       [](float* f, const float* r, const float* g, const float* b, const float* a, int sel, int,
          const RenderSettings& s) { launch_grain_vozo_expand(f, r, g, b, a, sel, s); }},
      {"launch_grain_vozo_expand_RGB", false, false, false, false,
       [](float* f, const float* r, const float* g, const float* b, const float*, int sel, int,
          const RenderSettings& s) { launch_grain_vozo_expand_RGB(f, r, g, b, sel, s); }},
      {"launch_grain_vozo_expand_Y", false, true, true, false,
       [](float* f, const float* r, const float* g, const float* b, const float* a, int sel, int,
          const RenderSettings& s) { launch_grain_vozo_expand_Y(f, r, g, b, a, sel, s); }},
      {"launch_grain_vozo_expand_Y_RGB", false, false, true, false,
       [](float* f, const float* r, const float* g, const float* b, const float*, int sel, int,
          const RenderSettings& s) { launch_grain_vozo_expand_Y_RGB(f, r, g, b, sel, s); }},
      {"launch_grain_vozo_expand_n", false, true, false, true,
       [](float* f, const float* r, const float* g, const float* b, const float* a, int sel, int channels,
          const RenderSettings& s) { launch_grain_vozo_expand_n(f, r, g, b, a, sel, channels, s); }},
  };
  return h;
}

// The kernel a helper launches for its layout, from a family.
const void* memberOf(const Family& f, const Helper& h) {
  if (h.alpha) return h.yCoCg ? f.kYRgba : f.kRgba;
  return h.yCoCg ? f.kYRgb : f.kRgb;
}

// Sizes: a frame of 70 x 40 and a target of 33 x 65 (different block counts
// both ways); the planes are large enough for either.
constexpr int kFrameW = 70, kFrameH = 40, kTargetW = 33, kTargetH = 65;
constexpr int kLargest = kFrameW * kTargetH;

RenderSettings helperSettings(int channels) {
  RenderSettings s = liveSettings();
  s.frameWidth = kFrameW, s.frameHeight = kFrameH;
  s.targetWidth = kTargetW, s.targetHeight = kTargetH;
  s.componentCount = channels;
  return s;
}

struct Launched {
  std::vector<qv::cpu::LoggedWork> log;
  std::vector<float> frame;
  long long allocations;
};

// Runs a helper on planes of kLargest pixels (a ramp of grey and colour) and
// a NaN frame of kLargest pixels of 4 floats.
Launched runHelper(const Helper& h, const RenderSettings& s, int sizeSelector, int channels) {
  std::vector<float> colours(kLargest * 3);
  for (int i = 0; i < kLargest; ++i)
    for (int c = 0; c < 3; ++c) colours[3 * i + c] = 0.002f * static_cast<float>((i * (c + 3)) % 997);
  HostPlanes planes = splitColours(colours);
  if (h.yCoCg) planes = toYCoCg(planes);
  DeviceBuffer r(planes.r), g(planes.g), b(planes.b), a(std::vector<float>(kLargest, 0.625f));
  DeviceBuffer frame(static_cast<size_t>(kLargest) * 4, kNaN);
  qv::cpu::resetCounters();
  qv::cpu::recordLaunches(true);
  h.launch(frame.get(), r.get(), g.get(), b.get(), a.get(), sizeSelector, channels, s);
  qv::cpu::recordLaunches(false);
  Launched out{qv::cpu::launchLog(), {}, qv::cpu::counters(0).allocations};
  out.frame = frame.read();
  return out;
}

// Choices: the display helpers take the print-stock member for print
// profiles 1-9 and the display-only member for 0, whatever the print bleach
// and print corrector say; the negative helpers take the bleach member when
// the lab bleach is set, even with neutral amounts. Size selector 1 works on
// the frame, 0, 2 and 7 on the target; one launch of 32 x 32 blocks, no
// allocation.
TEST(CompositeHelpers, ChoicesAndSizes) {
  struct Case {
    std::string what;
    bool display;
    std::function<void(RenderSettings&)> set;
    int family;
  };
  std::vector<Case> cases = {
      {"no print profile", true, [](RenderSettings& s) { s.printProfile = 0; }, kDisplayOnly},
      {"no print profile with the print bleach and a print corrector", true,
       [](RenderSettings& s) { s.printProfile = 0, s.printBleach = s.printHueActive = true; }, kDisplayOnly},
      {"no lab bleach", false, [](RenderSettings& s) { s.lableachBypass = false; }, kVozo},
      {"lab bleach with neutral amounts", false,
       [](RenderSettings& s) {
         s.lableachBypass = true;
         s.labBleachRed = s.labBleachGreen = s.labBleachBlue = 1.0f;
         s.labBleachNormRed = s.labBleachNormGreen = s.labBleachNormBlue = 1.0f;
       },
       kVozoBleach},
  };
  for (int profile = 1; profile <= 9; ++profile) {
    cases.push_back({"print profile " + std::to_string(profile), true,
                     [profile](RenderSettings& s) { s.printProfile = profile, s.printBleach = profile % 2 == 0; },
                     kPrintStock});
  }
  for (const Helper& h : helpers()) {
    for (const Case& c : cases) {
      if (c.display != h.display) continue;
      for (int selector : {1, 0, 2, 7}) {
        SCOPED_TRACE(std::string(h.name) + ", " + c.what + ", size selector " + std::to_string(selector));
        const int channels = h.alpha ? 4 : 3;
        RenderSettings s = helperSettings(channels);
        c.set(s);
        const Launched run = runHelper(h, s, selector, channels);
        ASSERT_EQ(run.log.size(), 1u);
        EXPECT_EQ(run.log[0].kernel, memberOf(families()[c.family], h));
        const int w = selector == 1 ? kFrameW : kTargetW, hgt = selector == 1 ? kFrameH : kTargetH;
        EXPECT_EQ(run.log[0].grid.x, static_cast<unsigned>((w + 31) / 32));
        EXPECT_EQ(run.log[0].grid.y, static_cast<unsigned>((hgt + 31) / 32));
        EXPECT_EQ(run.log[0].block.x, 32u);
        EXPECT_EQ(run.log[0].block.y, 32u);
        EXPECT_EQ(run.allocations, 0);
        // Exactly the chosen size's pixels are written, with `channels` floats each.
        const size_t written = static_cast<size_t>(w) * hgt * channels;
        for (size_t i = 0; i < run.frame.size(); ++i) {
          if (i < written) ASSERT_FALSE(std::isnan(run.frame[i])) << "not written at float " << i;
          else ASSERT_TRUE(std::isnan(run.frame[i])) << "written beyond the size at float " << i;
        }
      }
    }
  }
}

// The record's channel count reaches the kernels unchanged; the _n helpers
// use their own argument instead: a four-channel write (with the alpha
// plane's value) with componentCount 3, a three-channel one with 4.
TEST(CompositeHelpers, ChannelCounts) {
  for (const Helper& h : helpers()) {
    if (!h.alpha) continue;
    for (int channels : {3, 4}) {
      SCOPED_TRACE(std::string(h.name) + ", " + std::to_string(channels) + " channels");
      RenderSettings s = helperSettings(h.n ? 7 - channels : channels);
      const Launched run = runHelper(h, s, 1, channels);
      const int pixels = kFrameW * kFrameH;
      for (int i = 0; i < pixels; ++i) {
        if (channels == 4) {
          ASSERT_EQ(run.frame[4 * i + 3], 0.625f) << "alpha of pixel " << i;
        } else {
          ASSERT_FALSE(std::isnan(run.frame[3 * i + 2])) << "pixel " << i;
        }
      }
      ASSERT_TRUE(std::isnan(run.frame[pixels * channels])) << "written past the frame";
    }
  }
}

// Fields of the record the helpers do not pass, or that the chosen member
// does not read, change nothing: the print stock's fields without a print
// profile, the print gamma pivot, the bleach pivot, the print bleach fields
// of the negative helpers.
TEST(CompositeHelpers, FieldsNotReadChangeNothing) {
  struct Case {
    std::string what;
    bool display;
    std::function<void(RenderSettings&)> base, change;
  };
  const std::vector<Case> cases = {
      {"print-stock fields without a print profile", true, [](RenderSettings& s) { s.printProfile = 0; },
       [](RenderSettings& s) {
         s.printCurvesActive = !s.printCurvesActive, s.printGammaRed += 0.3f, s.printFilmicPivot += 0.5f;
         s.printFilmicSlope += 0.5f, s.printMidGrey += 0.1f;
       }},
      {"print gamma pivot", true, [](RenderSettings&) {}, [](RenderSettings& s) { s.printGammaPivot += 0.2f; }},
      {"print gamma and curves under the print bleach", true, [](RenderSettings& s) { s.printBleach = true; },
       [](RenderSettings& s) {
         s.printGammaActiveRed = !s.printGammaActiveRed, s.printCurvesActive = !s.printCurvesActive;
         s.printGammaBlue += 0.4f, s.printCurveMidtoneGreen += 0.2f;
       }},
      {"lab bleach pivot", false, [](RenderSettings& s) { s.lableachBypass = true; },
       [](RenderSettings& s) { s.labBleachPivot += 0.2f; }},
      {"lab bleach amounts without the lab bleach", false, [](RenderSettings& s) { s.lableachBypass = false; },
       [](RenderSettings& s) { s.labBleachRed += 0.3f, s.labBleachNormBlue += 0.2f; }},
      {"camera stock, negative bypass, print bypass", false, [](RenderSettings&) {},
       [](RenderSettings& s) { s.cameraStock += 3, s.vozoBypass = !s.vozoBypass, s.printBypass = !s.printBypass; }},
  };
  for (const Helper& h : helpers()) {
    for (const Case& c : cases) {
      if (c.display != h.display) continue;
      SCOPED_TRACE(std::string(h.name) + ": " + c.what);
      const int channels = h.alpha ? 4 : 3;
      RenderSettings s = helperSettings(channels);
      c.base(s);
      const std::vector<float> before = runHelper(h, s, 1, channels).frame;
      c.change(s);
      EXPECT_FALSE(differs(before, runHelper(h, s, 1, channels).frame));
    }
  }
}

// Deferred execution gives the same frames, bit for bit, as eager execution.
TEST(CompositeHelpers, DeferredMatchesEager) {
  for (const Helper& h : helpers()) {
    for (bool other : {false, true}) {
      SCOPED_TRACE(std::string(h.name) + (other ? ", print stock / lab bleach" : ""));
      const int channels = h.alpha ? 4 : 3;
      RenderSettings s = helperSettings(channels);
      s.printProfile = other ? 4 : 0;
      s.lableachBypass = other;
      const std::vector<float> eager = runHelper(h, s, 2, channels).frame;
      qv::test::ExecutionMode deferred(true);
      EXPECT_FALSE(differs(eager, runHelper(h, s, 2, channels).frame));
    }
  }
}

}  // namespace
