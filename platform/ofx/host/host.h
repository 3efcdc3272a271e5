#pragma once
// An OFX host for tests and tools: it finds and loads plug-in binaries as
// hosts do, gives them typed property sets and the suites, keeps
// parameters with values per time and a log of every call made on them,
// captures messages, offers clips with images of chosen bounds, row bytes,
// components and depth, and lets a test refuse chosen properties and calls.
//
// One Host at a time per process (the multithread suite has no handle to
// find its host by). Not thread-safe beyond what the OFX threading rules
// ask: renders may run on several threads, everything else on one.
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ofx/ofxCore.h"
#include "ofx/ofxImageEffect.h"
#include "ofx/ofxMemory.h"
#include "ofx/ofxMessage.h"
#include "ofx/ofxMultiThread.h"
#include "ofx/ofxParam.h"
#include "ofx/ofxProperty.h"

namespace qv::host {

class Host;
class Instance;
class Param;

// ------------------------------------------------------------------ properties

enum class PropType { Int, Double, String, Pointer };

struct Property {
  PropType type = PropType::Int;
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<void*> pointers;
  int dimension() const;
};

// One call a plug-in made on a property set.
struct PropertyCall {
  bool set = true;
  std::string property;
  int index = 0;
  std::string value;  // as text
};

// A property set. What the host fills in is set with the host-side calls
// below; the plug-in's calls arrive through the property suite, which
// refuses a call of the wrong type for a property the host knows (see
// expectedType) and a get of a property that was never set.
class PropertySet {
 public:
  PropertySet(Host* host, std::string kind);
  PropertySet(const PropertySet&) = delete;
  PropertySet& operator=(const PropertySet&) = delete;

  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  static PropertySet* from(OfxPropertySetHandle h) { return reinterpret_cast<PropertySet*>(h); }
  const std::string& kind() const { return kind_; }

  // Host side.
  void setInt(const std::string& name, int value, int index = 0);
  void setInts(const std::string& name, const std::vector<int>& values);
  void setDouble(const std::string& name, double value, int index = 0);
  void setDoubles(const std::string& name, const std::vector<double>& values);
  void setString(const std::string& name, const std::string& value, int index = 0);
  void setStrings(const std::string& name, const std::vector<std::string>& values);
  void setPointer(const std::string& name, void* value, int index = 0);
  void remove(const std::string& name);
  bool has(const std::string& name) const;
  int dimension(const std::string& name) const;
  int getInt(const std::string& name, int index = 0) const;
  double getDouble(const std::string& name, int index = 0) const;
  std::string getString(const std::string& name, int index = 0) const;
  void* getPointer(const std::string& name, int index = 0) const;
  std::vector<int> ints(const std::string& name) const;
  std::vector<double> doubles(const std::string& name) const;
  std::vector<std::string> strings(const std::string& name) const;
  const std::map<std::string, Property>& all() const { return props_; }
  // Copies every property of `other` (a descriptor into an instance).
  void copyFrom(const PropertySet& other);

  // The plug-in's calls on this set, oldest first.
  std::vector<PropertyCall> calls() const;
  // Names the plug-in set, in the order of their first set.
  std::vector<std::string> setOrder() const;
  void clearCalls();

  // For parameter sets: the type of the parameter whose default, range and
  // display range these are.
  void setParamType(const std::string& type) { paramType_ = type; }
  // Called after every set by the plug-in, with the value as text.
  std::function<void(const std::string& property, int index, const std::string& value)> onPluginSet;

  // The suite's view (the plug-in's calls).
  OfxStatus pluginSet(const char* name, int index, PropType type, const void* value);
  OfxStatus pluginGet(const char* name, int index, PropType type, void* value);
  OfxStatus pluginReset(const char* name);
  OfxStatus pluginDimension(const char* name, int* count);

 private:
  bool expectedType(const std::string& name, PropType& type) const;
  Host* host_;
  std::string kind_;
  std::string paramType_;
  std::map<std::string, Property> props_;
  mutable std::mutex mutex_;
  std::vector<PropertyCall> calls_;
};

// ---------------------------------------------------------------------- images

// Pixel memory of one image, with bounds, components, depth and row bytes
// of the test's choosing. The memory is exactly the rows' bytes; with
// padded rows the padding holds a NaN pattern and, under AddressSanitizer,
// is poisoned, so any read or write outside the pixels is caught.
class HostImage {
 public:
  // rowBytes 0: packed rows. A negative rowBytes stores the rows top down
  // (row y1 last in memory).
  HostImage(OfxRectI bounds, std::string components = kOfxImageComponentRGBA,
            std::string depth = kOfxBitDepthFloat, int rowBytes = 0);
  ~HostImage();
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  const OfxRectI& bounds() const { return bounds_; }
  const std::string& components() const { return components_; }
  const std::string& depth() const { return depth_; }
  int rowBytes() const { return rowBytes_; }
  int componentCount() const { return componentCount_; }
  int pixelBytes() const { return pixelBytes_; }
  void* data() const { return data_; }
  // Component c of pixel (x, y) of a float image.
  float& at(int x, int y, int c);
  float at(int x, int y, int c) const;
  // Fills every pixel of a float image from fn(x, y, c).
  void fill(const std::function<float(int x, int y, int c)>& fn);

 private:
  OfxRectI bounds_;
  std::string components_;
  std::string depth_;
  int componentCount_ = 0;
  int pixelBytes_ = 0;
  int rowBytes_ = 0;
  std::size_t allocation_ = 0;
  unsigned char* memory_ = nullptr;
  unsigned char* data_ = nullptr;
};

// ---------------------------------------------------------- params and clips

// One call a plug-in made on a parameter or on the parameter set.
struct ParamCall {
  enum Kind { Get, GetAtTime, Set, SetAtTime, EditBegin, EditEnd, Property } kind;
  std::string param;  // the parameter's name; the block's name for EditBegin
  double time = 0.0;  // for the calls at a time
  std::string value;  // values as text ("1.5", "0.1,0.2,0.3"); "secret=1", "enabled=0" for visibility
};

class Param {
 public:
  Param(Host* host, Instance* instance, const std::string& type, const std::string& name);
  const std::string& type() const { return type_; }
  const std::string& name() const { return name_; }
  PropertySet& props() { return props_; }
  OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }
  static Param* from(OfxParamHandle h) { return reinterpret_cast<Param*>(h); }
  // The instance the parameter belongs to (null for a descriptor's).
  Instance* owner() const { return instance_; }

  // Values: one number for int, double, boolean and choice, three for RGB,
  // four for RGBA; a text for strings.
  int valueCount() const;
  bool holdsValue() const { return valueCount() > 0 || type_ == kOfxParamTypeString; }
  bool isIntegral() const;
  std::vector<double> value(double time) const;  // keys interpolated (doubles linear, the rest stepwise)
  std::vector<double> staticValue() const { return static_; }
  void setStatic(const std::vector<double>& v) { static_ = v; }
  void setKey(double time, const std::vector<double>& v) { keys_[time] = v; }
  std::map<double, std::vector<double>>& keys() { return keys_; }
  std::string text;  // a string parameter's value

 private:
  Host* host_;
  Instance* instance_;
  std::string type_;
  std::string name_;
  PropertySet props_;
  std::vector<double> static_;
  std::map<double, std::vector<double>> keys_;
};

// A parameter set: a descriptor's definitions or an instance's parameters.
class ParamSet {
 public:
  ParamSet(Host* host, Instance* instance, const std::string& kind);
  OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }
  static ParamSet* from(OfxParamSetHandle h) { return reinterpret_cast<ParamSet*>(h); }
  PropertySet& props() { return props_; }
  Instance* instance() { return instance_; }
  Param* find(const std::string& name);
  Param& add(const std::string& type, const std::string& name);
  const std::vector<std::unique_ptr<Param>>& params() const { return params_; }

 private:
  Host* host_;
  Instance* instance_;
  PropertySet props_;
  std::vector<std::unique_ptr<Param>> params_;
  std::map<std::string, Param*> byName_;
};

class Clip {
 public:
  Clip(Host* host, Instance* instance, const std::string& name, const std::string& kind);
  const std::string& name() const { return name_; }
  PropertySet& props() { return props_; }
  OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }
  static Clip* from(OfxImageClipHandle h) { return reinterpret_cast<Clip*>(h); }
  Instance* instance() { return instance_; }

  // The image clipGetImage hands out (none: it answers kOfxStatFailed). The
  // clip's depth and components follow the image unless set afterwards.
  void setImage(std::shared_ptr<HostImage> image);
  std::shared_ptr<HostImage> image() const { return image_; }
  void setConnected(bool connected);
  // A status clipGetImage answers instead of the image (0: none).
  OfxStatus refuseImage = kOfxStatOK;
  // The region clipGetRegionOfDefinition answers when set (a host's regions
  // need not be whole pixels); otherwise the image's bounds, or without an
  // image the project's.
  bool hasRegionOfDefinition = false;
  OfxRectD regionOfDefinition{0.0, 0.0, 0.0, 0.0};

 private:
  Host* host_;
  Instance* instance_;
  std::string name_;
  PropertySet props_;
  std::shared_ptr<HostImage> image_;
};

// An effect handle: a descriptor (describe, describe-in-context) or an
// instance's base.
class Effect {
 public:
  Effect(Host* host, Instance* instance, const std::string& kind);
  virtual ~Effect() = default;
  OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
  static Effect* from(OfxImageEffectHandle h) { return reinterpret_cast<Effect*>(h); }
  PropertySet& props() { return props_; }
  ParamSet& params() { return params_; }
  Clip* clip(const std::string& name);
  Clip& addClip(const std::string& name);
  // Clip names in definition order.
  std::vector<std::string> clipNames() const;
  Instance* instance() { return instance_; }

 private:
  Host* host_;
  Instance* instance_;
  PropertySet props_;
  ParamSet params_;
  std::vector<std::unique_ptr<Clip>> clips_;
};

// --------------------------------------------------------------------- messages

struct MessageRecord {
  enum Kind { Message, Persistent, ClearPersistent } kind;
  void* handle = nullptr;
  std::string type;
  std::string id;
  std::string text;
};

// -------------------------------------------------------------------- the host

struct HostOptions {
  std::string name = "fr.inria.Natron";
  std::string label = "Natron";
  // kOfxImageEffectHostPropIsBackground: a host without a user interface.
  bool background = false;
  bool messageSuiteV2 = true;
  bool persistentMessages = true;  // V2's setPersistentMessage is there
  bool multiThreadSuite = true;
  // Members of the multithread suite left null: "multiThread",
  // "multiThreadNumCPUs", "multiThreadIndex", "multiThreadIsSpawnedThread",
  // "mutexCreate", "mutexDestroy", "mutexLock", "mutexUnLock", "mutexTryLock".
  std::set<std::string> missingThreadFunctions;
  // Suites fetchSuite does not give ("OfxParameterSuite", ...).
  std::set<std::string> missingSuites;
  enum class Threads { Spawn, Serial, SingleCall } threads = Threads::Spawn;
  unsigned int cpus = 4;
  bool nullMutexes = false;
  // A plug-in's own setValue reaches its changedParam at once, with the
  // reason "plug-in edited", as some hosts do.
  bool deliverPluginEdits = true;
  OfxStatus questionReply = kOfxStatReplyYes;
  OfxRectI projectBounds{0, 0, 1920, 1080};
  // Bytes of its own the host allocates, fills and keeps after every render
  // action (0: none), held until the host goes or releaseKept(): as real
  // hosts keep a little of every frame (caches, logs, undo), so that a
  // plug-in's freed blocks have the host's small ones landing among them.
  std::size_t keptPerRender = 0;
};

struct ThreadCounters {
  std::atomic<int> multiThread{0}, numCPUs{0}, index{0}, isSpawned{0};
  std::atomic<int> mutexCreate{0}, mutexDestroy{0}, mutexLock{0}, mutexUnLock{0}, mutexTryLock{0};
  void reset();
};

// A loaded plug-in binary.
class Binary {
 public:
  // dlopen(RTLD_LOCAL | RTLD_LAZY) as hosts do; throws std::runtime_error.
  explicit Binary(const std::string& path);
  ~Binary();
  Binary(const Binary&) = delete;
  Binary& operator=(const Binary&) = delete;
  const std::string& path() const { return path_; }
  int count() const;
  OfxPlugin* plugin(int nth) const;
  // Leaves the binary loaded when this object goes.
  void keepLoaded() { keep_ = true; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  int (*count_)() = nullptr;
  OfxPlugin* (*get_)(int) = nullptr;
  bool keep_ = false;
};

// The binaries hosts would load from a search path: each folder of the
// ':'-separated list and its immediate sub-folders, for NAME.ofx.bundle
// folders holding Contents/Linux-x86-64/NAME.ofx. Empty `path`: the
// value of OFX_PLUGIN_PATH, then /usr/OFX/Plugins and /usr/local/OFX/Plugins.
std::vector<std::string> findBinaries(const std::string& path = std::string());
// The binary of a bundle folder (NAME.ofx.bundle -> .../NAME.ofx).
std::string binaryOfBundle(const std::string& bundleFolder);

class Plugin;

class Host {
 public:
  explicit Host(HostOptions options = HostOptions());
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  HostOptions& options() { return options_; }
  PropertySet& properties() { return *props_; }
  OfxHost* ofxHost() { return &ofxHost_; }
  static Host* current();

  // A plug-in of a loaded binary (its setHost is called).
  Plugin& attach(OfxPlugin* record);

  // Refusals: a property call the plug-in makes (set, get or either) on a
  // set of the given kind ("" for any: "host", "effect descriptor",
  // "clip descriptor", "param descriptor", "instance", "clip", "image",
  // "param", "param set") answers `status`. A call of a suite ("paramEditBegin",
  // "paramSetValue", "message", "clipGetImage", ...) likewise: every call of
  // that kind when `nth` is 0, otherwise only the nth one made from now on
  // (1 the next), the calls before and after it answering as usual.
  enum class Op { Set, Get, Any };
  void refuseProperty(const std::string& property, OfxStatus status, Op op = Op::Set, const std::string& kind = "");
  void refuseCall(const std::string& call, OfxStatus status, int nth = 0);
  void clearRefusals();
  bool refused(const std::string& property, Op op, const std::string& kind, OfxStatus& status) const;
  // Counts the call against a refusal of the nth call of its kind.
  bool callRefused(const std::string& call, OfxStatus& status);

  std::vector<MessageRecord> messages() const;
  void clearMessages();
  ThreadCounters& threadCalls() { return threadCalls_; }
  // Images handed out and not yet released.
  int liveImages() const { return liveImages_.load(); }
  // What the host keeps of its own after render actions (keptPerRender):
  // the bytes asked for, and the blocks given back.
  std::size_t keptBytes() const;
  void releaseKept();
  // Internal: called by a render action once the plug-in has answered.
  void keepAfterRender();

  double currentTime = 0.0;
  // The render scale that instance-changed actions carry.
  OfxPointD changeRenderScale{1.0, 1.0};
  // Alters a value the plug-in sets as it is stored (rounds it to float, as
  // a host keeping single precision would, say); the call log keeps the
  // value as the plug-in sent it. Empty: values are stored as sent.
  std::function<void(const Param& param, std::vector<double>& value)> alterStored;
  // Told of every suite call a test can refuse ("paramGetValueAtTime",
  // "clipGetImage", "setPersistentMessage", ...), on the plug-in's calling
  // thread, before the call is answered. Set or cleared only while the
  // plug-in runs no action.
  std::function<void(const std::string& call)> onCall;

  // Internal: used by the suites.
  const void* fetchSuite(const std::string& name, int version);
  void recordMessage(MessageRecord record);
  std::atomic<int> liveImages_{0};
  std::atomic<int> liveMemory_{0};

 private:
  HostOptions options_;
  std::unique_ptr<PropertySet> props_;
  OfxHost ofxHost_{};
  OfxMultiThreadSuiteV1 threadSuite_{};
  OfxMessageSuiteV2 messageSuiteV2_{};
  ThreadCounters threadCalls_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  struct Refusal {
    std::string property;
    Op op;
    std::string kind;
    OfxStatus status;
  };
  std::vector<Refusal> refusals_;
  struct CallRefusal {
    OfxStatus status;
    int nth;       // 0: every call
    int seen = 0;  // calls of the kind since the refusal was set
  };
  std::map<std::string, CallRefusal> callRefusals_;
  mutable std::mutex mutex_;
  std::vector<MessageRecord> messages_;
  mutable std::mutex keptMutex_;
  std::vector<std::unique_ptr<unsigned char[]>> kept_;
  std::size_t keptBytes_ = 0;
};

// One plug-in of a binary as the host drives it.
class Plugin {
 public:
  Plugin(Host* host, OfxPlugin* record);
  const OfxPlugin& record() const { return *record_; }
  Host& host() { return *host_; }

  OfxStatus action(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs);
  OfxStatus load();
  OfxStatus unload();
  // Each describe gets a fresh descriptor, kept until the next one.
  OfxStatus describe();
  OfxStatus describeInContext(const std::string& context);
  Effect& descriptor() { return *descriptor_; }
  // The descriptor of a context (null when it was not described).
  Effect* contextDescriptor(const std::string& context);

  // Creates an instance from the context's descriptor (describing the
  // context first when needed); `status` receives the action's answer and
  // the result is null when it failed.
  std::unique_ptr<Instance> createInstance(const std::string& context, OfxStatus* status = nullptr);

 private:
  Host* host_;
  OfxPlugin* record_;
  std::unique_ptr<Effect> descriptor_;
  std::map<std::string, std::unique_ptr<Effect>> contexts_;
};

class Instance : public Effect {
 public:
  Instance(Plugin* plugin, Host* host, Effect& contextDescriptor, const std::string& context);
  ~Instance() override;  // destroys the plug-in's instance if still alive

  Plugin& plugin() { return *plugin_; }
  Param& param(const std::string& name);  // throws std::out_of_range
  OfxStatus destroy();
  bool destroyed() const { return destroyed_; }

  // Render and identity actions over `window` at `time`.
  OfxStatus render(const OfxRectI& window, double time = 0.0, OfxPointD scale = {1.0, 1.0});
  // ReplyDefault: render. OK: `clip` and `identityTime` say what to pass on.
  OfxStatus isIdentity(const OfxRectI& window, double time, std::string* clip = nullptr,
                       double* identityTime = nullptr);

  // A user's edit: sets the value (at the host's current time) and sends the
  // instance-changed action with the reason "user edited".
  OfxStatus userEdit(const std::string& param, const std::vector<double>& value);
  // A change of a clip's connection or images, as the host reports it.
  OfxStatus clipChanged(const std::string& clip);
  // The instance-changed action (inside begin/end) for a parameter or clip.
  OfxStatus sendChanged(const std::string& type, const std::string& name, const std::string& reason, double time);

  std::vector<ParamCall> paramLog() const;
  void clearParamLog();
  // Clears the parameter log and the plug-in's calls kept by the instance's,
  // its parameters' and its clips' property sets: a long run of frames
  // measured for memory keeps no log growing with every frame.
  void clearCallLogs();
  void logParamCall(ParamCall call);
  int editDepth = 0;        // begin minus end calls
  int changedDepth = 0;     // nesting of instance-changed actions
  int maxChangedDepth = 0;  // deepest nesting seen
  // The persistent message the plug-in left (kind empty: none).
  MessageRecord persistentMessage;

 private:
  Plugin* plugin_;
  bool destroyed_ = false;
  mutable std::mutex logMutex_;
  std::vector<ParamCall> paramLog_;
};

// Text of a status code ("kOfxStatOK", ...).
std::string statusName(OfxStatus status);

}  // namespace qv::host
