#pragma once
// The NVML calls this program makes, with NVML's published names, status
// values and PCI record, and the driver library "libnvidia-ml.so.1" loaded
// when the program starts.

extern "C" {
typedef int nvmlReturn_t;  // 0 is success
typedef struct nvmlDevice_st* nvmlDevice_t;
typedef struct nvmlPciInfo_st {
  char busIdLegacy[16];
  unsigned int domain;
  unsigned int bus;
  unsigned int device;
  unsigned int pciDeviceId;
  unsigned int pciSubSystemId;
  char busId[32];
} nvmlPciInfo_t;
}

namespace lister {

struct NvmlCalls {
  nvmlReturn_t (*init)(void) = nullptr;                                  // nvmlInit_v2
  nvmlReturn_t (*shutdown)(void) = nullptr;                              // nvmlShutdown
  nvmlReturn_t (*deviceCount)(unsigned int*) = nullptr;                  // nvmlDeviceGetCount_v2
  nvmlReturn_t (*handleByIndex)(unsigned int, nvmlDevice_t*) = nullptr;  // nvmlDeviceGetHandleByIndex_v2
  nvmlReturn_t (*pciInfo)(nvmlDevice_t, nvmlPciInfo_t*) = nullptr;       // nvmlDeviceGetPciInfo_v3
};

// Loads the library and its calls; false when the library or a call is missing.
bool loadNvml(NvmlCalls& calls);

}  // namespace lister
