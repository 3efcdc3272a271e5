#pragma once
// Device buffers for kernel tests: float arrays in device memory (owned as
// the product owns it), filled from and read back to host vectors with
// blocking copies (which also run any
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
#include "gpu/common/buffers.h"

namespace qv::test {

inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

class DeviceBuffer {
 public:
  explicit DeviceBuffer(std::size_t count, float fill = kNaN) : memory_(count) {
    write(std::vector<float>(count, fill));
  }
  explicit DeviceBuffer(const std::vector<float>& values) : DeviceBuffer(values.size()) { write(values); }

  float* get() const { return memory_.get(); }
  std::size_t size() const { return memory_.size(); }

  void write(const std::vector<float>& values) {
    ASSERT_EQ(values.size(), size());
    ASSERT_EQ(cudaMemcpy(get(), values.data(), memory_.bytes(), cudaMemcpyHostToDevice), cudaSuccess);
  }
  std::vector<float> read() const {
    std::vector<float> values(size());
    EXPECT_EQ(cudaMemcpy(values.data(), get(), memory_.bytes(), cudaMemcpyDeviceToHost), cudaSuccess);
    return values;
  }

 private:
  qv::DeviceMemory<float> memory_;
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
