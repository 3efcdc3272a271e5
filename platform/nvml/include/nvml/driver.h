#pragma once
// The driver's NVML library, opened at run time. The cuda back-end's NVML
// calls go through the one instance that opens "libnvidia-ml.so.1"; tests
// open other files with the same loader.
#include "nvml/nvml.h"

namespace qv::nvml {

class DriverLibrary {
 public:
  // Opens the library (dlopen, local symbols) and looks its calls up. A file
  // that cannot be opened leaves the object unloaded; a call that the file
  // lacks answers NVML_ERROR_FUNCTION_NOT_FOUND.
  explicit DriverLibrary(const char* file);
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  // The NVML calls: unloaded, init answers NVML_ERROR_LIBRARY_NOT_FOUND and
  // the others NVML_ERROR_UNINITIALIZED.
  nvmlReturn_t init() const;
  nvmlReturn_t shutdown() const;
  nvmlReturn_t driverVersion(char* version, unsigned int length) const;
  nvmlReturn_t deviceCount(unsigned int* count) const;
  nvmlReturn_t handleByIndex(unsigned int index, nvmlDevice_t* device) const;
  nvmlReturn_t pciInfo(nvmlDevice_t device, nvmlPciInfo_t* pci) const;
  nvmlReturn_t displayMode(nvmlDevice_t device, nvmlEnableState_t* display) const;
  nvmlReturn_t utilization(nvmlDevice_t device, nvmlUtilization_t* utilization) const;

 private:
  void* handle_ = nullptr;
  void* init_ = nullptr;
  void* shutdown_ = nullptr;
  void* driverVersion_ = nullptr;
  void* deviceCount_ = nullptr;
  void* handleByIndex_ = nullptr;
  void* pciInfo_ = nullptr;
  void* displayMode_ = nullptr;
  void* utilization_ = nullptr;
};

// The name under which the driver installs NVML.
inline constexpr const char* kDriverLibraryName = "libnvidia-ml.so.1";

}  // namespace qv::nvml
