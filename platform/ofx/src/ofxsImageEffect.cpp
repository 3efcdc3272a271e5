// Effect descriptors, clips, images and effect instances.
#include <cstddef>
#include <memory>

#include "ofx/ofxsImageEffect.h"

namespace OFX {

namespace {
const OfxImageEffectSuiteV1& effectSuite() {
  if (!Private::gEffectSuite) throwHostMissingSuiteException(kOfxImageEffectSuite);
  return *Private::gEffectSuite;
}

int componentCountOf(PixelComponentEnum c) {
  switch (c) {
    case ePixelComponentRGBA:
      return 4;
    case ePixelComponentRGB:
      return 3;
    case ePixelComponentAlpha:
      return 1;
    default:
      return 0;
  }
}

int bytesOf(BitDepthEnum d) {
  switch (d) {
    case eBitDepthUByte:
      return 1;
    case eBitDepthUShort:
    case eBitDepthHalf:
      return 2;
    case eBitDepthFloat:
      return 4;
    default:
      return 0;
  }
}

Message::MessageReplyEnum replyOf(OfxStatus status) {
  switch (status) {
    case kOfxStatOK:
      return Message::eMessageReplyOK;
    case kOfxStatReplyYes:
      return Message::eMessageReplyYes;
    case kOfxStatReplyNo:
      return Message::eMessageReplyNo;
    default:
      return Message::eMessageReplyFailed;
  }
}
}  // namespace

// ---------------------------------------------------------------- description

ClipDescriptor::ClipDescriptor(const std::string& name, OfxPropertySetHandle props) : name_(name), props_(props) {}

void ClipDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ClipDescriptor::addSupportedComponent(PixelComponentEnum component) {
  addSupportedComponent(std::string(mapPixelComponentEnumToString(component)));
}

void ClipDescriptor::addSupportedComponent(const std::string& component) {
  const int index = props_.propGetDimension(kOfxImageEffectPropSupportedComponents);
  props_.propSetString(kOfxImageEffectPropSupportedComponents, component, index);
}

void ClipDescriptor::setTemporalClipAccess(bool on) {
  props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, on ? 1 : 0);
}
void ClipDescriptor::setOptional(bool on) { props_.propSetInt(kOfxImageClipPropOptional, on ? 1 : 0); }
void ClipDescriptor::setSupportsTiles(bool on) { props_.propSetInt(kOfxImageEffectPropSupportsTiles, on ? 1 : 0); }
void ClipDescriptor::setIsMask(bool on) { props_.propSetInt(kOfxImageClipPropIsMask, on ? 1 : 0); }

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : handle_(handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(effectSuite().getPropertySet(handle, &props));
  props_.propSetHandle(props);
  OfxParamSetHandle params = nullptr;
  throwSuiteStatusException(effectSuite().getParamSet(handle, &params));
  setParamSetHandle(params);
}

ImageEffectDescriptor::~ImageEffectDescriptor() {
  for (auto& entry : clips_) delete entry.second;
}

void ImageEffectDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel) {
  setLabel(label);
  props_.propSetString(kOfxPropShortLabel, shortLabel, false);
  props_.propSetString(kOfxPropLongLabel, longLabel, false);
}

void ImageEffectDescriptor::setPluginGrouping(const std::string& grouping) {
  props_.propSetString(kOfxImageEffectPluginPropGrouping, grouping);
}

void ImageEffectDescriptor::setPluginDescription(const std::string& description, bool throwOnFailure) {
  props_.propSetString(kOfxPropPluginDescription, description, throwOnFailure);
}

void ImageEffectDescriptor::setVersion(const std::vector<int>& version, const std::string& label) {
  for (std::size_t i = 0; i < version.size(); ++i) props_.propSetInt(kOfxPropVersion, version[i], int(i), false);
  props_.propSetString(kOfxPropVersionLabel, label, false);
}

void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
  props_.propSetString(kOfxImageEffectPropSupportedContexts, mapContextEnumToString(context), contexts_++);
}

void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
  props_.propSetString(kOfxImageEffectPropSupportedPixelDepths, mapBitDepthEnumToString(depth), depths_++);
}

void ImageEffectDescriptor::setSingleInstance(bool on) {
  props_.propSetInt(kOfxImageEffectPluginPropSingleInstance, on ? 1 : 0);
}
void ImageEffectDescriptor::setHostFrameThreading(bool on) {
  props_.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, on ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultiResolution(bool on) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultiResolution, on ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsTiles(bool on) {
  props_.propSetInt(kOfxImageEffectPropSupportsTiles, on ? 1 : 0);
}
void ImageEffectDescriptor::setTemporalClipAccess(bool on) {
  props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, on ? 1 : 0);
}
void ImageEffectDescriptor::setRenderTwiceAlways(bool on) {
  props_.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, on ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool on) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, on ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool on) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, on ? 1 : 0);
}
void ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety) {
  props_.propSetString(kOfxImageEffectPluginRenderThreadSafety, mapRenderSafetyEnumToString(safety));
}

ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second;
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(effectSuite().clipDefine(handle_, name.c_str(), &props));
  auto clip = std::make_unique<ClipDescriptor>(name, props);
  ClipDescriptor* raw = clip.get();
  clips_.emplace(name, clip.release());
  return raw;
}

// ------------------------------------------------------------------- images

Image::Image(OfxPropertySetHandle props) : props_(props) {
  data_ = props_.propGetPointer(kOfxImagePropData);
  bounds_ = {props_.propGetInt(kOfxImagePropBounds, 0), props_.propGetInt(kOfxImagePropBounds, 1),
             props_.propGetInt(kOfxImagePropBounds, 2), props_.propGetInt(kOfxImagePropBounds, 3)};
  rod_ = bounds_;
  if (props_.propGetDimension(kOfxImagePropRegionOfDefinition, false) == 4)
    rod_ = {props_.propGetInt(kOfxImagePropRegionOfDefinition, 0), props_.propGetInt(kOfxImagePropRegionOfDefinition, 1),
            props_.propGetInt(kOfxImagePropRegionOfDefinition, 2), props_.propGetInt(kOfxImagePropRegionOfDefinition, 3)};
  rowBytes_ = props_.propGetInt(kOfxImagePropRowBytes);
  depth_ = mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth));
  componentsString_ = props_.propGetString(kOfxImageEffectPropComponents);
  components_ = mapPixelComponentStringToEnum(componentsString_);
  componentCount_ = componentCountOf(components_);
  pixelBytes_ = componentCount_ * bytesOf(depth_);
  premult_ = mapPreMultiplicationStringToEnum(props_.propGetString(kOfxImageEffectPropPreMultiplication, false));
  field_ = mapFieldStringToEnum(props_.propGetString(kOfxImagePropField, false));
  uniqueId_ = props_.propGetString(kOfxImagePropUniqueIdentifier, false);
  const double sx = props_.propGetDouble(kOfxImageEffectPropRenderScale, 0, false);
  const double sy = props_.propGetDouble(kOfxImageEffectPropRenderScale, 1, false);
  if (sx > 0.0 && sy > 0.0) renderScale_ = {sx, sy};
  const double par = props_.propGetDouble(kOfxImagePropPixelAspectRatio, false);
  if (par > 0.0) pixelAspectRatio_ = par;
}

Image::~Image() {
  if (Private::gEffectSuite) Private::gEffectSuite->clipReleaseImage(props_.propSetHandle());
}

void* Image::getPixelAddress(int x, int y) const {
  if (!data_ || x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2) return nullptr;
  return static_cast<char*>(data_) + std::ptrdiff_t(y - bounds_.y1) * rowBytes_ +
         std::ptrdiff_t(x - bounds_.x1) * pixelBytes_;
}

// -------------------------------------------------------------------- clips

Clip::Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : effect_(effect), name_(name), handle_(handle), props_(props) {}

std::string Clip::getLabel() const { return props_.propGetString(kOfxPropLabel, false); }
BitDepthEnum Clip::getPixelDepth() const {
  return mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth));
}
PixelComponentEnum Clip::getPixelComponents() const {
  return mapPixelComponentStringToEnum(getPixelComponentsProperty());
}
std::string Clip::getPixelComponentsProperty() const { return props_.propGetString(kOfxImageEffectPropComponents); }
int Clip::getPixelComponentCount() const { return componentCountOf(getPixelComponents()); }
BitDepthEnum Clip::getUnmappedPixelDepth() const {
  return mapBitDepthStringToEnum(props_.propGetString(kOfxImageClipPropUnmappedPixelDepth));
}
PixelComponentEnum Clip::getUnmappedPixelComponents() const {
  return mapPixelComponentStringToEnum(getUnmappedPixelComponentsProperty());
}
std::string Clip::getUnmappedPixelComponentsProperty() const {
  return props_.propGetString(kOfxImageClipPropUnmappedComponents);
}
PreMultiplicationEnum Clip::getPreMultiplication() const {
  return mapPreMultiplicationStringToEnum(props_.propGetString(kOfxImageEffectPropPreMultiplication));
}
FieldEnum Clip::getFieldOrder() const { return mapFieldStringToEnum(props_.propGetString(kOfxImageClipPropFieldOrder)); }
bool Clip::isConnected() const { return props_.propGetInt(kOfxImageClipPropConnected) != 0; }
bool Clip::hasContinuousSamples() const { return props_.propGetInt(kOfxImageClipPropContinuousSamples) != 0; }
double Clip::getPixelAspectRatio() const { return props_.propGetDouble(kOfxImagePropPixelAspectRatio); }
double Clip::getFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropFrameRate); }
OfxRangeD Clip::getFrameRange() const {
  return {props_.propGetDouble(kOfxImageEffectPropFrameRange, 0), props_.propGetDouble(kOfxImageEffectPropFrameRange, 1)};
}
double Clip::getUnmappedFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropUnmappedFrameRate); }
OfxRangeD Clip::getUnmappedFrameRange() const {
  return {props_.propGetDouble(kOfxImageEffectPropUnmappedFrameRange, 0),
          props_.propGetDouble(kOfxImageEffectPropUnmappedFrameRange, 1)};
}

OfxRectI Clip::getFormat() const {
  return {props_.propGetInt(kOfxImageClipPropFormat, 0, false), props_.propGetInt(kOfxImageClipPropFormat, 1, false),
          props_.propGetInt(kOfxImageClipPropFormat, 2, false), props_.propGetInt(kOfxImageClipPropFormat, 3, false)};
}

OfxRectD Clip::getRegionOfDefinition(double t) const {
  OfxRectD rod{0, 0, 0, 0};
  throwSuiteStatusException(effectSuite().clipGetRegionOfDefinition(handle_, t, &rod));
  return rod;
}

namespace {
Image* fetch(OfxImageClipHandle clip, double t, const OfxRectD* region) {
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = effectSuite().clipGetImage(clip, t, region, &props);
  if (status == kOfxStatFailed) return nullptr;
  throwSuiteStatusException(status);
  if (!props) return nullptr;
  try {
    return new Image(props);
  } catch (...) {
    effectSuite().clipReleaseImage(props);
    throw;
  }
}
}  // namespace

Image* Clip::fetchImage(double t) { return fetch(handle_, t, nullptr); }
Image* Clip::fetchImage(double t, const OfxRectD& region) { return fetch(handle_, t, &region); }

// ---------------------------------------------------------------- instances

ImageEffect::ImageEffect(OfxImageEffectHandle handle) : handle_(handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(effectSuite().getPropertySet(handle, &props));
  props_.propSetHandle(props);
  OfxParamSetHandle params = nullptr;
  throwSuiteStatusException(effectSuite().getParamSet(handle, &params));
  setParamSetHandle(params);
  context_ = mapContextStringToEnum(props_.propGetString(kOfxImageEffectPropContext, false));
  props_.propSetPointer(kOfxPropInstanceData, this);
}

ImageEffect::~ImageEffect() {
  for (auto& entry : clips_) delete entry.second;
  // The host's handle outlives a failed construction: leave no pointer to
  // this object behind.
  try {
    if (Private::gPropSuite) props_.propSetPointer(kOfxPropInstanceData, nullptr, false);
  } catch (...) {
  }
}

OfxPointD ImageEffect::getProjectSize() const {
  return {props_.propGetDouble(kOfxImageEffectPropProjectSize, 0, false),
          props_.propGetDouble(kOfxImageEffectPropProjectSize, 1, false)};
}
OfxPointD ImageEffect::getProjectOffset() const {
  return {props_.propGetDouble(kOfxImageEffectPropProjectOffset, 0, false),
          props_.propGetDouble(kOfxImageEffectPropProjectOffset, 1, false)};
}
OfxPointD ImageEffect::getProjectExtent() const {
  return {props_.propGetDouble(kOfxImageEffectPropProjectExtent, 0, false),
          props_.propGetDouble(kOfxImageEffectPropProjectExtent, 1, false)};
}
double ImageEffect::getProjectPixelAspectRatio() const {
  return props_.propGetDouble(kOfxImageEffectPropProjectPixelAspectRatio, false);
}
double ImageEffect::getEffectDuration() const {
  return props_.propGetDouble(kOfxImageEffectInstancePropEffectDuration, false);
}
double ImageEffect::getFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropFrameRate, false); }
bool ImageEffect::abort() const { return effectSuite().abort(handle_) != 0; }

Clip* ImageEffect::fetchClip(const std::string& name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second;
  OfxImageClipHandle clip = nullptr;
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(effectSuite().clipGetHandle(handle_, name.c_str(), &clip, &props));
  auto object = std::make_unique<Clip>(this, name, clip, props);
  Clip* raw = object.get();
  clips_.emplace(name, object.release());
  return raw;
}

Message::MessageReplyEnum ImageEffect::sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                                   const std::string& message) {
  const OfxMessageSuiteV1* suite = Private::gMessageSuite;
  if (!suite || !suite->message) return Message::eMessageReplyFailed;
  return replyOf(suite->message(handle_, mapMessageTypeEnumToString(type), id.c_str(), "%s", message.c_str()));
}

Message::MessageReplyEnum ImageEffect::setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                            const std::string& message) {
  const OfxMessageSuiteV2* suite = Private::gMessageSuiteV2;
  if (!suite || !suite->setPersistentMessage) return Message::eMessageReplyFailed;
  return replyOf(
      suite->setPersistentMessage(handle_, mapMessageTypeEnumToString(type), id.c_str(), "%s", message.c_str()));
}

Message::MessageReplyEnum ImageEffect::clearPersistentMessage() {
  const OfxMessageSuiteV2* suite = Private::gMessageSuiteV2;
  if (!suite || !suite->clearPersistentMessage) return Message::eMessageReplyFailed;
  return replyOf(suite->clearPersistentMessage(handle_));
}

bool ImageEffect::isIdentity(const IsIdentityArguments&, Clip*&, double&) { return false; }
void ImageEffect::changedParam(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::changedClip(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::beginChanged(InstanceChangeReason) {}
void ImageEffect::endChanged(InstanceChangeReason) {}

}  // namespace OFX
