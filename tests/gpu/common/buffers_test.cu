// The owners of device resources on two virtual devices: every way an owner
// can let go of what it holds releases it with its own device current and
// leaves the caller's device current; moves hand over exactly one owner;
// failed creations throw the documented exception, consume the runtime's
// last error and leave nothing behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "gpu/common/buffers.h"
#include "tests/platform/device/support.h"

namespace {

using qv::Carving;
using qv::CudaArray;
using qv::CurrentDevice;
using qv::DeviceBlock;
using qv::DeviceMemory;
using qv::PinnedBlock;
using qv::PinnedMemory;
using qv::TextureObject;

class Buffers : public qv::test::DeviceTest {};

int current() {
  int device = -1;
  cudaGetDevice(&device);
  return device;
}

cudaChannelFormatDesc floatFormat() { return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat); }

// Textures with what they read, declared in that order.
struct ArrayTexture {
  CudaArray array;
  TextureObject texture;
};
ArrayTexture makeArrayTexture() {
  ArrayTexture t;
  t.array = CudaArray(floatFormat(), 8, 4);
  t.texture = TextureObject::overArray(t.array);
  return t;
}
struct LinearTexture {
  DeviceMemory<float> memory;
  TextureObject texture;
};
LinearTexture makeLinearTexture() {
  LinearTexture t;
  t.memory = DeviceMemory<float>(64);
  t.texture = TextureObject::overFloats(t.memory.get(), t.memory.size());
  return t;
}

// Makes one owner on device 1, makes device 0 current, and lets the owner
// go in each of the ways an owner can: end of scope, reset, replacement by
// a moved-in owner, unwinding. Nothing may be released off its device, the
// caller's device stays current, and nothing stays allocated.
template <typename Make>
void releasesOnEveryPath(Make make) {
  const auto onOne = [&] {
    cudaSetDevice(1);
    auto owner = make();
    cudaSetDevice(0);
    return owner;
  };
  { auto owner = onOne(); }
  {
    auto owner = onOne();
    owner = decltype(owner)();
  }
  {
    auto owner = onOne();
    owner = onOne();
  }
  try {
    auto owner = onOne();
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(qv::cpu::counters(0).foreignReleases, 0);
  EXPECT_EQ(qv::cpu::counters(1).foreignReleases, 0);
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
}

TEST_F(Buffers, ForeignReleaseIsCountedByTheBackEnd) {
  // What the owners avoid: a block freed while another device is current.
  cudaSetDevice(1);
  void* p = nullptr;
  ASSERT_EQ(cudaMalloc(&p, 64), cudaSuccess);
  cudaSetDevice(0);
  cudaFree(p);
  EXPECT_EQ(qv::cpu::counters(1).foreignReleases, 1);
}

TEST_F(Buffers, EveryOwnerReleasesOnItsOwnDevice) {
  {
    SCOPED_TRACE("device memory");
    releasesOnEveryPath([] { return DeviceMemory<float>(100); });
  }
  {
    SCOPED_TRACE("pinned memory");
    releasesOnEveryPath([] { return PinnedMemory<float>(100); });
  }
  {
    SCOPED_TRACE("device block");
    releasesOnEveryPath([] {
      Carving parts;
      parts.add<float>(100);
      parts.add<int>(3);
      return DeviceBlock(parts);
    });
  }
  {
    SCOPED_TRACE("pinned block");
    releasesOnEveryPath([] {
      Carving parts;
      parts.add<float>(100);
      return PinnedBlock(parts);
    });
  }
  {
    SCOPED_TRACE("array");
    releasesOnEveryPath([] { return CudaArray(floatFormat(), 16, 16); });
  }
  {
    SCOPED_TRACE("texture over an array");
    releasesOnEveryPath(makeArrayTexture);
  }
  {
    SCOPED_TRACE("texture over linear memory");
    releasesOnEveryPath(makeLinearTexture);
  }
  {
    SCOPED_TRACE("reset of each");
    cudaSetDevice(1);
    DeviceMemory<int> memory(4);
    PinnedMemory<int> pinned(4);
    ArrayTexture t = makeArrayTexture();
    cudaSetDevice(0);
    t.texture.reset();
    t.array.reset();
    pinned.reset();
    memory.reset();
    EXPECT_FALSE(memory || pinned || t.array || t.texture);
    EXPECT_EQ(qv::cpu::counters(1).foreignReleases, 0);
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    EXPECT_EQ(current(), 0);
  }
}

TEST_F(Buffers, MovesHandOverOneOwner) {
  cudaSetDevice(1);
  DeviceMemory<float> a(10);
  float* const held = a.get();
  DeviceMemory<float> b(std::move(a));
  EXPECT_EQ(b.get(), held);
  EXPECT_EQ(b.size(), 10u);
  EXPECT_EQ(b.device(), 1);
  EXPECT_FALSE(a);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.device(), -1);

  cudaSetDevice(0);
  DeviceMemory<float> c(20);
  c = std::move(b);  // c's own block on device 0 goes now
  EXPECT_EQ(c.get(), held);
  EXPECT_EQ(c.device(), 1);
  EXPECT_EQ(qv::cpu::counters(0).liveDevice, 0);
  EXPECT_EQ(qv::cpu::counters(1).liveDevice, 1);

  a = std::move(b);  // moving an empty owner moves nothing
  EXPECT_FALSE(a);
  EXPECT_EQ(qv::cpu::counters(1).liveDevice, 1);

  std::vector<DeviceMemory<float>> grown;  // moved again as the vector grows
  for (int i = 0; i < 5; ++i) grown.emplace_back(8);
  grown.push_back(std::move(c));
  EXPECT_EQ(grown.back().get(), held);
  EXPECT_EQ(qv::cpu::counters(0).liveDevice, 5);
  grown.clear();
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  EXPECT_EQ(qv::cpu::counters(1).foreignReleases, 0);
}

TEST_F(Buffers, ZeroElementsHoldNothing) {
  DeviceMemory<float> empty(0);
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.size(), 0u);
  Carving none;
  none.add<float>(0);
  const PinnedBlock block(none);
  EXPECT_FALSE(block);
  EXPECT_EQ(block.part<float>(0), nullptr);
  EXPECT_EQ(qv::cpu::counters(0).allocations, 0);
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
}

// Parts of different types carved from one block: each starts on the
// alignment boundary, none overlaps the next, a part of 0 elements is null,
// and the whole is one allocation of the carving's size. Each part filled
// with its own value keeps it, so no part writes into another.
TEST_F(Buffers, CarvedPartsLieApartInOneAllocation) {
  struct Job {
    float weight;
    int row;
  };
  Carving parts;
  const std::size_t floats = parts.add<float>(13);
  const std::size_t empty = parts.add<int>(0);
  const std::size_t jobs = parts.add<Job>(5);
  const std::size_t doubles = parts.add<double>(300);
  ASSERT_EQ(parts.parts(), 4u);
  for (std::size_t i = 0; i < parts.parts(); ++i) EXPECT_EQ(parts.offset(i) % Carving::kCarveAlignment, 0u) << i;
  EXPECT_GE(parts.offset(jobs), parts.offset(floats) + 13 * sizeof(float));
  EXPECT_GE(parts.offset(doubles), parts.offset(jobs) + 5 * sizeof(Job));
  EXPECT_EQ(parts.bytes(), parts.offset(doubles) + 300 * sizeof(double));

  {
    const DeviceBlock device(parts);
    const qv::cpu::DeviceCounters n = qv::cpu::counters(0);
    EXPECT_EQ(n.allocations, 1);
    EXPECT_EQ(n.liveDeviceBytes, parts.bytes());
    EXPECT_EQ(device.part<int>(empty), nullptr);
  }
  const PinnedBlock pinned(parts);
  EXPECT_EQ(qv::cpu::counters(0).livePinnedBytes, parts.bytes());
  float* f = pinned.part<float>(floats);
  Job* j = pinned.part<Job>(jobs);
  double* d = pinned.part<double>(doubles);
  for (int i = 0; i < 13; ++i) f[i] = 1.5f;
  for (int i = 0; i < 5; ++i) j[i] = Job{2.5f, 7};
  for (int i = 0; i < 300; ++i) d[i] = 3.5;
  for (int i = 0; i < 13; ++i) EXPECT_EQ(f[i], 1.5f);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(j[i].weight == 2.5f && j[i].row == 7);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(d[i], 3.5);
  EXPECT_EQ(qv::cpu::counters(0).allocations, 2);
}

// A failed creation throws bad_alloc for an allocation, runtime_error naming
// the call and the error otherwise; the last error is consumed, and owners
// made before it in the same scope are released.
TEST_F(Buffers, FailuresThrowAndLeaveNothing) {
  struct Case {
    const char* name;
    long long failAt;  // the allocation that fails (0: none is injected)
    std::function<void()> make;
    bool badAlloc;
    const char* message;  // for a runtime_error
  };
  const std::vector<Case> cases = {
      {"device memory", 1, [] { DeviceMemory<float> m(16); }, true, ""},
      {"pinned memory", 1, [] { PinnedMemory<float> m(16); }, true, ""},
      {"array", 1, [] { CudaArray a(floatFormat(), 4, 4); }, true, ""},
      {"second of three", 2,
       [] {
         DeviceMemory<float> a(16);
         PinnedMemory<float> b(16);
         CudaArray c(floatFormat(), 4, 4);
       },
       true, ""},
      {"device block", 1,
       [] {
         Carving parts;
         parts.add<float>(16);
         DeviceBlock b(parts);
       },
       true, ""},
      {"pinned block after device memory", 2,
       [] {
         DeviceMemory<float> a(16);
         Carving parts;
         parts.add<float>(16);
         PinnedBlock b(parts);
       },
       true, ""},
      {"carving overflowing a size", 0,
       [] {
         Carving parts;
         parts.add<float>(16);
         parts.add<double>(SIZE_MAX / 8 - 1);
       },
       true, ""},
      {"beyond the device's memory", 0, [] { DeviceMemory<char> m(std::size_t(16) << 30); }, true, ""},
      {"element count overflowing bytes", 0, [] { DeviceMemory<double> m(SIZE_MAX / 4); }, true, ""},
      {"texture over nothing", 0, [] { TextureObject t(cudaResourceDesc{}, cudaTextureDesc{}); }, false,
       "cudaCreateTextureObject failed: cudaError"},
      {"device that does not exist", 0, [] { CurrentDevice d(7); }, false, "cudaSetDevice failed: cudaErrorInvalidDevice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::cpu::failAllocation(c.failAt);
    if (c.badAlloc) {
      EXPECT_THROW(c.make(), std::bad_alloc);
    } else {
      try {
        c.make();
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      }
    }
    qv::cpu::failAllocation(0);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    EXPECT_EQ(current(), 0);
  }
}

TEST_F(Buffers, CurrentDeviceIsRestoredOnEveryPath) {
  {
    CurrentDevice one(1);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(one.previous(), 0);
    {
      CurrentDevice zero(0);
      EXPECT_EQ(current(), 0);
    }
    EXPECT_EQ(current(), 1);
    DeviceMemory<float> m(4);
    EXPECT_EQ(m.device(), 1);
  }
  EXPECT_EQ(current(), 0);
  try {
    CurrentDevice one(1);
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(qv::cpu::counters(1).foreignReleases, 0);
}

}  // namespace
