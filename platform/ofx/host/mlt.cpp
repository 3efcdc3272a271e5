// The plug-in driven frame by frame as MLT's openfx module drives a filter.
#include "platform/ofx/host/mlt.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace qv::host {

namespace {

// A property's text as the parameter's value: a choice's label to its
// option index, numbers as they read.
void applyProperty(Instance& instance, const std::string& name, const std::string& text) {
  Param* p = instance.params().find(name);
  if (!p) throw std::invalid_argument("MltFilter: no parameter " + name);
  if (p->type() == kOfxParamTypeString) {
    p->text = text;
    return;
  }
  if (p->type() == kOfxParamTypeChoice) {
    const std::vector<std::string> options = p->props().strings(kOfxParamPropChoiceOption);
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i] == text) {
        p->setStatic({double(i)});
        return;
      }
    throw std::invalid_argument("MltFilter: " + name + " has no option \"" + text + "\"");
  }
  std::vector<double> values;
  std::istringstream in(text);
  for (double v; in >> v;) values.push_back(v);
  if (!in.eof() || int(values.size()) != p->valueCount())
    throw std::invalid_argument("MltFilter: \"" + text + "\" is no value of " + name);
  p->setStatic(values);
}

// A float image of the frame stored top row first.
std::shared_ptr<HostImage> topDown(const OfxRectI& frame, const std::string& components) {
  const int channels = components == kOfxImageComponentRGB ? 3 : 4;
  const int rowBytes = (frame.x2 - frame.x1) * channels * int(sizeof(float));
  return std::make_shared<HostImage>(frame, components, kOfxBitDepthFloat, -rowBytes);
}

}  // namespace

MltFilter::MltFilter(Plugin& plugin, OfxRectI frame, std::string components)
    : plugin_(plugin), frame_(frame), components_(std::move(components)) {}

MltFilter::Frame MltFilter::render(double time, const std::function<float(int, int, int)>& source) {
  Frame f;
  if ((f.status = plugin_.load()) != kOfxStatOK) return f;
  if ((f.status = plugin_.describe()) != kOfxStatOK) return f;
  if ((f.status = plugin_.describeInContext(kOfxImageEffectContextFilter)) != kOfxStatOK) return f;
  std::unique_ptr<Instance> instance = plugin_.createInstance(kOfxImageEffectContextFilter, &f.status);
  if (!instance) return f;

  for (const auto& [name, value] : properties_) applyProperty(*instance, name, value);
  auto input = topDown(frame_, components_);
  input->fill(source);
  f.output = topDown(frame_, components_);
  Clip* sourceClip = instance->clip(kOfxImageEffectSimpleSourceClipName);
  sourceClip->setImage(input);
  sourceClip->setConnected(true);
  instance->clip(kOfxImageEffectOutputClipName)->setImage(f.output);

  f.status = instance->render(frame_, time);
  instance->destroy();
  return f;
}

}  // namespace qv::host
