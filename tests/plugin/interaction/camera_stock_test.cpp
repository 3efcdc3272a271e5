// The camera stock choice through the test host: the values a stock, Custom
// and None write and in which order, the bleach-bypass look on top of a
// stock, the print points, the sections a choice opens or closes, and a
// bypassed negative that takes the choice alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/interaction/CameraStockPresets.h"
#include "tests/plugin/interaction/call_lines.h"
#include "tests/plugin/interaction/camera_stocks.h"

namespace {

using qv::interaction::cameraStockPreset;
using qv::test::kChanged;
using qv::test::kDmin;
using qv::test::kDmax;
using qv::test::append;
using qv::test::Lines;
using qv::test::printPoints;
using qv::test::sets;

const char* const kPrintPairNames[] = {"PrintBlackRed",   "PrintBlackGreen",   "PrintBlackBlue",   "PrintBlackRGB",
                                       "PrinterLightRed", "PrinterLightGreen", "PrinterLightBlue", "PrinterLightsRGB"};

Lines slice(const Lines& l, std::size_t from, std::size_t count) {
  return Lines(l.begin() + from, l.begin() + std::min(l.size(), from + count));
}
// The names of "set Name value" lines.
Lines namesOf(const Lines& l) {
  Lines out;
  for (const std::string& s : l)
    if (s.rfind("set ", 0) == 0) out.push_back(s.substr(4, s.find(' ', 4) - 4));
  return out;
}

// The neutral tone, spelt out.
Lines neutralTone() {
  Lines out = {"set VozoToePivot 0.669"};
  append(out, sets({"VozoToeRed", "VozoToeGreen", "VozoToeBlue", "VozoToeRGB"}, "0.02"));
  append(out, {"set VozoToeSwatch 0.5,0.5,0.5"});
  append(out, sets({"VozoKneeRGB", "VozoKneeRed", "VozoKneeGreen", "VozoKneeBlue"}, "-0.093"));
  append(out, {"set VozoKneeSwatch 0.5,0.5,0.5", "set VozoShoulderPivot 0.334"});
  append(out, sets({"VozoShoulderRed", "VozoShoulderGreen", "VozoShoulderBlue", "VozoShoulderRGB"}, "0.145"));
  append(out, {"set VozoShoulderSwatch 0.5,0.5,0.5", "set VozoFilmicPivot 0", "set VozoFilmicSlope 0.014"});
  append(out, sets(kDmin, "0.584"));
  append(out, sets(kDmax, "0.838"));
  return out;
}

class CameraStock : public qv::test::CameraStockInstance {};

TEST_F(CameraStock, Stock2WritesItsLookInOrder) {
  set("LableachBypass", 0);
  ASSERT_EQ(chooseStock(2), kChanged);
  const Lines golden = qv::test::goldenLines("camera_stock_2.txt");
  ASSERT_EQ(golden.size(), 264u);
  EXPECT_EQ(calls(), golden);

  EXPECT_EQ(number("SaturationRed"), 0.587);
  EXPECT_EQ(number("HueCustomWidth"), 62.82);
  EXPECT_EQ(number("RefineThreeSatWidth"), 72.0);
  // The lab bleach defaults come between the refine groups and the tone.
  const Lines names = written();
  const auto at = std::find(names.begin(), names.end(), "LabBleachPivot") - names.begin();
  ASSERT_LT(at, 264);
  EXPECT_EQ(names[at - 1], "RefineTwelveZoneHighRange");
  EXPECT_EQ(names[at + 5], "VozoToePivot");
  // The masters, swatches and zone choices keep what they hold.
  for (const std::string& n : names) {
    EXPECT_EQ(n.find("Combo"), std::string::npos) << n;
    EXPECT_EQ(n.find("Swatch"), std::string::npos) << n;
    EXPECT_FALSE(n.size() > 4 && n.compare(n.size() - 4, 4, "Zone") == 0) << n;
  }
}

// Every stock writes the same names in the same order: stock 2's without
// its lab bleach, then the print points while no print stock is chosen.
TEST_F(CameraStock, EveryStockWritesTheSameListAndTheLabBleachOnlyInStock2) {
  Lines common = namesOf(qv::test::goldenLines("camera_stock_2.txt"));
  const auto bleach = std::find(common.begin(), common.end(), "LabBleachPivot");
  common.erase(bleach, bleach + 5);
  ASSERT_EQ(common.size(), 259u);
  set("LableachBypass", 0);
  for (int print : {0, 1, 2, 9})
    for (int s = 3; s <= 24; ++s) {
      SCOPED_TRACE("stock " + std::to_string(s) + ", print " + std::to_string(print));
      set("PrintProfile", print);
      set("LabBleachPivot", 0.25);
      ASSERT_EQ(chooseStock(s), kChanged);
      Lines expected = common;
      if (print <= 1) append(expected, namesOf(printPoints("", "")));
      EXPECT_EQ(written(), expected);
      EXPECT_EQ(number("LabBleachPivot"), 0.25);
    }
}

TEST_F(CameraStock, TheLabBleachLookMovesTheDensitiesOfEveryStock) {
  set("LableachBypass", 1);
  set("Bleach", 0);
  for (int s = 2; s <= 24; ++s) {
    SCOPED_TRACE(s);
    const qv::interaction::CameraStockPreset& stock = *cameraStockPreset(s);
    ASSERT_EQ(chooseStock(s), kChanged);
    // After the stock's own tone: the silver retention, the toe of the
    // stocks that carry one, then the densities.
    Lines tail = {"LabBleachPivot", "LabBleachRed", "LabBleachGreen", "LabBleachBlue", "LabBleachRGB"};
    if (stock.bleach.setsToe)
      append(tail, {"VozoToePivot", "VozoToeRed", "VozoToeGreen", "VozoToeBlue", "VozoToeRGB"});
    append(tail, {kDmin[0], kDmin[1], kDmin[2], kDmin[3], kDmax[0], kDmax[1], kDmax[2], kDmax[3]});
    const Lines names = written();
    ASSERT_EQ(names.size(), 259u + (s == 2 ? 5 : 0) + tail.size());
    EXPECT_EQ(slice(names, names.size() - tail.size(), tail.size()), tail);

    EXPECT_EQ(number("LabBleachPivot"), stock.bleach.pivot);
    EXPECT_EQ(number("LabBleachRGB"), stock.bleach.amount);
    const double toe = stock.bleach.setsToe ? stock.bleach.toe.pivot : stock.tone.toe.pivot;
    EXPECT_EQ(number("VozoToePivot"), toe);
    const double d = stock.tone.dmax;
    for (const char* n : kDmin) EXPECT_NEAR(number(n), 1.0 - stock.bleach.dminOffset, 1e-12) << n;
    for (const char* n : kDmax) EXPECT_NEAR(number(n), stock.bleach.dmaxFactor * d * d, 1e-12) << n;
  }
}

TEST_F(CameraStock, TheLabBleachLookInDoubleArithmetic) {
  const struct {
    int stock;
    bool lab, print;
    double pivot, dmin, dmax;
  } cases[] = {
      {2, true, false, 0.4785, 0.792, 0.7386999999999998},
      {10, true, false, 0.261, 0.45099999999999996, 0.7209 * 0.7209 * 1.418519386332196},
      // The preset's own look of the EK-5213, not the lab switch's.
      {16, true, false, 0.488, 1.0 - 0.155, 0.8245 * 0.8245 * 1.118710974},
      // Either switch off, or both on: the stock's own densities.
      {2, true, true, 0.3, 0.517, 0.702},
      {2, false, false, 0.3, 0.517, 0.702},
      {10, false, true, 0.123, -0.206, 0.7209},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stock) + (c.lab ? " lab" : "") + (c.print ? " print" : ""));
    set("LableachBypass", c.lab);
    set("Bleach", c.print);
    set("LabBleachPivot", 0.123);
    ASSERT_EQ(chooseStock(c.stock), kChanged);
    EXPECT_EQ(number("LabBleachPivot"), c.pivot);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(number(kDmin[i]), c.dmin) << kDmin[i];
      EXPECT_DOUBLE_EQ(number(kDmax[i]), c.dmax) << kDmax[i];
    }
    // Each master is the mean of what its channels hold.
    EXPECT_DOUBLE_EQ(number("VozoDminRGB"), c.dmin);
    EXPECT_DOUBLE_EQ(number("VozoDmaxRGB"), c.dmax);
  }
}

// The look works on what the host holds after the stock's write. A host
// that stores other densities than those sent gets channels moved from
// them, each brought back into the sliders' range.
TEST_F(CameraStock, TheLabBleachLookKeepsTheDensitiesInRange) {
  set("LableachBypass", 1);
  set("Bleach", 0);
  int altered = 0;
  host().alterStored = [&altered](const qv::host::Param& p, std::vector<double>& v) {
    if (altered >= 4) return;
    if (p.name() == "VozoDminRed") v = {1.0}, ++altered;
    if (p.name() == "VozoDminGreen") v = {-0.9}, ++altered;
    if (p.name() == "VozoDmaxRed" || p.name() == "VozoDmaxGreen") v = {0.95}, ++altered;
  };
  ASSERT_EQ(chooseStock(2), kChanged);
  host().alterStored = nullptr;
  // Dmin: the largest channel is 1.0, so each moves by -c (0.208).
  EXPECT_EQ(number("VozoDminRed"), 0.792);
  EXPECT_EQ(number("VozoDminGreen"), -1.0);  // -1.108
  EXPECT_DOUBLE_EQ(number("VozoDminBlue"), 0.517 - 0.208);
  EXPECT_DOUBLE_EQ(number("VozoDminRGB"), (0.792 - 1.0 + 0.309) / 3.0);
  // Dmax: a = (0.95 + 0.95 + 0.702) / 3, each channel times a * k.
  const double scale = (0.95 + 0.95 + 0.702) / 3.0 * 1.498973222619946;
  EXPECT_EQ(number("VozoDmaxRed"), 1.0);  // 1.23...
  EXPECT_EQ(number("VozoDmaxGreen"), 1.0);
  EXPECT_DOUBLE_EQ(number("VozoDmaxBlue"), 0.702 * scale);
  EXPECT_DOUBLE_EQ(number("VozoDmaxRGB"), (2.0 + 0.702 * scale) / 3.0);
}

TEST_F(CameraStock, ThePrintPointsFollowOnlyWithoutAPrintStock) {
  set("LableachBypass", 1);
  set("Bleach", 0);
  for (int print = 0; print <= 9; ++print) {
    SCOPED_TRACE(print);
    set("PrintProfile", print);
    for (const char* n : kPrintPairNames) set(n, 0.5);
    ASSERT_EQ(chooseStock(7), kChanged);
    const Lines all = calls();
    if (print <= 1) {
      EXPECT_EQ(slice(all, all.size() - 8, 8), printPoints("-0.7045", "0.75"));
    } else {
      for (const char* n : kPrintPairNames) EXPECT_EQ(number(n), 0.5) << n;
      EXPECT_EQ(written().back(), "VozoDmaxRGB");
    }
  }
}

// Before any value, a stock or Custom opens each bypassed section: the
// saturation controls with the zone pair SatZone calls for, refine group Two
// likewise, the filmic curve. A section in use is left alone, and nothing
// is ever hidden.
TEST_F(CameraStock, AChoiceOpensTheBypassedSectionsAndHidesNothing) {
  auto shows = [](std::initializer_list<const char*> names, const char* prefix = "") {
    Lines out;
    for (const char* n : names) out.push_back(std::string("show ") + prefix + n);
    return out;
  };
  const Lines saturation = shows({"SaturationRed", "SaturationMagenta", "SaturationBlue", "SaturationCyan",
                                  "SaturationGreen", "SaturationYellow", "SaturationCombo", "SaturationCustomStrength",
                                  "SaturationCustomHue", "SaturationCustomWidth", "SaturationStrength", "SatSwatch",
                                  "SatZone"});
  const Lines two = shows({"Swatch", "SatHue", "SatWidth", "SatStrength", "HueHue", "HueWidth", "HueStrength", "ChrHue",
                           "ChrWidth", "ChrStrength", "VibHue", "VibWidth", "VibStrength", "Zone"},
                          "RefineTwo");
  // The calls that open the bypassed ones of the three sections.
  auto opening = [&](int correction, int satZone, int refine, int twoZone, int curves) {
    Lines l;
    if (correction == 0) {
      append(l, {"set ColorCorrection 1"});
      append(l, saturation);
      if (satZone == 1) append(l, {"show SatZoneLow", "show SatZoneLowRange"});
      if (satZone == 2) append(l, {"show SatZoneHigh", "show SatZoneHighRange"});
    }
    if (refine == 0) {
      append(l, {"set ColorRefine 1"});
      append(l, two);
      if (twoZone == 1) append(l, {"show RefineTwoZoneLow", "show RefineTwoZoneLowRange"});
      if (twoZone == 2) append(l, {"show RefineTwoZoneHigh", "show RefineTwoZoneHighRange"});
    }
    if (curves == 0) append(l, {"set ToneCurves 5", "show VozoFilmicPivot", "show VozoFilmicSlope"});
    return l;
  };
  const struct {
    int correction, satZone, refine, twoZone, curves;
  } cases[] = {
      {0, 2, 4, 1, 3}, {0, 1, 4, 2, 3}, {0, 0, 4, 2, 3}, {2, 2, 0, 1, 3},
      {2, 2, 0, 2, 3}, {2, 2, 6, 0, 0}, {0, 2, 0, 1, 0}, {2, 2, 4, 2, 3},
  };
  ASSERT_EQ(opening(0, 2, 4, 1, 3).size(), 1u + 13u + 2u);
  ASSERT_EQ(opening(4, 2, 0, 1, 3).size(), 1u + 14u + 2u);
  for (int option : {1, 12, 30}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("option " + std::to_string(option) + ", sections " + std::to_string(c.correction) + " " +
                   std::to_string(c.refine) + " " + std::to_string(c.curves));
      set("ColorCorrection", c.correction);
      set("SatZone", c.satZone);
      set("ColorRefine", c.refine);
      set("RefineTwoZone", c.twoZone);
      set("ToneCurves", c.curves);
      ASSERT_EQ(chooseStock(option), kChanged);
      const Lines expected = opening(c.correction, c.satZone, c.refine, c.twoZone, c.curves);
      const Lines all = calls();
      EXPECT_EQ(slice(all, 0, expected.size()), expected);
      // An option the choice does not offer stops after the sections.
      if (option == 30) EXPECT_EQ(all.size(), expected.size());
      for (const std::string& l : all) EXPECT_NE(l.rfind("hide ", 0), 0u) << l;
    }
  }
}

// Custom: the neutral tone, camera, corrector and refine values, the same
// None writes, and the neutral print points while no print stock is chosen.
TEST_F(CameraStock, CustomWritesTheNeutralLook) {
  const Lines none = qv::test::goldenLines("camera_stock_none.txt");
  ASSERT_EQ(none.size(), 5u + 32u + 254u + 289u);
  for (int print : {0, 1, 2}) {
    SCOPED_TRACE(print);
    set("PrintProfile", print);
    ASSERT_EQ(chooseStock(1), kChanged);
    Lines expected = neutralTone();
    append(expected, slice(none, 37, 254));
    if (print <= 1) append(expected, printPoints("0.141", "0.909"));
    EXPECT_EQ(calls(), expected);
  }
  EXPECT_EQ(number("VozoDmaxRGB"), 0.838);
  EXPECT_EQ(value("SatSwatch"), (std::vector<double>{0.0, 1.0, 1.0}));
}

TEST_F(CameraStock, NoneClosesTheSectionsAfterItsNeutralValues) {
  set("PrintDisplayBypass", 0);
  set("PrintProfile", 0);
  ASSERT_EQ(chooseStock(0), kChanged);
  const Lines golden = qv::test::goldenLines("camera_stock_none.txt");
  EXPECT_EQ(calls(), golden);
  EXPECT_EQ(number("VozoDmaxRGB"), 0.647);

  // Without an active print stage in front of no print stock, the neutral
  // tone instead, and the print points only without a print stock.
  const struct {
    int bypass, print;
    bool pair;
  } cases[] = {{1, 0, true}, {1, 1, true}, {0, 1, true}, {0, 2, false}, {1, 9, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bypass) + ", " + std::to_string(c.print));
    set("PrintDisplayBypass", c.bypass);
    set("PrintProfile", c.print);
    ASSERT_EQ(chooseStock(0), kChanged);
    Lines expected = slice(golden, 0, 5);
    append(expected, neutralTone());
    if (c.pair) append(expected, printPoints("0.141", "0.909"));
    append(expected, slice(golden, 37, 254 + 289));
    EXPECT_EQ(calls(), expected);
  }
}

TEST_F(CameraStock, ABypassedNegativeTakesTheChoiceAlone) {
  set("VozoBypass", 1);
  for (int option : {0, 1, 2, 16, 24}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(chooseStock(option), kChanged);
    const auto log = instance().paramLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].param, "VozoBypass");
    EXPECT_EQ(log[0].kind, qv::host::ParamCall::GetAtTime);
  }
}

}  // namespace
