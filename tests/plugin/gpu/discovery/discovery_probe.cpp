// Runs GPU discovery in this process (as the library's start-up does) and
// prints what it found, for the discovery tests that start it afresh.
#include <cstdio>

#include "nvml/fake.h"
#include "plugin/gpu/GpuDiscovery.h"

int main() {
  const qv::GpuDeviceInfoList& list = qv::GpuDeviceList();
  const bool same = &qv::GpuDeviceList() == &list;  // a second call runs nothing
  std::printf("status=%d usable=%d cuda=%d entries=%zu\n", qv::GpuDeviceStatus, qv::UsableGpuCount,
              qv::CudaDeviceCount, list.size());
  for (const auto& e : list)
    std::printf("%d|%d|%d|%d|%s|%s|%s\n", e.cudaOrdinal, e.pciDomain, e.pciBus, e.pciDevice, e.name.c_str(),
                e.displayStatus.c_str(), e.pciBusUuid.c_str());
  std::printf("once=%d nvml-inits=%d\n", same ? 1 : 0, qv::nvml::fake::calls().init);
  return 0;
}
