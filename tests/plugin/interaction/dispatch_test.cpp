// The change dispatch: which parameters react, that only a user's edit
// starts a reaction, and that the plug-in's own writes start none.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "plugin/interaction/ChangeDispatch.h"
#include "plugin/interaction/Linked.h"
#include "plugin/interaction/Reactions.h"
#include "plugin/schema/table.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

using qv::interaction::findReacting;
using qv::interaction::ReactingParam;
using qv::interaction::reactingParamCount;
using qv::interaction::reactingParams;
using qv::test::kChanged;
using qv::test::ReactingInstance;

const char* const kWithoutReaction[] = {"PitchBypass", "GrainBypass", "Exposure", "SrcClipChanged"};

TEST(DispatchTable, EveryReactingNameIsInTheSchemaAsTheKindItsReactionReads) {
  ASSERT_EQ(reactingParamCount(), 222u);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < reactingParamCount(); ++i) {
    const ReactingParam& row = reactingParams()[i];
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(seen.insert(row.name).second) << "listed twice";
    const qv::schema::Param* p = qv::schema::findParam(row.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, row.kind);
    EXPECT_EQ(findReacting(row.name), &row);
  }
  for (const char* name : kWithoutReaction) {
    EXPECT_NE(qv::schema::findParam(name), nullptr) << name;
    EXPECT_EQ(findReacting(name), nullptr) << name;
  }
}

// The linked rows run the linked reactions, and every master and channel of
// the family table has its row.
TEST(DispatchTable, LinkedRowsAreExactlyTheFamiliesMastersAndChannels) {
  std::set<std::string> masters, channels;
  for (std::size_t i = 0; i < reactingParamCount(); ++i) {
    const ReactingParam& row = reactingParams()[i];
    if (row.react == &qv::interaction::linkedMaster) masters.insert(row.name);
    if (row.react == &qv::interaction::linkedChannel) channels.insert(row.name);
  }
  std::set<std::string> familyMasters, familyChannels;
  for (const qv::interaction::LinkedFamily& f : qv::interaction::kLinkedFamilies) {
    familyMasters.insert(f.master.name);
    for (std::size_t i = 0; i < f.size(); ++i) familyChannels.insert(f.channels[i].name);
  }
  EXPECT_EQ(masters, familyMasters);
  EXPECT_EQ(channels, familyChannels);
  EXPECT_EQ(masters.size(), 23u);
  EXPECT_EQ(channels.size(), 82u);
}

class Dispatch : public ReactingInstance {};

// A write the plug-in made, or a change of time, starts nothing: not even a
// read reaches the host.
TEST_F(Dispatch, PluginEditsAndTimeChangesOfEveryReactingParameterDoNothing) {
  for (const char* reason : {kOfxChangePluginEdited, kOfxChangeTime}) {
    for (std::size_t i = 0; i < reactingParamCount(); ++i) {
      const char* name = reactingParams()[i].name;
      instance().clearParamLog();
      EXPECT_EQ(instance().sendChanged(kOfxTypeParameter, name, reason, 0.0), kChanged) << name;
      EXPECT_TRUE(instance().paramLog().empty()) << reason << " of " << name;
    }
  }
  EXPECT_TRUE(host().messages().empty());
}

TEST_F(Dispatch, UserEditsOfParametersWithoutReactionDoNothing) {
  for (const char* name : kWithoutReaction) {
    EXPECT_EQ(userEdit(name, 1.0), kChanged) << name;
    EXPECT_TRUE(instance().paramLog().empty()) << name;
  }
  EXPECT_TRUE(host().messages().empty());
}

// The host reports the master's write back as a plug-in edit (this host does
// so at once, inside the write): the pitches are not written back.
TEST_F(Dispatch, ALinkedWriteReportedBackStartsNoReaction) {
  for (const char* pitch : {"SopranoPitch", "MezzoSopranoPitch", "AltoPitch", "TenorPitch", "BaritonePitch"})
    set(pitch, 3.0);
  set("BassPitch", 6.0);
  set("EnsemblePitch", 3.0);
  ASSERT_TRUE(host().options().deliverPluginEdits);
  instance().maxChangedDepth = 0;
  // The pitch section is bypassed (its default): its reactions run all the same.
  ASSERT_EQ(value("PitchBypass")[0], 1.0);

  EXPECT_EQ(userEdit("SopranoPitch", 9.0), kChanged);
  EXPECT_EQ(writes(), (std::vector<std::string>{"begin EnsemblePitch", "set EnsemblePitch", "end"}));
  EXPECT_EQ(instance().maxChangedDepth, 2) << "the write was not reported back";
  EXPECT_DOUBLE_EQ(value("EnsemblePitch")[0], 4.5);
  EXPECT_EQ(value("SopranoPitch")[0], 9.0);
  EXPECT_EQ(value("BassPitch")[0], 6.0);
}

}  // namespace
