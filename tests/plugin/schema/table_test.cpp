// The parameter table against the effect's documented parameter set: counts,
// the group tree, the conventions every definition follows, texts that must
// reach the host verbatim, and the handle fetches drawn from the same table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dump.h"
#include "plugin/schema/gpu_choice.h"
#include "plugin/schema/handles.h"
#include "plugin/schema/names.h"
#include "plugin/schema/table.h"

namespace qv::schema {
namespace {

struct Counts {
  int doubles = 0, ints = 0, choices = 0, rgbs = 0, booleans = 0, buttons = 0, groups = 0;
  bool operator==(const Counts& o) const {
    return doubles == o.doubles && ints == o.ints && choices == o.choices && rgbs == o.rgbs &&
           booleans == o.booleans && buttons == o.buttons && groups == o.groups;
  }
  void add(Kind k) {
    switch (k) {
      case Kind::Double: ++doubles; break;
      case Kind::Int: ++ints; break;
      case Kind::Choice: ++choices; break;
      case Kind::RGB: ++rgbs; break;
      case Kind::Boolean: ++booleans; break;
      case Kind::PushButton: ++buttons; break;
      case Kind::Group: ++groups; break;
    }
  }
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{" << c.doubles << " doubles, " << c.ints << " ints, " << c.choices << " choices, "
            << c.rgbs << " rgb, " << c.booleans << " booleans, " << c.buttons << " buttons, "
            << c.groups << " groups}";
}

Counts countWhere(bool (*pred)(const Param&)) {
  Counts c;
  for (const Param& p : params())
    if (pred(p)) c.add(p.kind);
  return c;
}

const Param& param(const char* name) {
  const Param* p = findParam(name);
  if (!p) throw std::runtime_error(std::string("no parameter ") + name);
  return *p;
}

std::size_t optionCount(const Param& p) {
  return p.options.fromGpuList ? kGpuChoiceOptions : p.options.count;
}

TEST(SchemaTable, CountsByKind) {
  const Counts all = countWhere([](const Param&) { return true; });
  EXPECT_EQ(all, (Counts{522, 27, 30, 19, 11, 14, 22}));
  EXPECT_EQ(params().size(), 645u);

  std::size_t options = 0;
  for (const Param& p : params())
    if (p.kind == Kind::Choice) options += optionCount(p);
  EXPECT_EQ(options, 265u);
}

TEST(SchemaTable, CountsByVisibility) {
  const Counts shown = countWhere(
      [](const Param& p) { return p.kind != Kind::Group && p.visibility == Visibility::Shown; });
  const Counts hidden = countWhere([](const Param& p) { return p.visibility == Visibility::Hidden; });
  const Counts secret = countWhere([](const Param& p) { return p.visibility == Visibility::Secret; });
  EXPECT_EQ(shown, (Counts{61, 2, 11, 0, 6, 14, 0}));
  EXPECT_EQ(hidden, (Counts{291, 5, 19, 19, 5, 0, 0}));
  EXPECT_EQ(secret, (Counts{170, 20, 0, 0, 0, 0, 0}));
  for (const Param& p : params())
    if (p.visibility == Visibility::Secret) EXPECT_STREQ(p.parent, "PrintDisplay") << p.name;
}

TEST(SchemaTable, DirectMembersOfEachGroup) {
  std::map<std::string, Counts> members;
  for (const Param& p : params()) members[p.parent ? p.parent : "top level"].add(p.kind);
  const std::map<std::string, Counts> expected = {
      {"top level", {0, 0, 0, 0, 1, 2, 6}},      {"Input", {5, 0, 2, 0, 2, 0, 1}},
      {"Halation", {9, 0, 0, 0, 1, 1, 0}},       {"ResizeTextures", {7, 4, 3, 0, 0, 0, 1}},
      {"TexturePitch", {7, 0, 0, 0, 1, 1, 0}},   {"Vozo", {6, 0, 0, 0, 1, 1, 4}},
      {"Look", {2, 1, 1, 0, 0, 0, 2}},           {"Color", {60, 0, 5, 4, 0, 1, 1}},
      {"Refine", {176, 0, 12, 11, 0, 1, 0}},     {"Tone", {21, 0, 1, 4, 0, 1, 0}},
      {"Lab", {10, 1, 0, 0, 1, 1, 0}},           {"NegDmin", {3, 0, 0, 0, 0, 0, 0}},
      {"NegDmax", {3, 0, 0, 0, 0, 0, 0}},        {"Grain", {9, 0, 2, 0, 2, 1, 5}},
      {"Granularity", {3, 0, 0, 0, 0, 0, 0}},    {"Size", {3, 0, 0, 0, 0, 0, 0}},
      {"Softness", {3, 0, 0, 0, 0, 0, 0}},       {"Variance", {3, 0, 0, 0, 0, 0, 0}},
      {"Strength", {3, 0, 0, 0, 0, 0, 0}},       {"PrintDisplay", {183, 21, 2, 0, 2, 1, 2}},
      {"PrintBlackPoint", {3, 0, 0, 0, 0, 0, 0}}, {"PrintWhitePoint", {3, 0, 0, 0, 0, 0, 0}},
      {"Manage", {0, 0, 2, 0, 0, 3, 0}},
  };
  EXPECT_EQ(members.size(), expected.size());
  for (const auto& [group, counts] : expected) EXPECT_EQ(members[group], counts) << group;
}

TEST(SchemaTable, GroupTreeInDefinitionOrder) {
  struct G {
    const char *name, *label, *parent;
    bool open;
  };
  const std::vector<G> expected = {
      {"Input", "Input", nullptr, true},
      {"Halation", "Halation", "Input", false},
      {"ResizeTextures", "Resize | Textures", nullptr, false},
      {"TexturePitch", "Texture Pitch", "ResizeTextures", false},
      {"Vozo", "Vozo", nullptr, true},
      {"Look", "Look", "Vozo", true},
      {"Color", "Color", "Look", false},
      {"Refine", "Refine", "Color", false},
      {"Tone", "Tone", "Look", false},
      {"Lab", "Lab", "Vozo", false},
      {"NegDmin", "Dmin", "Vozo", false},
      {"NegDmax", "Dmax", "Vozo", false},
      {"Grain", "Grain", nullptr, false},
      {"Granularity", "Granularity", "Grain", false},
      {"Size", "Size", "Grain", false},
      {"Softness", "Softness", "Grain", false},
      {"Variance", "Variance", "Grain", false},
      {"Strength", "Strength", "Grain", false},
      {"PrintDisplay", "Print | Display", nullptr, true},
      {"PrintBlackPoint", "Black Point", "PrintDisplay", false},
      {"PrintWhitePoint", "White Point", "PrintDisplay", false},
      {"Manage", "Manage", nullptr, false},
  };
  std::vector<const Param*> groups;
  for (const Param& p : params())
    if (p.kind == Kind::Group) groups.push_back(&p);
  ASSERT_EQ(groups.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(groups[i]->name, expected[i].name);
    EXPECT_STREQ(groups[i]->label, expected[i].label);
    EXPECT_STREQ(groups[i]->parent ? groups[i]->parent : "", expected[i].parent ? expected[i].parent : "");
    EXPECT_EQ(groups[i]->open, expected[i].open);
    ASSERT_NE(groups[i]->hint, nullptr);
  }
}

TEST(SchemaTable, PageChildrenOrder) {
  const auto& all = params();
  ASSERT_EQ(all.size(), 645u);
  EXPECT_STREQ(all[0].name, "Input");
  EXPECT_STREQ(all[1].name, "InputGamut");
  EXPECT_STREQ(all[2].name, "ProcessLinear");
  EXPECT_STREQ(all[643].name, "About");
  EXPECT_STREQ(all[644].name, "SrcClipChanged");

  std::vector<std::string> topLevel;
  for (const Param& p : all)
    if (!p.parent) topLevel.push_back(p.name);
  EXPECT_EQ(topLevel, (std::vector<std::string>{"Input", "ResizeTextures", "Vozo", "Grain",
                                                "PrintDisplay", "LoadLooks", "SaveLooks", "Manage",
                                                "SrcClipChanged"}));

  // A group comes before its members; names are unique and no clip is a child.
  std::set<std::string> seen;
  for (const Param& p : all) {
    if (p.parent) EXPECT_TRUE(seen.count(p.parent)) << p.name;
    EXPECT_TRUE(seen.insert(p.name).second) << p.name;
  }
  EXPECT_FALSE(seen.count(kSourceClip));
  EXPECT_FALSE(seen.count(kOutputClip));
}

// Members that stand right after their closed channel group, in the enclosing group.
TEST(SchemaTable, MastersFollowTheirChannelGroups) {
  const auto& all = params();
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"NegDmin", "VozoDminRGB"},         {"NegDmax", "VozoDmaxRGB"},
      {"Granularity", "GranularityRGB"},  {"Size", "SizeRGB"},
      {"Softness", "SoftRGB"},            {"Variance", "VarianceRGB"},
      {"Strength", "StrengthRGB"},        {"PrintBlackPoint", "PrintBlackRGB"},
      {"PrintWhitePoint", "PrinterLightsRGB"},
  };
  for (const auto& [group, master] : cases) {
    const std::size_t g = static_cast<std::size_t>(findParam(group) - all.data());
    EXPECT_STREQ(all[g + 4].name, master);
    EXPECT_STREQ(all[g + 4].parent, findParam(group)->parent) << master;
    for (std::size_t i = g + 1; i < g + 4; ++i) EXPECT_STREQ(all[i].parent, group) << all[i].name;
  }
}

TEST(SchemaInvariants, IncrementTenthExactlyOnDegreeRanges) {
  int degrees = 0;
  for (const Param& p : params()) {
    if (p.kind != Kind::Double) {
      EXPECT_EQ(p.increment, 0.0) << p.name;
      continue;
    }
    const bool isDegrees = p.min == 0.0 && p.max == 360.0;
    degrees += isDegrees;
    if (isDegrees)
      EXPECT_EQ(p.increment, 0.1) << p.name;
    else
      EXPECT_EQ(p.increment, p.visibility == Visibility::Secret ? 0.0 : 0.001) << p.name;
  }
  EXPECT_EQ(degrees, 152);
}

TEST(SchemaInvariants, DigitsOnlyOnDoublesThatAreNotSecret) {
  for (const Param& p : params()) {
    const bool wanted = p.kind == Kind::Double && p.visibility != Visibility::Secret;
    EXPECT_EQ(p.digits, wanted ? 5 : 0) << p.name;
  }
}

TEST(SchemaInvariants, DisplayRangeEqualsRange) {
  for (const Param& p : params()) {
    const bool ranged = p.kind == Kind::Double || p.kind == Kind::Int;
    EXPECT_EQ(p.hasRange, ranged) << p.name;
    EXPECT_EQ(p.hasDisplayRange, ranged || p.kind == Kind::RGB) << p.name;
    if (ranged) {
      EXPECT_EQ(p.displayMin, p.min) << p.name;
      EXPECT_EQ(p.displayMax, p.max) << p.name;
      EXPECT_GE(p.defaultValue[0], p.min) << p.name;
      EXPECT_LE(p.defaultValue[0], p.max) << p.name;
    }
  }
}

TEST(SchemaInvariants, Animation) {
  std::set<std::string> off, hostDefaultValues;
  for (const Param& p : params()) {
    if (p.animation == Animation::Off) off.insert(p.name);
    if (p.holdsValue() && p.animation == Animation::HostDefault) {
      if (p.kind != Kind::Double && p.kind != Kind::Int) hostDefaultValues.insert(p.name);
    }
    if (p.kind == Kind::Double && p.animation == Animation::On)
      EXPECT_STREQ(p.name, "PrintPeakBrightness");
    if (!p.holdsValue()) EXPECT_EQ(p.animation, Animation::HostDefault) << p.name;
  }
  EXPECT_EQ(off, (std::set<std::string>{"GrainDepth", "NatronGPU", "SrcClipChanged"}));
  // Every other choice, boolean and RGB declares animation on, but ColorCorrection.
  EXPECT_EQ(hostDefaultValues, (std::set<std::string>{"ColorCorrection"}));
  EXPECT_EQ(param("PrintPeakBrightness").animation, Animation::On);
}

TEST(SchemaInvariants, EvaluateOnChangeOffOnlyOnSrcClipChanged) {
  for (const Param& p : params())
    EXPECT_EQ(p.evaluateOnChange, std::string(p.name) != "SrcClipChanged") << p.name;
}

TEST(SchemaInvariants, OneDividerAfterThePrintReset) {
  std::vector<std::string> dividers;
  for (const Param& p : params())
    if (p.dividerAfter) dividers.push_back(p.name);
  EXPECT_EQ(dividers, std::vector<std::string>{"ResetPrintDisplay"});
}

TEST(SchemaInvariants, LabelsAndHints) {
  for (const Param& p : params()) {
    if (std::string(p.name) == "SrcClipChanged") {
      EXPECT_EQ(p.label, nullptr);
      EXPECT_EQ(p.hint, nullptr);
      EXPECT_EQ(p.visibility, Visibility::Hidden);
      EXPECT_EQ(p.defaultValue[0], 0.0);
      continue;
    }
    ASSERT_NE(p.label, nullptr) << p.name;
    ASSERT_NE(p.hint, nullptr) << p.name;
    EXPECT_NE(*p.label, '\0') << p.name;
    EXPECT_NE(*p.hint, '\0') << p.name;
  }
}

// Texts that reach the host character for character: leading blanks, double
// blanks and misspellings are part of them.
TEST(SchemaTexts, SpotTextsVerbatim) {
  const auto option = [](const char* name, std::size_t k) { return param(name).options.items[k]; };
  struct Case {
    std::string what, actual, expected;
  };
  const std::vector<Case> cases = {
      {"InputGamut option 0 label", option("InputGamut", 0).label, "Linear Rec.709|sRGB"},
      {"InputGamut option 0 hint", option("InputGamut", 0).hint,
       " Scene Linear | VFX Gamut, Gamma 1.0, ITU-R BT.709 | sRGB Primaries, D65 White : x0.3127, "
       "y0.329"},
      {"InputGamut option 18 label", option("InputGamut", 18).label, "Sony, S-Log3.Venice.Cine"},
      {"InputGamut option 18 hint", option("InputGamut", 18).hint,
       " Scene-Referred,  Sony-Log3, Sony S-Gamut3.Venice.Cine Primaries, D65 White : x0.3127, "
       "y0.329"},
      {"InputGamut option 48 label", option("InputGamut", 48).label, "BMD, Film Gen 5"},
      {"InputGamut option 48 hint", option("InputGamut", 48).hint,
       " Scene-Referred, Blackmagic Film Generation 5 Log, Blackmagic Wide Gamut Gen 4|5 "
       "Primaries, D65 White : x0.312717, y0.3290312"},
      {"Input hint", param("Input").hint,
       "Select Input Colorspace & Gamut, Adjust Exposure, HDR Comp, Linear Processing, Halation, "
       "SoftClips "},
      {"SoftClips hint", param("SoftClips").hint,
       "Soft Clipping, Hard Clipping, or no Clipping. Use to restrict Input Clip's data range"},
      {"SoftClips option 1", option("SoftClips", 1).hint,
       " Shoulder compression. Ceiling Compression Threshold, and Highlight Roll-off recovery"},
      {"HalationBreadth hint", param("HalationBreadth").hint,
       "Reduce or Expand the Halation Field.Default : 0.25"},
      {"LabSilverBlue hint", param("LabSilverBlue").hint,
       "Blue SilveBr Halide Spectral Sensitivity. Weak (0) to Strong (1). For Regular Sensitivity, "
       "set to Default : 0.5"},
      {"SaturationRed hint", param("SaturationRed").hint,
       "Red Saturation compresssion or expansion. To Bypass, set to Default : 0.5"},
      {"DispersionPattern option 3", option("DispersionPattern", 3).hint,
       " Grain Dispersion Pattern : Uniform Monochromatic, or Uniform Color.  When any R,G,B "
       "channel is offest from another, Uniform Mono turns into Uniform Color"},
      {"OutputDisplayGamut option 11", option("OutputDisplayGamut", 11).hint, "SDR,  100 Nits"},
      {"RefineFiveZone label", param("RefineFiveZone").label, "Custom-Five Zone"},
      {"RefineFiveZone hint", param("RefineFiveZone").hint,
       "Custom-Five Extraction Zones based on pixel intensities"},
      {"RefineThreeZone label", param("RefineThreeZone").label, "Custom-Three Zones"},
      {"RefineThreeZone hint", param("RefineThreeZone").hint,
       " Custom-Three Extraction Zone based on pixel intensities"},
      {"RefineTwelveZone option 2", option("RefineTwelveZone", 2).hint,
       " Custom-Twelve Upper Intensities Extraction Zone"},
      {"RefineSevenSwatch label", param("RefineSevenSwatch").label, "Custom-Seven"},
      {"GranularityRed hint", param("GranularityRed").hint,
       " Red Grain Granularity. Coarse-grained (lower value = Faster throughput), to Fine-Grained "
       "(higher value = Slower throughput)"},
      {"SizeGreen hint", param("SizeGreen").hint,
       " Green Grain Size. Small (0.01) to Large (50). To bypass Green Grain, set Green Size - or "
       "Green Strength - or to 0"},
      {"StrengthRGB hint", param("StrengthRGB").hint,
       " RGB Grain Strength. None (0) to Most (10). To bypass RGB Grain, set Strength - or Size - "
       "to 0"},
      {"PrintHueZoneHigh hint", param("PrintHueZoneHigh").hint,
       "Hue high Range Intensity Level. To bypass the Upper Intensities Range, set default : 0.5"},
      {"PrintSatZoneLow hint", param("PrintSatZoneLow").hint,
       "Saturation low-Range Intensity Level. To bypass the Lower Intensities Range, set to 0.5"},
      {"PrintRefineSevenSatHue hint", param("PrintRefineSevenSatHue").hint,
       "Custom-Seven Saturation Hue Center, in degrees"},
      {"PrintRefineFiveZone label", param("PrintRefineFiveZone").label, "PrintRefineFiveZone"},
      {"PrintRefineFiveZone hint", param("PrintRefineFiveZone").hint, "Print Custom-FiveZone"},
      {"PrintVibZone hint", param("PrintVibZone").hint, "Print Vib Zone"},
      {"PrintCurveHighlightPivot label", param("PrintCurveHighlightPivot").label, "Pivot"},
      {"PrintCurveShadow hint", param("PrintCurveShadow").hint,
       "Toe RGB Roll-off (compress), or roll-up (expand). To Bypass, set to Default : 0.0"},
      {"PrintBleach hint", param("PrintBleach").hint,
       "RGB Lower to higher Silver Retention. Default : Changes with Print Stock : 0.0"},
      {"PrinterLightRed hint", param("PrinterLightRed").hint,
       "Red White Point on Film Print. Dark (0.0) to Light (1.0). Default : Changes with Print "
       "Stock"},
      {"ResetPrintDisplay label", param("ResetPrintDisplay").label, "Print | Display Reset"},
      {"GrainDepth option 3", option("GrainDepth", 3).hint,
       " Film Grain precision of 16 bits per Color | Monochromatic | Luminance Channel - Default"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The print-stock state copies the camera texts it mirrors; only the
// visibility and the digits and increments that follow from it differ.
TEST(SchemaTexts, PrintStateMirrorsCameraDefinitions) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"PrintSaturationRed", "SaturationRed"},
      {"PrintHueCustomWidth", "HueCustomWidth"},
      {"PrintChrZoneLowRange", "ChrZoneLowRange"},
      {"PrintVibranceCustomStrength", "VibranceCustomStrength"},
      {"PrintRefineTwoSatHue", "RefineTwoSatHue"},
      {"PrintRefineSevenZoneHigh", "RefineSevenZoneHigh"},
      {"PrintCurveShadowPivot", "VozoToePivot"},
      {"PrintCurveMidtone", "VozoKneeRGB"},
      {"PrintCurveHighlightRed", "VozoShoulderRed"},
  };
  for (const auto& [print, camera] : cases) {
    SCOPED_TRACE(print);
    const Param& p = param(print);
    const Param& c = param(camera);
    EXPECT_STREQ(p.label, c.label);
    EXPECT_STREQ(p.hint, c.hint);
    EXPECT_EQ(p.defaultValue[0], c.defaultValue[0]);
    EXPECT_EQ(p.min, c.min);
    EXPECT_EQ(p.max, c.max);
    EXPECT_EQ(p.visibility, Visibility::Secret);
    EXPECT_EQ(c.visibility, Visibility::Hidden);
    EXPECT_EQ(p.digits, 0);
    EXPECT_STREQ(p.parent, "PrintDisplay");
  }
}

// The handles are declared and fetched from the table: each value-carrying
// parameter once, by its own name and kind, in definition order.
struct FakeApi {
  struct DoubleParam {};
  struct IntParam {};
  struct ChoiceParam {};
  struct RGBParam {};
  struct BooleanParam {};
};

struct FakeParamSet {
  std::vector<std::pair<Kind, std::string>> fetched;
  std::map<std::string, int> ids;
  std::vector<FakeApi::DoubleParam> doubles = std::vector<FakeApi::DoubleParam>(700);
  FakeApi::IntParam anInt;
  FakeApi::ChoiceParam aChoice;
  FakeApi::RGBParam anRgb;
  FakeApi::BooleanParam aBoolean;

  FakeApi::DoubleParam* fetchDoubleParam(const char* n) {
    fetched.emplace_back(Kind::Double, n);
    return &doubles[fetched.size()];
  }
  FakeApi::IntParam* fetchIntParam(const char* n) { return note(Kind::Int, n, &anInt); }
  FakeApi::ChoiceParam* fetchChoiceParam(const char* n) { return note(Kind::Choice, n, &aChoice); }
  FakeApi::RGBParam* fetchRGBParam(const char* n) { return note(Kind::RGB, n, &anRgb); }
  FakeApi::BooleanParam* fetchBooleanParam(const char* n) { return note(Kind::Boolean, n, &aBoolean); }

  template <class T>
  T* note(Kind k, const char* n, T* handle) {
    fetched.emplace_back(k, n);
    return handle;
  }
};

TEST(SchemaHandles, FetchedByTheDescribedNameAndKind) {
  FakeParamSet set;
  ParamHandles<FakeApi> handles;
  std::vector<std::string> after;
  handles.fetchParams(set, [&](const char* n) { after.emplace_back(n); });

  std::vector<std::pair<Kind, std::string>> expected;
  for (const Param& p : params())
    if (p.holdsValue()) expected.emplace_back(p.kind, p.name);
  EXPECT_EQ(expected.size(), 609u);
  EXPECT_EQ(set.fetched, expected);
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], expected[i].second);

  // The fake hands out the double at the position of the fetch (counted from 1).
  const auto doubleAt = [&](const char* n) {
    const auto it = std::find(expected.begin(), expected.end(), std::make_pair(Kind::Double, std::string(n)));
    return &set.doubles[static_cast<std::size_t>(it - expected.begin()) + 1];
  };
  EXPECT_EQ(handles.m_Exposure, doubleAt("Exposure"));
  EXPECT_EQ(handles.m_PrintRefineSevenZoneHigh, doubleAt("PrintRefineSevenZoneHigh"));
  EXPECT_EQ(handles.m_PrintCurveHighlight, doubleAt("PrintCurveHighlight"));
  EXPECT_EQ(handles.m_LableachBypass, &set.aBoolean);
  EXPECT_EQ(handles.m_GrainDepth, &set.aChoice);
  EXPECT_EQ(handles.m_SourceWidth, &set.anInt);
  EXPECT_EQ(handles.m_RefineTwelveSwatch, &set.anRgb);
}

TEST(SchemaHandles, NameConstants) {
  static_assert(std::string_view(name::LableachBypass) == "LableachBypass");
  static_assert(std::string_view(name::ClearHalation) == "ClearHalation");
  for (const char* n : {name::InputGamut, name::Manage, name::ResetPrintDisplay, name::SrcClipChanged,
                        name::PrintCurveHighlight, name::RefineTwelveZoneHigh})
    EXPECT_NE(findParam(n), nullptr) << n;
}

// The whole schema against the committed golden file. After an intended change
// run the test with QUORVELIN_UPDATE_GOLDEN=1 to rewrite the file, and review
// the difference.
TEST(SchemaGolden, MatchesCommittedDump) {
  const std::string dump = test::dumpSchema(params(), gpuOptions(GpuDeviceInfoList{}));
  if (const char* update = std::getenv("QUORVELIN_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(QV_SCHEMA_GOLDEN, std::ios::binary) << dump;
    GTEST_SKIP() << "rewrote " << QV_SCHEMA_GOLDEN;
  }
  std::ifstream in(QV_SCHEMA_GOLDEN, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << QV_SCHEMA_GOLDEN;
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() == dump) return;
  std::istringstream a(golden.str()), b(dump);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    if (!ga || !gb || la != lb) {
      ADD_FAILURE() << "schema differs from " << QV_SCHEMA_GOLDEN << " at line " << line
                    << "\n  golden: " << (ga ? la : "<end>") << "\n  schema: " << (gb ? lb : "<end>");
      break;
    }
  }
}

}  // namespace
}  // namespace qv::schema
