#pragma once
// Image effects: descriptors and clip descriptors for the describe actions,
// instances with their clips and images, the arguments of the actions, the
// plug-in factory and its registration, and the action dispatch behind the
// exported entry points.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ofx/ofxsCore.h"
#include "ofx/ofxsParam.h"

namespace OFX {

class ImageEffect;

// ---------------------------------------------------------------- description

class ClipDescriptor {
 public:
  ClipDescriptor(const std::string& name, OfxPropertySetHandle props);
  const std::string& getName() const { return name_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  // Appends to the clip's supported components, in call order.
  void addSupportedComponent(PixelComponentEnum component);
  void addSupportedComponent(const std::string& component);
  void setTemporalClipAccess(bool on);
  void setOptional(bool on);
  void setSupportsTiles(bool on);
  void setIsMask(bool on);

 private:
  std::string name_;
  PropertySet props_;
};

// The effect descriptor of the describe and describe-in-context actions.
class ImageEffectDescriptor : public ParamSetDescriptor {
 public:
  explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
  ~ImageEffectDescriptor() override;
  OfxImageEffectHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setPluginGrouping(const std::string& grouping);
  // Set without failing when the host does not take it (throwOnFailure false
  // tolerates a refusal).
  void setPluginDescription(const std::string& description, bool throwOnFailure = false);
  // The plug-in's version, most significant number first, and the text a
  // host shows for it. Set without failing when the host does not take them.
  void setVersion(const std::vector<int>& version, const std::string& label);
  void addSupportedContext(ContextEnum context);
  void addSupportedBitDepth(BitDepthEnum depth);
  void setSingleInstance(bool on);
  void setHostFrameThreading(bool on);
  void setSupportsMultiResolution(bool on);
  void setSupportsTiles(bool on);
  void setTemporalClipAccess(bool on);
  void setRenderTwiceAlways(bool on);
  void setSupportsMultipleClipPARs(bool on);
  void setSupportsMultipleClipDepths(bool on);
  void setRenderThreadSafety(RenderSafetyEnum safety);

  ClipDescriptor* defineClip(const std::string& name);

 private:
  OfxImageEffectHandle handle_;
  PropertySet props_;
  int contexts_ = 0;
  int depths_ = 0;
  std::map<std::string, ClipDescriptor*> clips_;
};

// ------------------------------------------------------------ clips and images

// An image fetched from a clip; the destructor releases it to the host.
class Image {
 public:
  explicit Image(OfxPropertySetHandle props);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  PropertySet& getPropertySet() { return props_; }
  void* getPixelData() const { return data_; }
  // Pixel memory bounds: x2 and y2 exclusive.
  const OfxRectI& getBounds() const { return bounds_; }
  const OfxRectI& getRegionOfDefinition() const { return rod_; }
  // Bytes from one row to the next (may be negative).
  int getRowBytes() const { return rowBytes_; }
  BitDepthEnum getPixelDepth() const { return depth_; }
  PixelComponentEnum getPixelComponents() const { return components_; }
  const std::string& getPixelComponentsProperty() const { return componentsString_; }
  int getPixelComponentCount() const { return componentCount_; }
  int getPixelBytes() const { return pixelBytes_; }
  PreMultiplicationEnum getPreMultiplication() const { return premult_; }
  FieldEnum getField() const { return field_; }
  const std::string& getUniqueIdentifier() const { return uniqueId_; }
  OfxPointD getRenderScale() const { return renderScale_; }
  double getPixelAspectRatio() const { return pixelAspectRatio_; }
  // Address of pixel (x, y), or null outside the bounds.
  void* getPixelAddress(int x, int y) const;

 private:
  PropertySet props_;
  void* data_ = nullptr;
  OfxRectI bounds_{0, 0, 0, 0};
  OfxRectI rod_{0, 0, 0, 0};
  int rowBytes_ = 0;
  BitDepthEnum depth_ = eBitDepthNone;
  PixelComponentEnum components_ = ePixelComponentNone;
  std::string componentsString_;
  int componentCount_ = 0;
  int pixelBytes_ = 0;
  PreMultiplicationEnum premult_ = eImageOpaque;
  FieldEnum field_ = eFieldNone;
  std::string uniqueId_;
  OfxPointD renderScale_{1.0, 1.0};
  double pixelAspectRatio_ = 1.0;
};

class Clip {
 public:
  Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props);
  const std::string& getName() const { return name_; }
  OfxImageClipHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }

  std::string getLabel() const;
  BitDepthEnum getPixelDepth() const;
  PixelComponentEnum getPixelComponents() const;
  std::string getPixelComponentsProperty() const;
  int getPixelComponentCount() const;
  BitDepthEnum getUnmappedPixelDepth() const;
  PixelComponentEnum getUnmappedPixelComponents() const;
  std::string getUnmappedPixelComponentsProperty() const;
  PreMultiplicationEnum getPreMultiplication() const;
  FieldEnum getFieldOrder() const;
  bool isConnected() const;
  bool hasContinuousSamples() const;
  double getPixelAspectRatio() const;
  double getFrameRate() const;
  OfxRangeD getFrameRange() const;
  double getUnmappedFrameRate() const;
  OfxRangeD getUnmappedFrameRange() const;
  OfxRectD getRegionOfDefinition(double t) const;
  // The format rectangle; four zeros when the host does not give it.
  OfxRectI getFormat() const;

  // The clip's image at time t, owned by the caller; null when the host has
  // none to give (it answered kOfxStatFailed).
  Image* fetchImage(double t);
  Image* fetchImage(double t, const OfxRectD& region);

 private:
  ImageEffect* effect_;
  std::string name_;
  OfxImageClipHandle handle_;
  mutable PropertySet props_;
};

// ------------------------------------------------------------------- actions

struct RenderArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool renderQualityDraft = false;
};

struct IsIdentityArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
};

struct InstanceChangedArgs {
  InstanceChangeReason reason = eChangeUserEdit;
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
};

// ------------------------------------------------------------------ instances

// One instance of an effect. A plug-in derives from it and overrides the
// actions it handles; the dispatch finds the object again through the
// instance's kOfxPropInstanceData.
class ImageEffect : public ParamSet {
 public:
  explicit ImageEffect(OfxImageEffectHandle handle);
  ~ImageEffect() override;

  OfxImageEffectHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }
  ContextEnum getContext() const { return context_; }
  OfxPointD getProjectSize() const;
  OfxPointD getProjectOffset() const;
  OfxPointD getProjectExtent() const;
  double getProjectPixelAspectRatio() const;
  double getEffectDuration() const;
  double getFrameRate() const;
  // Whether the host wants the current render to stop.
  bool abort() const;

  // Fetched once by name; the effect owns the clip.
  Clip* fetchClip(const std::string& name);

  // Messages go through the host's message suite. A message whose text is
  // the user's goes through a "%s" format. A host without persistent
  // messages drops them (eMessageReplyFailed).
  Message::MessageReplyEnum sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                        const std::string& message);
  Message::MessageReplyEnum setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                 const std::string& message);
  Message::MessageReplyEnum clearPersistentMessage();

  // Actions. render must be given; the others do nothing by default.
  virtual void render(const RenderArguments& args) = 0;
  // true: the output is `identityClip` at `identityTime`, no render needed.
  virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
  virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName);
  virtual void changedClip(const InstanceChangedArgs& args, const std::string& clipName);
  virtual void beginChanged(InstanceChangeReason reason);
  virtual void endChanged(InstanceChangeReason reason);

 private:
  OfxImageEffectHandle handle_;
  PropertySet props_;
  ContextEnum context_ = eContextNone;
  std::map<std::string, Clip*> clips_;
};

// -------------------------------------------------------------------- factory

// One plug-in of the binary: what the host loads, describes and instantiates.
class PluginFactory {
 public:
  virtual ~PluginFactory() = default;
  virtual void load() {}
  virtual void unload() {}
  virtual void describe(ImageEffectDescriptor& desc) = 0;
  virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
  virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;
  virtual const std::string& getID() const = 0;
  virtual const std::string& getUID() const = 0;
  virtual unsigned int getMajorVersion() const = 0;
  virtual unsigned int getMinorVersion() const = 0;
  virtual OfxPluginEntryPoint* getMainEntry() = 0;
};

namespace Private {
// The action dispatch for the plug-in whose unique key is `uid`.
OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid);
// OfxPlugin::setHost of every plug-in record.
void setHost(OfxHost* host);
}  // namespace Private

// Gives each factory class its own C entry point, which hands the actions
// to the dispatch with the factory's unique key.
template <class FACTORY>
class FactoryMainEntryHelper {
 public:
  FactoryMainEntryHelper(const std::string& id, unsigned int major, unsigned int minor) {
    uidStorage() = id + "." + std::to_string(major) + "." + std::to_string(minor);
  }

 protected:
  static const std::string& helperUID() { return uidStorage(); }
  static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
    return Private::mainEntryStr(action, handle, inArgs, outArgs, uidStorage().c_str());
  }

 private:
  // A function-local object: built on first use, so no static
  // initialisation order applies to it.
  static std::string& uidStorage() {
    static std::string uid;
    return uid;
  }
};

template <class FACTORY>
class PluginFactoryHelper : public FactoryMainEntryHelper<FACTORY>, public PluginFactory {
 public:
  PluginFactoryHelper(const std::string& id, unsigned int major, unsigned int minor)
      : FactoryMainEntryHelper<FACTORY>(id, major, minor), id_(id), major_(major), minor_(minor) {}
  const std::string& getID() const override { return id_; }
  const std::string& getUID() const override { return FactoryMainEntryHelper<FACTORY>::helperUID(); }
  unsigned int getMajorVersion() const override { return major_; }
  unsigned int getMinorVersion() const override { return minor_; }
  OfxPluginEntryPoint* getMainEntry() override { return &FactoryMainEntryHelper<FACTORY>::mainEntry; }

 private:
  std::string id_;
  unsigned int major_;
  unsigned int minor_;
};

typedef std::vector<PluginFactory*> PluginFactoryArray;

namespace Plugin {
// The binary's factories, in registration order (the list is created on
// first use, so registration may run from any static initialiser).
PluginFactoryArray& getPluginFactories();
void registerPluginFactory(PluginFactory* factory);
}  // namespace Plugin

// A static object of this class registers a factory when the binary loads.
struct PluginFactoryRegistration {
  explicit PluginFactoryRegistration(PluginFactory& factory) { Plugin::registerPluginFactory(&factory); }
};

}  // namespace OFX
