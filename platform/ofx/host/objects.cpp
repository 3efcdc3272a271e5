// Parameters, parameter sets, clips and effect handles of the host harness.
#include <cfloat>
#include <climits>
#include <stdexcept>

#include "platform/ofx/host/host.h"

namespace qv::host {

// ------------------------------------------------------------------ params

Param::Param(Host* host, Instance* instance, const std::string& type, const std::string& name)
    : host_(host),
      instance_(instance),
      type_(type),
      name_(name),
      props_(host, instance ? "param" : "param descriptor") {
  props_.setParamType(type);
  // A null instance means the parameter is being described; the property set's kind and this type
  // both follow from that.
  props_.setString(kOfxPropType, instance ? kOfxTypeParameterInstance : kOfxTypeParameter);
  props_.setString(kOfxPropName, name);
  props_.setString(kOfxParamPropType, type);
  // The label and script name start out as the parameter's name, so they are usable before a
  // plug-in sets its own.
  props_.setString(kOfxPropLabel, name);
  props_.setString(kOfxParamPropHint, "");
  props_.setString(kOfxParamPropScriptName, name);
  props_.setString(kOfxParamPropParent, "");
  props_.setInt(kOfxParamPropSecret, 0);
  props_.setInt(kOfxParamPropEnabled, 1);
  props_.setInt(kOfxParamPropEvaluateOnChange, 1);
  // The option and page child lists exist from the start, empty, so that a plug-in can append to
  // them.
  if (type == kOfxParamTypeChoice) props_.setStrings(kOfxParamPropChoiceOption, {});
  if (type == kOfxParamTypePage) props_.setStrings(kOfxParamPropPageChild, {});
  if (type == kOfxParamTypeGroup) props_.setInt(kOfxParamPropGroupOpen, 1);
  // Strings, groups, pages and other types without numbers give 0 here and get no default, range
  // or animation properties. valueCount() reads type_, which is already initialised at this point.
  const int n = valueCount();
  if (n > 0) {
    props_.setInt(kOfxParamPropAnimates, 1);
    props_.setInt(kOfxParamPropIsAnimating, 0);
    props_.setInt(kOfxParamPropPersistant, 1);
    // Integers, booleans and choices keep their limits as ints, the rest as doubles. Both start
    // with the widest range the type allows, one entry per value.
    if (isIntegral()) {
      props_.setInts(kOfxParamPropDefault, std::vector<int>(n, 0));
      props_.setInts(kOfxParamPropMin, std::vector<int>(n, INT_MIN));
      props_.setInts(kOfxParamPropMax, std::vector<int>(n, INT_MAX));
      props_.setInts(kOfxParamPropDisplayMin, std::vector<int>(n, INT_MIN));
      props_.setInts(kOfxParamPropDisplayMax, std::vector<int>(n, INT_MAX));
    } else {
      std::vector<double> zero(n, 0.0);
      // An RGBA colour defaults to opaque black, so alpha alone starts at 1.
      if (type == kOfxParamTypeRGBA) zero[3] = 1.0;
      props_.setDoubles(kOfxParamPropDefault, zero);
      props_.setDoubles(kOfxParamPropMin, std::vector<double>(n, -DBL_MAX));
      props_.setDoubles(kOfxParamPropMax, std::vector<double>(n, DBL_MAX));
      props_.setDoubles(kOfxParamPropDisplayMin, std::vector<double>(n, -DBL_MAX));
      props_.setDoubles(kOfxParamPropDisplayMax, std::vector<double>(n, DBL_MAX));
      props_.setInt(kOfxParamPropDigits, 2);
      props_.setDouble(kOfxParamPropIncrement, 1.0);
    }
    // The current value starts equal to the default property just set. Its length must stay at
    // valueCount(), since readers take one entry per component.
    static_.assign(n, 0.0);
    if (type == kOfxParamTypeRGBA) static_[3] = 1.0;
  }
}

int Param::valueCount() const {
  if (type_ == kOfxParamTypeDouble || type_ == kOfxParamTypeInteger || type_ == kOfxParamTypeBoolean ||
      type_ == kOfxParamTypeChoice)
    return 1;
  if (type_ == kOfxParamTypeDouble2D || type_ == kOfxParamTypeInteger2D) return 2;
  if (type_ == kOfxParamTypeRGB || type_ == kOfxParamTypeDouble3D || type_ == kOfxParamTypeInteger3D) return 3;
  if (type_ == kOfxParamTypeRGBA) return 4;
  // Zero means the type has no numeric value.
  return 0;
}

bool Param::isIntegral() const {
  return type_ == kOfxParamTypeInteger || type_ == kOfxParamTypeBoolean || type_ == kOfxParamTypeChoice ||
         type_ == kOfxParamTypeInteger2D || type_ == kOfxParamTypeInteger3D;
}

// Without keys this is the static value. Outside the keys the nearest one holds; between two keys
// doubles are interpolated linearly and integral types keep the earlier key's value. With 1 at
// time 0 and 3 at time 10, time 2.5 gives t = 0.25 and the value 1.5, while an integer stays at 1.
std::vector<double> Param::value(double time) const {
  if (keys_.empty()) return static_;
  // The first key at or after the time, or end() when the time is past the last key.
  auto after = keys_.lower_bound(time);
  if (after != keys_.end() && after->first == time) return after->second;
  // Must come before std::prev below, which has no key to step back to from the first one. The map
  // is known not to be empty here, so begin() can be read.
  if (after == keys_.begin()) return after->second;
  auto before = std::prev(after);
  // Past the last key there is nothing to interpolate towards, so `after` must not be dereferenced
  // beyond this line in that case.
  if (after == keys_.end() || isIntegral()) return before->second;
  const double t = (time - before->first) / (after->first - before->first);
  std::vector<double> v(before->second.size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = before->second[i] + t * (after->second[i] - before->second[i]);
  return v;
}

ParamSet::ParamSet(Host* host, Instance* instance, const std::string& kind)
    : host_(host), instance_(instance), props_(host, kind) {}

// Gives null for an unknown name, which callers use to test whether a parameter exists.
Param* ParamSet::find(const std::string& name) {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

// params_ owns the parameters in the order they were added, and byName_ holds plain pointers to
// them. Since the objects live on the heap, pointers and references stay valid while the vector
// grows. Adding a name twice keeps both parameters in the list, but find() then returns the newer
// one.
Param& ParamSet::add(const std::string& type, const std::string& name) {
  params_.push_back(std::make_unique<Param>(host_, instance_, type, name));
  byName_[name] = params_.back().get();
  return *params_.back();
}

// ------------------------------------------------------------------- clips

Clip::Clip(Host* host, Instance* instance, const std::string& name, const std::string& kind)
    : host_(host), instance_(instance), name_(name), props_(host, kind) {
  props_.setString(kOfxPropType, kOfxTypeClip);
  props_.setString(kOfxPropName, name);
  props_.setString(kOfxPropLabel, name);
  // These are settings a plug-in fills in while describing, so the constructor gives them to
  // descriptors alone.
  if (!instance) {
    props_.setStrings(kOfxImageEffectPropSupportedComponents, {});
    props_.setInt(kOfxImageEffectPropTemporalClipAccess, 0);
    props_.setInt(kOfxImageEffectPropSupportsTiles, 1);
    props_.setInt(kOfxImageClipPropOptional, 0);
    props_.setInt(kOfxImageClipPropIsMask, 0);
  }
}

void Clip::setImage(std::shared_ptr<HostImage> image) {
  image_ = std::move(image);
  // A null image drops the old one and stops here, leaving the connected flag and the format
  // properties at their last values.
  if (!image_) return;
  setConnected(true);
  // The clip's format follows the image, so a plug-in that asks the clip sees the same depth and
  // components as in the pixels. Nothing is converted, hence the unmapped values are the same.
  props_.setString(kOfxImageEffectPropPixelDepth, image_->depth());
  props_.setString(kOfxImageEffectPropComponents, image_->components());
  props_.setString(kOfxImageClipPropUnmappedPixelDepth, image_->depth());
  props_.setString(kOfxImageClipPropUnmappedComponents, image_->components());
}

void Clip::setConnected(bool connected) { props_.setInt(kOfxImageClipPropConnected, connected ? 1 : 0); }

// ----------------------------------------------------------------- effects

Effect::Effect(Host* host, Instance* instance, const std::string& kind)
    : host_(host), instance_(instance), props_(host, kind), params_(host, instance, "param set") {
  // Defaults for a descriptor, which the plug-in may overwrite when it describes itself. An effect
  // made for an instance gets none of them here.
  if (!instance) {
    props_.setString(kOfxPropType, kOfxTypeImageEffect);
    props_.setString(kOfxPropLabel, "");
    props_.setString(kOfxImageEffectPluginPropGrouping, "");
    props_.setStrings(kOfxImageEffectPropSupportedContexts, {});
    props_.setStrings(kOfxImageEffectPropSupportedPixelDepths, {});
    props_.setString(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderInstanceSafe);
    props_.setInt(kOfxImageEffectPluginPropSingleInstance, 0);
    props_.setInt(kOfxImageEffectPluginPropHostFrameThreading, 0);
    props_.setInt(kOfxImageEffectPropSupportsMultiResolution, 1);
    props_.setInt(kOfxImageEffectPropSupportsTiles, 1);
    props_.setInt(kOfxImageEffectPropTemporalClipAccess, 0);
    props_.setInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, 1);
    props_.setInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
    props_.setInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
  }
}

// Searches in the order the clips were added, so the first of two clips with the same name is
// returned, or null when there is none.
Clip* Effect::clip(const std::string& name) {
  for (auto& c : clips_)
    if (c->name() == name) return c.get();
  return nullptr;
}

Clip& Effect::addClip(const std::string& name) {
  // Whether this effect is an instance decides the clip's kind. The clip is held by unique_ptr, so
  // the returned reference survives later additions.
  clips_.push_back(std::make_unique<Clip>(host_, instance_, name, instance_ ? "clip" : "clip descriptor"));
  return *clips_.back();
}

// The names come in the order the clips were added.
std::vector<std::string> Effect::clipNames() const {
  std::vector<std::string> names;
  for (auto& c : clips_) names.push_back(c->name());
  return names;
}

}  // namespace qv::host
