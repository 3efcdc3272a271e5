#pragma once
// The process-wide GPU set-up that every instance construction redoes, as
// steps that need no host: the discovery status turned into a message and a
// ready decision, the NVIDIA driver check, the assignment of the GPU slots
// (with the revert of a selection that names no usable GPU) and the shared
// product table and grain planes. Each step returns its results and the
// messages to send, in order; the instance sends them and writes the
// results into the render record under the render guard.
#include <string>
#include <vector>

#include "plugin/gpu/GpuDiscovery.h"
#include "plugin/gpu/GrainTables.h"

namespace qv {

// The message for a discovery status other than 1 (empty for 1, and for a
// value discovery never gives).
std::string discoveryStatusMessage(int gpuDeviceStatus);

// The driver check's message for driver version `version` (hundredths:
// 52741 for 527.41); null when the driver is recent enough (527.41 or later).
const char* driverVersionMessage(unsigned int version);

struct DriverCheck {
  bool passed = false;
  std::vector<std::string> messages;
};

// Initialises the NVIDIA driver interface, reads the driver version and
// judges it; releases the interface again after a successful initialisation.
DriverCheck checkDriver();

// The GPU slots for the usable GPUs of `devices` (`usableCount` of them, at
// least 1) and the selected list entry `gpuSelection` (0-3). A second or third
// slot exists only with that many usable GPUs. A selection that names no
// usable GPU is reverted to 0: a message, the slots of selection 0 and the
// configuration file rewritten with selection 0 and `grainDepth` (with a
// second message when that write fails).
struct GpuSlots {
  int gpuPrimary = 0;
  int gpuSecond = 0;
  int gpuThird = 0;
  bool hasSecond = false;
  bool hasThird = false;
  int gpuCount = 0;
  int gpuSelection = 0;  // after any revert
  std::vector<std::string> messages;
};
GpuSlots assignGpuSlots(const GpuDeviceInfoList& devices, int usableCount, int gpuSelection, int grainDepth);

// The shared tables for a construction at `grainDepth`: the current product
// table or a new one, then, while the GPU is still ready, the current planes
// when they fit or a new set. A failed allocation gives its message and
// turns `gpuReady` off; a plane set that failed part way keeps the planes it
// got (and is freed with the rest).
struct TableSetup {
  GrainTables tables;
  bool gpuReady = false;
  std::vector<std::string> messages;
};
TableSetup prepareGrainTables(int grainDepth, bool gpuReady);

}  // namespace qv
