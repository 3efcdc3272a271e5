// The custom hue scale of the swatches: a swatch's hue, the swatch of a
// hue, and the way back.
#include <gtest/gtest.h>

#include <string>

#include "plugin/interaction/CustomHue.h"

namespace {

using qv::RgbTriple;
using qv::interaction::customHueOfSwatch;
using qv::interaction::swatchOfCustomHue;

struct SwatchCase {
  RgbTriple swatch;
  double hue;
  bool exact;  // otherwise within 1e-9
};

TEST(CustomHue, OfASwatch) {
  const SwatchCase cases[] = {
      {{1, 0, 0}, 120.0, true},
      {{0, 1, 0}, 360.0, true},  // exactly 360: not wrapped to 0
      {{0, 0, 1}, 240.0, true},
      {{0, 1, 1}, 300.0, true},
      {{1, 0, 1}, 179.99999999999997, true},
      {{1, 0.5, 0}, 90.0, true},
      {{0.5, 0.5, 0.5}, 120.0, true},
      {{0, 0, 0}, 120.0, true},
      {{1, 1, 1}, 120.0, true},
      // Past 360 the real remainder, fraction and all (the whole part alone
      // would give 59, 100 and 112).
      {{1, 1, 0}, 60.0, false},
      {{1, 0.33, 0}, 100.2, false},
      {{0.9, 0.2, 0.1}, 112.5, false},
      {{0.2, 0.4, 0.9}, 257.1428571428571, false},
  };
  for (const SwatchCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.swatch.r) + ", " + std::to_string(c.swatch.g) + ", " + std::to_string(c.swatch.b));
    const double hue = customHueOfSwatch(c.swatch);
    if (c.exact)
      EXPECT_EQ(hue, c.hue);
    else
      EXPECT_NEAR(hue, c.hue, 1e-9);
  }
}

TEST(CustomHue, SwatchOfAHue) {
  const struct {
    double hue;
    RgbTriple swatch;
  } cases[] = {
      {120.0, {0.75, 0.1875, 0.1875}}, {240.0, {0.1875, 0.1875, 0.75}}, {0.0, {0.1875, 0.75, 0.1875}},
      {360.0, {0.1875, 0.75, 0.1875}}, {180.0, {0.75, 0.1875, 0.75}},  {30.0, {0.46875, 0.75, 0.1875}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hue);
    const RgbTriple s = swatchOfCustomHue(c.hue);
    EXPECT_EQ(s.r, c.swatch.r);
    EXPECT_EQ(s.g, c.swatch.g);
    EXPECT_EQ(s.b, c.swatch.b);
  }
}

// Every hue comes back from its swatch, below 120 as above it (the whole
// part alone would turn 45.7 into 45); 0 comes back as 360, the same hue.
TEST(CustomHue, AHueComesBackFromItsSwatch) {
  for (double hue : {0.5, 45.7, 99.99, 119.5, 120.0, 200.25, 300.0, 359.9, 360.0}) {
    SCOPED_TRACE(hue);
    EXPECT_NEAR(customHueOfSwatch(swatchOfCustomHue(hue)), hue, 1e-9);
  }
  EXPECT_EQ(customHueOfSwatch(swatchOfCustomHue(0.0)), 360.0);
}

}  // namespace
