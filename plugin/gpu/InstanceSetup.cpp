/*
 * Works out whether an instance can use the GPU and which devices it gets, returning outcomes and
 * message texts instead of showing them. The steps share no state of their own: a status or driver
 * version becomes text, list positions become CUDA ordinals, and a grain depth becomes a set of
 * tables. Readiness enters prepareGrainTables as an argument and may come back cleared. Reverting
 * a selection also rewrites the configuration file, and new tables become current only once they
 * are handed to adoptGrainTables.
 */
#include "plugin/gpu/InstanceSetup.h"

#include <algorithm>

#include "nvapi/nvapi.h"
#include "plugin/gpu/GpuConfig.h"

namespace qv {
namespace {

// Starts with a full stop because it is appended to messages that end without one.
constexpr const char* kMayCrash = ". PLACING QUORVELIN ON A NODE TREE / TIMELINE MAY CRASH NATRON";

// The revert message for selection s with c usable GPUs (s >= c, c <= 3).
std::string revertMessage(int c, int s) {
  static const char* const kSelected[4] = {"1st", "2cd", "3rd", "4th"};
  std::string text = std::string("Quorvelin : ") + kSelected[s] + " GPU set in Quorvelin's list. ";
  // With four usable GPUs the selections 1 to 3 are all valid, so the default case means c is 3.
  switch (c) {
    case 1:
      return text + "Only 1st GPU available. Reverted to 1st GPU.";
    case 2:
      return text + "Only 1st and 2cd GPUs available. Reverted to 1st. Select 1st or 2cd.";
    default:
      return text + "Only 1st, 2cd, and 3rd GPUs available. Reverted to 1st GPU. Select 1st, 2cd, or 3rd.";
  }
}

std::string revertWriteFailedMessage(int c) {
  return std::string("Quorvelin : Unable to create '") + kGpuConfigFileName + "' file in '" + gpuConfigFolder() +
         "'. Check file and folder " + (c == 1 ? "permission" : "permissions") +
         ". Reverted to 1st GPU in Quorvelin's list";
}

}  // namespace

std::string discoveryStatusMessage(int gpuDeviceStatus) {
  const char* what = nullptr;
  switch (gpuDeviceStatus) {
    case kGpuNoDevice: what = "is unable to find a CUDA GPU capable device"; break;
    case kGpuCountFailed: what = "is unable to detect a CUDA GPU device"; break;
    case kGpuNvmlInitFailed: what = "is unable to initialise nVidia NVML"; break;
    case kGpuNoneUsable: what = "found all GPUs to have processing deficiencies"; break;
    case kGpuNvmlShutdownFailed: what = "is unable to shutdown nVidia NVML"; break;
    default: return std::string();
  }
  return std::string("Quorvelin : Quorvelin ") + what + kMayCrash;
}

const char* driverVersionMessage(unsigned int version) {
  // 52741 splits into major 527 and minor 41.
  const unsigned int major = version / 100;
  const unsigned int minor = version - 100 * major;
  if (major < 527)
    return "Quorvelin : Requires nVidia Studio - or Game Ready - Driver ver. 527.41 (M, m) or higher. Unable to "
           "process Clips";
  // The minor number counts only within 527: 52740 is refused here, while 52800 (major 528, minor
  // 0) passes.
  if (major == 527 && minor < 41)
    return "Quorvelin : Requires nVidia Studio - or Game Ready - Driver ver. 527.41 (m, M), or higher. Unable to "
           "process Clips";
  return nullptr;
}

DriverCheck checkDriver() {
  using namespace qv::nvapi;
  DriverCheck check;
  const NvAPI_Status init = NvAPI_Initialize();
  // Both early returns skip NvAPI_Unload, which is paired with a successful initialisation only.
  if (init == NVAPI_LIBRARY_NOT_FOUND) {
    check.messages.push_back("Quorvelin : Failed to find nVidia's NVAPI Library. Unable to process Clips");
    return check;
  }
  if (init != NVAPI_OK) {
    check.messages.push_back("Quorvelin : Failed to load nVidia's NVAPI Library. Unable to process Clips");
    return check;
  }
  NvU32 version = 0;
  NvAPI_ShortString branch = {};
  // A failed query leaves passed false and still goes on to the unload below.
  if (NvAPI_SYS_GetDriverAndBranchVersion(&version, branch) != NVAPI_OK) {
    check.messages.push_back("Quorvelin : Failed to retrieve the nVidia Graphics Driver version. Unable to process Clips");
  } else if (const char* problem = driverVersionMessage(version)) {
    check.messages.push_back(problem);
  } else {
    check.passed = true;
  }
  NvAPI_Unload();
  return check;
}

GpuSlots assignGpuSlots(const GpuDeviceInfoList& devices, int usableCount, int gpuSelection, int grainDepth) {
  GpuSlots slots;
  // Only the first four entries are ever used, and only those the list has.
  const int usable = std::min({usableCount, static_cast<int>(devices.size()), 4});
  slots.gpuSelection = gpuSelection;
  // With nothing usable the selection is returned as it came, gpuCount stays 0 and the
  // configuration file is not touched.
  if (usable < 1) return slots;
  if (gpuSelection < 0 || gpuSelection >= usable) {
    // A selection outside 0 to 3 is reverted as well, but without this message, since kSelected
    // has no name for it.
    if (gpuSelection >= 1 && gpuSelection <= 3) slots.messages.push_back(revertMessage(usable, gpuSelection));
    slots.gpuSelection = 0;
    if (!writeGpuConfig(0, grainDepth)) slots.messages.push_back(revertWriteFailedMessage(usable));
  }
  const int s = slots.gpuSelection;
  // The selection is a position in the list, whereas the slots hold CUDA ordinals, which can
  // differ from it.
  slots.gpuPrimary = devices[s].cudaOrdinal;
  int others[2];
  int n = 0;
  // The other slots take the first two remaining entries in list order: selection 1 of three GPUs
  // gives entry 1 as primary, then entries 0 and 2.
  for (int k = 0; k < usable && n < 2; ++k)
    if (k != s) others[n++] = devices[k].cudaOrdinal;
  if (n > 0) {
    slots.hasSecond = true;
    slots.gpuSecond = others[0];
  }
  if (n > 1) {
    slots.hasThird = true;
    slots.gpuThird = others[1];
  }
  slots.gpuCount = std::min(usableCount, 3);
  return slots;
}

TableSetup prepareGrainTables(int grainDepth, bool gpuReady) {
  TableSetup setup;
  setup.gpuReady = gpuReady;
  const std::size_t length = grainTableLength(grainDepth);
  // Takes and releases gRenderGuard, so the caller must not hold it. The returned references keep
  // the reused tables alive even if they are replaced meanwhile.
  GrainTables reuse = reusableGrainTables(length);

  setup.tables.table = reuse.table ? reuse.table : ProductTable::create();
  if (!setup.tables.table) {
    setup.messages.push_back(std::string("Quorvelin : Unable to allocate m_table") + kMayCrash);
    setup.gpuReady = false;
    return setup;
  }
  // The planes stay null here, which adoptGrainTables takes as leaving the current ones in place.
  if (!setup.gpuReady) return setup;

  if (reuse.planes) {
    setup.tables.planes = reuse.planes;
    return setup;
  }
  setup.tables.planes = std::make_shared<GrainPlaneSet>(length);
  // A partly filled set fails complete(), so a later construction allocates a new one instead of
  // reusing it.
  const int failed = setup.tables.planes->allocate();
  if (failed >= 0) {
    setup.messages.push_back(std::string("Quorvelin : Insufficient RAM to allocate ") + kGrainPlaneNames[failed] +
                             kMayCrash + ". Instead, try reducing Film Grain Resolution through Quorvelin 'Manage' tab");
    setup.gpuReady = false;
  }
  return setup;
}

}  // namespace qv
