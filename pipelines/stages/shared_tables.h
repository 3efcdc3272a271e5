#pragma once
// The tables renders share, on the devices of one render.
//
// The grain tables live in process-wide pinned planes that every render
// rewrites under the render guard. A render therefore copies what its
// pipeline needs to the devices it will use while it still holds the guard
// (uploadSharedTables), and hands the pipeline references to the copies
// with its record; the pipeline reads the copies, never the shared planes,
// and the guard is let go before the pipeline runs.
//
// The device copies are kept per device and table and reused until the
// host table is written again, so a steady run of frames uploads each table
// once. Whoever writes a host table says so first (markGrainTableRefill):
// each write gives the table a new fill number, and a kept copy of an older
// fill is replaced. A copy that is replaced lives on while a pipeline still
// holds it.
#include <cstddef>
#include <memory>
#include <vector>

#include "gpu/common/GrainChannel.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"

namespace qv::stage {

// One table on one device: its values and the 1-D texture the grain kernels
// read them through (declared after the values: it goes first).
struct DeviceTable {
  DeviceMemory<float> values;
  TextureObject texture;
};

// The grain tables one device renders with: the P and N tables of the red,
// green and blue channels it renders (null for the others).
struct DeviceTables {
  int device = -1;
  std::shared_ptr<const DeviceTable> positive[3];
  std::shared_ptr<const DeviceTable> negative[3];
};

// What a render hands its pipeline.
struct SharedTables {
  std::vector<DeviceTables> devices;

  // The tables of `device`, or null when none were uploaded for it.
  const DeviceTables* on(int device) const;
};

// Caller holds the render guard. The device copies of the grain tables the
// record's grain renders read, on each GPU that renders them (none with
// grain bypassed or without host tables). Throws as the owners do when a
// copy cannot be made; the copies made so far are kept.
SharedTables uploadSharedTables(const RenderSettings& settings);

// Caller holds the render guard. The host table at `host` is about to be
// (re)written: device copies of its earlier contents are not reused. A host
// table written without this keeps its copies.
void markGrainTableRefill(const float* host);

// Lets go of the kept device copies (pipelines holding some keep theirs):
// when the last instance goes, and in tests.
void dropKeptTables();

// Bytes the kept copies hold on `device` (for measurements).
std::size_t keptTableBytes(int device);

}  // namespace qv::stage
