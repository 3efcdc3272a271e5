#include "plugin/schema/describe.h"

#include <string>
#include <unordered_map>

#include "ofx/ofxsCore.h"
#include "ofx/ofxsImageEffect.h"
#include "ofx/ofxsParam.h"
#include "plugin/schema/gpu_choice.h"
#include "plugin/schema/hidden.h"
#include "plugin/schema/table.h"

namespace qv::schema {
namespace {

void setAnimation(OFX::ValueParamDescriptor& d, const Param& p) {
  if (p.animation != Animation::HostDefault) d.setAnimates(p.animation == Animation::On);
}

OFX::ParamDescriptor* define(OFX::ImageEffectDescriptor& desc, const Param& p,
                             const std::vector<GpuOption>& gpuChoice) {
  const auto texts = [&](OFX::ParamDescriptor& d) {
    if (p.label) d.setLabel(p.label);
    if (p.hint) d.setHint(p.hint);
  };
  switch (p.kind) {
    case Kind::Double: {
      OFX::DoubleParamDescriptor* d = desc.defineDoubleParam(p.name);
      texts(*d);
      d->setDefault(p.defaultValue[0]);
      d->setRange(p.min, p.max);
      d->setDisplayRange(p.displayMin, p.displayMax);
      if (p.digits) d->setDigits(p.digits);
      if (p.increment != 0.0) d->setIncrement(p.increment);
      setAnimation(*d, p);
      return d;
    }
    case Kind::Int: {
      OFX::IntParamDescriptor* d = desc.defineIntParam(p.name);
      texts(*d);
      d->setDefault(static_cast<int>(p.defaultValue[0]));
      d->setRange(static_cast<int>(p.min), static_cast<int>(p.max));
      d->setDisplayRange(static_cast<int>(p.displayMin), static_cast<int>(p.displayMax));
      setAnimation(*d, p);
      return d;
    }
    case Kind::Choice: {
      OFX::ChoiceParamDescriptor* d = desc.defineChoiceParam(p.name);
      texts(*d);  // the hint first: the options are added to it
      if (p.options.fromGpuList) {
        for (const GpuOption& o : gpuChoice) d->appendOption(o.label, o.hint, "");
      } else {
        for (std::size_t k = 0; k < p.options.count; ++k)
          d->appendOption(p.options.items[k].label, p.options.items[k].hint, "");
      }
      d->setDefault(static_cast<int>(p.defaultValue[0]));
      setAnimation(*d, p);
      return d;
    }
    case Kind::RGB: {
      OFX::RGBParamDescriptor* d = desc.defineRGBParam(p.name);
      texts(*d);
      d->setDefault(p.defaultValue[0], p.defaultValue[1], p.defaultValue[2]);
      d->setDisplayRange(p.displayMin, p.displayMin, p.displayMin, p.displayMax, p.displayMax,
                         p.displayMax);
      setAnimation(*d, p);
      return d;
    }
    case Kind::Boolean: {
      OFX::BooleanParamDescriptor* d = desc.defineBooleanParam(p.name);
      texts(*d);
      d->setDefault(p.defaultValue[0] != 0.0);
      setAnimation(*d, p);
      if (!p.evaluateOnChange) d->setEvaluateOnChange(false);
      return d;
    }
    case Kind::PushButton: {
      OFX::PushButtonParamDescriptor* d = desc.definePushButtonParam(p.name);
      texts(*d);
      if (p.dividerAfter) d->setLayoutHint(OFX::eLayoutHintDivider);
      return d;
    }
    case Kind::Group: {
      OFX::GroupParamDescriptor* d = desc.defineGroupParam(p.name);
      if (!d) return nullptr;  // an absent group: none of its settings
      texts(*d);
      d->setOpen(p.open);
      return d;
    }
  }
  return nullptr;
}

}  // namespace

Offer offerFor(const OFX::ImageEffectHostDescription* host) {
  if (!host) return Offer::AsModesCall;
  return host->hostIsBackground || host->hostName == "MLT" ? Offer::Everything : Offer::AsModesCall;
}

void describeInContext(OFX::ImageEffectDescriptor& desc, const GpuDeviceInfoList& gpus, Offer offer) {
  OFX::ClipDescriptor* source = desc.defineClip(kSourceClip);
  source->addSupportedComponent(OFX::ePixelComponentRGBA);
  source->addSupportedComponent(OFX::ePixelComponentRGB);
  source->setTemporalClipAccess(false);
  source->setSupportsTiles(false);
  source->setIsMask(false);
  source->setOptional(false);

  OFX::ClipDescriptor* output = desc.defineClip(kOutputClip);
  output->addSupportedComponent(OFX::ePixelComponentRGBA);
  output->addSupportedComponent(OFX::ePixelComponentRGB);
  output->setSupportsTiles(false);

  OFX::PageParamDescriptor* page = desc.definePageParam(kPage);

  const std::vector<GpuOption> gpuChoice = gpuOptions(gpus);
  std::unordered_map<std::string, OFX::GroupParamDescriptor*> groups;
  for (const Param& p : params()) {
    OFX::ParamDescriptor* d = define(desc, p, gpuChoice);
    if (p.kind == Kind::Group) {
      groups[p.name] = static_cast<OFX::GroupParamDescriptor*>(d);
      if (!d) continue;
    }
    if (offer == Offer::AsModesCall || p.internal) {
      if (p.visibility == Visibility::Hidden) setParamDescriptorHidden(d, true);
      if (p.visibility == Visibility::Secret) d->setIsSecret(true);
    }
    if (p.parent) {
      const auto g = groups.find(p.parent);
      if (g != groups.end() && g->second) d->setParent(*g->second);
    }
    if (page) page->addChild(*d);
  }
}

}  // namespace qv::schema
