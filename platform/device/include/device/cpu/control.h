#pragma once
// Controls of the cpu back-end, for tests and tools: the set of virtual
// devices, deferred execution, counters, leak checks and fault injection.
// Nothing here exists under the cuda back-end.
#include <cstddef>
#include <string>
#include <vector>

#include "device/cpu/runtime_api.h"

namespace qv::cpu {

struct VirtualDeviceConfig {
  std::string name = "Quorvelin Virtual GPU";
  int major = 8;
  int minor = 6;
  int computeMode = cudaComputeModeDefault;
  int pciDomain = 0;
  int pciBus = 1;
  int pciDevice = 0;
  int multiProcessorCount = 16;
  std::size_t totalGlobalMem = std::size_t(8) << 30;  // cudaMalloc and arrays fail beyond it
  bool tccDriver = false;
  // Fault injection: while not cudaSuccess, cudaGetDeviceProperties
  // (cudaDeviceGetAttribute) of this device answers this status.
  cudaError_t propertiesError = cudaSuccess;
  cudaError_t attributeError = cudaSuccess;
};

// Replaces the device set (call it while no kernel runs). `peers[i][j]` says
// whether device i can access device j (empty: every pair can). Enabled peer
// access is forgotten; live allocations are kept. Every host thread's current
// device returns to 0.
QV_CUDART_API void configureDevices(const std::vector<VirtualDeviceConfig>& devices,
                                    const std::vector<std::vector<bool>>& peers = {});
QV_CUDART_API std::vector<VirtualDeviceConfig> devices();

// Reads the device set from the environment (called once at load):
//   QUORVELIN_CPU_DEVICES    "" for no device, else devices separated by ';',
//                            each a ','-list of key=value: name, cc (8.6),
//                            mode (0-3), domain, bus, device, sms, mem (MiB),
//                            tcc (0/1). Unset: one default device.
//   QUORVELIN_CPU_PEERS      rows separated by ';' of 0/1 (e.g. "11;11").
//   QUORVELIN_CPU_DRIVER_VERSION, QUORVELIN_CPU_RUNTIME_VERSION  (e.g. 13000)
//   QUORVELIN_CPU_DEVICE_COUNT_ERROR  a cudaError_t code that cudaGetDeviceCount returns
//   QUORVELIN_CPU_DEFERRED   1 for deferred mode
QV_CUDART_API void configureFromEnvironment();

QV_CUDART_API void setDriverVersion(int version);
QV_CUDART_API void setRuntimeVersion(int version);
// cudaGetDeviceCount returns this status (leaving the count as it was, as
// CUDA does) while it is not cudaSuccess.
QV_CUDART_API void setDeviceCountError(cudaError_t error);

// Deferred mode: launches (and memsets) are queued per device and run at the
// device's next synchronising call: cudaDeviceSynchronize or
// cudaStreamSynchronize with the device current, a blocking copy that involves
// the device (it is current, or owns the source or the destination), a device
// sum with the device current, any free or texture destruction (these run
// every device's queue), or qv::cpu::flush. Eager mode (the default) runs
// work at once. Both run a device's work in issue order, one item at a time,
// whichever host threads issue it.
//
// A kernel that cannot complete (an exception, or __syncthreads() reached by
// some threads of a block but not by its thread 0) is reported as
// cudaErrorLaunchFailure by the device's next synchronising call, as CUDA
// reports an asynchronous error.
QV_CUDART_API void setDeferred(bool deferred);
QV_CUDART_API bool deferred();
QV_CUDART_API void flush(int device);  // runs the device's queue now
QV_CUDART_API void flushAll();

enum class MemoryKind { Device, Pinned, Array };

struct DeviceCounters {
  long long launches = 0;          // launches accepted (run or queued)
  long long rejectedLaunches = 0;  // invalid configuration, or memory the device may not touch
  long long synchronisations = 0;  // synchronising calls that concerned the device
  long long bytesHostToDevice = 0;
  long long bytesDeviceToHost = 0;
  long long bytesDeviceToDevice = 0;  // within the device
  long long bytesPeer = 0;            // from this device to another
  long long bytesHostToHost = 0;
  long long accessViolations = 0;  // kernels given memory or textures they may not touch
  long long deviceSums = 0;        // qv::deviceSum calls
  long long foreignReleases = 0;   // this device's blocks, arrays or textures freed while another was current
  long long allocations = 0;       // device blocks, pinned blocks and arrays allocated (the live counts below keep only those not yet freed)
  long long arraysMade = 0;        // CUDA arrays allocated (counted in allocations too)
  long long texturesMade = 0;      // texture objects created
  int liveDevice = 0;              // live cudaMalloc blocks
  int livePinned = 0;              // live pinned host blocks allocated while current
  int liveArrays = 0;
  int liveTextures = 0;
  std::size_t liveDeviceBytes = 0;
  std::size_t livePinnedBytes = 0;
  std::size_t liveArrayBytes = 0;
};
QV_CUDART_API DeviceCounters counters(int device);
QV_CUDART_API void resetCounters();  // zeroes the running counts, keeps the live ones
// Live allocations of every kind on every device (a leak check: 0 at the end of a test).
QV_CUDART_API int liveAllocations();

// Memory pools: device memory and arrays of 128 KB and more freed on a
// device stay in its default memory pool, page-locked memory of that size in
// the host's, for the next request of the same size from the same pool (the
// pools together hold at most 1 GB and 64 blocks, the least recently freed
// leaving first). cudaMemPoolTrimTo on a pool (cudaDeviceGetDefaultMemPool,
// or cudaMemGetDefaultMemPool of the host location for pinned memory) gives
// its blocks back to the system; cudaDeviceReset gives back every pool's.
// pooledBytes: the bytes a device's pool holds, or the host's (kHostPool).
// Under AddressSanitizer every block comes from the heap and no pool keeps
// any.
inline constexpr int kHostPool = -1;
QV_CUDART_API std::size_t pooledBytes(int pool);

// Fault injection: the k-th allocation from now (1-based; cudaMalloc,
// cudaMallocHost, cudaHostAlloc, cudaMallocArray, and the temporary storage
// of a device sum) fails as CUDA reports it: the call returns
// cudaErrorMemoryAllocation and sets the last error (a device sum throws
// thrust's bad_alloc). The countdown then stops. 0 switches it off.
QV_CUDART_API void failAllocation(long long k);
// The k-th cudaCreateTextureObject from now fails in the same way, on a
// countdown of its own (texture creations do not count as allocations above).
QV_CUDART_API void failTextureCreation(long long k);

// New device memory (cudaMalloc) is filled with `byte` (0xff makes every
// float a NaN), so that a test sees what reads memory nobody wrote; -1 (the
// default) leaves it as the host allocator gives it.
QV_CUDART_API void fillNewAllocations(int byte);

// Launch log, for tests: while it records, every accepted launch and every
// device sum is appended in issue order with the device it went to. A
// device sum's entry has a null kernel and an empty configuration.
struct LoggedWork {
  const void* kernel;  // the kernel's address: compare with reinterpret_cast<const void*>(kernel)
  dim3 grid;
  dim3 block;
  int device;
};
QV_CUDART_API void recordLaunches(bool on);  // on: clears the log and starts recording
QV_CUDART_API std::vector<LoggedWork> launchLog();

// Memory log, for tests: while it records, every allocation and release of
// device memory, pinned host memory and CUDA arrays is appended in issue
// order, with its bytes (an array's: its elements), its device (pinned: the
// device current at allocation) and its address, which pairs a release with
// its allocation.
struct LoggedMemory {
  MemoryKind kind;
  bool allocated;  // false: released
  std::size_t bytes;
  int device;
  const void* address;
};
QV_CUDART_API void recordMemory(bool on);  // on: clears the log and starts recording
QV_CUDART_API std::vector<LoggedMemory> memoryLog();

// Kernel execution: how many blocks synchronised (ran as fibers), for tests.
QV_CUDART_API long long barrierBlocksRun();

}  // namespace qv::cpu
