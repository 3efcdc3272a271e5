#pragma once
// The C++ support layer over the OFX C interface: enumerations, the
// exceptions that carry host failures to the action dispatch, typed access
// to property sets and what the plug-in knows of its host.
//
// Errors from the host travel as exceptions; the action dispatch
// (ofxsImageEffect.h) turns them into status codes, so nothing is thrown
// across the C boundary:
//   OFX::Exception::Suite                      its own status
//   OFX::Exception::HostInadequate,
//   OFX::Exception::PropertyUnknownToHost      kOfxStatErrMissingHostFeature
//   std::bad_alloc                             kOfxStatErrMemory
//   anything else                              kOfxStatFailed
#include <exception>
#include <string>
#include <vector>

#include "ofx/ofxCore.h"
#include "ofx/ofxImageEffect.h"
#include "ofx/ofxMemory.h"
#include "ofx/ofxMessage.h"
#include "ofx/ofxMultiThread.h"
#include "ofx/ofxParam.h"
#include "ofx/ofxProperty.h"

namespace OFX {

enum BitDepthEnum { eBitDepthNone, eBitDepthUByte, eBitDepthUShort, eBitDepthHalf, eBitDepthFloat, eBitDepthCustom };

enum PixelComponentEnum {
  ePixelComponentNone,
  ePixelComponentRGBA,
  ePixelComponentRGB,
  ePixelComponentAlpha,
  ePixelComponentCustom  // a host's own components: see getPixelComponentsProperty
};

enum PreMultiplicationEnum { eImageOpaque, eImagePreMultiplied, eImageUnPreMultiplied };

enum FieldEnum { eFieldNone, eFieldBoth, eFieldLower, eFieldUpper, eFieldSingle, eFieldDoubled };

enum ContextEnum {
  eContextNone,
  eContextGenerator,
  eContextFilter,
  eContextTransition,
  eContextPaint,
  eContextGeneral,
  eContextRetimer
};

enum RenderSafetyEnum { eRenderUnsafe, eRenderInstanceSafe, eRenderFullySafe };

enum InstanceChangeReason { eChangeUserEdit, eChangePluginEdit, eChangeTime };

enum LayoutHintEnum {
  eLayoutHintNormal = kOfxParamPropLayoutHintNormal,
  eLayoutHintDivider = kOfxParamPropLayoutHintDivider,
  eLayoutHintNoNewLine = kOfxParamPropLayoutHintNoNewLine
};

enum ParamTypeEnum {
  eDummyParam,
  eStringParam,
  eIntParam,
  eInt2DParam,
  eInt3DParam,
  eDoubleParam,
  eDouble2DParam,
  eDouble3DParam,
  eRGBParam,
  eRGBAParam,
  eBooleanParam,
  eChoiceParam,
  eCustomParam,
  eGroupParam,
  ePageParam,
  ePushButtonParam
};

namespace Message {
enum MessageTypeEnum { eMessageFatal, eMessageError, eMessageMessage, eMessageWarning, eMessageLog, eMessageQuestion };
enum MessageReplyEnum { eMessageReplyOK, eMessageReplyYes, eMessageReplyNo, eMessageReplyFailed };
}  // namespace Message

namespace Exception {

// A suite call failed; status() is what the action returns.
class Suite : public std::exception {
 public:
  explicit Suite(OfxStatus status, const std::string& what = std::string());
  OfxStatus status() const { return status_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  OfxStatus status_;
  std::string what_;
};

// The host lacks something the plug-in needs (a suite, a function).
class HostInadequate : public std::exception {
 public:
  explicit HostInadequate(const std::string& what) : what_(what) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

// The host does not know a property (it answered kOfxStatErrUnknown or
// kOfxStatErrUnsupported).
class PropertyUnknownToHost : public std::exception {
 public:
  explicit PropertyUnknownToHost(const std::string& property) : what_(property) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

// The host refused a property value (kOfxStatErrValue).
class PropertyValueIllegalToHost : public std::exception {
 public:
  explicit PropertyValueIllegalToHost(const std::string& property) : what_(property) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

// A clip or parameter was fetched as a kind it is not.
class TypeRequest : public std::exception {
 public:
  explicit TypeRequest(const std::string& what) : what_(what) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

}  // namespace Exception

// Throws for a failed suite call: std::bad_alloc for kOfxStatErrMemory,
// Exception::Suite for any other status but OK and the three replies.
void throwSuiteStatusException(OfxStatus status);
// Throws for a failed property call, after the rules above.
void throwPropertyException(OfxStatus status, const std::string& property);
[[noreturn]] void throwHostMissingSuiteException(const std::string& suite);

// Typed access to one property set. Every call raises an exception when the
// host refuses it, unless throwOnFailure is false; a failed get then answers
// an empty value (0, "", null).
class PropertySet {
 public:
  explicit PropertySet(OfxPropertySetHandle handle = nullptr) : handle_(handle) {}
  void propSetHandle(OfxPropertySetHandle handle) { handle_ = handle; }
  OfxPropertySetHandle propSetHandle() const { return handle_; }

  int propGetDimension(const char* property, bool throwOnFailure = true) const;
  void propReset(const char* property);

  void propSetPointer(const char* property, void* value, int index, bool throwOnFailure = true);
  void propSetString(const char* property, const std::string& value, int index, bool throwOnFailure = true);
  void propSetDouble(const char* property, double value, int index, bool throwOnFailure = true);
  void propSetInt(const char* property, int value, int index, bool throwOnFailure = true);
  void propSetPointer(const char* property, void* value, bool throwOnFailure = true) {
    propSetPointer(property, value, 0, throwOnFailure);
  }
  void propSetString(const char* property, const std::string& value, bool throwOnFailure = true) {
    propSetString(property, value, 0, throwOnFailure);
  }
  void propSetDouble(const char* property, double value, bool throwOnFailure = true) {
    propSetDouble(property, value, 0, throwOnFailure);
  }
  void propSetInt(const char* property, int value, bool throwOnFailure = true) {
    propSetInt(property, value, 0, throwOnFailure);
  }

  void* propGetPointer(const char* property, int index, bool throwOnFailure = true) const;
  std::string propGetString(const char* property, int index, bool throwOnFailure = true) const;
  double propGetDouble(const char* property, int index, bool throwOnFailure = true) const;
  int propGetInt(const char* property, int index, bool throwOnFailure = true) const;
  void* propGetPointer(const char* property, bool throwOnFailure = true) const {
    return propGetPointer(property, 0, throwOnFailure);
  }
  std::string propGetString(const char* property, bool throwOnFailure = true) const {
    return propGetString(property, 0, throwOnFailure);
  }
  double propGetDouble(const char* property, bool throwOnFailure = true) const {
    return propGetDouble(property, 0, throwOnFailure);
  }
  int propGetInt(const char* property, bool throwOnFailure = true) const {
    return propGetInt(property, 0, throwOnFailure);
  }

 private:
  OfxPropertySetHandle handle_;
};

// What the plug-in learnt of its host at the first load action. Every
// property is optional: one the host does not answer keeps its default.
struct ImageEffectHostDescription {
  std::string hostName;
  std::string hostLabel;
  std::string versionLabel;
  int versionMajor = 0;
  int versionMinor = 0;
  int versionMicro = 0;
  int apiVersionMajor = 1;
  int apiVersionMinor = 0;
  bool hostIsBackground = false;
  bool supportsOverlays = false;
  bool supportsMultiResolution = false;
  bool supportsTiles = false;
  bool temporalClipAccess = false;
  bool supportsMultipleClipDepths = false;
  bool supportsMultipleClipPARs = false;
  bool supportsSetableFrameRate = false;
  bool supportsSetableFielding = false;
  bool supportsPersistentMessages = false;  // the message suite V2 is there
  std::vector<PixelComponentEnum> supportedComponents;
  std::vector<ContextEnum> supportedContexts;
  std::vector<BitDepthEnum> supportedPixelDepths;
};

// The host seen at the current load; null before the first load action and
// after the last unload.
const ImageEffectHostDescription* getImageEffectHostDescription();

// Conversions between the enumerations and the OFX strings. A string the
// enumeration has no value for maps to its "none" or "custom" value.
BitDepthEnum mapBitDepthStringToEnum(const std::string& s);
const char* mapBitDepthEnumToString(BitDepthEnum e);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& s);
const char* mapPixelComponentEnumToString(PixelComponentEnum e);
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& s);
const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum e);
FieldEnum mapFieldStringToEnum(const std::string& s);
const char* mapFieldEnumToString(FieldEnum e);
ContextEnum mapContextStringToEnum(const std::string& s);
const char* mapContextEnumToString(ContextEnum e);
const char* mapMessageTypeEnumToString(Message::MessageTypeEnum e);
const char* mapRenderSafetyEnumToString(RenderSafetyEnum e);
InstanceChangeReason mapInstanceChangedReasonStringToEnum(const std::string& s);
ParamTypeEnum mapParamTypeStringToEnum(const std::string& s);
const char* mapParamTypeEnumToString(ParamTypeEnum e);

// The suites fetched at the first load action (null before it and after the
// last unload; the optional ones may stay null).
namespace Private {
extern OfxHost* gHost;
extern const OfxPropertySuiteV1* gPropSuite;
extern const OfxImageEffectSuiteV1* gEffectSuite;
extern const OfxParameterSuiteV1* gParamSuite;
extern const OfxMemorySuiteV1* gMemorySuite;
extern const OfxMultiThreadSuiteV1* gThreadSuite;  // the host's, as fetched
extern const OfxMessageSuiteV1* gMessageSuite;
extern const OfxMessageSuiteV2* gMessageSuiteV2;
}  // namespace Private

}  // namespace OFX
