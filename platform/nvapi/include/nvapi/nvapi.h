#pragma once
// The NVIDIA driver interface calls the plug-in makes, with NVAPI's names,
// status values and records. NVAPI exists only with the Windows driver; here
// the calls are answered from NVML (the project's NVML layer, so from the
// virtual devices under the cpu back-end):
//   - NvAPI_Initialize opens an NVML initialisation (reference counted) and
//     NvAPI_Unload closes one; NVML missing gives NVAPI_LIBRARY_NOT_FOUND;
//   - the driver version is NVML's driver version text "major.minor[.patch]"
//     as major * 100 + minor (550.54.14 gives 55054), the branch text "r<major>";
//   - the physical GPUs are the NVML devices, in NVML's order;
//   - the utilisation of the GPU domain (entry 0) is NVML's GPU utilisation,
//     absent when NVML does not support the query.
// The declarations live in namespace qv::nvapi.

namespace qv::nvapi {

typedef unsigned int NvU32;
typedef char NvAPI_ShortString[64];
typedef struct NvPhysicalGpuHandle__* NvPhysicalGpuHandle;

typedef enum _NvAPI_Status {
  NVAPI_OK = 0,
  NVAPI_ERROR = -1,
  NVAPI_LIBRARY_NOT_FOUND = -2,
  NVAPI_NO_IMPLEMENTATION = -3,
  NVAPI_API_NOT_INITIALIZED = -4,
  NVAPI_INVALID_ARGUMENT = -5,
  NVAPI_NVIDIA_DEVICE_NOT_FOUND = -6,
  NVAPI_END_ENUMERATION = -7,
  NVAPI_INVALID_HANDLE = -8,
  NVAPI_INCOMPATIBLE_STRUCT_VERSION = -9,
  NVAPI_HANDLE_INVALIDATED = -10,
  NVAPI_INVALID_POINTER = -14,
  NVAPI_EXPECTED_PHYSICAL_GPU_HANDLE = -101,
  NVAPI_NOT_SUPPORTED = -104
} NvAPI_Status;

#define NVAPI_MAX_PHYSICAL_GPUS 64
#define NVAPI_MAX_GPU_UTILIZATIONS 8
#define NVAPI_GPU_UTILIZATION_DOMAIN_GPU 0
#define NVAPI_GPU_UTILIZATION_DOMAIN_FB 1
#define NVAPI_GPU_UTILIZATION_DOMAIN_VID 2
#define NVAPI_GPU_UTILIZATION_DOMAIN_BUS 3

typedef struct {
  NvU32 version;
  NvU32 flags;
  struct {
    NvU32 bIsPresent : 1;
    NvU32 percentage;
  } utilization[NVAPI_MAX_GPU_UTILIZATIONS];
} NV_GPU_DYNAMIC_PSTATES_INFO_EX;
static_assert(sizeof(NV_GPU_DYNAMIC_PSTATES_INFO_EX) == 72, "NV_GPU_DYNAMIC_PSTATES_INFO_EX must match NVAPI's layout");

#define NV_GPU_DYNAMIC_PSTATES_INFO_EX_VER \
  (static_cast<NvU32>(sizeof(::qv::nvapi::NV_GPU_DYNAMIC_PSTATES_INFO_EX)) | (1u << 16))

NvAPI_Status NvAPI_Initialize();
NvAPI_Status NvAPI_Unload();
NvAPI_Status NvAPI_GetErrorMessage(NvAPI_Status status, NvAPI_ShortString text);
NvAPI_Status NvAPI_SYS_GetDriverAndBranchVersion(NvU32* driverVersion, NvAPI_ShortString buildBranch);
NvAPI_Status NvAPI_EnumPhysicalGPUs(NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS], NvU32* count);
NvAPI_Status NvAPI_GPU_GetDynamicPstatesInfoEx(NvPhysicalGpuHandle gpu, NV_GPU_DYNAMIC_PSTATES_INFO_EX* info);

// This layer's own addition, for matching a physical GPU to a CUDA device by
// its PCI address: the domain, bus and device numbers of a physical GPU.
NvAPI_Status gpuPciLocation(NvPhysicalGpuHandle gpu, NvU32* domain, NvU32* bus, NvU32* device);

// Controls for tests. While `status` is not NVAPI_OK, NvAPI_Initialize answers
// it without touching NVML (NVAPI_LIBRARY_NOT_FOUND: a machine without the
// library whose NVML works). The initialisations not yet unloaded.
void setInitializeFailure(NvAPI_Status status);
int openInitialisations();

}  // namespace qv::nvapi
