// The support layer in one process with the test host: a probe plug-in
// registered here, driven through OfxGetPlugin like any binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "ofx/ofxsImageEffect.h"
#include "ofx/ofxsMultiThread.h"
#include "ofx/ofxsProcessing.h"
#include "platform/ofx/host/host.h"

namespace {

using qv::host::Host;
using qv::host::HostImage;
using qv::host::HostOptions;
using qv::host::Instance;
using qv::host::ParamCall;
using ::testing::ElementsAre;

// What the probe plug-in does in each action; tests set the hooks.
struct ProbeHooks {
  std::function<void(OFX::ImageEffectDescriptor&)> describe;
  std::function<void(OFX::ImageEffectDescriptor&)> describeInContext;
  std::function<void(OFX::ImageEffect&, const OFX::RenderArguments&)> render;
  std::function<void(OFX::ImageEffect&, const OFX::InstanceChangedArgs&, const std::string&)> changedParam;
  std::vector<std::pair<std::string, OFX::InstanceChangeReason>> changes;
};
ProbeHooks gHooks;

class Probe : public OFX::ImageEffect {
 public:
  using OFX::ImageEffect::ImageEffect;
  void render(const OFX::RenderArguments& args) override {
    if (gHooks.render) gHooks.render(*this, args);
  }
  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override {
    gHooks.changes.emplace_back(name, args.reason);
    if (gHooks.changedParam) gHooks.changedParam(*this, args, name);
  }
};

class ProbeFactory : public OFX::PluginFactoryHelper<ProbeFactory> {
 public:
  ProbeFactory() : OFX::PluginFactoryHelper<ProbeFactory>("com.quorvelin.test.Probe", 1, 2) {}
  void load() override { OFX::MultiThread::checkHostSuite(); }
  void describe(OFX::ImageEffectDescriptor& desc) override {
    desc.setLabel("Probe");
    if (gHooks.describe) gHooks.describe(desc);
  }
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
    desc.defineClip("Source")->addSupportedComponent(OFX::ePixelComponentRGBA);
    desc.defineClip("Output")->addSupportedComponent(OFX::ePixelComponentRGBA);
    if (gHooks.describeInContext) gHooks.describeInContext(desc);
  }
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    return new Probe(handle);
  }
};

ProbeFactory gProbeFactory;
OFX::PluginFactoryRegistration gProbeRegistration(gProbeFactory);

class Support : public ::testing::Test {
 public:
  void SetUp() override { gHooks = ProbeHooks(); }
  void TearDown() override {
    instance_.reset();
    for (int i = 0; plugin_ && OFX::Private::gPropSuite && i < 8; ++i) plugin_->unload();
    host_.reset();
    gHooks = ProbeHooks();
  }
  qv::host::Plugin& start(HostOptions options = HostOptions()) {
    host_ = std::make_unique<Host>(std::move(options));
    EXPECT_EQ(OfxGetNumberOfPlugins(), 1);
    plugin_ = &host_->attach(OfxGetPlugin(0));
    return *plugin_;
  }
  Instance& instance(HostOptions options = HostOptions()) {
    qv::host::Plugin& p = start(std::move(options));
    EXPECT_EQ(p.load(), kOfxStatOK);
    EXPECT_EQ(p.describe(), kOfxStatOK);
    OfxStatus status = kOfxStatFailed;
    instance_ = p.createInstance(kOfxImageEffectContextFilter, &status);
    EXPECT_EQ(status, kOfxStatOK);
    return *instance_;
  }

  std::unique_ptr<Host> host_;
  qv::host::Plugin* plugin_ = nullptr;
  std::unique_ptr<Instance> instance_;
};

TEST_F(Support, PluginRecordCarriesTheFactorysIdentity) {
  start();
  const OfxPlugin* record = OfxGetPlugin(0);
  EXPECT_EQ(record, OfxGetPlugin(0));  // persistent
  EXPECT_STREQ(record->pluginApi, kOfxImageEffectPluginApi);
  EXPECT_EQ(record->apiVersion, 1);
  EXPECT_STREQ(record->pluginIdentifier, "com.quorvelin.test.Probe");
  EXPECT_EQ(record->pluginVersionMajor, 1u);
  EXPECT_EQ(record->pluginVersionMinor, 2u);
  EXPECT_EQ(OfxGetPlugin(1), nullptr);
  EXPECT_EQ(OfxGetPlugin(-1), nullptr);
}

TEST_F(Support, ExceptionsBecomeStatusesAtTheDispatch) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    OfxStatus status;
  };
  const Case cases[] = {
      {"suite", [] { throw OFX::Exception::Suite(kOfxStatErrBadIndex); }, kOfxStatErrBadIndex},
      {"suite image format", [] { throw OFX::Exception::Suite(kOfxStatErrImageFormat); }, kOfxStatErrImageFormat},
      {"host inadequate", [] { throw OFX::Exception::HostInadequate("x"); }, kOfxStatErrMissingHostFeature},
      {"unknown property", [] { throw OFX::Exception::PropertyUnknownToHost("x"); }, kOfxStatErrMissingHostFeature},
      {"illegal value", [] { throw OFX::Exception::PropertyValueIllegalToHost("x"); }, kOfxStatFailed},
      {"type request", [] { throw OFX::Exception::TypeRequest("x"); }, kOfxStatFailed},
      {"bad_alloc", [] { throw std::bad_alloc(); }, kOfxStatErrMemory},
      {"runtime_error", [] { throw std::runtime_error("x"); }, kOfxStatFailed},
      {"not an exception class", [] { throw 42; }, kOfxStatFailed},
  };
  qv::host::Plugin& p = start();
  ASSERT_EQ(p.load(), kOfxStatOK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gHooks.describe = [&](OFX::ImageEffectDescriptor&) { c.raise(); };
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.describe(), c.status);
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(Support, UnknownPluginAndNullActionAreErrorsNotCrashes) {
  qv::host::Plugin& p = start();
  EXPECT_EQ(OFX::Private::mainEntryStr(kOfxActionLoad, nullptr, nullptr, nullptr, "no.such.plugin"),
            kOfxStatErrUnknown);
  EXPECT_EQ(p.record().mainEntry(nullptr, nullptr, nullptr, nullptr), kOfxStatErrBadHandle);
}

TEST_F(Support, LoadsAreCountedAndTheLastUnloadDropsTheSuites) {
  qv::host::Plugin& p = start();
  EXPECT_EQ(OFX::Private::gPropSuite, nullptr);
  ASSERT_EQ(p.load(), kOfxStatOK);
  ASSERT_EQ(p.load(), kOfxStatOK);
  ASSERT_NE(OFX::getImageEffectHostDescription(), nullptr);
  EXPECT_EQ(OFX::getImageEffectHostDescription()->hostName, "fr.inria.Natron");
  EXPECT_EQ(p.unload(), kOfxStatOK);
  EXPECT_NE(OFX::Private::gPropSuite, nullptr);
  EXPECT_EQ(p.describe(), kOfxStatOK);
  EXPECT_EQ(p.unload(), kOfxStatOK);
  EXPECT_EQ(OFX::Private::gPropSuite, nullptr);
  EXPECT_EQ(OFX::getImageEffectHostDescription(), nullptr);
  EXPECT_EQ(p.unload(), kOfxStatOK);
  // A host that describes without loading still gets served.
  EXPECT_EQ(p.describe(), kOfxStatOK);
  EXPECT_EQ(p.unload(), kOfxStatOK);
  EXPECT_EQ(OFX::Private::gPropSuite, nullptr);
}

TEST_F(Support, ANewHostGetsItsOwnSuitesAndDescription) {
  qv::host::Plugin& p = start();
  ASSERT_EQ(p.load(), kOfxStatOK);
  EXPECT_EQ(OFX::getImageEffectHostDescription()->hostName, "fr.inria.Natron");
  // Another host (here: another OfxHost record) takes the plug-in over
  // without unloading it first.
  OfxHost other = *host_->ofxHost();
  OfxGetPlugin(0)->setHost(&other);
  EXPECT_EQ(OFX::Private::gPropSuite, nullptr);
  host_->options().name = "DaVinciResolve";
  ASSERT_EQ(p.load(), kOfxStatOK);
  EXPECT_EQ(OFX::getImageEffectHostDescription()->hostName, "DaVinciResolve");
  EXPECT_EQ(OFX::MultiThread::suite()->multiThread, OFX::MultiThread::ownSuite()->multiThread);
  EXPECT_EQ(p.unload(), kOfxStatOK);
  EXPECT_EQ(OFX::Private::gPropSuite, nullptr);
  OfxGetPlugin(0)->setHost(host_->ofxHost());
}

TEST_F(Support, MultithreadSuiteChoiceTable) {
  struct Case {
    const char* name;
    bool suite;
    std::set<std::string> missing;
    bool hostThreads;
    bool hostLocks;
  };
  const Case cases[] = {
      {"DaVinciResolve", true, {}, false, false},
      {"DaVinciResolveX", true, {}, false, false},
      {"DaVinciResolv", true, {}, true, true},
      {"com.sony.Catalyst.Edit", true, {}, true, false},
      {"com.sony.Catalyst.Edit 2", true, {}, true, false},
      {"com.sony.Catalyst.Edi", true, {}, true, true},
      {"fr.inria.Natron", true, {}, true, true},
      {"fr.inria.Natron", true, {"mutexTryLock"}, true, false},
      {"fr.inria.Natron", true, {"mutexCreate"}, true, false},
      {"fr.inria.Natron", true, {"multiThreadIndex"}, false, false},
      {"fr.inria.Natron", true, {"multiThread"}, false, false},
      {"fr.inria.Natron", false, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.suite ? "" : " without a suite") +
                 (c.missing.empty() ? "" : " without " + *c.missing.begin()));
    HostOptions options;
    options.name = c.name;
    options.multiThreadSuite = c.suite;
    options.missingThreadFunctions = c.missing;
    qv::host::Plugin& p = start(options);
    ASSERT_EQ(p.load(), kOfxStatOK);
    const auto* host = static_cast<const OfxMultiThreadSuiteV1*>(host_->fetchSuite(kOfxMultiThreadSuite, 1));
    const OfxMultiThreadSuiteV1* inUse = OFX::MultiThread::suite();
    const OfxMultiThreadSuiteV1* own = OFX::MultiThread::ownSuite();
    EXPECT_EQ(inUse->multiThread, c.hostThreads ? host->multiThread : own->multiThread);
    EXPECT_EQ(inUse->multiThreadIndex, c.hostThreads ? host->multiThreadIndex : own->multiThreadIndex);
    EXPECT_EQ(inUse->multiThreadIsSpawnedThread,
              c.hostThreads ? host->multiThreadIsSpawnedThread : own->multiThreadIsSpawnedThread);
    EXPECT_EQ(inUse->mutexCreate, c.hostLocks ? host->mutexCreate : own->mutexCreate);
    EXPECT_EQ(inUse->mutexTryLock, c.hostLocks ? host->mutexTryLock : own->mutexTryLock);
    EXPECT_EQ(inUse->mutexUnLock, c.hostLocks ? host->mutexUnLock : own->mutexUnLock);
    ASSERT_EQ(p.unload(), kOfxStatOK);
    EXPECT_EQ(OFX::MultiThread::suite(), own);  // nothing of the host's is kept
    plugin_ = nullptr;
    host_.reset();
  }
}

TEST_F(Support, DescriptorsSetTheirProperties) {
  gHooks.describeInContext = [](OFX::ImageEffectDescriptor& d) {
    auto* page = d.definePageParam("Controls");
    auto* group = d.defineGroupParam("Look");
    group->setLabel("Look");
    group->setOpen(false);
    page->addChild(*group);
    auto* dbl = d.defineDoubleParam("Gain");
    dbl->setLabels("Gain", "G", "Gain long");
    dbl->setHint(" leading blank");
    dbl->setDefault(0.5);
    dbl->setRange(-1.0, 2.0);
    dbl->setDisplayRange(0.0, 1.0);
    dbl->setDigits(5);
    dbl->setIncrement(0.001);
    dbl->setAnimates(true);
    dbl->setParent(*group);
    page->addChild(*dbl);
    auto* integer = d.defineIntParam("Count");
    integer->setDefault(3);
    integer->setRange(0, 9);
    integer->setDisplayRange(1, 8);
    integer->setIsSecret(true);
    page->addChild(*integer);
    auto* rgb = d.defineRGBParam("Tint");
    rgb->setDefault(0.1, 0.2, 0.3);
    rgb->setDisplayRange(0, 0, 0, 1, 2, 3);
    page->addChild(*rgb);
    auto* boolean = d.defineBooleanParam("Bypass");
    boolean->setDefault(true);
    boolean->setEvaluateOnChange(false);
    boolean->setEnabled(false);
    auto* button = d.definePushButtonParam("Reset");
    button->setLayoutHint(OFX::eLayoutHintDivider);
    EXPECT_EQ(d.defineDoubleParam("Gain"), dbl);  // defined once
    EXPECT_THROW(d.defineIntParam("Gain"), OFX::Exception::TypeRequest);
  };
  qv::host::Plugin& p = start();
  ASSERT_EQ(p.load(), kOfxStatOK);
  ASSERT_EQ(p.describe(), kOfxStatOK);
  ASSERT_EQ(p.describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  qv::host::ParamSet& params = p.contextDescriptor(kOfxImageEffectContextFilter)->params();
  auto props = [&](const char* name) -> qv::host::PropertySet& { return params.find(name)->props(); };
  EXPECT_THAT(props("Controls").strings(kOfxParamPropPageChild), ElementsAre("Look", "Gain", "Count", "Tint"));
  EXPECT_EQ(props("Look").getInt(kOfxParamPropGroupOpen), 0);
  EXPECT_EQ(props("Gain").getString(kOfxPropShortLabel), "G");
  EXPECT_EQ(props("Gain").getString(kOfxParamPropHint), " leading blank");
  EXPECT_EQ(props("Gain").getDouble(kOfxParamPropDefault), 0.5);
  EXPECT_EQ(props("Gain").getDouble(kOfxParamPropMin), -1.0);
  EXPECT_EQ(props("Gain").getDouble(kOfxParamPropMax), 2.0);
  EXPECT_EQ(props("Gain").getDouble(kOfxParamPropDisplayMax), 1.0);
  EXPECT_EQ(props("Gain").getInt(kOfxParamPropDigits), 5);
  EXPECT_EQ(props("Gain").getDouble(kOfxParamPropIncrement), 0.001);
  EXPECT_EQ(props("Gain").getString(kOfxParamPropParent), "Look");
  EXPECT_EQ(props("Count").getInt(kOfxParamPropDefault), 3);
  EXPECT_THAT(props("Count").ints(kOfxParamPropMax), ElementsAre(9));
  EXPECT_EQ(props("Count").getInt(kOfxParamPropDisplayMin), 1);
  EXPECT_EQ(props("Count").getInt(kOfxParamPropSecret), 1);
  EXPECT_THAT(props("Tint").doubles(kOfxParamPropDefault), ElementsAre(0.1, 0.2, 0.3));
  EXPECT_THAT(props("Tint").doubles(kOfxParamPropDisplayMin), ElementsAre(0, 0, 0));
  EXPECT_THAT(props("Tint").doubles(kOfxParamPropDisplayMax), ElementsAre(1, 2, 3));
  EXPECT_EQ(props("Bypass").getInt(kOfxParamPropDefault), 1);
  EXPECT_EQ(props("Bypass").getInt(kOfxParamPropEvaluateOnChange), 0);
  EXPECT_EQ(props("Bypass").getInt(kOfxParamPropEnabled), 0);
  EXPECT_EQ(props("Reset").getInt(kOfxParamPropLayoutHint), kOfxParamPropLayoutHintDivider);
}

// Option hints reach the host inside the parameter's hint: an empty line
// after the hint, then "<option>: <option hint>" per option.
TEST_F(Support, AppendOptionExpandsTheHint) {
  gHooks.describeInContext = [](OFX::ImageEffectDescriptor& d) {
    auto* mode = d.defineChoiceParam("Mode");
    mode->setHint(" Mode hint ");
    mode->appendOption("Linear", " Rec.709 linear");
    mode->appendOption("Log", "");
    mode->appendOption("Gamma", " display  gamma", "");
    mode->setDefault(2);
    EXPECT_EQ(mode->getNOptions(), 3);
    auto* bare = d.defineChoiceParam("Bare");
    bare->appendOption("One", "first");
    bare->appendOption("Two", "second");
    auto* plain = d.defineChoiceParam("Plain");
    plain->setHint("Just this");
    plain->appendOption("A");
    plain->appendOption("B");
  };
  qv::host::Plugin& p = start();
  ASSERT_EQ(p.load(), kOfxStatOK);
  ASSERT_EQ(p.describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  qv::host::ParamSet& params = p.contextDescriptor(kOfxImageEffectContextFilter)->params();
  EXPECT_THAT(params.find("Mode")->props().strings(kOfxParamPropChoiceOption), ElementsAre("Linear", "Log", "Gamma"));
  EXPECT_EQ(params.find("Mode")->props().getString(kOfxParamPropHint),
            " Mode hint \n\nLinear:  Rec.709 linear\nGamma:  display  gamma");
  EXPECT_EQ(params.find("Mode")->props().getInt(kOfxParamPropDefault), 2);
  EXPECT_EQ(params.find("Bare")->props().getString(kOfxParamPropHint), "One: first\nTwo: second");
  EXPECT_EQ(params.find("Plain")->props().getString(kOfxParamPropHint), "Just this");
}

// Values with and without a time, edit blocks, visibility, and a plug-in's
// own write delivered back to it at once with the reason "plug-in edited".
TEST_F(Support, ParameterCallsReachTheHostInOrder) {
  gHooks.describeInContext = [](OFX::ImageEffectDescriptor& d) {
    d.defineBooleanParam("Trigger");
    d.defineDoubleParam("Target")->setDefault(1.25);
    d.defineIntParam("Steps")->setDefault(4);
    d.defineChoiceParam("Mode")->appendOption("A");
    d.defineRGBParam("Tint")->setDefault(0.1, 0.2, 0.3);
  };
  gHooks.changedParam = [](OFX::ImageEffect& e, const OFX::InstanceChangedArgs& args, const std::string& name) {
    if (name != "Trigger" || args.reason != OFX::eChangeUserEdit) return;
    if (!e.fetchBooleanParam("Trigger")->getValue()) return;
    e.beginEditBlock("Trigger");
    OFX::DoubleParam* target = e.fetchDoubleParam("Target");
    target->setValue(target->getValue() * 2.0);
    target->setEnabled(false);
    target->setIsSecret(true);
    e.fetchIntParam("Steps")->setValueAtTime(10.0, 7);
    e.fetchRGBParam("Tint")->setValue(0.5, 0.25, 0.125);
    e.endEditBlock();
  };
  Instance& inst = instance();
  inst.clearParamLog();
  ASSERT_EQ(inst.userEdit("Trigger", {1}), kOfxStatReplyDefault);
  std::vector<std::string> log;
  for (const ParamCall& c : inst.paramLog()) {
    static const char* kinds[] = {"get", "get@", "set", "set@", "begin", "end", "prop"};
    log.push_back(std::string(kinds[c.kind]) + " " + c.param + " " + c.value);
  }
  EXPECT_THAT(log, ElementsAre("get Trigger 1", "begin Trigger ", "get Target 1.25", "set Target 2.5",
                               "prop Target enabled=0", "prop Target secret=1", "set@ Steps 7",
                               "set Tint 0.5,0.25,0.125", "end  "));
  EXPECT_EQ(inst.editDepth, 0);
  EXPECT_THAT(gHooks.changes, ElementsAre(std::make_pair(std::string("Trigger"), OFX::eChangeUserEdit),
                                          std::make_pair(std::string("Target"), OFX::eChangePluginEdit),
                                          std::make_pair(std::string("Steps"), OFX::eChangePluginEdit),
                                          std::make_pair(std::string("Tint"), OFX::eChangePluginEdit)));
  EXPECT_EQ(inst.maxChangedDepth, 2);  // delivered inside the user's change
  EXPECT_EQ(inst.param("Target").staticValue(), std::vector<double>{2.5});
  EXPECT_EQ(inst.param("Target").props().getInt(kOfxParamPropSecret), 1);
}

TEST_F(Support, ValuesAtATimeFollowTheKeys) {
  gHooks.describeInContext = [](OFX::ImageEffectDescriptor& d) {
    d.defineDoubleParam("Gain");
    d.defineIntParam("Steps");
  };
  std::vector<double> seen;
  gHooks.render = [&](OFX::ImageEffect& e, const OFX::RenderArguments& args) {
    seen.push_back(e.fetchDoubleParam("Gain")->getValueAtTime(args.time));
    seen.push_back(e.fetchIntParam("Steps")->getValueAtTime(args.time));
    seen.push_back(e.fetchDoubleParam("Gain")->getValue());
    EXPECT_EQ(e.fetchDoubleParam("Gain")->getNumKeys(), 2u);
    EXPECT_EQ(e.fetchDoubleParam("Gain")->getKeyTime(1), 10.0);
    EXPECT_THROW(e.fetchIntParam("Gain"), OFX::Exception::TypeRequest);
    EXPECT_THROW(e.fetchDoubleParam("Missing"), OFX::Exception::Suite);
  };
  Instance& inst = instance();
  inst.param("Gain").setKey(0.0, {1.0});
  inst.param("Gain").setKey(10.0, {3.0});
  inst.param("Steps").setKey(0.0, {1});
  inst.param("Steps").setKey(10.0, {5});
  host_->currentTime = 10.0;
  ASSERT_EQ(inst.render({0, 0, 1, 1}, 5.0), kOfxStatOK);
  EXPECT_THAT(seen, ElementsAre(2.0, 1.0, 3.0));
}

TEST_F(Support, RefusedParameterCallsRaiseTheirStatus) {
  gHooks.describeInContext = [](OFX::ImageEffectDescriptor& d) { d.defineDoubleParam("Gain"); };
  gHooks.changedParam = [](OFX::ImageEffect& e, const OFX::InstanceChangedArgs&, const std::string&) {
    e.beginEditBlock("Gain");
    e.fetchDoubleParam("Gain")->setValue(3.0);
    e.endEditBlock();
  };
  Instance& inst = instance();
  host_->options().deliverPluginEdits = false;
  host_->refuseCall("paramSetValue", kOfxStatErrBadHandle);
  EXPECT_EQ(inst.userEdit("Gain", {1.0}), kOfxStatErrBadHandle);
  host_->clearRefusals();
  host_->refuseCall("paramEditBegin", kOfxStatErrMemory);
  EXPECT_EQ(inst.userEdit("Gain", {1.0}), kOfxStatErrMemory);
}

// A refusal of the nth call of a kind lets the calls before it through,
// refuses that one, and is spent.
TEST_F(Support, ARefusalOfTheNthCallRefusesThatCallOnly) {
  gHooks.describeInContext = [](OFX::ImageEffectDescriptor& d) { d.defineDoubleParam("Gain"); };
  gHooks.changedParam = [](OFX::ImageEffect& e, const OFX::InstanceChangedArgs& args, const std::string&) {
    if (args.reason != OFX::eChangeUserEdit) return;
    for (double v : {2.0, 3.0, 4.0}) e.fetchDoubleParam("Gain")->setValue(v);
  };
  Instance& inst = instance();
  host_->options().deliverPluginEdits = false;
  host_->refuseCall("paramSetValue", kOfxStatErrValue, 2);
  EXPECT_EQ(inst.userEdit("Gain", {1.0}), kOfxStatErrValue);
  EXPECT_EQ(inst.param("Gain").staticValue(), std::vector<double>{2.0});
  EXPECT_EQ(inst.userEdit("Gain", {1.0}), kOfxStatReplyDefault);
  EXPECT_EQ(inst.param("Gain").staticValue(), std::vector<double>{4.0});
}

// Black fill over every way a host may run threads, with padded and
// top-down rows.
TEST_F(Support, BlackFillerHonoursRowBytesUnderEveryThreadingMode) {
  struct Case {
    HostOptions::Threads threads;
    bool nullMutexes;
    int rowPadding;  // bytes; negative: rows stored top down
  };
  const Case cases[] = {
      {HostOptions::Threads::Spawn, false, 0},     {HostOptions::Threads::Spawn, false, 24},
      {HostOptions::Threads::Serial, false, 8},    {HostOptions::Threads::SingleCall, true, 16},
      {HostOptions::Threads::SingleCall, false, -8}, {HostOptions::Threads::Spawn, true, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.threads)) + " padding " + std::to_string(c.rowPadding));
    HostOptions options;
    options.threads = c.threads;
    options.nullMutexes = c.nullMutexes;
    options.cpus = 3;
    gHooks.render = [](OFX::ImageEffect& e, const OFX::RenderArguments& args) {
      std::unique_ptr<OFX::Image> dst(e.fetchClip("Output")->fetchImage(args.time));
      OFX::BlackFiller<float> filler(e, 4);
      filler.setDstImg(dst.get());
      filler.setRenderWindow(args.renderWindow);
      filler.process();
      OFX::MultiThread::Mutex mutex;
      OFX::MultiThread::AutoMutex lock(mutex);
    };
    Instance& inst = instance(options);
    const OfxRectI bounds{-2, -3, 13, 20};
    const int packed = 15 * 16;
    auto out = std::make_shared<HostImage>(bounds, kOfxImageComponentRGBA, kOfxBitDepthFloat,
                                           c.rowPadding == 0 ? 0 : c.rowPadding > 0 ? packed + c.rowPadding
                                                                                     : -(packed - c.rowPadding));
    out->fill([](int, int, int) { return 9.0f; });
    inst.clip("Output")->setImage(out);
    const OfxRectI window{0, -10, 40, 11};  // larger than the image in part
    ASSERT_EQ(inst.render(window), kOfxStatOK);
    for (int y = bounds.y1; y < bounds.y2; ++y)
      for (int x = bounds.x1; x < bounds.x2; ++x) {
        const bool inside = x >= 0 && y < 11;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(out->at(x, y, k), inside ? 0.0f : 9.0f) << x << "," << y;
      }
    EXPECT_EQ(host_->liveImages(), 0);
    TearDown();
  }
}

TEST_F(Support, ImagesGiveAddressesInsideTheirBoundsOnly) {
  gHooks.render = [](OFX::ImageEffect& e, const OFX::RenderArguments& args) {
    EXPECT_EQ(e.fetchClip("Source")->fetchImage(args.time), nullptr);  // no image: null, not a throw
    std::unique_ptr<OFX::Image> dst(e.fetchClip("Output")->fetchImage(args.time));
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->getPixelComponents(), OFX::ePixelComponentRGB);
    EXPECT_EQ(dst->getPixelComponentCount(), 3);
    EXPECT_EQ(dst->getPixelBytes(), 12);
    EXPECT_EQ(dst->getRowBytes(), -64);
    const char* base = static_cast<const char*>(dst->getPixelData());
    EXPECT_EQ(dst->getPixelAddress(5, 2), base);
    EXPECT_EQ(dst->getPixelAddress(6, 3), base - 64 + 12);
    EXPECT_EQ(dst->getPixelAddress(4, 2), nullptr);
    EXPECT_EQ(dst->getPixelAddress(5, 6), nullptr);
    EXPECT_EQ(dst->getPixelAddress(10, 2), nullptr);
  };
  Instance& inst = instance();
  inst.clip("Output")->setImage(
      std::make_shared<HostImage>(OfxRectI{5, 2, 10, 6}, kOfxImageComponentRGB, kOfxBitDepthFloat, -64));
  ASSERT_EQ(inst.render({5, 2, 10, 6}), kOfxStatOK);
  EXPECT_EQ(host_->liveImages(), 0);
}

TEST_F(Support, MessagesPassTheTextVerbatim) {
  std::vector<OFX::Message::MessageReplyEnum> replies;
  auto send = [&](OFX::ImageEffect& e, const OFX::RenderArguments&) {
    replies.push_back(e.sendMessage(OFX::Message::eMessageMessage, "", "100% of %s and %d"));
    replies.push_back(e.sendMessage(OFX::Message::eMessageQuestion, "q1", "Sure?"));
    replies.push_back(e.setPersistentMessage(OFX::Message::eMessageError, "", "Quorvelin : broken"));
    replies.push_back(e.clearPersistentMessage());
  };
  gHooks.render = send;
  HostOptions options;
  options.questionReply = kOfxStatReplyNo;
  Instance& inst = instance(options);
  ASSERT_EQ(inst.render({0, 0, 1, 1}), kOfxStatOK);
  EXPECT_THAT(replies, ElementsAre(OFX::Message::eMessageReplyOK, OFX::Message::eMessageReplyNo,
                                   OFX::Message::eMessageReplyOK, OFX::Message::eMessageReplyOK));
  const auto messages = host_->messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].type, "OfxMessageMessage");
  EXPECT_EQ(messages[0].text, "100% of %s and %d");
  EXPECT_EQ(messages[1].type, "OfxMessageQuestion");
  EXPECT_EQ(messages[1].id, "q1");
  EXPECT_EQ(messages[2].text, "Quorvelin : broken");
  EXPECT_EQ(messages[3].kind, qv::host::MessageRecord::ClearPersistent);

  TearDown();
  HostOptions noV2;
  noV2.messageSuiteV2 = false;
  replies.clear();
  gHooks.render = send;
  Instance& other = instance(noV2);
  ASSERT_EQ(other.render({0, 0, 1, 1}), kOfxStatOK);
  EXPECT_THAT(replies, ElementsAre(OFX::Message::eMessageReplyOK, OFX::Message::eMessageReplyYes,
                                   OFX::Message::eMessageReplyFailed, OFX::Message::eMessageReplyFailed));
}

}  // namespace
