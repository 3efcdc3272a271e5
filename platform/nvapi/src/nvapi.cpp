// NVAPI's calls answered from NVML (see nvapi/nvapi.h).
#include "nvapi/nvapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "nvml/nvml.h"

namespace qv::nvapi {
namespace {

using namespace qv::nvml;

std::mutex gMutex;
int gOpen = 0;  // NvAPI_Initialize calls not yet balanced by NvAPI_Unload
NvAPI_Status gInitializeFailure = NVAPI_OK;

bool initialised() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gOpen > 0;
}

nvmlDevice_t deviceOf(NvPhysicalGpuHandle gpu) { return reinterpret_cast<nvmlDevice_t>(gpu); }

void copyShort(NvAPI_ShortString target, const char* text) { std::snprintf(target, sizeof(NvAPI_ShortString), "%s", text); }

}  // namespace

NvAPI_Status NvAPI_Initialize() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gInitializeFailure != NVAPI_OK) return gInitializeFailure;
  nvmlReturn_t result = nvmlInit_v2();
  if (result == NVML_ERROR_LIBRARY_NOT_FOUND) return NVAPI_LIBRARY_NOT_FOUND;
  if (result == NVML_ERROR_DRIVER_NOT_LOADED) return NVAPI_NVIDIA_DEVICE_NOT_FOUND;
  if (result != NVML_SUCCESS) return NVAPI_ERROR;
  gOpen++;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Unload() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gOpen == 0) return NVAPI_API_NOT_INITIALIZED;
  gOpen--;
  return nvmlShutdown() == NVML_SUCCESS ? NVAPI_OK : NVAPI_ERROR;
}

NvAPI_Status NvAPI_GetErrorMessage(NvAPI_Status status, NvAPI_ShortString text) {
  if (!text) return NVAPI_INVALID_ARGUMENT;
  const char* name = "NVAPI_ERROR";
  switch (status) {
    case NVAPI_OK: name = "NVAPI_OK"; break;
    case NVAPI_ERROR: name = "NVAPI_ERROR"; break;
    case NVAPI_LIBRARY_NOT_FOUND: name = "NVAPI_LIBRARY_NOT_FOUND"; break;
    case NVAPI_NO_IMPLEMENTATION: name = "NVAPI_NO_IMPLEMENTATION"; break;
    case NVAPI_API_NOT_INITIALIZED: name = "NVAPI_API_NOT_INITIALIZED"; break;
    case NVAPI_INVALID_ARGUMENT: name = "NVAPI_INVALID_ARGUMENT"; break;
    case NVAPI_NVIDIA_DEVICE_NOT_FOUND: name = "NVAPI_NVIDIA_DEVICE_NOT_FOUND"; break;
    case NVAPI_END_ENUMERATION: name = "NVAPI_END_ENUMERATION"; break;
    case NVAPI_INVALID_HANDLE: name = "NVAPI_INVALID_HANDLE"; break;
    case NVAPI_INCOMPATIBLE_STRUCT_VERSION: name = "NVAPI_INCOMPATIBLE_STRUCT_VERSION"; break;
    case NVAPI_HANDLE_INVALIDATED: name = "NVAPI_HANDLE_INVALIDATED"; break;
    case NVAPI_INVALID_POINTER: name = "NVAPI_INVALID_POINTER"; break;
    case NVAPI_EXPECTED_PHYSICAL_GPU_HANDLE: name = "NVAPI_EXPECTED_PHYSICAL_GPU_HANDLE"; break;
    case NVAPI_NOT_SUPPORTED: name = "NVAPI_NOT_SUPPORTED"; break;
  }
  copyShort(text, name);
  return NVAPI_OK;
}

NvAPI_Status NvAPI_SYS_GetDriverAndBranchVersion(NvU32* driverVersion, NvAPI_ShortString buildBranch) {
  if (!driverVersion || !buildBranch) return NVAPI_INVALID_ARGUMENT;
  if (!initialised()) return NVAPI_API_NOT_INITIALIZED;
  char text[NVML_SYSTEM_DRIVER_VERSION_BUFFER_SIZE] = {};
  if (nvmlSystemGetDriverVersion(text, sizeof(text)) != NVML_SUCCESS) return NVAPI_ERROR;
  // "major.minor" or "major.minor.patch", digits only.
  char* end = nullptr;
  unsigned long major = std::strtoul(text, &end, 10);
  if (end == text || *end != '.') return NVAPI_ERROR;
  const char* minorText = end + 1;
  unsigned long minor = std::strtoul(minorText, &end, 10);
  if (end == minorText || minor > 99 || (*end != '\0' && *end != '.')) return NVAPI_ERROR;
  *driverVersion = static_cast<NvU32>(major * 100 + minor);
  char branch[sizeof(NvAPI_ShortString)];
  std::snprintf(branch, sizeof(branch), "r%lu", major);
  copyShort(buildBranch, branch);
  return NVAPI_OK;
}

NvAPI_Status NvAPI_EnumPhysicalGPUs(NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS], NvU32* count) {
  if (!handles || !count) return NVAPI_INVALID_ARGUMENT;
  if (!initialised()) return NVAPI_API_NOT_INITIALIZED;
  unsigned int devices = 0;
  if (nvmlDeviceGetCount_v2(&devices) != NVML_SUCCESS) return NVAPI_ERROR;
  if (devices == 0) return NVAPI_NVIDIA_DEVICE_NOT_FOUND;
  if (devices > NVAPI_MAX_PHYSICAL_GPUS) devices = NVAPI_MAX_PHYSICAL_GPUS;
  for (unsigned int i = 0; i < devices; ++i) {
    nvmlDevice_t device = nullptr;
    if (nvmlDeviceGetHandleByIndex_v2(i, &device) != NVML_SUCCESS) return NVAPI_ERROR;
    handles[i] = reinterpret_cast<NvPhysicalGpuHandle>(device);
  }
  *count = devices;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_GPU_GetDynamicPstatesInfoEx(NvPhysicalGpuHandle gpu, NV_GPU_DYNAMIC_PSTATES_INFO_EX* info) {
  if (!info) return NVAPI_INVALID_ARGUMENT;
  if (info->version != NV_GPU_DYNAMIC_PSTATES_INFO_EX_VER) return NVAPI_INCOMPATIBLE_STRUCT_VERSION;
  if (!initialised()) return NVAPI_API_NOT_INITIALIZED;
  if (!gpu) return NVAPI_EXPECTED_PHYSICAL_GPU_HANDLE;
  const NvU32 version = info->version;
  std::memset(info, 0, sizeof(*info));
  info->version = version;
  info->flags = 1;
  nvmlUtilization_t rates{};
  nvmlReturn_t result = nvmlDeviceGetUtilizationRates(deviceOf(gpu), &rates);
  if (result == NVML_ERROR_NOT_SUPPORTED) return NVAPI_OK;  // no domain present
  if (result == NVML_ERROR_INVALID_ARGUMENT) return NVAPI_INVALID_HANDLE;
  if (result != NVML_SUCCESS) return NVAPI_ERROR;
  info->utilization[NVAPI_GPU_UTILIZATION_DOMAIN_GPU].bIsPresent = 1;
  info->utilization[NVAPI_GPU_UTILIZATION_DOMAIN_GPU].percentage = rates.gpu;
  info->utilization[NVAPI_GPU_UTILIZATION_DOMAIN_FB].bIsPresent = 1;
  info->utilization[NVAPI_GPU_UTILIZATION_DOMAIN_FB].percentage = rates.memory;
  return NVAPI_OK;
}

NvAPI_Status gpuPciLocation(NvPhysicalGpuHandle gpu, NvU32* domain, NvU32* bus, NvU32* device) {
  if (!domain || !bus || !device) return NVAPI_INVALID_ARGUMENT;
  if (!initialised()) return NVAPI_API_NOT_INITIALIZED;
  if (!gpu) return NVAPI_EXPECTED_PHYSICAL_GPU_HANDLE;
  nvmlPciInfo_t pci{};
  nvmlReturn_t result = nvmlDeviceGetPciInfo_v3(deviceOf(gpu), &pci);
  if (result == NVML_ERROR_INVALID_ARGUMENT) return NVAPI_INVALID_HANDLE;
  if (result != NVML_SUCCESS) return NVAPI_ERROR;
  *domain = pci.domain;
  *bus = pci.bus;
  *device = pci.device;
  return NVAPI_OK;
}

void setInitializeFailure(NvAPI_Status status) {
  std::lock_guard<std::mutex> lock(gMutex);
  gInitializeFailure = status;
}

int openInitialisations() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gOpen;
}

}  // namespace qv::nvapi
