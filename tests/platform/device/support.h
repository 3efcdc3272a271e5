#pragma once
// Test support for the cpu back-end's own tests: owned device memory and a
// fixture that gives each test a fresh device set and restores the defaults.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"

namespace qv::test {

// Device (or pinned) memory owned by the test, freed on every path.
template <typename T>
class DeviceArray {
 public:
  explicit DeviceArray(std::size_t n, bool pinned = false) : n_(n), pinned_(pinned) {
    void* p = nullptr;
    EXPECT_EQ(pinned ? cudaMallocHost(&p, n * sizeof(T)) : cudaMalloc(&p, n * sizeof(T)), cudaSuccess);
    p_ = static_cast<T*>(p);
  }
  ~DeviceArray() {
    if (pinned_) cudaFreeHost(p_);
    else cudaFree(p_);
  }
  DeviceArray(const DeviceArray&) = delete;
  DeviceArray& operator=(const DeviceArray&) = delete;

  T* get() const { return p_; }
  std::size_t bytes() const { return n_ * sizeof(T); }
  void upload(const std::vector<T>& host) const {
    ASSERT_EQ(cudaMemcpy(p_, host.data(), bytes(), cudaMemcpyDefault), cudaSuccess);
  }
  std::vector<T> download() const {
    std::vector<T> host(n_);
    EXPECT_EQ(cudaMemcpy(host.data(), p_, bytes(), cudaMemcpyDefault), cudaSuccess);
    return host;
  }

 private:
  std::size_t n_;
  bool pinned_;
  T* p_ = nullptr;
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
    qv::cpu::setDeviceCountError(cudaSuccess);
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}});
    qv::cpu::resetCounters();
    cudaGetLastError();
  }
};

}  // namespace qv::test
