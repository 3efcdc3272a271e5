#include "plugin/schema/gpu_choice.h"

#include "plugin/interaction/Labels.h"

namespace qv::schema {

GpuOption gpuOption(const GpuDeviceInfo& gpu) {
  return {"PCIe Dom:" + toHex4(gpu.pciDomain) + "-Bus:" + toHex2(gpu.pciBus) +
              "-Id:" + toHex2(gpu.pciDevice) + " (Hex)",
          gpu.name + ", " + gpu.displayStatus};
}

std::vector<GpuOption> gpuOptions(const GpuDeviceInfoList& list) {
  std::vector<GpuOption> options;
  for (std::size_t k = 0; k < kGpuChoiceOptions; ++k) {
    if (k < list.size()) {
      options.push_back(gpuOption(list[k]));
    } else {
      GpuDeviceInfo placeholder;
      placeholder.name = kGpuPlaceholderNames[k];
      placeholder.displayStatus = "Display N/A";
      options.push_back(gpuOption(placeholder));
    }
  }
  return options;
}

}  // namespace qv::schema
