#pragma once
// Device buffers for kernel tests: float arrays in device memory, filled from
// and read back to host vectors with blocking copies (which also run any
// queued work in the cpu back-end's deferred mode); and a scoped switch of
// that mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"

namespace qv::test {

inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

class DeviceBuffer {
 public:
  explicit DeviceBuffer(std::size_t count, float fill = kNaN) : count_(count) {
    EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&data_), bytes()), cudaSuccess);
    write(std::vector<float>(count, fill));
  }
  explicit DeviceBuffer(const std::vector<float>& values) : DeviceBuffer(values.size()) { write(values); }
  DeviceBuffer(const DeviceBuffer&) = delete;
  DeviceBuffer& operator=(const DeviceBuffer&) = delete;
  ~DeviceBuffer() { cudaFree(data_); }

  float* get() const { return data_; }
  std::size_t size() const { return count_; }

  void write(const std::vector<float>& values) {
    ASSERT_EQ(values.size(), count_);
    ASSERT_EQ(cudaMemcpy(data_, values.data(), bytes(), cudaMemcpyHostToDevice), cudaSuccess);
  }
  std::vector<float> read() const {
    std::vector<float> values(count_);
    EXPECT_EQ(cudaMemcpy(values.data(), data_, bytes(), cudaMemcpyDeviceToHost), cudaSuccess);
    return values;
  }

 private:
  std::size_t bytes() const { return count_ * sizeof(float); }
  std::size_t count_;
  float* data_ = nullptr;
};

// Bit-for-bit equality of two floats (NaN payloads and signed zeros included).
inline bool sameBits(float a, float b) {
  unsigned ua, ub;
  std::memcpy(&ua, &a, 4);
  std::memcpy(&ub, &b, 4);
  return ua == ub;
}

// Switches the cpu back-end to deferred (or eager) execution for one scope.
class ExecutionMode {
 public:
  explicit ExecutionMode(bool deferred) : saved_(qv::cpu::deferred()) { qv::cpu::setDeferred(deferred); }
  ~ExecutionMode() { qv::cpu::setDeferred(saved_); }
  ExecutionMode(const ExecutionMode&) = delete;
  ExecutionMode& operator=(const ExecutionMode&) = delete;

 private:
  bool saved_;
};

}  // namespace qv::test
