// The suites the host harness gives a plug-in.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "platform/ofx/host/host.h"
#include "platform/ofx/host/suites.h"

namespace qv::host {

namespace {

Host* host() { return Host::current(); }

// With no current host nothing is refused. Callers leave the status uninitialised and read it only
// when this returns true.
bool callRefused(const char* call, OfxStatus& status) {
  Host* h = host();
  return h && h->callRefused(call, status);
}

std::string number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// Makes the text for the parameter log: 1 and 2.5 become "1,2.5", an integral pair "1,2", and an
// empty list an empty string. Integral values arrive as doubles and are cut to whole numbers here.
std::string joined(const std::vector<double>& v, bool integral) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += integral ? std::to_string(long(v[i])) : number(v[i]);
  }
  return s;
}

// ---------------------------------------------------------------- properties

template <class T>
OfxStatus set(OfxPropertySetHandle h, const char* p, int index, PropType type, T value) {
  if (!h) return kOfxStatErrBadHandle;
  // Passes the address of the by-value argument, so pluginSet() sees a pointer to the value: a
  // pointer to int for an int, a pointer to a char pointer for a string.
  return PropertySet::from(h)->pluginSet(p, index, type, &value);
}

// Sets index 0 upwards one at a time and stops at the first failure, so a null string at index 2
// leaves 0 and 1 changed. A count of 0 may come with a null array and answers OK without touching
// the property.
template <class T>
OfxStatus setN(OfxPropertySetHandle h, const char* p, int count, PropType type, const T* values) {
  if (!h || (count > 0 && !values)) return kOfxStatErrBadHandle;
  for (int i = 0; i < count; ++i) {
    T v = values[i];
    const OfxStatus s = PropertySet::from(h)->pluginSet(p, i, type, &v);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}

template <class T>
OfxStatus get(OfxPropertySetHandle h, const char* p, int index, PropType type, T* value) {
  if (!h) return kOfxStatErrBadHandle;
  return PropertySet::from(h)->pluginGet(p, index, type, value);
}

// Writes straight into the caller's array, so on a failure at index 2 the first two elements are
// already filled and the rest are untouched. Asking for more values than the property has ends in
// kOfxStatErrBadIndex.
template <class T>
OfxStatus getN(OfxPropertySetHandle h, const char* p, int count, PropType type, T* values) {
  if (!h || (count > 0 && !values)) return kOfxStatErrBadHandle;
  for (int i = 0; i < count; ++i) {
    const OfxStatus s = PropertySet::from(h)->pluginGet(p, i, type, &values[i]);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}

// The entries are positional and must follow the order of the OFX struct: pointer, string, double,
// int for set, set N, get and get N, then reset and dimension. Lambdas without captures convert to
// the C function pointers it needs.
const OfxPropertySuiteV1 kPropertySuite = {
    [](OfxPropertySetHandle h, const char* p, int i, void* v) { return set(h, p, i, PropType::Pointer, v); },
    [](OfxPropertySetHandle h, const char* p, int i, const char* v) { return set(h, p, i, PropType::String, v); },
    [](OfxPropertySetHandle h, const char* p, int i, double v) { return set(h, p, i, PropType::Double, v); },
    [](OfxPropertySetHandle h, const char* p, int i, int v) { return set(h, p, i, PropType::Int, v); },
    [](OfxPropertySetHandle h, const char* p, int n, void* const* v) { return setN(h, p, n, PropType::Pointer, v); },
    [](OfxPropertySetHandle h, const char* p, int n, const char* const* v) {
      return setN(h, p, n, PropType::String, v);
    },
    [](OfxPropertySetHandle h, const char* p, int n, const double* v) { return setN(h, p, n, PropType::Double, v); },
    [](OfxPropertySetHandle h, const char* p, int n, const int* v) { return setN(h, p, n, PropType::Int, v); },
    [](OfxPropertySetHandle h, const char* p, int i, void** v) { return get(h, p, i, PropType::Pointer, v); },
    [](OfxPropertySetHandle h, const char* p, int i, char** v) { return get(h, p, i, PropType::String, v); },
    [](OfxPropertySetHandle h, const char* p, int i, double* v) { return get(h, p, i, PropType::Double, v); },
    [](OfxPropertySetHandle h, const char* p, int i, int* v) { return get(h, p, i, PropType::Int, v); },
    [](OfxPropertySetHandle h, const char* p, int n, void** v) { return getN(h, p, n, PropType::Pointer, v); },
    [](OfxPropertySetHandle h, const char* p, int n, char** v) { return getN(h, p, n, PropType::String, v); },
    [](OfxPropertySetHandle h, const char* p, int n, double* v) { return getN(h, p, n, PropType::Double, v); },
    [](OfxPropertySetHandle h, const char* p, int n, int* v) { return getN(h, p, n, PropType::Int, v); },
    [](OfxPropertySetHandle h, const char* p) {
      return h ? PropertySet::from(h)->pluginReset(p) : kOfxStatErrBadHandle;
    },
    [](OfxPropertySetHandle h, const char* p, int* n) {
      return h ? PropertySet::from(h)->pluginDimension(p, n) : kOfxStatErrBadHandle;
    },
};

// -------------------------------------------------------------- image effect

// An image handed to the plug-in: its property set and its memory.
struct ImageProps : PropertySet {
  ImageProps(Host* h, std::shared_ptr<HostImage> i) : PropertySet(h, "image"), image(std::move(i)) {}
  // Shares ownership of the pixels, so the data pointer given to the plug-in stays valid until
  // release even if the clip gets another image meanwhile.
  std::shared_ptr<HostImage> image;
};

std::mutex gImagesMutex;
std::set<PropertySet*> gImages;
int gImageSerial = 0;

struct Memory {
  void* data;
  int locks;
};

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* props) {
  if (!h || !props) return kOfxStatErrBadHandle;
  *props = Effect::from(h)->props().handle();
  return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* params) {
  if (!h || !params) return kOfxStatErrBadHandle;
  *params = Effect::from(h)->params().handle();
  return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* props) {
  if (!h || !name || !props) return kOfxStatErrBadHandle;
  OfxStatus refusal;
  if (callRefused("clipDefine", refusal)) return refusal;
  Effect* effect = Effect::from(h);
  // Clips may be defined on a descriptor, not on an instance. Defining a name twice gives back the
  // first clip's properties, where paramDefine() answers kOfxStatErrExists.
  if (effect->instance()) return kOfxStatErrBadHandle;
  Clip* clip = effect->clip(name);
  if (!clip) clip = &effect->addClip(name);
  *props = clip->props().handle();
  return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  if (!h || !name || !clip) return kOfxStatErrBadHandle;
  Clip* c = Effect::from(h)->clip(name);
  if (!c) return kOfxStatErrUnknown;
  *clip = c->handle();
  if (props) *props = c->props().handle();
  return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* props) {
  if (!clip || !props) return kOfxStatErrBadHandle;
  *props = Clip::from(clip)->props().handle();
  return kOfxStatOK;
}

// Builds a new property set for the clip's current image and hands its ownership to the plug-in
// until clipReleaseImage(). Time and region are ignored: the whole image comes back whatever was
// asked. A refused call, the clip's own refuseImage status and a clip without image are answered
// in that order, the last with kOfxStatFailed.
OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime /*time*/, const OfxRectD* /*region*/,
                       OfxPropertySetHandle* image) {
  if (!clip || !image) return kOfxStatErrBadHandle;
  OfxStatus refusal;
  if (callRefused("clipGetImage", refusal)) return refusal;
  Clip* c = Clip::from(clip);
  if (c->refuseImage != kOfxStatOK) return c->refuseImage;
  std::shared_ptr<HostImage> pixels = c->image();
  if (!pixels) return kOfxStatFailed;
  auto props = std::make_unique<ImageProps>(host(), pixels);
  const OfxRectI& b = pixels->bounds();
  props->setString(kOfxPropType, kOfxTypeImage);
  props->setPointer(kOfxImagePropData, pixels->data());
  props->setInts(kOfxImagePropBounds, {b.x1, b.y1, b.x2, b.y2});
  props->setInts(kOfxImagePropRegionOfDefinition, {b.x1, b.y1, b.x2, b.y2});
  props->setInt(kOfxImagePropRowBytes, pixels->rowBytes());
  props->setString(kOfxImageEffectPropPixelDepth, pixels->depth());
  props->setString(kOfxImageEffectPropComponents, pixels->components());
  props->setString(kOfxImageEffectPropPreMultiplication,
                   c->props().has(kOfxImageEffectPropPreMultiplication)
                       ? c->props().getString(kOfxImageEffectPropPreMultiplication)
                       : std::string(kOfxImageOpaque));
  props->setDouble(kOfxImagePropPixelAspectRatio, 1.0);
  props->setDoubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  props->setString(kOfxImagePropField, kOfxImageFieldNone);
  {
    std::lock_guard<std::mutex> lock(gImagesMutex);
    props->setString(kOfxImagePropUniqueIdentifier, "image-" + std::to_string(++gImageSerial));
    gImages.insert(props.get());
  }
  ++host()->liveImages_;
  *image = props.release()->handle();
  return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image) {
  if (!image) return kOfxStatErrBadHandle;
  PropertySet* props = PropertySet::from(image);
  {
    std::lock_guard<std::mutex> lock(gImagesMutex);
    // Removing the pointer first, under the lock, decides who may delete: a second release of the
    // same image, or a property set that is not an image, gets kOfxStatErrBadHandle before
    // anything is freed.
    if (!gImages.erase(props)) return kOfxStatErrBadHandle;
  }
  // The registry holds just ImageProps objects, so the cast is valid, and deleting as that type
  // also drops its share of the pixels.
  delete static_cast<ImageProps*>(props);
  --host()->liveImages_;
  return kOfxStatOK;
}

// Takes the first source that exists: a region set on the clip, then the bounds of its image, then
// the project bounds. The last two are whole pixels, widened to double.
OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime, OfxRectD* bounds) {
  if (!clip || !bounds) return kOfxStatErrBadHandle;
  Clip* c = Clip::from(clip);
  if (c->hasRegionOfDefinition) {
    *bounds = c->regionOfDefinition;
    return kOfxStatOK;
  }
  OfxRectI b = host()->options().projectBounds;
  if (c->image()) b = c->image()->bounds();
  *bounds = {double(b.x1), double(b.y1), double(b.x2), double(b.y2)};
  return kOfxStatOK;
}

int abortRender(OfxImageEffectHandle) { return 0; }

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* memory) {
  if (!memory) return kOfxStatErrBadHandle;
  // malloc(0) may return null, which would look like a failure, so one byte is asked for instead.
  void* data = std::malloc(bytes ? bytes : 1);
  if (!data) return kOfxStatErrMemory;
  *memory = reinterpret_cast<OfxImageMemoryHandle>(new Memory{data, 0});
  ++host()->liveMemory_;
  return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle memory) {
  if (!memory) return kOfxStatErrBadHandle;
  Memory* m = reinterpret_cast<Memory*>(memory);
  std::free(m->data);
  delete m;
  --host()->liveMemory_;
  return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle memory, void** data) {
  if (!memory || !data) return kOfxStatErrBadHandle;
  Memory* m = reinterpret_cast<Memory*>(memory);
  ++m->locks;
  *data = m->data;
  return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle memory) {
  if (!memory) return kOfxStatErrBadHandle;
  --reinterpret_cast<Memory*>(memory)->locks;
  return kOfxStatOK;
}

const OfxImageEffectSuiteV1 kImageEffectSuite = {
    getPropertySet, getParamSet,    clipDefine,       clipGetHandle,    clipGetPropertySet,
    clipGetImage,   clipReleaseImage, clipGetRegionOfDefinition, abortRender, imageMemoryAlloc,
    imageMemoryFree, imageMemoryLock, imageMemoryUnlock};

// ---------------------------------------------------------------- parameters

bool knownParamType(const std::string& t) {
  for (const char* k : {kOfxParamTypeInteger, kOfxParamTypeDouble, kOfxParamTypeBoolean, kOfxParamTypeChoice,
                        kOfxParamTypeRGBA, kOfxParamTypeRGB, kOfxParamTypeDouble2D, kOfxParamTypeInteger2D,
                        kOfxParamTypeDouble3D, kOfxParamTypeInteger3D, kOfxParamTypeString, kOfxParamTypeCustom,
                        kOfxParamTypeGroup, kOfxParamTypePage, kOfxParamTypePushButton})
    if (t == k) return true;
  return false;
}

// Works on a descriptor's set alone, and checks in this order: instance, unknown type, duplicate
// name. The parameter is added after all three pass, so a failed definition leaves the set as it
// was.
OfxStatus paramDefine(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
  if (!set || !type || !name) return kOfxStatErrBadHandle;
  OfxStatus refusal;
  if (callRefused("paramDefine", refusal)) return refusal;
  ParamSet* params = ParamSet::from(set);
  if (params->instance()) return kOfxStatErrBadHandle;
  if (!knownParamType(type)) return kOfxStatErrUnknown;
  if (params->find(name)) return kOfxStatErrExists;
  Param& p = params->add(type, name);
  if (props) *props = p.props().handle();
  return kOfxStatOK;
}

OfxStatus paramGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
  if (!set || !name || !param) return kOfxStatErrBadHandle;
  Param* p = ParamSet::from(set)->find(name);
  if (!p) return kOfxStatErrUnknown;
  *param = p->handle();
  if (props) *props = p->props().handle();
  return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle* props) {
  if (!set || !props) return kOfxStatErrBadHandle;
  *props = ParamSet::from(set)->props().handle();
  return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* props) {
  if (!param || !props) return kOfxStatErrBadHandle;
  *props = Param::from(param)->props().handle();
  return kOfxStatOK;
}

// Instance of a parameter handle that holds values, or null.
Instance* instanceOf(Param* p);

// The plug-in must pass one pointer per value, int* for integral types and double* otherwise: a
// parameter of three doubles reads three double*. va_arg cannot check this, so type and count have
// to agree with the parameter. A null pointer stops the loop with the values before it already
// written.
OfxStatus writeValue(Param* p, const std::vector<double>& v, va_list args) {
  if (p->type() == kOfxParamTypeString) {
    char** out = va_arg(args, char**);
    if (!out) return kOfxStatErrBadHandle;
    *out = const_cast<char*>(p->text.c_str());
    return kOfxStatOK;
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (p->isIntegral()) {
      int* out = va_arg(args, int*);
      if (!out) return kOfxStatErrBadHandle;
      *out = int(v[i]);
    } else {
      double* out = va_arg(args, double*);
      if (!out) return kOfxStatErrBadHandle;
      *out = v[i];
    }
  }
  return kOfxStatOK;
}

// Reads as many arguments as the parameter has values. Variadic calls promote bool to int and
// float to double, so int and double are the two types to read; whole numbers are kept as doubles
// from here on.
std::vector<double> readValue(Param* p, va_list args) {
  std::vector<double> v(p->valueCount());
  for (auto& x : v) x = p->isIntegral() ? double(va_arg(args, int)) : va_arg(args, double);
  return v;
}

// Serves both getters; the flag picks the name for refusals, the time and the kind of log entry.
// Refusal and holdsValue() are checked before a variadic argument is read, so the outputs stay
// untouched on those errors.
OfxStatus getValue(Param* p, bool atTime, double time, va_list args) {
  OfxStatus refusal;
  if (callRefused(atTime ? "paramGetValueAtTime" : "paramGetValue", refusal)) return refusal;
  if (!p->holdsValue()) return kOfxStatErrBadHandle;
  const std::vector<double> v = p->value(atTime ? time : host()->currentTime);
  const OfxStatus status = writeValue(p, v, args);
  if (Instance* instance = instanceOf(p))
    instance->logParamCall(ParamCall{atTime ? ParamCall::GetAtTime : ParamCall::Get, p->name(), time,
                                     p->type() == kOfxParamTypeString ? p->text : joined(v, p->isIntegral())});
  return status;
}

// Serves both setters: stores the value, logs the call and, if the host options ask for it,
// reports the change back to the plug-in. Parameters of a descriptor are stored but neither logged
// nor reported.
OfxStatus setValue(Param* p, bool atTime, double time, va_list args) {
  OfxStatus refusal;
  if (callRefused(atTime ? "paramSetValueAtTime" : "paramSetValue", refusal)) return refusal;
  if (!p->holdsValue()) return kOfxStatErrBadHandle;
  std::string text;
  if (p->type() == kOfxParamTypeString) {
    const char* s = va_arg(args, const char*);
    p->text = s ? s : "";
    text = p->text;
  } else {
    const std::vector<double> v = readValue(p, args);
    // The hook may change what is stored, as a host that rounds would, while the log keeps what
    // the plug-in wrote: 0.3 altered to 0.25 is logged as 0.3 and stored as 0.25.
    std::vector<double> stored = v;
    if (host()->alterStored) host()->alterStored(*p, stored);
    // A parameter that already has keys takes a plain set as a key at the current time: with keys
    // at 0 and 10 and the time at 5, setKey() is called for 5. Without keys, a plain set goes to
    // setStatic().
    if (atTime || !p->keys().empty())
      p->setKey(atTime ? time : host()->currentTime, stored);
    else
      p->setStatic(stored);
    text = joined(v, p->isIntegral());
  }
  Instance* instance = instanceOf(p);
  if (!instance) return kOfxStatOK;
  const double when = atTime ? time : host()->currentTime;
  // Logged before the change is reported, so writes the plug-in makes in response come later in
  // the log. At a changedDepth of 16 the report is left out, which bounds a plug-in that answers a
  // report with another write.
  instance->logParamCall(ParamCall{atTime ? ParamCall::SetAtTime : ParamCall::Set, p->name(), when, text});
  // Some hosts report a plug-in's own write back to it at once.
  if (host()->options().deliverPluginEdits && instance->changedDepth < 16)
    instance->sendChanged(kOfxTypeParameter, p->name(), kOfxChangePluginEdited, when);
  return kOfxStatOK;
}

// The null check comes before va_start, so that return needs no va_end. getValue() uses up the
// argument list, and afterwards va_end is the one thing allowed on it. The other three variadic
// value functions follow the same pattern.
OfxStatus paramGetValue(OfxParamHandle param, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, param);
  const OfxStatus s = getValue(Param::from(param), false, 0.0, args);
  va_end(args);
  return s;
}

OfxStatus paramGetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus s = getValue(Param::from(param), true, time, args);
  va_end(args);
  return s;
}

OfxStatus paramGetDerivative(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus paramGetIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }

OfxStatus paramSetValue(OfxParamHandle param, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, param);
  const OfxStatus s = setValue(Param::from(param), false, 0.0, args);
  va_end(args);
  return s;
}

OfxStatus paramSetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus s = setValue(Param::from(param), true, time, args);
  va_end(args);
  return s;
}

OfxStatus paramGetNumKeys(OfxParamHandle param, unsigned int* n) {
  if (!param || !n) return kOfxStatErrBadHandle;
  *n = unsigned(Param::from(param)->keys().size());
  return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle param, unsigned int nth, OfxTime* time) {
  if (!param || !time) return kOfxStatErrBadHandle;
  auto& keys = Param::from(param)->keys();
  if (nth >= keys.size()) return kOfxStatErrBadIndex;
  *time = std::next(keys.begin(), nth)->first;
  return kOfxStatOK;
}

// Walks the keys in time order. A direction of 0 needs an exact match, a negative one the last key
// before the time, a positive one the first key after it. With keys at 0, 10 and 20 and time 10
// that gives index 1, 0 and 2; direction 0 at time 5 gives kOfxStatFailed and leaves the index
// alone.
OfxStatus paramGetKeyIndex(OfxParamHandle param, OfxTime time, int direction, int* index) {
  if (!param || !index) return kOfxStatErrBadHandle;
  auto& keys = Param::from(param)->keys();
  int i = 0, found = -1;
  for (auto& k : keys) {
    if ((direction == 0 && k.first == time) || (direction < 0 && k.first < time)) found = i;
    if (direction > 0 && k.first > time) {
      found = i;
      break;
    }
    ++i;
  }
  if (found < 0) return kOfxStatFailed;
  *index = found;
  return kOfxStatOK;
}

OfxStatus paramDeleteKey(OfxParamHandle param, OfxTime time) {
  if (!param) return kOfxStatErrBadHandle;
  return Param::from(param)->keys().erase(time) ? kOfxStatOK : kOfxStatErrBadIndex;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle param) {
  if (!param) return kOfxStatErrBadHandle;
  Param::from(param)->keys().clear();
  return kOfxStatOK;
}

OfxStatus paramCopy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) { return kOfxStatErrUnsupported; }

OfxStatus paramEditBegin(OfxParamSetHandle set, const char* name) {
  if (!set) return kOfxStatErrBadHandle;
  OfxStatus refusal;
  if (callRefused("paramEditBegin", refusal)) return refusal;
  // On a descriptor's set the call succeeds without effect. A refused call returns above, so it
  // does not change editDepth; begin and end may nest, and balanced calls bring the depth back to
  // its start.
  if (Instance* instance = ParamSet::from(set)->instance()) {
    ++instance->editDepth;
    instance->logParamCall(ParamCall{ParamCall::EditBegin, name ? name : "", 0.0, std::string()});
  }
  return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle set) {
  if (!set) return kOfxStatErrBadHandle;
  OfxStatus refusal;
  if (callRefused("paramEditEnd", refusal)) return refusal;
  if (Instance* instance = ParamSet::from(set)->instance()) {
    --instance->editDepth;
    instance->logParamCall(ParamCall{ParamCall::EditEnd, std::string(), 0.0, std::string()});
  }
  return kOfxStatOK;
}

const OfxParameterSuiteV1 kParameterSuite = {
    paramDefine,      paramGetHandle,      paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
    paramGetValueAtTime, paramGetDerivative, paramGetIntegral,    paramSetValue,       paramSetValueAtTime,
    paramGetNumKeys,  paramGetKeyTime,     paramGetKeyIndex,      paramDeleteKey,      paramDeleteAllKeys,
    paramCopy,        paramEditBegin,      paramEditEnd};

// -------------------------------------------------------------------- memory

OfxStatus memoryAlloc(void*, size_t bytes, void** data) {
  if (!data) return kOfxStatErrBadHandle;
  *data = std::malloc(bytes ? bytes : 1);
  if (!*data) return kOfxStatErrMemory;
  ++host()->liveMemory_;
  return kOfxStatOK;
}

OfxStatus memoryFree(void* data) {
  if (!data) return kOfxStatErrBadHandle;
  std::free(data);
  --host()->liveMemory_;
  return kOfxStatOK;
}

const OfxMemorySuiteV1 kMemorySuite = {memoryAlloc, memoryFree};

// --------------------------------------------------------------- multithread

thread_local unsigned int tIndex = 0;
// Kept per thread, so concurrent workers see their own index and flag. Outside multiThread() they
// are 0 and false.
thread_local bool tSpawned = false;

// Runs the function in the way the host options choose and returns after it has finished for all
// indices. A call from inside a worker gets kOfxStatErrExists, since nesting is not allowed; the
// counter goes up first and so includes failed calls.
OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int n, void* arg) {
  Host* h = host();
  ++h->threadCalls().multiThread;
  if (!func) return kOfxStatFailed;
  if (tSpawned) return kOfxStatErrExists;
  if (n == 0) n = 1;
  // Index and flag are reset after the function because the calling thread also runs work, and it
  // must not count as a worker once multiThread() has returned.
  auto run = [&](unsigned int i, unsigned int max) {
    tIndex = i;
    tSpawned = true;
    func(i, max, arg);
    tIndex = 0;
    tSpawned = false;
  };
  switch (h->options().threads) {
    // Ignores the requested count: the function is told it is thread 0 of 1. Serial instead calls
    // it for 0 to n - 1 in turn on this thread, so n = 3 gives (0,3), (1,3), (2,3).
    case HostOptions::Threads::SingleCall:
      run(0, 1);
      break;
    case HostOptions::Threads::Serial:
      for (unsigned int i = 0; i < n; ++i) run(i, n);
      break;
    case HostOptions::Threads::Spawn: {
      std::vector<std::thread> threads;
      // Starts at 1 because the calling thread takes index 0: n = 4 makes three new threads. The
      // lambda refers to locals of this call, so the joins below must come before it returns.
      for (unsigned int i = 1; i < n; ++i) threads.emplace_back(run, i, n);
      run(0, n);
      for (auto& t : threads) t.join();
      break;
    }
  }
  return kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* n) {
  ++host()->threadCalls().numCPUs;
  if (!n) return kOfxStatFailed;
  *n = host()->options().cpus;
  return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index) {
  ++host()->threadCalls().index;
  if (!index) return kOfxStatFailed;
  *index = tIndex;
  return kOfxStatOK;
}

int multiThreadIsSpawnedThread() {
  ++host()->threadCalls().isSpawned;
  return tSpawned ? 1 : 0;
}

OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) {
  ++host()->threadCalls().mutexCreate;
  if (!mutex) return kOfxStatFailed;
  // Here the plug-in gets OK with a null mutex; the other mutex functions therefore accept null
  // and do nothing but count the call.
  if (host()->options().nullMutexes) {
    *mutex = nullptr;
    return kOfxStatOK;
  }
  // Recursive, so that a lock count of 2 does not block on itself. The creating thread then holds
  // both locks and must itself unlock twice before another thread can enter.
  auto* m = new std::recursive_mutex;
  for (int i = 0; i < lockCount; ++i) m->lock();
  *mutex = reinterpret_cast<OfxMutexHandle>(m);
  return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle mutex) {
  ++host()->threadCalls().mutexDestroy;
  delete reinterpret_cast<std::recursive_mutex*>(mutex);
  return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle mutex) {
  ++host()->threadCalls().mutexLock;
  if (mutex) reinterpret_cast<std::recursive_mutex*>(mutex)->lock();
  return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle mutex) {
  ++host()->threadCalls().mutexUnLock;
  if (mutex) reinterpret_cast<std::recursive_mutex*>(mutex)->unlock();
  return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle mutex) {
  ++host()->threadCalls().mutexTryLock;
  if (!mutex) return kOfxStatOK;
  return reinterpret_cast<std::recursive_mutex*>(mutex)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}

// ------------------------------------------------------------------ messages

std::string format(const char* fmt, va_list args) {
  if (!fmt) return std::string();
  // The first pass measures and uses up its argument list, so it works on a copy and the second
  // pass gets the original. "take %d" with 7 measures 6; the buffer has 7 bytes for the closing
  // zero and is cut back to 6.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  std::string text(std::size_t(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), fmt, args);
  text.resize(std::size_t(n));
  return text;
}

OfxStatus message(void* handle, const char* type, const char* id, const char* fmt, ...) {
  OfxStatus refusal;
  if (callRefused("message", refusal)) return refusal;
  va_list args;
  va_start(args, fmt);
  MessageRecord r{MessageRecord::Message, handle, type ? type : "", id ? id : "", format(fmt, args)};
  va_end(args);
  const bool question = r.type == kOfxMessageQuestion;
  host()->recordMessage(r);
  return question ? host()->options().questionReply : kOfxStatOK;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* fmt, ...) {
  OfxStatus refusal;
  if (callRefused("setPersistentMessage", refusal)) return refusal;
  va_list args;
  va_start(args, fmt);
  MessageRecord r{MessageRecord::Persistent, handle, type ? type : "", id ? id : "", format(fmt, args)};
  va_end(args);
  // The instance keeps its latest persistent message, replacing the one before. With a null handle
  // or a descriptor, the host's record is the one place the message goes.
  if (handle)
    if (Instance* instance = static_cast<Effect*>(handle)->instance()) instance->persistentMessage = r;
  host()->recordMessage(r);
  return kOfxStatOK;
}

OfxStatus clearPersistentMessage(void* handle) {
  MessageRecord r{MessageRecord::ClearPersistent, handle, "", "", ""};
  if (handle)
    if (Instance* instance = static_cast<Effect*>(handle)->instance()) instance->persistentMessage = MessageRecord{};
  host()->recordMessage(r);
  return kOfxStatOK;
}

const OfxMessageSuiteV1 kMessageSuiteV1 = {message};

Instance* instanceOf(Param* p) {
  // A parameter of an instance has an instance property set.
  return p->props().kind() == "param" ? p->owner() : nullptr;
}

}  // namespace

const OfxPropertySuiteV1* propertySuite() { return &kPropertySuite; }
const OfxImageEffectSuiteV1* imageEffectSuite() { return &kImageEffectSuite; }
const OfxParameterSuiteV1* parameterSuite() { return &kParameterSuite; }
const OfxMemorySuiteV1* memorySuite() { return &kMemorySuite; }
const OfxMessageSuiteV1* messageSuiteV1() { return &kMessageSuiteV1; }

// Returns a copy that may be changed freely, where the suites above are shared constants. Names in
// the set become null pointers, so a plug-in can be tried against a host lacking them; names that
// match nothing are ignored.
OfxMultiThreadSuiteV1 multiThreadSuite(const std::set<std::string>& missing) {
  OfxMultiThreadSuiteV1 s{multiThread,  multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread,
                          mutexCreate,  mutexDestroy,       mutexLock,        mutexUnLock,
                          mutexTryLock};
  if (missing.count("multiThread")) s.multiThread = nullptr;
  if (missing.count("multiThreadNumCPUs")) s.multiThreadNumCPUs = nullptr;
  if (missing.count("multiThreadIndex")) s.multiThreadIndex = nullptr;
  if (missing.count("multiThreadIsSpawnedThread")) s.multiThreadIsSpawnedThread = nullptr;
  if (missing.count("mutexCreate")) s.mutexCreate = nullptr;
  if (missing.count("mutexDestroy")) s.mutexDestroy = nullptr;
  if (missing.count("mutexLock")) s.mutexLock = nullptr;
  if (missing.count("mutexUnLock")) s.mutexUnLock = nullptr;
  if (missing.count("mutexTryLock")) s.mutexTryLock = nullptr;
  return s;
}

// With false the struct still has the version 2 layout, but its two persistent entries are null,
// so a plug-in must check them before a call.
OfxMessageSuiteV2 messageSuiteV2(bool persistent) {
  return OfxMessageSuiteV2{message, persistent ? setPersistentMessage : nullptr,
                           persistent ? clearPersistentMessage : nullptr};
}

}  // namespace qv::host
