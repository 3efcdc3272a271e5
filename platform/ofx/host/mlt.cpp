// The plug-in driven frame by frame as MLT's openfx module drives a filter.
#include "platform/ofx/host/mlt.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qv::host {

namespace {

constexpr const char* kMltName = "MLT";

// A parameter without the secret property counts as not secret; asking has() first avoids reading
// a missing property.
bool isSecret(Param& p) { return p.props().has(kOfxParamPropSecret) && p.props().getInt(kOfxParamPropSecret) != 0; }

// Whether MLT makes a filter property of the described parameter.
bool isOffered(Param& p) { return p.holdsValue() && !isSecret(p); }

// Every property names a parameter the description offers.
void checkOffered(Effect& described, const std::map<std::string, std::string>& properties) {
  // Stops at the first bad name in the map's alphabetical order. The three messages tell an
  // unknown name, a parameter without a value and a secret one apart.
  for (const auto& entry : properties) {
    const std::string& name = entry.first;
    Param* p = described.params().find(name);
    if (!p) throw std::invalid_argument("MltFilter: no parameter " + name);
    if (!p->holdsValue()) throw std::invalid_argument("MltFilter: " + name + " holds no value");
    if (isSecret(*p)) throw std::invalid_argument("MltFilter: " + name + " is not offered (described as secret)");
  }
}

// A property's text as the parameter's value: a choice's label to its
// option index, a colour as MLT reads it, numbers as they read.
void applyProperty(Instance& instance, const std::string& name, const std::string& text) {
  Param* p = instance.params().find(name);
  if (!p) throw std::invalid_argument("MltFilter: no parameter " + name);
  // Text goes in unparsed, so blanks and an empty string are kept as they are.
  if (p->type() == kOfxParamTypeString) {
    p->text = text;
    return;
  }
  if (p->type() == kOfxParamTypeChoice) {
    // The label must match exactly. If two options share a label, the first index wins.
    const std::vector<std::string> options = p->props().strings(kOfxParamPropChoiceOption);
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i] == text) {
        p->setStatic({double(i)});
        return;
      }
    throw std::invalid_argument("MltFilter: " + name + " has no option \"" + text + "\"");
  }
  if (p->type() == kOfxParamTypeRGB || p->type() == kOfxParamTypeRGBA) {
    // mltColour gives four values; resizing to the parameter's count drops alpha for an RGB
    // parameter.
    std::vector<double> rgba = mltColour(text);
    rgba.resize(std::size_t(p->valueCount()));
    p->setStatic(rgba);
    return;
  }
  std::vector<double> values;
  std::istringstream in(text);
  for (double v; in >> v;) values.push_back(v);
  // The loop also ends on text that is no number, and then the stream is not at its end. So "1 2"
  // suits a two-value parameter, while "1 x" and "1" are both refused for it.
  if (!in.eof() || int(values.size()) != p->valueCount())
    throw std::invalid_argument("MltFilter: \"" + text + "\" is no value of " + name);
  p->setStatic(values);
}

// A float image of the frame stored top row first.
std::shared_ptr<HostImage> topDown(const OfxRectI& frame, const std::string& components) {
  const int channels = components == kOfxImageComponentRGB ? 3 : 4;
  // Packed float rows, negated for the image: a frame 4 pixels wide in RGBA gives 4 * 4 * 4 = 64,
  // passed as -64.
  const int rowBytes = (frame.x2 - frame.x1) * channels * int(sizeof(float));
  return std::make_shared<HostImage>(frame, components, kOfxBitDepthFloat, -rowBytes);
}

// A value as a property's text: a choice's option label, numbers in their
// shortest exact form, blank-separated.
std::string propertyText(Param& p, const std::vector<double>& value) {
  // The stored index is turned back into its label, the reverse of applyProperty. Both at() calls
  // throw std::out_of_range for an empty value or an index past the options.
  if (p.type() == kOfxParamTypeChoice) return p.props().strings(kOfxParamPropChoiceOption).at(std::size_t(value.at(0)));
  std::string text;
  for (double v : value) {
    char number[32];
    // to_chars writes no terminating zero, so the string is built up to the returned end. Its
    // shortest form of a double fits well within 32 characters, and it ignores the locale. {0.5,
    // 1} becomes "0.5 1".
    const auto end = std::to_chars(number, number + sizeof number, v).ptr;
    text += (text.empty() ? "" : " ") + std::string(number, end);
  }
  return text;
}

}  // namespace

HostOptions mltHostOptions() {
  HostOptions options;
  options.name = kMltName;
  options.label = kMltName;
  options.background = true;
  return options;
}

// The plug-in is held by reference and is unloaded in the destructor, so it must outlive the
// filter.
MltFilter::MltFilter(Plugin& plugin, OfxRectI frame, std::string components)
    : plugin_(plugin), frame_(frame), components_(std::move(components)) {
  const HostOptions& host = plugin_.host().options();
  if (host.name != kMltName || !host.background)
    throw std::invalid_argument("MltFilter: the host must be made with mltHostOptions()");
}

MltFilter::~MltFilter() {
  for (; loads_ > 0; --loads_) plugin_.unload();
}

OfxStatus MltFilter::describe() {
  OfxStatus status = plugin_.load();
  if (status != kOfxStatOK) return status;
  // Counted right after a successful load and before the describe actions, so a plug-in that loads
  // but fails to describe still gets its unload from the destructor.
  ++loads_;
  if ((status = plugin_.describe()) != kOfxStatOK) return status;
  return plugin_.describeInContext(kOfxImageEffectContextFilter);
}

std::set<std::string> MltFilter::offered() {
  // This sends a load of its own, which the destructor balances like those of the rendered frames.
  const OfxStatus status = describe();
  if (status != kOfxStatOK) throw std::runtime_error("MltFilter: describing answered " + statusName(status));
  std::set<std::string> names;
  for (const auto& p : plugin_.contextDescriptor(kOfxImageEffectContextFilter)->params().params())
    if (isOffered(*p)) names.insert(p->name());
  return names;
}

MltFilter::Frame MltFilter::render(double time, const std::function<float(int, int, int)>& source) {
  Frame f;
  // Describing comes first because both the property check and the instance rely on the filter
  // context's descriptor. A failure returns with output still null.
  if ((f.status = describe()) != kOfxStatOK) return f;
  checkOffered(*plugin_.contextDescriptor(kOfxImageEffectContextFilter), properties_);
  std::unique_ptr<Instance> instance = plugin_.createInstance(kOfxImageEffectContextFilter, &f.status);
  if (!instance) return f;

  // Applied in alphabetical order of the names, not in the order of the set() calls.
  for (const auto& [name, value] : properties_) applyProperty(*instance, name, value);
  auto input = topDown(frame_, components_);
  input->fill(source);
  // The output has the same layout as the input and starts with all pixels at 0, so pixels the
  // plug-in leaves unwritten read as transparent black in RGBA.
  f.output = topDown(frame_, components_);
  Clip* sourceClip = instance->clip(kOfxImageEffectSimpleSourceClipName);
  sourceClip->setImage(input);
  sourceClip->setConnected(true);
  instance->clip(kOfxImageEffectOutputClipName)->setImage(f.output);

  // The render status is stored before the destroy action, whose own result does not replace it.
  // The output image outlives the instance through its shared pointer.
  f.status = instance->render(frame_, time);
  instance->destroy();
  return f;
}

std::vector<double> mltColour(const std::string& text) {
  // Packed as 0xrrggbbaa, the layout the branches below also produce.
  constexpr std::pair<const char*, std::uint32_t> kNamed[] = {
      {"red", 0xff0000ffu}, {"green", 0x00ff00ffu}, {"blue", 0x0000ffffu}, {"black", 0x000000ffu}, {"white", 0xffffffffu},
  };
  const auto named = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& n) { return text == n.first; });
  std::uint32_t rgba = 0;
  if (named != std::end(kNamed)) {
    rgba = named->second;
  } else if (!text.empty() && text[0] == '#') {
    const auto rgb = std::uint32_t(std::strtoul(text.c_str() + 1, nullptr, 16));
    // More than seven characters means alpha comes first. "#80ff0000" parses as 0x80ff0000; the
    // shift pushes 80 out at the top and it returns as the low byte, giving 0xff000080, red at
    // alpha 128/255. Shorter text gets an opaque alpha.
    rgba = (rgb << 8) | (text.size() > 7 ? rgb >> 24 : 0xffu);
  } else if (text.compare(0, 2, "0x") == 0) {
    rgba = std::uint32_t(std::strtoul(text.c_str() + 2, nullptr, 16));
  } else {
    // Text without a leading number gives 0. "255" is 0x000000ff, which is opaque black.
    rgba = std::uint32_t(std::strtol(text.c_str(), nullptr, 10));
  }
  return {double((rgba >> 24) & 0xff) / 255.0, double((rgba >> 16) & 0xff) / 255.0, double((rgba >> 8) & 0xff) / 255.0,
          double(rgba & 0xff) / 255.0};
}

MltProperties editForMlt(Instance& instance, const std::vector<std::pair<std::string, std::vector<double>>>& edits) {
  return editForMlt(instance, nullptr, edits);
}

MltProperties editForMlt(Instance& instance, const std::function<void(Instance&)>& first,
                         const std::vector<std::pair<std::string, std::vector<double>>>& edits) {
  std::set<std::string> written;
  // Marks the log's length before anything is sent, so parameters set while the instance was being
  // created are not listed, but those set by `first` are.
  const std::size_t logged = instance.paramLog().size();
  if (first) first(instance);
  for (const auto& [name, value] : edits) {
    const OfxStatus status = instance.userEdit(name, value);
    // The default reply also counts as success: the plug-in simply had no reaction to the change.
    if (status != kOfxStatOK && status != kOfxStatReplyDefault)
      throw std::runtime_error("setting " + name + " failed: " + statusName(status));
    // Added directly, so an edited parameter is listed whether or not the log shows a set call for
    // it.
    written.insert(name);
  }
  const std::vector<ParamCall> log = instance.paramLog();
  // Picks up what the plug-in's own reactions wrote, from the marked position on. Other kinds of
  // calls in the log change no value and are passed over.
  for (std::size_t i = logged; i < log.size(); ++i)
    if (log[i].kind == ParamCall::Set || log[i].kind == ParamCall::SetAtTime) written.insert(log[i].param);

  const double time = instance.plugin().host().currentTime;
  MltProperties properties;
  // Walking the parameter set rather than `written` yields the parameters' own order and lists a
  // parameter once however often it was set.
  for (const auto& p : instance.params().params()) {
    if (!written.count(p->name()) || !p->holdsValue()) continue;
    if (p->type() == kOfxParamTypeRGB || p->type() == kOfxParamTypeRGBA) continue;
    properties.emplace_back(p->name(), p->type() == kOfxParamTypeString ? p->text : propertyText(*p, p->value(time)));
  }
  return properties;
}

}  // namespace qv::host
