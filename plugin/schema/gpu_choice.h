#pragma once
// The options of the GPU choice NatronGPU: option k stands for entry k of the
// discovered GPU list, labelled by its PCI address ("PCIe Dom:0000-Bus:65-Id:00
// (Hex)") with the GPU's name and display status as its hint. Exactly four
// options are offered, so that the indices 0 to 3 keep their meaning as GPU
// selections of the configuration file: entries after the fourth are not
// offered, and an entry that the list lacks (the list is empty when discovery
// failed) is offered as a placeholder at PCI address 0 named "1st GPU
// unavailable" to "4th GPU unavailable" by its position, "Display N/A".
#include <string>
#include <vector>

#include "plugin/gpu/GpuDiscovery.h"

namespace qv::schema {

inline constexpr int kGpuChoiceOptions = 4;

struct GpuOption {
  std::string label;
  std::string hint;
};

GpuOption gpuOption(const GpuDeviceInfo& gpu);

// Reads only the entries that `list` has.
std::vector<GpuOption> gpuOptions(const GpuDeviceInfoList& list);

}  // namespace qv::schema
