// The tone curve controls through the test host: what the curve choice
// shows and hides, the values the four swatches give their master and
// channels (from the master as the host holds it), and the reset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/interaction/ToneCurves.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

using qv::test::kChanged;
using Names = std::vector<std::string>;

// The tone-curve list, spelt out here apart from the plug-in's table, with
// the option of each parameter's group.
const std::vector<std::pair<const char*, int>> kList = {
    {"LabBleachRGB", 1},    {"LabBleachPivot", 1},    {"LabBleachRed", 1},      {"LabBleachGreen", 1},
    {"LabBleachBlue", 1},   {"LabBleachSwatch", 1},   {"VozoToeRGB", 2},        {"VozoToePivot", 2},
    {"VozoToeRed", 2},      {"VozoToeGreen", 2},      {"VozoToeBlue", 2},       {"VozoToeSwatch", 2},
    {"VozoKneeRGB", 3},     {"VozoKneeRed", 3},       {"VozoKneeGreen", 3},     {"VozoKneeBlue", 3},
    {"VozoKneeSwatch", 3},  {"VozoShoulderRGB", 4},   {"VozoShoulderPivot", 4}, {"VozoShoulderRed", 4},
    {"VozoShoulderGreen", 4}, {"VozoShoulderBlue", 4}, {"VozoShoulderSwatch", 4}, {"VozoFilmicPivot", 5},
    {"VozoFilmicSlope", 5},
};

class ToneCurves : public qv::test::ReactingInstance {};

TEST_F(ToneCurves, TheCurveChoiceShowsItsGroupAndHidesTheRest) {
  ASSERT_EQ(std::size(qv::interaction::kToneCurveParams), kList.size());
  for (int option : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(option);
    Names expected;
    int shown = 0;
    if (option <= 5)
      for (const auto& [n, group] : kList) {
        expected.push_back((group == option ? "show " : "hide ") + std::string(n));
        shown += group == option;
      }
    ASSERT_EQ(userEdit("ToneCurves", option), kChanged);
    EXPECT_EQ(visibility(), expected);
    EXPECT_EQ(writes().size(), 2 * expected.size()) << "visibility only";
    if (option == 3) EXPECT_EQ(shown, 5) << "the knee has no pivot";
    if (option == 5) EXPECT_EQ(shown, 2);
  }
}

struct SwatchCase {
  const char* why;
  const char* group;  // LabBleach, VozoToe, ...
  std::vector<double> colour;
  double master;
  double red, green, blue;
};

// Exact values: the master is written plainly, the channels each in a block
// of their own; the swatch keeps the picked colour.
TEST_F(ToneCurves, ASwatchSetsItsMasterAndChannels) {
  const SwatchCase cases[] = {
      {"red", "LabBleach", {1, 0, 0}, 0.3333333333333333, 0.5, 0.24999999999999997, 0.24999999999999997},
      // The master past half the headroom turns the spread over: kept so.
      {"yellow: the spread inverts", "LabBleach", {1, 1, 0}, 0.6666666666666666, 0.5833333333333333,
       0.5833333333333333, 0.8333333333333333},
      {"grey", "LabBleach", {0.5, 0.5, 0.5}, 0.5, 0.5, 0.5, 0.5},
      {"red", "VozoToe", {1, 0, 0}, -0.16666666666666669, 0.16666666666666663, -0.33333333333333337,
       -0.33333333333333337},
      {"grey is neutral", "VozoToe", {0.5, 0.5, 0.5}, 0.0, 0.0, 0.0, 0.0},
      {"warm", "VozoKnee", {0.6, 0.5, 0.4}, 0.0, 0.07499999999999998, 0.0, -0.07500000000000001},
      {"black", "VozoShoulder", {0, 0, 0}, -1.0, -1.0, -1.0, -1.0},
      {"white", "VozoShoulder", {1, 1, 1}, 0.0, 0.0, 0.0, 0.0},
      // Computed values past the parameters' ranges are written at the
      // bounds, and the channels follow the master as written.
      {"a master past its range", "VozoToe", {2, 2, 2}, 0.5, 0.5, 0.5, 0.5},
      {"channels past their range", "VozoShoulder", {3, 0, 0}, 0.0, 1.0, -1.0, -1.0},
  };
  for (const SwatchCase& c : cases) {
    const std::string g = c.group;
    SCOPED_TRACE(g + ": " + c.why);
    ASSERT_EQ(userEdit(g + "Swatch", c.colour), kChanged);
    const std::string master = g + "RGB";
    EXPECT_EQ(writes(), (Names{"set " + master, "begin " + g + "Red", "set " + g + "Red", "end", "begin " + g + "Green",
                               "set " + g + "Green", "end", "begin " + g + "Blue", "set " + g + "Blue", "end"}));
    EXPECT_EQ(value(master)[0], c.master);
    EXPECT_EQ(value(g + "Red")[0], c.red);
    EXPECT_EQ(value(g + "Green")[0], c.green);
    EXPECT_EQ(value(g + "Blue")[0], c.blue);
    EXPECT_EQ(value(g + "Swatch"), c.colour);
  }
}

// A host that keeps the master in single precision: the channels are
// computed from the master it holds, not from the one sent.
TEST_F(ToneCurves, TheChannelsFollowTheMasterAsTheHostStoresIt) {
  host().alterStored = [](const qv::host::Param& p, std::vector<double>& v) {
    if (p.name() == "VozoToeRGB")
      for (double& x : v) x = static_cast<float>(x);
  };
  ASSERT_EQ(userEdit("VozoToeSwatch", std::vector<double>{1, 0, 0}), kChanged);
  host().alterStored = nullptr;

  const double held = static_cast<float>(-0.16666666666666669);
  ASSERT_NE(held, -0.16666666666666669);
  EXPECT_EQ(value("VozoToeRGB")[0], held);
  // red = M + (1 - 0) * (0.5 - |M|), green = blue = M - 0.5 * (0.5 - |M|)
  const double d = 0.5 - std::fabs(held);
  EXPECT_EQ(value("VozoToeRed")[0], held + 1.0 * d);
  EXPECT_EQ(value("VozoToeGreen")[0], held + (0.0 - 0.5) * d);
  EXPECT_NE(value("VozoToeRed")[0], 0.16666666666666663);
}

TEST_F(ToneCurves, TheResetWritesTheNeutralValuesOfTheShownGroupOrAll) {
  const std::vector<std::pair<const char*, double>> neutral = {
      {"LabBleachPivot", 0.3}, {"VozoToePivot", 0.5}, {"VozoShoulderPivot", 0.5}, {"VozoFilmicSlope", 0.014},
      {"VozoKneeRGB", 0.0},    {"VozoShoulderBlue", 0.0}, {"VozoFilmicPivot", 0.0}};
  for (int option : {0, 3, 6}) {
    SCOPED_TRACE(option);
    Names expected;
    for (const auto& [n, group] : kList) {
      const std::string s = n;
      set(s, s.find("Swatch") != std::string::npos ? std::vector<double>{1, 0, 0} : std::vector<double>{0.25});
      if (option == 0 || option == group) expected.push_back("set " + s);
    }
    set("ToneCurves", option);
    ASSERT_EQ(userEdit("ResetCurves", 0), kChanged);
    EXPECT_EQ(writes(), expected) << "plain writes in list order, no visibility call";
    EXPECT_EQ(expected.size(), option == 0 ? 25u : option == 3 ? 5u : 0u);
    for (const auto& [n, v] : neutral) {
      const bool reset = option == 0 || (option == 3 && std::string(n).rfind("VozoKnee", 0) == 0);
      EXPECT_EQ(value(n)[0], reset ? v : 0.25) << n;
    }
    EXPECT_EQ(value("VozoKneeSwatch"), option == 6 ? (std::vector<double>{1, 0, 0}) : (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(value("VozoToeSwatch"), option == 0 ? (std::vector<double>{0.5, 0.5, 0.5}) : (std::vector<double>{1, 0, 0}));
  }
}

}  // namespace
