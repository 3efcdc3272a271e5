// The print and display controls through the test host: the visibility the
// print bypass leaves in every situation, the display gamut's brightness,
// and the group's reset.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/plugin/interaction/call_lines.h"

namespace {

using qv::test::each;
using qv::test::kChanged;
using qv::test::Lines;

// The 23 controls by the sets they are shown with, spelt out here apart
// from the plug-in's table.
enum Set { Stock, Look, Switch, Sliders, Filmic, Display, Peak, Points, kSets };
const std::vector<std::string> kSetControls[kSets] = {
    {"PrintProfile"},
    {"PrintCast", "PrintTintGtoM", "PrintTintRtoC", "PrintSaturation"},
    {"Bleach"},
    {"PrintBleach", "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue"},
    {"PrintFilmicPivot", "PrintFilmicSlope"},
    {"OutputDisplayGamut"},
    {"PrintPeakBrightness"},
    {"PrintBlackRGB", "PrintBlackRed", "PrintBlackGreen", "PrintBlackBlue", "PrinterLightsRGB", "PrinterLightRed",
     "PrinterLightGreen", "PrinterLightBlue"},
};

class PrintDisplay : public qv::test::CallLogInstance {};

// Each situation by the page's matrix: S shown, H hidden, B by the print
// bleach switch, G by the display gamut. Every one of the 23 gets exactly
// one call; the lab bleach bypass is shown, and the print bleach written
// off, only when the bypass goes on.
TEST_F(PrintDisplay, TheBypassLeavesTheMatrixOfEverySituation) {
  const struct {
    const char* what;
    int bypass, input, print, lab;
    const char* sets;  // Stock Look Switch Sliders Filmic Display Peak Points
  } situations[] = {
      {"bypass on", 1, 2, 2, 0, "HHHHHHHH"},
      {"display-referred input", 0, 27, 2, 0, "HHHHHHHH"},
      {"no print stock", 0, 2, 0, 0, "SHHHHSGS"},
      {"print stock, lab bleach off", 0, 11, 7, 0, "SSSBSSGS"},
      {"print stock, lab bleach on", 0, 2, 1, 1, "SSHHSSGS"},
  };
  for (const auto& s : situations) {
    for (int bleach : {0, 1}) {
      for (int gamut : {6, 5, 14, 0}) {
        SCOPED_TRACE(std::string(s.what) + (bleach ? ", bleach on" : "") + ", gamut " + std::to_string(gamut));
        set("InputGamut", s.input);
        set("PrintProfile", s.print);
        set("LableachBypass", s.lab);
        set("Bleach", bleach);
        set("OutputDisplayGamut", gamut);
        set("PrintDisplayBypass", s.bypass);
        ASSERT_EQ(userEdit("PrintDisplayBypass", s.bypass), kChanged);

        std::map<std::string, std::vector<std::string>> seen;
        for (const std::string& call : visibility()) {
          const auto space = call.find(' ');
          seen[call.substr(space + 1)].push_back(call.substr(0, space));
        }
        EXPECT_EQ(seen.size(), 23u + (s.bypass ? 1u : 0u));
        const auto lab = seen.find("LableachBypass");
        EXPECT_EQ(lab != seen.end() ? lab->second : std::vector<std::string>{},
                  s.bypass ? std::vector<std::string>{"show"} : std::vector<std::string>{});
        const bool hdr = gamut == 6 || gamut == 14;
        for (int set = 0; set < kSets; ++set) {
          const char rule = s.sets[set];
          const bool shown = rule == 'S' || (rule == 'B' && bleach) || (rule == 'G' && hdr);
          for (const std::string& name : kSetControls[set])
            EXPECT_EQ(seen[name], std::vector<std::string>{shown ? "show" : "hide"}) << name;
        }
        EXPECT_EQ(qv::test::setsOf(calls()).size(), s.bypass ? 1u : 0u);
        EXPECT_EQ(number("Bleach"), s.bypass ? 0 : bleach);
        EXPECT_EQ(number("PrintDisplayBypass"), s.bypass);
      }
    }
  }
}

// The orders of the calls: the bypass hides in group order, then releases
// the print bleach; without a print stock the filmic controls go before the
// bleach sliders.
TEST_F(PrintDisplay, TheCallsComeInTheGroupsOrder) {
  Lines all;
  for (const auto& names : kSetControls)
    for (const std::string& n : names) all.push_back("hide " + n);
  set("PrintProfile", 3);
  ASSERT_EQ(userEdit("PrintDisplayBypass", 1), kChanged);
  Lines expected = all;
  qv::test::append(expected, {"set Bleach 0", "show LableachBypass"});
  EXPECT_EQ(calls(), expected);

  set("InputGamut", 2);
  set("PrintProfile", 0);
  set("OutputDisplayGamut", 7);
  ASSERT_EQ(userEdit("PrintDisplayBypass", 0), kChanged);
  expected = {"show PrintProfile"};
  qv::test::append(expected, each("hide", {"PrintCast", "PrintTintGtoM", "PrintTintRtoC", "PrintSaturation", "Bleach",
                                           "PrintFilmicPivot", "PrintFilmicSlope", "PrintBleach", "PrintBleachPivot",
                                           "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue"}));
  qv::test::append(expected, {"show OutputDisplayGamut", "show PrintPeakBrightness"});
  qv::test::append(expected, each("show", {"PrintBlackRGB", "PrintBlackRed", "PrintBlackGreen", "PrintBlackBlue",
                                           "PrinterLightsRGB", "PrinterLightRed", "PrinterLightGreen",
                                           "PrinterLightBlue"}));
  EXPECT_EQ(calls(), expected);
}

// HDR display gamuts set 203 nits and show the brightness, whatever it
// held; the others hide it and set 100 nits.
TEST_F(PrintDisplay, TheDisplayGamutSetsItsBrightness) {
  for (int gamut = 0; gamut < 15; ++gamut) {
    SCOPED_TRACE(gamut);
    const bool hdr = gamut == 6 || gamut == 7 || gamut == 8 || gamut == 10 || gamut == 12 || gamut == 14;
    set("PrintPeakBrightness", 0.5);
    ASSERT_EQ(userEdit("OutputDisplayGamut", gamut), kChanged);
    const Lines expected = hdr ? Lines{"set PrintPeakBrightness 0.203", "show PrintPeakBrightness"}
                               : Lines{"hide PrintPeakBrightness", "set PrintPeakBrightness 0.1"};
    EXPECT_EQ(calls(), expected);
  }
}

// The reset with a film and the lab bleach bypass on: every value of the
// group back, the look, bleach, filmic and brightness controls hidden, the
// lab bleach bypass offered; the attribute selectors, refine switches and
// zone choices and the visibility of the stock, display and points stay.
TEST_F(PrintDisplay, TheResetLeavesTheGroupWithoutAPrintStock) {
  const Lines golden = qv::test::goldenLines("print_display_reset.txt");
  ASSERT_EQ(golden.size(), 206u + 1u);
  const std::vector<std::string> kept = {"PrintSat",        "PrintHue",        "PrintChr",          "PrintVib",
                                         "PrintSatZone",    "PrintVibZone",    "PrintRefineTwo",    "PrintRefineSeven",
                                         "PrintRefineFourZone", "PrintDisplayBypass"};
  for (const std::string& k : kept) set(k, 1);
  set("PrintProfile", 4);
  set("LableachBypass", 1);
  set("Bleach", 1);
  set("OutputDisplayGamut", 6);
  set("PrintCurveShadowPivot", 0.2);
  ASSERT_EQ(userEdit("ResetPrintDisplay", 0), kChanged);
  EXPECT_EQ(calls(), golden);
  EXPECT_EQ(number("PrintCurveShadowPivot"), 0.5);
  EXPECT_EQ(number("PrintPeakBrightness"), 0.1);
  EXPECT_EQ(number("PrintProfile"), 0);
  for (const std::string& k : kept) EXPECT_EQ(number(k), 1) << k;
}

}  // namespace
