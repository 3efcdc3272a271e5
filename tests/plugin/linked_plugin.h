#pragma once
// The plug-in's own code linked into the test and driven through the test
// host, so that a test can also watch what the host cannot see: the
// pipeline calls with their records, and the shared render record. Link the
// test with quorvelin_plugin_objects (every object of the plug-in, its
// factory registration included) and quorvelin::host_harness.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/frame/Dispatch.h"
#include "plugin/frame/QuorvelinPluginFactory.h"
#include "plugin/SharedRecord.h"
#include "platform/ofx/host/host.h"

extern "C" int OfxGetNumberOfPlugins(void);
extern "C" OfxPlugin* OfxGetPlugin(int nth);

namespace qv::test {

// The pipeline calls a render made, with the record each one received.
struct PipelineCall {
  Pipeline pipeline;
  RenderSettings settings;
};

class LinkedPlugin {
 public:
  explicit LinkedPlugin(host::HostOptions options = host::HostOptions()) : host_(std::move(options)) {
    // Scripted file dialogs and a configuration folder of the test's own.
    setenv("QUORVELIN_DIALOG", "scripted", 1);
    std::string folder = (std::filesystem::temp_directory_path() / "quorvelin-linked-XXXXXX").string();
    if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a configuration folder");
    configFolder_ = folder;
    setenv("QUORVELIN_CONFIG_DIR", configFolder_.c_str(), 1);

    OfxPlugin* record = nullptr;
    for (int i = 0; i < OfxGetNumberOfPlugins(); ++i)
      if (std::string(OfxGetPlugin(i)->pluginIdentifier) == kPluginIdentifier) record = OfxGetPlugin(i);
    if (!record) throw std::runtime_error("the plug-in is not registered");
    plugin_ = &host_.attach(record);
    require(plugin_->load(), "load");
    require(plugin_->describe(), "describe");
    require(plugin_->describeInContext(kOfxImageEffectContextFilter), "describe in context");
    setPipelineObserver([this](Pipeline p, const RenderSettings& rs) {
      std::lock_guard<std::mutex> lock(callsMutex_);
      calls_.push_back({p, rs});
    });
  }
  ~LinkedPlugin() {
    setPipelineObserver(nullptr);
    plugin_->unload();
    unsetenv("QUORVELIN_CONFIG_DIR");
    unsetenv("QUORVELIN_DIALOG");
    std::error_code ec;
    std::filesystem::remove_all(configFolder_, ec);
  }
  LinkedPlugin(const LinkedPlugin&) = delete;
  LinkedPlugin& operator=(const LinkedPlugin&) = delete;

  host::Host& host() { return host_; }
  host::Plugin& plugin() { return *plugin_; }
  std::unique_ptr<host::Instance> instance() {
    OfxStatus status = kOfxStatOK;
    auto instance = plugin_->createInstance(kOfxImageEffectContextFilter, &status);
    require(status, "create instance");
    return instance;
  }

  std::vector<PipelineCall> takeCalls() {
    std::lock_guard<std::mutex> lock(callsMutex_);
    std::vector<PipelineCall> calls;
    calls.swap(calls_);
    return calls;
  }

  // The GPU readiness every render sees, as a construction would set it.
  static void setGpuReady(bool ready) {
    std::lock_guard<std::mutex> guard(gRenderGuard);
    gRenderSettings.gpuReady = ready ? 1 : 0;
  }

 private:
  static void require(OfxStatus status, const char* step) {
    if (status != kOfxStatOK) throw std::runtime_error(std::string(step) + " answered " + host::statusName(status));
  }
  host::Host host_;
  host::Plugin* plugin_ = nullptr;
  std::string configFolder_;
  std::mutex callsMutex_;
  std::vector<PipelineCall> calls_;
};

}  // namespace qv::test
