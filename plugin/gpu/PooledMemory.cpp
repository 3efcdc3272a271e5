#include "plugin/gpu/PooledMemory.h"

#include <mutex>
#include <set>

#include "device/compat.h"
#include "pipelines/stages/work.h"
#include "plugin/SharedRecord.h"
#include "plugin/frame/PackedFrame.h"

namespace qv {
namespace {

// The devices renders ran on since the last release; under gRenderGuard.
std::set<int> gRenderDevices;

// Trims to nothing the pool `get` gives; a pool it cannot give is passed
// over, its failure not left for the next status check.
template <class Get>
void trim(const Get& get) {
  cudaMemPool_t pool = nullptr;
  if (get(&pool) != cudaSuccess || cudaMemPoolTrimTo(pool, 0) != cudaSuccess) cudaGetLastError();
}

}  // namespace

void noteRenderDevice(int device) {
  if (device >= 0) gRenderDevices.insert(device);
}

void releasePooledMemory() {
  std::set<int> devices;
  {
    std::lock_guard<std::mutex> lock(gRenderGuard);
    devices.swap(gRenderDevices);
  }
  // No render since the last release: nothing was pooled, and the runtime is
  // left as it is (a first call may start it, at unload too).
  if (devices.empty()) return;
  int count = 0;
  if (cudaGetDeviceCount(&count) != cudaSuccess || count <= 0) {
    cudaGetLastError();
    return;
  }
  for (int device : devices)
    if (device < count) trim([device](cudaMemPool_t* pool) { return cudaDeviceGetDefaultMemPool(pool, device); });
  trim([](cudaMemPool_t* pool) {
    cudaMemLocation host{};
    host.type = cudaMemLocationTypeHost;
    return cudaMemGetDefaultMemPool(pool, &host, cudaMemAllocationTypePinned);
  });
}

void releaseRenderMemory() {
  releaseSparePackedBuffers();
  releasePooledMemory();
}

void releaseUnloadMemory() {
  stage::releaseKeptWork();
  releaseRenderMemory();
}

}  // namespace qv
