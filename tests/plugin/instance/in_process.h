#pragma once
// The plug-in's own code, linked into the test, loaded by the test host as a
// host loads a bundle: construction is driven through the OFX actions while
// the test still sees the process-wide state (the render record, the shared
// tables, discovery's results, the NVML answers).
#include <memory>
#include <set>
#include <string>

#include "ofx/ofxCore.h"
#include "platform/ofx/host/host.h"

namespace qv::test {

class InProcessPlugin {
 public:
  explicit InProcessPlugin(host::HostOptions options = host::HostOptions());
  // Unloads the plug-in, so that the next host's suites replace this one's.
  ~InProcessPlugin();
  InProcessPlugin(const InProcessPlugin&) = delete;
  InProcessPlugin& operator=(const InProcessPlugin&) = delete;
  host::Host& host() { return host_; }
  host::Plugin& plugin() { return plugin_; }

  // What a parameter holds when the next instance is created (as a saved
  // project gives it): the context description's default.
  void preset(const std::string& name, double value);
  // A new instance in the filter context; null when the action failed.
  std::unique_ptr<host::Instance> create(OfxStatus* status = nullptr);

 private:
  host::Host host_;
  host::Plugin& plugin_;
};

// The names of an instance's parameters that are not secret.
std::set<std::string> shownParams(host::Instance& instance);

// The names of the schema's parameters that it defines shown.
std::set<std::string> schemaShownParams();

}  // namespace qv::test
