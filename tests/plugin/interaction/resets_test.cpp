// The five section resets through the test host: each writes its committed
// list in order and nothing else (no read, no visibility change, no edit
// block), every value is the parameter's described default but the few the
// lists set apart, and a second press changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/schema/table.h"
#include "tests/plugin/interaction/camera_stocks.h"

namespace {

using qv::schema::Kind;
using qv::test::kChanged;
using qv::test::Lines;

// A "set Name v[,v,v]" line taken apart.
struct Write {
  std::string name;
  std::vector<double> value;
};
Write parse(const std::string& line) {
  std::istringstream in(line.substr(4));
  Write w;
  std::string values;
  in >> w.name >> values;
  std::istringstream vs(values);
  for (std::string v; std::getline(vs, v, ',');) w.value.push_back(std::stod(v));
  return w;
}

// A value within the parameter's range that none of the lists writes: its
// maximum, or on for a switch that a list turns off.
std::vector<double> stale(const qv::schema::Param& p) {
  switch (p.kind) {
    case Kind::RGB: return {0.25, 0.75, 0.125};
    case Kind::Boolean: return {1.0 - p.defaultValue[0]};
    case Kind::Choice: return {double(p.options.count - 1)};
    default: return {p.max};
  }
}

struct ResetCase {
  const char* button;
  const char* golden;
  std::size_t writes;
  // Doubles, colours, whole numbers (choices and integers), switches.
  std::size_t kinds[4];
};

const ResetCase kResets[] = {
    {"ClearTexturePitches", "reset_pitches.txt", 8, {7, 0, 0, 1}},
    {"ClearHalation", "reset_halation.txt", 9, {9, 0, 0, 0}},
    {"ClearLab", "reset_lab.txt", 12, {10, 0, 1, 1}},
    {"ResetVozo", "reset_vozo.txt", 304, {281, 19, 3, 1}},
    {"ResetGrains", "reset_grains.txt", 23, {21, 0, 1, 1}},
};

// The entries whose value is not the described default.
const std::map<std::string, double> kNotDefault = {
    {"PitchBypass", 0.0},   {"VozoDmaxRed", 0.838},  {"VozoDmaxGreen", 0.838},
    {"VozoDmaxBlue", 0.838}, {"VozoDmaxRGB", 0.838},
};

class Resets : public qv::test::CameraStockInstance {};

TEST_F(Resets, EachButtonWritesItsListOfDefaultsAndNothingElse) {
  for (const ResetCase& c : kResets) {
    SCOPED_TRACE(c.button);
    const Lines golden = qv::test::goldenLines(c.golden);
    ASSERT_EQ(golden.size(), c.writes);

    // The list against the schema: kinds, and every value its default but
    // the marked ones, so that a slip in either list shows.
    std::size_t kinds[4] = {};
    std::set<std::string> names;
    for (const std::string& line : golden) {
      const Write w = parse(line);
      EXPECT_TRUE(names.insert(w.name).second) << "written twice: " << w.name;
      const qv::schema::Param* p = qv::schema::findParam(w.name);
      ASSERT_NE(p, nullptr) << w.name;
      const std::size_t k = p->kind == Kind::Double ? 0 : p->kind == Kind::RGB ? 1 : p->kind == Kind::Boolean ? 3 : 2;
      ++kinds[k];
      ASSERT_EQ(w.value.size(), k == 1 ? 3u : 1u) << w.name;
      const auto marked = kNotDefault.find(w.name);
      for (std::size_t i = 0; i < w.value.size(); ++i) {
        const double expected = marked != kNotDefault.end() ? marked->second : p->defaultValue[i];
        EXPECT_EQ(w.value[i], expected) << w.name;
      }
      // Stale values first, so that the press is seen to write them.
      set(w.name, stale(*p));
    }
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(kinds[k], c.kinds[k]) << "kind " << k;

    for (int press = 1; press <= 2; ++press) {
      SCOPED_TRACE(press);
      ASSERT_EQ(userEdit(c.button, 0), kChanged);
      EXPECT_EQ(calls(), golden);
      for (const qv::host::ParamCall& call : instance().paramLog())
        EXPECT_TRUE(call.kind != qv::host::ParamCall::Get && call.kind != qv::host::ParamCall::GetAtTime)
            << "read " << call.param;
      for (const std::string& line : golden) {
        const Write w = parse(line);
        EXPECT_EQ(value(w.name), w.value) << w.name;
      }
    }
  }
}

// The written choices and switches start none of their own reactions, and
// the selectors of the negative's sections are not written.
TEST_F(Resets, TheNegativeResetLeavesSelectorsAndVisibilityAlone) {
  set("CameraStock", 5);
  set("DispersionPattern", 4);
  set("SpatialEnhancement", 1);
  const char* const kept[] = {"ColorCorrection", "SatZone", "HueZone", "ChrZone", "VibZone", "ColorRefine",
                              "RefineTwoZone", "RefineTwelveZone", "ToneCurves", "VozoBypass", "HalationBypass",
                              "GrainBypass", "PrintProfile"};
  std::map<std::string, std::vector<double>> before;
  for (const char* n : kept) before[n] = value(n);
  for (const char* button : {"ResetVozo", "ResetGrains", "ClearLab"}) {
    SCOPED_TRACE(button);
    ASSERT_EQ(userEdit(button, 0), kChanged);
    EXPECT_TRUE(visibility().empty());
    for (const char* n : kept) EXPECT_EQ(value(n), before[n]) << n;
  }
  EXPECT_EQ(value("CameraStock"), std::vector<double>{0});
  EXPECT_EQ(value("DispersionPattern"), std::vector<double>{0});
  EXPECT_EQ(instance().editDepth, 0);
}

}  // namespace
