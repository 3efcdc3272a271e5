// The identity test through the test host: which parameter states let the
// host pass the source on, judged at the action's time.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "tests/plugin/linked_plugin.h"

namespace {

using qv::host::Instance;
using qv::test::LinkedPlugin;
using Values = std::map<std::string, double>;

// Every test gets a fresh fixture, so a plug-in of its own. Tests take instances from it, set
// parameters, then compare the answer of isIdentity with an expected one or with what a render on
// the same instance does. A render that logs no pipeline call has copied the source.
class Identity : public ::testing::Test {
 protected:
  // The host's answer at `time`: OK passes the source on, ReplyDefault renders.
  OfxStatus ask(Instance& instance, double time, std::string* clip = nullptr, double* at = nullptr) {
    // The window is fixed at 64 x 32. A region left on its default choice takes this size on both
    // sides, so the sizes stay equal unless a case chooses others.
    return instance.isIdentity({0, 0, 64, 32}, time, clip, at);
  }
  LinkedPlugin plugin_;
};

// Each case lists only the parameters it moves; the others keep their defaults. A stage switched
// on must still count as identity when its settings have no effect, and a bypassed stage must
// count as identity whatever its settings hold.
TEST_F(Identity, NeutralStagesEqualSizesAndNoEnhancementPassTheSource) {
  struct Case {
    const char* name;
    Values values;
    bool identity;
  };
  // Neighbouring cases straddle a boundary: with the pitch on, ensemble 3.0 passes the source and
  // 3.001 already renders, while the same 3.001 under the bypass passes again.
  const Case cases[] = {
      {"the defaults", {}, true},
      {"grain on at size 0", {{"GrainBypass", 0}, {"SizeRGB", 0.0}}, true},
      {"grain on at strength 0", {{"GrainBypass", 0}, {"StrengthRGB", 0.0}}, true},
      {"grain on", {{"GrainBypass", 0}}, false},
      {"pitch on at ensemble 3.0", {{"PitchBypass", 0}}, true},
      {"pitch on at ensemble 3.001", {{"PitchBypass", 0}, {"EnsemblePitch", 3.001}}, false},
      {"pitch bypassed at ensemble 3.001", {{"EnsemblePitch", 3.001}}, true},
      {"negative", {{"VozoBypass", 0}}, false},
      {"print", {{"PrintDisplayBypass", 0}}, false},
      {"halation", {{"HalationBypass", 0}}, false},
      {"exposure", {{"Exposure", 0.01}}, false},
      {"soft clip at a neutral ceiling and floor", {{"SoftClips", 2}}, true},
      {"soft clip", {{"SoftClips", 2}, {"CameraHighlightsCeiling", 0.9}}, false},
      {"one width less", {{"InResolution", 1}, {"OutResolution", 1}, {"TargetWidth", 1919}}, false},
      {"equal sizes beyond any frame",
       {{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidth", 9000}, {"TargetWidth", 9000}}, true},
      // The horizontal and vertical amounts decide, as in the render, not the
      // combined one.
      {"textures at 3 with the combined amount 0",
       {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 3.0}, {"VerticalEnhancer", 0.0}, {"CombinedEnhancer", 0.0}},
       false},
      {"textures at 0 with a combined amount",
       {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 0.0}, {"VerticalEnhancer", 0.0}, {"CombinedEnhancer", 2.0}},
       true},
      {"the resize group's enhancer at 0 wins over the grain group's",
       {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 0.0}, {"VerticalEnhancer", 0.0}, {"SpatialEnhancer", 1},
        {"CombinedDetails", 2.0}},
       true},
      {"details from the grain group", {{"SpatialEnhancer", 2}, {"HorizontalDetails", 0.0}}, false},
      {"details from the grain group at 0",
       {{"SpatialEnhancer", 2}, {"HorizontalDetails", 0.0}, {"VerticalDetails", 0.0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new instance for each case, so that no value set by an earlier one lingers.
    auto instance = plugin_.instance();
    for (const auto& [name, value] : c.values) instance->param(name).setStatic({value});
    std::string clip;
    // A time that is never asked for: the check against 4.0 holds only if the call has written the
    // time.
    double at = -1.0;
    if (c.identity) {
      EXPECT_EQ(ask(*instance, 4.0, &clip, &at), kOfxStatOK);
      EXPECT_EQ(clip, "Source");
      EXPECT_EQ(at, 4.0);
    } else {
      EXPECT_EQ(ask(*instance, 4.0), kOfxStatReplyDefault);
    }
  }
}

// The identity test and the render decide together: the host is told to pass
// the source on exactly when a render would copy it, over parameter states
// that switch each stage on, with settings that leave the frame as it is and
// with settings that change it.
TEST_F(Identity, AnswersYesExactlyWhenTheRenderCopies) {
  const OfxRectI frame{0, 0, 16, 8};
  // Custom sizes equal to the 16 x 8 frame, so that by themselves they ask for no resize and each
  // case's own stage decides.
  const Values frameSizes = {{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidth", 16},
                             {"SourceHeight", 8},  {"TargetWidth", 16},   {"TargetHeight", 8}};
  struct Case {
    const char* name;
    Values values;
  };
  // No expected answers here: the render made with the same values supplies them.
  const Case cases[] = {
      {"every stage off", {}},
      {"exposure", {{"Exposure", 0.01}}},
      {"halation", {{"HalationBypass", 0}}},
      {"halation of breadth 0", {{"HalationBypass", 0}, {"HalationBreadth", 0.0}}},
      {"soft clip at a neutral ceiling and floor", {{"SoftClips", 1}}},
      {"soft clip", {{"SoftClips", 1}, {"CameraHighlightsCeiling", 0.9}}},
      {"pitch at ensemble 3.0", {{"PitchBypass", 0}}},
      {"pitch at ensemble 3.001", {{"PitchBypass", 0}, {"EnsemblePitch", 3.001}}},
      {"negative", {{"VozoBypass", 0}}},
      {"print", {{"PrintDisplayBypass", 0}}},
      {"print after a display-referred input", {{"PrintDisplayBypass", 0}, {"InputGamut", 1}}},
      {"grain", {{"GrainBypass", 0}}},
      {"grain at size 0", {{"GrainBypass", 0}, {"SizeRGB", 0.0}}},
      {"grain without a channel", {{"GrainBypass", 0}, {"SizeRed", 0}, {"SizeGreen", 0}, {"SizeBlue", 0}}},
      {"grain of channel strengths 0",
       {{"GrainBypass", 0}, {"StrengthRed", 0}, {"StrengthGreen", 0}, {"StrengthBlue", 0}}},
      {"textures and details", {{"SpatialEnhancement", 1}}},
      {"details at 0", {{"SpatialEnhancer", 2}, {"HorizontalDetails", 0.0}, {"VerticalDetails", 0.0}}},
      {"a smaller source", {{"SourceWidth", 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = plugin_.instance();
    // The order matters: a case's values go over the frame sizes. "A smaller source" sets
    // SourceWidth to 12 after the 16, and leaves the target at 16.
    for (const Values* values : {&frameSizes, &c.values})
      for (const auto& [name, value] : *values) instance->param(name).setStatic({value});
    const bool identity = ask(*instance, 1.0) == kOfxStatOK;

    auto source = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGB);
    // Values differ along a row and between channels: pixel (3, 2) of channel 1 holds 100 + 20 + 3
    // + 0.5 = 123.5, and channel 0 ends at 85.5, below the start of channel 1.
    source->fill([](int x, int y, int ch) { return float(100 * ch + 10 * y + x) + 0.5f; });
    auto output = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGB);
    // The source holds nothing below 0.5, so a pixel the copy leaves unwritten keeps -7 and fails
    // the comparison.
    output->fill([](int, int, int) { return -7.0f; });
    instance->clip("Source")->setImage(source);
    instance->clip("Source")->setConnected(true);
    instance->clip("Output")->setImage(output);
    // Empties the call log, so that what is taken after the render belongs to the render alone.
    plugin_.takeCalls();
    ASSERT_EQ(instance->render(frame, 1.0), kOfxStatOK);
    const bool copied = plugin_.takeCalls().empty();
    // Without a pipeline call the output must be the source bit for bit, not merely close to it.
    if (copied) EXPECT_EQ(std::memcmp(source->data(), output->data(), 16 * 8 * source->pixelBytes()), 0);
    // Both directions count: a yes where the render would change the frame loses the effect, and a
    // no where it would copy costs a needless render.
    EXPECT_EQ(identity, copied);
  }
}

// Each region takes its size from its resolution choice, in the identity
// test as in the render: "Timeline" is the frame (the render window, for
// the identity test), a fixed format its table size whatever the size
// parameters hold, "Custom Size" the size parameters. The host is told to
// pass the source on exactly when the render copies it.
TEST_F(Identity, RegionSizesFollowTheResolutionChoicesAsInTheRender) {
  struct Case {
    const char* name;
    // Serves as the window of the identity test, the bounds of both images and the render window,
    // so "Timeline" means the same size in both.
    OfxRectI frame;
    Values values;
    bool identity;
  };
  const OfxRectI web{0, 0, 320, 240};
  // Sizes left over in parameters must not leak in: format 35 is 320 x 240 even with SourceWidth
  // at 100, so it matches the 320 x 240 frame but not the one 352 wide.
  const Case cases[] = {
      {"the timeline on both sides, whatever the sizes", web, {{"SourceWidth", 100}}, true},
      {"a fixed format of the frame's size", web, {{"InResolution", 35}, {"SourceWidth", 100}}, true},
      {"a fixed format in a wider frame", {0, 0, 352, 240}, {{"InResolution", 35}}, false},
      {"two formats of one size", {0, 0, 720, 486}, {{"InResolution", 25}, {"OutResolution", 27}}, true},
      {"a fixed format against its size, custom",
       web, {{"InResolution", 35}, {"OutResolution", 1}, {"TargetWidth", 320}, {"TargetHeight", 240}}, true},
      {"a custom size narrower than the frame",
       web, {{"InResolution", 1}, {"SourceWidth", 200}, {"SourceHeight", 240}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = plugin_.instance();
    for (const auto& [name, value] : c.values) instance->param(name).setStatic({value});
    // Called directly, since ask() would put its own 64 x 32 window in place of the case's frame.
    EXPECT_EQ(instance->isIdentity(c.frame, 1.0) == kOfxStatOK, c.identity);

    instance->clip("Source")->setImage(std::make_shared<qv::host::HostImage>(c.frame, kOfxImageComponentRGB));
    instance->clip("Source")->setConnected(true);
    instance->clip("Output")->setImage(std::make_shared<qv::host::HostImage>(c.frame, kOfxImageComponentRGB));
    plugin_.takeCalls();
    ASSERT_EQ(instance->render(c.frame, 1.0), kOfxStatOK);
    // Render and identity test are each held to the table, so the two agreeing on a wrong answer
    // fails as well.
    EXPECT_EQ(plugin_.takeCalls().empty(), c.identity);
  }
}

TEST_F(Identity, AnAnimatedExposureIsIdentityOnlyWhereItIsZero) {
  auto instance = plugin_.instance();
  // The keys run from -0.1 to 0.1 over ten frames, which gives -0.02 at time 4, 0 at 5 and 0.02 at
  // 6.
  instance->param("Exposure").setKey(0.0, {-0.1});
  instance->param("Exposure").setKey(10.0, {0.1});
  plugin_.host().currentTime = 5.0;  // the value at the host's time must not matter
  // The host's clock stands where the exposure is zero, so a read of the current value would
  // wrongly pass the source at these four times.
  for (double time : {0.0, 4.0, 6.0, 10.0}) EXPECT_EQ(ask(*instance, time), kOfxStatReplyDefault) << time;
  EXPECT_EQ(ask(*instance, 5.0), kOfxStatOK);
  // Drops the reads of the earlier questions, whose times would fail the check against 7.0.
  instance->clearParamLog();
  ask(*instance, 7.0);
  for (const qv::host::ParamCall& c : instance->paramLog()) {
    EXPECT_EQ(c.kind, qv::host::ParamCall::GetAtTime) << c.param;
    EXPECT_EQ(c.time, 7.0) << c.param;
  }
}

// Exposure and negative are both on, so a yes can come only from the GPU's state.
TEST_F(Identity, WithTheGpuNotReadyTheSourcePassesWithoutAnyRead) {
  auto instance = plugin_.instance();
  instance->param("Exposure").setStatic({0.5});
  instance->param("VozoBypass").setStatic({0});
  LinkedPlugin::setGpuReady(false);
  instance->clearParamLog();
  std::string clip;
  EXPECT_EQ(ask(*instance, 2.0, &clip), kOfxStatOK);
  // The switch is static and outlives the instance, so it is set back at once. A failed EXPECT
  // above does not leave the test, so this line is still reached.
  LinkedPlugin::setGpuReady(true);
  EXPECT_EQ(clip, "Source");
  EXPECT_TRUE(instance->paramLog().empty());
  // With the GPU ready again the same instance and values ask for a render, which shows that the
  // earlier answer was not kept.
  EXPECT_EQ(ask(*instance, 2.0), kOfxStatReplyDefault);
}

}  // namespace
