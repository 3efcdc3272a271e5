#pragma once
// The tables renders share, on the devices of one render.
//
// The grain tables live in process-wide pinned planes that every render
// rewrites under the render guard. A render therefore copies what its
// pipeline needs to the devices it will use while it still holds the guard
// (uploadSharedTables), and hands the owners of the copies to the pipeline
// with its record; the pipeline reads the copies, never the shared planes,
// and the guard is let go before the pipeline runs.
#include <vector>

#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"

namespace qv::stage {

// One table on one device: its values and the 1-D texture the grain kernels
// read them through (declared after the values: it goes first).
struct DeviceTable {
  DeviceMemory<float> values;
  TextureObject texture;
};

// The tables one device renders with.
struct DeviceTables {
  int device = -1;
  std::vector<DeviceTable> tables;
};

// What a render hands its pipeline: the device copies, owned by the
// pipeline call from then on.
struct SharedTables {
  std::vector<DeviceTables> devices;
};

// Caller holds the render guard. The device copies of the shared tables the
// record's pipeline needs. Nothing is copied yet: the grain stages that read
// them come with the grain engine, which fills this step in.
SharedTables uploadSharedTables(const RenderSettings& settings);

}  // namespace qv::stage
