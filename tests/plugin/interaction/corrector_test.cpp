// The camera colour corrector through the test host: which controls an
// attribute choice and a zone choice show and hide, in which order, the
// swatch and custom hue links with their edit blocks, and the reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/interaction/Corrector.h"
#include "plugin/schema/table.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

using qv::interaction::kCorrectorFamilies;
using qv::test::kChanged;
using Names = std::vector<std::string>;

struct Prefixes {
  const char* longPrefix;
  const char* shortPrefix;
};
const Prefixes kFamilies[] = {{"Saturation", "Sat"}, {"Hue", "Hue"}, {"Chroma", "Chr"}, {"Vibrance", "Vib"}};

// An attribute's controls in the order of the page, spelt out here apart
// from the plug-in's table.
Names mainControls(const Prefixes& f) {
  Names n;
  for (const char* s : {"Red", "Magenta", "Blue", "Cyan", "Green", "Yellow", "Combo", "CustomStrength", "CustomHue",
                        "CustomWidth", "Strength"})
    n.push_back(std::string(f.longPrefix) + s);
  n.push_back(std::string(f.shortPrefix) + "Swatch");
  n.push_back(std::string(f.shortPrefix) + "Zone");
  return n;
}
Names zoneSliders(const Prefixes& f) {
  Names n;
  for (const char* s : {"ZoneLow", "ZoneLowRange", "ZoneHigh", "ZoneHighRange"})
    n.push_back(std::string(f.shortPrefix) + s);
  return n;
}
Names allControls(const Prefixes& f) {
  Names n = mainControls(f);
  for (const std::string& z : zoneSliders(f)) n.push_back(z);
  return n;
}

// "verb Name" for each name.
Names calls(const char* verb, const Names& names) {
  Names out;
  for (const std::string& n : names) out.push_back(std::string(verb) + " " + n);
  return out;
}
void append(Names& to, const Names& more) { to.insert(to.end(), more.begin(), more.end()); }

class Corrector : public qv::test::ReactingInstance {};

TEST_F(Corrector, TheTableSpellsEachFamilyInPageOrder) {
  ASSERT_EQ(std::size(kCorrectorFamilies), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& f = kCorrectorFamilies[k];
    SCOPED_TRACE(f.longPrefix);
    EXPECT_EQ(f.option, int(k) + 1);
    const Names expected = allControls(kFamilies[k]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(f.controls[i].name, expected[i]);
      const qv::schema::Param* p = qv::schema::findParam(expected[i]);
      ASSERT_NE(p, nullptr) << expected[i];
      EXPECT_EQ(p->kind, f.controls[i].kind) << expected[i];
    }
  }
}

struct AttributeCase {
  int option;
  std::vector<std::pair<const char*, double>> zones;
  Names expected;
};

TEST_F(Corrector, TheAttributeChoiceShowsOneFamilyAndHidesTheOthers) {
  Names bypass;
  for (const Prefixes& f : kFamilies) append(bypass, calls("hide", allControls(f)));
  ASSERT_EQ(bypass.size(), 68u);

  // Hue with its zone on the upper intensities: the high pair is shown, the
  // low pair gets no call.
  Names hueUpper = calls("hide", allControls(kFamilies[0]));
  append(hueUpper, calls("show", mainControls(kFamilies[1])));
  append(hueUpper, calls("show", {"HueZoneHigh", "HueZoneHighRange"}));
  append(hueUpper, calls("hide", allControls(kFamilies[2])));
  append(hueUpper, calls("hide", allControls(kFamilies[3])));

  Names vibranceLower;
  for (int k = 0; k < 3; ++k) append(vibranceLower, calls("hide", allControls(kFamilies[k])));
  append(vibranceLower, calls("show", mainControls(kFamilies[3])));
  append(vibranceLower, calls("show", {"VibZoneLow", "VibZoneLowRange"}));

  Names saturationBypassedZone = calls("show", mainControls(kFamilies[0]));
  for (int k = 1; k < 4; ++k) append(saturationBypassedZone, calls("hide", allControls(kFamilies[k])));

  const AttributeCase cases[] = {
      {0, {{"HueZone", 2}}, bypass},
      {2, {{"HueZone", 2}, {"SatZone", 1}}, hueUpper},
      {4, {{"VibZone", 1}}, vibranceLower},
      {1, {{"SatZone", 0}}, saturationBypassedZone},
      {5, {}, {}},  // no such option: nothing
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.option);
    for (const auto& [zone, v] : c.zones) set(zone, v);
    ASSERT_EQ(userEdit("ColorCorrection", c.option), kChanged);
    EXPECT_EQ(visibility(), c.expected);
    EXPECT_EQ(writes().size(), 2 * c.expected.size()) << "visibility only: enabled and secret for each";
  }
}

// A zone choice shows its own family's sliders whatever attribute is on
// display.
TEST_F(Corrector, AZoneChoiceShowsItsSliders) {
  const struct {
    int zone;
    const char* low;
    const char* high;
  } cases[] = {{0, "hide", "hide"}, {1, "show", "hide"}, {2, "hide", "show"}};
  for (int shown : {0, 3}) {
    set("ColorCorrection", shown);
    for (const Prefixes& f : kFamilies)
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(f.shortPrefix) + " zone " + std::to_string(c.zone) + ", attribute " +
                     std::to_string(shown));
        ASSERT_EQ(userEdit(std::string(f.shortPrefix) + "Zone", c.zone), kChanged);
        const Names z = zoneSliders(f);
        EXPECT_EQ(visibility(), (Names{std::string(c.low) + " " + z[0], std::string(c.low) + " " + z[1],
                                       std::string(c.high) + " " + z[2], std::string(c.high) + " " + z[3]}));
      }
  }
}

// A swatch writes only its own custom hue, in a block named after it; the
// host reports that write back as the plug-in's, which writes nothing more.
// The reverse link likewise.
TEST_F(Corrector, SwatchAndCustomHueFollowEachOther) {
  for (const Prefixes& f : kFamilies) {
    SCOPED_TRACE(f.longPrefix);
    const std::string swatch = std::string(f.shortPrefix) + "Swatch";
    const std::string hue = std::string(f.longPrefix) + "CustomHue";

    ASSERT_EQ(userEdit(swatch, std::vector<double>{1.0, 1.0, 0.0}), kChanged);
    EXPECT_EQ(writes(), (Names{"begin " + hue, "set " + hue, "end"}));
    EXPECT_GE(instance().maxChangedDepth, 2) << "the host reported the write back";
    EXPECT_NEAR(value(hue)[0], 60.0, 1e-9);
    EXPECT_EQ(value(swatch), (std::vector<double>{1.0, 1.0, 0.0}));

    ASSERT_EQ(userEdit(hue, 240.0), kChanged);
    EXPECT_EQ(writes(), (Names{"begin " + swatch, "set " + swatch, "end"}));
    EXPECT_EQ(value(swatch), (std::vector<double>{0.1875, 0.1875, 0.75}));
    EXPECT_EQ(value(hue)[0], 240.0);
  }
}

// The reset writes the sixteen defaults of the chosen family, all four at
// Bypass, without blocks and without a visibility call; zone choices stay.
TEST_F(Corrector, TheResetRestoresTheDefaults) {
  for (int option : {0, 3, 9}) {
    SCOPED_TRACE(option);
    Names expected;
    for (std::size_t k = 0; k < 4; ++k) {
      const Prefixes& f = kFamilies[k];
      for (const std::string& n : allControls(f)) {
        if (n == std::string(f.shortPrefix) + "Zone") {
          set(n, 2);
          continue;
        }
        set(n, n.find("Swatch") != std::string::npos ? std::vector<double>{1, 0, 0} : std::vector<double>{0.25});
        if (option == 0 || option == int(k) + 1) expected.push_back("set " + n);
      }
    }
    set("ColorCorrection", option);
    ASSERT_EQ(userEdit("ClearVozoSatHueChrVib", 0), kChanged);
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(expected.size(), option == 0 ? 64u : option == 3 ? 16u : 0u);
    for (std::size_t k = 0; k < 4; ++k) {
      const Prefixes& f = kFamilies[k];
      const bool reset = option == 0 || option == int(k) + 1;
      const std::string L = f.longPrefix, S = f.shortPrefix;
      EXPECT_EQ(value(S + "Zone")[0], 2);
      EXPECT_EQ(value(L + "Red")[0], reset ? 0.5 : 0.25);
      EXPECT_EQ(value(L + "Combo")[0], reset ? 0.5 : 0.25);
      EXPECT_EQ(value(L + "CustomHue")[0], reset ? 180.0 : 0.25);
      EXPECT_EQ(value(L + "CustomWidth")[0], reset ? 60.0 : 0.25);
      EXPECT_EQ(value(S + "ZoneHighRange")[0], reset ? 0.5 : 0.25);
      EXPECT_EQ(value(S + "Swatch"), reset ? (std::vector<double>{0, 1, 1}) : (std::vector<double>{1, 0, 0}));
    }
  }
}

}  // namespace
