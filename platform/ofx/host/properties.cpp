// Property sets of the host harness: typed values, the plug-in's calls and the
// refusals a test asks for.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/ofx/host/host.h"

namespace qv::host {

// Counts the one vector that belongs to the current type; values left in another vector do not
// show. The result is an int so that it compares with signed indices, and a type outside the enum
// gives 0.
int Property::dimension() const {
  switch (type) {
    case PropType::Int:
      return int(ints.size());
    case PropType::Double:
      return int(doubles.size());
    case PropType::String:
      return int(strings.size());
    case PropType::Pointer:
      return int(pointers.size());
  }
  return 0;
}

namespace {

// The table is built once, on the first call, and then shared read-only; C++ makes that
// initialisation thread-safe. Keys are std::string, so a lookup compares text and works with a
// plug-in's own copy of a name. A name absent from the table has no fixed type, and expectedType()
// then leaves it unchecked.
const std::map<std::string, PropType>& knownTypes() {
  static const std::map<std::string, PropType> types = [] {
    std::map<std::string, PropType> t;
    for (const char* name :
         {kOfxImagePropRowBytes, kOfxImageClipPropConnected, kOfxImageEffectPropSupportsTiles,
          kOfxImageEffectPropSupportsMultiResolution, kOfxImageEffectPluginPropHostFrameThreading,
          kOfxImageEffectPluginPropFieldRenderTwiceAlways, kOfxImageEffectPropSupportsMultipleClipPARs,
          kOfxImageEffectPropSupportsMultipleClipDepths, kOfxImageEffectPropTemporalClipAccess,
          kOfxImageClipPropOptional, kOfxImageClipPropIsMask, kOfxImageEffectPluginPropSingleInstance,
          kOfxParamPropSecret, kOfxParamPropEnabled, kOfxParamPropAnimates, kOfxParamPropIsAnimating,
          kOfxParamPropDigits, kOfxParamPropEvaluateOnChange, kOfxParamPropGroupOpen, kOfxParamPropLayoutHint,
          kOfxParamPropLayoutPadWidth, kOfxParamPropPersistant, kOfxParamPropCanUndo,
          kOfxImageEffectPropRenderWindow, kOfxImagePropBounds, kOfxImagePropRegionOfDefinition,
          kOfxImageEffectPropSequentialRenderStatus, kOfxImageEffectPropInteractiveRenderStatus,
          kOfxImageEffectPropRenderQualityDraft, kOfxPropAPIVersion, kOfxPropVersion,
          kOfxImageEffectHostPropIsBackground, kOfxImageEffectPropSupportsOverlays,
          kOfxImageEffectPropSetableFrameRate, kOfxImageEffectPropSetableFielding,
          kOfxImageClipPropContinuousSamples, kOfxPropIsInteractive, kOfxImageClipPropFormat})
      t[name] = PropType::Int;
    for (const char* name :
         {kOfxPropTime, kOfxImageEffectPropFrameRate, kOfxImageEffectInstancePropEffectDuration,
          kOfxImagePropPixelAspectRatio, kOfxImageEffectPropProjectPixelAspectRatio, kOfxParamPropIncrement,
          kOfxImageEffectPropRenderScale, kOfxImageEffectPropProjectSize, kOfxImageEffectPropProjectOffset,
          kOfxImageEffectPropProjectExtent, kOfxImageEffectPropFrameRange, kOfxImageEffectPropUnmappedFrameRange,
          kOfxImageEffectPropUnmappedFrameRate, kOfxImageEffectPropRegionOfDefinition,
          kOfxImageEffectPropRegionOfInterest})
      t[name] = PropType::Double;
    for (const char* name : {kOfxImagePropData, kOfxPropInstanceData}) t[name] = PropType::Pointer;
    for (const char* name :
         {kOfxPropLabel, kOfxPropShortLabel, kOfxPropLongLabel, kOfxPropName, kOfxImageEffectPropContext,
          kOfxImageEffectPropPixelDepth, kOfxImageEffectPropComponents, kOfxImageClipPropUnmappedPixelDepth,
          kOfxImageClipPropUnmappedComponents, kOfxImageEffectPropPreMultiplication, kOfxImageClipPropFieldOrder,
          kOfxImagePropField, kOfxPropChangeReason, kOfxPropType, kOfxParamPropHint, kOfxParamPropParent,
          kOfxParamPropScriptName, kOfxParamPropType, kOfxImageEffectPluginRenderThreadSafety,
          kOfxImageEffectPluginPropGrouping, kOfxPropPluginDescription, kOfxImageEffectPropSupportedContexts,
          kOfxImageEffectPropSupportedPixelDepths, kOfxImageEffectPropSupportedComponents,
          kOfxParamPropChoiceOption, kOfxParamPropPageChild, kOfxImagePropUniqueIdentifier,
          kOfxImageEffectPropFieldToRender, kOfxPropVersionLabel})
      t[name] = PropType::String;
    return t;
  }();
  return types;
}

bool isValueProperty(const std::string& name) {
  return name == kOfxParamPropDefault || name == kOfxParamPropMin || name == kOfxParamPropMax ||
         name == kOfxParamPropDisplayMin || name == kOfxParamPropDisplayMax;
}

// Fifteen significant digits keep short decimals readable in the call log: 0.1 gives "0.1", where
// seventeen would give "0.10000000000000001". The longest finite result, with sign, point and a
// three-digit exponent, is 22 characters and fits the buffer.
std::string number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// Creates the entry when it is missing. An entry without values takes the new type, while one that
// holds values keeps its own here. The caller must hold the mutex, since the returned reference
// points into the map.
Property& slot(std::map<std::string, Property>& props, const std::string& name, PropType type) {
  Property& p = props[name];
  if (p.dimension() == 0) p.type = type;
  return p;
}

}  // namespace

// The host may be null, in which case the plug-in calls below skip the refusal check. The kind is
// handed to Host::refused(), so a refusal can depend on the sort of set as well as on the name.
PropertySet::PropertySet(Host* host, std::string kind) : host_(host), kind_(std::move(kind)) {}

// Returns false, leaving the output untouched, when no type is known for the name, so callers read
// the type only after true. For the value properties the parameter type decides: a default is Int
// on a choice, String on a custom parameter and Double on an RGBA one.
bool PropertySet::expectedType(const std::string& name, PropType& type) const {
  if (isValueProperty(name)) {
    if (paramType_.empty()) return false;
    if (paramType_ == kOfxParamTypeInteger || paramType_ == kOfxParamTypeBoolean ||
        paramType_ == kOfxParamTypeChoice || paramType_ == kOfxParamTypeInteger2D ||
        paramType_ == kOfxParamTypeInteger3D)
      type = PropType::Int;
    else if (paramType_ == kOfxParamTypeString || paramType_ == kOfxParamTypeCustom)
      type = PropType::String;
    else
      type = PropType::Double;
    return true;
  }
  auto it = knownTypes().find(name);
  if (it == knownTypes().end()) return false;
  type = it->second;
  return true;
}

// Host side ------------------------------------------------------------------

void PropertySet::setInt(const std::string& name, int value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = slot(props_, name, PropType::Int);
  p.type = PropType::Int;
  // Grows the list up to the index and fills the gap with zeros: index 2 on an empty property
  // gives 0, 0, value. Plug-in calls are stricter and may append just one past the end.
  if (int(p.ints.size()) <= index) p.ints.resize(index + 1);
  p.ints[index] = value;
}

// Replaces the whole property, so an old longer list or values of another type do not survive. An
// empty vector leaves the property present with dimension 0, which has() still reports as true.
void PropertySet::setInts(const std::string& name, const std::vector<int>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property p;
  p.type = PropType::Int;
  p.ints = values;
  props_[name] = p;
}

void PropertySet::setDouble(const std::string& name, double value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = slot(props_, name, PropType::Double);
  p.type = PropType::Double;
  if (int(p.doubles.size()) <= index) p.doubles.resize(index + 1);
  p.doubles[index] = value;
}

void PropertySet::setDoubles(const std::string& name, const std::vector<double>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property p;
  p.type = PropType::Double;
  p.doubles = values;
  props_[name] = p;
}

void PropertySet::setString(const std::string& name, const std::string& value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = slot(props_, name, PropType::String);
  p.type = PropType::String;
  if (int(p.strings.size()) <= index) p.strings.resize(index + 1);
  p.strings[index] = value;
}

void PropertySet::setStrings(const std::string& name, const std::vector<std::string>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property p;
  p.type = PropType::String;
  p.strings = values;
  props_[name] = p;
}

void PropertySet::setPointer(const std::string& name, void* value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = slot(props_, name, PropType::Pointer);
  p.type = PropType::Pointer;
  if (int(p.pointers.size()) <= index) p.pointers.resize(index + 1);
  p.pointers[index] = value;
}

// Takes away the entry itself, so a plug-in's later read gets kOfxStatErrUnknown. pluginReset()
// instead keeps an empty entry, and a read there ends in kOfxStatErrBadIndex or a type error.
void PropertySet::remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  props_.erase(name);
}

bool PropertySet::has(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return props_.count(name) != 0;
}

int PropertySet::dimension(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  return it == props_.end() ? 0 : it->second.dimension();
}

// The typed getters do no conversion: a missing name, another type or an index past the end throws
// std::out_of_range, so a wrong expectation in a test stops at once.
int PropertySet::getInt(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end() || it->second.type != PropType::Int || index >= int(it->second.ints.size()))
    throw std::out_of_range("no int property " + name);
  return it->second.ints[index];
}

double PropertySet::getDouble(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end() || it->second.type != PropType::Double || index >= int(it->second.doubles.size()))
    throw std::out_of_range("no double property " + name);
  return it->second.doubles[index];
}

std::string PropertySet::getString(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end() || it->second.type != PropType::String || index >= int(it->second.strings.size()))
    throw std::out_of_range("no string property " + name);
  return it->second.strings[index];
}

void* PropertySet::getPointer(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end() || it->second.type != PropType::Pointer || index >= int(it->second.pointers.size()))
    throw std::out_of_range("no pointer property " + name);
  return it->second.pointers[index];
}

std::vector<int> PropertySet::ints(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  return it == props_.end() ? std::vector<int>() : it->second.ints;
}

std::vector<double> PropertySet::doubles(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  return it == props_.end() ? std::vector<double>() : it->second.doubles;
}

std::vector<std::string> PropertySet::strings(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  return it == props_.end() ? std::vector<std::string>() : it->second.strings;
}

// Merges rather than replaces: entries of the same name are overwritten, others stay, and the call
// log is not copied. The source is copied under its own lock first, so the two mutexes are never
// held together; two sets copying from each other cannot deadlock, and copying a set onto itself
// does not lock its mutex twice at once.
void PropertySet::copyFrom(const PropertySet& other) {
  std::map<std::string, Property> copy;
  {
    std::lock_guard<std::mutex> lock(other.mutex_);
    copy = other.props_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : copy) props_[entry.first] = entry.second;
}

std::vector<PropertyCall> PropertySet::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Lists names in the order of their first successful set, without repeats: set A, get B, set C,
// set A gives A, C. Resets count as sets because pluginReset() records them so, and refused calls
// never reach the log.
std::vector<std::string> PropertySet::setOrder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> order;
  for (const PropertyCall& c : calls_)
    if (c.set && std::find(order.begin(), order.end(), c.property) == order.end()) order.push_back(c.property);
  return order;
}

void PropertySet::clearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

// The plug-in's side ------------------------------------------------------------

OfxStatus PropertySet::pluginSet(const char* name, int index, PropType type, const void* value) {
  if (!name || !value) return kOfxStatErrBadHandle;
  OfxStatus refusal = kOfxStatOK;
  // A refusal is looked up before the type and index checks and before the mutex is taken, so it
  // masks those errors and leaves neither a value nor a log entry.
  if (host_ && host_->refused(name, Host::Op::Set, kind_, refusal)) return refusal;
  PropType expected;
  // Known names are held to their type even before they have a value; a name without a known type
  // passes this check with any type.
  if (expectedType(name, expected) && expected != type) return kOfxStatErrValue;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = props_.find(name);
    if (it != props_.end() && it->second.type != type && it->second.dimension() > 0) return kOfxStatErrValue;
    Property& p = props_[name];
    p.type = type;
    // An index may overwrite or extend by one: with two values, 0 and 1 overwrite, 2 appends and 3
    // is refused, so plug-in calls leave no gaps.
    if (index < 0 || index > p.dimension()) return kOfxStatErrBadIndex;
    PropertyCall call{true, name, index, std::string()};
    switch (type) {
      case PropType::Int:
        if (index == int(p.ints.size())) p.ints.push_back(0);
        p.ints[index] = *static_cast<const int*>(value);
        call.value = std::to_string(p.ints[index]);
        break;
      case PropType::Double:
        if (index == int(p.doubles.size())) p.doubles.push_back(0.0);
        p.doubles[index] = *static_cast<const double*>(value);
        call.value = number(p.doubles[index]);
        break;
      case PropType::String: {
        // For strings the value points to a char pointer, as set() in the suite passes its
        // argument's address; the text itself is copied into the property.
        const char* s = *static_cast<const char* const*>(value);
        if (!s) return kOfxStatErrValue;
        if (index == int(p.strings.size())) p.strings.emplace_back();
        p.strings[index] = s;
        call.value = s;
        break;
      }
      case PropType::Pointer:
        if (index == int(p.pointers.size())) p.pointers.push_back(nullptr);
        p.pointers[index] = *static_cast<void* const*>(value);
        call.value = p.pointers[index] ? "pointer" : "null";
        break;
    }
    calls_.push_back(call);
    // The text is copied out so that the callback runs after the lock is released. It may then
    // read or write this same set, which would deadlock on the plain mutex if it were still held.
    text = call.value;
  }
  if (onPluginSet) onPluginSet(name, index, text);
  return kOfxStatOK;
}

OfxStatus PropertySet::pluginGet(const char* name, int index, PropType type, void* value) {
  if (!name || !value) return kOfxStatErrBadHandle;
  OfxStatus refusal = kOfxStatOK;
  if (host_ && host_->refused(name, Host::Op::Get, kind_, refusal)) return refusal;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  const Property& p = it->second;
  if (p.type != type && p.dimension() > 0) return kOfxStatErrValue;
  PropType expected;
  // An empty property has no values to vouch for its type, so the table decides: after a reset of
  // the label, an int read gives kOfxStatErrValue and a string read at 0 gives
  // kOfxStatErrBadIndex.
  if (p.dimension() == 0 && expectedType(name, expected) && expected != type) return kOfxStatErrValue;
  if (index < 0 || index >= p.dimension()) return kOfxStatErrBadIndex;
  switch (type) {
    case PropType::Int:
      *static_cast<int*>(value) = p.ints[index];
      break;
    case PropType::Double:
      *static_cast<double*>(value) = p.doubles[index];
      break;
    case PropType::String:
      // The text stays valid until the property is set again.
      *static_cast<char**>(value) = const_cast<char*>(p.strings[index].c_str());
      break;
    case PropType::Pointer:
      *static_cast<void**>(value) = p.pointers[index];
      break;
  }
  calls_.push_back(PropertyCall{false, name, index, std::string()});
  return kOfxStatOK;
}

OfxStatus PropertySet::pluginReset(const char* name) {
  if (!name) return kOfxStatErrBadHandle;
  OfxStatus refusal = kOfxStatOK;
  if (host_ && host_->refused(name, Host::Op::Set, kind_, refusal)) return refusal;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  // Clears all the value lists while keeping the type and the entry, so the dimension becomes 0.
  const PropType type = it->second.type;
  it->second = Property();
  it->second.type = type;
  // Logged as a set with index -1, which no real set can have since negative indices are refused.
  calls_.push_back(PropertyCall{true, name, -1, "reset"});
  return kOfxStatOK;
}

OfxStatus PropertySet::pluginDimension(const char* name, int* count) {
  if (!name || !count) return kOfxStatErrBadHandle;
  OfxStatus refusal = kOfxStatOK;
  // Asking for the count falls under the refusals for reads, yet is not logged as a read.
  if (host_ && host_->refused(name, Host::Op::Get, kind_, refusal)) return refusal;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  *count = it->second.dimension();
  return kOfxStatOK;
}

}  // namespace qv::host
