// The record's state after construction: the settings derived from the
// instance's values and the constant defaults, written over a record filled
// with a sentinel so that every field a rule should leave alone is seen to
// keep it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "plugin/settings/RenderDefaults.h"
#include "tests/plugin/instance/record_fields.h"

namespace {

using qv::InitialParamValues;
using qv::RenderSettings;
using qv::test::fieldValue;
using qv::test::findField;
using qv::test::holdsSentinel;
using qv::test::recordFields;
using Values = std::map<std::string, double>;

const std::vector<std::string> kRefineGroups = {"Two",   "Three", "Four", "Five",   "Six",   "Seven",
                                                "Eight", "Nine",  "Ten",  "Eleven", "Twelve"};

// The constants of construction's last step, written out from the field
// names (not from the code that writes them).
Values constantDefaults(bool processLinear, bool grainLinear) {
  Values e = {
      {"processLinear", processLinear}, {"grainLinear", grainLinear},
      {"cameraHighlightsCeiling", 1.0f}, {"cameraHighlightsRecover", 0.0f},
      {"cameraShadowsCeiling", 0.0f}, {"cameraShadowsRecover", 0.0f},
      {"sopranoPitch", 1.0f}, {"mezzoSopranoPitch", 1.0f}, {"altoPitch", 1.0f}, {"tenorPitch", 1.0f},
      {"baritonePitch", 1.0f}, {"bassPitch", 1.0f}, {"ensemblePitch", 1.0f},
      {"vozoMidGrey", 0.458984375}, {"printMidGrey", 0.458984375},
      {"labPullPush", 0.5f}, {"labDevelop", 0.9f}, {"labAgitate", 1}, {"labReplenish", 1.0f},
      {"labSpectrumBand", 0.5f}, {"labDiffuseMidHiActive", 1}, {"labDiffuseLoMid", 1.0f},
      {"labSilverRed", 0.5f}, {"labSilverGreen", 0.5f}, {"labSilverBlue", 0.5f},
      {"filmAreaScale", 864.0f},
      {"vozoSoftClipActive", 0}, {"vozoHighlightCeiling", 1.0f}, {"vozoHighlightCompress", 0.0f},
      {"vozoShadowFloor", 0.0f}, {"vozoShadowExpand", 0.0f},
      {"vozoDminRed", 0.584f}, {"vozoDminGreen", 0.584f}, {"vozoDminBlue", 0.584f},
      {"vozoDmaxRed", 0.838f}, {"vozoDmaxGreen", 0.838f}, {"vozoDmaxBlue", 0.838f},
      {"vozoCurvesActive", 0}, {"labBleachPivot", 0.3f},
      {"labBleachRed", 0.0f}, {"labBleachGreen", 0.0f}, {"labBleachBlue", 0.0f},
      {"vozoToePivot", 0.669f}, {"vozoToeRed", 0.02f}, {"vozoToeGreen", 0.02f}, {"vozoToeBlue", 0.02f},
      {"vozoKneeRed", -0.093f}, {"vozoKneeGreen", -0.093f}, {"vozoKneeBlue", -0.093f},
      {"vozoShoulderPivot", 0.334f},
      {"vozoShoulderRed", 0.145f}, {"vozoShoulderGreen", 0.145f}, {"vozoShoulderBlue", 0.145f},
      {"vozoFilmicPivot", 0.0f}, {"vozoFilmicSlope", 0.014f},
      {"halationBreadth", 0.25f}, {"halationSaturation", 1.0f}, {"halationCyanRed", 1.0f},
      {"halationMagentaGreen", 0.15f}, {"halationYellowBlue", 0.07f},
      {"halationBlendR", 0.3f}, {"halationBlendG", 0.3f}, {"halationBlendB", 0.3f},
      {"printBlackRed", 0.141f}, {"printBlackGreen", 0.141f}, {"printBlackBlue", 0.141f},
      {"printerLightRed", 0.909f}, {"printerLightGreen", 0.909f}, {"printerLightBlue", 0.909f},
      {"printFilmicPivot", 0.0f}, {"printFilmicSlope", 0.0f},
  };
  struct Block {
    std::string full, brief;
    float sector, strength;
  };
  for (const Block& b : {Block{"saturation", "sat", 1.0f, 1.0f}, Block{"hue", "hue", 0.0f, 0.5f},
                         Block{"chroma", "chr", 0.0f, 0.5f}, Block{"vibrance", "vib", 0.0f, 0.5f}}) {
    e[b.full + "Active"] = 0;
    for (const char* sector : {"Red", "Magenta", "Blue", "Cyan", "Green", "Yellow"}) e[b.full + sector] = b.sector;
    e[b.full + "Strength"] = b.strength;
    e[b.full + "CustomActive"] = 0;
    e[b.full + "CustomHue"] = 180.0f;
    e[b.full + "CustomWidth"] = 60.0f;
    e[b.full + "CustomStrength"] = b.strength;
    e[b.brief + "ZoneMode"] = 0;
    e[b.brief + "ZoneBoth"] = 0;
    for (const char* zone : {"ZoneLow", "ZoneLowRange", "ZoneHigh", "ZoneHighRange"}) e[b.brief + zone] = 0.5f;
  }
  for (const std::string& k : kRefineGroups) {
    const std::string g = "refine" + k;
    e[g + "Active"] = 0;
    for (const char* a : {"Sat", "Hue", "Chr", "Vib"}) {
      e[g + a + "Hue"] = 180.0f;
      e[g + a + "Width"] = 60.0f;
      e[g + a + "Active"] = 0;
    }
    e[g + "SatStrength"] = 1.0f;
    e[g + "HueStrength"] = e[g + "ChrStrength"] = e[g + "VibStrength"] = 0.5f;
    e[g + "ZoneMode"] = 0;
    e[g + "ZoneBoth"] = 0;
    for (const char* zone : {"ZoneLow", "ZoneLowRange", "ZoneHigh", "ZoneHighRange"}) e[g + zone] = 0.5f;
  }
  return e;
}

// The values a new instance reads when every parameter holds its default.
InitialParamValues defaultValues() {
  InitialParamValues v;
  v.inputGamut = 0;
  v.halationBypass = v.pitchBypass = v.grainBypass = v.vozoBypass = true;
  v.printDisplayBypass = true;
  return v;
}

// What the derived settings hold for those values.
Values derivedFromDefaults() {
  return {{"inputGamut", 0},      {"hdrComp", 0},         {"exposureMode", 1},     {"exposureGain", 0.0f},
          {"softClipActive", 0},  {"inResolution", 0},    {"outResolution", 0},    {"enhanceMode", 0},
          {"enhanceSelection", 0}, {"halationBypass", 1}, {"pitchBypass", 1},      {"grainBypass", 1},
          {"dispersionPattern", 0}, {"vozoBypass", 1},    {"refineActive", 0},     {"cameraStock", 0},
          {"lableachBypass", 0},  {"printBypass", 1}};
}

RenderSettings sentinelRecord() {
  RenderSettings rs;
  qv::test::fillWithSentinel(rs);
  return rs;
}

// Every field named in `expected` holds its value; every other field holds
// the sentinel.
void expectExactly(const RenderSettings& rs, const Values& expected) {
  for (const auto& [name, value] : expected) ASSERT_NE(findField(name), nullptr) << name;
  for (const qv::test::RecordField& f : recordFields()) {
    auto it = expected.find(f.name);
    if (it == expected.end())
      EXPECT_TRUE(holdsSentinel(rs, f)) << f.name << " was written";
    else
      EXPECT_EQ(fieldValue(rs, f), it->second) << f.name;
  }
}

TEST(RenderRecord, ListsEveryFieldOnceInItsOrder) {
  const auto& fields = recordFields();
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(++seen[fields[i].name], 1) << fields[i].name;
    if (i > 0) EXPECT_GT(fields[i].offset, fields[i - 1].offset) << fields[i].name;
  }
  EXPECT_EQ(fields.size(), 758u);
  EXPECT_STREQ(fields.front().name, "inputGamut");
  EXPECT_STREQ(fields.back().name, "displayPeakNits");
}

TEST(RenderDefaults, ConstructionWithDefaultValuesWritesExactlyItsFields) {
  for (bool processLinear : {false, true}) {
    RenderSettings rs = sentinelRecord();
    qv::writeInitialSettings(rs, defaultValues());
    qv::writeConstantDefaults(rs, processLinear, !processLinear);
    Values expected = constantDefaults(processLinear, !processLinear);
    for (const auto& [name, value] : derivedFromDefaults()) expected[name] = value;
    expectExactly(rs, expected);
  }
}

TEST(RenderDefaults, ConstantsOverwriteWhateverEarlierRendersLeft) {
  RenderSettings rs = sentinelRecord();
  rs.vozoDmaxBlue = 1.9f;
  rs.refineNineZoneHighRange = 7.0f;
  rs.saturationStrength = 0.0f;
  qv::writeConstantDefaults(rs, false, false);
  EXPECT_EQ(rs.vozoDmaxBlue, 0.838f);
  EXPECT_EQ(rs.refineNineZoneHighRange, 0.5f);
  EXPECT_EQ(rs.saturationStrength, 1.0f);
}

// Defined for every int: the int's ends give settings without overflow.
TEST(RenderDefaults, CastSettingTakesTheIntegerPart) {
  const int least = std::numeric_limits<int>::min(), greatest = std::numeric_limits<int>::max();
  for (auto [cast, setting] : std::vector<std::pair<int, int>>{
           {5504, 56}, {5500, 55}, {6500, 65}, {6505, 66}, {3000, 30}, {14000, 140}, {3004, 31},
           {least, -21474835}, {greatest, 21474837}})
    EXPECT_EQ(qv::castSetting(cast), setting) << cast;
}

// A change from the default values, the fields it must write with their
// values, and fields it must leave alone.
struct DerivedCase {
  const char* what;
  void (*change)(InitialParamValues&);
  Values written;
  std::vector<std::string> untouched;
};

TEST(RenderDefaults, DerivedSettingsFollowTheirConditions) {
  const std::vector<std::string> printFields = {"printProfile",    "printBleach",   "printCastActive",
                                                "printCast",       "printTintGtoM", "printTintRtoC",
                                                "printSaturation", "outputDisplayGamut", "displayPeakNits"};
  const std::vector<DerivedCase> cases = {
      {"linear exposure", [](InitialParamValues& v) { v.exposure = 0.1; },
       {{"exposureGain", 2.0f}, {"exposureMode", 1}}, {}},
      {"log exposure", [](InitialParamValues& v) { v.inputGamut = 2; v.exposure = 0.1; },
       {{"exposureGain", float(0.1 * 0.2)}, {"exposureMode", 2}, {"hdrComp", 0}}, {}},
      {"gamma exposure", [](InitialParamValues& v) { v.inputGamut = 27; v.exposure = -0.2; },
       {{"exposureGain", 0.5f}, {"exposureMode", 1}}, {}},
      {"no exposure on a log input", [](InitialParamValues& v) { v.inputGamut = 7; },
       {{"exposureGain", 0.0f}, {"exposureMode", 2}}, {}},
      {"linear input with HDR compensation", [](InitialParamValues& v) { v.inputGamut = 30; v.hdrComp = true; },
       {{"hdrComp", 1}, {"inputGamut", 30}}, {}},
      {"gamma input ignores HDR compensation", [](InitialParamValues& v) { v.inputGamut = 1; v.hdrComp = true; },
       {{"hdrComp", 0}}, {}},
      {"camera cast 5504",
       [](InitialParamValues& v) { v.cameraStock = 2; v.cameraCast = 5504; v.cameraTintGtoM = 0.5; v.cameraTintRtoC = -1.0; },
       {{"cameraStock", 2}, {"cameraCast", 56}, {"cameraCastActive", 1}, {"cameraTintGtoM", float(0.5 * 0.4)},
        {"cameraTintRtoC", float(-1.0 * 0.4)}}, {}},
      {"neutral camera cast", [](InitialParamValues& v) { v.cameraStock = 2; },
       {{"cameraCastActive", 0}, {"cameraTintGtoM", 0.0f}, {"cameraTintRtoC", 0.0f}}, {"cameraCast"}},
      {"no camera stock", [](InitialParamValues& v) { v.cameraCast = 5504; v.cameraTintGtoM = 1.0; },
       {{"cameraStock", 0}}, {"cameraCast", "cameraCastActive", "cameraTintGtoM", "cameraTintRtoC"}},
      {"highlight clip at its neutral ceiling", [](InitialParamValues& v) { v.softClips = 1; },
       {{"softClipActive", 0}}, {}},
      {"highlight clip", [](InitialParamValues& v) { v.softClips = 1; v.cameraHighlightsCeiling = 0.5; },
       {{"softClipActive", 1}}, {}},
      {"shadow clip", [](InitialParamValues& v) { v.softClips = 2; v.cameraShadowsCeiling = 0.2; },
       {{"softClipActive", 1}}, {}},
      {"details only", [](InitialParamValues& v) { v.spatialEnhancer = 2; },
       {{"enhanceMode", 2}, {"enhanceSelection", 2}}, {}},
      {"textures and details wins", [](InitialParamValues& v) { v.spatialEnhancement = 1; v.spatialEnhancer = 2; },
       {{"enhanceMode", 1}, {"enhanceSelection", 1}}, {}},
      {"refine group", [](InitialParamValues& v) { v.colorRefine = 11; }, {{"refineActive", 1}}, {}},
      {"print stage bypassed", [](InitialParamValues& v) { v.lableachBypass = true; },
       {{"printBypass", 1}, {"lableachBypass", 1}}, printFields},
      {"display-referred input switches the print stage off",
       [](InitialParamValues& v) { v.inputGamut = 27; v.printDisplayBypass = false; v.printProfile = 3; },
       {{"printBypass", 1}, {"printProfile", 0}, {"printBleach", 0}, {"lableachBypass", 0}},
       {"printCastActive", "printCast", "printTintGtoM", "printTintRtoC", "printSaturation", "outputDisplayGamut",
        "displayPeakNits"}},
      {"print stage without a stock",
       [](InitialParamValues& v) { v.inputGamut = 2; v.printDisplayBypass = false; },
       {{"printBypass", 0}, {"printProfile", 0}, {"lableachBypass", 0}, {"outputDisplayGamut", 0},
        {"displayPeakNits", 100.0f}},
       {"printBleach", "printCastActive", "printCast", "printTintGtoM", "printTintRtoC", "printSaturation"}},
      {"print stock, HDR display at zero brightness",
       [](InitialParamValues& v) {
         v.inputGamut = 2; v.printDisplayBypass = false; v.printProfile = 2; v.printCast = 5500;
         v.printTintGtoM = 1.0; v.printTintRtoC = 0.5; v.printSaturation = 0.25; v.outputDisplayGamut = 6;
         v.printPeakBrightness = 0.0;
       },
       {{"printBypass", 0}, {"printProfile", 2}, {"printCastActive", 1}, {"printCast", 55},
        {"printTintGtoM", float(1.0 * 0.6)}, {"printTintRtoC", float(0.5 * 0.6)}, {"printSaturation", 0.25f},
        {"printBleach", 0}, {"outputDisplayGamut", 6}, {"displayPeakNits", 1.0f}},
       {"lableachBypass"}},
      {"print stock with print bleach, HDR brightness 0.203",
       [](InitialParamValues& v) {
         v.inputGamut = 2; v.printDisplayBypass = false; v.printProfile = 1; v.bleach = true;
         v.outputDisplayGamut = 14; v.printPeakBrightness = 0.203;
       },
       {{"printCastActive", 0}, {"printBleach", 1}, {"lableachBypass", 0}, {"displayPeakNits", 203.0f}},
       {"printCast"}},
      {"print stock with lab bleach bypass",
       [](InitialParamValues& v) {
         v.inputGamut = 2; v.printDisplayBypass = false; v.printProfile = 1; v.lableachBypass = true;
         v.bleach = true; v.outputDisplayGamut = 3;
       },
       {{"printBleach", 0}, {"lableachBypass", 1}, {"displayPeakNits", 100.0f}}, {}},
  };
  for (const DerivedCase& c : cases) {
    SCOPED_TRACE(c.what);
    InitialParamValues v = defaultValues();
    c.change(v);
    RenderSettings rs = sentinelRecord();
    qv::writeInitialSettings(rs, v);
    for (const auto& [name, value] : c.written) {
      const auto* f = findField(name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_FALSE(holdsSentinel(rs, *f)) << name << " not written";
      EXPECT_EQ(fieldValue(rs, *f), value) << name;
    }
    for (const std::string& name : c.untouched) {
      const auto* f = findField(name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_TRUE(holdsSentinel(rs, *f)) << name << " was written";
    }
  }
}

}  // namespace
