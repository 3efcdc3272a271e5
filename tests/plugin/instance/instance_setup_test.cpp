// The GPU set-up steps of construction: the discovery status messages, the
// driver version threshold (the driver check itself, through the NVML
// stand-in, is in driver_check_test.cpp), and the GPU slots for one to five usable GPUs with every selection, the revert message
// and what the configuration file holds afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/gpu/GpuConfig.h"
#include "plugin/gpu/InstanceSetup.h"
#include "tests/plugin/instance/driver_messages.h"

namespace fs = std::filesystem;

namespace {

using qv::GpuDeviceInfo;
using qv::GpuDeviceInfoList;
using qv::GpuSlots;
using qv::test::kMajorTooOld;
using qv::test::kMinorTooOld;

TEST(DiscoveryStatus, EachFailureHasItsMessage) {
  const std::string tail = ". PLACING QUORVELIN ON A NODE TREE / TIMELINE MAY CRASH NATRON";
  EXPECT_EQ(qv::discoveryStatusMessage(1), "");
  EXPECT_EQ(qv::discoveryStatusMessage(0),
            "Quorvelin : Quorvelin is unable to find a CUDA GPU capable device" + tail);
  EXPECT_EQ(qv::discoveryStatusMessage(-1), "Quorvelin : Quorvelin is unable to detect a CUDA GPU device" + tail);
  EXPECT_EQ(qv::discoveryStatusMessage(-2), "Quorvelin : Quorvelin is unable to initialise nVidia NVML" + tail);
  EXPECT_EQ(qv::discoveryStatusMessage(-3),
            "Quorvelin : Quorvelin found all GPUs to have processing deficiencies" + tail);
  EXPECT_EQ(qv::discoveryStatusMessage(-5), "Quorvelin : Quorvelin is unable to shutdown nVidia NVML" + tail);
}

TEST(DriverVersion, ThresholdByMajorThenMinor) {
  EXPECT_EQ(qv::driverVersionMessage(52741), nullptr);
  EXPECT_EQ(qv::driverVersionMessage(52800), nullptr);
  EXPECT_EQ(qv::driverVersionMessage(60000), nullptr);
  EXPECT_EQ(qv::driverVersionMessage(52740), kMinorTooOld);
  EXPECT_EQ(qv::driverVersionMessage(52700), kMinorTooOld);
  EXPECT_EQ(qv::driverVersionMessage(52699), kMajorTooOld);
  EXPECT_EQ(qv::driverVersionMessage(0), kMajorTooOld);
}

// ---------------------------------------------------------------- GPU slots

const std::string kSel = "Natron GPU selection(0,1,2,3)----------|";
const std::string kDepth = "Film Grain Depth(0,1,2,3,4,5,6,7)------|";
std::string configText(int s, int d) { return kSel + std::to_string(s) + "\n" + kDepth + std::to_string(d) + "\n"; }

int ord(int k) { return 20 + 3 * k; }  // ordinals unlike list positions

// A discovered list with `usable` GPUs, filled up with placeholders to four.
GpuDeviceInfoList deviceList(int usable) {
  GpuDeviceInfoList list;
  for (int k = 0; k < usable; ++k) {
    GpuDeviceInfo gpu;
    gpu.cudaOrdinal = ord(k);
    gpu.name = "GPU " + std::to_string(k);
    list.push_back(gpu);
  }
  static const char* const kPlaceholders[] = {"", "2cd GPU unavailable", "3rd GPU unavailable", "4th GPU unavailable"};
  for (int k = usable; k < 4; ++k) {
    GpuDeviceInfo placeholder;
    placeholder.name = kPlaceholders[k];
    placeholder.displayStatus = "Display N/A";
    list.push_back(placeholder);
  }
  return list;
}

class GpuSlotsTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvelin-slots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/";
    setenv("QUORVELIN_CONFIG_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORVELIN_CONFIG_DIR");
    std::error_code ignored;
    fs::permissions(path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
  }
  std::string path() const { return folder_ + "quorvelin_natron_gpu_config.txt"; }
  void put(const std::string& text) {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string contents() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string folder_;
};

TEST_F(GpuSlotsTest, EveryCountWithEverySelection) {
  struct Row {
    int usable, selection;
    int primary, second, third;  // list positions; -1: not written
    int count;
    std::string revert;  // empty: kept
  };
  const std::string two = "Quorvelin : 2cd GPU set in Quorvelin's list. ";
  const std::string three = "Quorvelin : 3rd GPU set in Quorvelin's list. ";
  const std::string four = "Quorvelin : 4th GPU set in Quorvelin's list. ";
  const std::string onlyOne = "Only 1st GPU available. Reverted to 1st GPU.";
  const std::string onlyTwo = "Only 1st and 2cd GPUs available. Reverted to 1st. Select 1st or 2cd.";
  const std::vector<Row> rows = {
      {1, 0, 0, -1, -1, 1, ""},
      {1, 1, 0, -1, -1, 1, two + onlyOne},
      {1, 2, 0, -1, -1, 1, three + onlyOne},
      {1, 3, 0, -1, -1, 1, four + onlyOne},
      {2, 0, 0, 1, -1, 2, ""},
      {2, 1, 1, 0, -1, 2, ""},
      {2, 2, 0, 1, -1, 2, three + onlyTwo},
      {2, 3, 0, 1, -1, 2, four + onlyTwo},
      {3, 0, 0, 1, 2, 3, ""},
      {3, 1, 1, 0, 2, 3, ""},
      {3, 2, 2, 0, 1, 3, ""},
      {3, 3, 0, 1, 2, 3,
       four + "Only 1st, 2cd, and 3rd GPUs available. Reverted to 1st GPU. Select 1st, 2cd, or 3rd."},
      {5, 0, 0, 1, 2, 3, ""},
      {5, 1, 1, 0, 2, 3, ""},
      {5, 2, 2, 0, 1, 3, ""},
      {5, 3, 3, 0, 1, 3, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("usable " + std::to_string(r.usable) + ", selection " + std::to_string(r.selection));
    put(configText(r.selection, 6));
    const GpuSlots slots = qv::assignGpuSlots(deviceList(r.usable), r.usable, r.selection, 6);
    EXPECT_EQ(slots.gpuPrimary, ord(r.primary));
    EXPECT_EQ(slots.hasSecond, r.second >= 0);
    if (r.second >= 0) EXPECT_EQ(slots.gpuSecond, ord(r.second));
    EXPECT_EQ(slots.hasThird, r.third >= 0);
    if (r.third >= 0) EXPECT_EQ(slots.gpuThird, ord(r.third));
    EXPECT_EQ(slots.gpuCount, r.count);
    if (r.revert.empty()) {
      EXPECT_EQ(slots.gpuSelection, r.selection);
      EXPECT_TRUE(slots.messages.empty());
      EXPECT_EQ(contents(), configText(r.selection, 6));
    } else {
      EXPECT_EQ(slots.gpuSelection, 0);
      EXPECT_EQ(slots.messages, std::vector<std::string>{r.revert});
      EXPECT_EQ(contents(), configText(0, 6)) << "rewritten with selection 0, depth kept";
    }
  }
}

TEST_F(GpuSlotsTest, ARevertThatCannotBeWrittenSaysSo) {
  for (int usable : {1, 2}) {
    SCOPED_TRACE(usable);
    put(configText(3, 4));
    ASSERT_EQ(chmod(path().c_str(), 0444), 0);
    const GpuSlots slots = qv::assignGpuSlots(deviceList(usable), usable, 3, 4);
    ASSERT_EQ(slots.messages.size(), 2u);
    EXPECT_EQ(slots.messages[1], "Quorvelin : Unable to create 'quorvelin_natron_gpu_config.txt' file in '" +
                                     folder_ + "'. Check file and folder " +
                                     (usable == 1 ? "permission" : "permissions") +
                                     ". Reverted to 1st GPU in Quorvelin's list");
    EXPECT_EQ(slots.gpuSelection, 0);
    EXPECT_EQ(slots.gpuPrimary, ord(0));
    EXPECT_EQ(contents(), configText(3, 4)) << "the file is left as it was";
    ASSERT_EQ(chmod(path().c_str(), 0644), 0);
  }
}

}  // namespace
