#pragma once
// The benchmarks' host: the built bundle loaded by the host harness once
// for the process, with a configuration folder of its own and the scripted
// file dialogs; and the smoke-run switch.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/ofx/host/session.h"

namespace qv::bench {

// QUORVELIN_BENCH_SMOKE=1: small sizes only.
inline bool smokeRun() {
  const char* value = std::getenv("QUORVELIN_BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

// One host for the process, on the built bundle, with a configuration
// folder of its own and the scripted file dialogs.
class Harness {
 public:
  Harness() {
    std::string folder = (std::filesystem::temp_directory_path() / "quorvelin-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a configuration folder");
    folder_ = folder;
    setenv("QUORVELIN_CONFIG_DIR", folder_.c_str(), 1);
    setenv("QUORVELIN_DIALOG", "scripted", 1);
    session_ = std::make_unique<qv::host::Session>();
    session_->describe();
  }
  ~Harness() {
    session_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  qv::host::Session& session() { return *session_; }

 private:
  std::string folder_;
  std::unique_ptr<qv::host::Session> session_;
};

inline Harness& harness() {
  static Harness h;
  return h;
}

}  // namespace qv::bench
