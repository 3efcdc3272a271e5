// The plug-in as a host meets it: found in OFX_PLUGIN_PATH, loaded,
// described, instantiated; the multithread suite it chooses per host; the
// file-dialog probe; the action sequences hosts send while scanning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ofx/host/session.h"
#include "tests/support/config_folder.h"

namespace {

// Instances read the GPU configuration file: a folder of the tests' own.
const testing::Environment* const kConfigFolder =
    testing::AddGlobalTestEnvironment(new qv::test::ConfigFolderEnvironment);

using qv::host::HostImage;
using qv::host::HostOptions;
using qv::host::Session;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The scripted dialog back-end inside the loaded plug-in, with its call log
// in a temporary file.
class DialogScript {
 public:
  explicit DialogScript(const std::string& script) {
    log_ = (std::filesystem::temp_directory_path() / ("quorvelin-dialog-" + std::to_string(getpid()) + ".log"))
               .string();
    std::filesystem::remove(log_);
    setenv("QUORVELIN_DIALOG", "scripted", 1);
    setenv("QUORVELIN_DIALOG_SCRIPT", script.c_str(), 1);
    setenv("QUORVELIN_DIALOG_LOG", log_.c_str(), 1);
  }
  ~DialogScript() {
    unsetenv("QUORVELIN_DIALOG");
    unsetenv("QUORVELIN_DIALOG_SCRIPT");
    unsetenv("QUORVELIN_DIALOG_LOG");
    std::filesystem::remove(log_);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::string log_;
};

TEST(PluginFactory, HostFindsOnePluginWithItsIdentityAndDescription) {
  DialogScript dialogs("");
  Session s;
  EXPECT_EQ(s.binary().count(), 1);
  EXPECT_THAT(s.binaryPath(), HasSubstr("/Quorvelin.ofx.bundle/Contents/Linux-x86-64/Quorvelin.ofx"));
  const OfxPlugin& record = s.plugin().record();
  EXPECT_STREQ(record.pluginApi, "OfxImageEffectPluginAPI");
  EXPECT_EQ(record.apiVersion, 1);
  EXPECT_STREQ(record.pluginIdentifier, "com.quorvelin.Quorvelin");
  EXPECT_EQ(record.pluginVersionMajor, 3u);
  EXPECT_EQ(record.pluginVersionMinor, 7u);
  EXPECT_EQ(s.binary().plugin(1), nullptr);

  ASSERT_EQ(s.plugin().load(), kOfxStatOK);
  ASSERT_EQ(s.plugin().describe(), kOfxStatOK);
  qv::host::PropertySet& d = s.plugin().descriptor().props();
  EXPECT_EQ(d.getString(kOfxPropLabel), "Quorvelin_Natron_3_7");
  EXPECT_EQ(d.getString(kOfxImageEffectPluginPropGrouping), "Quorvelin");
  EXPECT_EQ(d.getString(kOfxPropPluginDescription),
            "Film Lab Processing, Cine Camera and Print Film Stocks, Halation, Film Grain, Resizing, Textures, "
            "Details.\nNote : Quorvelin requires nVidia Studio - or Game Ready - Driver ver. 527.41, or higher");
  // The version hosts show: MLT and Natron read it from the descriptor.
  EXPECT_THAT(d.ints(kOfxPropVersion), ElementsAre(3, 7, 0));
  EXPECT_EQ(d.getString(kOfxPropVersionLabel), "3.7");
  EXPECT_THAT(d.strings(kOfxImageEffectPropSupportedContexts),
              ElementsAre("OfxImageEffectContextFilter", "OfxImageEffectContextGeneral"));
  EXPECT_THAT(d.strings(kOfxImageEffectPropSupportedPixelDepths), ElementsAre("OfxBitDepthFloat"));
  EXPECT_EQ(d.getString(kOfxImageEffectPluginRenderThreadSafety), "OfxImageEffectRenderInstanceSafe");
  EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropHostFrameThreading), 1);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsMultiResolution), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsTiles), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsMultipleClipPARs), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsMultipleClipDepths), 0);
  // Every property in its place in the order of setting.
  EXPECT_THAT(d.setOrder(),
              ElementsAre("OfxPropLabel", "OfxImageEffectPluginPropGrouping", "OfxPropPluginDescription",
                          "OfxPropVersion", "OfxPropVersionLabel", "OfxImageEffectPropSupportedContexts", "OfxImageEffectPropSupportedPixelDepths",
                          "OfxImageEffectPluginRenderThreadSafety", "OfxImageEffectPluginPropHostFrameThreading",
                          "OfxImageEffectPropSupportsMultiResolution", "OfxImageEffectPropSupportsTiles",
                          "OfxImageEffectPluginPropFieldRenderTwiceAlways",
                          "OfxImageEffectPropSupportsMultipleClipPARs", "OfxImageEffectPropMultipleClipDepths"));
}

TEST(PluginFactory, BothContextsDefineTheClipsAndTheSchema) {
  DialogScript dialogs("");
  Session s;
  s.describe(kOfxImageEffectContextFilter);
  ASSERT_EQ(s.plugin().describeInContext(kOfxImageEffectContextGeneral), kOfxStatOK);
  for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
    SCOPED_TRACE(context);
    qv::host::Effect* d = s.plugin().contextDescriptor(context);
    ASSERT_NE(d, nullptr);
    EXPECT_THAT(d->clipNames(), ElementsAre("Source", "Output"));
    // The parameter schema: 623 parameters, 22 groups and the page.
    EXPECT_EQ(d->params().params().size(), 646u);
    qv::host::PropertySet& source = d->clip("Source")->props();
    EXPECT_THAT(source.strings(kOfxImageEffectPropSupportedComponents),
                ElementsAre("OfxImageComponentRGBA", "OfxImageComponentRGB"));
    EXPECT_EQ(source.getInt(kOfxImageEffectPropTemporalClipAccess), 0);
    EXPECT_EQ(source.getInt(kOfxImageEffectPropSupportsTiles), 0);
    EXPECT_EQ(source.getInt(kOfxImageClipPropIsMask), 0);
    EXPECT_EQ(source.getInt(kOfxImageClipPropOptional), 0);
    qv::host::PropertySet& output = d->clip("Output")->props();
    EXPECT_THAT(output.strings(kOfxImageEffectPropSupportedComponents),
                ElementsAre("OfxImageComponentRGBA", "OfxImageComponentRGB"));
    EXPECT_EQ(output.getInt(kOfxImageEffectPropSupportsTiles), 0);
  }
}

// The multithread suite the plug-in uses, seen through what its black fill
// (a render without a source) asks of the host's suite: the host's thread
// functions, or none of them when the plug-in uses its own suite.
TEST(PluginFactory, MultithreadSuiteChoiceFollowsHostNameAndSuite) {
  struct Case {
    const char* name;
    std::set<std::string> missing;
    bool hostThreads;
  };
  const Case cases[] = {
      {"DaVinciResolve", {}, false},
      {"DaVinciResolveX", {}, false},
      {"DaVinciResolv", {}, true},
      {"com.sony.Catalyst.Edit", {}, true},
      {"fr.inria.Natron", {}, true},
      {"fr.inria.Natron", {"mutexTryLock"}, true},
      {"fr.inria.Natron", {"multiThreadIndex"}, false},
  };
  DialogScript dialogs("");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.missing.empty() ? "" : " without " + *c.missing.begin()));
    HostOptions options;
    options.name = c.name;
    options.missingThreadFunctions = c.missing;
    options.cpus = 4;
    Session s(options);
    auto instance = s.instance();
    auto out = std::make_shared<HostImage>(OfxRectI{0, 0, 16, 64});
    out->fill([](int, int, int) { return 5.0f; });
    instance->clip("Output")->setImage(out);
    s.host().threadCalls().reset();
    ASSERT_EQ(instance->render({0, 0, 16, 64}), kOfxStatOK);
    EXPECT_EQ(s.host().threadCalls().multiThread.load() > 0, c.hostThreads);
    EXPECT_EQ(out->at(15, 63, 3), 0.0f);
    instance.reset();
    EXPECT_EQ(s.plugin().unload(), kOfxStatOK);
  }
}

// A refusal of the description or of the version is tolerated (a host that
// keeps neither still describes the plug-in); any other refused property
// ends the describe action with the status the dispatch gives the refusal.
TEST(PluginFactory, RefusedPropertiesInDescribe) {
  struct Case {
    const char* property;
    OfxStatus refusal;
    OfxStatus expected;
  };
  const Case cases[] = {
      {kOfxPropPluginDescription, kOfxStatErrUnknown, kOfxStatOK},
      {kOfxPropPluginDescription, kOfxStatErrUnsupported, kOfxStatOK},
      {kOfxPropPluginDescription, kOfxStatFailed, kOfxStatOK},
      {kOfxPropVersion, kOfxStatErrUnknown, kOfxStatOK},
      {kOfxPropVersionLabel, kOfxStatErrUnsupported, kOfxStatOK},
      {kOfxPropLabel, kOfxStatErrBadHandle, kOfxStatErrBadHandle},
      {kOfxPropLabel, kOfxStatFailed, kOfxStatFailed},
      {kOfxPropLabel, kOfxStatErrUnknown, kOfxStatErrMissingHostFeature},
      {kOfxPropLabel, kOfxStatErrMemory, kOfxStatErrMemory},
      {kOfxImageEffectPluginPropGrouping, kOfxStatErrBadIndex, kOfxStatErrBadIndex},
      {kOfxImageEffectPropSupportedContexts, kOfxStatErrBadHandle, kOfxStatErrBadHandle},
      {kOfxImageEffectPropSupportsTiles, kOfxStatErrBadHandle, kOfxStatErrBadHandle},
      {kOfxImageEffectPropSupportsMultipleClipDepths, kOfxStatErrBadHandle, kOfxStatErrBadHandle},
  };
  DialogScript dialogs("");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " refused with " + qv::host::statusName(c.refusal));
    Session s;
    ASSERT_EQ(s.plugin().load(), kOfxStatOK);
    s.host().refuseProperty(c.property, c.refusal, qv::host::Host::Op::Set, "effect descriptor");
    EXPECT_EQ(s.plugin().describe(), c.expected);
    if (c.expected == kOfxStatOK) {
      EXPECT_EQ(s.plugin().descriptor().props().getString(kOfxPropLabel), "Quorvelin_Natron_3_7");
      EXPECT_EQ(s.plugin().descriptor().props().getInt(kOfxImageEffectPropSupportsMultipleClipDepths), 0);
    }
  }
}

// A dialog back-end that cannot start costs the Look dialogs only: describe
// succeeds all the same (tests/plugin/frame/factory/display_test.cpp runs
// the real back-ends where no display answers).
TEST(PluginFactory, DialogProbeBalancesInitAndQuitAndAFailedInitKeepsTheEffect) {
  {
    DialogScript dialogs("");
    Session s;
    ASSERT_EQ(s.plugin().load(), kOfxStatOK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s.plugin().describe(), kOfxStatOK);
    EXPECT_THAT(dialogs.lines(), ElementsAre("init ok", "quit", "init ok", "quit", "init ok", "quit"));
  }
  {
    DialogScript dialogs("init:error:Failed to initialize GTK.");
    Session s;
    ASSERT_EQ(s.plugin().load(), kOfxStatOK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.plugin().describe(), kOfxStatOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.plugin().descriptor().props().getString(kOfxPropLabel), "Quorvelin_Natron_3_7");
    // A failed initialisation is not shut down; the next one is.
    EXPECT_EQ(s.plugin().describe(), kOfxStatOK);
    EXPECT_THAT(dialogs.lines(), ElementsAre("init error Failed to initialize GTK.", "init ok", "quit"));
  }
}

// Hosts scan with Load, Describe and Unload (some several times, some with
// Unload fewer times) before they use the plug-in.
TEST(PluginFactory, RepeatedLoadDescribeUnloadLeaveThePluginWorking) {
  DialogScript dialogs("");
  Session s;
  qv::host::Plugin& p = s.plugin();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(p.load(), kOfxStatOK);
    ASSERT_EQ(p.describe(), kOfxStatOK);
    ASSERT_EQ(p.describe(), kOfxStatOK);
    ASSERT_EQ(p.unload(), kOfxStatOK);
  }
  EXPECT_EQ(p.unload(), kOfxStatOK);  // one too many: harmless
  ASSERT_EQ(p.load(), kOfxStatOK);
  ASSERT_EQ(p.load(), kOfxStatOK);
  ASSERT_EQ(p.describe(), kOfxStatOK);
  ASSERT_EQ(p.unload(), kOfxStatOK);  // still loaded once
  ASSERT_EQ(p.describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  OfxStatus status = kOfxStatFailed;
  auto instance = p.createInstance(kOfxImageEffectContextFilter, &status);
  ASSERT_EQ(status, kOfxStatOK);
  auto src = std::make_shared<HostImage>(OfxRectI{0, 0, 8, 4});
  src->fill([](int x, int y, int c) { return float(x + 10 * y + 100 * c); });
  auto out = std::make_shared<HostImage>(OfxRectI{0, 0, 8, 4});
  instance->clip("Source")->setImage(src);
  instance->clip("Output")->setImage(out);
  ASSERT_EQ(instance->render({0, 0, 8, 4}), kOfxStatOK);
  EXPECT_EQ(out->at(7, 3, 2), 237.0f);
  EXPECT_EQ(instance->destroy(), kOfxStatOK);
  EXPECT_EQ(p.unload(), kOfxStatOK);
}

TEST(PluginFactory, UnknownActionsAnswerReplyDefault) {
  DialogScript dialogs("");
  Session s;
  auto instance = s.instance();
  for (const char* action : {"NoSuchAction", kOfxActionPurgeCaches, kOfxActionSyncPrivateData,
                             kOfxImageEffectActionGetClipPreferences, kOfxImageEffectActionBeginSequenceRender})
    EXPECT_EQ(s.plugin().action(action, instance->handle(), nullptr, nullptr), kOfxStatReplyDefault) << action;
}

// Host failures inside actions come back as statuses, never as exceptions
// through the entry point.
TEST(PluginFactory, FailuresInsideActionsBecomeStatuses) {
  DialogScript dialogs("");
  {
    Session s;
    ASSERT_EQ(s.plugin().load(), kOfxStatOK);
    ASSERT_EQ(s.plugin().describe(), kOfxStatOK);
    s.host().refuseCall("clipDefine", kOfxStatErrMemory);
    EXPECT_EQ(s.plugin().describeInContext(kOfxImageEffectContextFilter), kOfxStatErrMemory);
    s.host().clearRefusals();
    s.host().refuseProperty(kOfxImageEffectPropSupportedComponents, kOfxStatErrValue);
    EXPECT_EQ(s.plugin().describeInContext(kOfxImageEffectContextFilter), kOfxStatFailed);
  }
  {
    Session s;
    s.describe();
    // The instance cannot record itself on its handle: creation fails and
    // leaves nothing behind.
    s.host().refuseProperty(kOfxPropInstanceData, kOfxStatErrBadHandle, qv::host::Host::Op::Set, "instance");
    OfxStatus status = kOfxStatOK;
    EXPECT_EQ(s.plugin().createInstance(kOfxImageEffectContextFilter, &status), nullptr);
    EXPECT_EQ(status, kOfxStatErrBadHandle);
    s.host().clearRefusals();
    auto instance = s.instance();
    auto out = std::make_shared<HostImage>(OfxRectI{0, 0, 4, 4});
    instance->clip("Output")->setImage(out);
    instance->clip("Output")->refuseImage = kOfxStatErrMemory;
    EXPECT_EQ(instance->render({0, 0, 4, 4}), kOfxStatErrMemory);
    instance->clip("Output")->refuseImage = kOfxStatErrFatal;
    EXPECT_EQ(instance->render({0, 0, 4, 4}), kOfxStatErrFatal);
    EXPECT_EQ(s.host().liveImages(), 0);
  }
  {
    HostOptions options;
    options.missingSuites = {kOfxParameterSuite};
    Session s(options);
    EXPECT_EQ(s.plugin().load(), kOfxStatErrMissingHostFeature);
  }
}

}  // namespace
