#pragma once
// The built Quorvelin bundle in a fresh temporary OFX_PLUGIN_PATH, found and
// loaded as a host finds and loads plug-ins, with a host harness attached to
// its one plug-in.
#include <memory>
#include <string>

#include "platform/ofx/host/host.h"

namespace qv::host {

// A temporary folder holding a copy of the built bundle, named in
// OFX_PLUGIN_PATH for the object's lifetime.
class TemporaryPluginPath {
 public:
  // `builtBinary`: the .ofx the build made (its bundle folder is copied).
  explicit TemporaryPluginPath(const std::string& builtBinary);
  ~TemporaryPluginPath();
  TemporaryPluginPath(const TemporaryPluginPath&) = delete;
  TemporaryPluginPath& operator=(const TemporaryPluginPath&) = delete;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string previous_;
  bool hadPrevious_ = false;
};

class Session {
 public:
#ifdef QUORVELIN_BUILT_BINARY
  explicit Session(HostOptions options = HostOptions(), const std::string& builtBinary = QUORVELIN_BUILT_BINARY);
#else
  Session(HostOptions options, const std::string& builtBinary);
#endif
  Host& host() { return *host_; }
  Binary& binary() { return *binary_; }
  Plugin& plugin() { return *plugin_; }
  const std::string& binaryPath() const { return binaryPath_; }

  // Load, describe and describe in `context`; then an instance. Each step
  // must answer OK (else std::runtime_error naming the step and status).
  void describe(const std::string& context = kOfxImageEffectContextFilter);
  std::unique_ptr<Instance> instance(const std::string& context = kOfxImageEffectContextFilter);

 private:
  std::unique_ptr<TemporaryPluginPath> path_;
  std::unique_ptr<Host> host_;
  std::string binaryPath_;
  std::unique_ptr<Binary> binary_;
  Plugin* plugin_ = nullptr;
  bool described_ = false;
};

}  // namespace qv::host
