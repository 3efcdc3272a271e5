#include "pipelines/stages/shared_tables.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "pipelines/stages/grain.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

// A height at which every band of every block has rows: the channels each
// GPU renders, whatever the working height.
constexpr int kEveryBandHeight = kGrainSlots;

struct Kept {
  const float* host = nullptr;
  std::size_t length = 0;
  std::uint64_t fill = 0;  // the host table's fill number when copied
  std::shared_ptr<const DeviceTable> table;
};

std::mutex gKeptMutex;
std::map<std::pair<int, int>, Kept> gKept;  // by (device, table 0-5)
std::map<const float*, std::uint64_t> gFills;  // the last fill number of each host table written
std::uint64_t gLastFill = 0;

std::uint64_t fillOf(const float* host) {
  const auto found = gFills.find(host);
  return found == gFills.end() ? 0 : found->second;
}

// The device copy of a host table on `device`, kept until the host table is
// written again.
std::shared_ptr<const DeviceTable> deviceTable(int device, int index, const float* host, std::size_t length) {
  std::lock_guard<std::mutex> lock(gKeptMutex);
  const std::uint64_t fill = fillOf(host);
  Kept& kept = gKept[{device, index}];
  if (kept.table && kept.host == host && kept.length == length && kept.fill == fill) return kept.table;
  kept = Kept{};  // the old copy goes before the new one is made (unless a pipeline holds it)
  CurrentDevice on(device);
  auto table = std::make_shared<DeviceTable>();
  table->values = DeviceMemory<float>(length);
  require(cudaMemcpy(table->values.get(), host, table->values.bytes(), cudaMemcpyDefault), "grain table upload");
  table->texture = TextureObject::overFloats(table->values.get(), length);
  kept = Kept{host, length, fill, table};
  return table;
}

}  // namespace

const DeviceTables* SharedTables::on(int device) const {
  for (const DeviceTables& t : devices)
    if (t.device == device) return &t;
  return nullptr;
}

SharedTables uploadSharedTables(const RenderSettings& s) {
  SharedTables shared;
  if (s.grainBypass || s.grainTableMask < 0) return shared;
  const float* const positive[3] = {s.grainPlanePositiveRed, s.grainPlanePositiveGreen, s.grainPlanePositiveBlue};
  const float* const negative[3] = {s.grainPlaneNegativeRed, s.grainPlaneNegativeGreen, s.grainPlaneNegativeBlue};
  const std::size_t length = std::size_t(s.grainTableMask) + 1;
  for (const GrainRender& r : planGrain(s, kEveryBandHeight).renders) {
    const int c = r.channel == GrainChannel::Luma ? 0 : static_cast<int>(r.channel);
    if (!positive[c] || !negative[c]) continue;
    const int device = grainSlotDevice(s, r.slot);
    DeviceTables* tables = const_cast<DeviceTables*>(shared.on(device));
    if (!tables) {
      shared.devices.push_back(DeviceTables{});
      tables = &shared.devices.back();
      tables->device = device;
    }
    if (!tables->positive[c]) tables->positive[c] = deviceTable(device, 2 * c, positive[c], length);
    if (!tables->negative[c]) tables->negative[c] = deviceTable(device, 2 * c + 1, negative[c], length);
  }
  return shared;
}

void markGrainTableRefill(const float* host) {
  std::lock_guard<std::mutex> lock(gKeptMutex);
  gFills[host] = ++gLastFill;
}

void dropKeptTables() {
  std::map<std::pair<int, int>, Kept> dropped;
  {
    std::lock_guard<std::mutex> lock(gKeptMutex);
    dropped.swap(gKept);
    gFills.clear();
  }
}

std::size_t keptTableBytes(int device) {
  std::lock_guard<std::mutex> lock(gKeptMutex);
  std::size_t bytes = 0;
  for (const auto& [key, kept] : gKept)
    if (key.first == device && kept.table) bytes += kept.table->values.bytes();
  return bytes;
}

}  // namespace qv::stage
