// cpu back-end: a stand-in for the driver's "libnvidia-ml.so.1" with NVML's C
// symbols, answering as the fake does (virtual devices, QUORVELIN_FAKE_NVML).
// Programs that load NVML themselves (the device lister) find it through
// their run path; the loader tests open it by file name.
#include "nvml/nvml.h"

#define QV_NVML_EXPORT extern "C" __attribute__((visibility("default")))

namespace n = qv::nvml;

QV_NVML_EXPORT n::nvmlReturn_t nvmlInit_v2(void) { return n::nvmlInit_v2(); }
QV_NVML_EXPORT n::nvmlReturn_t nvmlShutdown(void) { return n::nvmlShutdown(); }
QV_NVML_EXPORT const char* nvmlErrorString(n::nvmlReturn_t result) { return n::nvmlErrorString(result); }
QV_NVML_EXPORT n::nvmlReturn_t nvmlSystemGetDriverVersion(char* version, unsigned int length) {
  return n::nvmlSystemGetDriverVersion(version, length);
}
QV_NVML_EXPORT n::nvmlReturn_t nvmlDeviceGetCount_v2(unsigned int* deviceCount) {
  return n::nvmlDeviceGetCount_v2(deviceCount);
}
QV_NVML_EXPORT n::nvmlReturn_t nvmlDeviceGetHandleByIndex_v2(unsigned int index, n::nvmlDevice_t* device) {
  return n::nvmlDeviceGetHandleByIndex_v2(index, device);
}
QV_NVML_EXPORT n::nvmlReturn_t nvmlDeviceGetPciInfo_v3(n::nvmlDevice_t device, n::nvmlPciInfo_t* pci) {
  return n::nvmlDeviceGetPciInfo_v3(device, pci);
}
QV_NVML_EXPORT n::nvmlReturn_t nvmlDeviceGetDisplayMode(n::nvmlDevice_t device, n::nvmlEnableState_t* display) {
  return n::nvmlDeviceGetDisplayMode(device, display);
}
QV_NVML_EXPORT n::nvmlReturn_t nvmlDeviceGetUtilizationRates(n::nvmlDevice_t device,
                                                             n::nvmlUtilization_t* utilization) {
  return n::nvmlDeviceGetUtilizationRates(device, utilization);
}
