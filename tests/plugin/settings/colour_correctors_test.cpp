// The colour correctors and refine groups: the zone procedure as a table,
// the zone choices of the camera and the print, the strengths and breadth
// floors of every group, and the print's own hue rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/settings/ColourCorrectors.h"
#include "gpu/common/RenderSettings.h"
#include "tests/plugin/instance/record_fields.h"
#include "tests/plugin/settings/live_instance.h"

namespace {

using qv::RenderSettings;
using qv::ZoneOutcome;

// Fixture for the tests that go through a live instance: a test sets parameters by name on live(),
// calls read() once they are all in place, and looks at the record that comes back. A field that
// no code path wrote still holds the sentinel, which is how these tests tell a cleared value from
// one left alone.
class Correctors : public qv::test::LiveInstanceTest {
 protected:
  static RenderSettings read() { return readSettings(); }
  // The result of findField is dereferenced unchecked, so name must be spelled exactly as a field
  // of the record.
  static bool isWritten(const RenderSettings& rs, const char* name) {
    return !qv::test::holdsSentinel(rs, *qv::test::findField(name));
  }
};

TEST(ZoneProcedure, LevelsDecideTheMode) {
  struct Row {
    double low, high;
    int mode;
    bool both, lowWritten, highWritten;
  };
  // A level counts as in use when it differs from 0.5 in either direction, which is why the last
  // row, with low at 1.0, still gives mode 1. The lower zone takes precedence: with both in use
  // the mode stays 1 and only the both flag tells that the upper zone applies too.
  const Row rows[] = {
      {0.5, 0.5, 0, false, false, false},  // no zone
      {0.3, 0.5, 1, false, true, false},   // the lower zone alone
      {0.5, 0.7, 2, false, false, true},   // the upper zone alone
      {0.3, 0.7, 1, true, true, true},     // both
      {0.0, 1.0, 1, true, true, true},
      {1.0, 0.5, 1, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "low " << r.low << " high " << r.high);
    const ZoneOutcome z = qv::zoneProcedure(r.low, 0.5, r.high, 0.5);
    EXPECT_EQ(z.mode, r.mode);
    EXPECT_EQ(z.both, r.both);
    EXPECT_EQ(z.lowWritten, r.lowWritten);
    EXPECT_EQ(z.highWritten, r.highWritten);
    if (r.lowWritten) {
      // The level is doubled in double precision and narrowed once, so 0.3 is compared as the
      // float nearest 0.6.
      EXPECT_EQ(z.low, static_cast<float>(r.low * 2));
      EXPECT_EQ(z.lowRange, 1.0f);  // a range of 0.5 is 1 / exp2(0)
    }
    if (r.highWritten) EXPECT_EQ(z.high, static_cast<float>(r.high * 2));
  }
  // Ranges: 1 / exp2(R * 8 - 4).
  EXPECT_EQ(qv::zoneProcedure(0.3, 0.0, 0.7, 1.0).lowRange, 16.0f);
  // R = 1 gives 1 / exp2(4) = 1/16 and R = 0 gives 1 / exp2(-4) = 16. Powers of two are exact in
  // float, so plain equality holds.
  EXPECT_EQ(qv::zoneProcedure(0.3, 0.0, 0.7, 1.0).highRange, 1.0f / 16.0f);
  EXPECT_EQ(qv::zoneProcedure(0.3, 0.25, 0.5, 0.0).lowRange, 4.0f);
}

// The zone choice of a camera attribute only switches the zones on; the
// levels decide the mode. The print writes cleared zones where the camera
// writes none.
TEST_F(Correctors, ZoneChoicesOfCameraAndPrint) {
  struct Row {
    int zone;
    double low, high;
    int mode;       // -1: not written
    int both;       // -1: not written
  };
  // With zone 0 the levels 0.3 and 0.7 are ignored: the mode is written as 0 but the both flag is
  // not written. With zone 1 and neutral levels the mode is also 0, yet the flag is written as
  // false.
  const Row camera[] = {
      {0, 0.3, 0.7, 0, -1}, {1, 0.5, 0.5, 0, 0}, {1, 0.3, 0.5, 1, 0},
      {2, 0.5, 0.7, 2, 0},  {1, 0.3, 0.7, 1, 1},
  };
  for (const Row& r : camera) {
    SCOPED_TRACE(testing::Message() << "camera zone " << r.zone << " low " << r.low << " high " << r.high);
    // Resetting for each row keeps levels and switches of the row before from leaking in.
    live().reset();
    live().set("VozoBypass", 0);
    live().set("ColorCorrection", 1);
    live().set("VibranceGreen", 0.6);
    live().set("VibZone", r.zone);
    live().set("VibZoneLow", r.low);
    live().set("VibZoneHigh", r.high);
    const RenderSettings rs = read();
    EXPECT_EQ(rs.vibZoneMode, r.mode);
    if (r.both < 0)
      EXPECT_FALSE(isWritten(rs, "vibZoneBoth"));
    else
      EXPECT_EQ(rs.vibZoneBoth, r.both == 1);
    // A camera level needs both conditions: the zone choice on and the level away from 0.5. Row
    // {1, 0.3, 0.5} therefore writes the low level and leaves the high one alone.
    EXPECT_EQ(isWritten(rs, "vibZoneLow"), r.zone != 0 && r.low != 0.5);
    EXPECT_EQ(isWritten(rs, "vibZoneHigh"), r.zone != 0 && r.high != 0.5);
  }

  // The first row has the same inputs as the camera's first, but here the both flag is expected as
  // false rather than unwritten.
  const Row print[] = {{0, 0.3, 0.7, 0, 0}, {1, 0.3, 0.7, 1, 1}, {1, 0.5, 0.7, 2, 0}};
  for (const Row& r : print) {
    SCOPED_TRACE(testing::Message() << "print zone " << r.zone);
    live().reset();
    live().set("PrintDisplayBypass", 0);
    live().set("PrintProfile", 1);
    live().set("PrintChr", 1);
    live().set("PrintChromaCustomStrength", 0.6);
    live().set("PrintChrZone", r.zone);
    live().set("PrintChrZoneLow", r.low);
    live().set("PrintChrZoneHigh", r.high);
    const RenderSettings rs = read();
    EXPECT_EQ(rs.printChrZoneMode, r.mode);
    EXPECT_EQ(rs.printChrZoneBoth, r.both == 1);
    // The upper level is 0.7 in all three rows, so only the zone choice decides whether it is
    // written.
    EXPECT_EQ(isWritten(rs, "printChrZoneHigh"), r.zone != 0);
  }
  // A print attribute that is off gets cleared zones even with its switch on.
  live().reset();
  live().set("PrintDisplayBypass", 0);
  live().set("PrintProfile", 1);
  live().set("PrintSat", 1);
  live().set("PrintSatZone", 1);
  live().set("PrintSatZoneLow", 0.3);
  const RenderSettings rs = read();
  // A low level of 0.3 with the zones on would give mode 1 in the zone procedure, so 0 here shows
  // that the inactive attribute overrides it. No saturation strength was set, which is what leaves
  // it inactive.
  EXPECT_EQ(rs.printSatZoneMode, 0);
  EXPECT_FALSE(rs.printSatZoneBoth);
  EXPECT_FALSE(isWritten(rs, "printSatZoneLow"));
}

// Refine hue strengths: the camera's x4 - 2, the print's x5 - 2.5, neutral at
// 0.5 in both.
TEST_F(Correctors, RefineHueStrengths) {
  // At 0.0 the results are -2 and -2.5, at 0.25 they are -1 and -1.25, and at 1.0 they are 2 and
  // 2.5.
  for (double v : {0.0, 0.25, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(v);
    live().reset();
    live().set("VozoBypass", 0);
    live().set("ColorRefine", 1);
    live().set("RefineFiveHueStrength", v);
    live().set("PrintDisplayBypass", 0);
    live().set("PrintProfile", 2);
    live().set("PrintRefineFiveHueStrength", v);
    const RenderSettings rs = read();
    EXPECT_EQ(rs.refineFiveHueActive, v != 0.5);
    EXPECT_EQ(rs.printRefineFiveHueActive, v != 0.5);
    // Group Five is the only group given a strength, so the overall refine flags must follow its
    // own flag.
    EXPECT_EQ(rs.refineActive, v != 0.5 ? 1 : 0);
    EXPECT_EQ(rs.printRefineActive, v != 0.5);
    if (v == 0.5) {
      EXPECT_FALSE(isWritten(rs, "refineFiveHueStrength"));
      EXPECT_FALSE(isWritten(rs, "printRefineFiveHueStrength"));
      // The strengths still hold the sentinel here, so the formula checks below must be skipped.
      continue;
    }
    EXPECT_EQ(rs.refineFiveHueStrength, static_cast<float>(v * 4 - 2));
    EXPECT_EQ(rs.printRefineFiveHueStrength, static_cast<float>(v * 5 - 2.5));
  }
}

// Every camera group floors its saturation breadth at 0.001 and leaves its
// hue breadth unfloored; chroma strength is exp2((s * 4 - 2) * 4).
TEST_F(Correctors, EveryCameraGroupAlike) {
  // Each name is spliced into the parameter name (RefineTwoSatStrength) and the field name
  // (refineTwoSatStrength), which differ in their first letter's case.
  const char* groups[] = {"Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"};
  for (const char* g : groups) {
    SCOPED_TRACE(g);
    live().reset();
    live().set("VozoBypass", 0);
    live().set("ColorRefine", 5);
    const std::string refine = std::string("Refine") + g;
    live().set(refine + "SatStrength", 0.7);
    // Saturation and hue both get a width of zero, so the floor shows in one and its absence in
    // the other.
    live().set(refine + "SatWidth", 0.0);
    live().set(refine + "SatHue", 90.0);
    live().set(refine + "HueStrength", 0.75);
    live().set(refine + "HueWidth", 0.0);
    live().set(refine + "ChrStrength", 0.25);
    live().set(refine + "VibStrength", 0.8);
    live().set(refine + "VibWidth", 36.0);
    const RenderSettings rs = read();
    const std::string field = std::string("refine") + g;
    auto value = [&](const std::string& suffix) {
      return qv::test::fieldValue(rs, *qv::test::findField(field + suffix));
    };
    EXPECT_EQ(value("Active"), 1);
    EXPECT_EQ(value("SatStrength"), static_cast<float>(1.4));
    EXPECT_EQ(value("SatWidth"), static_cast<float>(0.001));
    // Hue angles are stored in units of 60 degrees: 90 / 60 = 1.5.
    EXPECT_EQ(value("SatHue"), 1.5);
    EXPECT_EQ(value("HueStrength"), 1.0);
    EXPECT_EQ(value("HueWidth"), 0.0);
    // (0.25 * 4 - 2) * 4 = -4, and exp2(-4) is 1/16.
    EXPECT_EQ(value("ChrStrength"), 1.0 / 16);
    EXPECT_EQ(value("VibStrength"), static_cast<float>(0.8 * 2 - 1));
    // Breadths are divided by 180 degrees: 36 / 180 = 0.2.
    EXPECT_EQ(value("VibWidth"), static_cast<float>(0.2));
    EXPECT_EQ(rs.refineActive, 1);
  }
}

// The corrector's own formulas, camera against print, where they differ.
TEST_F(Correctors, CustomSectorsOfCameraAndPrint) {
  live().set("VozoBypass", 0);
  live().set("ColorCorrection", 3);
  live().set("HueCustomStrength", 0.75);
  live().set("HueCustomWidth", 90.0);
  live().set("ChromaCustomStrength", 0.75);
  live().set("VibranceCustomWidth", 60.0);
  live().set("VibranceCustomStrength", 0.6);
  live().set("HueStrength", 0.0);
  live().set("HueRed", 0.25);
  live().set("PrintDisplayBypass", 0);
  live().set("PrintProfile", 1);
  live().set("PrintVib", 2);
  live().set("PrintHueCustomStrength", 0.75);
  live().set("PrintHueCustomWidth", 90.0);
  const RenderSettings rs = read();

  EXPECT_TRUE(rs.hueActive);
  EXPECT_EQ(rs.hueRed, -0.5f);
  EXPECT_EQ(rs.hueStrength, 0.001f);  // the hue strength's floor
  EXPECT_EQ(rs.hueCustomStrength, static_cast<float>((0.75 * 2 - 1) * 0.5));
  // With the same inputs the camera gives 0.25 and the print 0.375, because the print scales by 3
  // around 1.5.
  EXPECT_EQ(rs.printHueCustomStrength, static_cast<float>((0.75 * 3 - 1.5) * 0.5));
  // The chroma formula of the refine groups holds here as well: (0.75 * 4 - 2) * 4 = 4, and
  // exp2(4) = 16.
  EXPECT_EQ(rs.chromaCustomStrength, 16.0f);
  EXPECT_EQ(rs.vibranceCustomWidth, static_cast<float>(60.0 / 180));
  EXPECT_EQ(rs.vibranceCustomStrength, static_cast<float>(0.6 * 2 - 1));
  EXPECT_TRUE(rs.printHueCustomActive);
  // Only the print's hue sector was given a strength, so the saturation sector must stay off
  // although both belong to the same corrector.
  EXPECT_FALSE(rs.printSaturationCustomActive);
}

}  // namespace
