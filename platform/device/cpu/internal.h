#pragma once
// Shared state of the cpu back-end's runtime (not part of its interface).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "device/cpu/control.h"
#include "device/cpu/launch.h"

namespace qv::cpu::detail {

struct Allocation {
  std::size_t size;
  int device;  // owner (for pinned memory: the device current at allocation)
  MemoryKind kind;
};

struct DeviceState {
  VirtualDeviceConfig config;
  std::vector<bool> peerEnabled;        // peer access enabled from this device to j
  std::vector<std::function<void()>> queue;  // deferred work, in order
  DeviceCounters counters;
};

class Runtime {
 public:
  static Runtime& get();

  std::recursive_mutex mutex;  // guards everything below
  std::vector<DeviceState> devices;
  std::vector<std::vector<bool>> canAccess;
  std::map<std::uintptr_t, Allocation> allocations;
  int driverVersion = 13000;
  int runtimeVersion = 13000;
  cudaError_t deviceCountError = cudaSuccess;
  bool deferred = false;
  long long failAt = 0;  // countdown to the failing allocation; 0: off
  std::atomic<unsigned> configurationGeneration{0};

  // Finds the allocation that holds p (p may point one past its end).
  const Allocation* find(const void* p, std::uintptr_t* base = nullptr) const;
  // True when the next allocation must fail (consumes the countdown).
  bool allocationFails();
  // Runs (eager) or queues (deferred) work on a device.
  void enqueue(int device, std::function<void()> work);
  void flush(int device);
  void flushAll();

 private:
  Runtime();
};

bool validDevice(int device);
cudaError_t setError(cudaError_t error);  // records a failure as the last error and returns it
int currentDevice();

// Runs a launch now: every block, every thread.
void runLaunch(const LaunchRequest& request);

}  // namespace qv::cpu::detail
