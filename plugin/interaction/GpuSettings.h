#pragma once
// The GPU choice, the grain depth and the About text of the "Manage" group.
// The GPU choice and the grain depth live in the GPU configuration file
// (plugin/gpu/GpuConfig.h) and in the shared record's `gpuSelection` and
// `grainDepth`; a change is saved through the file's one writer and serves
// from the next instance on. A change that cannot be saved is reported and
// the choice goes back to the value in force, with no activation text. An
// index the choice does not offer (GPU 0-3, depth 0-7) goes back to the
// value in force without a write or a message.
#include <string>

#include "plugin/gpu/GpuDiscovery.h"

namespace qv::interaction {

class Reaction;

// Entry k (0-3) of the list offers no GPU: the list holds no entry k, or
// the entry's name begins with the placeholder text of position k
// ("1st GPU unavailable" to "4th GPU unavailable", 19 characters).
bool gpuEntryUnavailable(const GpuDeviceInfoList& gpus, int k);

// The GPU choice's reaction (saveGpuChoice) against a given list; the
// reaction passes the process's GpuDeviceList().
void chooseGpu(Reaction& r, const GpuDeviceInfoList& gpus);

// The About message.
std::string aboutText();

}  // namespace qv::interaction
