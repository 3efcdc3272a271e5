// The colour refine groups through the test host: what the refine choice
// and the zone choices show and hide, in which order, the reset of one
// group or all, and the links between each group's swatch and its hue
// centres.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/interaction/Refine.h"
#include "plugin/schema/table.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

using qv::interaction::kRefineGroups;
using qv::test::kChanged;
using Names = std::vector<std::string>;

// Spelt out here apart from the plug-in's table.
const char* const kWords[] = {"Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"};
// The position in this list is what the tests slice by: 0 is the swatch, 1 to 12 the sliders, 13
// the zone choice, 14 and 15 the low zone pair, 16 and 17 the high pair. Moving an entry shifts
// the ranges given to calls() and the index 13 the reset test leaves out.
const char* const kCanonical[] = {"Swatch",  "SatHue",      "SatWidth", "SatStrength", "HueHue",   "HueWidth",
                                  "HueStrength", "ChrHue",  "ChrWidth", "ChrStrength", "VibHue",   "VibWidth",
                                  "VibStrength", "Zone",    "ZoneLow",  "ZoneLowRange", "ZoneHigh", "ZoneHighRange"};
// The four hue sliders tied to the swatch, in the order a swatch edit is expected to write them.
const char* const kCentres[] = {"SatHue", "HueHue", "ChrHue", "VibHue"};

// Builds the full parameter name: "Two" and "SatHue" give "RefineTwoSatHue".
std::string name(const std::string& word, const char* suffix) { return "Refine" + word + suffix; }

// "verb Name" for controls [from, to) of a group in canonical order.
Names calls(const char* verb, const std::string& word, std::size_t from = 0, std::size_t to = 18) {
  // The range is half open, so 14 to 16 yields ZoneLow and ZoneLowRange only.
  Names out;
  for (std::size_t i = from; i < to; ++i) out.push_back(std::string(verb) + " " + name(word, kCanonical[i]));
  return out;
}
void append(Names& to, const Names& more) { to.insert(to.end(), more.begin(), more.end()); }

class Refine : public qv::test::ReactingInstance {};

TEST_F(Refine, TheTableHoldsElevenGroupsInCanonicalOrder) {
  ASSERT_EQ(std::size(kRefineGroups), 11u);
  for (std::size_t k = 0; k < 11; ++k) {
    const auto& g = kRefineGroups[k];
    SCOPED_TRACE(kWords[k]);
    EXPECT_EQ(std::string(g.word), kWords[k]);
    // Options count from 1 because 0 stands for no single group: "Two" is option 1, "Eight" 7 and
    // "Twelve" 11.
    EXPECT_EQ(g.option, int(k) + 1);
    // Compares addresses, so the lookup must return the table's own entry and not a copy.
    EXPECT_EQ(qv::interaction::refineGroupShownBy(int(k) + 1), &g);
    for (std::size_t i = 0; i < 18; ++i) {
      EXPECT_EQ(g.controls[i].name, name(kWords[k], kCanonical[i]));
      const qv::schema::Param* p = qv::schema::findParam(g.controls[i].name);
      ASSERT_NE(p, nullptr) << g.controls[i].name;
      EXPECT_EQ(p->kind, g.controls[i].kind) << g.controls[i].name;
    }
  }
  // Both ends just outside 1 to 11 find no group.
  EXPECT_EQ(qv::interaction::refineGroupShownBy(0), nullptr);
  EXPECT_EQ(qv::interaction::refineGroupShownBy(12), nullptr);
}

TEST_F(Refine, TheRefineChoiceShowsOneGroupAndHidesEveryOther) {
  Names bypass;
  for (const char* w : kWords) append(bypass, calls("hide", w));
  ASSERT_EQ(bypass.size(), 198u);

  // From Five to Eight, Eight's zone on the lower intensities: every other
  // group hidden, those already hidden included.
  auto eight = [](int zone) {
    // Follows table order, so Eight's show calls stand between the hides of Seven and Nine. The
    // zone pair that is not chosen gets no call here, neither show nor hide; with zone 0 that
    // holds for both pairs.
    Names n;
    for (const char* w : kWords) {
      if (std::string(w) != "Eight") {
        append(n, calls("hide", w));
        continue;
      }
      append(n, calls("show", w, 0, 14));
      if (zone == 1) append(n, calls("show", w, 14, 16));
      if (zone == 2) append(n, calls("show", w, 16, 18));
    }
    return n;
  };

  // Option 0 hides all 198 controls whatever Eight's zone is. Options 12 and -1 name no group and
  // must change nothing, though the action still counts as handled.
  const struct {
    int option;
    int eightZone;
    Names expected;
  } cases[] = {
      {0, 2, bypass}, {7, 1, eight(1)}, {7, 2, eight(2)}, {7, 0, eight(0)}, {12, 1, {}}, {-1, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + ", zone " + std::to_string(c.eightZone));
    set("ColorRefine", 4);
    // Starts each case from Five; the log of this edit is dropped when the next userEdit clears
    // it.
    ASSERT_EQ(userEdit("ColorRefine", 4), kChanged);
    set("RefineEightZone", c.eightZone);
    ASSERT_EQ(userEdit("ColorRefine", c.option), kChanged);
    EXPECT_EQ(visibility(), c.expected);
    // Each show or hide logs two properties, enabled and secret, while visibility() keeps only the
    // secret one. Any value write would push the count past twice the list.
    EXPECT_EQ(writes().size(), 2 * c.expected.size()) << "visibility only";
  }
  // Ten hidden groups of 18, Eight's first 14 controls, and one zone pair.
  EXPECT_EQ(eight(1).size(), 180u + 14u + 2u);
}

TEST_F(Refine, AZoneChoiceShowsItsGroupsSliders) {
  const struct {
    int zone;
    const char* low;
    const char* high;
  } cases[] = {{0, "hide", "hide"}, {1, "show", "hide"}, {2, "hide", "show"}};
  set("ColorRefine", 0);  // the zone reaction does not consult the choice
  for (const char* w : kWords)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(w) + " zone " + std::to_string(c.zone));
      ASSERT_EQ(userEdit(name(w, "Zone"), c.zone), kChanged);
      // Unlike the refine choice, a zone edit calls all four sliders, hiding the pair that is not
      // chosen, low pair first.
      Names expected = calls(c.low, w, 14, 16);
      append(expected, calls(c.high, w, 16, 18));
      EXPECT_EQ(visibility(), expected);
    }
}

TEST_F(Refine, TheResetRestoresOneGroupOrAll) {
  // 6 is Seven alone, 0 is every group, and 12 matches none, so nothing is written.
  for (int option : {6, 0, 12}) {
    SCOPED_TRACE(option);
    Names expected;
    for (std::size_t k = 0; k < 11; ++k)
      for (std::size_t i = 0; i < 18; ++i) {
        const std::string n = name(kWords[k], kCanonical[i]);
        if (i == 13) {
          set(n, 2);
          // The zone choice is set to 2 but never expected among the writes, which leaves 17 per
          // group and 187 for all eleven.
          continue;
        }
        set(n, i == 0 ? std::vector<double>{1, 0, 0} : std::vector<double>{0.25});
        if (option == 0 || option == int(k) + 1) expected.push_back("set " + n);
      }
    set("ColorRefine", option);
    ASSERT_EQ(userEdit("ResetVozoRefine", 0), kChanged);
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(expected.size(), option == 0 ? 187u : option == 6 ? 17u : 0u);
    for (std::size_t k = 0; k < 11; ++k) {
      const std::string w = kWords[k];
      const bool reset = option == 0 || option == int(k) + 1;
      // Still 2 even in a group that was reset.
      EXPECT_EQ(value(name(w, "Zone"))[0], 2) << w;
      EXPECT_EQ(value(name(w, "Swatch")), reset ? (std::vector<double>{0, 1, 1}) : (std::vector<double>{1, 0, 0})) << w;
      EXPECT_EQ(value(name(w, "ChrHue"))[0], reset ? 180.0 : 0.25) << w;
      EXPECT_EQ(value(name(w, "VibWidth"))[0], reset ? 60.0 : 0.25) << w;
      EXPECT_EQ(value(name(w, "SatStrength"))[0], reset ? 0.5 : 0.25) << w;
      EXPECT_EQ(value(name(w, "ZoneHighRange"))[0], reset ? 0.5 : 0.25) << w;
    }
  }
}

// Each group's swatch writes its four centres, each in its own block, and
// each centre writes the swatch alone; the plug-in's own writes start
// nothing further.
TEST_F(Refine, EveryGroupsSwatchAndCentresFollowEachOther) {
  for (const char* w : kWords) {
    SCOPED_TRACE(w);
    for (const char* c : kCentres) set(name(w, c), 10.0);
    ASSERT_EQ(userEdit(name(w, "Swatch"), std::vector<double>{1.0, 0.5, 0.0}), kChanged);
    Names expected;
    for (const char* c : kCentres) append(expected, {"begin " + name(w, c), "set " + name(w, c), "end"});
    EXPECT_EQ(writes(), expected);
    // Orange (1, 0.5, 0) has an HSV hue of 30, and the expected centre is 120 - 30 = 90.
    for (const char* c : kCentres) EXPECT_EQ(value(name(w, c))[0], 90.0) << c;

    for (const char* c : kCentres) {
      ASSERT_EQ(userEdit(name(w, c), 30.0), kChanged);
      // From the second centre on, the swatch already holds this colour, yet the write is still
      // expected.
      EXPECT_EQ(writes(), (Names{"begin " + name(w, "Swatch"), "set " + name(w, "Swatch"), "end"})) << c;
      // Centre 30 matches HSV hue 120 - 30 = 90, with 0.75 as the largest channel and a quarter of
      // it, 0.1875, as the smallest; green leads and red lies halfway between, at 0.46875.
      EXPECT_EQ(value(name(w, "Swatch")), (std::vector<double>{0.46875, 0.75, 0.1875})) << c;
    }
  }
  // One centre recolours the swatch and leaves the other three.
  for (const char* c : kCentres) set(name("Two", c), 10.0);
  // Centre 120 matches HSV hue 0, so red takes 0.75 and the other two channels 0.1875.
  ASSERT_EQ(userEdit("RefineTwoHueHue", 120.0), kChanged);
  EXPECT_EQ(value("RefineTwoSwatch"), (std::vector<double>{0.75, 0.1875, 0.1875}));
  for (const char* c : {"SatHue", "ChrHue", "VibHue"}) EXPECT_EQ(value(name("Two", c))[0], 10.0) << c;
}

}  // namespace
