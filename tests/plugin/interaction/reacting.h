#pragma once
// One instance of the plug-in, linked into the test and driven through the
// test host, for the parameter reactions: values are set on the host's side
// without a change report, edits arrive as the host sends them, and the
// calls the plug-in made come back as text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/frame/QuorvelinPluginCUDA.h"
#include "tests/plugin/linked_plugin.h"

namespace qv::test {

// What the support layer answers for an instance-changed action it handled.
inline constexpr OfxStatus kChanged = kOfxStatReplyDefault;

class ReactingInstance : public testing::Test {
 protected:
  void SetUp() override {
    instance_ = plugin_.instance();
    instance_->clearParamLog();
    plugin_.host().clearMessages();
  }

  host::Instance& instance() { return *instance_; }
  host::Host& host() { return plugin_.host(); }
  // The plug-in's own object behind the host's instance.
  QuorvelinPlugin& effect() {
    auto* e = static_cast<OFX::ImageEffect*>(instance_->props().getPointer(kOfxPropInstanceData));
    return dynamic_cast<QuorvelinPlugin&>(*e);
  }

  // Sets values as the host holds them, reporting nothing to the plug-in.
  void set(const std::string& name, std::vector<double> value) { instance_->param(name).setStatic(std::move(value)); }
  void set(const std::string& name, double value) { set(name, std::vector<double>{value}); }
  std::vector<double> value(const std::string& name) { return instance_->param(name).staticValue(); }

  // The edit a user makes, logged calls cleared first.
  OfxStatus userEdit(const std::string& name, double value) {
    instance_->clearParamLog();
    return instance_->userEdit(name, {value});
  }

  // The same for a colour (or any value of several numbers).
  OfxStatus userEdit(const std::string& name, std::vector<double> value) {
    instance_->clearParamLog();
    return instance_->userEdit(name, std::move(value));
  }

  // The plug-in's visibility calls since the log was cleared, one a
  // parameter: "hide Name" (secret on) or "show Name" (secret off).
  std::vector<std::string> visibility() const {
    std::vector<std::string> out;
    for (const host::ParamCall& c : instance_->paramLog()) {
      if (c.kind != host::ParamCall::Property) continue;
      if (c.value == "secret=1") out.push_back("hide " + c.param);
      if (c.value == "secret=0") out.push_back("show " + c.param);
    }
    return out;
  }

  // The plug-in's writes since the log was cleared, in order: "begin Name",
  // "set Name", "end", and visibility as "Name secret=1".
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const host::ParamCall& c : instance_->paramLog()) {
      switch (c.kind) {
        case host::ParamCall::Set:
        case host::ParamCall::SetAtTime: out.push_back("set " + c.param); break;
        case host::ParamCall::EditBegin: out.push_back("begin " + c.param); break;
        case host::ParamCall::EditEnd: out.push_back("end"); break;
        case host::ParamCall::Property: out.push_back(c.param + " " + c.value); break;
        default: break;
      }
    }
    return out;
  }

 private:
  LinkedPlugin plugin_;
  std::unique_ptr<host::Instance> instance_;
};

}  // namespace qv::test
