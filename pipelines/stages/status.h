#pragma once
// How a pipeline treats the runtime's statuses: one policy for every stage.
//
//   - Every allocation is made by an owner of gpu/common/buffers.h, which
//     throws when it fails: std::bad_alloc for a lack of memory.
//   - Every copy and every launch a stage makes itself is tested; a launch
//     whose configuration the runtime refuses is a failure, not a kernel
//     left out.
//   - At the end of each stage the runtime's last error is taken: whatever a
//     launch helper launched without testing, and a kernel that failed on
//     the device, fail the render there.
//   - A failure throws as the owners do (std::bad_alloc for memory,
//     std::runtime_error naming the step and the CUDA error otherwise). The
//     owners then release everything on the way out, and the render entry
//     reports the failure. An exception from a device sum inside a launch
//     helper is not caught: it leaves the pipeline as it was thrown.
#include "gpu/common/buffers.h"

namespace qv::stage {

// A launch or copy the stage made itself.
inline void require(cudaError_t status, const char* step) { throwOnFailure(status, step); }

// The end of a stage: the last error the runtime recorded since the previous
// check, which the check clears.
inline void endOfStage(const char* stage) { throwOnFailure(cudaGetLastError(), stage); }

}  // namespace qv::stage
