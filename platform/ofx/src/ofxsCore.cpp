// Exceptions, property access and the string mappings of the support layer.
#include <cstring>
#include <new>

#include "ofx/ofxsCore.h"

namespace OFX {

namespace Private {
OfxHost* gHost = nullptr;
const OfxPropertySuiteV1* gPropSuite = nullptr;
const OfxImageEffectSuiteV1* gEffectSuite = nullptr;
const OfxParameterSuiteV1* gParamSuite = nullptr;
const OfxMemorySuiteV1* gMemorySuite = nullptr;
const OfxMultiThreadSuiteV1* gThreadSuite = nullptr;
const OfxMessageSuiteV1* gMessageSuite = nullptr;
const OfxMessageSuiteV2* gMessageSuiteV2 = nullptr;
}  // namespace Private

namespace Exception {
Suite::Suite(OfxStatus status, const std::string& what)
    : status_(status), what_(what.empty() ? "OFX suite error, status " + std::to_string(status) : what) {}
}  // namespace Exception

void throwSuiteStatusException(OfxStatus status) {
  switch (status) {
    case kOfxStatOK:
    case kOfxStatReplyYes:
    case kOfxStatReplyNo:
    case kOfxStatReplyDefault:
      return;
    case kOfxStatErrMemory:
      throw std::bad_alloc();
    default:
      throw Exception::Suite(status);
  }
}

void throwPropertyException(OfxStatus status, const std::string& property) {
  switch (status) {
    case kOfxStatOK:
    case kOfxStatReplyYes:
    case kOfxStatReplyNo:
    case kOfxStatReplyDefault:
      return;
    case kOfxStatErrUnknown:
    case kOfxStatErrUnsupported:
      throw Exception::PropertyUnknownToHost(property);
    case kOfxStatErrMemory:
      throw std::bad_alloc();
    case kOfxStatErrValue:
      throw Exception::PropertyValueIllegalToHost("the host refused the value of " + property);
    default:
      throw Exception::Suite(status, "OFX property " + property + ": status " + std::to_string(status));
  }
}

void throwHostMissingSuiteException(const std::string& suite) {
  throw Exception::HostInadequate("the host has no " + suite);
}

namespace {
const OfxPropertySuiteV1& props() {
  if (!Private::gPropSuite) throwHostMissingSuiteException(kOfxPropertySuite);
  return *Private::gPropSuite;
}

void check(OfxStatus status, const char* property, bool throwOnFailure) {
  if (status != kOfxStatOK && throwOnFailure) throwPropertyException(status, property);
}
}  // namespace

int PropertySet::propGetDimension(const char* property, bool throwOnFailure) const {
  int count = 0;
  OfxStatus status = props().propGetDimension(handle_, property, &count);
  check(status, property, throwOnFailure);
  return status == kOfxStatOK ? count : 0;
}

void PropertySet::propReset(const char* property) { check(props().propReset(handle_, property), property, true); }

void PropertySet::propSetPointer(const char* property, void* value, int index, bool throwOnFailure) {
  check(props().propSetPointer(handle_, property, index, value), property, throwOnFailure);
}

void PropertySet::propSetString(const char* property, const std::string& value, int index, bool throwOnFailure) {
  check(props().propSetString(handle_, property, index, value.c_str()), property, throwOnFailure);
}

void PropertySet::propSetDouble(const char* property, double value, int index, bool throwOnFailure) {
  check(props().propSetDouble(handle_, property, index, value), property, throwOnFailure);
}

void PropertySet::propSetInt(const char* property, int value, int index, bool throwOnFailure) {
  check(props().propSetInt(handle_, property, index, value), property, throwOnFailure);
}

void* PropertySet::propGetPointer(const char* property, int index, bool throwOnFailure) const {
  void* value = nullptr;
  OfxStatus status = props().propGetPointer(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  return status == kOfxStatOK ? value : nullptr;
}

std::string PropertySet::propGetString(const char* property, int index, bool throwOnFailure) const {
  char* value = nullptr;
  OfxStatus status = props().propGetString(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  return status == kOfxStatOK && value ? std::string(value) : std::string();
}

double PropertySet::propGetDouble(const char* property, int index, bool throwOnFailure) const {
  double value = 0.0;
  OfxStatus status = props().propGetDouble(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  return status == kOfxStatOK ? value : 0.0;
}

int PropertySet::propGetInt(const char* property, int index, bool throwOnFailure) const {
  int value = 0;
  OfxStatus status = props().propGetInt(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  return status == kOfxStatOK ? value : 0;
}

// ------------------------------------------------------------------ mappings

namespace {
template <class E, std::size_t N>
E lookup(const char* const (&names)[N], const std::string& s, E fallback) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] && s == names[i]) return static_cast<E>(i);
  return fallback;
}

template <std::size_t N>
const char* name(const char* const (&names)[N], int e) {
  return e >= 0 && std::size_t(e) < N && names[e] ? names[e] : "";
}

const char* const kBitDepths[] = {kOfxBitDepthNone, kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf,
                                  kOfxBitDepthFloat, nullptr};
const char* const kComponents[] = {kOfxImageComponentNone, kOfxImageComponentRGBA, kOfxImageComponentRGB,
                                   kOfxImageComponentAlpha, nullptr};
const char* const kPremults[] = {kOfxImageOpaque, kOfxImagePreMultiplied, kOfxImageUnPreMultiplied};
const char* const kFields[] = {kOfxImageFieldNone,  kOfxImageFieldBoth,   kOfxImageFieldLower,
                               kOfxImageFieldUpper, kOfxImageFieldSingle, kOfxImageFieldDoubled};
const char* const kContexts[] = {nullptr,
                                 kOfxImageEffectContextGenerator,
                                 kOfxImageEffectContextFilter,
                                 kOfxImageEffectContextTransition,
                                 kOfxImageEffectContextPaint,
                                 kOfxImageEffectContextGeneral,
                                 kOfxImageEffectContextRetimer};
const char* const kMessageTypes[] = {kOfxMessageFatal,   kOfxMessageError, kOfxMessageMessage,
                                     kOfxMessageWarning, kOfxMessageLog,   kOfxMessageQuestion};
const char* const kRenderSafety[] = {kOfxImageEffectRenderUnsafe, kOfxImageEffectRenderInstanceSafe,
                                     kOfxImageEffectRenderFullySafe};
const char* const kChangeReasons[] = {kOfxChangeUserEdited, kOfxChangePluginEdited, kOfxChangeTime};
const char* const kParamTypes[] = {nullptr,
                                   kOfxParamTypeString,
                                   kOfxParamTypeInteger,
                                   kOfxParamTypeInteger2D,
                                   kOfxParamTypeInteger3D,
                                   kOfxParamTypeDouble,
                                   kOfxParamTypeDouble2D,
                                   kOfxParamTypeDouble3D,
                                   kOfxParamTypeRGB,
                                   kOfxParamTypeRGBA,
                                   kOfxParamTypeBoolean,
                                   kOfxParamTypeChoice,
                                   kOfxParamTypeCustom,
                                   kOfxParamTypeGroup,
                                   kOfxParamTypePage,
                                   kOfxParamTypePushButton};
}  // namespace

BitDepthEnum mapBitDepthStringToEnum(const std::string& s) {
  return lookup<BitDepthEnum>(kBitDepths, s, eBitDepthCustom);
}
const char* mapBitDepthEnumToString(BitDepthEnum e) { return name(kBitDepths, e); }
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& s) {
  return lookup<PixelComponentEnum>(kComponents, s, ePixelComponentCustom);
}
const char* mapPixelComponentEnumToString(PixelComponentEnum e) { return name(kComponents, e); }
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& s) {
  return lookup<PreMultiplicationEnum>(kPremults, s, eImageOpaque);
}
const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum e) { return name(kPremults, e); }
FieldEnum mapFieldStringToEnum(const std::string& s) { return lookup<FieldEnum>(kFields, s, eFieldNone); }
const char* mapFieldEnumToString(FieldEnum e) { return name(kFields, e); }
ContextEnum mapContextStringToEnum(const std::string& s) { return lookup<ContextEnum>(kContexts, s, eContextNone); }
const char* mapContextEnumToString(ContextEnum e) { return name(kContexts, e); }
const char* mapMessageTypeEnumToString(Message::MessageTypeEnum e) { return name(kMessageTypes, e); }
const char* mapRenderSafetyEnumToString(RenderSafetyEnum e) { return name(kRenderSafety, e); }
InstanceChangeReason mapInstanceChangedReasonStringToEnum(const std::string& s) {
  return lookup<InstanceChangeReason>(kChangeReasons, s, eChangeUserEdit);
}
ParamTypeEnum mapParamTypeStringToEnum(const std::string& s) {
  return lookup<ParamTypeEnum>(kParamTypes, s, eDummyParam);
}
const char* mapParamTypeEnumToString(ParamTypeEnum e) { return name(kParamTypes, e); }

}  // namespace OFX
