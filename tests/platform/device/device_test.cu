// Virtual devices as the CUDA runtime shows them: count, properties and
// attributes, the per-thread current device and last error, versions, the
// configuration read from the environment, and the runtime's error names and
// texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "support.h"

namespace {

using qv::test::DeviceArray;
using qv::test::DeviceTest;

std::vector<qv::cpu::VirtualDeviceConfig> threeDevices() {
  std::vector<qv::cpu::VirtualDeviceConfig> set(3);
  set[0].name = "Alpha";
  set[0].major = 7;
  set[0].minor = 5;
  set[0].pciDomain = 0;
  set[0].pciBus = 0x21;
  set[0].pciDevice = 0;
  set[0].multiProcessorCount = 40;
  set[1].name = "Beta";
  set[1].major = 8;
  set[1].minor = 9;
  set[1].computeMode = cudaComputeModeProhibited;
  set[1].pciDomain = 1;
  set[1].pciBus = 0x65;
  set[1].pciDevice = 3;
  set[1].multiProcessorCount = 128;
  set[1].tccDriver = true;
  set[2].name = "Gamma";
  set[2].major = 9;
  set[2].minor = 0;
  set[2].computeMode = cudaComputeModeExclusiveProcess;
  set[2].pciBus = 0xC1;
  set[2].totalGlobalMem = std::size_t(24) << 30;
  return set;
}

TEST_F(DeviceTest, PropertiesAndAttributesDescribeEachConfiguredDevice) {
  const auto set = threeDevices();
  qv::cpu::configureDevices(set);
  int count = 0;
  ASSERT_EQ(cudaGetDeviceCount(&count), cudaSuccess);
  ASSERT_EQ(count, 3);
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(set[d].name);
    cudaDeviceProp prop;
    ASSERT_EQ(cudaGetDeviceProperties(&prop, d), cudaSuccess);
    EXPECT_EQ(std::string(prop.name), set[d].name);
    EXPECT_EQ(prop.major, set[d].major);
    EXPECT_EQ(prop.minor, set[d].minor);
    EXPECT_EQ(prop.pciDomainID, set[d].pciDomain);
    EXPECT_EQ(prop.pciBusID, set[d].pciBus);
    EXPECT_EQ(prop.pciDeviceID, set[d].pciDevice);
    EXPECT_EQ(prop.multiProcessorCount, set[d].multiProcessorCount);
    EXPECT_EQ(prop.totalGlobalMem, set[d].totalGlobalMem);
    EXPECT_EQ(prop.tccDriver, set[d].tccDriver ? 1 : 0);
    EXPECT_EQ(prop.maxThreadsPerBlock, 1024);
    EXPECT_EQ(prop.unifiedAddressing, 1);

    struct Attribute {
      cudaDeviceAttr attr;
      int expected;
    };
    const Attribute attributes[] = {
        {cudaDevAttrComputeMode, set[d].computeMode},
        {cudaDevAttrComputeCapabilityMajor, set[d].major},
        {cudaDevAttrComputeCapabilityMinor, set[d].minor},
        {cudaDevAttrMultiProcessorCount, set[d].multiProcessorCount},
        {cudaDevAttrPciDomainId, set[d].pciDomain},
        {cudaDevAttrPciBusId, set[d].pciBus},
        {cudaDevAttrPciDeviceId, set[d].pciDevice},
        {cudaDevAttrTccDriver, set[d].tccDriver ? 1 : 0},
        {cudaDevAttrMaxThreadsPerBlock, 1024},
        {cudaDevAttrWarpSize, 32},
        {cudaDevAttrMaxTexture1DWidth, prop.maxTexture1D},
        {cudaDevAttrMaxTexture2DHeight, prop.maxTexture2D[1]},
    };
    for (const Attribute& a : attributes) {
      int value = -1;
      ASSERT_EQ(cudaDeviceGetAttribute(&value, a.attr, d), cudaSuccess) << "attribute " << a.attr;
      EXPECT_EQ(value, a.expected) << "attribute " << a.attr;
    }
  }
  char busId[32];
  ASSERT_EQ(cudaDeviceGetPCIBusId(busId, sizeof busId, 1), cudaSuccess);
  EXPECT_EQ(std::string(busId), "00000001:65:03.0");

  cudaDeviceProp prop;
  int value = 0;
  EXPECT_EQ(cudaGetDeviceProperties(&prop, 3), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaDeviceGetAttribute(&value, cudaDevAttrComputeMode, -1), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaDeviceGetAttribute(&value, static_cast<cudaDeviceAttr>(9999), 0), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

TEST_F(DeviceTest, CurrentDeviceAndLastErrorBelongToTheCallingThread) {
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  EXPECT_EQ(cudaSetDevice(5), cudaErrorInvalidDevice);
  int seenByOther = -1;
  cudaError_t otherLastError = cudaErrorUnknown;
  std::thread other([&] {
    cudaGetDevice(&seenByOther);
    otherLastError = cudaPeekAtLastError();
    cudaSetDevice(0);
    cudaMalloc(nullptr, 4);  // sets this thread's last error only
  });
  other.join();
  EXPECT_EQ(seenByOther, 0) << "a new thread starts on device 0";
  EXPECT_EQ(otherLastError, cudaSuccess);
  int device = -1;
  ASSERT_EQ(cudaGetDevice(&device), cudaSuccess);
  EXPECT_EQ(device, 1) << "a failed cudaSetDevice keeps the current device";
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);

  DeviceArray<float> buffer(4);  // allocated on the current device
  EXPECT_EQ(qv::cpu::counters(1).liveDevice, 1);
  EXPECT_EQ(qv::cpu::counters(0).liveDevice, 0);
}

TEST_F(DeviceTest, WithoutDevicesEveryDeviceCallFails) {
  qv::cpu::configureDevices({});
  int count = -1;
  EXPECT_EQ(cudaGetDeviceCount(&count), cudaErrorNoDevice);
  EXPECT_EQ(count, 0);
  void* p = nullptr;
  EXPECT_EQ(cudaMalloc(&p, 16), cudaErrorNoDevice);
  EXPECT_EQ(cudaSetDevice(0), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorNoDevice);
  cudaGetLastError();
}

TEST_F(DeviceTest, DeviceCountFailureAndVersionsAreConfigurable) {
  qv::cpu::setDeviceCountError(cudaErrorInsufficientDriver);
  int count = -7;
  EXPECT_EQ(cudaGetDeviceCount(&count), cudaErrorInsufficientDriver);
  EXPECT_EQ(count, -7) << "CUDA leaves the count as it was";
  EXPECT_EQ(cudaGetLastError(), cudaErrorInsufficientDriver);
  qv::cpu::setDeviceCountError(cudaSuccess);
  EXPECT_EQ(cudaGetDeviceCount(&count), cudaSuccess);
  EXPECT_EQ(count, 2);

  qv::cpu::setDriverVersion(12020);
  qv::cpu::setRuntimeVersion(13000);
  int driver = 0, runtime = 0;
  EXPECT_EQ(cudaDriverGetVersion(&driver), cudaSuccess);
  EXPECT_EQ(cudaRuntimeGetVersion(&runtime), cudaSuccess);
  EXPECT_EQ(driver, 12020);
  EXPECT_EQ(runtime, 13000);
  qv::cpu::setDriverVersion(13000);
}

// Sets environment variables for one scope and restores them after.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->present) setenv(it->name.c_str(), it->value.c_str(), 1);
      else unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name, value;
    bool present;
  };
  std::vector<Saved> saved_;
};

TEST_F(DeviceTest, TheEnvironmentDescribesDevicesPeersVersionsAndMode) {
  {
    ScopedEnvironment env;
    env.set("QUORVELIN_CPU_DEVICES",
            "name=Quadro X,cc=7.5,mode=2,domain=1,bus=0x3b,device=2,sms=30,mem=4096,tcc=1;name=Second,cc=9.0");
    env.set("QUORVELIN_CPU_PEERS", "10;11");
    env.set("QUORVELIN_CPU_DRIVER_VERSION", "12080");
    env.set("QUORVELIN_CPU_DEVICE_COUNT_ERROR", "0");
    env.set("QUORVELIN_CPU_DEFERRED", "1");
    qv::cpu::configureFromEnvironment();
  }
  const auto set = qv::cpu::devices();
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].name, "Quadro X");
  EXPECT_EQ(set[0].major, 7);
  EXPECT_EQ(set[0].minor, 5);
  EXPECT_EQ(set[0].computeMode, cudaComputeModeProhibited);
  EXPECT_EQ(set[0].pciDomain, 1);
  EXPECT_EQ(set[0].pciBus, 0x3b);
  EXPECT_EQ(set[0].pciDevice, 2);
  EXPECT_EQ(set[0].multiProcessorCount, 30);
  EXPECT_EQ(set[0].totalGlobalMem, std::size_t(4096) << 20);
  EXPECT_TRUE(set[0].tccDriver);
  EXPECT_EQ(set[1].name, "Second");
  EXPECT_EQ(set[1].major, 9);
  EXPECT_EQ(set[1].pciBus, qv::cpu::VirtualDeviceConfig{}.pciBus) << "unnamed fields keep their defaults";
  int can = -1;
  ASSERT_EQ(cudaDeviceCanAccessPeer(&can, 0, 1), cudaSuccess);
  EXPECT_EQ(can, 0);
  ASSERT_EQ(cudaDeviceCanAccessPeer(&can, 1, 0), cudaSuccess);
  EXPECT_EQ(can, 1);
  int driver = 0;
  cudaDriverGetVersion(&driver);
  EXPECT_EQ(driver, 12080);
  EXPECT_TRUE(qv::cpu::deferred());
  qv::cpu::setDriverVersion(13000);
}

TEST_F(DeviceTest, AnEmptyDeviceListInTheEnvironmentMeansNoDevice) {
  {
    ScopedEnvironment env;
    env.set("QUORVELIN_CPU_DEVICES", "");
    qv::cpu::configureFromEnvironment();
  }
  int count = -1;
  EXPECT_EQ(cudaGetDeviceCount(&count), cudaErrorNoDevice);
  EXPECT_EQ(count, 0);
  cudaGetLastError();
}

// Names and texts as the CUDA 13 runtime gives them (checked against
// libcudart 13.0).
struct ErrorText {
  int code;
  const char* name;
  const char* text;
};

TEST(DeviceErrors, NamesAndTextsAreTheRuntimes) {
  const ErrorText cases[] = {
      {0, "cudaSuccess", "no error"},
      {1, "cudaErrorInvalidValue", "invalid argument"},
      {2, "cudaErrorMemoryAllocation", "out of memory"},
      {3, "cudaErrorInitializationError", "initialization error"},
      {9, "cudaErrorInvalidConfiguration", "invalid configuration argument"},
      {12, "cudaErrorInvalidPitchValue", "invalid pitch argument"},
      {21, "cudaErrorInvalidMemcpyDirection", "invalid copy direction for memcpy"},
      {35, "cudaErrorInsufficientDriver", "CUDA driver version is insufficient for CUDA runtime version"},
      {46, "cudaErrorDevicesUnavailable", "CUDA-capable device(s) is/are busy or unavailable"},
      {100, "cudaErrorNoDevice", "no CUDA-capable device is detected"},
      {101, "cudaErrorInvalidDevice", "invalid device ordinal"},
      {209, "cudaErrorNoKernelImageForDevice", "no kernel image is available for execution on the device"},
      {217, "cudaErrorPeerAccessUnsupported", "peer access is not supported between these two devices"},
      {400, "cudaErrorInvalidResourceHandle", "invalid resource handle"},
      {700, "cudaErrorIllegalAddress", "an illegal memory access was encountered"},
      {704, "cudaErrorPeerAccessAlreadyEnabled", "peer access is already enabled"},
      {705, "cudaErrorPeerAccessNotEnabled", "peer access has not been enabled"},
      {719, "cudaErrorLaunchFailure", "unspecified launch failure"},
      {999, "cudaErrorUnknown", "unknown error"},
      {11, "unrecognized error code", "unrecognized error code"},
      {12345, "unrecognized error code", "unrecognized error code"},
  };
  for (const ErrorText& c : cases) {
    const auto error = static_cast<cudaError_t>(c.code);
    EXPECT_EQ(std::string(cudaGetErrorName(error)), c.name) << c.code;
    EXPECT_EQ(std::string(cudaGetErrorString(error)), c.text) << c.code;
  }
  EXPECT_EQ(static_cast<int>(cudaErrorPeerAccessAlreadyEnabled), 704);
}

}  // namespace
