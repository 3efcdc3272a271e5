// The two skip-bleach switches through the test host: the lab's look on the
// densities the host holds and its write-back, the print's look on the
// points and its write-back, the two excluding each other, and the values
// kept within their sliders' ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/interaction/call_lines.h"

namespace {

using qv::test::append;
using qv::test::each;
using qv::test::kChanged;
using qv::test::kDmin;
using qv::test::kDmax;
using qv::test::kBlack;
using qv::test::kLight;
using qv::test::Lines;
using qv::test::printPoints;
using qv::test::sets;

const char* const kToe[] = {"VozoToePivot", "VozoToeRed", "VozoToeGreen", "VozoToeBlue", "VozoToeRGB"};

struct Rgb {
  double r, g, b;
};

class BleachBypass : public qv::test::PrintStageInstance {
 protected:
  void setAll(const char* const (&names)[4], Rgb v) {
    set(names[0], v.r);
    set(names[1], v.g);
    set(names[2], v.b);
    set(names[3], (v.r + v.g + v.b) / 3.0);
  }
  void expectAll(const char* const (&names)[4], Rgb v, double master) {
    EXPECT_EQ(number(names[0]), v.r) << names[0];
    EXPECT_EQ(number(names[1]), v.g) << names[1];
    EXPECT_EQ(number(names[2]), v.b) << names[2];
    // The master is the mean of the three, to its last bits.
    EXPECT_DOUBLE_EQ(number(names[3]), master) << names[3];
  }
};

Rgb grey(double v) { return {v, v, v}; }

// The lab switch on a camera stock: its look moves the densities the host
// holds (the stock's, or whatever the user set), clamped to the sliders'
// range, each master the mean of what its channels got; the toe only for
// the stocks whose look has one; the print bleach switch hidden.
TEST_F(BleachBypass, TheLabSwitchMovesTheDensitiesTheHostHolds) {
  const struct {
    const char* what;
    int stock;
    Rgb dmin, dmax;
    double pivot, amount;
    Rgb newDmin;
    double dminMaster;
    Rgb newDmax;
    double dmaxMaster;
  } cases[] = {
      {"stock 2 at its own densities", 2, grey(0.517), grey(0.702), 0.4785, 0.0, grey(0.792), 0.792,
       grey(0.7386999999999998), 0.7386999999999998},
      {"a negative largest Dmin mirrors the channels", 10, {-0.3, -0.206, -0.206}, grey(0.5), 0.261, 0.0,
       {0.5449999999999999, 0.45099999999999996, 0.45099999999999996}, 0.4823333333333333,
       grey(0.5 * (0.5 * 1.418519386332196)), 0.5 * (0.5 * 1.418519386332196)},
      {"a positive largest Dmin shifts them", 2, {0.6, 0.517, 0.517}, grey(0.702), 0.4785, 0.0,
       {0.792, 0.7090000000000001, 0.7090000000000001}, 0.7366666666666667, grey(0.7386999999999998),
       0.7386999999999998},
      // The EK-5213's own switch look: c 0.147, k 1.217269337573795.
      {"stock 16", 16, grey(0.5), grey(0.5), 0.532, 0.021, grey(0.5 + ((1.0 - 0.5) - 0.147)),
       0.5 + ((1.0 - 0.5) - 0.147), grey(0.5 * (0.5 * 1.217269337573795)), 0.5 * (0.5 * 1.217269337573795)},
      // Kept in range: 0.95 * 0.95 * 2.553855662746763 is 2.3049.
      {"stock 9 near the top of the range", 9, grey(0.339), grey(0.95), 0.6055, 0.0,
       grey(0.339 + ((1.0 - 0.339) - 0.631)), 0.339 + ((1.0 - 0.339) - 0.631), grey(1.0), 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set("CameraStock", c.stock);
    setAll(kDmin, c.dmin);
    setAll(kDmax, c.dmax);
    for (const char* t : kToe) set(t, 0.01);
    ASSERT_EQ(userEdit("LableachBypass", 1), kChanged);
    EXPECT_EQ(number("LabBleachPivot"), c.pivot);
    for (const char* a : {"LabBleachRed", "LabBleachGreen", "LabBleachBlue", "LabBleachRGB"})
      EXPECT_EQ(number(a), c.amount) << a;
    expectAll(kDmin, c.newDmin, c.dminMaster);
    expectAll(kDmax, c.newDmax, c.dmaxMaster);
    // Stock 9's look sets a toe; the others leave it.
    EXPECT_EQ(number("VozoToeRed"), c.stock == 9 ? 0.023 : 0.01);
    const Lines all = calls();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "hide Bleach");
  }
}

// Switched off: the silver retention back, then the stock's own toe (for
// the stocks whose look sets one) and densities; the print bleach switch
// offered again only for an active print stage with a print stock.
TEST_F(BleachBypass, TheLabSwitchOffWritesTheStockBack) {
  const Lines release = {"set LabBleachRed 0", "set LabBleachGreen 0", "set LabBleachBlue 0", "set LabBleachRGB 0",
                         "set LabBleachPivot 0.3"};
  Lines stock2 = release;
  append(stock2, sets(kDmin, "0.517"));
  append(stock2, sets(kDmax, "0.702"));
  Lines stock7 = release;
  append(stock7, {"set VozoToePivot 0.536"});
  append(stock7, sets({"VozoToeRed", "VozoToeGreen", "VozoToeBlue", "VozoToeRGB"}, "-0.0635"));
  append(stock7, sets(kDmin, "0.722"));
  append(stock7, sets(kDmax, "0.765"));
  const struct {
    int stock, printBypass, print;
    Lines writes;
    bool showsBleach;
  } cases[] = {
      {2, 0, 3, stock2, true},  {2, 1, 3, stock2, false}, {7, 0, 0, stock7, false},
      {0, 0, 9, release, true}, {1, 0, 1, release, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stock) + " " + std::to_string(c.printBypass) + " " + std::to_string(c.print));
    set("LableachBypass", 1);
    set("CameraStock", c.stock);
    set("PrintDisplayBypass", c.printBypass);
    set("PrintProfile", c.print);
    ASSERT_EQ(userEdit("LableachBypass", 0), kChanged);
    Lines expected = c.writes;
    if (c.showsBleach) expected.push_back("show Bleach");
    EXPECT_EQ(calls(), expected);
  }

  // Stock 2 on, then off again: its densities back, the toe untouched.
  set("CameraStock", 2);
  setAll(kDmin, grey(0.517));
  setAll(kDmax, grey(0.702));
  ASSERT_EQ(userEdit("LableachBypass", 1), kChanged);
  ASSERT_EQ(number("VozoDminRed"), 0.792);
  ASSERT_EQ(userEdit("LableachBypass", 0), kChanged);
  expectAll(kDmin, grey(0.517), 0.517);
  expectAll(kDmax, grey(0.702), 0.702);
  EXPECT_EQ(number("LabBleachPivot"), 0.3);
}

// Without a stock the lab switch resets the silver retention and writes the
// neutral densities; with Custom it only hides the print bleach switch.
TEST_F(BleachBypass, TheLabSwitchOnNoneOrCustom) {
  Lines none = {"hide Bleach", "set LabBleachRed 0", "set LabBleachGreen 0", "set LabBleachBlue 0",
                "set LabBleachRGB 0",  "set LabBleachPivot 0.3"};
  append(none, sets(kDmin, "0.584"));
  append(none, sets(kDmax, "0.838"));
  set("CameraStock", 0);
  ASSERT_EQ(userEdit("LableachBypass", 1), kChanged);
  EXPECT_EQ(calls(), none);

  set("CameraStock", 1);
  ASSERT_EQ(userEdit("LableachBypass", 1), kChanged);
  EXPECT_EQ(calls(), Lines{"hide Bleach"});
}

// The print switch on: its sliders shown and the lab's switch hidden; a
// film's look is loaded only over untouched sliders.
TEST_F(BleachBypass, ThePrintSwitchOnLoadsTheFilmsLookOverUntouchedSliders) {
  const Lines shown = each("show", {"PrintBleach", "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen",
                                    "PrintBleachBlue"});
  const struct {
    const char* what;
    int print;
    double amount, pivot, black;
    bool look;
  } cases[] = {
      {"film 2 at its own points", 2, 0.0, 0.3, -0.688, true},
      // Kept in range: 0.2 - ((1 + 0.2) + 0.991) is -1.991.
      {"film 2 with a positive black point", 6, 0.0, 0.3, 0.2, true},
      {"a bleach amount set", 2, 0.2, 0.3, -0.688, false},
      {"a pivot set", 3, 0.0, 0.31, -0.688, false},
      {"no print stock", 0, 0.0, 0.3, -0.688, false},
      {"Custom", 1, 0.0, 0.3, -0.688, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set("PrintProfile", c.print);
    set("PrintBleach", c.amount);
    set("PrintBleachPivot", c.pivot);
    setAll(kBlack, grey(c.black));
    setAll(kLight, grey(0.75));
    set("PrintFilmicPivot", 0.14);
    ASSERT_EQ(userEdit("Bleach", 1), kChanged);
    Lines expected = shown;
    if (c.look) {
      const Lines all = calls();
      ASSERT_EQ(all.size(), 5u + 15u + 1u);
      EXPECT_EQ(Lines(all.begin(), all.begin() + 5), shown);
      EXPECT_EQ(all.back(), "hide LableachBypass");
      EXPECT_EQ(number("PrintBleachPivot"), 0.7395);
      for (const char* n : {"PrintBleach", "PrintBleachRed", "PrintBleachGreen", "PrintBleachBlue", "PrintFilmicPivot",
                            "PrintFilmicSlope"})
        EXPECT_EQ(number(n), 0.0) << n;
      const double black = c.black > 0 ? -1.0 : 0.009000000000000008;
      expectAll(kBlack, grey(black), black);
      expectAll(kLight, grey(0.7229999999812501), 0.7229999999812501);
    } else {
      expected.push_back("hide LableachBypass");
      EXPECT_EQ(calls(), expected);
    }
  }
}

// The print switch off: its sliders hidden and back to none, the points
// for the print stock (a film's own, with its filmic pair), the lab's
// switch offered again.
TEST_F(BleachBypass, ThePrintSwitchOffWritesThePointsBack) {
  const Lines head = [] {
    Lines l = each("hide", {"PrintBleach", "PrintBleachPivot", "PrintBleachRed", "PrintBleachGreen",
                            "PrintBleachBlue"});
    append(l, {"set PrintBleachRed 0", "set PrintBleachGreen 0", "set PrintBleachBlue 0", "set PrintBleach 0",
               "set PrintBleachPivot 0.3"});
    return l;
  }();
  Lines film7 = printPoints("-0.688", "0.75");
  append(film7, {"set PrintFilmicPivot 0.192", "set PrintFilmicSlope 0"});
  const struct {
    int print, camera;
    Lines writes;
  } cases[] = {
      {7, 0, film7},
      {1, 2, printPoints("-0.7045", "0.75")},
      {0, 24, printPoints("-0.7045", "0.75")},
      {1, 1, printPoints("0.141", "0.909")},
      {0, 0, printPoints("0.141", "0.909")},
      {10, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.print) + " " + std::to_string(c.camera));
    set("Bleach", 1);
    set("PrintProfile", c.print);
    set("CameraStock", c.camera);
    set("VozoBypass", 1);  // plays no part
    ASSERT_EQ(userEdit("Bleach", 0), kChanged);
    Lines expected = head;
    append(expected, c.writes);
    expected.push_back("show LableachBypass");
    EXPECT_EQ(calls(), expected);
  }
}

// One switch turned on while the other is on goes back off and hidden;
// nothing else changes.
TEST_F(BleachBypass, TheSwitchesExcludeEachOther) {
  const struct {
    const char* edited;
    const char* other;
  } cases[] = {{"LableachBypass", "Bleach"}, {"Bleach", "LableachBypass"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edited);
    set("CameraStock", 2);
    set("PrintProfile", 2);
    set(c.other, 1);
    set(c.edited, 1);
    ASSERT_EQ(userEdit(c.edited, 1), kChanged);
    EXPECT_EQ(calls(), (Lines{std::string("set ") + c.edited + " 0", std::string("hide ") + c.edited}));
    EXPECT_EQ(number(c.other), 1);
    set(c.other, 0);
  }
}

}  // namespace
