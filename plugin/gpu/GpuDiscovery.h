#pragma once
// GPU discovery: which NVIDIA GPUs the effect may use, decided once per
// process when the library is loaded.
#include <string>
#include <vector>

namespace qv {

// One GPU of the list, or a placeholder entry (ordinal and PCI numbers 0).
struct GpuDeviceInfo {
  int cudaOrdinal = 0;
  int pciDomain = 0;
  int pciBus = 0;
  int pciDevice = 0;
  std::string name;
  std::string displayStatus;  // "Display connected" or "Display N/A"
  std::string pciBusUuid = "GPU PCI Bus UUID N/A";
};

using GpuDeviceInfoList = std::vector<GpuDeviceInfo>;

// Discovery statuses (GpuDeviceStatus).
enum GpuDiscoveryStatus : int {
  kGpuDiscoveryOk = 1,
  kGpuNoDevice = 0,             // NVML or CUDA reports no device
  kGpuCountFailed = -1,         // the NVML or the CUDA device count query failed
  kGpuNvmlInitFailed = -2,
  kGpuNoneUsable = -3,          // no device passed the filters
  kGpuNvmlShutdownFailed = -5,  // the list was built, NVML did not shut down
};

// The lowest compute capability the kernels are built for.
inline constexpr float kMinimumComputeCapability = 7.5f;

// Placeholder names by list position (entries 1 to 3).
extern const char* const kGpuPlaceholderNames[4];

// Process-wide results, written only by enumerateGpuDevices and read freely
// afterwards. GpuDeviceStatus is 1 until discovery says otherwise.
extern int GpuDeviceStatus;
extern int UsableGpuCount;
extern int CudaDeviceCount;

// Runs discovery: NVML start, the two device counts, the tests of every CUDA
// device (compute mode, capability, properties), the NVML match by PCI
// address with its display mode, the placeholders and the NVML shut-down.
// Sets the three counters above and returns the list (empty unless the status
// is 1 or -5). Never throws.
GpuDeviceInfoList enumerateGpuDevices();

// The process-wide list. The first call runs enumerateGpuDevices and keeps
// its result for the life of the process; every later call returns that same
// list. The library's start-up calls it once, after the support layer's
// globals and before the factory is built, so that discovery happens at load.
const GpuDeviceInfoList& GpuDeviceList();

// CUDA cores per multiprocessor and the architecture name of a compute
// capability; unknown capabilities give the last row (128, "Hopper").
int smVersionToCores(int major, int minor);
const char* smVersionToArchName(int major, int minor);

}  // namespace qv
