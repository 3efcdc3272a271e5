#include "plugin/gpu/GrainTables.h"

#include <sys/mman.h>

#include <new>
#include <utility>

#include "device/compat.h"
#include "pipelines/stages/shared_tables.h"

namespace qv {
namespace {

// The current tables and the number of instances using them; under gRenderGuard.
GrainTables gCurrent;
int gInstances = 0;

}  // namespace

const char* const kGrainPlaneNames[kGrainPlaneCount] = {"Red-P", "Red-N", "Green-P", "Green-N", "Blue-P", "Blue-N"};

GrainPlanes gGrainPlanes = {};

void fillProductTable(unsigned char* table) {
  // b * (a * r) + 0.5 in single precision, truncated, gives the rounded
  // quotient for every entry: a * b / 255 is never within float error of a
  // half, and never halfway.
  const float r = 1.0f / 255.0f;
  for (int a = 0; a < kProductTableSide; ++a) {
    const float ar = static_cast<float>(a) * r;
    for (int b = 0; b < kProductTableSide; ++b)
      table[a * kProductTableSide + b] = static_cast<unsigned char>(static_cast<float>(b) * ar + 0.5f);
  }
}

std::shared_ptr<ProductTable> ProductTable::create() {
  std::shared_ptr<ProductTable> table(new (std::nothrow) ProductTable);
  if (!table) return nullptr;
  void* pages = mmap(nullptr, kProductTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  table->bytes_ = static_cast<unsigned char*>(pages);
  fillProductTable(table->bytes_);
  return table;
}

ProductTable::~ProductTable() {
  if (bytes_) munmap(bytes_, kProductTableBytes);
}

GrainPlaneSet::~GrainPlaneSet() {
  for (float*& p : planes_) {
    if (p) cudaFreeHost(p);
    p = nullptr;
  }
}

int GrainPlaneSet::allocate() {
  for (int k = 0; k < kGrainPlaneCount; ++k) {
    if (planes_[k]) continue;
    void* memory = nullptr;
    if (cudaMallocHost(&memory, length_ * sizeof(float)) != cudaSuccess || !memory) {
      cudaGetLastError();  // the failure is reported by the caller, not left for the next check
      return k;
    }
    planes_[k] = static_cast<float*>(memory);
  }
  return -1;
}

bool GrainPlaneSet::complete() const {
  for (float* p : planes_)
    if (!p) return false;
  return true;
}

GrainTables reusableGrainTables(std::size_t length) {
  std::lock_guard<std::mutex> lock(gRenderGuard);
  GrainTables reuse;
  reuse.table = gCurrent.table;
  if (gCurrent.planes && gCurrent.planes->length() == length && gCurrent.planes->complete())
    reuse.planes = gCurrent.planes;
  return reuse;
}

GrainTables adoptGrainTables(const GrainTables& tables) {
  GrainTables replaced;
  ++gInstances;
  if (tables.table) {
    replaced.table = std::move(gCurrent.table);
    gCurrent.table = tables.table;
    gRenderSettings.m_table = tables.table->data();
  }
  if (tables.planes) {
    replaced.planes = std::move(gCurrent.planes);
    gCurrent.planes = tables.planes;
    for (int k = 0; k < kGrainPlaneCount; ++k) gGrainPlanes.plane[k] = tables.planes->plane(k);
  }
  return replaced;
}

bool releaseGrainTables() {
  GrainTables released;  // freed after the guard is let go
  std::lock_guard<std::mutex> lock(gRenderGuard);
  if (gInstances > 0) --gInstances;
  if (gInstances > 0) return false;
  released = gCurrent;
  gCurrent = GrainTables();
  gGrainPlanes = GrainPlanes{};
  RenderSettings& rs = gRenderSettings;
  rs.m_table = nullptr;
  rs.grainPlanePositiveRed = rs.grainPlaneNegativeRed = nullptr;
  rs.grainPlanePositiveGreen = rs.grainPlaneNegativeGreen = nullptr;
  rs.grainPlanePositiveBlue = rs.grainPlaneNegativeBlue = nullptr;
  // The device copies of the planes go with them.
  stage::dropKeptTables();
  return true;
}

GrainTables currentGrainTables() { return gCurrent; }

}  // namespace qv
