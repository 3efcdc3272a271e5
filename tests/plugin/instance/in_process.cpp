#include "tests/plugin/instance/in_process.h"

#include <stdexcept>

#include "ofx/ofxParam.h"
#include "plugin/schema/table.h"

namespace qv::test {

InProcessPlugin::InProcessPlugin(host::HostOptions options)
    : host_(std::move(options)), plugin_(host_.attach(OfxGetPlugin(0))) {
  if (plugin_.load() != kOfxStatOK || plugin_.describe() != kOfxStatOK ||
      plugin_.describeInContext(kOfxImageEffectContextFilter) != kOfxStatOK)
    throw std::runtime_error("the plug-in did not load and describe");
}

InProcessPlugin::~InProcessPlugin() { plugin_.unload(); }

void InProcessPlugin::preset(const std::string& name, double value) {
  host::Param* p = plugin_.contextDescriptor(kOfxImageEffectContextFilter)->params().find(name);
  if (!p) throw std::out_of_range(name);
  if (p->isIntegral())
    p->props().setInt(kOfxParamPropDefault, static_cast<int>(value));
  else
    p->props().setDouble(kOfxParamPropDefault, value);
}

std::unique_ptr<host::Instance> InProcessPlugin::create(OfxStatus* status) {
  return plugin_.createInstance(kOfxImageEffectContextFilter, status);
}

std::set<std::string> shownParams(host::Instance& instance) {
  std::set<std::string> shown;
  for (const auto& p : instance.params().params()) {
    if (p->type() == kOfxParamTypeGroup || p->type() == kOfxParamTypePage) continue;
    if (!p->props().has(kOfxParamPropSecret) || p->props().getInt(kOfxParamPropSecret) == 0) shown.insert(p->name());
  }
  return shown;
}

std::set<std::string> schemaShownParams() {
  std::set<std::string> shown;
  for (const schema::Param& p : schema::params())
    if (p.kind != schema::Kind::Group && p.visibility == schema::Visibility::Shown) shown.insert(p.name);
  return shown;
}

}  // namespace qv::test
