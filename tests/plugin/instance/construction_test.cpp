// Instance construction through the host: the messages the host receives,
// the parameter writes and visibility it sees, the shared tables as the
// device back-end counts them, and the render record it leaves, written over
// a sentinel so that every field construction must leave alone is seen to
// keep it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "nvml/fake.h"
#include "ofx/ofxParam.h"
#include "plugin/gpu/GpuDiscovery.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/SharedRecord.h"
#include "plugin/schema/table.h"
#include "tests/plugin/instance/in_process.h"
#include "tests/plugin/instance/pinned.h"
#include "tests/plugin/instance/record_fields.h"
#include "tests/support/config_folder.h"

namespace {

using qv::host::Instance;
using qv::host::MessageRecord;
using qv::host::ParamCall;
using qv::test::ConfigFolder;
using qv::test::InProcessPlugin;
using qv::test::livePinned;
using qv::test::livePinnedBytes;
using testing::ElementsAre;

// Copies under the render guard, so callers can check fields without holding it. The copy of
// m_table is still a pointer into the shared table and is only good while that table lives.
qv::RenderSettings recordCopy() {
  std::lock_guard<std::mutex> lock(qv::gRenderGuard);
  return qv::gRenderSettings;
}

// Each test starts with no allocation failure pending, default NVML answers and a record full of
// sentinels, and ends by checking that the device back-end holds no allocation. An instance made
// in a test body is gone before TearDown, since locals are destroyed first.
class Construction : public testing::Test {
 protected:
  void SetUp() override {
    qv::cpu::failAllocation(0);
    qv::nvml::fake::reset();
    // Fatal on purpose: the messages, the slot values and the untouched second and third slots
    // expected below hold only with exactly one usable GPU, and a fatal failure here skips the
    // test body.
    ASSERT_EQ(qv::GpuDeviceStatus, qv::kGpuDiscoveryOk);
    ASSERT_EQ(qv::UsableGpuCount, 1);
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    // Done under the guard that protects the record. A field that still holds the sentinel after
    // construction was not written by it.
    qv::test::fillWithSentinel(qv::gRenderSettings);
  }
  void TearDown() override {
    qv::cpu::failAllocation(0);
    qv::nvml::fake::reset();
    // The status is a process-wide variable that one test overwrites, so it is put back here for
    // the tests that follow.
    qv::GpuDeviceStatus = qv::kGpuDiscoveryOk;
    // The plugin has to go before the count below, or tables it still held would be reported as
    // left over.
    plugin_.reset();
    EXPECT_EQ(qv::cpu::liveAllocations(), 0) << "the shared tables outlived every instance";
  }
  // Built on first use, so a test that opens its own InProcessPlugin has no second session beside
  // it, and a test that needs the plugin loaded before it changes a global calls this first.
  InProcessPlugin& plugin() {
    if (!plugin_) plugin_ = std::make_unique<InProcessPlugin>();
    return *plugin_;
  }
  std::unique_ptr<Instance> create() {
    // Starts as a failure, so a creation that never sets the status is caught too.
    OfxStatus status = kOfxStatFailed;
    auto instance = plugin().create(&status);
    EXPECT_EQ(status, kOfxStatOK);
    return instance;
  }
  // Returns the texts in the order the host received them, over the whole session, and checks on
  // the way that each is a plain message with an empty id.
  std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const MessageRecord& m : plugin().host().messages()) {
      EXPECT_EQ(m.kind, MessageRecord::Message);
      EXPECT_EQ(m.type, "OfxMessageMessage");
      EXPECT_EQ(m.id, "");
      texts.push_back(m.text);
    }
    return texts;
  }

  // GPU selection 0 and grain depth 3, the values tests see unless they write others before
  // creating an instance. Declared before plugin_, so the folder outlasts the plugin on
  // destruction as well.
  ConfigFolder config_{0, 3};
  std::unique_ptr<InProcessPlugin> plugin_;
};

// The plain parameter writes of a construction, with the edit block each
// one was made in ("" outside any).
std::vector<std::pair<std::string, std::string>> writes(Instance& instance) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string block;
  for (const ParamCall& c : instance.paramLog()) {
    // A begin record carries the block's name in param. It is remembered until the end record, so
    // a write between the two is paired with the name and a write after it with "".
    if (c.kind == ParamCall::EditBegin) block = c.param;
    if (c.kind == ParamCall::EditEnd) block.clear();
    if (c.kind == ParamCall::Set || c.kind == ParamCall::SetAtTime) out.emplace_back(c.param, block);
  }
  return out;
}

// Every visibility call shows: enabled on, secret off.
void expectOnlyShowing(Instance& instance) {
  for (const ParamCall& c : instance.paramLog())
    if (c.kind == ParamCall::Property) EXPECT_TRUE(c.value == "enabled=1" || c.value == "secret=0") << c.param << " " << c.value;
}

// The pass reads each parameter once at most.
void expectEachReadOnce(Instance& instance) {
  std::map<std::string, int> reads;
  // The count goes up inside the check, so a second read compares 2 with 1 and fails with the
  // parameter's name.
  for (const ParamCall& c : instance.paramLog())
    if (c.kind == ParamCall::Get || c.kind == ParamCall::GetAtTime) EXPECT_EQ(++reads[c.param], 1) << c.param;
  // Keeps the check from passing on a log without reads: InputGamut is read in every construction
  // tested.
  EXPECT_EQ(reads.count("InputGamut"), 1u);
}

// The schema shows some parameters whatever the values are. Adding them here lets each test name
// just what construction reveals.
std::set<std::string> withSchemaShown(std::set<std::string> extra) {
  std::set<std::string> all = qv::test::schemaShownParams();
  all.insert(extra.begin(), extra.end());
  return all;
}

// Depth 5 differs from the fixture's 3, so the value seen in GrainDepth can only come from the
// file written here.
TEST_F(Construction, DefaultValuesShowTheirFiveAndWriteTheFileValues) {
  config_.write(0, 5);
  auto instance = create();
  ASSERT_TRUE(instance);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(qv::test::shownParams(*instance),
            withSchemaShown({"HDRcomp", "GrainLinear", "SpatialEnhancement", "VozoFilmicPivot", "VozoFilmicSlope"}));
  expectOnlyShowing(*instance);
  expectEachReadOnce(*instance);
  using W = std::pair<std::string, std::string>;
  // Order and edit block both count: each value from the file is written inside a block named
  // after its own parameter, depth first. Nothing else is written for default values.
  EXPECT_THAT(writes(*instance), ElementsAre(W{"GrainDepth", "GrainDepth"}, W{"NatronGPU", "NatronGPU"}));
  EXPECT_EQ(instance->param("GrainDepth").staticValue(), std::vector<double>{5});
  EXPECT_EQ(instance->param("NatronGPU").staticValue(), std::vector<double>{0});
  // Reading valid settings must leave the file as it was.
  EXPECT_EQ(config_.contents(), ConfigFolder::text(0, 5));
}

// Values an instance is created with, and exactly what it shows beyond the
// schema's visible parameters.
struct VisibilityCase {
  const char* what;
  // Parameters not named here keep their defaults, so a case lists only what it changes.
  std::map<std::string, double> values;
  std::set<std::string> shown;
};

// Compares complete sets, so a parameter shown without cause fails as surely as one left hidden.
TEST_F(Construction, ValuesShowWhatTheyCallFor) {
  const std::set<std::string> base = {"HDRcomp", "GrainLinear", "SpatialEnhancement", "VozoFilmicPivot",
                                      "VozoFilmicSlope"};
  // Removes first and adds second, starting from the five that default values show. For log input,
  // taking out HDRcomp and adding ProcessLinear leaves five again.
  auto plus = [&](std::set<std::string> extra, std::set<std::string> minus = {}) {
    std::set<std::string> all = base;
    for (const auto& m : minus) all.erase(m);
    all.insert(extra.begin(), extra.end());
    return all;
  };
  // Choice values count from 0, so ColorRefine 11 shows the group Twelve and 6 the group Seven.
  // Zone controls depend on a second value: HueZone 1 adds the Low pair, RefineSevenZone 2 the
  // High pair. Display-referred input shows no print controls even with PrintDisplayBypass at 0,
  // because construction switches that stage off.
  const std::vector<VisibilityCase> cases = {
      {"linear input with HDR compensation", {{"HDRcomp", 1}}, plus({}, {"GrainLinear"})},
      {"log input", {{"InputGamut", 2}}, plus({"ProcessLinear"}, {"HDRcomp"})},
      {"highlight clip", {{"SoftClips", 1}}, plus({"CameraHighlightsCeiling", "CameraHighlightsRecover"})},
      {"shadow clip", {{"SoftClips", 2}}, plus({"CameraShadowsCeiling", "CameraShadowsRecover"})},
      {"custom sizes", {{"InResolution", 1}, {"OutResolution", 1}},
       plus({"SourceWidth", "SourceHeight", "SourceWidthOffset", "SourceHeightOffset", "TargetWidth", "TargetHeight",
             "TargetWidthOffset", "TargetHeightOffset"})},
      {"fixed sizes", {{"InResolution", 4}, {"OutResolution", 0}}, base},
      {"both enhancement choices set", {{"SpatialEnhancement", 2}, {"SpatialEnhancer", 1}},
       plus({"CombinedEnhancer", "HorizontalEnhancer", "VerticalEnhancer"})},
      {"details only", {{"SpatialEnhancer", 2}},
       plus({"SpatialEnhancer", "CombinedDetails", "HorizontalDetails", "VerticalDetails"}, {"SpatialEnhancement"})},
      {"uniform pattern", {{"DispersionPattern", 4}}, plus({"UniformPattern"})},
      {"random pattern", {{"DispersionPattern", 2}}, base},
      {"hue attribute, lower zone", {{"ColorCorrection", 2}, {"HueZone", 1}},
       plus({"HueRed", "HueMagenta", "HueBlue", "HueCyan", "HueGreen", "HueYellow", "HueCombo", "HueCustomStrength",
             "HueCustomHue", "HueCustomWidth", "HueStrength", "HueSwatch", "HueZone", "HueZoneLow",
             "HueZoneLowRange"})},
      {"vibrance attribute, zone value without controls", {{"ColorCorrection", 4}, {"VibZone", 0}},
       plus({"VibranceRed", "VibranceMagenta", "VibranceBlue", "VibranceCyan", "VibranceGreen", "VibranceYellow",
             "VibranceCombo", "VibranceCustomStrength", "VibranceCustomHue", "VibranceCustomWidth",
             "VibranceStrength", "VibSwatch", "VibZone"})},
      {"refine group Twelve", {{"ColorRefine", 11}},
       plus({"RefineTwelveSwatch", "RefineTwelveSatHue", "RefineTwelveSatWidth", "RefineTwelveSatStrength",
             "RefineTwelveHueHue", "RefineTwelveHueWidth", "RefineTwelveHueStrength", "RefineTwelveChrHue",
             "RefineTwelveChrWidth", "RefineTwelveChrStrength", "RefineTwelveVibHue", "RefineTwelveVibWidth",
             "RefineTwelveVibStrength", "RefineTwelveZone"})},
      {"refine group Seven, upper zone", {{"ColorRefine", 6}, {"RefineSevenZone", 2}},
       plus({"RefineSevenSwatch", "RefineSevenSatHue", "RefineSevenSatWidth", "RefineSevenSatStrength",
             "RefineSevenHueHue", "RefineSevenHueWidth", "RefineSevenHueStrength", "RefineSevenChrHue",
             "RefineSevenChrWidth", "RefineSevenChrStrength", "RefineSevenVibHue", "RefineSevenVibWidth",
             "RefineSevenVibStrength", "RefineSevenZone", "RefineSevenZoneHigh", "RefineSevenZoneHighRange"})},
      {"knee curve", {{"ToneCurves", 3}},
       plus({"VozoKneeSwatch", "VozoKneeRGB", "VozoKneeRed", "VozoKneeGreen", "VozoKneeBlue"},
            {"VozoFilmicPivot", "VozoFilmicSlope"})},
      {"no curve", {{"ToneCurves", 0}}, plus({}, {"VozoFilmicPivot", "VozoFilmicSlope"})},
      {"display-referred input with the print stage on", {{"InputGamut", 27}, {"PrintDisplayBypass", 0}},
       plus({"ProcessLinear"}, {"HDRcomp"})},
      {"log input, print stage without a stock", {{"InputGamut", 2}, {"PrintDisplayBypass", 0}},
       plus({"ProcessLinear", "PrintProfile", "PrintBlackRGB", "PrintBlackRed", "PrintBlackGreen", "PrintBlackBlue",
             "PrinterLightsRGB", "PrinterLightRed", "PrinterLightGreen", "PrinterLightBlue", "OutputDisplayGamut"},
            {"HDRcomp"})},
      {"print stock with print bleach on an HDR display",
       {{"PrintDisplayBypass", 0}, {"PrintProfile", 1}, {"Bleach", 1}, {"OutputDisplayGamut", 7}},
       plus({"PrintProfile", "PrintCast", "PrintTintGtoM", "PrintTintRtoC", "PrintSaturation", "Bleach", "PrintBleach",
             "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue", "PrintFilmicPivot",
             "PrintFilmicSlope", "PrintBlackRGB", "PrintBlackRed", "PrintBlackGreen", "PrintBlackBlue",
             "PrinterLightsRGB", "PrinterLightRed", "PrinterLightGreen", "PrinterLightBlue", "OutputDisplayGamut",
             "PrintPeakBrightness"})},
  };
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case, so presets of one case can't reach the next. The instance is
    // declared after it and is therefore destroyed first.
    InProcessPlugin session;
    for (const auto& [name, value] : c.values) session.preset(name, value);
    OfxStatus status = kOfxStatFailed;
    auto instance = session.create(&status);
    ASSERT_EQ(status, kOfxStatOK);
    std::set<std::string> expected = withSchemaShown(c.shown);
    EXPECT_EQ(qv::test::shownParams(*instance), expected);
    expectOnlyShowing(*instance);
    expectEachReadOnce(*instance);
  }
}

// InputGamut 27 overrides a print stage the user had left on, in three places: the parameter, the
// visibility of its controls and the record.
TEST_F(Construction, DisplayReferredInputSwitchesThePrintStageOff) {
  plugin().preset("InputGamut", 27);
  plugin().preset("PrintDisplayBypass", 0);
  plugin().preset("PrintProfile", 2);
  auto instance = create();
  using W = std::pair<std::string, std::string>;
  // The empty block name shows that the bypass is written outside any edit block, between the two
  // values from the file.
  EXPECT_THAT(writes(*instance), ElementsAre(W{"GrainDepth", "GrainDepth"}, W{"PrintDisplayBypass", ""},
                                             W{"NatronGPU", "NatronGPU"}));
  EXPECT_EQ(instance->param("PrintDisplayBypass").staticValue(), std::vector<double>{1});
  for (const char* p : {"PrintProfile", "PrintCast", "PrintFilmicPivot", "OutputDisplayGamut", "PrintPeakBrightness"})
    EXPECT_EQ(instance->param(p).props().getInt(kOfxParamPropSecret), 1) << p;
  const qv::RenderSettings rs = recordCopy();
  EXPECT_EQ(rs.printBypass, true);
  // The stock preset to 2 must not reach the record once the stage is bypassed.
  EXPECT_EQ(rs.printProfile, 0);
}

// The parameter is in thousands of nits: 0.5 is kept as 500 for gamut 6, while gamut 0 puts it
// back to 0.1, or 100 nits, and hides it.
TEST_F(Construction, PeakBrightnessOutsideHdrIsReset) {
  for (int gamut : {0, 6}) {
    SCOPED_TRACE(gamut);
    InProcessPlugin session;
    session.preset("InputGamut", 2);
    session.preset("PrintDisplayBypass", 0);
    session.preset("OutputDisplayGamut", gamut);
    session.preset("PrintPeakBrightness", 0.5);
    auto instance = session.create();
    ASSERT_TRUE(instance);
    const bool hdr = gamut == 6;
    EXPECT_EQ(instance->param("PrintPeakBrightness").staticValue(), std::vector<double>{hdr ? 0.5 : 0.1});
    EXPECT_EQ(instance->param("PrintPeakBrightness").props().getInt(kOfxParamPropSecret), hdr ? 0 : 1);
    bool written = false;
    for (const auto& [name, block] : writes(*instance))
      if (name == "PrintPeakBrightness") {
        written = true;
        EXPECT_EQ(block, "");
      }
    // Gamut 6 must cause no write at all, not even one of the same value, so the log is checked
    // besides the value.
    EXPECT_EQ(written, !hdr);
    EXPECT_EQ(recordCopy().displayPeakNits, hdr ? 500.0f : 100.0f);
  }
}

// Sorts every field of the record into GPU values, the table pointer and other fields that lost
// their sentinel, then checks the total. A field newly written or no longer written changes the
// total even if no check names it.
TEST_F(Construction, RecordHoldsItsDefaultsAndNothingElse) {
  auto instance = create();
  ASSERT_TRUE(instance);
  const qv::RenderSettings rs = recordCopy();
  // Written by the GPU steps (one usable GPU: no second or third slot).
  std::map<std::string, double> gpu = {{"gpuSelection", 0}, {"grainDepth", 3}, {"gpuReady", 1},
                                       {"gpuPrimary", qv::GpuDeviceList()[0].cudaOrdinal},
                                       {"gpuCount", 1},      {"grainTableMask", 131071}};
  // Written from the default values and as constants.
  const std::set<std::string> derivedAndConstant = {
      "inputGamut", "hdrComp", "exposureMode", "exposureGain", "softClipActive", "inResolution", "outResolution",
      "enhanceMode", "enhanceSelection", "halationBypass", "pitchBypass", "grainBypass", "dispersionPattern",
      "vozoBypass", "refineActive", "cameraStock", "lableachBypass", "printBypass"};
  int written = 0;
  for (const qv::test::RecordField& f : qv::test::recordFields()) {
    const std::string name = f.name;
    if (gpu.count(name)) {
      // The expected grainTableMask of 131071 is 2^17 - 1, one less than the length of a plane at
      // the configured depth 3.
      EXPECT_EQ(qv::test::fieldValue(rs, f), gpu[name]) << name;
      ++written;
    } else if (name == "m_table") {
      // currentGrainTables() is read under the same guard as the record. The instance is still
      // alive, so the copied pointer and the current table must agree.
      std::lock_guard<std::mutex> lock(qv::gRenderGuard);
      EXPECT_EQ(rs.m_table, qv::currentGrainTables().table->data());
      ++written;
    } else if (!qv::test::holdsSentinel(rs, f)) {
      ++written;
    }
    if (derivedAndConstant.count(name)) EXPECT_FALSE(qv::test::holdsSentinel(rs, f)) << name;
  }
  // The derived values and constants themselves are checked field by field
  // in render_defaults_test; here their number: 18 derived, 396 constants.
  EXPECT_EQ(written, 6 + 1 + 18 + 396);
  EXPECT_FALSE(qv::test::holdsSentinel(rs, *qv::test::findField("refineNineZoneHighRange")));
  // Compared with float literals, since the double 0.838 is not equal to the float nearest to it.
  EXPECT_EQ(rs.vozoDmaxBlue, 0.838f);
  EXPECT_EQ(rs.refineNineZoneHighRange, 0.5f);
  // These belong to steps that default values or a single GPU don't reach. The cameraCast field,
  // for one, is written once a camera stock is chosen, as the exposure and cast test shows.
  for (const char* untouched : {"gpuSecond", "gpuThird", "componentCount", "grainPlanePositiveRed", "cameraCast",
                                "outputDisplayGamut", "displayPeakNits", "printProfile", "frameWidth"})
    EXPECT_TRUE(qv::test::holdsSentinel(rs, *qv::test::findField(untouched))) << untouched;
}

// The same Exposure of 0.1 gives a gain of 2.0 in mode 1 with the default input and 0.02 in mode 2
// with log input, so the gain can't be checked without the input gamut.
TEST_F(Construction, ExposureAndCastFromTheInstancesValues) {
  struct Case {
    std::map<std::string, double> values;
    float gain;
    int mode;
  };
  // The record is not refilled between these cases. Each expected gain differs from the one before
  // it, so a gain left over from the previous construction would fail.
  for (const Case& c : {Case{{{"Exposure", 0.1}}, 2.0f, 1}, Case{{{"Exposure", 0.1}, {"InputGamut", 2}}, 0.02f, 2},
                        Case{{{"InputGamut", 2}}, 0.0f, 2}}) {
    InProcessPlugin session;
    for (const auto& [name, value] : c.values) session.preset(name, value);
    auto instance = session.create();
    ASSERT_TRUE(instance);
    const qv::RenderSettings rs = recordCopy();
    EXPECT_EQ(rs.exposureGain, c.gain);
    EXPECT_EQ(rs.exposureMode, c.mode);
  }
  InProcessPlugin session;
  session.preset("CameraStock", 2);
  // A cast of 5504 is recorded as 56, though 5504 / 100 is 55.04: the step is neither a cut to the
  // whole number nor a rounding to the nearest.
  session.preset("CameraCast", 5504);
  auto instance = session.create();
  const qv::RenderSettings rs = recordCopy();
  EXPECT_EQ(rs.cameraCast, 56);
  EXPECT_EQ(rs.cameraCastActive, true);
}

// Values a host holds outside the schema (a project written by another
// tool, an expression) at construction: each is taken as a render takes it,
// at its range's end or, not finite, as the parameter's default, so that
// the record is the one the value taken gives. A cast of INT_MIN overflowed
// in the cast setting's arithmetic.
TEST_F(Construction, HostileValuesAreTakenAsTheSchemaTakesThem) {
  // A double holds both ends of the int range exactly, so the presets can carry them in the same
  // map as the other values.
  constexpr double kIntMin = std::numeric_limits<int>::min();
  constexpr double kIntMax = std::numeric_limits<int>::max();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The base values switch on the stage that reads the hostile one. Without a stock the cast would
  // not be recorded, and without gamut 6 the peak brightness would be reset before its range
  // mattered.
  const std::map<std::string, double> camera = {{"CameraStock", 3}};
  const std::map<std::string, double> print = {{"PrintDisplayBypass", 0}, {"PrintProfile", 1}};
  const std::map<std::string, double> hdr = {{"InputGamut", 2}, {"PrintDisplayBypass", 0}, {"OutputDisplayGamut", 6}};
  struct Case {
    const char* what;
    std::map<std::string, double> base;
    const char* param;
    double hostile;
    std::optional<double> taken;  // none: the parameter's default
    const char* field;            // a record field the value reaches
    double expected;
  };
  // Finite values go to the nearer end of the range: INT_MIN becomes a cast of 3000 and is
  // recorded as 30, and 1e30 becomes a peak of 1.0, recorded as 1000 nits. NaN and infinity have
  // no usable end and take the default.
  const Case cases[] = {
      {"the least camera cast", camera, "CameraCast", kIntMin, 3000, "cameraCast", 30},
      {"the greatest camera cast", camera, "CameraCast", kIntMax, 14000, "cameraCast", 140},
      {"the least print cast", print, "PrintCast", kIntMin, 3000, "printCast", 30},
      {"the greatest print cast", print, "PrintCast", kIntMax, 14000, "printCast", 140},
      {"a NaN exposure", {}, "Exposure", kNaN, std::nullopt, "exposureGain", 0},
      {"an infinite camera tint", camera, "CameraTintGtoM", kInf, std::nullopt, "cameraTintGtoM", 0},
      {"a print saturation of -1e30", print, "PrintSaturation", -1e30, 0.0, "printSaturation", 0},
      {"a peak brightness of 1e30", hdr, "PrintPeakBrightness", 1e30, 1.0, "displayPeakNits", 1000},
  };
  // Returns the record one construction leaves over fresh sentinels. Without the refill, a field
  // the second construction skips would keep the first one's value and the comparison would miss
  // it.
  auto constructWith = [this](const std::map<std::string, double>& values) {
    {
      // The lock ends with this inner block, because recordCopy() takes the same mutex later on
      // this thread and a std::mutex can't be locked twice.
      std::lock_guard<std::mutex> lock(qv::gRenderGuard);
      qv::test::fillWithSentinel(qv::gRenderSettings);
    }
    InProcessPlugin session;
    for (const auto& [name, value] : values) session.preset(name, value);
    OfxStatus status = kOfxStatFailed;
    auto instance = session.create(&status);
    EXPECT_EQ(status, kOfxStatOK);
    // The copy is made before the instance and the session are destroyed, so its values are those
    // construction left. Its table pointer must not be followed afterwards.
    return recordCopy();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, double> values = c.base;
    values[c.param] = c.hostile;
    const qv::RenderSettings hostile = constructWith(values);
    // With no value given, the comparison run uses the schema's default explicitly, so a changed
    // default needs no change to this line.
    values[c.param] = c.taken ? *c.taken : qv::schema::findParam(c.param)->defaultValue[0];
    const qv::RenderSettings taken = constructWith(values);
    EXPECT_EQ(qv::test::fieldValue(hostile, *qv::test::findField(c.field)), c.expected);
    for (const qv::test::RecordField& f : qv::test::recordFields()) {
      // The two records come from separate sessions, each with its own tables, so their addresses
      // may differ without meaning anything.
      if (f.kind == qv::test::FieldKind::Pointer) continue;
      // Compares field by field, which leaves out padding bytes, and by bytes, so that a NaN in
      // both records counts as equal and a difference in the sign of zero does not.
      EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&hostile) + f.offset,
                            reinterpret_cast<const char*>(&taken) + f.offset, f.size),
                0)
          << f.name << ": " << qv::test::fieldValue(hostile, f) << " where the value taken gives "
          << qv::test::fieldValue(taken, f);
    }
  }
}

// Tests both ends of the depth range, 0 and 7. There are six planes, each of
// grainTableLength(depth) floats, and the record's mask has to follow the same depth.
TEST_F(Construction, PlaneSizesFollowTheGrainDepth) {
  for (int depth : {0, 7}) {
    SCOPED_TRACE(depth);
    config_.write(0, depth);
    auto instance = create();
    ASSERT_TRUE(instance);
    EXPECT_EQ(livePinned(), 6);
    EXPECT_EQ(livePinnedBytes(), 6 * qv::grainTableLength(depth) * sizeof(float));
    EXPECT_EQ(recordCopy().grainTableMask, qv::grainTableMask(depth));
    EXPECT_EQ(recordCopy().gpuReady, 1);
    // Destroyed explicitly, so the count below is taken after the last user has gone and not at
    // the end of the loop body.
    EXPECT_EQ(instance->destroy(), kOfxStatOK);
    EXPECT_EQ(livePinned(), 0);
  }
}

// Construction itself still succeeds. The host gets a message naming the plane that failed, and
// the record says the GPU is not ready.
TEST_F(Construction, APlaneThatCannotBeHadLeavesTheGpuNotReadyAndNothingBehind) {
  // Loads the plugin before the failure is armed, so the count of three starts with the
  // construction.
  plugin();
  qv::cpu::failAllocation(3);
  auto instance = create();
  ASSERT_TRUE(instance);
  EXPECT_THAT(messages(), ElementsAre("Quorvelin : Insufficient RAM to allocate Green-P. PLACING QUORVELIN ON A NODE "
                                      "TREE / TIMELINE MAY CRASH NATRON. Instead, try reducing Film Grain Resolution "
                                      "through Quorvelin 'Manage' tab"));
  EXPECT_EQ(recordCopy().gpuReady, 0);
  // The two planes obtained before the third failed stay allocated until the instance is
  // destroyed.
  EXPECT_EQ(livePinned(), 2);
  EXPECT_EQ(instance->destroy(), kOfxStatOK);
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
}

// The planes are shared, so the count may never pass six however many instances are alive. Two are
// created for each one destroyed, which leaves ten alive after the loop.
TEST_F(Construction, TwentyInstancesLeaveOneSetOfPlanesAtMost) {
  config_.write(0, 5);
  std::vector<std::unique_ptr<Instance>> alive;
  for (int i = 0; i < 20; ++i) {
    alive.push_back(create());
    ASSERT_TRUE(alive.back());
    EXPECT_LE(livePinned(), 6);
    if (i % 2 == 1) alive.erase(alive.begin());  // destroy one, keep the other
  }
  // Many instances have gone by now, yet the planes must remain whole for those still alive. Only
  // clearing the rest frees them.
  EXPECT_EQ(livePinned(), 6);
  EXPECT_EQ(livePinnedBytes(), 6 * qv::grainTableLength(5) * sizeof(float));
  alive.clear();
  EXPECT_EQ(livePinned(), 0);
}

// Version 527.40 is just below the required 527.41. The GPU is marked not ready and gets no
// planes, but its slot, the count and the product table are filled in all the same.
TEST_F(Construction, AnOldDriverIsReportedAndTheSlotsAreStillAssigned) {
  qv::nvml::fake::Config old;
  old.driverVersion = "527.40";
  qv::nvml::fake::configure(old);
  qv::nvml::fake::resetCalls();
  auto instance = create();
  EXPECT_THAT(messages(), ElementsAre("Quorvelin : Requires nVidia Studio - or Game Ready - Driver ver. 527.41 (m, M), "
                                      "or higher. Unable to process Clips"));
  // NVML has to be shut down on the refusal path too, exactly once for the one construction.
  EXPECT_EQ(qv::nvml::fake::calls().shutdown, 1);
  const qv::RenderSettings rs = recordCopy();
  EXPECT_EQ(rs.gpuReady, 0);
  EXPECT_EQ(rs.gpuPrimary, qv::GpuDeviceList()[0].cudaOrdinal);
  EXPECT_EQ(rs.gpuCount, 1);
  EXPECT_EQ(livePinned(), 0) << "no planes for a GPU that is not ready";
  EXPECT_NE(rs.m_table, nullptr);
}

// A bad discovery status skips the driver check, so NVML is not initialised, and leaves the slot
// fields as they were.
TEST_F(Construction, AFailedDiscoveryIsReportedWithoutDriverCheckOrSlots) {
  // Loads the plugin while the status is still good, so only the construction meets the changed
  // one.
  plugin();
  qv::GpuDeviceStatus = qv::kGpuNoneUsable;
  qv::nvml::fake::resetCalls();
  auto instance = create();
  EXPECT_THAT(messages(), ElementsAre("Quorvelin : Quorvelin found all GPUs to have processing deficiencies. PLACING "
                                      "QUORVELIN ON A NODE TREE / TIMELINE MAY CRASH NATRON"));
  EXPECT_EQ(qv::nvml::fake::calls().init, 0);
  const qv::RenderSettings rs = recordCopy();
  EXPECT_EQ(rs.gpuReady, 0);
  for (const char* slot : {"gpuPrimary", "gpuSecond", "gpuThird", "gpuCount"})
    EXPECT_TRUE(qv::test::holdsSentinel(rs, *qv::test::findField(slot))) << slot;
  EXPECT_EQ(livePinned(), 0);
}

// Selection 2 means the 3rd GPU, and there is one. The file, the NatronGPU parameter and the
// record must all go back to 0, while the grain depth of 6 from the same file is kept.
TEST_F(Construction, ASelectionWithoutItsGpuIsRevertedEverywhere) {
  config_.write(2, 6);
  auto instance = create();
  EXPECT_THAT(messages(), ElementsAre("Quorvelin : 3rd GPU set in Quorvelin's list. Only 1st GPU available. Reverted "
                                      "to 1st GPU."));
  EXPECT_EQ(config_.contents(), ConfigFolder::text(0, 6));
  EXPECT_EQ(instance->param("NatronGPU").staticValue(), std::vector<double>{0});
  EXPECT_EQ(instance->param("GrainDepth").staticValue(), std::vector<double>{6});
  EXPECT_EQ(recordCopy().gpuSelection, 0);
}

TEST_F(Construction, ConfigurationMessagesComeFirst) {
  // Selection 9 lies outside the 0 to 3 the line allows, while the depth of 1 is valid. The file
  // is therefore rewritten with selection 0 and the same depth.
  config_.put("Natron GPU selection(0,1,2,3)----------|9\nFilm Grain Depth(0,1,2,3,4,5,6,7)------|1\n");
  qv::nvml::fake::Config old;
  old.driverVersion = "511.65";
  qv::nvml::fake::configure(old);
  auto instance = create();
  const std::vector<std::string> texts = messages();
  // Fatal, because the checks below index both texts.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[0], testing::StartsWith("Quorvelin : Invalid GPU set in "));
  // Driver 511.65 gets a different text from the one 527.40 gets, so this looks only for the part
  // that names the required version.
  EXPECT_THAT(texts[1], testing::HasSubstr("527.41 (M, m) or higher"));
  EXPECT_EQ(config_.contents(), ConfigFolder::text(0, 1));
}

// The host's own status must come back from creation unchanged, with no allocation left. The same
// plugin then has to construct normally, which shows that the failure left no state behind in it.
TEST_F(Construction, AHostFailureEndsConstructionAndLeavesNothing) {
  plugin().host().refuseCall("paramEditBegin", kOfxStatErrMemory);
  // Starts as success, so the error below can only have been set by the call.
  OfxStatus status = kOfxStatOK;
  EXPECT_EQ(plugin().create(&status), nullptr);
  EXPECT_EQ(status, kOfxStatErrMemory);
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  plugin().host().clearRefusals();
  auto instance = create();
  EXPECT_EQ(livePinned(), 6);
}

}  // namespace
