/*
 * Creates the plug-in inside the test process, finds its own object behind the host's instance and
 * keeps it as the source the settings are read from. Setters change values on the host's side,
 * readSettings() runs the plug-in's reader on them, and takeReads() drains the host's log of those
 * reads. A snapshot taken at construction lets reset() undo changes between tests.
 */
#include "tests/plugin/settings/live_instance.h"

#include <stdexcept>

#include "ofx/ofxCore.h"
#include "plugin/frame/QuorvelinPluginCUDA.h"
#include "plugin/settings/ReadSettings.h"
#include "tests/plugin/instance/record_fields.h"
#include "tests/plugin/instance/in_process.h"
#include "tests/support/config_folder.h"

namespace qv::test {

LiveInstance::LiveInstance()
    : config_(std::make_unique<ConfigFolder>(0, 3)), plugin_(std::make_unique<InProcessPlugin>()) {
  OfxStatus status = kOfxStatFailed;
  instance_ = plugin_->create(&status);
  if (!instance_ || status != kOfxStatOK) throw std::runtime_error("the instance was not created");
  // The property is untyped, so it is viewed as the base effect first; dynamic_cast then gives
  // null for another effect class.
  auto* effect = static_cast<OFX::ImageEffect*>(instance_->props().getPointer(kOfxPropInstanceData));
  auto* plugin = dynamic_cast<QuorvelinPlugin*>(effect);
  if (!plugin) throw std::runtime_error("the instance data is not the plug-in's instance");
  params_ = plugin;
  // Parameters without a value are not recorded, so reset() leaves them alone.
  for (const auto& p : instance_->params().params())
    if (p->valueCount() > 0) initial_[p->name()] = p->staticValue();
  instance_->clearParamLog();
}

LiveInstance::~LiveInstance() {
  // The instance must go before the plug-in that created it.
  instance_.reset();
  plugin_.reset();
}

void LiveInstance::reset() {
  for (const auto& [name, value] : initial_) {
    host::Param& p = instance_->param(name);
    p.keys().clear();
    p.setStatic(value);
  }
  instance_->clearParamLog();
}

void LiveInstance::set(const std::string& name, double value) { instance_->param(name).setStatic({value}); }

void LiveInstance::setKey(const std::string& name, double time, double value) {
  instance_->param(name).setKey(time, {value});
}

std::vector<std::string> LiveInstance::takeReads(std::vector<double>* times) {
  std::vector<std::string> names;
  for (const host::ParamCall& call : instance_->paramLog()) {
    // An untimed read is reported as -1.0e300, which keeps both lists aligned and matches no
    // ordinary frame time.
    if (call.kind != host::ParamCall::Get && call.kind != host::ParamCall::GetAtTime) continue;
    names.push_back(call.param);
    if (times) times->push_back(call.kind == host::ParamCall::GetAtTime ? call.time : -1.0e300);
  }
  instance_->clearParamLog();
  return names;
}

namespace {
LiveInstance* gShared = nullptr;
}

void LiveInstanceTest::SetUpTestSuite() { gShared = new LiveInstance; }

void LiveInstanceTest::TearDownTestSuite() {
  delete gShared;
  gShared = nullptr;
}

LiveInstance& LiveInstanceTest::live() { return *gShared; }

RenderSettings LiveInstanceTest::readSettings(double time, int targetWidth, int targetHeight) {
  RenderSettings rs;
  fillWithSentinel(rs);
  rs.targetWidth = targetWidth;
  rs.targetHeight = targetHeight;
  qv::readSettings(live().params(), time, rs);
  return rs;
}

}  // namespace qv::test
