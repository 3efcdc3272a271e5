// The camera stocks' data: the colour values every stock loads, read back
// from the host after choosing it, against the ranges they are tuned within
// and the directions the stock table's note gives; the tone rows' masters;
// and the tags of each stock against its label and hint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "plugin/interaction/CameraStockPresets.h"
#include "plugin/schema/table.h"
#include "tests/plugin/interaction/camera_stocks.h"

namespace {

using qv::interaction::Balance;
using qv::interaction::CameraStockPreset;
using qv::interaction::Film;
using qv::interaction::kCameraStockPresets;
using qv::interaction::Maker;
using qv::interaction::Palette;
using qv::test::kChanged;

// The values one stock leaves behind, by name.
using Look = std::map<std::string, double>;

// An inclusive range that must also be exact: the range test below wants the smallest and largest
// value over the stocks to equal lo and hi. A bound that is too wide therefore fails just as one
// that is too narrow does.
struct Bounds {
  double lo, hi;  // equal: a value every stock writes
};

// Spelt out here apart from the plug-in's tables.
const char* const kAttributes[] = {"Saturation", "Hue", "Chroma", "Vibrance"};
// Runs parallel to kAttributes, since one index picks from both: the colour columns take the long
// word ("SaturationRed"), the zone values the short one ("SatZoneLow").
const char* const kShort[] = {"Sat", "Hue", "Chr", "Vib"};
const char* const kColumns[] = {"Red",      "Magenta",   "Blue",        "Cyan",          "Green",
                                "Yellow",   "Strength",  "CustomHue",   "CustomWidth",   "CustomStrength"};
// Rows follow kAttributes and columns follow kColumns, so [1][4], {0.364, 0.578}, is the range of
// HueGreen. Reordering either name list without this table checks values against another name's
// range.
const Bounds kCorrectorBounds[4][10] = {
    {{0.367, 0.633}, {0.3395, 0.5505}, {0.3535, 0.569}, {0.202, 0.4495}, {0.3395, 0.642}, {0.3485, 0.569},
     {0.5, 0.5045}, {44.0, 44.0}, {60.0, 78.48}, {0.3855, 0.6515}},
    {{0.4585, 0.578}, {0.1405, 0.734}, {0.422, 0.5595}, {0.275, 0.734}, {0.364, 0.578}, {0.3395, 0.624},
     {0.5, 0.5}, {44.0, 44.0}, {60.0, 86.58}, {0.0, 1.0}},
    {{0.211, 0.539}, {0.4035, 0.5225}, {0.321, 0.52}, {0.3945, 0.578}, {0.3485, 0.514}, {0.303, 0.5515},
     {0.5, 0.9}, {44.0, 44.0}, {60.0, 99.0}, {0.456, 0.534}},
    {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.0, 0.5}, {0.5, 0.5}, {44.0, 180.0},
     {60.0, 60.0}, {0.5, 0.5}},
};

// The index is the group's number less two: 0 is "Two" and 10 is "Twelve".
const char* const kWords[] = {"Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"};
// Four triples of hue, width and strength, in the order of the twelve entries in each bounds row;
// column 7 is ChrWidth.
const char* const kRefineColumns[] = {"SatHue", "SatWidth", "SatStrength", "HueHue", "HueWidth", "HueStrength",
                                      "ChrHue", "ChrWidth", "ChrStrength", "VibHue", "VibWidth", "VibStrength"};
// Equal bounds throughout, so a stock that moves one of these groups off 180, 60 or 0.5 in any
// column fails the range test.
const Bounds kNeutralGroup[12] = {{180, 180}, {60, 60}, {0.5, 0.5}, {180, 180}, {60, 60}, {0.5, 0.5},
                                  {180, 180}, {60, 60}, {0.5, 0.5}, {180, 180}, {60, 60}, {0.5, 0.5}};
// Groups Two to Seven; Eight to Twelve are neutral.
const Bounds kRefineBounds[6][12] = {
    {{66, 67}, {60, 60}, {0.4495, 0.569}, {66, 67}, {60, 60}, {0.3945, 0.534}, {66, 67}, {60, 99},
     {0.48, 0.519}, {66, 67}, {60, 60}, {0.5, 0.5}},
    {{76, 76}, {60, 72}, {0.422, 0.642}, {76, 76}, {60, 60}, {0.3855, 0.514}, {76, 76}, {60, 99},
     {0.4815, 0.517}, {76, 76}, {60, 60}, {0.5, 0.5}},
    {{50, 50}, {43.2, 60}, {0.4035, 0.6295}, {50, 50}, {43.2, 60}, {0.2385, 0.954}, {50, 50}, {43.2, 60},
     {0.4795, 0.551}, {50, 50}, {60, 60}, {0.5, 0.5}},
    {{120, 120}, {28.8, 79.2}, {0.375, 0.523}, {120, 120}, {28.8, 60}, {0.1925, 0.624}, {120, 120}, {28.8, 79.2},
     {0.476, 0.524}, {120, 120}, {60, 60}, {0.5, 0.5}},
    {{212.3, 212.3}, {60, 60}, {0.4495, 0.6055}, {212.3, 212.3}, {60, 60}, {0.22, 0.688}, {212.3, 212.3},
     {60, 60}, {0.466, 0.5375}, {212.3, 212.3}, {60, 60}, {0.5, 0.5}},
    {{300, 310}, {60, 60}, {0.431, 0.7065}, {300, 310}, {60, 62.82}, {0.0, 0.6605}, {300, 310}, {60, 60},
     {0.4335, 0.54}, {300, 310}, {60, 60}, {0.5, 0.5}},
};

// Group 0 with "SatHue" gives "RefineTwoSatHue". The group must be below 11, the length of kWords.
std::string refineName(std::size_t group, const char* column) { return std::string("Refine") + kWords[group] + column; }

class CameraStockData : public qv::test::CameraStockInstance {
 protected:
  // Every stock chosen in turn; what it wrote, read back from the host.
  std::map<int, Look> looks() {
    // The stocks follow one another on the same host, so only names written since the last edit
    // are recorded; a value left over from the previous stock is not credited to the next. Each is
    // read back before the next choice overwrites it, and a name written twice keeps its final
    // value. The map holds whatever the stock wrote, not just colour values.
    std::map<int, Look> out;
    for (int s = 2; s <= 24; ++s) {
      // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
      // cannot be used in a function that returns the map.
      EXPECT_EQ(chooseStock(s), kChanged);
      for (const std::string& name : written()) out[s][name] = number(name);
    }
    return out;
  }
};

// Indices 0 to 5 (Two to Seven) have rows of their own; 6 to 10 share the neutral one.
const Bounds& refineBounds(std::size_t group, std::size_t column) {
  return group < 6 ? kRefineBounds[group][column] : kNeutralGroup[column];
}

TEST_F(CameraStockData, EveryColourValueIsInItsRangeAndEachRangeIsReached) {
  const std::map<int, Look> all = looks();
  // A stock that writes nothing gets no entry in the map, so the count shows it: options 2 to 24
  // make 23.
  ASSERT_EQ(all.size(), 23u);

  // Checks one name over the stocks. The ASSERT leaves only this lambda, so a missing name skips
  // its own end checks and the test goes on to the next name. The starting lo and hi lie far
  // outside the ranges, so the first value read replaces both.
  auto check = [&](const std::string& name, const Bounds& b) {
    double lo = 1e9, hi = -1e9;
    for (const auto& [stock, look] : all) {
      const auto it = look.find(name);
      ASSERT_NE(it, look.end()) << name << " not written by stock " << stock;
      EXPECT_GE(it->second, b.lo) << name << ", stock " << stock;
      EXPECT_LE(it->second, b.hi) << name << ", stock " << stock;
      lo = std::min(lo, it->second);
      hi = std::max(hi, it->second);
    }
    // Compared exactly, without a tolerance. For ChromaStrength, {0.5, 0.9}, some stock must write
    // 0.5 itself and another 0.9 itself; retuning the stock that holds an end means changing the
    // table too.
    EXPECT_EQ(lo, b.lo) << name << ": the smallest value over the stocks";
    EXPECT_EQ(hi, b.hi) << name << ": the largest value over the stocks";
  };

  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t c = 0; c < 10; ++c) check(std::string(kAttributes[a]) + kColumns[c], kCorrectorBounds[a][c]);
    for (const char* z : {"ZoneLow", "ZoneLowRange", "ZoneHigh", "ZoneHighRange"})
      check(std::string(kShort[a]) + z, {0.5, 0.5});
  }
  for (std::size_t g = 0; g < 11; ++g) {
    for (std::size_t c = 0; c < 12; ++c) check(refineName(g, kRefineColumns[c]), refineBounds(g, c));
    // The zone values belong to the refine group as a whole ("RefineTwoZoneLow"), one set for each
    // group, while the correctors above have a set for each attribute.
    for (const char* z : {"ZoneLow", "ZoneLowRange", "ZoneHigh", "ZoneHighRange"}) check(refineName(g, z), {0.5, 0.5});
  }
  check("CameraCast", {6504, 6504});
  check("CameraTintGtoM", {0, 0});
  check("CameraTintRtoC", {0, 0});
}

TEST_F(CameraStockData, CentresAgreeAndTheVibranceRulesHold) {
  const std::map<int, Look> all = looks();
  std::set<int> yellowOff;
  for (const auto& [stock, look] : all) {
    SCOPED_TRACE(stock);
    for (std::size_t g = 0; g < 11; ++g) {
      // The saturation hue serves as the reference for the group's other three. A name the stock
      // did not write makes at() throw, which fails the test instead of comparing a default zero.
      const double centre = look.at(refineName(g, "SatHue"));
      for (const char* c : {"HueHue", "ChrHue", "VibHue"}) EXPECT_EQ(look.at(refineName(g, c)), centre) << kWords[g];
    }
    const double hue = look.at("VibranceCustomHue");
    EXPECT_TRUE(hue == 44.0 || hue == 180.0) << hue;
    const double yellow = look.at("VibranceYellow");
    EXPECT_TRUE(yellow == 0.5 || yellow == 0.0) << yellow;
    if (yellow == 0.0) yellowOff.insert(stock);
  }
  // Exactly one stock switches the yellow vibrance off. Which one is left open, so moving it to
  // another stock passes here, while a second one fails.
  EXPECT_EQ(yellowOff.size(), 1u);
}

// Each master of the tone rows is the mean of its channels, the bleach
// looks' toes and the Fuji-8543's toe included; twelve bleach looks set a
// toe.
TEST(CameraStockTone, EveryMasterIsTheMeanOfItsChannels) {
  std::set<int> toes;
  for (const CameraStockPreset& s : kCameraStockPresets) {
    SCOPED_TRACE(s.option);
    auto mean = [](const qv::RgbTriple& c) { return (c.r + c.g + c.b) / 3.0; };
    // The masters are stored beside their channels, not computed from them, so a changed channel
    // needs its master changed by hand. The tolerance admits a rounded third: 0.3333333 for 1/3 is
    // off by about 3e-8.
    EXPECT_NEAR(s.tone.toe.master, mean(s.tone.toe.channels), 1e-6);
    EXPECT_NEAR(s.tone.kneeMaster, mean(s.tone.knee), 1e-6);
    EXPECT_NEAR(s.tone.shoulderMaster, mean(s.tone.shoulder), 1e-6);
    // A look's toe is compared only where the flag says it is used; without the flag its contents
    // go unchecked.
    if (s.bleach.setsToe) {
      toes.insert(s.option);
      EXPECT_NEAR(s.bleach.toe.master, mean(s.bleach.toe.channels), 1e-6);
    }
  }
  // Set equality works both ways: a listed stock that loses its toe fails, and so does an unlisted
  // one that gains one.
  EXPECT_EQ(toes, (std::set<int>{7, 8, 9, 12, 13, 14, 18, 19, 21, 22, 23, 24}));
  EXPECT_EQ(qv::interaction::cameraStockPreset(5)->tone.toe.master, 0.0945);
}

// Flipping the lab switch on applies the preset's look of every stock but
// the EK-5213, which has a stronger one of its own.
TEST(CameraStockTone, TheLabSwitchLooksDifferOnlyForTheEK5213) {
  for (const CameraStockPreset& s : kCameraStockPresets) {
    const qv::interaction::BleachLook& look = qv::interaction::labSwitchBleach(s);
    if (s.option != 16) {
      // Compares addresses, not values: the function has to return the preset's own look by
      // reference, and an equal copy would fail.
      EXPECT_EQ(&look, &s.bleach) << s.option;
      continue;
    }
    // By the sums in the lab switch test, a Dmin and Dmax of 0.5 become 0.5 + ((1 - 0.5) - 0.147)
    // = 0.853 and 0.5 * 0.5 * 1.21727 = 0.3043 with this look. The preset's own numbers, checked
    // next, would give 0.845 and 0.2797, so mixing the two up shows in the result.
    EXPECT_EQ(look.pivot, 0.532);
    EXPECT_EQ(look.amount, 0.021);
    EXPECT_FALSE(look.setsToe);
    EXPECT_EQ(look.dminOffset, 0.147);
    EXPECT_EQ(look.dmaxFactor, 1.217269337573795);
    EXPECT_EQ(s.bleach.pivot, 0.488);
    EXPECT_EQ(s.bleach.dminOffset, 0.155);
    EXPECT_EQ(s.bleach.dmaxFactor, 1.118710974);
  }
}

// The tags a stock's colour values are chosen from, against the label and
// hint the user sees.
TEST(CameraStockTags, AgreeWithEachStocksLabelAndHint) {
  const qv::schema::Param* choice = qv::schema::findParam("CameraStock");
  ASSERT_NE(choice, nullptr);
  // Options 0 and 1 have no preset, which leaves 23 of the 25. Asserted first because the loop
  // indexes the options up to 24.
  ASSERT_EQ(choice->options.count, 25u);
  ASSERT_EQ(std::size(kCameraStockPresets), 23u);
  for (int option = 2; option <= 24; ++option) {
    const CameraStockPreset* s = qv::interaction::cameraStockPreset(option);
    ASSERT_NE(s, nullptr) << option;
    const std::string label = choice->options.items[option].label;
    const std::string hint = choice->options.items[option].hint;
    SCOPED_TRACE(label);
    const char* prefix = s->maker == Maker::Agfa ? "Agfa " : s->maker == Maker::Fujifilm ? "Fuji-" : "EK-";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(label.rfind(prefix, 0), 0u);
    // The label's first rating is the speed at the stock's own balance.
    const std::string rating = ", " + std::to_string(s->speed) + (s->balance == Balance::Tungsten ? "T" : "D");
    EXPECT_NE(label.find(rating), std::string::npos) << rating;
    // The leading space keeps a short speed from matching the end of a longer one: " 50 ASA" is
    // not found in "250 ASA".
    EXPECT_NE(hint.find(" " + std::to_string(s->speed) + " ASA"), std::string::npos);
    // A phrase that is absent gives npos, the largest position, so the comparison below also works
    // when the hint has only one of them. If it has both, the earlier one decides.
    const auto tungsten = hint.find("Tungsten balanced"), daylight = hint.find("Daylight balanced");
    EXPECT_EQ(s->balance == Balance::Tungsten, tungsten < daylight);
    EXPECT_EQ(s->film == Film::Reversal, hint.find("Reversal Stock") != std::string::npos);
    const bool vivid = hint.find("Vivid") != std::string::npos;
    const bool soft = hint.find("Eterna ") != std::string::npos || hint.find("Expression") != std::string::npos;
    // The order matters: a vivid or reversal stock is Saturated even when its hint also carries
    // one of the soft names, and Standard is what remains.
    const Palette expected =
        vivid || s->film == Film::Reversal ? Palette::Saturated : soft ? Palette::Muted : Palette::Standard;
    EXPECT_EQ(s->palette, expected);
  }
  // The lookup answers null on both sides of 2 to 24, so a caller has to test the result before
  // using it.
  EXPECT_EQ(qv::interaction::cameraStockPreset(0), nullptr);
  EXPECT_EQ(qv::interaction::cameraStockPreset(1), nullptr);
  EXPECT_EQ(qv::interaction::cameraStockPreset(25), nullptr);
}

// The directions the stock table's note gives, on the values the stocks
// write.
TEST_F(CameraStockData, TheTraitsMoveTheValuesAsTheTableSays) {
  const std::map<int, Look> all = looks();
  // Dereferences without a null test, so it may be called only with stocks 2 to 24, as the loops
  // below do.
  auto tags = [](int stock) { return *qv::interaction::cameraStockPreset(stock); };
  auto mean = [&](int stock, const std::vector<std::string>& names) {
    double sum = 0;
    for (const std::string& n : names) sum += all.at(stock).at(n);
    return sum / names.size();
  };

  // A trait that ranks the stocks: every stock of a higher rank stands
  // strictly above every stock of a lower rank, on the mean of the names.
  struct Ranking {
    const char* what;
    std::vector<std::string> names;
    std::function<int(const CameraStockPreset&)> rank;
  };
  // Builds a rank function from an order, lowest first; whoever is neither first nor second gets
  // rank 2. The makers are captured by copy because the returned lambda outlives the parameters.
  auto maker = [](Maker first, Maker second, Maker third) {
    return [=](const CameraStockPreset& s) { return s.maker == first ? 0 : s.maker == second ? 1 : 2; };
  };
  // The two balance ranks are opposites: the one named in a row is the balance whose stocks must
  // have the higher values.
  auto tungsten = [](const CameraStockPreset& s) { return s.balance == Balance::Tungsten ? 1 : 0; };
  auto daylight = [](const CameraStockPreset& s) { return s.balance == Balance::Daylight ? 1 : 0; };
  // The palette row ranks by the enum's numeric values, so reordering Palette changes what this
  // row demands.
  const Ranking rankings[] = {
      {"palette",
       {"SaturationRed", "SaturationMagenta", "SaturationBlue", "SaturationCyan", "SaturationGreen",
        "SaturationYellow"},
       [](const CameraStockPreset& s) { return static_cast<int>(s.palette); }},
      {"film", {"ChromaStrength"}, [](const CameraStockPreset& s) { return s.film == Film::Reversal ? 1 : 0; }},
      {"film", {"VibranceCustomHue"}, [](const CameraStockPreset& s) { return s.film == Film::Reversal ? 1 : 0; }},
      {"maker", {"HueGreen"}, maker(Maker::Agfa, Maker::Kodak, Maker::Fujifilm)},
      {"maker", {"HueCustomStrength"}, maker(Maker::Agfa, Maker::Kodak, Maker::Fujifilm)},
      {"maker", {"ChromaCyan"}, maker(Maker::Agfa, Maker::Kodak, Maker::Fujifilm)},
      {"maker", {"HueCyan"}, maker(Maker::Kodak, Maker::Agfa, Maker::Fujifilm)},
      {"maker", {"RefineFourHueStrength"}, maker(Maker::Kodak, Maker::Agfa, Maker::Fujifilm)},
      {"maker", {"RefineFiveHueStrength"}, maker(Maker::Kodak, Maker::Agfa, Maker::Fujifilm)},
      {"maker", {"HueMagenta"}, maker(Maker::Fujifilm, Maker::Agfa, Maker::Kodak)},
      {"balance", {"RefineThreeSatWidth"}, tungsten},
      {"balance", {"RefineThreeSatStrength"}, tungsten},
      {"balance", {"SaturationCustomStrength"}, tungsten},
      {"balance", {"RefineTwoSatHue"}, daylight},
      {"balance", {"RefineSevenSatHue"}, tungsten},
  };
  // Pairs of equal rank are skipped. The rest compare strictly, so the highest mean in one rank
  // must stay below the lowest in the next; the ranks may not even touch.
  for (const Ranking& k : rankings)
    for (int a = 2; a <= 24; ++a)
      for (int b = 2; b <= 24; ++b)
        if (k.rank(tags(a)) < k.rank(tags(b)))
          EXPECT_LT(mean(a, k.names), mean(b, k.names)) << k.what << " " << k.names[0] << ": " << a << " below " << b;

  // Balance: which side of the neutral 0.5 a hue turn takes.
  const struct {
    const char* name;
    bool tungstenAbove;
  } sides[] = {{"HueRed", true},
               {"HueBlue", false},
               {"HueYellow", false},
               {"RefineTwoHueStrength", false},
               {"RefineThreeHueStrength", false},
               {"RefineSixHueStrength", false},
               {"RefineSevenHueStrength", false}};
  for (const auto& side : sides)
    for (int s = 2; s <= 24; ++s) {
      // A value of exactly 0.5 is neither above nor below and fails for either balance. For
      // HueBlue, whose flag is false, a tungsten stock must be below 0.5 and a daylight stock
      // above it.
      const bool above = all.at(s).at(side.name) > 0.5, below = all.at(s).at(side.name) < 0.5;
      const bool t = tags(s).balance == Balance::Tungsten;
      EXPECT_TRUE(t == side.tungstenAbove ? above : below) << side.name << ", stock " << s;
    }

  // Speed: the breadths never narrow from a slower stock to a faster one.
  const char* const widening[] = {"SaturationCustomWidth", "HueCustomWidth",       "ChromaCustomWidth",
                                  "RefineTwoChrWidth",     "RefineThreeChrWidth",  "RefineFourSatWidth",
                                  "RefineFourHueWidth",    "RefineFourChrWidth",   "RefineFiveSatWidth",
                                  "RefineFiveHueWidth",    "RefineFiveChrWidth",   "RefineSevenHueWidth",
                                  "RefineSixChrStrength"};
  // Unlike the rankings, equal values pass here, so stocks of different speeds may share a
  // breadth; stocks of the same speed are not compared at all. The list also holds one strength,
  // RefineSixChrStrength, under the same rule.
  for (const char* name : widening)
    for (int a = 2; a <= 24; ++a)
      for (int b = 2; b <= 24; ++b)
        if (tags(a).speed < tags(b).speed)
          EXPECT_LE(all.at(a).at(name), all.at(b).at(name)) << name << ": " << a << " slower than " << b;
}

}  // namespace
