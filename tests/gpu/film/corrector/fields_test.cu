// The corrector's kernel parameters as described in corrector_fields.def:
// they cover the record's corrector fields exactly once, each field feeds the
// setting its name says, the forms without six colours are a part of the
// forms with them, and a kernel whose parameter list and launch are made from
// the description runs the corrector bit for bit as the host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "gpu/film/corrector_fields.h"
#include "gpu/film/model_fields.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/corrector/random_settings.h"

namespace {

using namespace qv::film;
using qv::RenderSettings;

// ---------------------------------------------------------------------------
// The record, walked field by field.

constexpr const char* kRecordFields[] = {
#define QV_FLAG(name) #name,
#define QV_INT32(name) #name,
#define QV_REAL(name) #name,
#define QV_POINTER(Type, name) #name,
#include "gpu/common/RenderSettings.def"
};

// The record's fields from `first` to `last`, in record order.
std::vector<std::string> recordRun(const std::string& first, const std::string& last) {
  std::vector<std::string> run;
  bool in = false;
  for (const char* name : kRecordFields) {
    if (name == first) in = true;
    if (in) run.push_back(name);
    if (name == last) break;
  }
  return run;
}

// ---------------------------------------------------------------------------
// The description, as entries.

struct Entry {
  const char *type, *role, *field;
  std::size_t roleOffset;  // within CorrectorSettings
};

std::string withoutSpaces(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
  return s;
}
std::string roleOf(const Entry& e) { return withoutSpaces(e.role); }

template <int Groups>
std::size_t offsetIn(const CorrectorSettings<Groups>& s, const void* member) {
  return static_cast<std::size_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&s));
}

#define QV_CAMERA_ENTRY(Type, role, field) Entry{#Type, #role, #field, offsetIn(camera, &camera.role)},
#define QV_PRINT_ENTRY(Type, role, field) Entry{#Type, #role, #field, offsetIn(print, &print.role)},

const CorrectorSettings<kCameraRefineGroups> camera{};
const CorrectorSettings<kPrintRefineGroups> print{};

const std::vector<Entry> kCameraSix = {QV_CAMERA_CORRECTOR_SIX(QV_CAMERA_ENTRY)};
const std::vector<Entry> kCamera = {QV_CAMERA_CORRECTOR(QV_CAMERA_ENTRY)};
const std::vector<Entry> kPrintSix = {QV_PRINT_CORRECTOR_SIX(QV_PRINT_ENTRY)};
const std::vector<Entry> kPrint = {QV_PRINT_CORRECTOR(QV_PRINT_ENTRY)};

// The record field a role reads, derived from the role's own name: the
// attribute's long name (saturation) or, for zones, its short one (sat), or
// the group's name (refineFive); `print` in front for the print stage.
std::string capitalised(std::string s) {
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string fieldOfRole(const std::string& role, bool isPrint) {
  const std::string stage = isPrint ? "print" : "";
  auto prefixed = [&](const std::string& name) { return isPrint ? stage + capitalised(name) : name; };
  if (role == "refineActive") return prefixed("refineActive");
  if (role.rfind("refine[", 0) == 0) {
    static const char* const words[] = {"Two", "Three", "Four", "Five", "Six", "Seven",
                                        "Eight", "Nine", "Ten", "Eleven", "Twelve"};
    const std::size_t close = role.find(']');
    const std::string group = prefixed("refine") + words[std::stoi(role.substr(7, close - 7))];
    const std::string rest = role.substr(close + 2);
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos) return group + capitalised(rest);
    const std::string part = rest.substr(0, dot), member = rest.substr(dot + 1);
    return group + (part == "zones" ? "Zone" : capitalised(part)) + capitalised(member);
  }
  const std::size_t dot = role.find('.');
  const std::string attribute = role.substr(0, dot), rest = role.substr(dot + 1);
  const std::string shortName = attribute == "saturation" ? "sat" : attribute == "chroma" ? "chr"
                                : attribute == "vibrance" ? "vib" : "hue";
  if (rest.rfind("zones.", 0) == 0) return prefixed(shortName) + "Zone" + capitalised(rest.substr(6));
  return prefixed(attribute) + capitalised(rest);
}

TEST(CorrectorFields, EveryCorrectorFieldOfTheRecordOnceInRecordOrder) {
  struct Case {
    const char* what;
    const std::vector<Entry>& entries;
    const char *first, *last;
  };
  const Case cases[] = {
      {"camera", kCameraSix, "saturationActive", "refineTwelveZoneHighRange"},
      {"print", kPrintSix, "printSaturationActive", "printRefineSevenZoneHighRange"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> run = recordRun(c.first, c.last);
    std::multiset<std::string> named, inRecord(run.begin(), run.end());
    for (const Entry& e : c.entries) named.insert(e.field);
    EXPECT_EQ(named, inRecord) << c.what;
    EXPECT_EQ(named.size(), c.entries.size()) << c.what;
  }
}

TEST(CorrectorFields, EachFieldFeedsTheSettingItsNameSays) {
  struct Case {
    const std::vector<Entry>& entries;
    bool isPrint;
  };
  for (const Case& c : {Case{kCameraSix, false}, Case{kPrintSix, true}}) {
    for (const Entry& e : c.entries) EXPECT_EQ(e.field, fieldOfRole(roleOf(e), c.isPrint)) << e.role;
  }
}

TEST(CorrectorFields, EveryMemberOfTheSettingsFilledOnce) {
  struct Case {
    const std::vector<Entry>& entries;
    std::size_t members;
  };
  // Four attributes of 18 members, the refine switch, groups of 23.
  const Case cases[] = {{kCameraSix, 4 * 18 + 1 + kCameraRefineGroups * 23},
                        {kPrintSix, 4 * 18 + 1 + kPrintRefineGroups * 23}};
  for (const Case& c : cases) {
    std::set<std::size_t> offsets;
    for (const Entry& e : c.entries) EXPECT_TRUE(offsets.insert(e.roleOffset).second) << e.role << " twice";
    EXPECT_EQ(offsets.size(), c.members);
  }
}

TEST(CorrectorFields, FormsWithoutSixColoursAreTheCustomAndZonePartsInTheSameOrder) {
  struct Case {
    const std::vector<Entry>& without;
    const std::vector<Entry>& with;
  };
  for (const Case& c : {Case{kCamera, kCameraSix}, Case{kPrint, kPrintSix}}) {
    std::vector<std::string> kept;
    for (const Entry& e : c.with) {
      const std::string role = roleOf(e), member = role.substr(role.find('.') + 1);
      const bool sixPart = role.rfind("refine", 0) != 0 &&
                           (member == "active" || member == "strength" || member == "red" || member == "magenta" ||
                            member == "blue" || member == "cyan" || member == "green" || member == "yellow");
      if (!sixPart) kept.push_back(std::string(e.type) + " " + role + " " + e.field);
    }
    std::vector<std::string> got;
    for (const Entry& e : c.without) got.push_back(std::string(e.type) + " " + roleOf(e) + " " + e.field);
    EXPECT_EQ(got, kept);
  }
}

// ---------------------------------------------------------------------------
// Parameter lists made from the description, on the host (a kernel of 300
// parameters costs more than a minute of compilation on the cpu back-end),
// and the corrector inside a kernel.

template <bool Six, int Groups>
void correctPixels(float* pixels, int n, const CorrectorSettings<Groups>& corrector) {
  for (int i = 0; i < n; ++i) {
    const float3 c = hueZoneCorrector<Six>(float3{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]}, corrector);
    pixels[3 * i] = c.x;
    pixels[3 * i + 1] = c.y;
    pixels[3 * i + 2] = c.z;
  }
}

void cameraSixParameters(float* pixels, int n QV_CAMERA_CORRECTOR_SIX(QV_FIELD_PARAM)) {
  CorrectorSettings<kCameraRefineGroups> corrector{};
  QV_CAMERA_CORRECTOR_SIX(QV_CORRECTOR_PACK)
  correctPixels<true>(pixels, n, corrector);
}

void printParameters(float* pixels, int n QV_PRINT_CORRECTOR(QV_FIELD_PARAM)) {
  CorrectorSettings<kPrintRefineGroups> corrector{};
  QV_PRINT_CORRECTOR(QV_CORRECTOR_PACK)
  correctPixels<false>(pixels, n, corrector);
}

// As a launch helper passes its record copy.
void runCameraSix(float* pixels, int n, RenderSettings settings) {
  cameraSixParameters(pixels, n QV_CAMERA_CORRECTOR_SIX(QV_FIELD_ARG));
}
void runPrint(float* pixels, int n, RenderSettings settings) {
  printParameters(pixels, n QV_PRINT_CORRECTOR(QV_FIELD_ARG));
}

// n random colours, three floats each.
std::vector<float> randomPixels(corrector_test::Settings& r, int n) {
  std::vector<float> pixels(3 * n);
  for (int i = 0; i < n; ++i) {
    const float3 c = r.colour();
    pixels[3 * i] = c.x;
    pixels[3 * i + 1] = c.y;
    pixels[3 * i + 2] = c.z;
  }
  return pixels;
}

#define QV_TO_RECORD(Type, role, field) settings.field = static_cast<decltype(settings.field)>(corrector.role);

template <bool Six, int Groups, typename Run>
void expectParametersCarrySettings(unsigned seed, Run run, void (*store)(RenderSettings&, const CorrectorSettings<Groups>&)) {
  corrector_test::Settings r(seed);
  for (int round = 0; round < 4; ++round) {
    CorrectorSettings<Groups> corrector = r.template corrector<Groups>();
    corrector.refineActive = round % 2 ? 1 : 0;
    RenderSettings settings{};
    store(settings, corrector);
    const int n = 200;
    const std::vector<float> pixels = randomPixels(r, n);
    std::vector<float> got = pixels;
    run(got.data(), n, settings);
    for (int i = 0; i < n; ++i) {
      const float3 want = hueZoneCorrector<Six>(float3{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]}, corrector);
      ASSERT_TRUE(qv::test::sameBits(got[3 * i], want.x) && qv::test::sameBits(got[3 * i + 1], want.y) &&
                  qv::test::sameBits(got[3 * i + 2], want.z))
          << "round " << round << ", pixel " << i << ": " << got[3 * i] << " against " << want.x;
    }
  }
}

TEST(CorrectorFields, ParameterListsMadeFromTheDescriptionCarryTheSettings) {
  expectParametersCarrySettings<true, kCameraRefineGroups>(
      11, runCameraSix, [](RenderSettings& settings, const CorrectorSettings<kCameraRefineGroups>& corrector) {
        QV_CAMERA_CORRECTOR_SIX(QV_TO_RECORD)
      });
  expectParametersCarrySettings<false, kPrintRefineGroups>(
      12, runPrint, [](RenderSettings& settings, const CorrectorSettings<kPrintRefineGroups>& corrector) {
        QV_PRINT_CORRECTOR(QV_TO_RECORD)
      });
}

// The corrector inside a kernel, both forms and both group counts, bit for bit
// as the host call.
template <bool Six, int Groups>
__global__ void correctorKernel(float* pixels, int n, CorrectorSettings<Groups> corrector) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  const float3 c = hueZoneCorrector<Six>(float3{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]}, corrector);
  pixels[3 * i] = c.x;
  pixels[3 * i + 1] = c.y;
  pixels[3 * i + 2] = c.z;
}

template <bool Six, int Groups>
void expectKernelMatchesHost(unsigned seed) {
  corrector_test::Settings r(seed);
  const int n = 300;
  for (int round = 0; round < 3; ++round) {
    const CorrectorSettings<Groups> corrector = r.template corrector<Groups>();
    std::vector<float> pixels = randomPixels(r, n);
    qv::test::DeviceBuffer buffer(pixels);
    ASSERT_EQ(qv::launch(correctorKernel<Six, Groups>, dim3((n + 63) / 64), dim3(64), buffer.get(), n, corrector),
              cudaSuccess);
    const std::vector<float> got = buffer.read();
    correctPixels<Six>(pixels.data(), n, corrector);
    for (int i = 0; i < 3 * n; ++i) {
      ASSERT_TRUE(qv::test::sameBits(got[i], pixels[i])) << "round " << round << ", float " << i;
    }
  }
}

TEST(CorrectorKernel, AgreesBitForBitWithTheHostCall) {
  expectKernelMatchesHost<true, kCameraRefineGroups>(13);
  expectKernelMatchesHost<false, kCameraRefineGroups>(14);
  expectKernelMatchesHost<true, kPrintRefineGroups>(15);
}

// The film model's runs fill the settings their record fields name: a record
// whose fields hold distinct values, packed through each stage's runs.
TEST(FilmModelFields, RunsFillTheSettingsTheirFieldsName) {
  RenderSettings settings{};
  float next = 1.0f;
#define QV_DISTINCT(Type, role, field) settings.field = static_cast<decltype(settings.field)>(next++);
  QV_NEGATIVE_CURVE(QV_DISTINCT) QV_NEGATIVE_DENSITY(QV_DISTINCT) QV_LAB_BLEACH_EXPONENTS(QV_DISTINCT)
  QV_LAB_BLEACH_NORMS(QV_DISTINCT) QV_PRINT_CURVE(QV_DISTINCT) QV_PRINT_MID_GREY(QV_DISTINCT)
  QV_PRINT_BLEACH_EXPONENTS(QV_DISTINCT) QV_PRINT_BLEACH_NORMS(QV_DISTINCT)
  QV_CAMERA_CAST(QV_DISTINCT) QV_PRINT_CAST(QV_DISTINCT)
#undef QV_DISTINCT
#define QV_FROM_RECORD(Type, role, field) film.role = static_cast<Type>(settings.field);
  FilmModelSettings film{};
  QV_NEGATIVE_CURVE(QV_FROM_RECORD) QV_NEGATIVE_DENSITY_BLEACH(QV_FROM_RECORD) QV_LAB_BLEACH_EXPONENTS(QV_FROM_RECORD)
  QV_LAB_BLEACH_NORMS(QV_FROM_RECORD) QV_CAMERA_CAST(QV_FROM_RECORD)
  EXPECT_EQ(film.curve.channel(0).toe, settings.vozoToeRed);
  EXPECT_EQ(film.curve.channel(1).knee, settings.vozoKneeGreen);
  EXPECT_EQ(film.curve.channel(2).shoulder, settings.vozoShoulderBlue);
  EXPECT_EQ(film.curve.channel(2).shoulderPivot, settings.vozoShoulderPivot);
  EXPECT_EQ(film.curve.grey, settings.vozoMidGrey);
  EXPECT_EQ(film.density.dmin[1], settings.vozoDminGreen);
  EXPECT_EQ(film.density.dmax[2], settings.vozoDmaxBlue);
  EXPECT_EQ(film.density.slope, settings.vozoFilmicSlope);
  EXPECT_EQ(film.bleach.exponent[0], settings.labBleachRed);
  EXPECT_EQ(film.bleach.norm[2], settings.labBleachNormBlue);
  EXPECT_EQ(film.cast.temperature, settings.cameraCast);
  EXPECT_EQ(film.cast.redToCyan, settings.cameraTintRtoC);
  FilmModelSettings print{};
  {
    FilmModelSettings& film = print;
    QV_PRINT_CURVE(QV_FROM_RECORD) QV_PRINT_MID_GREY(QV_FROM_RECORD) QV_PRINT_BLEACH_EXPONENTS(QV_FROM_RECORD)
    QV_PRINT_BLEACH_NORMS(QV_FROM_RECORD) QV_PRINT_CAST(QV_FROM_RECORD)
  }
#undef QV_FROM_RECORD
  EXPECT_EQ(print.curve.channel(0).toePivot, settings.printCurveShadowPivot);
  EXPECT_EQ(print.curve.channel(1).toe, settings.printCurveShadowGreen);
  EXPECT_EQ(print.curve.channel(2).knee, settings.printCurveMidtoneBlue);
  EXPECT_EQ(print.curve.channel(0).shoulder, settings.printCurveHighlightRed);
  EXPECT_EQ(print.curve.grey, settings.printMidGrey);
  EXPECT_EQ(print.bleach.pivot, settings.printBleachPivot);
  EXPECT_EQ(print.bleach.norm[1], settings.printBleachNormGreen);
  EXPECT_EQ(print.cast.greenToMagenta, settings.printTintGtoM);
}

}  // namespace
