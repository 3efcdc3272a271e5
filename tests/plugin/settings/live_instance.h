#pragma once
// One instance of the plug-in, linked into the test and created through the
// test host, whose parameter handles the tests read the render settings
// through: values are set on the host's side (statically or keyed at
// times) and read back by the plug-in's own handles, as a render does.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/frame/InstanceParams.h"
#include "gpu/common/RenderSettings.h"
#include "platform/ofx/host/host.h"

namespace qv::test {

class ConfigFolder;
class InProcessPlugin;

class LiveInstance {
 public:
  LiveInstance();
  ~LiveInstance();
  LiveInstance(const LiveInstance&) = delete;
  LiveInstance& operator=(const LiveInstance&) = delete;

  InstanceParams& params() { return *params_; }
  host::Instance& instance() { return *instance_; }

  // Every parameter back to the value it held after construction, unkeyed.
  void reset();
  void set(const std::string& name, double value);
  // A key at `time` (the static value stays for the other times).
  void setKey(const std::string& name, double time, double value);
  // The names of the parameters read since the last call (from the host's log).
  std::vector<std::string> takeReads(std::vector<double>* times = nullptr);

 private:
  std::unique_ptr<ConfigFolder> config_;
  std::unique_ptr<InProcessPlugin> plugin_;
  std::unique_ptr<host::Instance> instance_;
  InstanceParams* params_ = nullptr;
  std::map<std::string, std::vector<double>> initial_;
};

// Tests of one suite share one live instance, its parameters reset before
// each test.
class LiveInstanceTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override { live().reset(); }
  static LiveInstance& live();

  // The settings read at `time` into a record of sentinels that holds the
  // render's target size.
  static RenderSettings readSettings(double time = 0.0, int targetWidth = 1920, int targetHeight = 1080);
};

}  // namespace qv::test
