#pragma once
// Owner of a launch helper's device work plane: float memory on the device
// current at allocation, freed with that device current on every path.
// A failed allocation throws std::bad_alloc (its CUDA error is cleared: the
// exception reports it).
#include <cstddef>
#include <new>
#include <utility>

#include "device/compat.h"

namespace qv::film {

class WorkPlane {
 public:
  WorkPlane() = default;
  explicit WorkPlane(std::size_t count) {
    if (cudaGetDevice(&device_) != cudaSuccess || cudaMalloc(reinterpret_cast<void**>(&data_), count * sizeof(float)) != cudaSuccess) {
      cudaGetLastError();
      data_ = nullptr;
      throw std::bad_alloc();
    }
  }
  WorkPlane(WorkPlane&& other) noexcept : data_(std::exchange(other.data_, nullptr)), device_(other.device_) {}
  WorkPlane& operator=(WorkPlane&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      device_ = other.device_;
    }
    return *this;
  }
  WorkPlane(const WorkPlane&) = delete;
  WorkPlane& operator=(const WorkPlane&) = delete;
  ~WorkPlane() { release(); }

  float* get() const { return data_; }

 private:
  void release() noexcept {
    if (data_ == nullptr) return;
    int current = device_;
    cudaGetDevice(&current);
    if (current != device_) cudaSetDevice(device_);
    cudaFree(data_);
    if (current != device_) cudaSetDevice(current);
    data_ = nullptr;
  }

  float* data_ = nullptr;
  int device_ = 0;
};

}  // namespace qv::film
