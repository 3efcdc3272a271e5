// cuda back-end: the NVML calls go to the driver's library, opened on first use
// and closed when this library is unloaded.
#include "nvml/driver.h"

namespace qv::nvml {
namespace {
const DriverLibrary& driver() {
  static const DriverLibrary library(kDriverLibraryName);  // closed when the library is unloaded
  return library;
}
}  // namespace

nvmlReturn_t nvmlInit_v2(void) { return driver().init(); }
nvmlReturn_t nvmlShutdown(void) { return driver().shutdown(); }
nvmlReturn_t nvmlSystemGetDriverVersion(char* version, unsigned int length) {
  return driver().driverVersion(version, length);
}
nvmlReturn_t nvmlDeviceGetCount_v2(unsigned int* deviceCount) { return driver().deviceCount(deviceCount); }
nvmlReturn_t nvmlDeviceGetHandleByIndex_v2(unsigned int index, nvmlDevice_t* device) {
  return driver().handleByIndex(index, device);
}
nvmlReturn_t nvmlDeviceGetPciInfo_v3(nvmlDevice_t device, nvmlPciInfo_t* pci) {
  return driver().pciInfo(device, pci);
}
nvmlReturn_t nvmlDeviceGetDisplayMode(nvmlDevice_t device, nvmlEnableState_t* display) {
  return driver().displayMode(device, display);
}
nvmlReturn_t nvmlDeviceGetUtilizationRates(nvmlDevice_t device, nvmlUtilization_t* utilization) {
  return driver().utilization(device, utilization);
}

}  // namespace qv::nvml
