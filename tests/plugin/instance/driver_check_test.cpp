// The driver check through the driver-interface layer, answered by the cpu
// back-end's NVML stand-in: versions on both sides of 527.41, the interface
// missing or failing, and its release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nvml/fake.h"
#include "plugin/gpu/InstanceSetup.h"
#include "tests/plugin/instance/driver_messages.h"

namespace {

using qv::test::kMajorTooOld;
using qv::test::kMinorTooOld;

class DriverCheck : public testing::Test {
 protected:
  void TearDown() override { qv::nvml::fake::reset(); }
  void answer(const qv::nvml::fake::Config& config) {
    qv::nvml::fake::configure(config);
    qv::nvml::fake::resetCalls();
  }
};

TEST_F(DriverCheck, VersionsOnBothSidesOf52741) {
  struct Case {
    const char* driver;  // as the driver reports it
    std::string message;  // empty: passes
  };
  const std::vector<Case> cases = {
      {"527.41", ""}, {"528.02", ""}, {"550.54.14", ""}, {"527.40", kMinorTooOld},
      {"527.05", kMinorTooOld}, {"526.99", kMajorTooOld}, {"511.65", kMajorTooOld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    qv::nvml::fake::Config config;
    config.driverVersion = c.driver;
    answer(config);
    const qv::DriverCheck check = qv::checkDriver();
    EXPECT_EQ(check.passed, c.message.empty());
    EXPECT_EQ(check.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(qv::nvml::fake::calls().shutdown, 1) << "released once after a successful start";
    EXPECT_EQ(qv::nvml::fake::openInitialisations(), 0);
  }
}

TEST_F(DriverCheck, TheInterfaceMissingFailingOrSilent) {
  struct Case {
    const char* what;
    qv::nvml::fake::Config config;
    std::string message;
    int releases;
  };
  qv::nvml::fake::Config absent, failing, unloaded, noVersion;
  absent.libraryAbsent = true;
  failing.initResult = qv::nvml::NVML_ERROR_UNKNOWN;
  unloaded.initResult = qv::nvml::NVML_ERROR_DRIVER_NOT_LOADED;
  noVersion.driverVersionFails = true;
  const std::vector<Case> cases = {
      {"library absent", absent, "Quorvelin : Failed to find nVidia's NVAPI Library. Unable to process Clips", 0},
      {"start fails", failing, "Quorvelin : Failed to load nVidia's NVAPI Library. Unable to process Clips", 0},
      {"driver not loaded", unloaded, "Quorvelin : Failed to load nVidia's NVAPI Library. Unable to process Clips",
       0},
      {"no version", noVersion,
       "Quorvelin : Failed to retrieve the nVidia Graphics Driver version. Unable to process Clips", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer(c.config);
    const qv::DriverCheck check = qv::checkDriver();
    EXPECT_FALSE(check.passed);
    EXPECT_EQ(check.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(qv::nvml::fake::calls().shutdown, c.releases);
    EXPECT_EQ(qv::nvml::fake::openInitialisations(), 0);
  }
}

}  // namespace
