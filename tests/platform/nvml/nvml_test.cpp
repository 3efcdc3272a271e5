// The NVML layer: the cpu back-end's answers from the virtual devices and the
// test's choices, and the run-time loader (exercised on the stand-in library
// that the cpu build makes as "libnvidia-ml.so.1").
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device/cpu/control.h"
#include "nvml/driver.h"
#include "nvml/fake.h"

namespace {

using namespace qv::nvml;

qv::cpu::VirtualDeviceConfig device(int domain, int bus, int dev) {
  qv::cpu::VirtualDeviceConfig c;
  c.pciDomain = domain;
  c.pciBus = bus;
  c.pciDevice = dev;
  return c;
}

class Nvml : public testing::Test {
 protected:
  void SetUp() override {
    qv::cpu::configureDevices({device(0, 1, 0), device(0, 0x41, 0), device(0x10000, 2, 3)});
    fake::configure(fake::Config{});
  }
  void TearDown() override {
    while (fake::openInitialisations() > 0) nvmlShutdown();
    fake::reset();
  }
};

TEST(FakeFormat, ParsesEveryKey) {
  fake::Config c = fake::parse("absent=1,init=9,count=999,shutdown=3,order=2:0:7,display=1:x:0,util=40:na:x,"
                               "handlefail=1:2,pcifail=0,driver=527.41,bogus=1,noequals");
  EXPECT_TRUE(c.libraryAbsent);
  EXPECT_EQ(c.initResult, NVML_ERROR_DRIVER_NOT_LOADED);
  EXPECT_EQ(c.countResult, NVML_ERROR_UNKNOWN);
  EXPECT_EQ(c.shutdownResult, NVML_ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(c.customOrder);
  EXPECT_EQ(c.order, (std::vector<int>{2, 0, 7}));
  EXPECT_EQ(c.displayMode, (std::vector<int>{1, fake::kQueryFails, 0}));
  EXPECT_EQ(c.utilisation, (std::vector<int>{40, fake::kNotSupported, fake::kQueryFails}));
  EXPECT_EQ(c.handleFails, (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(c.pciFails, (std::vector<unsigned>{0}));
  EXPECT_EQ(c.driverVersion, "527.41");
  EXPECT_FALSE(c.driverVersionFails);

  fake::Config empty = fake::parse("order=,driver=x");
  EXPECT_TRUE(empty.customOrder);
  EXPECT_TRUE(empty.order.empty());
  EXPECT_TRUE(empty.driverVersionFails);
  EXPECT_FALSE(fake::parse("").customOrder);
}

TEST_F(Nvml, CallsNeedAnOpenInitialisationWhichIsCounted) {
  unsigned count = 99;
  EXPECT_EQ(nvmlDeviceGetCount_v2(&count), NVML_ERROR_UNINITIALIZED);
  EXPECT_EQ(nvmlShutdown(), NVML_ERROR_UNINITIALIZED);
  ASSERT_EQ(nvmlInit_v2(), NVML_SUCCESS);
  ASSERT_EQ(nvmlInit_v2(), NVML_SUCCESS);
  EXPECT_EQ(fake::openInitialisations(), 2);
  EXPECT_EQ(nvmlShutdown(), NVML_SUCCESS);
  EXPECT_EQ(nvmlDeviceGetCount_v2(&count), NVML_SUCCESS) << "one initialisation is still open";
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(nvmlShutdown(), NVML_SUCCESS);
  EXPECT_EQ(nvmlDeviceGetCount_v2(&count), NVML_ERROR_UNINITIALIZED);
  EXPECT_EQ(nvmlShutdown(), NVML_ERROR_UNINITIALIZED);
}

TEST_F(Nvml, DevicesFollowTheChosenOrderWithTheirPciAddresses) {
  fake::Config c;
  c.customOrder = true;
  c.order = {2, 0, 7};
  c.displayMode = {1, 0};
  fake::configure(c);
  ASSERT_EQ(nvmlInit_v2(), NVML_SUCCESS);
  unsigned count = 0;
  ASSERT_EQ(nvmlDeviceGetCount_v2(&count), NVML_SUCCESS);
  ASSERT_EQ(count, 3u);
  struct Expect {
    unsigned domain, bus, device;
    const char* busId;
    nvmlEnableState_t display;
  };
  const Expect expected[] = {{0x10000, 2, 3, "00010000:02:03.0", NVML_FEATURE_ENABLED},
                             {0, 1, 0, "00000000:01:00.0", NVML_FEATURE_DISABLED},
                             {0xffff, 0xff, 0x1f, "0000FFFF:FF:1F.0", NVML_FEATURE_DISABLED}};
  for (unsigned j = 0; j < count; ++j) {
    nvmlDevice_t handle = nullptr;
    ASSERT_EQ(nvmlDeviceGetHandleByIndex_v2(j, &handle), NVML_SUCCESS);
    nvmlPciInfo_t pci{};
    ASSERT_EQ(nvmlDeviceGetPciInfo_v3(handle, &pci), NVML_SUCCESS);
    EXPECT_EQ(pci.domain, expected[j].domain) << j;
    EXPECT_EQ(pci.bus, expected[j].bus) << j;
    EXPECT_EQ(pci.device, expected[j].device) << j;
    EXPECT_STREQ(pci.busId, expected[j].busId) << j;
    nvmlEnableState_t display = NVML_FEATURE_ENABLED;
    ASSERT_EQ(nvmlDeviceGetDisplayMode(handle, &display), NVML_SUCCESS);
    EXPECT_EQ(display, expected[j].display) << j;
  }
  nvmlDevice_t handle = nullptr;
  EXPECT_EQ(nvmlDeviceGetHandleByIndex_v2(3, &handle), NVML_ERROR_INVALID_ARGUMENT);
  nvmlPciInfo_t pci{};
  EXPECT_EQ(nvmlDeviceGetPciInfo_v3(nullptr, &pci), NVML_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(nvmlShutdown(), NVML_SUCCESS);
}

TEST_F(Nvml, ChosenFailures) {
  fake::Config c;
  c.handleFails = {1};
  c.pciFails = {2};
  c.displayMode = {fake::kQueryFails};
  c.utilisation = {55, fake::kNotSupported, fake::kQueryFails};
  c.driverVersionFails = true;
  fake::configure(c);
  ASSERT_EQ(nvmlInit_v2(), NVML_SUCCESS);
  nvmlDevice_t h0 = nullptr, h1 = nullptr, h2 = nullptr;
  EXPECT_EQ(nvmlDeviceGetHandleByIndex_v2(0, &h0), NVML_SUCCESS);
  EXPECT_NE(nvmlDeviceGetHandleByIndex_v2(1, &h1), NVML_SUCCESS);
  EXPECT_EQ(nvmlDeviceGetHandleByIndex_v2(2, &h2), NVML_SUCCESS);
  nvmlPciInfo_t pci{};
  EXPECT_NE(nvmlDeviceGetPciInfo_v3(h2, &pci), NVML_SUCCESS);
  nvmlEnableState_t display;
  EXPECT_NE(nvmlDeviceGetDisplayMode(h0, &display), NVML_SUCCESS);
  nvmlUtilization_t rates{};
  EXPECT_EQ(nvmlDeviceGetUtilizationRates(h0, &rates), NVML_SUCCESS);
  EXPECT_EQ(rates.gpu, 55u);
  char version[NVML_SYSTEM_DRIVER_VERSION_BUFFER_SIZE];
  EXPECT_NE(nvmlSystemGetDriverVersion(version, sizeof(version)), NVML_SUCCESS);
  EXPECT_EQ(nvmlShutdown(), NVML_SUCCESS);

  c = fake::Config{};
  c.shutdownResult = NVML_ERROR_UNKNOWN;
  c.countResult = NVML_ERROR_GPU_IS_LOST;
  fake::configure(c);
  ASSERT_EQ(nvmlInit_v2(), NVML_SUCCESS);
  unsigned count = 0;
  EXPECT_EQ(nvmlDeviceGetCount_v2(&count), NVML_ERROR_GPU_IS_LOST);
  EXPECT_EQ(nvmlShutdown(), NVML_ERROR_UNKNOWN);
  EXPECT_EQ(fake::openInitialisations(), 0) << "a failed shutdown still drops its reference";

  c = fake::Config{};
  c.libraryAbsent = true;
  fake::configure(c);
  EXPECT_EQ(nvmlInit_v2(), NVML_ERROR_LIBRARY_NOT_FOUND);
  EXPECT_EQ(fake::openInitialisations(), 0);
  c.libraryAbsent = false;
  c.initResult = NVML_ERROR_DRIVER_NOT_LOADED;
  fake::configure(c);
  EXPECT_EQ(nvmlInit_v2(), NVML_ERROR_DRIVER_NOT_LOADED);
  EXPECT_EQ(fake::openInitialisations(), 0);
}

TEST(DriverLibrary, LoadsTheLibraryByNameAndForwardsEveryCall) {
  // The stand-in keeps its own answers, chosen here through its environment.
  setenv("QUORVELIN_FAKE_NVML", "order=1:0,display=0:1,util=12,driver=535.129.03", 1);
  qv::cpu::configureDevices({device(0, 1, 0), device(0, 0x41, 0)});
  DriverLibrary library(QUORVELIN_NVML_STANDIN);
  ASSERT_TRUE(library.loaded());
  unsigned count = 0;
  EXPECT_EQ(library.deviceCount(&count), NVML_ERROR_UNINITIALIZED);
  ASSERT_EQ(library.init(), NVML_SUCCESS);
  ASSERT_EQ(library.deviceCount(&count), NVML_SUCCESS);
  EXPECT_EQ(count, 2u);
  nvmlDevice_t handle = nullptr;
  ASSERT_EQ(library.handleByIndex(0, &handle), NVML_SUCCESS);
  nvmlPciInfo_t pci{};
  ASSERT_EQ(library.pciInfo(handle, &pci), NVML_SUCCESS);
  EXPECT_EQ(pci.bus, 0x41u);
  ASSERT_EQ(library.handleByIndex(1, &handle), NVML_SUCCESS);
  nvmlEnableState_t display = NVML_FEATURE_DISABLED;
  ASSERT_EQ(library.displayMode(handle, &display), NVML_SUCCESS);
  EXPECT_EQ(display, NVML_FEATURE_ENABLED);
  nvmlUtilization_t rates{};
  ASSERT_EQ(library.utilization(handle, &rates), NVML_SUCCESS);
  char version[NVML_SYSTEM_DRIVER_VERSION_BUFFER_SIZE] = {};
  ASSERT_EQ(library.driverVersion(version, sizeof(version)), NVML_SUCCESS);
  EXPECT_STREQ(version, "535.129.03");
  EXPECT_EQ(library.shutdown(), NVML_SUCCESS);
  EXPECT_EQ(library.shutdown(), NVML_ERROR_UNINITIALIZED);
}

TEST(DriverLibrary, AMissingLibraryIsTheUnavailablePath) {
  DriverLibrary missing("/nonexistent/folder/libnvidia-ml.so.1");
  EXPECT_FALSE(missing.loaded());
  EXPECT_EQ(missing.init(), NVML_ERROR_LIBRARY_NOT_FOUND);
  unsigned count = 0;
  EXPECT_EQ(missing.deviceCount(&count), NVML_ERROR_UNINITIALIZED);
  EXPECT_EQ(missing.shutdown(), NVML_ERROR_UNINITIALIZED);

  // A library without NVML's calls.
  DriverLibrary other("libm.so.6");
  ASSERT_TRUE(other.loaded());
  EXPECT_EQ(other.init(), NVML_ERROR_FUNCTION_NOT_FOUND);
  EXPECT_EQ(other.deviceCount(&count), NVML_ERROR_FUNCTION_NOT_FOUND);
}

TEST(NvmlErrors, Texts) {
  EXPECT_STREQ(nvmlErrorString(NVML_SUCCESS), "Success");
  EXPECT_STREQ(nvmlErrorString(NVML_ERROR_LIBRARY_NOT_FOUND), "NVML Shared Library Not Found");
  EXPECT_STREQ(nvmlErrorString(static_cast<nvmlReturn_t>(12345)), "Unknown Error");
}

}  // namespace
