// The host harness: binaries, plug-ins, instances and the host's own state.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/ofx/host/host.h"
#include "platform/ofx/host/suites.h"

namespace qv::host {

namespace {
Host* gCurrent = nullptr;

const void* fetchSuiteEntry(OfxPropertySetHandle, const char* name, int version) {
  return gCurrent && name ? gCurrent->fetchSuite(name, version) : nullptr;
}
}  // namespace

void ThreadCounters::reset() {
  for (auto* c : {&multiThread, &numCPUs, &index, &isSpawned, &mutexCreate, &mutexDestroy, &mutexLock,
                  &mutexUnLock, &mutexTryLock})
    c->store(0);
}

// -------------------------------------------------------------------- host

Host::Host(HostOptions options) : options_(std::move(options)) {
  if (gCurrent) throw std::logic_error("qv::host::Host: one host at a time");
  gCurrent = this;
  props_ = std::make_unique<PropertySet>(this, "host");
  PropertySet& p = *props_;
  p.setString(kOfxPropType, kOfxTypeImageEffectHost);
  p.setString(kOfxPropName, options_.name);
  p.setString(kOfxPropLabel, options_.label);
  p.setInts(kOfxPropAPIVersion, {1, 4});
  p.setInts(kOfxPropVersion, {1, 0, 0});
  p.setString(kOfxPropVersionLabel, "1.0");
  p.setInt(kOfxImageEffectHostPropIsBackground, options_.background ? 1 : 0);
  p.setInt(kOfxImageEffectPropSupportsOverlays, 0);
  p.setInt(kOfxImageEffectPropSupportsMultiResolution, 1);
  p.setInt(kOfxImageEffectPropSupportsTiles, 1);
  p.setInt(kOfxImageEffectPropTemporalClipAccess, 1);
  p.setStrings(kOfxImageEffectPropSupportedComponents,
               {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha});
  p.setStrings(kOfxImageEffectPropSupportedContexts,
               {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral, kOfxImageEffectContextGenerator});
  p.setStrings(kOfxImageEffectPropSupportedPixelDepths,
               {kOfxBitDepthFloat, kOfxBitDepthHalf, kOfxBitDepthShort, kOfxBitDepthByte});
  p.setInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  p.setInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
  p.setInt(kOfxImageEffectPropSetableFrameRate, 0);
  p.setInt(kOfxImageEffectPropSetableFielding, 0);
  ofxHost_.host = props_->handle();
  ofxHost_.fetchSuite = fetchSuiteEntry;
}

Host::~Host() {
  plugins_.clear();
  gCurrent = nullptr;
}

Host* Host::current() { return gCurrent; }

Plugin& Host::attach(OfxPlugin* record) {
  if (!record) throw std::invalid_argument("qv::host::Host::attach: no plug-in record");
  plugins_.push_back(std::make_unique<Plugin>(this, record));
  return *plugins_.back();
}

const void* Host::fetchSuite(const std::string& name, int version) {
  if (options_.missingSuites.count(name)) return nullptr;
  if (version == 1) {
    if (name == kOfxPropertySuite) return propertySuite();
    if (name == kOfxImageEffectSuite) return imageEffectSuite();
    if (name == kOfxParameterSuite) return parameterSuite();
    if (name == kOfxMemorySuite) return memorySuite();
    if (name == kOfxMessageSuite) return messageSuiteV1();
    if (name == kOfxMultiThreadSuite) {
      if (!options_.multiThreadSuite) return nullptr;
      threadSuite_ = multiThreadSuite(options_.missingThreadFunctions);
      return &threadSuite_;
    }
  }
  if (version == 2 && name == kOfxMessageSuite && options_.messageSuiteV2) {
    messageSuiteV2_ = messageSuiteV2(options_.persistentMessages);
    return &messageSuiteV2_;
  }
  return nullptr;
}

void Host::refuseProperty(const std::string& property, OfxStatus status, Op op, const std::string& kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusals_.push_back(Refusal{property, op, kind, status});
}

void Host::refuseCall(const std::string& call, OfxStatus status, int nth) {
  std::lock_guard<std::mutex> lock(mutex_);
  callRefusals_[call] = CallRefusal{status, nth};
}

void Host::clearRefusals() {
  std::lock_guard<std::mutex> lock(mutex_);
  refusals_.clear();
  callRefusals_.clear();
}

bool Host::refused(const std::string& property, Op op, const std::string& kind, OfxStatus& status) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Refusal& r : refusals_)
    if (r.property == property && (r.op == Op::Any || r.op == op) && (r.kind.empty() || r.kind == kind)) {
      status = r.status;
      return true;
    }
  return false;
}

bool Host::callRefused(const std::string& call, OfxStatus& status) {
  if (onCall) onCall(call);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = callRefusals_.find(call);
  if (it == callRefusals_.end()) return false;
  CallRefusal& r = it->second;
  if (r.nth != 0 && ++r.seen != r.nth) return false;
  status = r.status;
  return true;
}

std::vector<MessageRecord> Host::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::size_t Host::keptBytes() const {
  std::lock_guard<std::mutex> lock(keptMutex_);
  return keptBytes_;
}

void Host::releaseKept() {
  std::vector<std::unique_ptr<unsigned char[]>> released;
  std::lock_guard<std::mutex> lock(keptMutex_);
  released.swap(kept_);
  keptBytes_ = 0;
}

void Host::keepAfterRender() {
  const std::size_t bytes = options_.keptPerRender;
  if (bytes == 0) return;
  std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
  std::memset(block.get(), 0x5a, bytes);
  std::lock_guard<std::mutex> lock(keptMutex_);
  kept_.push_back(std::move(block));
  keptBytes_ += bytes;
}

void Host::clearMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
}

void Host::recordMessage(MessageRecord record) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(std::move(record));
}

// ---------------------------------------------------------------- binaries

Binary::Binary(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_LOCAL | RTLD_LAZY);
  if (!handle_) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
  count_ = reinterpret_cast<int (*)()>(dlsym(handle_, "OfxGetNumberOfPlugins"));
  get_ = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(handle_, "OfxGetPlugin"));
  if (!count_ || !get_) {
    dlclose(handle_);
    throw std::runtime_error(path + " does not export the OFX entry points");
  }
}

Binary::~Binary() {
  if (handle_ && !keep_) dlclose(handle_);
}
int Binary::count() const { return count_(); }
OfxPlugin* Binary::plugin(int nth) const { return get_(nth); }

std::string binaryOfBundle(const std::string& bundleFolder) {
  namespace fs = std::filesystem;
  const fs::path folder(bundleFolder);
  std::string name = folder.filename().string();
  if (name.empty()) name = folder.parent_path().filename().string();
  const std::string suffix = ".bundle";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.resize(name.size() - suffix.size());
  return (folder / "Contents" / "Linux-x86-64" / name).string();
}

std::vector<std::string> findBinaries(const std::string& path) {
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  auto split = [&](const std::string& list) {
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  };
  if (!path.empty()) {
    split(path);
  } else {
    if (const char* env = std::getenv("OFX_PLUGIN_PATH")) split(env);
    folders.push_back("/usr/OFX/Plugins");
    folders.push_back("/usr/local/OFX/Plugins");
  }
  auto isBundle = [](const fs::path& p) {
    const std::string n = p.filename().string();
    return n.size() > 11 && n.compare(n.size() - 11, 11, ".ofx.bundle") == 0;
  };
  std::vector<std::string> binaries;
  auto take = [&](const fs::path& bundle) {
    const std::string binary = binaryOfBundle(bundle.string());
    std::error_code ec;
    if (fs::is_regular_file(binary, ec)) binaries.push_back(binary);
  };
  for (const std::string& folder : folders) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& e : entries) {
      if (!fs::is_directory(e, ec)) continue;
      if (isBundle(e)) {
        take(e);
        continue;
      }
      std::vector<fs::path> inner;
      for (const auto& s : fs::directory_iterator(e, ec)) inner.push_back(s.path());
      std::sort(inner.begin(), inner.end());
      for (const fs::path& s : inner)
        if (fs::is_directory(s, ec) && isBundle(s)) take(s);
    }
  }
  return binaries;
}

// ----------------------------------------------------------------- plug-ins

Plugin::Plugin(Host* host, OfxPlugin* record) : host_(host), record_(record) {
  if (record_->setHost) record_->setHost(host_->ofxHost());
}

OfxStatus Plugin::action(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs) {
  return record_->mainEntry(action, handle, inArgs ? inArgs->handle() : nullptr,
                            outArgs ? outArgs->handle() : nullptr);
}

OfxStatus Plugin::load() {
  host_->properties().setString(kOfxPropName, host_->options().name);
  host_->properties().setString(kOfxPropLabel, host_->options().label);
  host_->properties().setInt(kOfxImageEffectHostPropIsBackground, host_->options().background ? 1 : 0);
  return action(kOfxActionLoad, nullptr, nullptr, nullptr);
}

OfxStatus Plugin::unload() { return action(kOfxActionUnload, nullptr, nullptr, nullptr); }

OfxStatus Plugin::describe() {
  descriptor_ = std::make_unique<Effect>(host_, nullptr, "effect descriptor");
  return action(kOfxActionDescribe, descriptor_->handle(), nullptr, nullptr);
}

OfxStatus Plugin::describeInContext(const std::string& context) {
  auto desc = std::make_unique<Effect>(host_, nullptr, "effect descriptor");
  if (descriptor_) desc->props().copyFrom(descriptor_->props());
  PropertySet in(host_, "in args");
  in.setString(kOfxImageEffectPropContext, context);
  const OfxStatus status = action(kOfxImageEffectActionDescribeInContext, desc->handle(), &in, nullptr);
  contexts_[context] = std::move(desc);
  return status;
}

Effect* Plugin::contextDescriptor(const std::string& context) {
  auto it = contexts_.find(context);
  return it == contexts_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Instance> Plugin::createInstance(const std::string& context, OfxStatus* status) {
  if (!contextDescriptor(context)) {
    const OfxStatus s = describeInContext(context);
    if (s != kOfxStatOK) {
      if (status) *status = s;
      return nullptr;
    }
  }
  auto instance = std::make_unique<Instance>(this, host_, *contextDescriptor(context), context);
  const OfxStatus s = action(kOfxActionCreateInstance, instance->handle(), nullptr, nullptr);
  if (status) *status = s;
  if (s != kOfxStatOK) {
    instance->destroy();  // marks it gone; the plug-in has no instance to destroy
    return nullptr;
  }
  return instance;
}

// ---------------------------------------------------------------- instances

Instance::Instance(Plugin* plugin, Host* host, Effect& descriptor, const std::string& context)
    : Effect(host, this, "instance"), plugin_(plugin) {
  props().copyFrom(descriptor.props());
  props().setString(kOfxPropType, kOfxTypeImageEffectInstance);
  props().setString(kOfxImageEffectPropContext, context);
  props().setPointer(kOfxPropInstanceData, nullptr);
  const OfxRectI& b = host->options().projectBounds;
  props().setDoubles(kOfxImageEffectPropProjectSize, {double(b.x2 - b.x1), double(b.y2 - b.y1)});
  props().setDoubles(kOfxImageEffectPropProjectOffset, {double(b.x1), double(b.y1)});
  props().setDoubles(kOfxImageEffectPropProjectExtent, {double(b.x2), double(b.y2)});
  props().setDouble(kOfxImageEffectPropProjectPixelAspectRatio, 1.0);
  props().setDouble(kOfxImageEffectPropFrameRate, 24.0);
  props().setDouble(kOfxImageEffectInstancePropEffectDuration, 100.0);
  props().setInt(kOfxPropIsInteractive, 1);

  for (const auto& def : descriptor.params().params()) {
    Param& p = params().add(def->type(), def->name());
    p.props().copyFrom(def->props());
    p.props().setString(kOfxPropType, kOfxTypeParameterInstance);
    const int n = p.valueCount();
    if (n > 0) {
      std::vector<double> v(n, 0.0);
      if (p.isIntegral()) {
        const std::vector<int> d = p.props().ints(kOfxParamPropDefault);
        for (int i = 0; i < n && i < int(d.size()); ++i) v[i] = d[i];
      } else {
        const std::vector<double> d = p.props().doubles(kOfxParamPropDefault);
        for (int i = 0; i < n && i < int(d.size()); ++i) v[i] = d[i];
      }
      p.setStatic(v);
    }
    // Visibility and every other property the plug-in sets on the
    // parameter goes into the call log.
    Param* raw = &p;
    p.props().onPluginSet = [this, raw](const std::string& property, int, const std::string& value) {
      std::string shortName = property;
      if (property == kOfxParamPropSecret) shortName = "secret";
      if (property == kOfxParamPropEnabled) shortName = "enabled";
      logParamCall(ParamCall{ParamCall::Property, raw->name(), 0.0, shortName + "=" + value});
    };
  }

  for (const std::string& name : descriptor.clipNames()) {
    Clip& c = addClip(name);
    c.props().copyFrom(descriptor.clip(name)->props());
    PropertySet& p = c.props();
    const bool output = name == kOfxImageEffectOutputClipName;
    p.setInt(kOfxImageClipPropConnected, output ? 1 : 0);
    p.setString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
    p.setString(kOfxImageEffectPropComponents, kOfxImageComponentRGBA);
    p.setString(kOfxImageClipPropUnmappedPixelDepth, kOfxBitDepthFloat);
    p.setString(kOfxImageClipPropUnmappedComponents, kOfxImageComponentRGBA);
    p.setString(kOfxImageEffectPropPreMultiplication, kOfxImageOpaque);
    p.setDouble(kOfxImagePropPixelAspectRatio, 1.0);
    p.setDouble(kOfxImageEffectPropFrameRate, 24.0);
    p.setDoubles(kOfxImageEffectPropFrameRange, {0.0, 100.0});
    p.setDouble(kOfxImageEffectPropUnmappedFrameRate, 24.0);
    p.setDoubles(kOfxImageEffectPropUnmappedFrameRange, {0.0, 100.0});
    p.setString(kOfxImageClipPropFieldOrder, kOfxImageFieldNone);
    p.setInt(kOfxImageClipPropContinuousSamples, 0);
    const OfxRectI& format = plugin_->host().options().projectBounds;
    p.setInts(kOfxImageClipPropFormat, {format.x1, format.y1, format.x2, format.y2});
  }
}

Instance::~Instance() {
  if (!destroyed_) destroy();
}

Param& Instance::param(const std::string& name) {
  Param* p = params().find(name);
  if (!p) throw std::out_of_range("no parameter " + name);
  return *p;
}

OfxStatus Instance::destroy() {
  if (destroyed_) return kOfxStatOK;
  destroyed_ = true;
  // An instance whose creation failed has nothing on the plug-in's side.
  if (props().getPointer(kOfxPropInstanceData) == nullptr) return kOfxStatOK;
  return plugin_->action(kOfxActionDestroyInstance, handle(), nullptr, nullptr);
}

namespace {
void renderArgs(PropertySet& in, const OfxRectI& window, double time, OfxPointD scale) {
  in.setDouble(kOfxPropTime, time);
  in.setString(kOfxImageEffectPropFieldToRender, kOfxImageFieldNone);
  in.setInts(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
  in.setDoubles(kOfxImageEffectPropRenderScale, {scale.x, scale.y});
}
}  // namespace

OfxStatus Instance::render(const OfxRectI& window, double time, OfxPointD scale) {
  PropertySet in(&plugin_->host(), "in args");
  renderArgs(in, window, time, scale);
  in.setInt(kOfxImageEffectPropSequentialRenderStatus, 0);
  in.setInt(kOfxImageEffectPropInteractiveRenderStatus, 0);
  in.setInt(kOfxImageEffectPropRenderQualityDraft, 0);
  const OfxStatus status = plugin_->action(kOfxImageEffectActionRender, handle(), &in, nullptr);
  plugin_->host().keepAfterRender();
  return status;
}

OfxStatus Instance::isIdentity(const OfxRectI& window, double time, std::string* clip, double* identityTime) {
  PropertySet in(&plugin_->host(), "in args");
  renderArgs(in, window, time, {1.0, 1.0});
  PropertySet out(&plugin_->host(), "out args");
  out.setString(kOfxPropName, "");
  out.setDouble(kOfxPropTime, time);
  const OfxStatus status = plugin_->action(kOfxImageEffectActionIsIdentity, handle(), &in, &out);
  if (clip) *clip = out.getString(kOfxPropName);
  if (identityTime) *identityTime = out.getDouble(kOfxPropTime);
  return status;
}

OfxStatus Instance::userEdit(const std::string& name, const std::vector<double>& value) {
  Param& p = param(name);
  if (!p.keys().empty())
    p.setKey(plugin_->host().currentTime, value);
  else
    p.setStatic(value);
  return sendChanged(kOfxTypeParameter, name, kOfxChangeUserEdited, plugin_->host().currentTime);
}

OfxStatus Instance::clipChanged(const std::string& clip) {
  return sendChanged(kOfxTypeClip, clip, kOfxChangeUserEdited, plugin_->host().currentTime);
}

OfxStatus Instance::sendChanged(const std::string& type, const std::string& name, const std::string& reason,
                                double time) {
  ++changedDepth;
  maxChangedDepth = std::max(maxChangedDepth, changedDepth);
  PropertySet begin(&plugin_->host(), "in args");
  begin.setString(kOfxPropChangeReason, reason);
  plugin_->action(kOfxActionBeginInstanceChanged, handle(), &begin, nullptr);
  PropertySet in(&plugin_->host(), "in args");
  in.setString(kOfxPropType, type);
  in.setString(kOfxPropName, name);
  in.setString(kOfxPropChangeReason, reason);
  in.setDouble(kOfxPropTime, time);
  in.setDoubles(kOfxImageEffectPropRenderScale, {plugin_->host().changeRenderScale.x,
                                                 plugin_->host().changeRenderScale.y});
  const OfxStatus status = plugin_->action(kOfxActionInstanceChanged, handle(), &in, nullptr);
  plugin_->action(kOfxActionEndInstanceChanged, handle(), &begin, nullptr);
  --changedDepth;
  return status;
}

std::vector<ParamCall> Instance::paramLog() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  return paramLog_;
}

void Instance::clearParamLog() {
  std::lock_guard<std::mutex> lock(logMutex_);
  paramLog_.clear();
}

void Instance::clearCallLogs() {
  clearParamLog();
  props().clearCalls();
  params().props().clearCalls();
  for (const auto& param : params().params()) param->props().clearCalls();
  for (const std::string& name : clipNames()) clip(name)->props().clearCalls();
}

void Instance::logParamCall(ParamCall call) {
  std::lock_guard<std::mutex> lock(logMutex_);
  paramLog_.push_back(std::move(call));
}

std::string statusName(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    default: return "status " + std::to_string(status);
  }
}

}  // namespace qv::host
