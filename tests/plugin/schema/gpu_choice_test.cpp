// The options of the GPU choice, built from the discovered GPU list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpus.h"
#include "plugin/schema/gpu_choice.h"

namespace qv::schema {
namespace {

using test::gpu;

struct Expected {
  const char* label;
  const char* hint;
};

void expectOptions(const std::vector<GpuOption>& actual, const std::vector<Expected>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(actual[k].label, expected[k].label) << "option " << k;
    EXPECT_EQ(actual[k].hint, expected[k].hint) << "option " << k;
  }
}

TEST(GpuChoice, NoGpuGivesFourPlaceholders) {
  expectOptions(gpuOptions(GpuDeviceInfoList{}),
                {{"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "1st GPU unavailable, Display N/A"},
                 {"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "2cd GPU unavailable, Display N/A"},
                 {"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "3rd GPU unavailable, Display N/A"},
                 {"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "4th GPU unavailable, Display N/A"}});
}

TEST(GpuChoice, OneGpuThenTheListsPlaceholders) {
  const GpuDeviceInfoList list = {gpu(0, 0x65, 0, "NVIDIA RTX A4000", "Display connected"),
                                  gpu(0, 0, 0, "2cd GPU unavailable"),
                                  gpu(0, 0, 0, "3rd GPU unavailable"),
                                  gpu(0, 0, 0, "4th GPU unavailable")};
  expectOptions(gpuOptions(list),
                {{"PCIe Dom:0000-Bus:65-Id:00 (Hex)", "NVIDIA RTX A4000, Display connected"},
                 {"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "2cd GPU unavailable, Display N/A"},
                 {"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "3rd GPU unavailable, Display N/A"},
                 {"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "4th GPU unavailable, Display N/A"}});
}

TEST(GpuChoice, FiveGpusOfferTheFirstFour) {
  GpuDeviceInfoList list;
  for (int k = 0; k < 5; ++k) list.push_back(gpu(k, 0x17 + 0x10 * k, k, "GPU " + std::to_string(k)));
  expectOptions(gpuOptions(list), {{"PCIe Dom:0000-Bus:17-Id:00 (Hex)", "GPU 0, Display N/A"},
                                   {"PCIe Dom:0001-Bus:27-Id:01 (Hex)", "GPU 1, Display N/A"},
                                   {"PCIe Dom:0002-Bus:37-Id:02 (Hex)", "GPU 2, Display N/A"},
                                   {"PCIe Dom:0003-Bus:47-Id:03 (Hex)", "GPU 3, Display N/A"}});
}

TEST(GpuChoice, WideAddressesKeepAllTheirDigits) {
  EXPECT_EQ(gpuOption(gpu(0x10000, 0x100, 0x1F, "G")).label, "PCIe Dom:10000-Bus:100-Id:1F (Hex)");
  EXPECT_EQ(gpuOption(gpu(0xABCD, 0xFF, 0x100, "G")).label, "PCIe Dom:ABCD-Bus:FF-Id:100 (Hex)");
}

// A list shorter than four (not produced by discovery) is read only where it
// has entries; the rest are placeholders named by position.
TEST(GpuChoice, ShortListReadsOnlyItsEntries) {
  const GpuDeviceInfoList list = {gpu(0, 1, 0, "A", "Display connected"), gpu(0, 2, 0, "B")};
  const auto options = gpuOptions(list);
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[1].hint, "B, Display N/A");
  EXPECT_EQ(options[2].hint, "3rd GPU unavailable, Display N/A");
  EXPECT_EQ(options[3].hint, "4th GPU unavailable, Display N/A");
}

}  // namespace
}  // namespace qv::schema
