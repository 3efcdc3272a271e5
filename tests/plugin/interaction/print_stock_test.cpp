// The print stock choice through the test host: what a film, Custom and None
// write and in which order, the two options of one film, the skip-bleach
// look a film loads while the print bleach is on, the points of None, and
// the parts of the preset that Look loading applies on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/interaction/PrintStockPresets.h"
#include "plugin/interaction/Reaction.h"
#include "tests/plugin/interaction/call_lines.h"

namespace {

using qv::interaction::Reaction;
using qv::test::kChanged;
using qv::test::kBlack;
using qv::test::kLight;
using qv::test::append;
using qv::test::each;
using qv::test::Lines;
using qv::test::printPoints;
using qv::test::sets;
using qv::test::setsOf;

const char* const kCurveMasters[] = {"PrintCurveShadow", "PrintCurveMidtone", "PrintCurveHighlight"};

std::vector<std::string> zoneQuartets() {
  std::vector<std::string> out;
  for (const char* a : {"Sat", "Hue", "Chr", "Vib"})
    for (const char* z : {"ZoneLow", "ZoneLowRange", "ZoneHigh", "ZoneHighRange"})
      out.push_back(std::string("Print") + a + z);
  return out;
}

// Lines without those that write one of `names`.
Lines without(const Lines& l, std::initializer_list<const char*> names) {
  Lines out;
  for (const std::string& s : l) {
    const bool dropped = std::any_of(names.begin(), names.end(), [&](const char* n) {
      return s.rfind(std::string("set ") + n + " ", 0) == 0;
    });
    if (!dropped) out.push_back(s);
  }
  return out;
}

class PrintStock : public qv::test::PrintStageInstance {
 protected:
  OfxStatus choose(int option) { return userEdit("PrintProfile", option); }
  Reaction reaction() { return Reaction(effect(), effect(), nullptr, 0.0); }
};

TEST_F(PrintStock, Film2WritesItsPresetInOrderAndItsD55OptionTheSame) {
  const Lines golden = qv::test::goldenLines("print_stock_2.txt");
  ASSERT_EQ(setsOf(golden).size(), 204u);
  for (int option : {2, 6}) {
    SCOPED_TRACE(option);
    set("PrintCast", 5000);
    ASSERT_EQ(choose(option), kChanged);
    EXPECT_EQ(calls(), golden);
    EXPECT_EQ(number("PrintCast"), 6504);
  }
}

// Every film fills the four zone quartets and writes its D65 and its D55
// option alike; the curve masters a film holds are the means of its
// channels to the decimals given.
TEST_F(PrintStock, EachFilmsTwoOptionsWriteTheSameAndFillTheZones) {
  for (int film = 2; film <= 5; ++film) {
    Lines first;
    for (int option : {film, film + 4}) {
      SCOPED_TRACE(option);
      for (const std::string& z : zoneQuartets()) set(z, 0.1);
      ASSERT_EQ(choose(option), kChanged);
      for (const std::string& z : zoneQuartets()) EXPECT_EQ(number(z), 0.5) << z;
      if (first.empty())
        first = calls();
      else
        EXPECT_EQ(calls(), first);
    }
    for (const char* curve : {"Shadow", "Highlight"}) {
      const std::string c = std::string("PrintCurve") + curve;
      const double mean = (number(c + "Red") + number(c + "Green") + number(c + "Blue")) / 3.0;
      EXPECT_NEAR(number(c), mean, 1e-8) << c;
    }
  }
}

// With the print bleach on and the lab's off, a film loads its skip-bleach
// look on top of its own points: the black channels land at 1 - c and the
// printer lights at W * W * f, as each film's table gives them to three
// decimals. With the lab's on, the switch stays on but hidden and no look
// is loaded; with the print bleach off its controls are hidden and keep
// their values.
TEST_F(PrintStock, AFilmLoadsItsBleachLookOnlyWithThePrintBleachOn) {
  const struct {
    int option;
    double pivot, filmic, black, light;
  } films[] = {
      {2, 0.7395, 0.0, 0.009, 0.723},
      {7, 0.688, 0.096, 0.028, 0.693},
      {8, 0.626, 0.0, 0.234, 0.732},
      {5, 0.656, 0.0, 0.248, 0.741},
  };
  for (const auto& f : films) {
    SCOPED_TRACE(f.option);
    set("Bleach", 1);
    set("PrintBleach", 0.4);
    set("PrintBleachRed", 0.4);
    ASSERT_EQ(choose(f.option), kChanged);
    EXPECT_EQ(number("PrintBleachPivot"), f.pivot);
    for (const char* n : {"PrintBleach", "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue", "PrintFilmicSlope"})
      EXPECT_EQ(number(n), 0.0) << n;
    EXPECT_EQ(number("PrintFilmicPivot"), f.filmic);
    for (const char* n : kBlack) EXPECT_NEAR(number(n), f.black, 0.0005) << n;
    for (const char* n : kLight) EXPECT_NEAR(number(n), f.light, 0.0005) << n;
  }

  // Film 2 to the last bit.
  set("Bleach", 1);
  ASSERT_EQ(choose(2), kChanged);
  for (const char* n : kBlack) EXPECT_EQ(number(n), 0.009000000000000008) << n;
  for (const char* n : kLight) EXPECT_EQ(number(n), 0.7229999999812501) << n;
  // The preset's writes, the bleach sliders shown, then the look's fifteen.
  const Lines withLook = setsOf(calls());
  const Lines preset = setsOf(qv::test::goldenLines("print_stock_2.txt"));
  ASSERT_EQ(withLook.size(), 204u + 15u);
  EXPECT_EQ(Lines(withLook.begin(), withLook.begin() + 204), preset);
  const Lines all = calls();
  EXPECT_EQ(Lines(all.begin() + 204 + 13, all.begin() + 204 + 18),
            each("show", {"PrintBleach", "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue"}));

  set("LableachBypass", 1);
  set("PrintBleachPivot", 0.3);
  ASSERT_EQ(choose(2), kChanged);
  EXPECT_EQ(number("Bleach"), 1);
  EXPECT_EQ(number("PrintBleachPivot"), 0.3);
  for (const char* n : kBlack) EXPECT_EQ(number(n), -0.688) << n;
  const Lines hidden = each("hide", {"Bleach", "PrintBleach", "PrintBleachPivot", "PrintBleachRed",
                                      "PrintBleachGreen", "PrintBleachBlue"});
  const Lines labOn = calls();
  EXPECT_EQ(Lines(labOn.end() - 8, labOn.end() - 2), hidden);
  EXPECT_EQ(setsOf(labOn).size(), 204u);

  set("LableachBypass", 0);
  set("Bleach", 0);
  set("PrintBleach", 0.25);
  ASSERT_EQ(choose(3), kChanged);
  EXPECT_EQ(number("PrintBleach"), 0.25);
  EXPECT_EQ(setsOf(calls()).size(), 204u);
}

// None: hides the look, bleach and filmic controls, releases the print
// bleach (offering the lab's switch again) and sets the points for the
// negative alone; nothing of the print state is written.
TEST_F(PrintStock, NoneSetsThePointsForTheNegativeAlone) {
  Lines printActiveTone = {"set VozoToePivot 0.5545"};
  append(printActiveTone, sets({"VozoToeRed", "VozoToeGreen", "VozoToeBlue", "VozoToeRGB"}, "0.0795"));
  append(printActiveTone, sets({"VozoKneeRed", "VozoKneeGreen", "VozoKneeBlue", "VozoKneeRGB"}, "0.024"));
  append(printActiveTone, {"set VozoShoulderPivot 0.3805"});
  append(printActiveTone,
         sets({"VozoShoulderRed", "VozoShoulderGreen", "VozoShoulderBlue", "VozoShoulderRGB"}, "0.412"));
  append(printActiveTone, {"set VozoFilmicPivot 0", "set VozoFilmicSlope 0.01"});
  append(printActiveTone, sets({"VozoDminRed", "VozoDminGreen", "VozoDminBlue", "VozoDminRGB"}, "0.558"));
  append(printActiveTone, sets({"VozoDmaxRed", "VozoDmaxGreen", "VozoDmaxBlue", "VozoDmaxRGB"}, "0.647"));
  ASSERT_EQ(printActiveTone.size(), 24u);
  Lines withTone = printActiveTone;
  append(withTone, printPoints("0.141", "0.909"));

  const struct {
    int vozoBypass, camera;
    bool bleach;
    Lines writes;
  } cases[] = {
      {1, 0, false, printPoints("0.141", "0.909")},   {1, 1, false, printPoints("0.141", "0.909")},
      {1, 7, true, printPoints("0.141", "0.909")},    {0, 1, false, printPoints("0.141", "0.909")},
      {0, 0, false, withTone},                   {0, 0, true, withTone},
      {0, 7, false, printPoints("-0.7045", "0.75")},  {0, 24, true, printPoints("-0.7045", "0.75")},
  };
  const Lines hides = each("hide", {"PrintCast", "PrintTintGtoM", "PrintTintRtoC", "PrintSaturation", "Bleach",
                                     "PrintBleach", "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen",
                                     "PrintBleachBlue", "PrintFilmicPivot", "PrintFilmicSlope"});
  const Lines shows = each("show", {"PrintBlackRGB", "PrintBlackRed", "PrintBlackGreen", "PrintBlackBlue",
                                     "PrinterLightsRGB", "PrinterLightRed", "PrinterLightGreen", "PrinterLightBlue"});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vozoBypass) + " " + std::to_string(c.camera) + (c.bleach ? " bleach" : ""));
    set("VozoBypass", c.vozoBypass);
    set("CameraStock", c.camera);
    set("Bleach", c.bleach);
    ASSERT_EQ(choose(0), kChanged);
    Lines expected = hides;
    if (c.bleach) append(expected, {"set Bleach 0", "hide Bleach", "show LableachBypass"});
    append(expected, c.writes);
    append(expected, shows);
    EXPECT_EQ(calls(), expected);
  }
}

// Custom writes the neutral print state after the points; the print bleach
// goes off, shown again with its sliders hidden, and the lab's switch is
// offered again. With the lab's switch on, the print bleach is hidden.
TEST_F(PrintStock, CustomWritesTheNeutralPrintState) {
  const Lines golden = qv::test::goldenLines("print_stock_custom.txt");
  ASSERT_EQ(setsOf(golden).size(), 8u + 194u);
  set("VozoBypass", 1);
  set("Bleach", 1);
  ASSERT_EQ(choose(2), kChanged);
  ASSERT_EQ(choose(1), kChanged);
  EXPECT_EQ(calls(), golden);
  EXPECT_EQ(number("Bleach"), 0);

  // The points follow the negative; the lab's switch hides the print bleach.
  const struct {
    int vozoBypass, camera, lab;
    const char *black, *light;
  } cases[] = {{0, 3, 1, "-0.7045", "0.75"}, {0, 1, 0, "0.141", "0.909"}, {0, 0, 1, "0.141", "0.909"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    set("VozoBypass", c.vozoBypass);
    set("CameraStock", c.camera);
    set("LableachBypass", c.lab);
    ASSERT_EQ(choose(1), kChanged);
    const Lines all = calls();
    EXPECT_EQ(Lines(all.begin(), all.begin() + 8), printPoints(c.black, c.light));
    EXPECT_EQ(Lines(all.begin() + 8, all.begin() + 8 + 194), Lines(golden.begin() + 8, golden.begin() + 8 + 194));
    const Lines bleach = c.lab ? each("hide", {"Bleach", "PrintBleach", "PrintBleachPivot", "PrintBleachRed",
                                                "PrintBleachGreen", "PrintBleachBlue"})
                               : Lines(golden.end() - 8, golden.end() - 2);
    EXPECT_EQ(Lines(all.end() - 8, all.end() - 2), bleach);
  }
}

TEST_F(PrintStock, AnOptionOutsideTheChoiceChangesNothing) {
  for (int option : {10, 12, -1}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(choose(option), kChanged);
    const auto log = instance().paramLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].param, "PrintProfile");
    EXPECT_EQ(log[0].kind, qv::host::ParamCall::GetAtTime);
  }
}

// The parts Look loading applies: a film's hidden print state without the
// curve masters, and the neutral state without the bleach and filmic
// values, 187 writes each, as the whole preset writes them.
TEST_F(PrintStock, TheHiddenPrintStateIsWrittenOnItsOwn) {
  const Lines film = qv::test::goldenLines("print_stock_2.txt");
  Lines filmState(film.begin() + 4, film.begin() + 4 + 190);
  filmState = without(filmState, {kCurveMasters[0], kCurveMasters[1], kCurveMasters[2]});
  ASSERT_EQ(filmState.size(), 187u);
  for (const char* m : kCurveMasters) set(m, 0.3);
  {
    instance().clearParamLog();
    Reaction r = reaction();
    writeFilmPrintState(r, *qv::interaction::printStockPreset(6), qv::interaction::CurveMasters::Kept);
    EXPECT_EQ(calls(), filmState);
    for (const char* m : kCurveMasters) EXPECT_EQ(number(m), 0.3) << m;
  }

  const Lines custom = qv::test::goldenLines("print_stock_custom.txt");
  Lines neutral = without(Lines(custom.begin() + 8, custom.begin() + 8 + 194),
                          {"Bleach", "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue",
                           "PrintFilmicPivot", "PrintFilmicSlope"});
  ASSERT_EQ(neutral.size(), 187u);
  instance().clearParamLog();
  Reaction r = reaction();
  writeNeutralPrintState(r, qv::interaction::PrintStateScope::HiddenOnly);
  EXPECT_EQ(calls(), neutral);
}

TEST(PrintStockTable, EveryOptionFindsItsFilmAndNoOtherDoes) {
  const char* const films[] = {nullptr, nullptr, "EK-2383", "EK-2393", "Fuji-DI", "Fuji-XD",
                               "EK-2383", "EK-2393", "Fuji-DI", "Fuji-XD"};
  for (int option = -1; option <= 11; ++option) {
    const auto* film = qv::interaction::printStockPreset(option);
    const char* expected = option >= 0 && option <= 9 ? films[option] : nullptr;
    if (!expected) {
      EXPECT_EQ(film, nullptr) << option;
    } else {
      ASSERT_NE(film, nullptr) << option;
      EXPECT_STREQ(film->film, expected);
    }
  }
}

}  // namespace
