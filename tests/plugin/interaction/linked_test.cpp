// Linked master and channel controls through the test host: the values a
// master edit spreads over its channels, the mean a channel edit gives its
// master, the swatches, the edit blocks each write sits in, and a host that
// refuses a write half-way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "plugin/interaction/Linked.h"
#include "plugin/schema/table.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

using qv::interaction::kLinkedFamilies;
using qv::interaction::LinkedFamily;
using qv::test::kChanged;

// 0.2 in single precision, the softness floor.
constexpr double kFloor = 0.20000000298023224;

// An expected value: exact where a clamp decides it, otherwise within the
// freedom the summation order leaves.
struct Expect {
  // For an exact expectation this must match to the last bit; otherwise the actual value may lie
  // up to 1e-15 away on either side.
  double value;
  // Picks the comparison in expectValue: true asks for plain equality, false for the 1e-15
  // tolerance.
  bool exact;
};
Expect exact(double v) { return {v, true}; }
Expect near(double v) { return {v, false}; }

// The text in `what` is added to a failure, because the check runs inside this helper and the
// reported location alone would not say which parameter or swatch component differed.
void expectValue(double actual, const Expect& e, const std::string& what) {
  if (e.exact)
    EXPECT_EQ(actual, e.value) << what;
  else
    EXPECT_NEAR(actual, e.value, 1e-15) << what;
}

using Channels = std::vector<std::pair<const char*, double>>;

// The tests first place channel values with setChannels, then trigger the reaction with userEdit,
// and last compare writes() with the list that blocks() builds. The order matters, since the
// reaction computes from the values it finds at the time of the edit.
class Linked : public qv::test::ReactingInstance {
 protected:
  void setChannels(const Channels& channels) {
    for (const auto& [name, v] : channels) set(name, v);
  }
  void expectSwatch(const char* swatch, const std::vector<Expect>& expected) {
    const std::vector<double> s = value(swatch);
    // Checks components 0 to 2, so `expected` must hold at least three entries. Cases without a
    // swatch carry an empty list and must not get here.
    for (int k = 0; k < 3; ++k) expectValue(s[k], expected[k], std::string(swatch) + "[" + std::to_string(k) + "]");
  }
  // "begin N", "set N", "end" for each name, in order.
  static std::vector<std::string> blocks(const std::vector<std::string>& names) {
    // The "end" entry carries no name, so pairing shows only through the order. Two writes sharing
    // one block, or one block opened inside another, would give a different sequence and fail the
    // comparison.
    std::vector<std::string> w;
    for (const std::string& n : names) {
      w.push_back("begin " + n);
      w.push_back("set " + n);
      w.push_back("end");
    }
    return w;
  }
};

// One master edit and its outcome. `after` runs parallel to `channels`, so entry i of one belongs
// to entry i of the other.
struct MasterCase {
  const char* why;
  const char* master;
  double value;
  Channels channels;         // family order
  std::vector<Expect> after;  // the channels' new values
  const char* swatch;         // nullptr: the family has none
  std::vector<Expect> swatchAfter;
};

// The cases follow one calculation: shift the channels by the new master minus their mean, then
// hand half of what leaves the range to the other channels. For LabSilver the mean is 0.5 and the
// master 0.7, so the shift of 0.2 gives 1.1, 0.7 and 0.3. Red's excess of 0.1 adds 0.05 to the
// others, which gives 1.0, 0.75 and 0.35.
TEST_F(Linked, AMasterEditSpreadsOverItsChannels) {
  // The value is 1/6, the blue result of the toe and knee cases. The mean there is 1/6, so the
  // shift to 0.5 is 1/3 and blue goes from -1/2 to -1/6. Red and green each exceed 0.5 by 1/3, and
  // their two halves add another 1/3.
  const double third = 1.0 / 6.0;
  // Softness measures its excess from 0 but clamps at the floor. From 0.1, 5 and 9 to a master of
  // 1.0 the shift is -3.7, giving -3.6, 1.3 and 5.3. Half of red's excess takes 1.8 from the
  // others, so blue ends at 3.5, while green falls to -0.5 and is lifted to the floor. In the
  // swatch cases the expected colour is the channels raised by 1 minus the largest of them.
  const MasterCase cases[] = {
      {"red's excess goes half to green and half to blue", "LabSilverRGB", 0.7,
       {{"LabSilverRed", 0.9}, {"LabSilverGreen", 0.5}, {"LabSilverBlue", 0.1}},
       {near(1.0), near(0.75), near(0.35)}, nullptr, {}},
      {"an excess below the range", "PrinterLightsRGB", 0.2,
       {{"PrinterLightRed", 0.1}, {"PrinterLightGreen", 0.5}, {"PrinterLightBlue", 0.9}},
       {near(0.0), near(0.1), near(0.5)}, nullptr, {}},
      {"six channels: each of the others gets half of every excess, then the clamp", "EnsemblePitch", 9.0,
       {{"SopranoPitch", 10}, {"MezzoSopranoPitch", 10}, {"AltoPitch", 10}, {"TenorPitch", 4}, {"BaritonePitch", 4},
        {"BassPitch", 4}},
       {exact(10), exact(10), exact(10), near(9), near(9), near(9)}, nullptr, {}},
      {"two channels: the other gets half, nothing clamped", "CombinedEnhancer", 9.0,
       {{"HorizontalEnhancer", 9}, {"VerticalEnhancer", 5}}, {near(10), near(7.5)}, nullptr, {}},
      {"softness never falls below its floor", "SoftRGB", 1.0,
       {{"SoftRed", 0.1}, {"SoftGreen", 5}, {"SoftBlue", 9}}, {exact(kFloor), exact(kFloor), near(3.5)}, nullptr, {}},
      {"softness at 0", "SoftRGB", 0.0, {{"SoftRed", 2}, {"SoftGreen", 2}, {"SoftBlue", 2}},
       {exact(kFloor), exact(kFloor), exact(kFloor)}, nullptr, {}},
      {"the master at the mean leaves the channels, but lifts a softness below the floor", "SoftRGB", 2.0,
       {{"SoftRed", 0.1}, {"SoftGreen", 2.9}, {"SoftBlue", 3.0}}, {exact(kFloor), exact(2.9), exact(3.0)}, nullptr, {}},
      {"the blend shifts within -1 to 1 but is written within its range, 0 to 1", "HalationBlendRGB", 0.0,
       {{"HalationBlendR", 0.1}, {"HalationBlendG", 0.3}, {"HalationBlendB", 0.5}},
       {exact(0.0), near(0.0), near(0.2)}, nullptr, {}},
      {"the toe does not clamp, but its writes keep to -0.5 to 0.5; the swatch shows what was written",
       "VozoToeRGB", 0.5, {{"VozoToeRed", 0.5}, {"VozoToeGreen", 0.5}, {"VozoToeBlue", -0.5}},
       {exact(0.5), exact(0.5), near(third)}, "VozoToeSwatch", {exact(1.0), exact(1.0), near(2.0 / 3.0)}},
      {"the knee clamps itself", "VozoKneeRGB", 0.5,
       {{"VozoKneeRed", 0.5}, {"VozoKneeGreen", 0.5}, {"VozoKneeBlue", -0.5}},
       {exact(0.5), exact(0.5), near(third)}, "VozoKneeSwatch", {exact(1.0), exact(1.0), near(2.0 / 3.0)}},
      {"a channel landing on a bound has no excess", "VozoShoulderRGB", -1.0,
       {{"VozoShoulderRed", -1.0}, {"VozoShoulderGreen", 0.0}, {"VozoShoulderBlue", 1.0}},
       {exact(-1.0), exact(-1.0), near(-0.5)}, "VozoShoulderSwatch", {near(0.5), near(0.5), exact(1.0)}},
  };
  // A time other than zero lets the loop over the parameter log tell a read at the current time
  // from a read at some default time.
  host().currentTime = 5.0;
  for (const MasterCase& c : cases) {
    SCOPED_TRACE(std::string(c.master) + ": " + c.why);
    setChannels(c.channels);
    // The edited value must still be in the master afterwards. Spreading it clamps channels, so
    // their mean may end elsewhere, as with EnsemblePitch, where it is 9.5 for a master of 9, and
    // the master is not corrected to match.
    const std::vector<double> masterBefore = {c.value};

    ASSERT_EQ(userEdit(c.master, c.value), kChanged);

    // Built in the order of `channels`, with the swatch last, because the comparison with writes()
    // depends on the order.
    std::vector<std::string> written;
    for (std::size_t i = 0; i < c.channels.size(); ++i) {
      expectValue(value(c.channels[i].first)[0], c.after[i], c.channels[i].first);
      written.push_back(c.channels[i].first);
    }
    if (c.swatch) {
      expectSwatch(c.swatch, c.swatchAfter);
      written.push_back(c.swatch);
    }
    EXPECT_EQ(writes(), blocks(written)) << "one block per write, in family order, never the master";
    EXPECT_EQ(value(c.master), masterBefore);
    // Looks through the calls logged for the edit. A read of kind Get fails even if its value was
    // right, since it would not name the time at which a parameter is wanted.
    for (const qv::host::ParamCall& call : instance().paramLog())
      if (call.kind == qv::host::ParamCall::Get || call.kind == qv::host::ParamCall::GetAtTime) {
        EXPECT_EQ(call.kind, qv::host::ParamCall::GetAtTime) << call.param << " read without a time";
        EXPECT_EQ(call.time, 5.0) << call.param;
      }
  }
}

// One channel edit and the mean its master must take. `channels` lists the whole family in family
// order, including the edited one.
struct ChannelCase {
  const char* edited;
  Channels channels;
  const char* master;
  Expect mean;
  const char* swatch;
  std::vector<Expect> swatchAfter;
};

// This direction is a plain mean without excess or clamp: 2.0 and 7.0 give 4.5. The swatch cases
// also cover the all-zero family, whose colour is expected to be full white and not black.
TEST_F(Linked, AChannelEditSetsTheMasterToTheMean) {
  const ChannelCase cases[] = {
      // The mean summed in family order, to the last bit.
      {"LabBleachRed", {{"LabBleachRed", 0.2}, {"LabBleachGreen", 0.5}, {"LabBleachBlue", 0.5}}, "LabBleachRGB",
       exact(0.39999999999999997), "LabBleachSwatch", {near(0.7), exact(1.0), exact(1.0)}},
      {"LabBleachBlue", {{"LabBleachRed", 1.0}, {"LabBleachGreen", 0.0}, {"LabBleachBlue", 0.25}}, "LabBleachRGB",
       near(1.25 / 3.0), "LabBleachSwatch", {exact(1.0), exact(0.0), exact(0.25)}},
      {"LabBleachGreen", {{"LabBleachRed", 0.0}, {"LabBleachGreen", 0.0}, {"LabBleachBlue", 0.0}}, "LabBleachRGB",
       exact(0.0), "LabBleachSwatch", {exact(1.0), exact(1.0), exact(1.0)}},
      {"SaturationMagenta",
       {{"SaturationRed", 0.1}, {"SaturationMagenta", 0.2}, {"SaturationBlue", 0.3}, {"SaturationCyan", 0.4},
        {"SaturationGreen", 0.5}, {"SaturationYellow", 0.6}},
       "SaturationCombo", near(0.35), nullptr, {}},
      {"VerticalDetails", {{"HorizontalDetails", 2.0}, {"VerticalDetails", 7.0}}, "CombinedDetails", exact(4.5),
       nullptr, {}},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.edited);
    setChannels(c.channels);
    // The edited channel already holds its case value from setChannels. Looking it up and passing
    // it again makes userEdit announce a change while the family stays as listed.
    double edited = 0.0;
    for (const auto& [name, v] : c.channels)
      if (std::string(name) == c.edited) edited = v;

    ASSERT_EQ(userEdit(c.edited, edited), kChanged);

    expectValue(value(c.master)[0], c.mean, c.master);
    std::vector<std::string> written = {c.master};
    if (c.swatch) {
      expectSwatch(c.swatch, c.swatchAfter);
      written.push_back(c.swatch);
    }
    EXPECT_EQ(writes(), blocks(written)) << "the channels themselves are not written";
    // Plain equality, with no tolerance: a channel that was rewritten with a recomputed value
    // would show here even if the difference were in the last bit.
    for (const auto& [name, v] : c.channels) EXPECT_EQ(value(name)[0], v) << name;
  }
}

// Every family through both reactions: each of its 23 masters writes its
// channels, each of its 82 channels its master, and the swatch families
// their swatch, each write in its own block.
TEST_F(Linked, EveryFamilyReactsThroughItsOwnParameters) {
  // Only the sequence of writes is checked here, not the numbers, so the loop covers a family
  // added to the table without needing expected values for it.
  for (const LinkedFamily& f : kLinkedFamilies) {
    SCOPED_TRACE(f.master.name);
    std::vector<std::string> channels;
    for (std::size_t i = 0; i < f.size(); ++i) {
      channels.push_back(f.channels[i].name);
      // The starting values lie at 25 percent of the declared range and 10 percent higher for each
      // further channel. Six channels thus reach 75 percent, which keeps them distinct and away
      // from both bounds.
      const qv::schema::Param* p = qv::schema::findParam(f.channels[i].name);
      set(f.channels[i].name, p->min + (p->max - p->min) * (0.25 + 0.1 * double(i)));
    }
    // A master edit writes the channels and then the swatch; a channel edit writes the master and
    // then the swatch. The second list is the same whichever channel of the family was edited.
    std::vector<std::string> masterWrites = channels;
    std::vector<std::string> channelWrites = {f.master.name};
    if (f.swatch.name) {
      masterWrites.push_back(f.swatch.name);
      channelWrites.push_back(f.swatch.name);
    }
    // Passes the master's present value. The edit must still write every channel, even where the
    // value it computes is no different from the old one.
    ASSERT_EQ(userEdit(f.master.name, value(f.master.name)[0]), kChanged);
    EXPECT_EQ(writes(), blocks(masterWrites));
    for (const std::string& channel : channels) {
      ASSERT_EQ(userEdit(channel, value(channel)[0]), kChanged);
      EXPECT_EQ(writes(), blocks(channelWrites)) << channel;
    }
  }
}

// The host refuses the second channel write: the first channel keeps its
// new value, the later ones their old, the open block is closed, and the
// action answers the host's status (an exception reaching the host would end
// the test).
TEST_F(Linked, AWriteRefusedHalfWayLeavesTheEarlierWritesAndClosesItsBlock) {
  for (OfxStatus status : {kOfxStatErrValue, kOfxStatErrMemory}) {
    SCOPED_TRACE(qv::host::statusName(status));
    setChannels({{"LabSilverRed", 0.2}, {"LabSilverGreen", 0.4}, {"LabSilverBlue", 0.6}});
    // Starts the count afresh for each status, so that the check at the end of the pass measures
    // only the blocks opened and closed in this pass.
    instance().editDepth = 0;
    host().refuseCall("paramSetValue", status, 2);

    EXPECT_EQ(userEdit("LabSilverRGB", 0.5), status);

    host().clearRefusals();
    // The mean is 0.4 and the master 0.5, so a complete edit would give 0.3, 0.5 and 0.7. Red has
    // its new value, and the other two still hold 0.4 and 0.6.
    EXPECT_NEAR(value("LabSilverRed")[0], 0.3, 1e-15);
    EXPECT_EQ(value("LabSilverGreen")[0], 0.4);
    EXPECT_EQ(value("LabSilverBlue")[0], 0.6);
    // Green's block has a "begin" and an "end" but no "set", and blue never gets a block: the
    // reaction stops at the first refusal.
    EXPECT_EQ(writes(), (std::vector<std::string>{"begin LabSilverRed", "set LabSilverRed", "end",
                                                  "begin LabSilverGreen", "end"}));
    EXPECT_EQ(instance().editDepth, 0);
  }
}

// The family table against the declared ranges: the excess bounds are the
// parameters' ranges but for the halation blend, the clamp is the excess
// range but for softness, and nothing else differs.
TEST(LinkedFamilies, BoundsFollowTheDeclaredRanges) {
  EXPECT_EQ(qv::interaction::kSoftnessFloor, kFloor);
  for (const LinkedFamily& f : kLinkedFamilies) {
    SCOPED_TRACE(f.master.name);
    const qv::schema::Param* master = qv::schema::findParam(f.master.name);
    // Fatal checks, because the pointer is dereferenced in the lines that follow.
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(master->kind, qv::schema::Kind::Double);
    ASSERT_TRUE(f.size() == 2 || f.size() == 3 || f.size() == 6);
    for (std::size_t i = 0; i < f.size(); ++i) {
      const qv::schema::Param* c = qv::schema::findParam(f.channels[i].name);
      ASSERT_NE(c, nullptr) << f.channels[i].name;
      EXPECT_EQ(c->kind, qv::schema::Kind::Double) << f.channels[i].name;
      // Channels must share their master's declared range, since one pair of bounds in the table
      // serves the whole family.
      EXPECT_EQ(c->min, master->min) << f.channels[i].name;
      EXPECT_EQ(c->max, master->max) << f.channels[i].name;
    }
    const std::string name = f.master.name;
    // The blend's excess range reaches down to -1, so a channel shifted to -0.2 has no excess to
    // pass on; it becomes 0 when it is written.
    if (name == "HalationBlendRGB") {
      EXPECT_EQ(f.excess.lower, -1.0);
      EXPECT_EQ(f.excess.upper, 1.0);
    } else {
      EXPECT_EQ(f.excess.lower, master->min);
      EXPECT_EQ(f.excess.upper, master->max);
    }
    // The three families named here pass their excess on without a clamp of their own. Their clamp
    // bounds are left unchecked, as the flag says they are not in use.
    const bool clamps = !(name == "CombinedEnhancer" || name == "CombinedDetails" || name == "VozoToeRGB");
    EXPECT_EQ(f.clamps, clamps);
    if (clamps) {
      EXPECT_EQ(f.clamp.lower, name == "SoftRGB" ? kFloor : f.excess.lower);
      EXPECT_EQ(f.clamp.upper, f.excess.upper);
    }
    if (f.swatch.name) {
      // A swatch is a colour of three components, one for each channel, so a family of two or six
      // cannot have one.
      EXPECT_EQ(f.size(), 3u);
      const qv::schema::Param* s = qv::schema::findParam(f.swatch.name);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->kind, qv::schema::Kind::RGB);
    }
  }
}

}  // namespace
