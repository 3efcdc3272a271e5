// The verbs every reaction uses, called on a live instance: what reaches the
// host for a read, a write, a write in an edit block, a show or hide, a
// message and a store into the shared render record, and what a refusing
// host leaves behind.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "plugin/SharedRecord.h"
#include "plugin/interaction/Reaction.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

using qv::host::ParamCall;
using qv::interaction::Reaction;

class Verbs : public qv::test::ReactingInstance {
 protected:
  Reaction reaction(double time = 0.0) { return Reaction(effect(), effect(), nullptr, time); }
};

TEST_F(Verbs, ReadsAreAtTheActionsTime) {
  set("Exposure", 0.25);
  set("LabAgitate", 4);
  set("SoftClips", 2);
  set("HDRcomp", 1);
  set("LabBleachSwatch", {0.1, 0.2, 0.3});
  Reaction r = reaction(7.5);
  const qv::InstanceParams& p = r.params();
  EXPECT_EQ(r.read(p.m_Exposure), 0.25);
  EXPECT_EQ(r.read(p.m_LabAgitate), 4);
  EXPECT_EQ(r.read(p.m_SoftClips), 2);
  EXPECT_TRUE(r.read(p.m_HDRcomp));
  const qv::RgbTriple swatch = r.read(p.m_LabBleachSwatch);
  EXPECT_EQ(std::vector<double>({swatch.r, swatch.g, swatch.b}), std::vector<double>({0.1, 0.2, 0.3}));
  const std::vector<ParamCall> log = instance().paramLog();
  ASSERT_EQ(log.size(), 5u);
  for (const ParamCall& c : log) {
    EXPECT_EQ(c.kind, ParamCall::GetAtTime) << c.param;
    EXPECT_EQ(c.time, 7.5) << c.param;
  }
}

// Plain writes carry no time and no block; numbers keep to the declared
// range, and the value written comes back.
TEST_F(Verbs, PlainWritesKeepToTheDeclaredRange) {
  Reaction r = reaction();
  qv::InstanceParams& p = r.params();
  EXPECT_EQ(r.write(p.m_HalationBlendR, -0.2), 0.0);
  EXPECT_EQ(r.write(p.m_SourceWidth, 5), 10);
  EXPECT_EQ(r.write(p.m_SoftClips, 9), 2);
  EXPECT_TRUE(r.write(p.m_HDRcomp, true));
  const qv::RgbTriple swatch = r.write(p.m_VozoToeSwatch, qv::RgbTriple{1.0, 1.0, -0.5});
  EXPECT_EQ(swatch.b, -0.5);
  EXPECT_EQ(writes(), (std::vector<std::string>{"set HalationBlendR", "set SourceWidth", "set SoftClips", "set HDRcomp",
                                                "set VozoToeSwatch"}));
  for (const ParamCall& c : instance().paramLog()) EXPECT_EQ(c.kind, ParamCall::Set) << c.param;
  EXPECT_EQ(value("HalationBlendR")[0], 0.0);
  EXPECT_EQ(value("SourceWidth")[0], 10.0);
  EXPECT_EQ(value("VozoToeSwatch"), (std::vector<double>{1.0, 1.0, -0.5}));
}

// The block is named after the parameter, holds the one write, and is
// closed whichever call the host refuses; the refusal leaves the verb.
TEST_F(Verbs, AnEditBlockHoldsOneWriteAndIsClosedOnEveryPath) {
  struct Case {
    const char* refused;  // "" for none
    std::vector<std::string> writes;
    int depthAfter;       // open blocks as the host counts them
  };
  const Case cases[] = {
      {"", {"begin HalationBlendG", "set HalationBlendG", "end"}, 0},
      {"paramSetValue", {"begin HalationBlendG", "end"}, 0},
      {"paramEditBegin", {}, 0},
      // The host refused the close once: it is not tried again.
      {"paramEditEnd", {"begin HalationBlendG", "set HalationBlendG"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    instance().clearParamLog();
    instance().editDepth = 0;
    host().clearRefusals();
    if (*c.refused) host().refuseCall(c.refused, kOfxStatErrValue, 1);
    Reaction r = reaction();
    if (*c.refused) {
      try {
        r.writeInEditBlock(r.params().m_HalationBlendG, 0.5);
        ADD_FAILURE() << "the refusal did not leave the verb";
      } catch (const OFX::Exception::Suite& e) {
        EXPECT_EQ(e.status(), kOfxStatErrValue);
      }
    } else {
      EXPECT_EQ(r.writeInEditBlock(r.params().m_HalationBlendG, 1.5), 1.0);
    }
    EXPECT_EQ(writes(), c.writes);
    EXPECT_EQ(instance().editDepth, c.depthAfter);
  }
  host().clearRefusals();
}

TEST_F(Verbs, ShowAndHideSetEnabledThenSecret) {
  Reaction r = reaction();
  r.hide(r.params().m_PrintProfile);
  r.show(r.params().m_Bleach);
  EXPECT_EQ(writes(), (std::vector<std::string>{"PrintProfile enabled=0", "PrintProfile secret=1", "Bleach enabled=1",
                                                "Bleach secret=0"}));
}

TEST_F(Verbs, AMessageIsPlainWithAnEmptyId) {
  host().refuseCall("message", kOfxStatFailed);
  reaction().message("Quorvelin : refused");  // a host's refusal is not an error
  host().clearRefusals();
  reaction().message("Quorvelin : shown");
  const std::vector<qv::host::MessageRecord> messages = host().messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, qv::host::MessageRecord::Message);
  EXPECT_EQ(messages[0].type, kOfxMessageMessage);
  EXPECT_EQ(messages[0].id, "");
  EXPECT_EQ(messages[0].text, "Quorvelin : shown");
}

// The shared record's field is stored under the render guard, which is free
// again afterwards.
TEST(SharedRecordWrite, StoresTheFieldAndReleasesTheGuard) {
  Reaction::writeShared(&qv::RenderSettings::gpuSelection, 3);
  std::unique_lock<std::mutex> lock(qv::gRenderGuard, std::try_to_lock);
  ASSERT_TRUE(lock.owns_lock());
  EXPECT_EQ(qv::gRenderSettings.gpuSelection, 3);
}

}  // namespace
