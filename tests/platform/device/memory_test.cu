// Memory of the cpu back-end as CUDA's: allocation and release statuses,
// fault injection, the owner registry behind cudaMemcpyDefault, byte counts
// per direction, memset and 2-D copies, the memory pools that keep freed
// blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "support.h"
#include "tests/support/sanitizer.h"

namespace {

using qv::test::DeviceArray;
using qv::test::DeviceTest;

TEST_F(DeviceTest, ReleaseStatusesFollowCuda) {
  void* none = reinterpret_cast<void*>(0x1);
  ASSERT_EQ(cudaMalloc(&none, 0), cudaSuccess);
  EXPECT_EQ(none, nullptr) << "cudaMalloc of 0 bytes answers a null pointer";
  EXPECT_EQ(cudaFree(nullptr), cudaSuccess);
  EXPECT_EQ(cudaFreeHost(nullptr), cudaSuccess);
  EXPECT_EQ(cudaFreeArray(nullptr), cudaSuccess);

  void* device = nullptr;
  void* pinned = nullptr;
  ASSERT_EQ(cudaMalloc(&device, 64), cudaSuccess);
  ASSERT_EQ(cudaMallocHost(&pinned, 64), cudaSuccess);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(device) % 512, 0u) << "aligned for textures";
  int stack = 0;
  struct Case {
    const char* what;
    std::function<cudaError_t()> call;
  };
  const Case invalid[] = {
      {"cudaFree of host memory", [&] { return cudaFree(&stack); }},
      {"cudaFree inside an allocation", [&] { return cudaFree(static_cast<char*>(device) + 4); }},
      {"cudaFree of pinned memory", [&] { return cudaFree(pinned); }},
      {"cudaFreeHost of device memory", [&] { return cudaFreeHost(device); }},
      {"cudaFreeArray of device memory", [&] { return cudaFreeArray(static_cast<cudaArray_t>(device)); }},
  };
  for (const Case& c : invalid) {
    EXPECT_EQ(c.call(), cudaErrorInvalidValue) << c.what;
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue) << c.what;
  }
  EXPECT_EQ(cudaFree(device), cudaSuccess);
  EXPECT_EQ(cudaFree(device), cudaErrorInvalidValue) << "a second free";
  EXPECT_EQ(cudaFreeHost(pinned), cudaSuccess);
  cudaGetLastError();
}

struct Allocator {
  const char* what;
  std::function<cudaError_t(void**)> allocate;
  std::function<cudaError_t(void*)> release;
};

const Allocator allocators[] = {
    {"cudaMalloc", [](void** p) { return cudaMalloc(p, 256); }, [](void* p) { return cudaFree(p); }},
    {"cudaMallocHost", [](void** p) { return cudaMallocHost(p, 256); }, [](void* p) { return cudaFreeHost(p); }},
    {"cudaHostAlloc", [](void** p) { return cudaHostAlloc(p, 256, cudaHostAllocDefault); },
     [](void* p) { return cudaFreeHost(p); }},
    {"cudaMallocArray",
     [](void** p) {
       const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
       return cudaMallocArray(reinterpret_cast<cudaArray_t*>(p), &desc, 16, 4, 0);
     },
     [](void* p) { return cudaFreeArray(static_cast<cudaArray_t>(p)); }},
};

TEST_F(DeviceTest, TheKthAllocationFailsAsCudaReportsItAndOnlyThatOne) {
  for (const Allocator& a : allocators) {
    SCOPED_TRACE(a.what);
    const int live = qv::cpu::liveAllocations();
    qv::cpu::failAllocation(3);
    void* p[5] = {};
    for (int i = 0; i < 5; ++i) {
      const cudaError_t status = a.allocate(&p[i]);
      if (i == 2) {
        EXPECT_EQ(status, cudaErrorMemoryAllocation);
        EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
        EXPECT_EQ(std::string(cudaGetErrorString(status)), "out of memory");
        p[i] = nullptr;
      } else {
        EXPECT_EQ(status, cudaSuccess) << "allocation " << i + 1;
      }
    }
    EXPECT_EQ(qv::cpu::liveAllocations(), live + 4);
    for (void* q : p) EXPECT_EQ(a.release(q), cudaSuccess);
    EXPECT_EQ(qv::cpu::liveAllocations(), live);
  }
}

TEST_F(DeviceTest, DeviceMemoryIsLimitedToTheDevicesTotal) {
  qv::cpu::VirtualDeviceConfig small;
  small.totalGlobalMem = 1 << 20;
  qv::cpu::configureDevices({small});
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(cudaMalloc(&a, 768 << 10), cudaSuccess);
  EXPECT_EQ(cudaMalloc(&b, 512 << 10), cudaErrorMemoryAllocation);
  std::size_t free = 0, total = 0;
  ASSERT_EQ(cudaMemGetInfo(&free, &total), cudaSuccess);
  EXPECT_EQ(total, std::size_t(1) << 20);
  EXPECT_EQ(free, std::size_t(256) << 10);
  EXPECT_EQ(cudaFree(a), cudaSuccess);
  ASSERT_EQ(cudaMalloc(&b, 512 << 10), cudaSuccess);
  EXPECT_EQ(cudaFree(b), cudaSuccess);
  cudaGetLastError();
}

TEST_F(DeviceTest, LiveAllocationsAreCountedPerDeviceAndKind) {
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  {
    DeviceArray<float> device(100);
    DeviceArray<float> pinned(10, true);
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    ASSERT_EQ(cudaMallocArray(&array, &desc, 8, 2, 0), cudaSuccess);
    const qv::cpu::DeviceCounters c = qv::cpu::counters(1);
    EXPECT_EQ(c.liveDevice, 1);
    EXPECT_EQ(c.liveDeviceBytes, 400u);
    EXPECT_EQ(c.livePinned, 1);
    EXPECT_EQ(c.livePinnedBytes, 40u);
    EXPECT_EQ(c.liveArrays, 1);
    EXPECT_EQ(c.liveArrayBytes, 64u);
    EXPECT_EQ(qv::cpu::counters(0).liveDevice, 0);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
  }
  const qv::cpu::DeviceCounters c = qv::cpu::counters(1);
  EXPECT_EQ(c.liveDevice + c.livePinned + c.liveArrays, 0);
}

// Freed memory comes back (from the runtime's cache of large blocks or the
// heap) as new memory: filled when fillNewAllocations asks, arrays zeroed,
// whatever the block held before.
TEST_F(DeviceTest, FreedMemoryComesBackAsNewMemory) {
  qv::cpu::fillNewAllocations(0x5A);
  for (const std::size_t bytes : {std::size_t(4) << 10, std::size_t(4) << 20}) {
    for (const bool pinned : {false, true}) {
      SCOPED_TRACE(std::to_string(bytes) + (pinned ? " bytes page-locked" : " bytes"));
      for (int round = 0; round < 3; ++round) {
        void* p = nullptr;
        ASSERT_EQ(pinned ? cudaMallocHost(&p, bytes) : cudaMalloc(&p, bytes), cudaSuccess);
        const auto* bytesOf = static_cast<const unsigned char*>(p);
        if (!pinned) {
          EXPECT_EQ(bytesOf[0], 0x5A);
          EXPECT_EQ(bytesOf[bytes / 2], 0x5A);
          EXPECT_EQ(bytesOf[bytes - 1], 0x5A);
        }
        std::memset(p, 0xC3, bytes);
        ASSERT_EQ(pinned ? cudaFreeHost(p) : cudaFree(p), cudaSuccess);
      }
    }
  }
  qv::cpu::fillNewAllocations(-1);
  const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
  const std::vector<float> ones(1024 * 256, 1.0f);
  for (int round = 0; round < 2; ++round) {
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMallocArray(&array, &desc, 1024, 256, 0), cudaSuccess);
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    cudaTextureDesc tex{};
    tex.filterMode = cudaFilterModePoint;
    cudaTextureObject_t object = 0;
    ASSERT_EQ(cudaCreateTextureObject(&object, &res, &tex, nullptr), cudaSuccess);
    EXPECT_EQ(tex2D<float>(object, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(tex2D<float>(object, 1023.5f, 255.5f), 0.0f);
    EXPECT_EQ(cudaDestroyTextureObject(object), cudaSuccess);
    ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, ones.data(), 4096, 4096, 256, cudaMemcpyHostToDevice), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
  }
}

// The memory log: allocations and releases of each kind in issue order,
// with their bytes, device and address; nothing while it is off.
TEST_F(DeviceTest, MemoryLogRecordsAllocationsAndReleasesInOrder) {
  using qv::cpu::MemoryKind;
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  qv::cpu::recordMemory(true);
  const void* addresses[3] = {};
  {
    DeviceArray<float> device(100);
    DeviceArray<float> pinned(10, true);
    addresses[0] = device.get(), addresses[1] = pinned.get();
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    ASSERT_EQ(cudaMallocArray(&array, &desc, 8, 2, 0), cudaSuccess);
    addresses[2] = array;
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
  }
  qv::cpu::recordMemory(false);
  { DeviceArray<float> unseen(4); }
  const struct {
    MemoryKind kind;
    bool allocated;
    std::size_t bytes;
    int address;
  } expected[] = {{MemoryKind::Device, true, 400, 0}, {MemoryKind::Pinned, true, 40, 1},
                  {MemoryKind::Array, true, 64, 2},   {MemoryKind::Array, false, 64, 2},
                  {MemoryKind::Pinned, false, 40, 1}, {MemoryKind::Device, false, 400, 0}};
  const std::vector<qv::cpu::LoggedMemory> log = qv::cpu::memoryLog();
  ASSERT_EQ(log.size(), std::size(expected));
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].kind, expected[i].kind) << i;
    EXPECT_EQ(log[i].allocated, expected[i].allocated) << i;
    EXPECT_EQ(log[i].bytes, expected[i].bytes) << i;
    EXPECT_EQ(log[i].device, 1) << i;
    EXPECT_EQ(log[i].address, addresses[expected[i].address]) << i;
  }
}

// Where each side of a copy lives: pageable host memory, pinned memory, or
// device memory of device 0 or 1.
enum class Place { Host, Pinned, Device0, Device1 };

struct CopyCase {
  Place from, to;
  long long qv::cpu::DeviceCounters::*counter;  // the count that grows
  int counted;                                  // on this device
};

class CopyDirectionTest : public DeviceTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyDirectionTest, DefaultKindTakesTheDirectionFromTheOwnerRegistry) {
  const CopyCase c = GetParam();
  const std::size_t n = 300;
  std::vector<float> hostFrom(n), hostTo(n, -1.0f);
  std::iota(hostFrom.begin(), hostFrom.end(), 1.0f);
  DeviceArray<float> pinnedFrom(n, true), pinnedTo(n, true), d0From(n), d0To(n);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  DeviceArray<float> d1From(n), d1To(n);
  ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
  auto pointer = [&](Place p, bool source) -> float* {
    switch (p) {
      case Place::Host: return source ? hostFrom.data() : hostTo.data();
      case Place::Pinned: return source ? pinnedFrom.get() : pinnedTo.get();
      case Place::Device0: return source ? d0From.get() : d0To.get();
      default: return source ? d1From.get() : d1To.get();
    }
  };
  float* src = pointer(c.from, true);
  float* dst = pointer(c.to, false);
  if (c.from != Place::Host) ASSERT_EQ(cudaMemcpy(src, hostFrom.data(), n * 4, cudaMemcpyDefault), cudaSuccess);
  qv::cpu::resetCounters();
  ASSERT_EQ(cudaMemcpy(dst, src, n * 4, cudaMemcpyDefault), cudaSuccess);
  const qv::cpu::DeviceCounters counted = qv::cpu::counters(c.counted);
  const qv::cpu::DeviceCounters other = qv::cpu::counters(1 - c.counted);
  std::vector<float> landed(n);
  ASSERT_EQ(cudaMemcpy(landed.data(), dst, n * 4, cudaMemcpyDefault), cudaSuccess);
  EXPECT_EQ(landed, hostFrom);
  EXPECT_EQ(counted.*c.counter, static_cast<long long>(n * 4));
  auto total = [](const qv::cpu::DeviceCounters& k) {
    return k.bytesHostToDevice + k.bytesDeviceToHost + k.bytesDeviceToDevice + k.bytesPeer + k.bytesHostToHost;
  };
  EXPECT_EQ(total(counted), static_cast<long long>(n * 4)) << "counted once, in one direction";
  EXPECT_EQ(total(other), 0);
}

std::string placeName(Place p) {
  const char* names[] = {"Host", "Pinned", "Device0", "Device1"};
  return names[static_cast<int>(p)];
}
void PrintTo(const CopyCase& c, std::ostream* os) { *os << placeName(c.from) << " to " << placeName(c.to); }

using C = qv::cpu::DeviceCounters;
INSTANTIATE_TEST_SUITE_P(
    Directions, CopyDirectionTest,
    ::testing::Values(CopyCase{Place::Host, Place::Device0, &C::bytesHostToDevice, 0},
                      CopyCase{Place::Pinned, Place::Device1, &C::bytesHostToDevice, 1},
                      CopyCase{Place::Device1, Place::Host, &C::bytesDeviceToHost, 1},
                      CopyCase{Place::Device0, Place::Pinned, &C::bytesDeviceToHost, 0},
                      CopyCase{Place::Device0, Place::Device0, &C::bytesDeviceToDevice, 0},
                      CopyCase{Place::Device1, Place::Device0, &C::bytesPeer, 1},
                      CopyCase{Place::Host, Place::Pinned, &C::bytesHostToHost, 0}),
    [](const ::testing::TestParamInfo<CopyCase>& info) {
      return placeName(info.param.from) + "To" + placeName(info.param.to);
    });

TEST_F(DeviceTest, CopiesOutsideTheirMemoryOrWithAWrongKindFailAndCopyNothing) {
  DeviceArray<float> d(16);
  d.upload(std::vector<float>(16, 7.0f));
  std::vector<float> host(32, 1.0f);
  struct Case {
    const char* what;
    std::function<cudaError_t()> call;
    cudaError_t expected;
  };
  const Case cases[] = {
      {"past the end of the destination", [&] { return cudaMemcpy(d.get() + 8, host.data(), 9 * 4, cudaMemcpyDefault); },
       cudaErrorInvalidValue},
      {"past the end of the source", [&] { return cudaMemcpy(host.data(), d.get(), 17 * 4, cudaMemcpyDeviceToHost); },
       cudaErrorInvalidValue},
      {"host to device into host memory",
       [&] { return cudaMemcpy(host.data() + 16, host.data(), 16, cudaMemcpyHostToDevice); }, cudaErrorInvalidValue},
      {"device to host from host memory",
       [&] { return cudaMemcpy(host.data() + 16, host.data(), 16, cudaMemcpyDeviceToHost); }, cudaErrorInvalidValue},
      {"unknown kind", [&] { return cudaMemcpy(d.get(), host.data(), 16, static_cast<cudaMemcpyKind>(7)); },
       cudaErrorInvalidMemcpyDirection},
      {"null source", [&] { return cudaMemcpy(d.get(), nullptr, 16, cudaMemcpyDefault); }, cudaErrorInvalidValue},
      {"2-D width above the pitch",
       [&] { return cudaMemcpy2D(d.get(), 16, host.data(), 32, 20, 2, cudaMemcpyDefault); },
       cudaErrorInvalidPitchValue},
      {"2-D rows past the end",
       [&] { return cudaMemcpy2D(d.get(), 32, host.data(), 32, 32, 3, cudaMemcpyDefault); }, cudaErrorInvalidValue},
      {"memset past the end", [&] { return cudaMemset(d.get() + 15, 0, 8); }, cudaErrorInvalidValue},
      {"memset of host memory", [&] { return cudaMemset(host.data(), 0, 8); }, cudaErrorInvalidValue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(cudaGetLastError(), c.expected) << c.what;
  }
  EXPECT_EQ(d.download(), std::vector<float>(16, 7.0f));
  EXPECT_EQ(cudaMemcpy(d.get(), host.data(), 0, cudaMemcpyDefault), cudaSuccess) << "an empty copy";
}

TEST_F(DeviceTest, MemsetWritesItsBytesOnly) {
  DeviceArray<unsigned char> d(64);
  ASSERT_EQ(cudaMemset(d.get(), 0x11, 64), cudaSuccess);
  ASSERT_EQ(cudaMemset(d.get() + 10, 0xAB, 20), cudaSuccess);
  const std::vector<unsigned char> out = d.download();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], i >= 10 && i < 30 ? 0xAB : 0x11) << "byte " << i;
}

TEST_F(DeviceTest, TwoDimensionalCopiesKeepTheRowsAndSkipThePadding) {
  // A 5x3 image of floats in packed host rows, through a device buffer with
  // rows of 8 floats, back into host rows of 6 floats.
  const int w = 5, h = 3;
  std::vector<float> packed(w * h);
  std::iota(packed.begin(), packed.end(), 0.0f);
  DeviceArray<float> pitched(8 * h);
  ASSERT_EQ(cudaMemset(pitched.get(), 0, pitched.bytes()), cudaSuccess);
  ASSERT_EQ(cudaMemcpy2D(pitched.get(), 8 * 4, packed.data(), w * 4, w * 4, h, cudaMemcpyHostToDevice), cudaSuccess);
  std::vector<float> wide(6 * h, -1.0f);
  ASSERT_EQ(cudaMemcpy2D(wide.data(), 6 * 4, pitched.get(), 8 * 4, w * 4, h, cudaMemcpyDeviceToHost), cudaSuccess);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(wide[y * 6 + x], x < w ? packed[y * w + x] : -1.0f) << x << "," << y;
  const std::vector<float> device = pitched.download();
  for (int y = 0; y < h; ++y)
    for (int x = w; x < 8; ++x) EXPECT_EQ(device[y * 8 + x], 0.0f) << "padding " << x << "," << y;
  EXPECT_EQ(qv::cpu::counters(0).bytesHostToDevice, w * h * 4);
}

TEST_F(DeviceTest, PeerCopyMovesBytesBetweenDevices) {
  DeviceArray<int> a(4);
  a.upload({1, 2, 3, 4});
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  DeviceArray<int> b(4);
  ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
  ASSERT_EQ(cudaMemcpyPeer(b.get(), 1, a.get(), 0, 16), cudaSuccess);
  EXPECT_EQ(b.download(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(qv::cpu::counters(0).bytesPeer, 16);
  EXPECT_EQ(cudaMemcpyPeer(b.get(), 2, a.get(), 0, 16), cudaErrorInvalidDevice);
  cudaGetLastError();
}

// The memory pools: a freed block of 128 KB or more stays in the pool it
// was taken for (a device's default pool for its memory and arrays, the
// host's for page-locked memory) until that pool is trimmed, which leaves the
// other pools as they were; a trim keeps at least the bytes asked for, the
// most recently freed blocks staying. Under AddressSanitizer no pool keeps
// anything.
struct PoolCase {
  const char* name;
  int pool;  // a device, or kHostPool
  std::function<void(std::size_t bytes)> allocateAndFree;
};
void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

class PoolTest : public DeviceTest, public testing::WithParamInterface<PoolCase> {};

cudaMemPool_t defaultPool(int pool) {
  cudaMemPool_t handle = nullptr;
  if (pool == qv::cpu::kHostPool) {
    cudaMemLocation host{cudaMemLocationTypeHost, 0};
    EXPECT_EQ(cudaMemGetDefaultMemPool(&handle, &host, cudaMemAllocationTypePinned), cudaSuccess);
  } else {
    EXPECT_EQ(cudaDeviceGetDefaultMemPool(&handle, pool), cudaSuccess);
    cudaMemPool_t byLocation = nullptr;
    cudaMemLocation device{cudaMemLocationTypeDevice, pool};
    EXPECT_EQ(cudaMemGetDefaultMemPool(&byLocation, &device, cudaMemAllocationTypePinned), cudaSuccess);
    EXPECT_EQ(byLocation, handle);
  }
  return handle;
}

TEST_P(PoolTest, AFreedBlockStaysInItsPoolUntilThePoolIsTrimmed) {
  const PoolCase& c = GetParam();
  const int pools[] = {qv::cpu::kHostPool, 0, 1};
  for (int pool : pools) ASSERT_EQ(cudaMemPoolTrimTo(defaultPool(pool), 0), cudaSuccess);
  constexpr std::size_t kBlock = std::size_t(4) << 20;
  c.allocateAndFree(kBlock);
  c.allocateAndFree(2 * kBlock);
  const std::size_t kept = qv::cpu::pooledBytes(c.pool);
#if QV_UNDER_ASAN
  EXPECT_EQ(kept, 0u);
#else
  EXPECT_EQ(kept, 3 * kBlock);
#endif
  for (int other : pools) {
    if (other == c.pool) continue;
    EXPECT_EQ(qv::cpu::pooledBytes(other), 0u) << "pool " << other;
    ASSERT_EQ(cudaMemPoolTrimTo(defaultPool(other), 0), cudaSuccess);
  }
  EXPECT_EQ(qv::cpu::pooledBytes(c.pool), kept) << "another pool's trim";
  // At least the bytes asked for stay: the most recently freed block.
  ASSERT_EQ(cudaMemPoolTrimTo(defaultPool(c.pool), kBlock + 1), cudaSuccess);
#if !QV_UNDER_ASAN
  EXPECT_EQ(qv::cpu::pooledBytes(c.pool), 2 * kBlock);
#endif
  ASSERT_EQ(cudaMemPoolTrimTo(defaultPool(c.pool), 0), cudaSuccess);
  EXPECT_EQ(qv::cpu::pooledBytes(c.pool), 0u);
  // A block of a trimmed pool comes back as new memory.
  c.allocateAndFree(kBlock);
#if !QV_UNDER_ASAN
  EXPECT_EQ(qv::cpu::pooledBytes(c.pool), kBlock);
#endif
  ASSERT_EQ(cudaMemPoolTrimTo(defaultPool(c.pool), 0), cudaSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPool, PoolTest,
    testing::Values(PoolCase{"DeviceMemory", 0,
                             [](std::size_t bytes) {
                               void* p = nullptr;
                               ASSERT_EQ(cudaMalloc(&p, bytes), cudaSuccess);
                               ASSERT_EQ(cudaFree(p), cudaSuccess);
                             }},
                    PoolCase{"SecondDevicesMemory", 1,
                             [](std::size_t bytes) {
                               ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
                               void* p = nullptr;
                               ASSERT_EQ(cudaMalloc(&p, bytes), cudaSuccess);
                               ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
                               ASSERT_EQ(cudaFree(p), cudaSuccess);
                             }},
                    PoolCase{"Array", 0,
                             [](std::size_t bytes) {
                               const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
                               cudaArray_t array = nullptr;
                               ASSERT_EQ(cudaMallocArray(&array, &desc, 1024, bytes / 4096, 0), cudaSuccess);
                               ASSERT_EQ(cudaFreeArray(array), cudaSuccess);
                             }},
                    PoolCase{"PageLocked", qv::cpu::kHostPool,
                             [](std::size_t bytes) {
                               ASSERT_EQ(cudaSetDevice(1), cudaSuccess);  // whichever device is current
                               void* p = nullptr;
                               ASSERT_EQ(cudaMallocHost(&p, bytes), cudaSuccess);
                               ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
                               ASSERT_EQ(cudaFreeHost(p), cudaSuccess);
                             }}),
    [](const testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

// The pool calls' statuses, as CUDA's.
TEST_F(DeviceTest, PoolCallsRefuseWhatCudaRefuses) {
  cudaMemPool_t pool = nullptr;
  EXPECT_EQ(cudaDeviceGetDefaultMemPool(nullptr, 0), cudaErrorInvalidValue);
  EXPECT_EQ(cudaDeviceGetDefaultMemPool(&pool, 2), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaDeviceGetDefaultMemPool(&pool, -1), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidDevice);
  cudaMemLocation location{cudaMemLocationTypeDevice, 2};
  EXPECT_EQ(cudaMemGetDefaultMemPool(&pool, &location, cudaMemAllocationTypePinned), cudaErrorInvalidValue);
  location = cudaMemLocation{cudaMemLocationTypeHost, 0};
  EXPECT_EQ(cudaMemGetDefaultMemPool(&pool, &location, cudaMemAllocationTypeManaged), cudaErrorNotSupported);
  EXPECT_EQ(cudaMemGetDefaultMemPool(&pool, &location, cudaMemAllocationTypeInvalid), cudaErrorInvalidValue);
  EXPECT_EQ(cudaMemGetDefaultMemPool(&pool, nullptr, cudaMemAllocationTypePinned), cudaErrorInvalidValue);
  location = cudaMemLocation{cudaMemLocationTypeNone, 0};
  EXPECT_EQ(cudaMemGetDefaultMemPool(&pool, &location, cudaMemAllocationTypePinned), cudaErrorInvalidValue);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(cudaMemPoolTrimTo(nullptr, 0), cudaErrorInvalidValue);
  int notAPool = 0;
  EXPECT_EQ(cudaMemPoolTrimTo(reinterpret_cast<cudaMemPool_t>(&notAPool), 0), cudaErrorInvalidValue);
  cudaGetLastError();
}

}  // namespace
