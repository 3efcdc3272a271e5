// Run-time loading of the driver's NVML library.
#include <dlfcn.h>

#include "nvml/driver.h"

namespace qv::nvml {
namespace {

template <typename Function>
Function as(void* symbol) {
  return reinterpret_cast<Function>(symbol);
}

using InitFn = nvmlReturn_t (*)();
using ShutdownFn = nvmlReturn_t (*)();
using DriverVersionFn = nvmlReturn_t (*)(char*, unsigned int);
using CountFn = nvmlReturn_t (*)(unsigned int*);
using HandleFn = nvmlReturn_t (*)(unsigned int, nvmlDevice_t*);
using PciFn = nvmlReturn_t (*)(nvmlDevice_t, nvmlPciInfo_t*);
using DisplayFn = nvmlReturn_t (*)(nvmlDevice_t, nvmlEnableState_t*);
using UtilizationFn = nvmlReturn_t (*)(nvmlDevice_t, nvmlUtilization_t*);

}  // namespace

DriverLibrary::DriverLibrary(const char* file) {
  handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return;
  init_ = dlsym(handle_, "nvmlInit_v2");
  shutdown_ = dlsym(handle_, "nvmlShutdown");
  driverVersion_ = dlsym(handle_, "nvmlSystemGetDriverVersion");
  deviceCount_ = dlsym(handle_, "nvmlDeviceGetCount_v2");
  handleByIndex_ = dlsym(handle_, "nvmlDeviceGetHandleByIndex_v2");
  pciInfo_ = dlsym(handle_, "nvmlDeviceGetPciInfo_v3");
  displayMode_ = dlsym(handle_, "nvmlDeviceGetDisplayMode");
  utilization_ = dlsym(handle_, "nvmlDeviceGetUtilizationRates");
}

DriverLibrary::~DriverLibrary() {
  if (handle_) dlclose(handle_);
}

nvmlReturn_t DriverLibrary::init() const {
  if (!handle_) return NVML_ERROR_LIBRARY_NOT_FOUND;
  return init_ ? as<InitFn>(init_)() : NVML_ERROR_FUNCTION_NOT_FOUND;
}

nvmlReturn_t DriverLibrary::shutdown() const {
  if (!handle_) return NVML_ERROR_UNINITIALIZED;
  return shutdown_ ? as<ShutdownFn>(shutdown_)() : NVML_ERROR_FUNCTION_NOT_FOUND;
}

nvmlReturn_t DriverLibrary::driverVersion(char* version, unsigned int length) const {
  if (!handle_) return NVML_ERROR_UNINITIALIZED;
  return driverVersion_ ? as<DriverVersionFn>(driverVersion_)(version, length) : NVML_ERROR_FUNCTION_NOT_FOUND;
}

nvmlReturn_t DriverLibrary::deviceCount(unsigned int* count) const {
  if (!handle_) return NVML_ERROR_UNINITIALIZED;
  return deviceCount_ ? as<CountFn>(deviceCount_)(count) : NVML_ERROR_FUNCTION_NOT_FOUND;
}

nvmlReturn_t DriverLibrary::handleByIndex(unsigned int index, nvmlDevice_t* device) const {
  if (!handle_) return NVML_ERROR_UNINITIALIZED;
  return handleByIndex_ ? as<HandleFn>(handleByIndex_)(index, device) : NVML_ERROR_FUNCTION_NOT_FOUND;
}

nvmlReturn_t DriverLibrary::pciInfo(nvmlDevice_t device, nvmlPciInfo_t* pci) const {
  if (!handle_) return NVML_ERROR_UNINITIALIZED;
  return pciInfo_ ? as<PciFn>(pciInfo_)(device, pci) : NVML_ERROR_FUNCTION_NOT_FOUND;
}

nvmlReturn_t DriverLibrary::displayMode(nvmlDevice_t device, nvmlEnableState_t* display) const {
  if (!handle_) return NVML_ERROR_UNINITIALIZED;
  return displayMode_ ? as<DisplayFn>(displayMode_)(device, display) : NVML_ERROR_FUNCTION_NOT_FOUND;
}

nvmlReturn_t DriverLibrary::utilization(nvmlDevice_t device, nvmlUtilization_t* rates) const {
  if (!handle_) return NVML_ERROR_UNINITIALIZED;
  return utilization_ ? as<UtilizationFn>(utilization_)(device, rates) : NVML_ERROR_FUNCTION_NOT_FOUND;
}

}  // namespace qv::nvml
