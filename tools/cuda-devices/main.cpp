// quorvelin-cuda-devices: lists every CUDA device with its compute capability
// and PCI address, and the NVML device at the same address, so that the CUDA
// numbering can be matched to the driver tools' numbering and to the plug-in's
// GPU choice. Output on standard output only; exit code 0 after a complete
// listing and a clean NVML shut-down, 1 after a failure of NVML start-up, the
// CUDA device count, the NVML device count or the NVML shut-down.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "device/compat.h"
#include "nvml_calls.h"

// Asks the driver of a machine with switchable graphics to run this
// program's CUDA work on the NVIDIA GPU.
extern "C" {
__attribute__((visibility("default"), used)) int NvOptimusEnablementCuda = 1;
}

namespace lister {

bool loadNvml(NvmlCalls& calls) {
  void* library = dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  calls.init = reinterpret_cast<nvmlReturn_t (*)(void)>(dlsym(library, "nvmlInit_v2"));
  calls.shutdown = reinterpret_cast<nvmlReturn_t (*)(void)>(dlsym(library, "nvmlShutdown"));
  calls.deviceCount = reinterpret_cast<nvmlReturn_t (*)(unsigned int*)>(dlsym(library, "nvmlDeviceGetCount_v2"));
  calls.handleByIndex = reinterpret_cast<nvmlReturn_t (*)(unsigned int, nvmlDevice_t*)>(
      dlsym(library, "nvmlDeviceGetHandleByIndex_v2"));
  calls.pciInfo =
      reinterpret_cast<nvmlReturn_t (*)(nvmlDevice_t, nvmlPciInfo_t*)>(dlsym(library, "nvmlDeviceGetPciInfo_v3"));
  return calls.init && calls.shutdown && calls.deviceCount && calls.handleByIndex && calls.pciInfo;
}

namespace {

constexpr const char* kProgram = "quorvelin-cuda-devices";

// The lowest NVML index at the device's PCI address, or -1. A failed handle
// or PCI query never matches; each one is reported after the device's lines.
int matchNvml(const NvmlCalls& nvml, unsigned int nvmlCount, const cudaDeviceProp& prop, std::string& failures) {
  char line[160];
  for (unsigned int j = 0; j < nvmlCount; ++j) {
    nvmlDevice_t handle = nullptr;
    nvmlReturn_t status = nvml.handleByIndex(j, &handle);
    if (status != 0) {
      std::snprintf(line, sizeof(line),
                    "        NVML(nVidia-smi) Device %u : nvmlDeviceGetHandleByIndex_v2 failed, error : %d\n", j,
                    status);
      failures += line;
      continue;
    }
    nvmlPciInfo_t pci;
    std::memset(&pci, 0, sizeof(pci));
    status = nvml.pciInfo(handle, &pci);
    if (status != 0) {
      std::snprintf(line, sizeof(line),
                    "        NVML(nVidia-smi) Device %u : nvmlDeviceGetPciInfo_v3 failed, error : %d\n", j, status);
      failures += line;
      continue;
    }
    if (pci.domain == static_cast<unsigned int>(prop.pciDomainID) &&
        pci.bus == static_cast<unsigned int>(prop.pciBusID) &&
        pci.device == static_cast<unsigned int>(prop.pciDeviceID))
      return static_cast<int>(j);
  }
  return -1;
}

void listDevice(const NvmlCalls& nvml, unsigned int nvmlCount, int i) {
  cudaSetDevice(i);  // a failure changes nothing: the queries name the device
  cudaDeviceProp prop;
  std::memset(&prop, 0, sizeof(prop));
  cudaError_t status = cudaGetDeviceProperties(&prop, i);
  if (status != cudaSuccess) {
    std::printf("%s : cudaGetDeviceProperties returned %d for CUDA device %d\n-> %s\n", kProgram,
                static_cast<int>(status), i, cudaGetErrorString(status));
    return;
  }
  prop.name[sizeof(prop.name) - 1] = '\0';
  std::string failures;  // reported once the device's three lines are out
  const int m = matchNvml(nvml, nvmlCount, prop, failures);
  std::printf("%s (Compute Capability %d.%d)\n", prop.name, prop.major, prop.minor);
  std::printf("        CUDA (deviceQuery) Device %d, PCIe : Domain %d:Bus %d:ID %d (Decimal)\n", i, prop.pciDomainID,
              prop.pciBusID, prop.pciDeviceID);
  std::printf("        NVML(nVidia-smi) Device %d, PCIe : Domain %04x:Bus %02x:ID %02x.0 (Hexadecimal)\n", m,
              static_cast<unsigned int>(prop.pciDomainID), static_cast<unsigned int>(prop.pciBusID),
              static_cast<unsigned int>(prop.pciDeviceID));
  std::fputs(failures.c_str(), stdout);
}

}  // namespace
}  // namespace lister

int main() {
  using namespace lister;
  NvmlCalls nvml;
  if (!loadNvml(nvml) || nvml.init() != 0) {
    std::printf("%s : failed to initialise nVidia NVML lib... exiting\n", kProgram);
    return 1;
  }
  int cudaCount = 0;
  cudaError_t status = cudaGetDeviceCount(&cudaCount);
  if (status != cudaSuccess) {
    std::printf("%s : cudaGetDeviceCount returned %d\n-> %s\n", kProgram, static_cast<int>(status),
                cudaGetErrorString(status));
    std::printf("Result = FAIL\n");
    return 1;
  }
  if (cudaCount == 0) {
    std::printf("%s : there are no available CUDA device(s) that support CUDA\n", kProgram);
    return 1;
  }
  unsigned int nvmlCount = 0;
  if (nvml.deviceCount(&nvmlCount) != 0) {
    std::printf("%s there are no available NVML lib device(s) that support CUDA\n", kProgram);
    return 1;
  }
  for (int i = 0; i < cudaCount; ++i) listDevice(nvml, nvmlCount, i);
  nvmlReturn_t shutdown = nvml.shutdown();
  if (shutdown != 0) {
    std::printf("%s failed to shutdown nvml lib, error : %d\n", kProgram, shutdown);
    return 1;
  }
  return 0;
}
