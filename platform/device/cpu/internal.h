#pragma once
// Shared state of the cpu back-end's runtime (not part of its interface).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "device/cpu/control.h"
#include "device/cpu/launch.h"

#if defined(__SANITIZE_THREAD__)
#define QV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_TSAN 1
#endif
#endif

namespace qv::cpu::detail {

struct Allocation {
  std::size_t size;
  int device;  // owner (for pinned memory: the device current at allocation)
  MemoryKind kind;
};

// Work on a device's default stream; returns the failure of an asynchronous
// error (a kernel that could not complete), else cudaSuccess.
using Work = std::function<cudaError_t()>;

struct DeviceState {
  VirtualDeviceConfig config;
  std::vector<bool> peerEnabled;  // peer access enabled from this device to j
  std::vector<Work> queue;        // deferred work, in issue order
  // Held while the device's work runs, so that work queued by several host
  // threads still runs one item after another, in issue order.
  std::shared_ptr<std::mutex> runMutex = std::make_shared<std::mutex>();
  // An asynchronous error waiting for the device's next synchronising call.
  cudaError_t pendingError = cudaSuccess;
  DeviceCounters counters;
};

class Runtime {
 public:
  static Runtime& get();

  std::recursive_mutex mutex;  // guards everything below but the atomics
  std::vector<DeviceState> devices;
  std::vector<std::vector<bool>> canAccess;
  std::map<std::uintptr_t, Allocation> allocations;
  std::atomic<int> driverVersion{13000};
  std::atomic<int> runtimeVersion{13000};
  std::atomic<int> deviceCountError{cudaSuccess};
  std::atomic<bool> deferred{false};
  long long failAt = 0;  // countdown to the failing allocation; 0: off
  int allocationFill = -1;  // the byte new device memory is filled with, -1 for none
  long long failTextureAt = 0;  // countdown to the failing texture creation; 0: off
  bool logging = false;  // the launch log records
  std::vector<LoggedWork> log;
  bool memoryLogging = false;  // the memory log records
  std::vector<LoggedMemory> memoryLog;
  std::atomic<unsigned> configurationGeneration{0};

  int deviceCount();
  // Finds the allocation that holds the byte at p. Call with the mutex held.
  const Allocation* find(const void* p, std::uintptr_t* base = nullptr) const;
  // Whether a kernel on `device` may touch the allocation: pinned memory, its
  // own memory, or that of a peer it has enabled. Call with the mutex held.
  bool mayAccess(int device, const Allocation& a) const;
  // True when the next allocation must fail (consumes the countdown). Call
  // with the mutex held.
  bool allocationFails();
  // The same for texture creations (their own countdown).
  bool textureCreationFails();
  // Runs (eager mode) or queues (deferred mode) work on a device.
  void enqueue(int device, Work work);
  // Runs the device's queued work; returns the first asynchronous error the
  // device has recorded since its last synchronising call (and clears it).
  cudaError_t flush(int device);
  void flushAll();

 private:
  Runtime();
};

bool validDevice(int device);
cudaError_t setError(cudaError_t error);  // records a failure as the last error and returns it
int currentDevice();
// Counts a release of something `owner` holds made while another device was current.
void countRelease(int owner);
// Appends to the memory log while it records. Call with the mutex held.
void logMemory(MemoryKind kind, bool allocated, std::size_t bytes, int device, const void* address);

// Runs the queued work that a blocking copy must follow: the current
// device's and that of the devices owning its two sides (-1: host memory).
cudaError_t synchroniseForCopy(int first, int second);
// Counts copied bytes by direction.
void countCopy(int fromDevice, int toDevice, long long bytes);
// A blocking copy of `height` rows of `width` bytes between any two
// registered or host pointers.
cudaError_t copy2D(void* dst, std::size_t dpitch, const void* src, std::size_t spitch, std::size_t width,
                   std::size_t height, cudaMemcpyKind kind);
// Counts the live allocations of a kind on a device (sign +1 or -1). Call
// with the mutex held.
void countLive(DeviceCounters& counters, MemoryKind kind, std::size_t size, int sign);

// The memory behind allocations (blocks.cpp): large blocks are mapped from
// the system and, once freed, kept by size in the memory pool they were
// taken for (a device's index, or kHostPool for page-locked memory); small
// ones come from the heap. takeBlock answers null when the memory cannot be
// had; giveBlock takes any block takeBlock gave (null is ignored);
// trimBlocks() unmaps every pool's blocks, trimBlocks(pool, keep) those of
// one pool as long as `keep` bytes or more stay in it.
void* takeBlock(std::size_t bytes, std::size_t alignment, int pool);
void giveBlock(void* p);
void trimBlocks();
void trimBlocks(int pool, std::size_t keep);
std::size_t cachedBlockBytes();
std::size_t cachedBlockBytes(int pool);

// Runs a launch now, every block and thread; returns cudaErrorLaunchFailure
// when a thread could not complete.
cudaError_t runLaunch(const LaunchRequest& request, int device);

// The device a live texture object belongs to, or -1 when the handle names no
// texture object.
int textureDevice(unsigned long long handle);
// Releases the arrays and texture objects of a device (device reset).
void releaseTexturesAndArrays(int device);

}  // namespace qv::cpu::detail
