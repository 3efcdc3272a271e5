// The CUDA runtime API of the cpu back-end: virtual devices, memory with an
// owner registry, copies, peers, errors, deferred execution and the counters
// that tests read.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "device/cpu/launch.h"
#include "internal.h"

namespace qv::cpu::detail {
namespace {
thread_local int tlsCurrentDevice = 0;
thread_local unsigned tlsDeviceGeneration = 0;
thread_local cudaError_t tlsLastError = cudaSuccess;

// cudaMalloc memory is aligned for any texture (cudaDeviceProp::textureAlignment);
// pinned memory is page-aligned, as the driver's is.
constexpr std::size_t kDeviceAlignment = 512;
constexpr std::size_t kPinnedAlignment = 4096;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

// The live counts of a device's counters (the rest restarts from zero).
DeviceCounters liveCountsOf(const DeviceCounters& c) {
  DeviceCounters live;
  live.liveDevice = c.liveDevice;
  live.livePinned = c.livePinned;
  live.liveArrays = c.liveArrays;
  live.liveTextures = c.liveTextures;
  live.liveDeviceBytes = c.liveDeviceBytes;
  live.livePinnedBytes = c.livePinnedBytes;
  live.liveArrayBytes = c.liveArrayBytes;
  return live;
}
}  // namespace

Runtime::Runtime() {
  devices.resize(1);
  devices[0].peerEnabled.assign(1, false);
  canAccess.assign(1, std::vector<bool>(1, true));
}

Runtime& Runtime::get() {
  static Runtime* runtime = new Runtime();  // never destroyed: kernels may run during static destruction
  return *runtime;
}

int Runtime::deviceCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return static_cast<int>(devices.size());
}

const Allocation* Runtime::find(const void* p, std::uintptr_t* base) const {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  auto it = allocations.upper_bound(address);
  if (it == allocations.begin()) return nullptr;
  --it;
  if (address - it->first >= it->second.size) return nullptr;
  if (base) *base = it->first;
  return &it->second;
}

bool Runtime::mayAccess(int device, const Allocation& a) const {
  if (a.kind == MemoryKind::Pinned) return true;
  if (a.kind != MemoryKind::Device) return false;
  if (a.device == device) return true;
  return a.device < static_cast<int>(devices.size()) && devices[device].peerEnabled[a.device];
}

bool Runtime::allocationFails() {
  if (failAt == 0) return false;
  return --failAt == 0;
}

bool Runtime::textureCreationFails() {
  if (failTextureAt == 0) return false;
  return --failTextureAt == 0;
}

void Runtime::enqueue(int device, Work work) {
  std::shared_ptr<std::mutex> run;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (deferred) {
      devices[device].queue.push_back(std::move(work));
      return;
    }
    run = devices[device].runMutex;
  }
  cudaError_t status;
  {
    std::lock_guard<std::mutex> order(*run);
    status = work();
  }
  if (status != cudaSuccess) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (device < static_cast<int>(devices.size()) && devices[device].pendingError == cudaSuccess)
      devices[device].pendingError = status;
  }
}

cudaError_t Runtime::flush(int device) {
  std::shared_ptr<std::mutex> run;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (device < 0 || device >= static_cast<int>(devices.size())) return cudaSuccess;
    devices[device].counters.synchronisations++;
    run = devices[device].runMutex;
  }
  std::lock_guard<std::mutex> order(*run);
  std::vector<Work> work;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    work.swap(devices[device].queue);
  }
  cudaError_t first = cudaSuccess;
  for (auto& item : work) {
    cudaError_t status = item();
    if (first == cudaSuccess) first = status;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (device >= static_cast<int>(devices.size())) return first;
  cudaError_t pending = devices[device].pendingError;
  devices[device].pendingError = cudaSuccess;
  return pending != cudaSuccess ? pending : first;
}

void Runtime::flushAll() {
  for (int d = 0, n = deviceCount(); d < n; ++d) {
    cudaError_t status = flush(d);
    if (status != cudaSuccess) {
      // Keep the error for the device's own next synchronising call.
      std::lock_guard<std::recursive_mutex> lock(mutex);
      if (d < static_cast<int>(devices.size()) && devices[d].pendingError == cudaSuccess)
        devices[d].pendingError = status;
    }
  }
}

bool validDevice(int device) { return device >= 0 && device < Runtime::get().deviceCount(); }

cudaError_t setError(cudaError_t error) {
  if (error != cudaSuccess) tlsLastError = error;
  return error;
}

int currentDevice() {
  auto& rt = Runtime::get();
  const unsigned generation = rt.configurationGeneration.load();
  if (tlsDeviceGeneration != generation) {
    tlsDeviceGeneration = generation;
    tlsCurrentDevice = 0;
  }
  return tlsCurrentDevice;
}

void countLive(DeviceCounters& c, MemoryKind kind, std::size_t size, int sign) {
  auto add = [&](int& count, std::size_t& bytes) {
    count += sign;
    bytes = sign > 0 ? bytes + size : bytes - size;
  };
  if (sign > 0) c.allocations++;
  if (sign > 0 && kind == MemoryKind::Array) c.arraysMade++;
  if (kind == MemoryKind::Device) add(c.liveDevice, c.liveDeviceBytes);
  else if (kind == MemoryKind::Pinned) add(c.livePinned, c.livePinnedBytes);
  else add(c.liveArrays, c.liveArrayBytes);
}

void logMemory(MemoryKind kind, bool allocated, std::size_t bytes, int device, const void* address) {
  auto& rt = Runtime::get();
  if (rt.memoryLogging) rt.memoryLog.push_back(LoggedMemory{kind, allocated, bytes, device, address});
}

void countRelease(int owner) {
  auto& rt = Runtime::get();
  if (owner >= 0 && owner < static_cast<int>(rt.devices.size()) && owner != currentDevice())
    rt.devices[owner].counters.foreignReleases++;
}

namespace {

// Allocates device or pinned memory on the current device and registers it.
cudaError_t allocate(void** out, std::size_t size, MemoryKind kind) {
  if (!out) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const int device = currentDevice();
  if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  if (rt.allocationFails()) return setError(cudaErrorMemoryAllocation);
  if (size == 0 && kind == MemoryKind::Device) {  // CUDA answers a null pointer
    *out = nullptr;
    return cudaSuccess;
  }
  DeviceState& state = rt.devices[device];
  if (kind == MemoryKind::Device && (size > state.config.totalGlobalMem ||
                                     state.counters.liveDeviceBytes + state.counters.liveArrayBytes >
                                         state.config.totalGlobalMem - size))
    return setError(cudaErrorMemoryAllocation);
  const std::size_t alignment = kind == MemoryKind::Device ? kDeviceAlignment : kPinnedAlignment;
  if (size > SIZE_MAX - alignment) return setError(cudaErrorMemoryAllocation);
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
  void* p = takeBlock(rounded, alignment, kind == MemoryKind::Device ? device : kHostPool);
  if (!p) return setError(cudaErrorMemoryAllocation);
  if (kind == MemoryKind::Device && rt.allocationFill >= 0) std::memset(p, rt.allocationFill, rounded);
  rt.allocations[reinterpret_cast<std::uintptr_t>(p)] = Allocation{size, device, kind};
  countLive(state.counters, kind, size, +1);
  logMemory(kind, true, size, device, p);
  *out = p;
  return cudaSuccess;
}

cudaError_t release(void* p, MemoryKind kind) {
  if (!p) return cudaSuccess;
  auto& rt = Runtime::get();
  rt.flushAll();  // freeing synchronises: no queued work may still use the memory
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  auto it = rt.allocations.find(reinterpret_cast<std::uintptr_t>(p));
  if (it == rt.allocations.end() || it->second.kind != kind) return setError(cudaErrorInvalidValue);
  const Allocation a = it->second;
  rt.allocations.erase(it);
  countRelease(a.device);
  if (a.device < static_cast<int>(rt.devices.size())) countLive(rt.devices[a.device].counters, kind, a.size, -1);
  logMemory(kind, false, a.size, a.device, p);
  giveBlock(p);
  return cudaSuccess;
}

// One side of a copy: the device that owns it (-1 for host memory, pinned or
// not), after checking that the rows lie inside its allocation.
struct Side {
  int device = -1;
  bool registered = false;
  bool valid = true;
};

Side locate(const void* p, std::size_t pitch, std::size_t width, std::size_t height) {
  auto& rt = Runtime::get();
  std::uintptr_t base = 0;
  const Allocation* a = rt.find(p, &base);
  Side side;
  if (!a) return side;
  side.registered = true;
  if (a->kind == MemoryKind::Array) {
    side.valid = false;
    return side;
  }
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(p) - base;
  const std::size_t extent = pitch * (height - 1) + width;
  side.valid = offset <= a->size && extent <= a->size - offset;
  if (a->kind == MemoryKind::Device) side.device = a->device;
  return side;
}

}  // namespace

cudaError_t synchroniseForCopy(int first, int second) {
  // A blocking copy follows the work queued before it on the current device
  // and on the devices that own its source and destination.
  auto& rt = Runtime::get();
  const int current = currentDevice();
  cudaError_t status = rt.flush(current);
  for (int d : {first, second}) {
    if (d < 0 || d == current || (d == second && second == first)) continue;
    cudaError_t s = rt.flush(d);
    if (status == cudaSuccess) status = s;
  }
  return status;
}

void countCopy(int fromDevice, int toDevice, long long bytes) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const int count = static_cast<int>(rt.devices.size());
  auto counters = [&](int d) { return d >= 0 && d < count ? &rt.devices[d].counters : nullptr; };
  DeviceCounters* c = nullptr;
  if (fromDevice < 0 && toDevice < 0) {
    if ((c = counters(currentDevice()))) c->bytesHostToHost += bytes;
  } else if (fromDevice < 0) {
    if ((c = counters(toDevice))) c->bytesHostToDevice += bytes;
  } else if (toDevice < 0) {
    if ((c = counters(fromDevice))) c->bytesDeviceToHost += bytes;
  } else if (fromDevice == toDevice) {
    if ((c = counters(fromDevice))) c->bytesDeviceToDevice += bytes;
  } else if ((c = counters(fromDevice))) {
    c->bytesPeer += bytes;
  }
}

namespace {

// Copies of this many bytes on, between memory that does not overlap, are
// split over the host's threads: a frame is tens of megabytes, which one
// thread copies at a fraction of the memory's speed (5.5 against 1.2 ms for
// an HD RGBA frame on 8 threads). Smaller copies, and overlapping ones
// (memmove's order), are one thread's; so is every copy under
// ThreadSanitizer (oneTBB synchronises where it does not see).
constexpr std::size_t kSplitCopyFrom = std::size_t(1) << 20;
constexpr std::size_t kCopyChunk = std::size_t(256) << 10;

void copyRows(char* dst, std::size_t dpitch, const char* src, std::size_t spitch, std::size_t width,
              std::size_t height) {
  const std::size_t dstSpan = (height - 1) * dpitch + width, srcSpan = (height - 1) * spitch + width;
  const auto d = reinterpret_cast<std::uintptr_t>(dst), s = reinterpret_cast<std::uintptr_t>(src);
  const bool apart = d + dstSpan <= s || s + srcSpan <= d;
#if QV_TSAN
  const bool split = false;
#else
  const bool split = apart && width * height >= kSplitCopyFrom;
#endif
  if (!split) {
    for (std::size_t row = 0; row < height; ++row) std::memmove(dst + row * dpitch, src + row * spitch, width);
    return;
  }
#if !QV_TSAN
  // Isolated, so that a waiting thread takes up no unrelated work (which
  // could reach this device) in the middle of the copy.
  tbb::this_task_arena::isolate([&] {
    if (dpitch == width && spitch == width) {  // one run of bytes
      const std::size_t bytes = width * height;
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (bytes + kCopyChunk - 1) / kCopyChunk),
                        [&](const tbb::blocked_range<std::size_t>& chunks) {
                          const std::size_t begin = chunks.begin() * kCopyChunk;
                          const std::size_t end = std::min(bytes, chunks.end() * kCopyChunk);
                          std::memcpy(dst + begin, src + begin, end - begin);
                        });
      return;
    }
    const std::size_t rowsAChunk = std::max<std::size_t>(1, kCopyChunk / width);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, rowsAChunk),
                      [&](const tbb::blocked_range<std::size_t>& rows) {
                        for (std::size_t row = rows.begin(); row != rows.end(); ++row)
                          std::memcpy(dst + row * dpitch, src + row * spitch, width);
                      });
  });
#endif
}

}  // namespace

cudaError_t copy2D(void* dst, std::size_t dpitch, const void* src, std::size_t spitch, std::size_t width,
                   std::size_t height, cudaMemcpyKind kind) {
  if (width == 0 || height == 0) return cudaSuccess;
  if (!dst || !src) return setError(cudaErrorInvalidValue);
  if (width > dpitch || width > spitch) return setError(cudaErrorInvalidPitchValue);
  if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return setError(cudaErrorInvalidMemcpyDirection);
  auto& rt = Runtime::get();
  Side from, to;
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    from = locate(src, spitch, width, height);
    to = locate(dst, dpitch, width, height);
    if (!from.valid || !to.valid) return setError(cudaErrorInvalidValue);
    // An explicit direction must name registered memory on its device side.
    if ((kind == cudaMemcpyHostToDevice || kind == cudaMemcpyDeviceToDevice) && !to.registered)
      return setError(cudaErrorInvalidValue);
    if ((kind == cudaMemcpyDeviceToHost || kind == cudaMemcpyDeviceToDevice) && !from.registered)
      return setError(cudaErrorInvalidValue);
  }
  cudaError_t status = synchroniseForCopy(from.device, to.device);
  if (status != cudaSuccess) return setError(status);
  countCopy(from.device, to.device, static_cast<long long>(width * height));
  copyRows(static_cast<char*>(dst), dpitch, static_cast<const char*>(src), spitch, width, height);
  return cudaSuccess;
}

namespace {
int parseInt(const std::string& text, int fallback) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 0);
  return (end && *end == '\0' && !text.empty()) ? static_cast<int>(value) : fallback;
}

void fillProperties(const VirtualDeviceConfig& c, cudaDeviceProp* prop) {
  std::memset(prop, 0, sizeof(*prop));
  std::snprintf(prop->name, sizeof(prop->name), "%s", c.name.c_str());
  prop->totalGlobalMem = c.totalGlobalMem;
  prop->sharedMemPerBlock = 48 * 1024;
  prop->regsPerBlock = 65536;
  prop->warpSize = 32;
  prop->memPitch = std::size_t(2147483647);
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
  prop->maxTexture1D = 131072;
  prop->maxTexture2D[0] = 131072;
  prop->maxTexture2D[1] = 65536;
  prop->maxTexture2DLinear[0] = 131072;
  prop->maxTexture2DLinear[1] = 65000;
  prop->maxTexture2DLinear[2] = 2097120;
  prop->concurrentKernels = 1;
  prop->pciBusID = c.pciBus;
  prop->pciDeviceID = c.pciDevice;
  prop->pciDomainID = c.pciDomain;
  prop->tccDriver = c.tccDriver ? 1 : 0;
  prop->asyncEngineCount = 2;
  prop->unifiedAddressing = 1;
  prop->memoryBusWidth = 256;
  prop->l2CacheSize = 4 * 1024 * 1024;
  prop->maxThreadsPerMultiProcessor = 1536;
  prop->sharedMemPerMultiprocessor = 100 * 1024;
  prop->regsPerMultiprocessor = 65536;
  prop->managedMemory = 1;
  prop->maxBlocksPerMultiProcessor = 16;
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
    // Live counts follow the memory, which stays allocated.
    if (i < rt.devices.size()) states[i].counters = liveCountsOf(rt.devices[i].counters);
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
        std::string key = field.substr(0, eq), value = eq == std::string::npos ? "" : field.substr(eq + 1);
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
        else if (key == "tcc") c.tccDriver = parseInt(value, 0) != 0;
        else std::fprintf(stderr, "quorvelin cpu device: QUORVELIN_CPU_DEVICES: unknown field '%s'\n", field.c_str());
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
  rt.deferred = on;
}
bool deferred() { return Runtime::get().deferred; }
void flush(int device) {
  auto& rt = Runtime::get();
  cudaError_t status = rt.flush(device);
  if (status != cudaSuccess) {
    // Not this call's to report: keep it for the device's next synchronising call.
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    if (device < static_cast<int>(rt.devices.size())) rt.devices[device].pendingError = status;
  }
}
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
  for (auto& d : rt.devices) d.counters = liveCountsOf(d.counters);
}

std::size_t pooledBytes(int pool) { return cachedBlockBytes(pool); }

int liveAllocations() {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  int live = static_cast<int>(rt.allocations.size());
  for (auto& d : rt.devices) live += d.counters.liveTextures;
  return live;
}

void recordLaunches(bool on) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (on) rt.log.clear();
  rt.logging = on;
}

void recordMemory(bool on) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (on) rt.memoryLog.clear();
  rt.memoryLogging = on;
}

std::vector<LoggedMemory> memoryLog() {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  return rt.memoryLog;
}

std::vector<LoggedWork> launchLog() {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  return rt.log;
}

void fillNewAllocations(int byte) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  rt.allocationFill = byte < 0 ? -1 : (byte & 0xff);
}

void failAllocation(long long k) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  rt.failAt = k < 0 ? 0 : k;
}

void failTextureCreation(long long k) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  rt.failTextureAt = k < 0 ? 0 : k;
}

}  // namespace qv::cpu

// ---- The runtime API -------------------------------------------------------------
extern "C" {

cudaError_t cudaGetDeviceCount(int* count) {
  if (!count) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  const auto forced = static_cast<cudaError_t>(rt.deviceCountError.load());
  if (forced != cudaSuccess) return setError(forced);  // the count is left as it was, as CUDA leaves it
  *count = rt.deviceCount();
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
  if (Runtime::get().deviceCount() == 0) return setError(cudaErrorNoDevice);
  *device = currentDevice();
  return cudaSuccess;
}

cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device) {
  if (!prop) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  const VirtualDeviceConfig& c = rt.devices[device].config;
  if (c.propertiesError != cudaSuccess) return setError(c.propertiesError);
  fillProperties(c, prop);
  return cudaSuccess;
}

cudaError_t cudaDeviceGetAttribute(int* value, cudaDeviceAttr attr, int device) {
  if (!value) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  const VirtualDeviceConfig& c = rt.devices[device].config;
  if (c.attributeError != cudaSuccess) return setError(c.attributeError);
  cudaDeviceProp p;
  fillProperties(c, &p);
  auto clampInt = [](std::size_t v) { return static_cast<int>(std::min<std::size_t>(v, 2147483647)); };
  switch (attr) {
    case cudaDevAttrMaxThreadsPerBlock: *value = p.maxThreadsPerBlock; break;
    case cudaDevAttrMaxBlockDimX: *value = p.maxThreadsDim[0]; break;
    case cudaDevAttrMaxBlockDimY: *value = p.maxThreadsDim[1]; break;
    case cudaDevAttrMaxBlockDimZ: *value = p.maxThreadsDim[2]; break;
    case cudaDevAttrMaxGridDimX: *value = p.maxGridSize[0]; break;
    case cudaDevAttrMaxGridDimY: *value = p.maxGridSize[1]; break;
    case cudaDevAttrMaxGridDimZ: *value = p.maxGridSize[2]; break;
    case cudaDevAttrMaxSharedMemoryPerBlock: *value = clampInt(p.sharedMemPerBlock); break;
    case cudaDevAttrTotalConstantMemory: *value = clampInt(p.totalConstMem); break;
    case cudaDevAttrWarpSize: *value = p.warpSize; break;
    case cudaDevAttrMaxPitch: *value = clampInt(p.memPitch); break;
    case cudaDevAttrMaxRegistersPerBlock: *value = p.regsPerBlock; break;
    case cudaDevAttrClockRate: *value = 1700000; break;
    case cudaDevAttrTextureAlignment: *value = clampInt(p.textureAlignment); break;
    case cudaDevAttrMultiProcessorCount: *value = p.multiProcessorCount; break;
    case cudaDevAttrIntegrated: *value = p.integrated; break;
    case cudaDevAttrCanMapHostMemory: *value = p.canMapHostMemory; break;
    case cudaDevAttrComputeMode: *value = c.computeMode; break;
    case cudaDevAttrMaxTexture1DWidth: *value = p.maxTexture1D; break;
    case cudaDevAttrMaxTexture2DWidth: *value = p.maxTexture2D[0]; break;
    case cudaDevAttrMaxTexture2DHeight: *value = p.maxTexture2D[1]; break;
    case cudaDevAttrConcurrentKernels: *value = p.concurrentKernels; break;
    case cudaDevAttrEccEnabled: *value = p.ECCEnabled; break;
    case cudaDevAttrPciBusId: *value = p.pciBusID; break;
    case cudaDevAttrPciDeviceId: *value = p.pciDeviceID; break;
    case cudaDevAttrTccDriver: *value = p.tccDriver; break;
    case cudaDevAttrMemoryClockRate: *value = 7000000; break;
    case cudaDevAttrGlobalMemoryBusWidth: *value = p.memoryBusWidth; break;
    case cudaDevAttrL2CacheSize: *value = p.l2CacheSize; break;
    case cudaDevAttrMaxThreadsPerMultiProcessor: *value = p.maxThreadsPerMultiProcessor; break;
    case cudaDevAttrAsyncEngineCount: *value = p.asyncEngineCount; break;
    case cudaDevAttrUnifiedAddressing: *value = p.unifiedAddressing; break;
    case cudaDevAttrPciDomainId: *value = p.pciDomainID; break;
    case cudaDevAttrTexturePitchAlignment: *value = clampInt(p.texturePitchAlignment); break;
    case cudaDevAttrMaxTexture1DLinearWidth: *value = 268435456; break;
    case cudaDevAttrMaxTexture2DLinearWidth: *value = p.maxTexture2DLinear[0]; break;
    case cudaDevAttrMaxTexture2DLinearHeight: *value = p.maxTexture2DLinear[1]; break;
    case cudaDevAttrMaxTexture2DLinearPitch: *value = p.maxTexture2DLinear[2]; break;
    case cudaDevAttrComputeCapabilityMajor: *value = p.major; break;
    case cudaDevAttrComputeCapabilityMinor: *value = p.minor; break;
    case cudaDevAttrMaxSharedMemoryPerMultiprocessor: *value = clampInt(p.sharedMemPerMultiprocessor); break;
    case cudaDevAttrMaxRegistersPerMultiprocessor: *value = p.regsPerMultiprocessor; break;
    case cudaDevAttrManagedMemory: *value = p.managedMemory; break;
    case cudaDevAttrIsMultiGpuBoard: *value = p.isMultiGpuBoard; break;
    case cudaDevAttrMultiGpuBoardGroupID: *value = p.multiGpuBoardGroupID; break;
    default: return setError(cudaErrorInvalidValue);
  }
  return cudaSuccess;
}

cudaError_t cudaDeviceGetPCIBusId(char* pciBusId, int len, int device) {
  if (!pciBusId || len <= 0) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  const auto& c = rt.devices[device].config;
  std::snprintf(pciBusId, static_cast<std::size_t>(len), "%08X:%02X:%02X.0", c.pciDomain, c.pciBus, c.pciDevice);
  return cudaSuccess;
}

cudaError_t cudaDeviceSynchronize(void) {
  const int device = currentDevice();
  if (!validDevice(device)) return setError(cudaErrorNoDevice);
  return setError(Runtime::get().flush(device));
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
  if (stream != nullptr) return setError(cudaErrorInvalidResourceHandle);  // no stream is ever created
  return cudaDeviceSynchronize();
}

cudaError_t cudaDeviceReset(void) {
  auto& rt = Runtime::get();
  const int device = currentDevice();
  if (!validDevice(device)) return setError(cudaErrorNoDevice);
  rt.flushAll();
  releaseTexturesAndArrays(device);
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  for (auto it = rt.allocations.begin(); it != rt.allocations.end();) {
    if (it->second.kind == MemoryKind::Device && it->second.device == device) {
      countLive(rt.devices[device].counters, MemoryKind::Device, it->second.size, -1);
      giveBlock(reinterpret_cast<void*>(it->first));
      it = rt.allocations.erase(it);
    } else {
      ++it;
    }
  }
  trimBlocks();
  DeviceState& state = rt.devices[device];
  state.peerEnabled.assign(rt.devices.size(), false);
  for (auto& other : rt.devices) other.peerEnabled[device] = false;
  state.pendingError = cudaSuccess;
  return cudaSuccess;
}

// A default memory pool: a device's index, or kHostPool.
struct CUmemPoolHandle_st {
  int pool;
};

namespace {

// The pools' handles, each made once and kept for the process (never
// destroyed, as the runtime itself). Call with the runtime's mutex held.
std::map<int, CUmemPoolHandle_st*>& poolHandles() {
  static auto* handles = new std::map<int, CUmemPoolHandle_st*>();
  return *handles;
}

cudaMemPool_t poolHandle(int pool) {
  CUmemPoolHandle_st*& handle = poolHandles()[pool];
  if (!handle) handle = new CUmemPoolHandle_st{pool};
  return handle;
}

}  // namespace

cudaError_t cudaDeviceGetDefaultMemPool(cudaMemPool_t* memPool, int device) {
  if (!memPool) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (!validDevice(device)) return setError(cudaErrorInvalidDevice);
  *memPool = poolHandle(device);
  return cudaSuccess;
}

cudaError_t cudaMemGetDefaultMemPool(cudaMemPool_t* memPool, cudaMemLocation* location, cudaMemAllocationType type) {
  if (!memPool || !location) return setError(cudaErrorInvalidValue);
  if (type == cudaMemAllocationTypeManaged) return setError(cudaErrorNotSupported);  // no managed memory here
  if (type != cudaMemAllocationTypePinned) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  switch (location->type) {
    case cudaMemLocationTypeDevice:
      if (!validDevice(location->id)) return setError(cudaErrorInvalidValue);
      *memPool = poolHandle(location->id);
      return cudaSuccess;
    case cudaMemLocationTypeHost:
      *memPool = poolHandle(kHostPool);
      return cudaSuccess;
    case cudaMemLocationTypeHostNuma:
    case cudaMemLocationTypeHostNumaCurrent:
      return setError(cudaErrorNotSupported);
    default:
      return setError(cudaErrorInvalidValue);
  }
}

cudaError_t cudaMemPoolTrimTo(cudaMemPool_t memPool, size_t minBytesToKeep) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const auto& handles = poolHandles();
  if (!memPool || std::none_of(handles.begin(), handles.end(), [&](const auto& h) { return h.second == memPool; }))
    return setError(cudaErrorInvalidValue);
  trimBlocks(memPool->pool, minBytesToKeep);
  return cudaSuccess;
}

cudaError_t cudaMemGetInfo(size_t* freeBytes, size_t* totalBytes) {
  if (!freeBytes || !totalBytes) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const int device = currentDevice();
  if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  const auto& d = rt.devices[device];
  const std::size_t used = d.counters.liveDeviceBytes + d.counters.liveArrayBytes;
  *totalBytes = d.config.totalGlobalMem;
  *freeBytes = d.config.totalGlobalMem > used ? d.config.totalGlobalMem - used : 0;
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
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (!validDevice(device) || !validDevice(peerDevice)) return setError(cudaErrorInvalidDevice);
  *canAccessPeer = (device != peerDevice && rt.canAccess[device][peerDevice]) ? 1 : 0;
  return cudaSuccess;
}

cudaError_t cudaDeviceEnablePeerAccess(int peerDevice, unsigned int flags) {
  if (flags != 0) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const int device = currentDevice();
  if (!validDevice(peerDevice) || !validDevice(device) || device == peerDevice) return setError(cudaErrorInvalidDevice);
  if (!rt.canAccess[device][peerDevice]) return setError(cudaErrorPeerAccessUnsupported);
  if (rt.devices[device].peerEnabled[peerDevice]) return setError(cudaErrorPeerAccessAlreadyEnabled);
  rt.devices[device].peerEnabled[peerDevice] = true;
  return cudaSuccess;
}

cudaError_t cudaDeviceDisablePeerAccess(int peerDevice) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const int device = currentDevice();
  if (!validDevice(peerDevice) || !validDevice(device)) return setError(cudaErrorInvalidDevice);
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
  int device;
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    std::uintptr_t base = 0;
    const Allocation* a = rt.find(devPtr, &base);
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(devPtr) - base;
    if (!a || a->kind == MemoryKind::Array || offset > a->size || count > a->size - offset)
      return setError(cudaErrorInvalidValue);
    device = a->kind == MemoryKind::Device ? a->device : currentDevice();
    if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  }
  rt.enqueue(device, [devPtr, value, count] {
    std::memset(devPtr, value, count);
    return cudaSuccess;
  });
  return cudaSuccess;
}

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind) {
  return copy2D(dst, count, src, count, count, 1, kind);
}

cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, cudaMemcpyKind kind, cudaStream_t stream) {
  if (stream != nullptr) return setError(cudaErrorInvalidResourceHandle);  // no stream is ever created
  return copy2D(dst, count, src, count, count, 1, kind);
}

cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width, size_t height,
                         cudaMemcpyKind kind) {
  return copy2D(dst, dpitch, src, spitch, width, height, kind);
}

cudaError_t cudaMemcpyPeer(void* dst, int dstDevice, const void* src, int srcDevice, size_t count) {
  if (!validDevice(dstDevice) || !validDevice(srcDevice)) return setError(cudaErrorInvalidDevice);
  return copy2D(dst, count, src, count, count, 1, cudaMemcpyDeviceToDevice);
}

cudaError_t cudaGetLastError(void) {
  cudaError_t e = tlsLastError;
  tlsLastError = cudaSuccess;
  return e;
}

cudaError_t cudaPeekAtLastError(void) { return tlsLastError; }

const char* cudaGetErrorName(cudaError_t error) {
  switch (error) {
#define QV_NAME(name, value, text) \
  case name:                       \
    return #name;
    QV_CUDA_ERRORS(QV_NAME)
#undef QV_NAME
  }
  return "unrecognized error code";
}

const char* cudaGetErrorString(cudaError_t error) {
  switch (error) {
#define QV_TEXT(name, value, text) \
  case name:                       \
    return text;
    QV_CUDA_ERRORS(QV_TEXT)
#undef QV_TEXT
  }
  return "unrecognized error code";
}

}  // extern "C"

namespace qv::cpu::detail {
cudaError_t beginDeviceSum(const void* p, std::size_t bytes) {
  auto& rt = Runtime::get();
  const int device = currentDevice();
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    if (device >= static_cast<int>(rt.devices.size())) return cudaErrorNoDevice;
    rt.devices[device].counters.deviceSums++;
    if (rt.logging) rt.log.push_back(LoggedWork{nullptr, dim3(0, 0, 0), dim3(0, 0, 0), device});
    if (rt.allocationFails()) return cudaErrorMemoryAllocation;  // the reduction's temporary storage
  }
  // The reduction's launch checks the last error, as the library's launches
  // do: an error an earlier call left behind fails the sum.
  if (tlsLastError != cudaSuccess) return tlsLastError;
  const cudaError_t status = rt.flush(device);
  if (status != cudaSuccess) return status;
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  std::uintptr_t base = 0;
  const Allocation* a = rt.find(p, &base);
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(p) - base;
  const bool readable = a && rt.mayAccess(device, *a) && offset <= a->size && bytes <= a->size - offset;
  if (!readable) {
    std::fprintf(stderr, "quorvelin cpu device: device sum on device %d given %zu bytes at %p that it may not read\n",
                 device, bytes, p);
    rt.devices[device].counters.accessViolations++;
    return cudaErrorIllegalAddress;
  }
  return cudaSuccess;
}
}  // namespace qv::cpu::detail
