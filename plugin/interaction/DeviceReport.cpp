/*
 * Gathers what CUDA, NVML and NVAPI say of the machine's GPUs into one text for the reaction's
 * message. The three libraries number devices independently, so the report matches them by PCI
 * address: it first lists the addresses NVAPI and NVML give, then looks up each CUDA device in
 * both lists. NVML is open for the whole report and NVAPI only while it is usable. A failed query
 * adds a line of its own, and what depends on it is left out.
 */
#include "plugin/interaction/DeviceReport.h"

#include <cstring>
#include <vector>

#include "device/compat.h"
#include "nvapi/nvapi.h"
#include "nvml/nvml.h"
#include "plugin/gpu/GpuDiscovery.h"
#include "plugin/interaction/Labels.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Reactions.h"

namespace qv::interaction {
namespace {

using namespace qv::nvapi;
using namespace qv::nvml;

template <class Number>
std::string str(Number value) {
  return std::to_string(value);
}

// The line of a failed query, without its line ends.
std::string failure(const std::string& call, long long status, const char* name) {
  // A null name becomes empty text, since a string must not be built from a null pointer.
  return "    Quorvelin : " + call + " returned : " + str(status) + ", " + (name ? name : "");
}
std::string cudaFailure(const std::string& call, cudaError_t status) {
  return failure(call, static_cast<long long>(status), cudaGetErrorName(status));
}
std::string nvmlFailure(const std::string& call, nvmlReturn_t status) {
  return failure(call, static_cast<long long>(status), nvmlErrorString(status));
}
std::string nvapiText(NvAPI_Status status) {
  // Zeroed first, so the text is empty if the message query writes nothing; the last byte is then
  // set to zero to make sure the string ends.
  NvAPI_ShortString text = {};
  NvAPI_GetErrorMessage(status, text);
  text[sizeof(NvAPI_ShortString) - 1] = '\0';
  return text;
}
std::string nvapiFailure(const std::string& call, NvAPI_Status status) {
  // The temporary string lives until the full expression ends, by which time failure has copied
  // its characters.
  return failure(call, static_cast<long long>(status), nvapiText(status).c_str());
}

const char* computeModeName(int mode) {
  switch (mode) {
    case 0: return "Default.-";
    case 1: return "Exclusive.-";
    case 2: return "Prohibited.-";
    case 3: return "Exclusive Process.-";
    default: return "Unknown.-";
  }
}

// "531.05": the minor number on two digits.
std::string driverVersionText(NvU32 version) {
  // 53105 splits into 531 and 5, and the 5 needs the leading zero to read as 05.
  const NvU32 minor = version % 100;
  return str(version / 100) + "." + (minor < 10 ? "0" : "") + str(minor);
}

// A PCI address as a query answered it; `known` false when it failed.
struct PciAddress {
  // An address that could not be read stays in its list with this flag false. It keeps the later
  // entries at their right index and never matches a device.
  bool known = false;
  unsigned int domain = 0;
  unsigned int bus = 0;
  unsigned int device = 0;
  bool is(const cudaDeviceProp& prop) const {
    // CUDA holds these fields as signed ints, so they are cast to compare with the unsigned ones.
    return known && domain == static_cast<unsigned int>(prop.pciDomainID) &&
           bus == static_cast<unsigned int>(prop.pciBusID) && device == static_cast<unsigned int>(prop.pciDeviceID);
  }
};

// The first index whose address is the device's, or -1.
int firstAt(const std::vector<PciAddress>& addresses, const cudaDeviceProp& prop) {
  for (std::size_t j = 0; j < addresses.size(); ++j)
    if (addresses[j].is(prop)) return static_cast<int>(j);
  return -1;
}

// Holds the state of a single report. The text grows in out_ as the steps run, so their order is
// also the order of the lines; a second run on the same object would append to the first.
class Report {
 public:
  std::string run() {
    int cudaCount = 0;
    // The status is only kept here: checkCounts reports it after the NVML checks, so an NVML
    // failure is the one shown when both fail.
    const cudaError_t countStatus = cudaGetDeviceCount(&cudaCount);
    const bool nvmlUp = nvmlInit_v2() == NVML_SUCCESS;
    if (!nvmlUp) out_ += "\n    Quorvelin : Failed to initialise nVidia's NVML library\n\n";
    // The counts are checked even when NVML did not start. If the NVML count then fails too, the
    // text holds both lines and ends there.
    if (checkCounts(countStatus, cudaCount)) devices(cudaCount);
    if (nvmlUp) {
      // Balances the successful nvmlInit_v2, also when checkCounts ended the report early.
      const nvmlReturn_t status = nvmlShutdown();
      if (status != NVML_SUCCESS)
        out_ += "\nQuorvelin : Failed to shutdown the NVML library. Error : " + str(static_cast<long long>(status)) +
                "\n\n";
    }
    return out_;
  }

 private:
  // The NVML and CUDA device counts; false when the report ends there.
  bool checkCounts(cudaError_t countStatus, int cudaCount) {
    unsigned int count = 0;
    if (nvmlDeviceGetCount_v2(&count) != NVML_SUCCESS) {
      out_ += "\n    Quorvelin : Failed to retrieve CUDA devices through nVidia's NVML library\n\n";
      return false;
    }
    if (count == 0) {
      out_ += "\n    Quorvelin : Failed to find any CUDA devices through nVidia's NVML library\n\n";
      return false;
    }
    // Sets how many devices nvmlAddresses walks.
    nvmlCount_ = count;
    if (countStatus != cudaSuccess) {
      out_ +=
          "\n    Quorvelin : Failed to get the CUDA device count through nVidia's CUDA API. cudaGetDeviceCount() "
          "returned : " +
          str(static_cast<long long>(countStatus)) + ", " + cudaGetErrorString(countStatus) + "\n\n";
      return false;
    }
    if (cudaCount == 0) {
      out_ += "\n    Quorvelin : Found no available GPU device(s) that support CUDA\n\n";
      return false;
    }
    return true;
  }

  // The order matters: driverLine decides whether NVAPI is in use, both address lists must be
  // complete before the first call of device, and NVAPI is released only after the last device has
  // asked for its utilisation.
  void devices(int cudaCount) {
    driverLine();
    out_ += "    Number of available CUDA GPUs : " + str(cudaCount) + "\n\n.-";
    cudaVersions();
    if (nvapiInUse_) physicalGpus();
    nvmlAddresses();
    for (int i = 0; i < cudaCount; ++i) device(i);
    // Peer access needs a pair, so a single device gets no such section.
    if (cudaCount >= 2) peerAccess(cudaCount);
    out_ += "\n\n";
    unloadNvapi();
  }

  void driverLine() {
    const NvAPI_Status init = NvAPI_Initialize();
    // A library that is not there gets a line of its own, without an error text. Either failure
    // leaves nvapiInUse_ false, so the report goes on without utilisation.
    if (init == NVAPI_LIBRARY_NOT_FOUND) {
      out_ += "\n    Quorvelin : Failed to find nVidia's NVAPI Library\n\n.-";
      return;
    }
    if (init != NVAPI_OK) {
      out_ += "\n    Quorvelin : Failed to load nVidia's NVAPI Library. Error : " + nvapiText(init) + "\n\n.-";
      return;
    }
    // Set before the version query, because unloadNvapi does nothing while this is false and the
    // failure branch below relies on it.
    nvapiInUse_ = true;
    NvU32 version = 0;
    NvAPI_ShortString branch = {};
    const NvAPI_Status status = NvAPI_SYS_GetDriverAndBranchVersion(&version, branch);
    if (status == NVAPI_OK) {
      out_ += "\n    Quorvelin : nVidia Graphics Driver ver : " + driverVersionText(version) + "\n\n.-";
    } else {
      out_ +=
          "\n\n    Quorvelin : Failed to retrieve the nVidia Graphics Driver version. Error : " + nvapiText(status) +
          "\n\n.-";
      // Without a driver version NVAPI is given up altogether, so the utilisation lines are left
      // out as well.
      unloadNvapi();
    }
  }

  void unloadNvapi() {
    // Makes a second call harmless: devices calls this at its end even if a failed step has
    // already unloaded the library.
    if (!nvapiInUse_) return;
    NvAPI_Unload();
    nvapiInUse_ = false;
  }

  void cudaVersions() {
    int driver = 0;
    int runtime = 0;
    // Both versions are asked for before either status is looked at, so that two failures give two
    // lines.
    const cudaError_t driverStatus = cudaDriverGetVersion(&driver);
    const cudaError_t runtimeStatus = cudaRuntimeGetVersion(&runtime);
    if (driverStatus != cudaSuccess)
      out_ += cudaFailure("cudaDriverGetVersion(&driverVersion)", driverStatus) + "\n\n.-";
    if (runtimeStatus != cudaSuccess)
      out_ += cudaFailure("cudaRuntimeGetVersion(&runtimeVersion)", runtimeStatus) + "\n\n.-";
    if (driverStatus != cudaSuccess || runtimeStatus != cudaSuccess) return;
    // CUDA codes a version as 1000 times the major plus 10 times the minor: 12040 gives 12040 /
    // 1000 = 12 and 40 / 10 = 4, so "12.4".
    out_ += "    CUDA - Driver ver : " + str(driver / 1000) + "." + str((driver % 100) / 10) +
            ", Runtime ver : " + str(runtime / 1000) + "." + str((runtime % 100) / 10) + "\n\n.-";
  }

  // NVAPI's physical GPUs and their PCI addresses, for the utilisation.
  void physicalGpus() {
    NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS];
    std::memset(handles, 0, sizeof(handles));
    NvU32 count = 0;
    const NvAPI_Status status = NvAPI_EnumPhysicalGPUs(handles, &count);
    if (status != NVAPI_OK) {
      out_ += "\n    Failed to get GPU Utilization info\n\n.-";
      // Clears nvapiInUse_, so this one line stands for all devices and device does not call
      // utilisation.
      unloadNvapi();
      return;
    }
    // Keeps the loop inside the handle array whatever count came back.
    if (count > NVAPI_MAX_PHYSICAL_GPUS) count = NVAPI_MAX_PHYSICAL_GPUS;
    for (NvU32 j = 0; j < count; ++j) {
      PciAddress a;
      const NvAPI_Status located = gpuPciLocation(handles[j], &a.domain, &a.bus, &a.device);
      a.known = located == NVAPI_OK;
      if (!a.known) out_ += nvapiFailure("gpuPciLocation(physical GPU " + str(j) + ")", located) + "\n.-";
      // Handle and address are pushed together, also when the address is unknown, so that an index
      // found in gpuAddresses_ is valid in gpus_.
      gpus_.push_back(handles[j]);
      gpuAddresses_.push_back(a);
    }
  }

  // The NVML devices' PCI addresses, for the NVML index of each device.
  void nvmlAddresses() {
    for (unsigned int j = 0; j < nvmlCount_; ++j) {
      PciAddress a;
      nvmlDevice_t handle = nullptr;
      nvmlReturn_t status = nvmlDeviceGetHandleByIndex_v2(j, &handle);
      if (status != NVML_SUCCESS) {
        out_ += nvmlFailure("nvmlDeviceGetHandleByIndex_v2(" + str(j) + ", &device)", status) + "\n.-";
      } else {
        nvmlPciInfo_t pci;
        std::memset(&pci, 0, sizeof(pci));
        status = nvmlDeviceGetPciInfo_v3(handle, &pci);
        if (status != NVML_SUCCESS) {
          out_ += nvmlFailure("nvmlDeviceGetPciInfo_v3(NVML device " + str(j) + ", &pci)", status) + "\n.-";
        } else {
          // Marked as known only here, after both the handle and the PCI query have succeeded.
          a = PciAddress{true, pci.domain, pci.bus, pci.device};
        }
      }
      // Pushed on failure too, so that the position in the list remains the NVML index that device
      // prints.
      nvmlAddresses_.push_back(a);
    }
  }

  void device(int i) {
    cudaDeviceProp prop;
    std::memset(&prop, 0, sizeof(prop));
    const cudaError_t status = cudaGetDeviceProperties(&prop, i);
    if (status != cudaSuccess) {
      out_ += cudaFailure("cudaGetDeviceProperties(&prop, " + str(i) + ")", status) + "\n\n";
      // Only this device is skipped; the loop in devices goes on with the next.
      return;
    }
    prop.name[sizeof(prop.name) - 1] = '\0';
    // The NVML index of this CUDA device, or -1 when no NVML address matches.
    const int m = firstAt(nvmlAddresses_, prop);
    const std::string cc = str(prop.major) + "." + str(prop.minor);
    out_ += "    GPU " + str(i) + ", " + prop.name + ", " + smVersionToArchName(prop.major, prop.minor) + "\n\n.-";
    out_ += "    CC Major.Minor : " + cc + "\n.-";
    // 7.5 and 8.0 pass, 7.0 gets the line. It only informs: the rest of the device's section
    // follows either way.
    if (prop.major < 7 || (prop.major == 7 && prop.minor < 5))
      out_ += "    Quorvelin requires CC 7.5 (Turing), or higher. Found : " + cc + "\n.-";
    if (nvapiInUse_) utilisation(prop);
    cores(i, prop);
    out_ += "    1D Textures : " + str(prop.maxTexture1D) + "    , 2D Textures : " + str(prop.maxTexture2D[0]) + "\n.-";
    out_ += "    CUDA (deviceQuery) Device " + str(i) + ", PCIe: Domain " + intToString(prop.pciDomainID) + ":Bus " +
            intToString(prop.pciBusID) + ":ID " + intToString(prop.pciDeviceID) + " (Dec.)\n.-";
    out_ += "    NVML (nVidia-smi) Device " + str(m) + ", PCIe: Domain 0x" + toHex4(prop.pciDomainID) + ":Bus 0x" +
            toHex2(prop.pciBusID) + ":ID 0x" + toHex2(prop.pciDeviceID) + " (Hex.)\n.-";
    int mode = 0;
    // A failure here costs only the compute mode line; the driver mode is still written, as it
    // comes from the properties already read.
    const cudaError_t modeStatus = cudaDeviceGetAttribute(&mode, cudaDevAttrComputeMode, i);
    if (modeStatus == cudaSuccess)
      out_ += std::string("\n    Compute Mode : ") + computeModeName(mode) + "\n";
    else
      out_ += "\n" +
              cudaFailure("cudaDeviceGetAttribute(&computeMode, cudaDevAttrComputeMode, " + str(i) + ")", modeStatus) +
              "\n";
    out_ += std::string("    Device Driver Mode : ") + (prop.tccDriver ? "Linux" : "Linux. - ") + "\n\n";
  }

  // The utilisation of the physical GPU at the device's PCI address.
  void utilisation(const cudaDeviceProp& prop) {
    // The CUDA index cannot be used for NVAPI's handles, whose order may differ, so the GPU is
    // found by its address.
    const int j = firstAt(gpuAddresses_, prop);
    if (j < 0) {
      out_ += "\n    Failed to get GPU Utilization info\n\n.-";
      return;
    }
    NV_GPU_DYNAMIC_PSTATES_INFO_EX info;
    std::memset(&info, 0, sizeof(info));
    // NVAPI reads the structure's version on entry and refuses the call without it, so it is set
    // after the memset and before the query.
    info.version = NV_GPU_DYNAMIC_PSTATES_INFO_EX_VER;
    const NvAPI_Status status = NvAPI_GPU_GetDynamicPstatesInfoEx(gpus_[static_cast<std::size_t>(j)], &info);
    if (status != NVAPI_OK) {
      out_ += "\n" + nvapiFailure("NvAPI_GPU_GetDynamicPstatesInfoEx(physical GPU " + str(j) + ", &info)", status) +
              "\n\n.-";
    } else if (info.utilization[NVAPI_GPU_UTILIZATION_DOMAIN_GPU].bIsPresent) {
      out_ += "    GPU Utilization : " + str(info.utilization[NVAPI_GPU_UTILIZATION_DOMAIN_GPU].percentage) +
              " Percent\n\n.-";
    } else {
      out_ += "\n    GPU Utilization query unsupported\n\n.-";
    }
  }

  void cores(int i, const cudaDeviceProp& prop) {
    int multiProcessors = 0;
    const cudaError_t status = cudaDeviceGetAttribute(&multiProcessors, cudaDevAttrMultiProcessorCount, i);
    if (status != cudaSuccess) {
      out_ += cudaFailure("cudaDeviceGetAttribute(&multiProcessors, cudaDevAttrMultiProcessorCount, " + str(i) + ")",
                          status) +
              "\n.-";
      return;
    }
    // Held as long long so that the product below is computed in 64 bits: 128 cores on each of 84
    // multiprocessors give 10752.
    const long long perMp = smVersionToCores(prop.major, prop.minor);
    out_ += str(multiProcessors) + " Multiprocessors (MP), " + str(perMp) + " Cores / MP, " +
            str(perMp * multiProcessors) + " Total Cores\n.-";
  }

  // Peer access between the devices of the TCC flag; a failed call ends
  // the section with its line.
  void peerAccess(int cudaCount) {
    // CUDA indices of the devices that pass the filter, in ascending order.
    std::vector<int> collected;
    for (int i = 0; i < cudaCount; ++i) {
      cudaDeviceProp prop;
      std::memset(&prop, 0, sizeof(prop));
      const cudaError_t status = cudaGetDeviceProperties(&prop, i);
      if (status != cudaSuccess) {
        out_ += "\n" + cudaFailure("cudaGetDeviceProperties(&prop[i], i)", status) + "\n";
        // Leaves the whole section out, since no pair has been written yet.
        return;
      }
      if (prop.major >= 2 && prop.tccDriver) collected.push_back(i);
    }
    if (collected.size() < 2) return;
    // Each ordered pair is asked, as access is queried per direction: two devices give two lines,
    // three give six.
    for (int a : collected) {
      for (int b : collected) {
        if (b == a) continue;
        int canAccess = 0;
        const cudaError_t status = cudaDeviceCanAccessPeer(&canAccess, a, b);
        if (status != cudaSuccess) {
          out_ += "\n" + cudaFailure("cudaDeviceCanAccessPeer(&can_access_peer, gpuid[i], gpuid[j])", status) + "\n";
          // The pairs already written stay in the text.
          return;
        }
        out_ += "\n    Peer-to-Peer GPU access from :  (Dev " + str(a) + ") to :  (Dev " + str(b) + ")" +
                (canAccess ? " - Yes\n" : " - No\n");
      }
    }
  }

  std::string out_;
  unsigned int nvmlCount_ = 0;
  // True from a successful NvAPI_Initialize until unloadNvapi; it gates every later NVAPI step.
  bool nvapiInUse_ = false;
  // Runs parallel to gpuAddresses_: the same index means the same GPU.
  std::vector<NvPhysicalGpuHandle> gpus_;
  std::vector<PciAddress> gpuAddresses_;
  std::vector<PciAddress> nvmlAddresses_;
};

}  // namespace

// A fresh Report for each call, so nothing is cached and the text shows the state at that moment.
std::string deviceReport() { return Report().run(); }

void reportDevices(Reaction& r, std::string_view) { r.message(deviceReport()); }

}  // namespace qv::interaction
