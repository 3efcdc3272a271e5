// Parameter descriptors and instances over the parameter and property suites.
#include <memory>

#include "ofx/ofxsParam.h"

namespace OFX {

namespace {
const OfxParameterSuiteV1& paramSuite() {
  if (!Private::gParamSuite) throwHostMissingSuiteException(kOfxParameterSuite);
  return *Private::gParamSuite;
}
}  // namespace

// ---------------------------------------------------------------- descriptors

ParamDescriptor::ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props)
    : name_(name), type_(type), props_(props) {}

void ParamDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                const std::string& longLabel) {
  setLabel(label);
  props_.propSetString(kOfxPropShortLabel, shortLabel, false);
  props_.propSetString(kOfxPropLongLabel, longLabel, false);
}

void ParamDescriptor::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint); }

void ParamDescriptor::setScriptName(const std::string& name) {
  props_.propSetString(kOfxParamPropScriptName, name);
}

void ParamDescriptor::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }

void ParamDescriptor::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }

void ParamDescriptor::setParent(const GroupParamDescriptor& group) {
  props_.propSetString(kOfxParamPropParent, group.getName());
}

void ParamDescriptor::setLayoutHint(LayoutHintEnum layoutHint, int padWidth) {
  props_.propSetInt(kOfxParamPropLayoutHint, int(layoutHint));
  if (padWidth > 0) props_.propSetInt(kOfxParamPropLayoutPadWidth, padWidth);
}

void ValueParamDescriptor::setAnimates(bool animates) { props_.propSetInt(kOfxParamPropAnimates, animates ? 1 : 0); }

void ValueParamDescriptor::setIsPersistent(bool persistent) {
  props_.propSetInt(kOfxParamPropPersistant, persistent ? 1 : 0);
}

void ValueParamDescriptor::setEvaluateOnChange(bool evaluate) {
  props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0);
}

void ValueParamDescriptor::setCanUndo(bool canUndo) { props_.propSetInt(kOfxParamPropCanUndo, canUndo ? 1 : 0); }

void DoubleParamDescriptor::setDefault(double v) { props_.propSetDouble(kOfxParamPropDefault, v); }

void DoubleParamDescriptor::setRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropMin, min);
  props_.propSetDouble(kOfxParamPropMax, max);
}

void DoubleParamDescriptor::setDisplayRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropDisplayMin, min);
  props_.propSetDouble(kOfxParamPropDisplayMax, max);
}

void DoubleParamDescriptor::setDigits(int digits) { props_.propSetInt(kOfxParamPropDigits, digits); }

void DoubleParamDescriptor::setIncrement(double increment) {
  props_.propSetDouble(kOfxParamPropIncrement, increment);
}

void IntParamDescriptor::setDefault(int v) { props_.propSetInt(kOfxParamPropDefault, v); }

void IntParamDescriptor::setRange(int min, int max) {
  props_.propSetInt(kOfxParamPropMin, min);
  props_.propSetInt(kOfxParamPropMax, max);
}

void IntParamDescriptor::setDisplayRange(int min, int max) {
  props_.propSetInt(kOfxParamPropDisplayMin, min);
  props_.propSetInt(kOfxParamPropDisplayMax, max);
}

void ChoiceParamDescriptor::setDefault(int v) { props_.propSetInt(kOfxParamPropDefault, v); }

void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& label,
                                         const std::string& /*enumName*/) {
  const int index = props_.propGetDimension(kOfxParamPropChoiceOption);
  props_.propSetString(kOfxParamPropChoiceOption, option, index);
  if (label.empty()) return;
  // The host shows option hints only inside the parameter's hint.
  std::string hint = props_.propGetString(kOfxParamPropHint);
  if (!hint.empty()) {
    hint += '\n';
    if (index == 0) hint += '\n';
  }
  hint += option + ": " + label;
  props_.propSetString(kOfxParamPropHint, hint);
}

int ChoiceParamDescriptor::getNOptions() { return props_.propGetDimension(kOfxParamPropChoiceOption); }

void ChoiceParamDescriptor::resetOptions() { props_.propReset(kOfxParamPropChoiceOption); }

void RGBParamDescriptor::setDefault(double r, double g, double b) {
  props_.propSetDouble(kOfxParamPropDefault, r, 0);
  props_.propSetDouble(kOfxParamPropDefault, g, 1);
  props_.propSetDouble(kOfxParamPropDefault, b, 2);
}

void RGBParamDescriptor::setRange(double rmin, double gmin, double bmin, double rmax, double gmax, double bmax) {
  props_.propSetDouble(kOfxParamPropMin, rmin, 0);
  props_.propSetDouble(kOfxParamPropMin, gmin, 1);
  props_.propSetDouble(kOfxParamPropMin, bmin, 2);
  props_.propSetDouble(kOfxParamPropMax, rmax, 0);
  props_.propSetDouble(kOfxParamPropMax, gmax, 1);
  props_.propSetDouble(kOfxParamPropMax, bmax, 2);
}

void RGBParamDescriptor::setDisplayRange(double rmin, double gmin, double bmin, double rmax, double gmax,
                                         double bmax) {
  props_.propSetDouble(kOfxParamPropDisplayMin, rmin, 0);
  props_.propSetDouble(kOfxParamPropDisplayMin, gmin, 1);
  props_.propSetDouble(kOfxParamPropDisplayMin, bmin, 2);
  props_.propSetDouble(kOfxParamPropDisplayMax, rmax, 0);
  props_.propSetDouble(kOfxParamPropDisplayMax, gmax, 1);
  props_.propSetDouble(kOfxParamPropDisplayMax, bmax, 2);
}

void BooleanParamDescriptor::setDefault(bool v) { props_.propSetInt(kOfxParamPropDefault, v ? 1 : 0); }

void GroupParamDescriptor::setOpen(bool open) { props_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

void PageParamDescriptor::addChild(const ParamDescriptor& child) {
  const int index = props_.propGetDimension(kOfxParamPropPageChild);
  props_.propSetString(kOfxParamPropPageChild, child.getName(), index);
}

ParamSetDescriptor::~ParamSetDescriptor() {
  for (auto& entry : defined_) delete entry.second;
}

template <class D>
D* ParamSetDescriptor::define(const std::string& name, ParamTypeEnum type) {
  auto it = defined_.find(name);
  if (it != defined_.end()) {
    if (it->second->getType() != type)
      throw Exception::TypeRequest("parameter " + name + " was defined as another kind");
    return static_cast<D*>(it->second);
  }
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(
      paramSuite().paramDefine(paramSetHandle_, mapParamTypeEnumToString(type), name.c_str(), &props));
  auto descriptor = std::make_unique<D>(name, props);
  D* raw = descriptor.get();
  defined_.emplace(name, descriptor.release());
  return raw;
}

DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& name) {
  return define<DoubleParamDescriptor>(name, eDoubleParam);
}
IntParamDescriptor* ParamSetDescriptor::defineIntParam(const std::string& name) {
  return define<IntParamDescriptor>(name, eIntParam);
}
ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& name) {
  return define<ChoiceParamDescriptor>(name, eChoiceParam);
}
RGBParamDescriptor* ParamSetDescriptor::defineRGBParam(const std::string& name) {
  return define<RGBParamDescriptor>(name, eRGBParam);
}
BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& name) {
  return define<BooleanParamDescriptor>(name, eBooleanParam);
}
GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& name) {
  return define<GroupParamDescriptor>(name, eGroupParam);
}
PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& name) {
  return define<PageParamDescriptor>(name, ePageParam);
}
PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& name) {
  return define<PushButtonParamDescriptor>(name, ePushButtonParam);
}

ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const {
  auto it = defined_.find(name);
  return it == defined_.end() ? nullptr : it->second;
}

// ------------------------------------------------------------------ instances

Param::Param(const std::string& name, ParamTypeEnum type, OfxParamHandle handle)
    : name_(name), type_(type), handle_(handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(paramSuite().paramGetPropertySet(handle, &props));
  props_.propSetHandle(props);
}

void Param::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }
void Param::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint); }
void Param::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
void Param::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
std::string Param::getLabel() const { return props_.propGetString(kOfxPropLabel); }
std::string Param::getHint() const { return props_.propGetString(kOfxParamPropHint); }
bool Param::getIsSecret() const { return props_.propGetInt(kOfxParamPropSecret) != 0; }
bool Param::getIsEnable() const { return props_.propGetInt(kOfxParamPropEnabled) != 0; }

bool ValueParam::getIsAnimating() const { return props_.propGetInt(kOfxParamPropIsAnimating) != 0; }

unsigned int ValueParam::getNumKeys() const {
  unsigned int n = 0;
  throwSuiteStatusException(paramSuite().paramGetNumKeys(handle_, &n));
  return n;
}

double ValueParam::getKeyTime(unsigned int nthKey) const {
  OfxTime t = 0.0;
  throwSuiteStatusException(paramSuite().paramGetKeyTime(handle_, nthKey, &t));
  return t;
}

void ValueParam::deleteKeyAtTime(double time) { throwSuiteStatusException(paramSuite().paramDeleteKey(handle_, time)); }

void ValueParam::deleteAllKeys() { throwSuiteStatusException(paramSuite().paramDeleteAllKeys(handle_)); }

void ValueParam::setEvaluateOnChange(bool evaluate) {
  props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0);
}

// Double.
void DoubleParam::getValue(double& v) const { throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v)); }
double DoubleParam::getValue() const {
  double v = 0.0;
  getValue(v);
  return v;
}
void DoubleParam::getValueAtTime(double t, double& v) const {
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, t, &v));
}
double DoubleParam::getValueAtTime(double t) const {
  double v = 0.0;
  getValueAtTime(t, v);
  return v;
}
void DoubleParam::setValue(double v) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, v)); }
void DoubleParam::setValueAtTime(double t, double v) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, t, v));
}
double DoubleParam::getDefault() const { return props_.propGetDouble(kOfxParamPropDefault); }
void DoubleParam::getRange(double& min, double& max) const {
  min = props_.propGetDouble(kOfxParamPropMin);
  max = props_.propGetDouble(kOfxParamPropMax);
}
void DoubleParam::getDisplayRange(double& min, double& max) const {
  min = props_.propGetDouble(kOfxParamPropDisplayMin);
  max = props_.propGetDouble(kOfxParamPropDisplayMax);
}

// Int.
void IntParam::getValue(int& v) const { throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v)); }
int IntParam::getValue() const {
  int v = 0;
  getValue(v);
  return v;
}
void IntParam::getValueAtTime(double t, int& v) const {
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, t, &v));
}
int IntParam::getValueAtTime(double t) const {
  int v = 0;
  getValueAtTime(t, v);
  return v;
}
void IntParam::setValue(int v) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, v)); }
void IntParam::setValueAtTime(double t, int v) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, t, v));
}
int IntParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault); }
void IntParam::getRange(int& min, int& max) const {
  min = props_.propGetInt(kOfxParamPropMin);
  max = props_.propGetInt(kOfxParamPropMax);
}
void IntParam::getDisplayRange(int& min, int& max) const {
  min = props_.propGetInt(kOfxParamPropDisplayMin);
  max = props_.propGetInt(kOfxParamPropDisplayMax);
}

// Choice.
void ChoiceParam::getValue(int& v) const { throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v)); }
int ChoiceParam::getValue() const {
  int v = 0;
  getValue(v);
  return v;
}
void ChoiceParam::getValueAtTime(double t, int& v) const {
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, t, &v));
}
int ChoiceParam::getValueAtTime(double t) const {
  int v = 0;
  getValueAtTime(t, v);
  return v;
}
void ChoiceParam::setValue(int v) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, v)); }
void ChoiceParam::setValueAtTime(double t, int v) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, t, v));
}
int ChoiceParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault); }
int ChoiceParam::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption); }
void ChoiceParam::getOption(int index, std::string& option) const {
  option = props_.propGetString(kOfxParamPropChoiceOption, index);
}

// RGB.
void RGBParam::getValue(double& r, double& g, double& b) const {
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &r, &g, &b));
}
RGBValue RGBParam::getValue() const {
  RGBValue v;
  getValue(v.r, v.g, v.b);
  return v;
}
void RGBParam::getValueAtTime(double t, double& r, double& g, double& b) const {
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, t, &r, &g, &b));
}
RGBValue RGBParam::getValueAtTime(double t) const {
  RGBValue v;
  getValueAtTime(t, v.r, v.g, v.b);
  return v;
}
void RGBParam::setValue(double r, double g, double b) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, r, g, b));
}
void RGBParam::setValueAtTime(double t, double r, double g, double b) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, t, r, g, b));
}
void RGBParam::getDefault(double& r, double& g, double& b) const {
  r = props_.propGetDouble(kOfxParamPropDefault, 0);
  g = props_.propGetDouble(kOfxParamPropDefault, 1);
  b = props_.propGetDouble(kOfxParamPropDefault, 2);
}

// Boolean: an int 0 or 1 on the wire.
void BooleanParam::getValue(bool& v) const {
  int i = 0;
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &i));
  v = i != 0;
}
bool BooleanParam::getValue() const {
  bool v = false;
  getValue(v);
  return v;
}
void BooleanParam::getValueAtTime(double t, bool& v) const {
  int i = 0;
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, t, &i));
  v = i != 0;
}
bool BooleanParam::getValueAtTime(double t) const {
  bool v = false;
  getValueAtTime(t, v);
  return v;
}
void BooleanParam::setValue(bool v) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, v ? 1 : 0)); }
void BooleanParam::setValueAtTime(double t, bool v) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, t, v ? 1 : 0));
}
bool BooleanParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault) != 0; }

bool GroupParam::getIsOpen() const { return props_.propGetInt(kOfxParamPropGroupOpen) != 0; }
void GroupParam::setOpen(bool open) { props_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

// ------------------------------------------------------------------ param set

ParamSet::~ParamSet() {
  for (auto& entry : fetched_) delete entry.second;
}

bool ParamSet::paramExists(const std::string& name) const {
  if (fetched_.count(name)) return true;
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  return paramSuite().paramGetHandle(paramSetHandle_, name.c_str(), &handle, &props) == kOfxStatOK;
}

ParamTypeEnum ParamSet::getParamType(const std::string& name) const {
  auto it = fetched_.find(name);
  if (it != fetched_.end()) return it->second->getType();
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(paramSuite().paramGetHandle(paramSetHandle_, name.c_str(), &handle, &props));
  return mapParamTypeStringToEnum(PropertySet(props).propGetString(kOfxParamPropType));
}

template <class P>
P* ParamSet::fetch(const std::string& name, ParamTypeEnum type) {
  auto it = fetched_.find(name);
  if (it != fetched_.end()) {
    if (it->second->getType() != type) throw Exception::TypeRequest("parameter " + name + " is another kind");
    return static_cast<P*>(it->second);
  }
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(paramSuite().paramGetHandle(paramSetHandle_, name.c_str(), &handle, &props));
  if (mapParamTypeStringToEnum(PropertySet(props).propGetString(kOfxParamPropType)) != type)
    throw Exception::TypeRequest("parameter " + name + " is not a " + mapParamTypeEnumToString(type));
  auto param = std::make_unique<P>(name, handle);
  P* raw = param.get();
  fetched_.emplace(name, param.release());
  return raw;
}

DoubleParam* ParamSet::fetchDoubleParam(const std::string& name) { return fetch<DoubleParam>(name, eDoubleParam); }
IntParam* ParamSet::fetchIntParam(const std::string& name) { return fetch<IntParam>(name, eIntParam); }
ChoiceParam* ParamSet::fetchChoiceParam(const std::string& name) { return fetch<ChoiceParam>(name, eChoiceParam); }
RGBParam* ParamSet::fetchRGBParam(const std::string& name) { return fetch<RGBParam>(name, eRGBParam); }
BooleanParam* ParamSet::fetchBooleanParam(const std::string& name) {
  return fetch<BooleanParam>(name, eBooleanParam);
}
GroupParam* ParamSet::fetchGroupParam(const std::string& name) { return fetch<GroupParam>(name, eGroupParam); }
PageParam* ParamSet::fetchPageParam(const std::string& name) { return fetch<PageParam>(name, ePageParam); }
PushButtonParam* ParamSet::fetchPushButtonParam(const std::string& name) {
  return fetch<PushButtonParam>(name, ePushButtonParam);
}

void ParamSet::beginEditBlock(const std::string& name) {
  throwSuiteStatusException(paramSuite().paramEditBegin(paramSetHandle_, name.c_str()));
}

void ParamSet::endEditBlock() { throwSuiteStatusException(paramSuite().paramEditEnd(paramSetHandle_)); }

}  // namespace OFX
