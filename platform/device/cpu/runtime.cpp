// The CUDA runtime API of the cpu back-end: virtual devices, memory with an
// owner registry, copies, peers, errors, deferred execution and the counters
// that tests read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "device/cpu/launch.h"
#include "internal.h"

namespace qv::cpu::detail {
namespace {
thread_local int tlsCurrentDevice = 0;
thread_local unsigned tlsDeviceGeneration = 0;
thread_local cudaError_t tlsLastError = cudaSuccess;

constexpr std::size_t kDeviceAlignment = 256;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}
}  // namespace

Runtime::Runtime() {
  devices.resize(1);
  devices[0].peerEnabled.assign(1, false);
  canAccess.assign(1, std::vector<bool>(1, true));
}

Runtime& Runtime::get() {
  static Runtime* runtime = [] {
    auto* r = new Runtime();  // never destroyed: kernels may run during static destruction
    return r;
  }();
  return *runtime;
}

const Allocation* Runtime::find(const void* p, std::uintptr_t* base) const {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  auto it = allocations.upper_bound(address);
  if (it == allocations.begin()) return nullptr;
  --it;
  if (address > it->first + it->second.size) return nullptr;
  if (base) *base = it->first;
  return &it->second;
}

bool Runtime::allocationFails() {
  if (failAt == 0) return false;
  if (--failAt == 0) return true;
  return false;
}

void Runtime::enqueue(int device, std::function<void()> work) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (deferred) {
      devices[device].queue.push_back(std::move(work));
      return;
    }
  }
  work();
}

void Runtime::flush(int device) {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (device < 0 || device >= static_cast<int>(devices.size())) return;
    work.swap(devices[device].queue);
    devices[device].counters.synchronisations++;
  }
  for (auto& item : work) item();
}

void Runtime::flushAll() {
  int count;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    count = static_cast<int>(devices.size());
  }
  for (int d = 0; d < count; ++d) flush(d);
}

bool validDevice(int device) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  return device >= 0 && device < static_cast<int>(rt.devices.size());
}

cudaError_t setError(cudaError_t error) {
  if (error != cudaSuccess) tlsLastError = error;
  return error;
}

int currentDevice() {
  auto& rt = Runtime::get();
  if (tlsDeviceGeneration != rt.configurationGeneration.load()) {
    tlsDeviceGeneration = rt.configurationGeneration.load();
    tlsCurrentDevice = 0;
  }
  return tlsCurrentDevice;
}

namespace {
// Allocates owned memory and registers it.
cudaError_t allocate(void** out, std::size_t size, MemoryKind kind) {
  if (!out) return setError(cudaErrorInvalidValue);
  *out = nullptr;
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  int device = currentDevice();
  if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  if (rt.allocationFails()) return setError(cudaErrorMemoryAllocation);
  if (size == 0 && kind == MemoryKind::Device) return cudaSuccess;  // CUDA returns a null pointer
  std::size_t rounded = (std::max<std::size_t>(size, 1) + kDeviceAlignment - 1) / kDeviceAlignment * kDeviceAlignment;
  void* p = std::aligned_alloc(kDeviceAlignment, rounded);
  if (!p) return setError(cudaErrorMemoryAllocation);
  rt.allocations[reinterpret_cast<std::uintptr_t>(p)] = Allocation{size, device, kind};
  auto& c = rt.devices[device].counters;
  if (kind == MemoryKind::Device) {
    c.liveDevice++;
    c.liveDeviceBytes += size;
  } else if (kind == MemoryKind::Pinned) {
    c.livePinned++;
    c.livePinnedBytes += size;
  }
  *out = p;
  return cudaSuccess;
}

cudaError_t release(void* p, MemoryKind kind) {
  if (!p) return cudaSuccess;
  auto& rt = Runtime::get();
  rt.flushAll();  // freeing synchronises, as cudaFree does
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  auto it = rt.allocations.find(reinterpret_cast<std::uintptr_t>(p));
  if (it == rt.allocations.end() || it->second.kind != kind) {
    return setError(kind == MemoryKind::Device ? cudaErrorInvalidDevicePointer : cudaErrorInvalidValue);
  }
  Allocation a = it->second;
  rt.allocations.erase(it);
  if (a.device < static_cast<int>(rt.devices.size())) {
    auto& c = rt.devices[a.device].counters;
    if (kind == MemoryKind::Device) {
      c.liveDevice--;
      c.liveDeviceBytes -= a.size;
    } else {
      c.livePinned--;
      c.livePinnedBytes -= a.size;
    }
  }
  std::free(p);
  return cudaSuccess;
}

// Where a pointer lives: -1 for pageable or pinned host memory, else the owning device.
int locate(const void* p, bool* pinned = nullptr) {
  auto& rt = Runtime::get();
  const Allocation* a = rt.find(p);
  if (pinned) *pinned = a && a->kind == MemoryKind::Pinned;
  if (a && a->kind == MemoryKind::Device) return a->device;
  return -1;
}

// Counts copied bytes, flushes the devices involved, copies.
cudaError_t copy(void* dst, const void* src, std::size_t count, cudaMemcpyKind kind) {
  if (count == 0) return cudaSuccess;
  if (!dst || !src) return setError(cudaErrorInvalidValue);
  if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return setError(cudaErrorInvalidMemcpyDirection);
  auto& rt = Runtime::get();
  int srcDevice, dstDevice;
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    srcDevice = locate(src);
    dstDevice = locate(dst);
    if (kind == cudaMemcpyHostToDevice && dstDevice < 0 && !rt.find(dst)) return setError(cudaErrorInvalidValue);
    if (kind == cudaMemcpyDeviceToHost && srcDevice < 0 && !rt.find(src)) return setError(cudaErrorInvalidValue);
  }
  int current = currentDevice();
  rt.flush(current);
  if (srcDevice >= 0 && srcDevice != current) rt.flush(srcDevice);
  if (dstDevice >= 0 && dstDevice != current && dstDevice != srcDevice) rt.flush(dstDevice);
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    auto count64 = static_cast<long long>(count);
    if (srcDevice < 0 && dstDevice < 0) {
      rt.devices[current].counters.bytesHostToHost += count64;
    } else if (srcDevice < 0) {
      rt.devices[dstDevice].counters.bytesHostToDevice += count64;
    } else if (dstDevice < 0) {
      rt.devices[srcDevice].counters.bytesDeviceToHost += count64;
    } else if (srcDevice == dstDevice) {
      rt.devices[srcDevice].counters.bytesDeviceToDevice += count64;
    } else {
      rt.devices[srcDevice].counters.bytesPeer += count64;
    }
  }
  std::memmove(dst, src, count);
  return cudaSuccess;
}

int parseInt(const std::string& text, int fallback) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 0);
  return (end && *end == '\0' && !text.empty()) ? static_cast<int>(value) : fallback;
}

struct EnvironmentLoader {
  EnvironmentLoader() { configureFromEnvironment(); }
} environmentLoader;
}  // namespace
}  // namespace qv::cpu::detail

using namespace qv::cpu;
using namespace qv::cpu::detail;

// ---- Controls ----------------------------------------------------------------
namespace qv::cpu {

void configureDevices(const std::vector<VirtualDeviceConfig>& configs, const std::vector<std::vector<bool>>& peers) {
  auto& rt = Runtime::get();
  rt.flushAll();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  std::vector<DeviceState> states(configs.size());
  for (std::size_t i = 0; i < configs.size(); ++i) {
    states[i].config = configs[i];
    states[i].peerEnabled.assign(configs.size(), false);
    if (i < rt.devices.size()) {
      // Live counts follow the memory, which stays allocated.
      auto& old = rt.devices[i].counters;
      auto& now = states[i].counters;
      now.liveDevice = old.liveDevice;
      now.livePinned = old.livePinned;
      now.liveArrays = old.liveArrays;
      now.liveTextures = old.liveTextures;
      now.liveDeviceBytes = old.liveDeviceBytes;
      now.livePinnedBytes = old.livePinnedBytes;
    }
  }
  rt.devices = std::move(states);
  rt.canAccess.assign(configs.size(), std::vector<bool>(configs.size(), true));
  for (std::size_t i = 0; i < configs.size() && i < peers.size(); ++i)
    for (std::size_t j = 0; j < configs.size() && j < peers[i].size(); ++j) rt.canAccess[i][j] = peers[i][j];
  rt.configurationGeneration++;
}

std::vector<VirtualDeviceConfig> devices() {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  std::vector<VirtualDeviceConfig> out;
  for (auto& d : rt.devices) out.push_back(d.config);
  return out;
}

void configureFromEnvironment() {
  if (const char* list = std::getenv("QUORVELIN_CPU_DEVICES")) {
    std::vector<VirtualDeviceConfig> configs;
    for (const auto& entry : split(list, ';')) {
      if (entry.empty()) continue;
      VirtualDeviceConfig c;
      for (const auto& field : split(entry, ',')) {
        auto eq = field.find('=');
        if (eq == std::string::npos) continue;
        std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (key == "name") c.name = value;
        else if (key == "cc") {
          auto dot = value.find('.');
          c.major = parseInt(value.substr(0, dot), c.major);
          c.minor = dot == std::string::npos ? 0 : parseInt(value.substr(dot + 1), c.minor);
        } else if (key == "mode") c.computeMode = parseInt(value, c.computeMode);
        else if (key == "domain") c.pciDomain = parseInt(value, c.pciDomain);
        else if (key == "bus") c.pciBus = parseInt(value, c.pciBus);
        else if (key == "device") c.pciDevice = parseInt(value, c.pciDevice);
        else if (key == "sms") c.multiProcessorCount = parseInt(value, c.multiProcessorCount);
        else if (key == "mem") c.totalGlobalMem = std::size_t(parseInt(value, 8192)) << 20;
      }
      configs.push_back(c);
    }
    std::vector<std::vector<bool>> peers;
    if (const char* rows = std::getenv("QUORVELIN_CPU_PEERS")) {
      for (const auto& row : split(rows, ';')) {
        std::vector<bool> r;
        for (char ch : row) r.push_back(ch == '1');
        peers.push_back(r);
      }
    }
    configureDevices(configs, peers);
  }
  if (const char* v = std::getenv("QUORVELIN_CPU_DRIVER_VERSION")) setDriverVersion(parseInt(v, 13000));
  if (const char* v = std::getenv("QUORVELIN_CPU_RUNTIME_VERSION")) setRuntimeVersion(parseInt(v, 13000));
  if (const char* v = std::getenv("QUORVELIN_CPU_DEVICE_COUNT_ERROR"))
    setDeviceCountError(static_cast<cudaError_t>(parseInt(v, 0)));
  if (const char* v = std::getenv("QUORVELIN_CPU_DEFERRED")) setDeferred(std::string(v) == "1");
}

void setDriverVersion(int version) { Runtime::get().driverVersion = version; }
void setRuntimeVersion(int version) { Runtime::get().runtimeVersion = version; }
void setDeviceCountError(cudaError_t error) { Runtime::get().deviceCountError = error; }

void setDeferred(bool on) {
  auto& rt = Runtime::get();
  if (!on) rt.flushAll();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  rt.deferred = on;
}
bool deferred() { return Runtime::get().deferred; }
void flush(int device) { Runtime::get().flush(device); }
void flushAll() { Runtime::get().flushAll(); }

DeviceCounters counters(int device) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (device < 0 || device >= static_cast<int>(rt.devices.size())) return {};
  return rt.devices[device].counters;
}

void resetCounters() {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  for (auto& d : rt.devices) {
    DeviceCounters fresh;
    fresh.liveDevice = d.counters.liveDevice;
    fresh.livePinned = d.counters.livePinned;
    fresh.liveArrays = d.counters.liveArrays;
    fresh.liveTextures = d.counters.liveTextures;
    fresh.liveDeviceBytes = d.counters.liveDeviceBytes;
    fresh.livePinnedBytes = d.counters.livePinnedBytes;
    d.counters = fresh;
  }
}

int liveAllocations() {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  int live = static_cast<int>(rt.allocations.size());
  for (auto& d : rt.devices) live += d.counters.liveTextures;
  return live;
}

void failAllocation(long long k) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  rt.failAt = k < 0 ? 0 : k;
}

}  // namespace qv::cpu

// ---- The runtime API -------------------------------------------------------------
extern "C" {

cudaError_t cudaGetDeviceCount(int* count) {
  if (!count) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (rt.deviceCountError != cudaSuccess) {
    *count = 0;
    return setError(rt.deviceCountError);
  }
  *count = static_cast<int>(rt.devices.size());
  if (*count == 0) return setError(cudaErrorNoDevice);
  return cudaSuccess;
}

cudaError_t cudaSetDevice(int device) {
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  currentDevice();  // picks up a new configuration first
  tlsCurrentDevice = device;
  return cudaSuccess;
}

cudaError_t cudaGetDevice(int* device) {
  if (!device) return setError(cudaErrorInvalidValue);
  *device = currentDevice();
  return cudaSuccess;
}

cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device) {
  if (!prop) return setError(cudaErrorInvalidValue);
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const auto& c = rt.devices[device].config;
  std::memset(prop, 0, sizeof(*prop));
  std::snprintf(prop->name, sizeof(prop->name), "%s", c.name.c_str());
  prop->totalGlobalMem = c.totalGlobalMem;
  prop->sharedMemPerBlock = 48 * 1024;
  prop->regsPerBlock = 65536;
  prop->warpSize = 32;
  prop->memPitch = std::size_t(1) << 31;
  prop->maxThreadsPerBlock = 1024;
  prop->maxThreadsDim[0] = 1024;
  prop->maxThreadsDim[1] = 1024;
  prop->maxThreadsDim[2] = 64;
  prop->maxGridSize[0] = 2147483647;
  prop->maxGridSize[1] = 65535;
  prop->maxGridSize[2] = 65535;
  prop->totalConstMem = 65536;
  prop->major = c.major;
  prop->minor = c.minor;
  prop->textureAlignment = 512;
  prop->texturePitchAlignment = 32;
  prop->multiProcessorCount = c.multiProcessorCount;
  prop->canMapHostMemory = 1;
  prop->pciBusID = c.pciBus;
  prop->pciDeviceID = c.pciDevice;
  prop->pciDomainID = c.pciDomain;
  prop->unifiedAddressing = 1;
  prop->maxThreadsPerMultiProcessor = 1536;
  return cudaSuccess;
}

cudaError_t cudaDeviceGetAttribute(int* value, cudaDeviceAttr attr, int device) {
  if (!value) return setError(cudaErrorInvalidValue);
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const auto& c = rt.devices[device].config;
  switch (attr) {
    case cudaDevAttrMaxThreadsPerBlock: *value = 1024; break;
    case cudaDevAttrWarpSize: *value = 32; break;
    case cudaDevAttrMultiProcessorCount: *value = c.multiProcessorCount; break;
    case cudaDevAttrComputeMode: *value = c.computeMode; break;
    case cudaDevAttrPciBusId: *value = c.pciBus; break;
    case cudaDevAttrPciDeviceId: *value = c.pciDevice; break;
    case cudaDevAttrPciDomainId: *value = c.pciDomain; break;
    case cudaDevAttrComputeCapabilityMajor: *value = c.major; break;
    case cudaDevAttrComputeCapabilityMinor: *value = c.minor; break;
    default: return setError(cudaErrorInvalidValue);
  }
  return cudaSuccess;
}

cudaError_t cudaDeviceGetPCIBusId(char* pciBusId, int len, int device) {
  if (!pciBusId || len <= 0) return setError(cudaErrorInvalidValue);
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const auto& c = rt.devices[device].config;
  std::snprintf(pciBusId, static_cast<std::size_t>(len), "%08X:%02X:%02X.0", c.pciDomain, c.pciBus, c.pciDevice);
  return cudaSuccess;
}

cudaError_t cudaDeviceSynchronize(void) {
  Runtime::get().flush(currentDevice());
  return cudaSuccess;
}

cudaError_t cudaStreamSynchronize(cudaStream_t) { return cudaDeviceSynchronize(); }

cudaError_t cudaDeviceReset(void) {
  Runtime::get().flush(currentDevice());
  return cudaSuccess;
}

cudaError_t cudaMemGetInfo(size_t* freeBytes, size_t* totalBytes) {
  if (!freeBytes || !totalBytes) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  int device = currentDevice();
  if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  const auto& d = rt.devices[device];
  *totalBytes = d.config.totalGlobalMem;
  *freeBytes = d.config.totalGlobalMem > d.counters.liveDeviceBytes ? d.config.totalGlobalMem - d.counters.liveDeviceBytes : 0;
  return cudaSuccess;
}

cudaError_t cudaDriverGetVersion(int* version) {
  if (!version) return setError(cudaErrorInvalidValue);
  *version = Runtime::get().driverVersion;
  return cudaSuccess;
}

cudaError_t cudaRuntimeGetVersion(int* version) {
  if (!version) return setError(cudaErrorInvalidValue);
  *version = Runtime::get().runtimeVersion;
  return cudaSuccess;
}

cudaError_t cudaDeviceCanAccessPeer(int* canAccessPeer, int device, int peerDevice) {
  if (!canAccessPeer) return setError(cudaErrorInvalidValue);
  if (!validDevice(device) || !validDevice(peerDevice)) return setError(cudaErrorInvalidDevice);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  *canAccessPeer = (device != peerDevice && rt.canAccess[device][peerDevice]) ? 1 : 0;
  return cudaSuccess;
}

cudaError_t cudaDeviceEnablePeerAccess(int peerDevice, unsigned int flags) {
  if (flags != 0) return setError(cudaErrorInvalidValue);
  if (!validDevice(peerDevice)) return setError(cudaErrorInvalidDevice);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  int device = currentDevice();
  if (device == peerDevice) return setError(cudaErrorInvalidDevice);
  if (!rt.canAccess[device][peerDevice]) return setError(cudaErrorPeerAccessUnsupported);
  if (rt.devices[device].peerEnabled[peerDevice]) return setError(cudaErrorPeerAccessAlreadyEnabled);
  rt.devices[device].peerEnabled[peerDevice] = true;
  return cudaSuccess;
}

cudaError_t cudaDeviceDisablePeerAccess(int peerDevice) {
  if (!validDevice(peerDevice)) return setError(cudaErrorInvalidDevice);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  int device = currentDevice();
  if (!rt.devices[device].peerEnabled[peerDevice]) return setError(cudaErrorPeerAccessNotEnabled);
  rt.devices[device].peerEnabled[peerDevice] = false;
  return cudaSuccess;
}

cudaError_t cudaMalloc(void** devPtr, size_t size) { return allocate(devPtr, size, MemoryKind::Device); }
cudaError_t cudaFree(void* devPtr) { return release(devPtr, MemoryKind::Device); }
cudaError_t cudaMallocHost(void** ptr, size_t size) { return allocate(ptr, size, MemoryKind::Pinned); }
cudaError_t cudaHostAlloc(void** ptr, size_t size, unsigned int) { return allocate(ptr, size, MemoryKind::Pinned); }
cudaError_t cudaFreeHost(void* ptr) { return release(ptr, MemoryKind::Pinned); }

cudaError_t cudaMemset(void* devPtr, int value, size_t count) {
  if (count == 0) return cudaSuccess;
  auto& rt = Runtime::get();
  int owner;
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    std::uintptr_t base = 0;
    const Allocation* a = rt.find(devPtr, &base);
    if (!a || a->kind == MemoryKind::Array ||
        reinterpret_cast<std::uintptr_t>(devPtr) + count > base + a->size)
      return setError(cudaErrorInvalidValue);
    owner = a->kind == MemoryKind::Device ? a->device : currentDevice();
  }
  rt.enqueue(owner, [devPtr, value, count] { std::memset(devPtr, value, count); });
  return cudaSuccess;
}

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind) {
  return copy(dst, src, count, kind);
}

cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, cudaMemcpyKind kind, cudaStream_t) {
  return copy(dst, src, count, kind);
}

cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width, size_t height,
                         cudaMemcpyKind kind) {
  if (width > dpitch || width > spitch) return setError(cudaErrorInvalidPitchValue);
  for (size_t row = 0; row < height; ++row) {
    cudaError_t e = copy(static_cast<char*>(dst) + row * dpitch, static_cast<const char*>(src) + row * spitch,
                         width, kind);
    if (e != cudaSuccess) return e;
  }
  return cudaSuccess;
}

cudaError_t cudaMemcpyPeer(void* dst, int dstDevice, const void* src, int srcDevice, size_t count) {
  if (!validDevice(dstDevice) || !validDevice(srcDevice)) return setError(cudaErrorInvalidDevice);
  return copy(dst, src, count, cudaMemcpyDeviceToDevice);
}

cudaError_t cudaGetLastError(void) {
  cudaError_t e = tlsLastError;
  tlsLastError = cudaSuccess;
  return e;
}

cudaError_t cudaPeekAtLastError(void) { return tlsLastError; }

#define QV_ERRORS(X)                                                                              \
  X(cudaSuccess, "no error")                                                                      \
  X(cudaErrorInvalidValue, "invalid argument")                                                    \
  X(cudaErrorMemoryAllocation, "out of memory")                                                   \
  X(cudaErrorInitializationError, "initialization error")                                         \
  X(cudaErrorInvalidConfiguration, "invalid configuration argument")                              \
  X(cudaErrorInvalidPitchValue, "invalid pitch argument")                                         \
  X(cudaErrorInvalidSymbol, "invalid device symbol")                                              \
  X(cudaErrorInvalidDevicePointer, "invalid device pointer")                                      \
  X(cudaErrorInvalidTexture, "invalid texture reference")                                         \
  X(cudaErrorInvalidChannelDescriptor, "invalid channel descriptor")                              \
  X(cudaErrorInvalidMemcpyDirection, "invalid copy direction for memcpy")                         \
  X(cudaErrorInsufficientDriver, "CUDA driver version is insufficient for CUDA runtime version")  \
  X(cudaErrorInvalidDeviceFunction, "invalid device function")                                    \
  X(cudaErrorNoDevice, "no CUDA-capable device is detected")                                      \
  X(cudaErrorInvalidDevice, "invalid device ordinal")                                             \
  X(cudaErrorPeerAccessUnsupported, "peer access is not supported between these two devices")    \
  X(cudaErrorInvalidResourceHandle, "invalid resource handle")                                    \
  X(cudaErrorIllegalAddress, "an illegal memory access was encountered")                          \
  X(cudaErrorLaunchOutOfResources, "too many resources requested for launch")                     \
  X(cudaErrorPeerAccessAlreadyEnabled, "peer access is already enabled")                          \
  X(cudaErrorPeerAccessNotEnabled, "peer access has not been enabled")                            \
  X(cudaErrorLaunchFailure, "unspecified launch failure")                                         \
  X(cudaErrorNotSupported, "operation not supported")                                             \
  X(cudaErrorUnknown, "unknown error")

const char* cudaGetErrorName(cudaError_t error) {
#define QV_NAME(code, text) \
  case code: return #code;
  switch (error) { QV_ERRORS(QV_NAME) }
#undef QV_NAME
  return "cudaErrorUnknown";
}

const char* cudaGetErrorString(cudaError_t error) {
#define QV_TEXT(code, text) \
  case code: return text;
  switch (error) { QV_ERRORS(QV_TEXT) }
#undef QV_TEXT
  return "unrecognized error code";
}

}  // extern "C"
