// The bound every reaction's writes keep: the written parameter's declared
// range, read from the schema table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/interaction/DeclaredRange.h"

namespace {

using qv::interaction::clampToDeclaredRange;

TEST(DeclaredRange, NumbersAreKeptWithinTheWrittenParametersRange) {
  struct Case {
    const char* name;
    double value;
    double expected;
  };
  const Case doubles[] = {
      {"HalationBlendR", -0.2, 0.0},           // 0 to 1
      {"HalationBlendR", 1.0, 1.0},            // a bound itself stays
      {"HalationBlendR", 0.25, 0.25},
      {"VozoToeRed", 0.6666666666666666, 0.5}, // -0.5 to 0.5
      {"VozoToeRed", -0.75, -0.5},
      {"SizeRed", 51.0, 50.0},                 // 0 to 50
      {"RefineTwoSatHue", 400.0, 360.0},       // degrees, 0 to 360
      {"LabBleachSwatch", 1.5, 1.5},           // a colour declares no range
      {"NoSuchParameter", -7.0, -7.0},
  };
  for (const Case& c : doubles)
    EXPECT_EQ(clampToDeclaredRange(c.name, c.value), c.expected) << c.name << " " << c.value;
  EXPECT_TRUE(std::isnan(clampToDeclaredRange("SizeRed", std::numeric_limits<double>::quiet_NaN())));

  struct IntCase {
    const char* name;
    int value;
    int expected;
  };
  const IntCase ints[] = {
      {"SourceWidth", 5, 10},        // 10 to 12288
      {"SourceWidth", 20000, 12288},
      {"LabAgitate", 3, 3},          // 1 to 5
      {"SoftClips", 3, 2},           // options 0 to 2
      {"SoftClips", -1, 0},
      {"NatronGPU", 7, 7},           // options from the GPU list: not known here
  };
  for (const IntCase& c : ints)
    EXPECT_EQ(clampToDeclaredRange(c.name, c.value), c.expected) << c.name << " " << c.value;
}

}  // namespace
