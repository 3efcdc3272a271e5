#pragma once
// Test support for the cpu back-end's own tests: owned device memory and a
// fixture that gives each test a fresh device set and restores the defaults.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "gpu/common/buffers.h"

namespace qv::test {

// Device (or pinned) memory for the test, held by the product's owners.
template <typename T>
class DeviceArray {
 public:
  explicit DeviceArray(std::size_t n, bool pinned = false) {
    if (pinned) pinned_ = qv::PinnedMemory<T>(n);
    else device_ = qv::DeviceMemory<T>(n);
  }

  T* get() const { return pinned_ ? pinned_.get() : device_.get(); }
  std::size_t bytes() const { return pinned_ ? pinned_.bytes() : device_.bytes(); }
  void upload(const std::vector<T>& host) const {
    ASSERT_EQ(cudaMemcpy(get(), host.data(), bytes(), cudaMemcpyDefault), cudaSuccess);
  }
  std::vector<T> download() const {
    std::vector<T> host(bytes() / sizeof(T));
    EXPECT_EQ(cudaMemcpy(host.data(), get(), bytes(), cudaMemcpyDefault), cudaSuccess);
    return host;
  }

 private:
  qv::DeviceMemory<T> device_;
  qv::PinnedMemory<T> pinned_;
};

inline qv::cpu::VirtualDeviceConfig virtualDevice(int bus) {
  qv::cpu::VirtualDeviceConfig c;
  c.pciBus = bus;
  return c;
}

// Each test starts with `count` default devices (all pairs may become peers),
// eager mode, no fault injection, clean counters and no last error, and leaves
// the runtime so.
class DeviceTest : public ::testing::Test {
 protected:
  void useDevices(int count, const std::vector<std::vector<bool>>& peers = {}) {
    std::vector<qv::cpu::VirtualDeviceConfig> set;
    for (int i = 0; i < count; ++i) set.push_back(virtualDevice(i + 1));
    qv::cpu::configureDevices(set, peers);
  }
  void SetUp() override {
    reset();
    useDevices(2);
  }
  void TearDown() override { reset(); }

 private:
  static void reset() {
    qv::cpu::setDeferred(false);
    qv::cpu::failAllocation(0);
    qv::cpu::failTextureCreation(0);
    qv::cpu::setDeviceCountError(cudaSuccess);
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}});
    qv::cpu::resetCounters();
    cudaGetLastError();
  }
};

}  // namespace qv::test
