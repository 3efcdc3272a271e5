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

namespace qv::schema {

inline constexpr int kGpuChoiceOptions = 4;

struct GpuOption {
  std::string label;
  std::string hint;
};

GpuOption gpuOption(int pciDomain, int pciBus, int pciDevice, const std::string& name,
                    const std::string& displayStatus);

// The placeholder option for a GPU missing at position k (0 to 3).
GpuOption gpuPlaceholderOption(int k);

// `list` holds entries with the fields pciDomain, pciBus, pciDevice, name and
// displayStatus (the discovered GPU list); only entries that exist are read.
template <class Entry>
std::vector<GpuOption> gpuOptions(const std::vector<Entry>& list) {
  std::vector<GpuOption> options;
  for (int k = 0; k < kGpuChoiceOptions; ++k) {
    if (static_cast<std::size_t>(k) < list.size()) {
      const Entry& e = list[static_cast<std::size_t>(k)];
      options.push_back(gpuOption(e.pciDomain, e.pciBus, e.pciDevice, e.name, e.displayStatus));
    } else {
      options.push_back(gpuPlaceholderOption(k));
    }
  }
  return options;
}

}  // namespace qv::schema
