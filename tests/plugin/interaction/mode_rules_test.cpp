// The mode reactions through the test host: which controls the input, the
// linear-light switches, the soft clip, the two enhancers, the grain pattern
// and the negative's bypass offer, in which order, and the few values they
// write.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "plugin/interaction/ModeRules.h"
#include "plugin/settings/InputClasses.h"
#include "tests/plugin/interaction/camera_stocks.h"

namespace {

using qv::test::kChanged;
using qv::test::Lines;

// Puts one verb in front of several control names, in the order given: each("hide", {"HDRcomp"})
// gives "hide HDRcomp". The lines have the form calls() reports, so an expected list can be
// compared with the log directly.
Lines each(const char* verb, std::initializer_list<const char*> names) {
  Lines out;
  for (const char* n : names) out.push_back(std::string(verb) + " " + n);
  return out;
}
// Joins two call lists, left before right. The order is part of what the tests check, so swapping
// operands changes the expectation. The left list is taken by value, which leaves shared constants
// such as kLogInput unchanged.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The print and display controls by set, spelt out here apart from the
// plug-in's table.
#define LOOK "PrintCast", "PrintTintGtoM", "PrintTintRtoC", "PrintSaturation"
// The sliders only. The "Bleach" switch stays out because it can be shown while they are hidden,
// as when the print bleach is off.
#define BLEACH "PrintBleach", "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue"
// Kept apart from the look controls because its place moves: shown, it comes after the bleach
// sliders; without a print stock it is hidden before the "Bleach" switch.
#define FILMIC "PrintFilmicPivot", "PrintFilmicSlope"
// A set of its own because these stay on offer without a print stock, when the look, bleach and
// filmic controls are hidden.
#define POINTS                                                                                              \
  "PrintBlackRGB", "PrintBlackRed", "PrintBlackGreen", "PrintBlackBlue", "PrinterLightsRGB", "PrinterLightRed", \
      "PrinterLightGreen", "PrinterLightBlue"

using Values = std::map<std::string, double>;

// One user edit with the state it starts from and what it must cause. Several cases run on one
// instance, so a value missing from `before` is whatever the earlier cases left.
struct Case {
  const char* what;
  const char* edited;
  double value;
  // Being a map, this is applied in name order, not in the order written in the case.
  Values before;
  // The complete log in order, not a selection: an empty list demands that the edit shows, hides
  // and writes nothing.
  Lines calls;
  // Only the controls named here are checked; an empty map checks no values.
  Values after;
};

class ModeRules : public qv::test::CameraStockInstance {
 protected:
  // Prepares the state, makes the edit, then compares calls, values and nesting depth. A failed
  // ASSERT leaves only this function, so the calling loop still goes on to the next case.
  void run(const Case& c) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, v] : c.before) set(name, v);
    // Reset after the preparation and before the edit, since this is a running maximum: a 2 left
    // by a case that writes would fail a following case that expects 1.
    instance().maxChangedDepth = 0;
    ASSERT_EQ(userEdit(c.edited, c.value), kChanged);
    EXPECT_EQ(calls(), c.calls);
    for (const auto& [name, v] : c.after) EXPECT_EQ(number(name), v) << name;
    // A write comes back as the plug-in's own edit, which starts nothing
    // (the calls above end with the reaction's own).
    const bool writes = std::any_of(c.calls.begin(), c.calls.end(),
                                    [](const std::string& l) { return l.rfind("set ", 0) == 0; });
    // Depth 1 is the user's edit alone, 2 is a write coming back inside it; 3 would mean that the
    // returned write had itself set off another. A write of the value already held counts too, as
    // with "set PrintDisplayBypass 1" when it is already 1.
    EXPECT_EQ(instance().maxChangedDepth, writes ? 2 : 1);
  }
};

// A print stage that runs: not bypassed, print stock 2 with its bleach on,
// an HDR display.
const Values kPrinting = {{"PrintDisplayBypass", 0}, {"PrintProfile", 2},   {"LableachBypass", 0},
                          {"Bleach", 1},             {"OutputDisplayGamut", 6}, {"HDRcomp", 0}};
// Returns a copy of `v` in which entries of `more` replace those of the same name or are added.
// with(kPrinting, {{"Bleach", 0}}) switches the bleach off and keeps the other five values.
Values with(Values v, const Values& more) {
  for (const auto& [k, x] : more) v[k] = x;
  return v;
}

// The opening calls for every input that is not linear, so the display-referred 27 and the unknown
// 60 start with them as well as the log input 11.
const Lines kLogInput = each("show", {"ProcessLinear", "GrainLinear"}) + each("hide", {"HDRcomp"});

// The option sets the reactions read from the encodings, against the lists
// the page's options call for, both ways.
TEST(ModeSets, LinearGammaBasedAndHdrOptions) {
  std::vector<int> linear, gammaBased, hdr;
  // Runs past both ends of the lists, from -1 to 60, so that values outside the options are shown
  // to belong to no set.
  for (int i = -1; i <= 60; ++i) {
    if (qv::interaction::isLinearInput(i)) linear.push_back(i);
    if (qv::isDisplayReferredInput(i)) gammaBased.push_back(i);
    if (qv::isHdrDisplayGamut(i)) hdr.push_back(i);
  }
  EXPECT_EQ(linear, (std::vector<int>{0, 4, 5, 30}));
  // Shares no value with the linear list. The inputs 2 and 11 are in neither, which is why the
  // cases below use them as log inputs.
  EXPECT_EQ(gammaBased, (std::vector<int>{1, 8, 27, 29, 31, 32, 33, 34, 42, 43, 44, 46}));
  EXPECT_EQ(hdr, (std::vector<int>{6, 7, 8, 10, 12, 14}));
}

// An input edit settles the linear-light switches first and the print group second. The group
// depends on the bypass, print stock, both bleach switches and display gamut, so most cases change
// one value of kPrinting.
TEST_F(ModeRules, TheInputOffersItsLinearOptionsAndThePrintGroup) {
  // The place of the points differs: with the bypass already on they are hidden after the bypass
  // is written, but for the display-referred input 27 they are hidden before it, right after the
  // look.
  const Case cases[] = {
      {"a linear input with compensation, print bypassed", "InputGamut", 4,
       {{"HDRcomp", 1}, {"PrintDisplayBypass", 1}},
       each("hide", {"GrainLinear"}) + each("show", {"HDRcomp"}) + each("hide", {"ProcessLinear"}) +
           each("hide", {"PrintProfile", LOOK, "Bleach", BLEACH, FILMIC, "OutputDisplayGamut", "PrintPeakBrightness"}) +
           Lines{"set PrintDisplayBypass 1"} + each("hide", {POINTS}),
       {{"PrintDisplayBypass", 1}, {"HDRcomp", 1}}},
      {"a linear input without compensation", "InputGamut", 0, {{"HDRcomp", 0}, {"PrintDisplayBypass", 1}},
       each("show", {"GrainLinear", "HDRcomp"}) + each("hide", {"ProcessLinear"}) +
           each("hide", {"PrintProfile", LOOK, "Bleach", BLEACH, FILMIC, "OutputDisplayGamut", "PrintPeakBrightness"}) +
           Lines{"set PrintDisplayBypass 1"} + each("hide", {POINTS}),
       {}},
      {"a display-referred input switches the print stage off", "InputGamut", 27, with(kPrinting, {}),
       kLogInput +
           each("hide", {"PrintProfile", LOOK, POINTS, "Bleach", BLEACH, FILMIC, "OutputDisplayGamut",
                         "PrintPeakBrightness"}) +
           Lines{"set PrintDisplayBypass 1"},
       {{"PrintDisplayBypass", 1}}},
      {"a log input in front of a print stock and an HDR display", "InputGamut", 11, kPrinting,
       kLogInput + each("show", {"PrintProfile", LOOK, "Bleach", BLEACH, FILMIC, POINTS, "OutputDisplayGamut",
                                 "PrintPeakBrightness"}),
       {{"PrintDisplayBypass", 0}}},
      {"a display without HDR leaves the peak brightness alone", "InputGamut", 11,
       with(kPrinting, {{"OutputDisplayGamut", 0}}),
       kLogInput + each("show", {"PrintProfile", LOOK, "Bleach", BLEACH, FILMIC, POINTS, "OutputDisplayGamut"}), {}},
      {"no print stock", "InputGamut", 11, with(kPrinting, {{"PrintProfile", 0}}),
       kLogInput + each("show", {"PrintProfile"}) + each("hide", {LOOK, FILMIC, "Bleach", BLEACH}) +
           each("show", {POINTS, "OutputDisplayGamut", "PrintPeakBrightness"}),
       {}},
      {"the print bleach switched off", "InputGamut", 11, with(kPrinting, {{"Bleach", 0}}),
       kLogInput + each("show", {"PrintProfile", LOOK, "Bleach"}) + each("hide", {BLEACH}) +
           each("show", {FILMIC, POINTS, "OutputDisplayGamut", "PrintPeakBrightness"}),
       {}},
      {"the lab's bleach bypass on", "InputGamut", 11, with(kPrinting, {{"LableachBypass", 1}}),
       kLogInput + each("show", {"PrintProfile", LOOK}) + each("hide", {"Bleach", BLEACH}) +
           each("show", {FILMIC, POINTS, "OutputDisplayGamut", "PrintPeakBrightness"}),
       {}},
      // Outside the options: neither linear nor display-referred.
      {"an unknown input", "InputGamut", 60, with(kPrinting, {{"OutputDisplayGamut", 0}}),
       kLogInput + each("show", {"PrintProfile", LOOK, "Bleach", BLEACH, FILMIC, POINTS, "OutputDisplayGamut"}),
       {{"PrintDisplayBypass", 0}}},
  };
  // The first three cases leave the print bypass at 1. Those after them start from kPrinting,
  // which puts it back to 0.
  for (const Case& c : cases) run(c);
}

TEST_F(ModeRules, TheOtherChoicesAndSwitchesOfferTheirControls) {
  const Lines enhancers = {"CombinedEnhancer", "HorizontalEnhancer", "VerticalEnhancer"};
  // These follow the grain enhancer only while the resize one is bypassed. With both bypassed, the
  // edit of the resize enhancer makes no call for them at all.
  const Lines details = {"CombinedDetails", "HorizontalDetails", "VerticalDetails"};
  // Does the work of each() for a list held in a variable, so the same names can serve both "show"
  // and "hide".
  auto verb = [](const char* v, const Lines& names) {
    Lines out;
    for (const std::string& n : names) out.push_back(std::string(v) + " " + n);
    return out;
  };
  const Lines highlights = {"CameraHighlightsCeiling", "CameraHighlightsRecover"};
  const Lines shadows = {"CameraShadowsCeiling", "CameraShadowsRecover"};
  // Unknown options are included because they take the last branch: soft clip 5 acts like 2, and
  // pattern 9 shows the uniform control like 3 and 4.
  const Case cases[] = {
      // Compensation is for linear inputs only: switched back off, and the
      // write starts nothing.
      {"HDRcomp on with a log input", "HDRcomp", 1, {{"InputGamut", 2}},
       Lines{"hide HDRcomp", "set HDRcomp 0"} + each("show", {"ProcessLinear", "GrainLinear"}), {{"HDRcomp", 0}}},
      {"HDRcomp on with a linear input", "HDRcomp", 1, {{"InputGamut", 5}},
       each("show", {"HDRcomp"}) + each("hide", {"ProcessLinear", "GrainLinear"}), {{"HDRcomp", 1}}},
      {"HDRcomp off with a linear input", "HDRcomp", 0, {{"InputGamut", 30}},
       each("show", {"HDRcomp"}) + each("hide", {"ProcessLinear"}) + each("show", {"GrainLinear"}), {}},
      {"HDRcomp off with a log input", "HDRcomp", 0, {{"InputGamut", 2}},
       each("hide", {"HDRcomp"}) + each("show", {"ProcessLinear", "GrainLinear"}), {}},
      {"ProcessLinear on at a linear input", "ProcessLinear", 1, {{"InputGamut", 0}},
       Lines{"hide ProcessLinear", "show HDRcomp"}, {}},
      {"ProcessLinear off at a linear input", "ProcessLinear", 0, {{"InputGamut", 0}},
       Lines{"hide ProcessLinear", "show HDRcomp"}, {}},
      {"ProcessLinear at a log input", "ProcessLinear", 1, {{"InputGamut", 2}},
       Lines{"show ProcessLinear", "hide HDRcomp"}, {}},
      {"soft clip Bypass", "SoftClips", 0, {}, verb("hide", highlights) + verb("hide", shadows), {}},
      {"soft clip Highlights", "SoftClips", 1, {}, verb("show", highlights) + verb("hide", shadows), {}},
      {"soft clip Shadows", "SoftClips", 2, {}, verb("hide", highlights) + verb("show", shadows), {}},
      {"an unknown soft clip acts as Shadows", "SoftClips", 5, {}, verb("hide", highlights) + verb("show", shadows),
       {}},
      {"an enhancer of the resize section", "SpatialEnhancement", 1, {{"SpatialEnhancer", 2}},
       verb("show", enhancers) + Lines{"hide SpatialEnhancer"} + verb("hide", details), {}},
      {"an unknown resize enhancer", "SpatialEnhancement", 7, {},
       verb("show", enhancers) + Lines{"hide SpatialEnhancer"} + verb("hide", details), {}},
      {"the resize enhancer bypassed, the grain one too", "SpatialEnhancement", 0, {{"SpatialEnhancer", 0}},
       verb("hide", enhancers) + Lines{"show SpatialEnhancer"}, {}},
      {"the resize enhancer bypassed, the grain one on", "SpatialEnhancement", 0, {{"SpatialEnhancer", 2}},
       verb("hide", enhancers) + Lines{"show SpatialEnhancer"} + verb("show", details), {}},
      {"the grain enhancer bypassed", "SpatialEnhancer", 0, {}, verb("hide", details), {}},
      {"the grain enhancer on", "SpatialEnhancer", 1, {}, verb("show", details), {}},
      {"a random pattern", "DispersionPattern", 0, {}, Lines{"hide UniformPattern"}, {}},
      {"a random luminance pattern", "DispersionPattern", 2, {}, Lines{"hide UniformPattern"}, {}},
      {"a uniform pattern", "DispersionPattern", 3, {}, Lines{"show UniformPattern"}, {}},
      {"a uniform luminance pattern", "DispersionPattern", 4, {}, Lines{"show UniformPattern"}, {}},
      {"an unknown pattern", "DispersionPattern", 9, {}, Lines{"show UniformPattern"}, {}},
      {"the negative bypassed without a print stock", "VozoBypass", 1,
       {{"PrintProfile", 0}, {"LableachBypass", 1}, {"Bleach", 1}}, Lines{"set LableachBypass 0"},
       {{"LableachBypass", 0}, {"Bleach", 1}}},
      {"the negative bypassed before a print stock", "VozoBypass", 1, {{"PrintProfile", 3}, {"LableachBypass", 1}},
       Lines{"set LableachBypass 0", "show Bleach"}, {{"LableachBypass", 0}}},
      {"the negative back on", "VozoBypass", 0, {{"PrintProfile", 3}, {"LableachBypass", 1}}, Lines{},
       {{"LableachBypass", 1}}},
  };
  // Order matters when cases are moved or added: the last two do not set "Bleach" and inherit the
  // 1 from the case before them.
  for (const Case& c : cases) run(c);
}

}  // namespace
