// The NVAPI layer over NVML: initialisation and its statuses, the driver
// version in hundredths, the physical GPUs in NVML's order, utilisation and
// the PCI location of a physical GPU.
#include <gtest/gtest.h>

#include <cstring>

#include "device/cpu/control.h"
#include "nvapi/nvapi.h"
#include "nvml/fake.h"

namespace {

using namespace qv::nvapi;
namespace fake = qv::nvml::fake;

class Nvapi : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<qv::cpu::VirtualDeviceConfig> devices(3);
    for (int k = 0; k < 3; ++k) devices[k].pciBus = 10 + k;
    qv::cpu::configureDevices(devices);
    fake::configure(fake::Config{});
  }
  void TearDown() override {
    while (NvAPI_Unload() == NVAPI_OK) {
    }
    EXPECT_EQ(fake::openInitialisations(), 0) << "every NVAPI initialisation is balanced";
    fake::reset();
  }
  static void choose(const char* text) { fake::configure(fake::parse(text)); }
};

TEST_F(Nvapi, InitialisationStatuses) {
  NvU32 version = 0;
  NvAPI_ShortString branch;
  EXPECT_EQ(NvAPI_SYS_GetDriverAndBranchVersion(&version, branch), NVAPI_API_NOT_INITIALIZED);
  EXPECT_EQ(NvAPI_Unload(), NVAPI_API_NOT_INITIALIZED);
  choose("absent=1");
  EXPECT_EQ(NvAPI_Initialize(), NVAPI_LIBRARY_NOT_FOUND);
  choose("init=9");
  EXPECT_EQ(NvAPI_Initialize(), NVAPI_NVIDIA_DEVICE_NOT_FOUND);
  choose("init=999");
  EXPECT_EQ(NvAPI_Initialize(), NVAPI_ERROR);
  EXPECT_EQ(fake::openInitialisations(), 0);
  choose("");
  EXPECT_EQ(NvAPI_Initialize(), NVAPI_OK);
  EXPECT_EQ(fake::openInitialisations(), 1);
  EXPECT_EQ(NvAPI_Unload(), NVAPI_OK);
  EXPECT_EQ(fake::openInitialisations(), 0);
}

TEST_F(Nvapi, DriverVersionInHundredths) {
  struct Row {
    const char* driver;
    NvAPI_Status status;
    NvU32 version;
    const char* branch;
  };
  const Row rows[] = {{"527.41", NVAPI_OK, 52741, "r527"},      {"527.40", NVAPI_OK, 52740, "r527"},
                      {"531.05", NVAPI_OK, 53105, "r531"},      {"550.54.14", NVAPI_OK, 55054, "r550"},
                      {"511.65", NVAPI_OK, 51165, "r511"},      {"x", NVAPI_ERROR, 0, ""},
                      {"garbage", NVAPI_ERROR, 0, ""},          {"535.", NVAPI_ERROR, 0, ""},
                      {"535.100", NVAPI_ERROR, 0, ""}};
  for (const auto& r : rows) {
    choose((std::string("driver=") + r.driver).c_str());
    ASSERT_EQ(NvAPI_Initialize(), NVAPI_OK);
    NvU32 version = 0;
    NvAPI_ShortString branch = "";
    EXPECT_EQ(NvAPI_SYS_GetDriverAndBranchVersion(&version, branch), r.status) << r.driver;
    if (r.status == NVAPI_OK) {
      EXPECT_EQ(version, r.version) << r.driver;
      EXPECT_STREQ(branch, r.branch) << r.driver;
    }
    EXPECT_EQ(NvAPI_Unload(), NVAPI_OK);
  }
}

TEST_F(Nvapi, PhysicalGpusUtilisationAndPciLocation) {
  choose("order=2:0:1,util=40:na:x");
  ASSERT_EQ(NvAPI_Initialize(), NVAPI_OK);
  NvPhysicalGpuHandle gpus[NVAPI_MAX_PHYSICAL_GPUS] = {};
  NvU32 count = 0;
  ASSERT_EQ(NvAPI_EnumPhysicalGPUs(gpus, &count), NVAPI_OK);
  ASSERT_EQ(count, 3u);
  const NvU32 buses[] = {12, 10, 11};
  for (NvU32 k = 0; k < count; ++k) {
    NvU32 domain = 9, bus = 0, device = 9;
    ASSERT_EQ(gpuPciLocation(gpus[k], &domain, &bus, &device), NVAPI_OK);
    EXPECT_EQ(domain, 0u);
    EXPECT_EQ(bus, buses[k]);
    EXPECT_EQ(device, 0u);
  }
  NV_GPU_DYNAMIC_PSTATES_INFO_EX info;
  std::memset(&info, 0, sizeof(info));
  EXPECT_EQ(NvAPI_GPU_GetDynamicPstatesInfoEx(gpus[0], &info), NVAPI_INCOMPATIBLE_STRUCT_VERSION);
  info.version = NV_GPU_DYNAMIC_PSTATES_INFO_EX_VER;
  EXPECT_EQ(info.version, 65608u);
  ASSERT_EQ(NvAPI_GPU_GetDynamicPstatesInfoEx(gpus[0], &info), NVAPI_OK);
  EXPECT_EQ(info.utilization[NVAPI_GPU_UTILIZATION_DOMAIN_GPU].bIsPresent, 1u);
  EXPECT_EQ(info.utilization[NVAPI_GPU_UTILIZATION_DOMAIN_GPU].percentage, 40u);
  ASSERT_EQ(NvAPI_GPU_GetDynamicPstatesInfoEx(gpus[1], &info), NVAPI_OK);
  EXPECT_EQ(info.utilization[NVAPI_GPU_UTILIZATION_DOMAIN_GPU].bIsPresent, 0u) << "unsupported: absent";
  EXPECT_NE(NvAPI_GPU_GetDynamicPstatesInfoEx(gpus[2], &info), NVAPI_OK);
  EXPECT_EQ(NvAPI_Unload(), NVAPI_OK);

  choose("order=");
  ASSERT_EQ(NvAPI_Initialize(), NVAPI_OK);
  EXPECT_EQ(NvAPI_EnumPhysicalGPUs(gpus, &count), NVAPI_NVIDIA_DEVICE_NOT_FOUND);
  EXPECT_EQ(NvAPI_Unload(), NVAPI_OK);
}

TEST_F(Nvapi, AtMost64PhysicalGpus) {
  qv::cpu::configureDevices(std::vector<qv::cpu::VirtualDeviceConfig>(70));
  ASSERT_EQ(NvAPI_Initialize(), NVAPI_OK);
  NvPhysicalGpuHandle gpus[NVAPI_MAX_PHYSICAL_GPUS] = {};
  NvU32 count = 0;
  ASSERT_EQ(NvAPI_EnumPhysicalGPUs(gpus, &count), NVAPI_OK);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(NvAPI_Unload(), NVAPI_OK);
}

TEST(NvapiErrors, MessageTexts) {
  NvAPI_ShortString text;
  EXPECT_EQ(NvAPI_GetErrorMessage(NVAPI_LIBRARY_NOT_FOUND, text), NVAPI_OK);
  EXPECT_STREQ(text, "NVAPI_LIBRARY_NOT_FOUND");
  EXPECT_EQ(NvAPI_GetErrorMessage(NVAPI_ERROR, text), NVAPI_OK);
  EXPECT_STREQ(text, "NVAPI_ERROR");
}

}  // namespace
