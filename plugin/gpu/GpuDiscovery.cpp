/*
 * Builds the list of GPUs offered to the user. CUDA supplies the devices and their capabilities,
 * NVML tells whether a display is attached, and the PCI address joins the two. Discovery runs once
 * behind GpuDeviceList, leaving its outcome in the status and the two counts, which are therefore
 * meaningful only after that call. A separate table maps compute capabilities to core counts and
 * architecture names.
 */
#include "plugin/gpu/GpuDiscovery.h"

#include "device/compat.h"
#include "nvml/nvml.h"

namespace qv {

const char* const kGpuPlaceholderNames[4] = {"1st GPU unavailable", "2cd GPU unavailable", "3rd GPU unavailable",
                                             "4th GPU unavailable"};

// Set by discovery as it goes: until a run has taken place they read as success with no devices,
// so the status alone does not prove that a GPU was found.
int GpuDeviceStatus = kGpuDiscoveryOk;
int UsableGpuCount = 0;
int CudaDeviceCount = 0;

namespace {

using namespace qv::nvml;

// The NVML index at the CUDA device's PCI address, or -1.
int matchNvmlDevice(unsigned int nvmlCount, const cudaDeviceProp& prop, nvmlDevice_t& matched) {
  // NVML and CUDA may number the same card differently, so indexes cannot be compared directly. A
  // device NVML cannot describe is passed over and the search goes on.
  for (unsigned int j = 0; j < nvmlCount; ++j) {
    nvmlDevice_t handle = nullptr;
    if (nvmlDeviceGetHandleByIndex_v2(j, &handle) != NVML_SUCCESS) continue;
    nvmlPciInfo_t pci{};
    if (nvmlDeviceGetPciInfo_v3(handle, &pci) != NVML_SUCCESS) continue;
    if (pci.domain == static_cast<unsigned int>(prop.pciDomainID) &&
        pci.bus == static_cast<unsigned int>(prop.pciBusID) &&
        pci.device == static_cast<unsigned int>(prop.pciDeviceID)) {
      matched = handle;
      return static_cast<int>(j);
    }
  }
  return -1;
}

// The tests one CUDA device must pass; fills the entry when it does.
bool examineDevice(int ordinal, unsigned int nvmlCount, GpuDeviceInfo& entry) {
  // The entry stays untouched until the last test has passed, so a refused device leaves no
  // half-filled record.
  int mode = 0;
  if (cudaDeviceGetAttribute(&mode, cudaDevAttrComputeMode, ordinal) != cudaSuccess) return false;
  if (mode == cudaComputeModeProhibited) return false;
  int major = 0, minor = 0;
  if (cudaDeviceGetAttribute(&major, cudaDevAttrComputeCapabilityMajor, ordinal) != cudaSuccess) return false;
  if (cudaDeviceGetAttribute(&minor, cudaDevAttrComputeCapabilityMinor, ordinal) != cudaSuccess) return false;
  // Single precision, so that 7.5 itself passes.
  const float capability = static_cast<float>(major) + 0.1f * static_cast<float>(minor);
  if (capability < kMinimumComputeCapability) return false;
  cudaDeviceProp prop{};
  if (cudaGetDeviceProperties(&prop, ordinal) != cudaSuccess) return false;

  entry.cudaOrdinal = ordinal;
  entry.pciDomain = prop.pciDomainID;
  entry.pciBus = prop.pciBusID;
  entry.pciDevice = prop.pciDeviceID;
  // Forces a terminator so that the string assignment below cannot run past the array.
  prop.name[sizeof(prop.name) - 1] = '\0';
  entry.name = prop.name;
  entry.displayStatus = "Display N/A";
  nvmlDevice_t handle = nullptr;
  // NVML only refines the display text here; a device it cannot match or query still counts as
  // usable.
  if (matchNvmlDevice(nvmlCount, prop, handle) >= 0) {
    nvmlEnableState_t display = NVML_FEATURE_DISABLED;
    if (nvmlDeviceGetDisplayMode(handle, &display) == NVML_SUCCESS && display == NVML_FEATURE_ENABLED)
      entry.displayStatus = "Display connected";
  }
  return true;
}

GpuDeviceInfoList discover() {
  GpuDeviceInfoList list;
  if (nvmlInit_v2() != NVML_SUCCESS) {
    GpuDeviceStatus = kGpuNvmlInitFailed;
    return list;
  }
  unsigned int nvmlCount = 0;
  if (nvmlDeviceGetCount_v2(&nvmlCount) != NVML_SUCCESS) {
    GpuDeviceStatus = kGpuCountFailed;
    return list;
  }
  if (nvmlCount == 0) {
    GpuDeviceStatus = kGpuNoDevice;
    return list;
  }
  int cudaCount = 0;
  if (cudaGetDeviceCount(&cudaCount) != cudaSuccess) {
    GpuDeviceStatus = kGpuCountFailed;
    return list;
  }
  CudaDeviceCount = cudaCount;
  if (cudaCount == 0) {
    GpuDeviceStatus = kGpuNoDevice;
    return list;
  }

  // Starts from the full count and drops by one per refused device. With three devices and one
  // refused, it ends at 2 and the list holds two real entries.
  UsableGpuCount = CudaDeviceCount;
  for (int d = 0; d < CudaDeviceCount; ++d) {
    GpuDeviceInfo entry;
    if (examineDevice(d, nvmlCount, entry)) list.push_back(std::move(entry));
    else --UsableGpuCount;
  }
  if (UsableGpuCount <= 0) {
    GpuDeviceStatus = kGpuNoneUsable;
    return GpuDeviceInfoList{};
  }
  // Pads the list so that indexes 0 to 3 exist once one device is usable. After two real entries,
  // the names at positions 2 and 3 are used, starting with "3rd GPU unavailable". The list's size
  // is thus not the number of GPUs; UsableGpuCount is.
  for (std::size_t position = list.size(); position < 4; ++position) {
    GpuDeviceInfo placeholder;
    placeholder.name = kGpuPlaceholderNames[position];
    placeholder.displayStatus = "Display N/A";
    list.push_back(std::move(placeholder));
  }
  // A failed shutdown changes the status but keeps the list, since the devices were already
  // examined.
  if (nvmlShutdown() != NVML_SUCCESS) GpuDeviceStatus = kGpuNvmlShutdownFailed;
  return list;
}

}  // namespace

GpuDeviceInfoList enumerateGpuDevices() {
  try {
    return discover();
  } catch (...) {
    // Only memory can run out here; discovery never takes the host down.
    GpuDeviceStatus = kGpuNoneUsable;
    UsableGpuCount = 0;
    return GpuDeviceInfoList{};
  }
}

const GpuDeviceInfoList& GpuDeviceList() {
  // The language runs this initialiser once, even with several threads calling, and later calls
  // return the same list. That also lets another unit's static objects call it while the library
  // loads.
  static const GpuDeviceInfoList list = enumerateGpuDevices();
  return list;
}

namespace {
struct SmRow {
  int key;
  int cores;
  const char* name;
};
// Keys hold the major version in the high hex digit and the minor in the low one. The last row
// doubles as the answer for unlisted versions, so appending a row changes that fallback.
constexpr SmRow kSmRows[] = {
    {0x30, 192, "Kepler"}, {0x32, 192, "Kepler"}, {0x35, 192, "Kepler"}, {0x37, 192, "Kepler"},
    {0x50, 128, "Maxwell"}, {0x52, 128, "Maxwell"}, {0x53, 128, "Maxwell"}, {0x60, 64, "Pascal"},
    {0x61, 128, "Pascal"}, {0x62, 128, "Pascal"}, {0x70, 64, "Volta"}, {0x72, 64, "Xavier"},
    {0x75, 64, "Turing"}, {0x80, 64, "Ampere"}, {0x86, 128, "Ampere"}, {0x87, 128, "Ampere"},
    {0x89, 128, "Ada"}, {0x90, 128, "Hopper"},
};
constexpr int kSmRowCount = sizeof(kSmRows) / sizeof(kSmRows[0]);

const SmRow& smRow(int major, int minor) {
  // Capability 8.6 gives 8 * 16 + 6 = 134, which is 0x86 and finds 128 cores; 9.1 gives 0x91,
  // matches nothing and takes the last row.
  const int key = major * 16 + minor;
  for (const auto& row : kSmRows)
    if (row.key == key) return row;
  return kSmRows[kSmRowCount - 1];
}
}  // namespace

int smVersionToCores(int major, int minor) { return smRow(major, minor).cores; }
const char* smVersionToArchName(int major, int minor) { return smRow(major, minor).name; }

}  // namespace qv
