// The exported entry points and the action dispatch: suites fetched at the
// first load and dropped at the last unload, actions routed to the factory
// or the instance, every exception turned into a status.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "ofx/ofxsImageEffect.h"
#include "ofx/ofxsMultiThread.h"

namespace OFX {

namespace Plugin {
PluginFactoryArray& getPluginFactories() {
  static PluginFactoryArray factories;
  return factories;
}

void registerPluginFactory(PluginFactory* factory) { getPluginFactories().push_back(factory); }
}  // namespace Plugin

namespace {

std::mutex gLoadMutex;
int gLoadCount = 0;
std::unique_ptr<ImageEffectHostDescription> gHostDescription;

const void* fetchSuite(const char* name, int version) {
  const OfxHost* host = Private::gHost;
  if (!host || !host->fetchSuite) return nullptr;
  return host->fetchSuite(host->host, name, version);
}

template <class S>
const S* mandatory(const char* name, int version) {
  const void* suite = fetchSuite(name, version);
  if (!suite) throw Exception::HostInadequate(std::string("the host has no ") + name + " version " + std::to_string(version));
  return static_cast<const S*>(suite);
}

void dropSuites() {
  MultiThread::resetSuite();
  Private::gPropSuite = nullptr;
  Private::gEffectSuite = nullptr;
  Private::gParamSuite = nullptr;
  Private::gMemorySuite = nullptr;
  Private::gThreadSuite = nullptr;
  Private::gMessageSuite = nullptr;
  Private::gMessageSuiteV2 = nullptr;
  gHostDescription.reset();
}

void readHostDescription() {
  auto d = std::make_unique<ImageEffectHostDescription>();
  PropertySet host(Private::gHost->host);
  d->hostName = host.propGetString(kOfxPropName, false);
  d->hostLabel = host.propGetString(kOfxPropLabel, false);
  d->versionLabel = host.propGetString(kOfxPropVersionLabel, false);
  const int versions = host.propGetDimension(kOfxPropVersion, false);
  if (versions > 0) d->versionMajor = host.propGetInt(kOfxPropVersion, 0, false);
  if (versions > 1) d->versionMinor = host.propGetInt(kOfxPropVersion, 1, false);
  if (versions > 2) d->versionMicro = host.propGetInt(kOfxPropVersion, 2, false);
  const int apiVersions = host.propGetDimension(kOfxPropAPIVersion, false);
  if (apiVersions > 0) d->apiVersionMajor = host.propGetInt(kOfxPropAPIVersion, 0, false);
  if (apiVersions > 1) d->apiVersionMinor = host.propGetInt(kOfxPropAPIVersion, 1, false);
  d->hostIsBackground = host.propGetInt(kOfxImageEffectHostPropIsBackground, false) != 0;
  d->supportsOverlays = host.propGetInt(kOfxImageEffectPropSupportsOverlays, false) != 0;
  d->supportsMultiResolution = host.propGetInt(kOfxImageEffectPropSupportsMultiResolution, false) != 0;
  d->supportsTiles = host.propGetInt(kOfxImageEffectPropSupportsTiles, false) != 0;
  d->temporalClipAccess = host.propGetInt(kOfxImageEffectPropTemporalClipAccess, false) != 0;
  d->supportsMultipleClipDepths = host.propGetInt(kOfxImageEffectPropSupportsMultipleClipDepths, false) != 0;
  d->supportsMultipleClipPARs = host.propGetInt(kOfxImageEffectPropSupportsMultipleClipPARs, false) != 0;
  d->supportsSetableFrameRate = host.propGetInt(kOfxImageEffectPropSetableFrameRate, false) != 0;
  d->supportsSetableFielding = host.propGetInt(kOfxImageEffectPropSetableFielding, false) != 0;
  d->supportsPersistentMessages = Private::gMessageSuiteV2 != nullptr;
  const int components = host.propGetDimension(kOfxImageEffectPropSupportedComponents, false);
  for (int i = 0; i < components; ++i)
    d->supportedComponents.push_back(
        mapPixelComponentStringToEnum(host.propGetString(kOfxImageEffectPropSupportedComponents, i, false)));
  const int contexts = host.propGetDimension(kOfxImageEffectPropSupportedContexts, false);
  for (int i = 0; i < contexts; ++i)
    d->supportedContexts.push_back(
        mapContextStringToEnum(host.propGetString(kOfxImageEffectPropSupportedContexts, i, false)));
  const int depths = host.propGetDimension(kOfxImageEffectPropSupportedPixelDepths, false);
  for (int i = 0; i < depths; ++i)
    d->supportedPixelDepths.push_back(
        mapBitDepthStringToEnum(host.propGetString(kOfxImageEffectPropSupportedPixelDepths, i, false)));
  gHostDescription = std::move(d);
}

// Fetches the suites unless they are there (a host may describe without a
// load action). Called with gLoadMutex held.
void fetchSuites() {
  if (Private::gPropSuite) return;
  if (!Private::gHost) throw Exception::HostInadequate("the host was not set");
  try {
    Private::gPropSuite = mandatory<OfxPropertySuiteV1>(kOfxPropertySuite, 1);
    Private::gEffectSuite = mandatory<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1);
    Private::gParamSuite = mandatory<OfxParameterSuiteV1>(kOfxParameterSuite, 1);
    Private::gMemorySuite = mandatory<OfxMemorySuiteV1>(kOfxMemorySuite, 1);
    Private::gMessageSuite = mandatory<OfxMessageSuiteV1>(kOfxMessageSuite, 1);
    // A host without a multithread suite gets the layer's own (see
    // MultiThread::checkHostSuite).
    Private::gThreadSuite = static_cast<const OfxMultiThreadSuiteV1*>(fetchSuite(kOfxMultiThreadSuite, 1));
    Private::gMessageSuiteV2 = static_cast<const OfxMessageSuiteV2*>(fetchSuite(kOfxMessageSuite, 2));
    readHostDescription();
  } catch (...) {
    dropSuites();
    throw;
  }
}

void ensureSuites() {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  fetchSuites();
}

PluginFactory* findFactory(const char* uid) {
  if (!uid) return nullptr;
  for (PluginFactory* f : Plugin::getPluginFactories())
    if (f && f->getUID() == uid) return f;
  return nullptr;
}

OfxPropertySetHandle effectProperties(const void* handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(
      Private::gEffectSuite->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &props));
  return props;
}

ImageEffect* instanceOf(const void* handle) {
  void* data = PropertySet(effectProperties(handle)).propGetPointer(kOfxPropInstanceData, false);
  if (!data) throw Exception::Suite(kOfxStatErrBadHandle, "no effect instance for this handle");
  return static_cast<ImageEffect*>(data);
}

OfxPointD readRenderScale(PropertySet& args) {
  OfxPointD s{args.propGetDouble(kOfxImageEffectPropRenderScale, 0, false),
              args.propGetDouble(kOfxImageEffectPropRenderScale, 1, false)};
  if (!(s.x > 0.0)) s.x = 1.0;
  if (!(s.y > 0.0)) s.y = 1.0;
  return s;
}

OfxRectI readRenderWindow(PropertySet& args) {
  return {args.propGetInt(kOfxImageEffectPropRenderWindow, 0), args.propGetInt(kOfxImageEffectPropRenderWindow, 1),
          args.propGetInt(kOfxImageEffectPropRenderWindow, 2), args.propGetInt(kOfxImageEffectPropRenderWindow, 3)};
}

OfxStatus loadAction(PluginFactory& factory) {
  {
    std::lock_guard<std::mutex> lock(gLoadMutex);
    fetchSuites();
    ++gLoadCount;
  }
  try {
    factory.load();
  } catch (...) {
    std::lock_guard<std::mutex> lock(gLoadMutex);
    if (--gLoadCount == 0) dropSuites();
    throw;
  }
  return kOfxStatOK;
}

OfxStatus unloadAction(PluginFactory& factory) {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  if (gLoadCount == 0) {
    // An unload without a load: drop the suites a describe fetched, if any.
    dropSuites();
    return kOfxStatOK;
  }
  try {
    factory.unload();
  } catch (...) {
    if (--gLoadCount == 0) dropSuites();
    throw;
  }
  if (--gLoadCount == 0) dropSuites();
  return kOfxStatOK;
}

OfxStatus dispatch(PluginFactory& factory, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
  if (std::strcmp(action, kOfxActionLoad) == 0) return loadAction(factory);
  if (std::strcmp(action, kOfxActionUnload) == 0) return unloadAction(factory);

  ensureSuites();
  PropertySet in(inArgs);
  PropertySet out(outArgs);
  auto effectHandle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));

  if (std::strcmp(action, kOfxActionDescribe) == 0) {
    ImageEffectDescriptor desc(effectHandle);
    factory.describe(desc);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
    const ContextEnum context = mapContextStringToEnum(in.propGetString(kOfxImageEffectPropContext));
    ImageEffectDescriptor desc(effectHandle);
    factory.describeInContext(desc, context);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxActionCreateInstance) == 0) {
    PropertySet props(effectProperties(handle));
    const ContextEnum context = mapContextStringToEnum(props.propGetString(kOfxImageEffectPropContext, false));
    ImageEffect* effect = factory.createInstance(effectHandle, context);
    if (!effect) return kOfxStatFailed;
    props.propSetPointer(kOfxPropInstanceData, effect);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxActionDestroyInstance) == 0) {
    delete instanceOf(handle);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
    ImageEffect* effect = instanceOf(handle);
    RenderArguments args;
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = readRenderScale(in);
    args.renderWindow = readRenderWindow(in);
    args.fieldToRender = mapFieldStringToEnum(in.propGetString(kOfxImageEffectPropFieldToRender, false));
    args.sequentialRenderStatus = in.propGetInt(kOfxImageEffectPropSequentialRenderStatus, false) != 0;
    args.interactiveRenderStatus = in.propGetInt(kOfxImageEffectPropInteractiveRenderStatus, false) != 0;
    args.renderQualityDraft = in.propGetInt(kOfxImageEffectPropRenderQualityDraft, false) != 0;
    effect->render(args);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxImageEffectActionIsIdentity) == 0) {
    ImageEffect* effect = instanceOf(handle);
    IsIdentityArguments args;
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = readRenderScale(in);
    args.renderWindow = readRenderWindow(in);
    args.fieldToRender = mapFieldStringToEnum(in.propGetString(kOfxImageEffectPropFieldToRender, false));
    Clip* clip = nullptr;
    double time = args.time;
    if (!effect->isIdentity(args, clip, time) || !clip) return kOfxStatReplyDefault;
    out.propSetString(kOfxPropName, clip->getName());
    out.propSetDouble(kOfxPropTime, time);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxActionInstanceChanged) == 0) {
    ImageEffect* effect = instanceOf(handle);
    InstanceChangedArgs args;
    args.reason = mapInstanceChangedReasonStringToEnum(in.propGetString(kOfxPropChangeReason));
    args.time = in.propGetDouble(kOfxPropTime, false);
    args.renderScale = readRenderScale(in);
    const std::string type = in.propGetString(kOfxPropType);
    const std::string name = in.propGetString(kOfxPropName);
    if (type == kOfxTypeParameter)
      effect->changedParam(args, name);
    else if (type == kOfxTypeClip)
      effect->changedClip(args, name);
    return kOfxStatReplyDefault;
  }
  if (std::strcmp(action, kOfxActionBeginInstanceChanged) == 0 ||
      std::strcmp(action, kOfxActionEndInstanceChanged) == 0) {
    ImageEffect* effect = instanceOf(handle);
    const InstanceChangeReason reason =
        mapInstanceChangedReasonStringToEnum(in.propGetString(kOfxPropChangeReason, false));
    if (std::strcmp(action, kOfxActionBeginInstanceChanged) == 0)
      effect->beginChanged(reason);
    else
      effect->endChanged(reason);
    return kOfxStatReplyDefault;
  }
  return kOfxStatReplyDefault;
}

}  // namespace

namespace Private {

void setHost(OfxHost* host) {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  if (host == gHost) return;
  // The suites and the host description belong to the host that gave them.
  dropSuites();
  gLoadCount = 0;
  gHost = host;
}

OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid) {
  try {
    if (!action) return kOfxStatErrBadHandle;
    PluginFactory* factory = findFactory(uid);
    if (!factory) return kOfxStatErrUnknown;
    return dispatch(*factory, action, handle, inArgs, outArgs);
  } catch (const Exception::Suite& e) {
    return e.status();
  } catch (const Exception::HostInadequate&) {
    return kOfxStatErrMissingHostFeature;
  } catch (const Exception::PropertyUnknownToHost&) {
    return kOfxStatErrMissingHostFeature;
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (const std::exception& e) {
    // The host learns only the status: say why on the standard error stream.
    std::fprintf(stderr, "%s: %s failed: %s\n", uid ? uid : "OFX plug-in", action ? action : "action", e.what());
    return kOfxStatFailed;
  } catch (...) {
    return kOfxStatFailed;
  }
}

}  // namespace Private

}  // namespace OFX

// ------------------------------------------------------------ entry points

namespace {
std::mutex gRecordMutex;
std::vector<std::unique_ptr<OfxPlugin>>& records() {
  static std::vector<std::unique_ptr<OfxPlugin>> built;
  return built;
}
}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) { return int(OFX::Plugin::getPluginFactories().size()); }

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  try {
    auto& factories = OFX::Plugin::getPluginFactories();
    if (nth < 0 || std::size_t(nth) >= factories.size()) return nullptr;
    std::lock_guard<std::mutex> lock(gRecordMutex);
    auto& built = records();
    if (built.size() < factories.size()) built.resize(factories.size());
    if (!built[nth]) {
      OFX::PluginFactory* f = factories[nth];
      auto record = std::make_unique<OfxPlugin>();
      record->pluginApi = kOfxImageEffectPluginApi;
      record->apiVersion = kOfxImageEffectPluginApiVersion;
      record->pluginIdentifier = f->getID().c_str();
      record->pluginVersionMajor = f->getMajorVersion();
      record->pluginVersionMinor = f->getMinorVersion();
      record->setHost = &OFX::Private::setHost;
      record->mainEntry = f->getMainEntry();
      built[nth] = std::move(record);
    }
    return built[nth].get();
  } catch (...) {
    return nullptr;
  }
}

namespace OFX {
const ImageEffectHostDescription* getImageEffectHostDescription() { return gHostDescription.get(); }
}  // namespace OFX
