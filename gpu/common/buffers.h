#pragma once
// Owners of device resources: memory in a device's global memory, pinned host
// memory, CUDA arrays and texture objects, and a scoped switch of the current
// device; and an owner of host objects that a library frees.
//
// Each owner records the device that was current when it was made and
// releases what it holds with that device current again (restoring the
// caller's device afterwards), whichever device is current when it goes:
// at the end of its scope, on an exception, on reset() or when a moved-in
// owner replaces it. Owners move and do not copy; a moved-from owner is
// empty and releases nothing.
//
// A failed creation throws, and the failure's status is taken from the
// runtime's last error so that a later status check does not see it again:
//   - std::bad_alloc for cudaErrorMemoryAllocation (the render turns it into
//     its out-of-memory status);
//   - std::runtime_error naming the call and the CUDA error otherwise.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "device/compat.h"

namespace qv {

// Throws for a failed runtime call `call` (see above); returns on success.
inline void throwOnFailure(cudaError_t status, const char* call) {
  if (status == cudaSuccess) return;
  cudaGetLastError();
  if (status == cudaErrorMemoryAllocation) throw std::bad_alloc();
  throw std::runtime_error(std::string(call) + " failed: " + cudaGetErrorName(status));
}

// The current device of this host thread; throws if the runtime cannot say.
inline int currentDevice() {
  int device = 0;
  throwOnFailure(cudaGetDevice(&device), "cudaGetDevice");
  return device;
}

// Makes `device` current for one scope and restores the previous device at
// its end. Throws std::runtime_error if the device cannot be made current.
class CurrentDevice {
 public:
  explicit CurrentDevice(int device) : previous_(currentDevice()) {
    if (device != previous_) throwOnFailure(cudaSetDevice(device), "cudaSetDevice");
  }
  ~CurrentDevice() { cudaSetDevice(previous_); }
  CurrentDevice(const CurrentDevice&) = delete;
  CurrentDevice& operator=(const CurrentDevice&) = delete;

  int previous() const { return previous_; }

 private:
  int previous_;
};

namespace detail {

// Runs `release` with `device` current and restores the caller's device;
// never throws (a release cannot report a failure to anyone).
template <typename Release>
void releaseOn(int device, Release&& release) noexcept {
  int previous = device;
  const bool switched = cudaGetDevice(&previous) == cudaSuccess && previous != device &&
                        cudaSetDevice(device) == cudaSuccess;
  release();
  if (switched) cudaSetDevice(previous);
}

// The moving and releasing shared by every owner of one handle `H` (with an
// empty value of H()); `Free` releases a non-empty handle.
template <typename H, cudaError_t (*Free)(H)>
class Owned {
 public:
  Owned() = default;
  Owned(H handle, int device) : handle_(handle), device_(device) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept
      : handle_(std::exchange(other.handle_, H())), device_(std::exchange(other.device_, -1)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, H());
      device_ = std::exchange(other.device_, -1);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  // Releases what is held, with its device current; the owner is then empty.
  void reset() noexcept {
    if (handle_ == H()) return;
    const H handle = std::exchange(handle_, H());
    releaseOn(device_, [handle] { Free(handle); });
    device_ = -1;
  }
  H handle() const { return handle_; }
  int device() const { return device_; }  // -1 when empty
  explicit operator bool() const { return handle_ != H(); }

 private:
  H handle_ = H();
  int device_ = -1;
};

inline cudaError_t freeArray(cudaArray_t a) { return cudaFreeArray(a); }
inline cudaError_t destroyTexture(cudaTextureObject_t t) { return cudaDestroyTextureObject(t); }

// How one kind of memory is allocated and released.
struct DeviceKind {
  static constexpr const char* kAllocate = "cudaMalloc";
  static cudaError_t allocate(void** p, std::size_t bytes) { return cudaMalloc(p, bytes); }
  static cudaError_t release(void* p) { return cudaFree(p); }
};
struct PinnedKind {
  static constexpr const char* kAllocate = "cudaMallocHost";
  static cudaError_t allocate(void** p, std::size_t bytes) { return cudaMallocHost(p, bytes); }
  static cudaError_t release(void* p) { return cudaFreeHost(p); }
};

// `count` elements of T of one kind of memory, allocated with the current
// device current (and released with it current again).
template <typename T, typename Kind>
class Memory {
 public:
  Memory() = default;
  explicit Memory(std::size_t count) : count_(count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const int device = currentDevice();
    void* p = nullptr;
    throwOnFailure(Kind::allocate(&p, bytes()), Kind::kAllocate);
    owned_ = Owned(p, device);
  }

  T* get() const { return static_cast<T*>(owned_.handle()); }
  std::size_t size() const { return owned_ ? count_ : 0; }
  std::size_t bytes() const { return count_ * sizeof(T); }
  int device() const { return owned_.device(); }
  explicit operator bool() const { return static_cast<bool>(owned_); }
  void reset() noexcept { owned_.reset(); }

 private:
  using Owned = detail::Owned<void*, Kind::release>;
  std::size_t count_ = 0;
  Owned owned_;
};

}  // namespace detail

// `count` elements of T in the global memory of the current device. A count
// of 0 holds nothing.
template <typename T>
using DeviceMemory = detail::Memory<T, detail::DeviceKind>;

// `count` elements of T in page-locked host memory, allocated while the
// current device was current (and released with it current again).
template <typename T>
using PinnedMemory = detail::Memory<T, detail::PinnedKind>;

// The parts of one allocation, laid out one after the other: each part
// starts on a kCarveAlignment boundary (the alignment of a whole block), so
// parts of any element type share a block. Parts of 0 elements take no room.
class Carving {
 public:
  static constexpr std::size_t kCarveAlignment = 256;

  // Adds a part of `count` elements of T; returns its index. Throws
  // std::bad_alloc when the block's size would not fit a size_t.
  template <typename T>
  std::size_t add(std::size_t count) {
    if (count > (SIZE_MAX - kCarveAlignment) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    const std::size_t start = (end_ + kCarveAlignment - 1) / kCarveAlignment * kCarveAlignment;
    if (start < end_ || bytes > SIZE_MAX - start) throw std::bad_alloc();
    offsets_.push_back(start);
    sizes_.push_back(bytes);
    end_ = bytes == 0 ? end_ : start + bytes;
    return offsets_.size() - 1;
  }
  std::size_t parts() const { return offsets_.size(); }
  std::size_t offset(std::size_t part) const { return offsets_.at(part); }
  std::size_t bytes(std::size_t part) const { return sizes_.at(part); }
  std::size_t bytes() const { return end_; }  // the whole block

 private:
  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> sizes_;
  std::size_t end_ = 0;
};

namespace detail {

// One allocation of one kind of memory carved into the parts of a Carving:
// the parts are made and released together. A carving of 0 bytes allocates
// nothing.
template <typename Kind>
class CarvedMemory {
 public:
  CarvedMemory() = default;
  explicit CarvedMemory(Carving carving)
      : carving_(std::move(carving)), memory_(carving_.bytes() > 0 ? Memory<unsigned char, Kind>(carving_.bytes())
                                                                   : Memory<unsigned char, Kind>()) {}

  // Part `index` as elements of T (the type it was added with); null for a
  // part of 0 elements or an empty owner.
  template <typename T>
  T* part(std::size_t index) const {
    if (!memory_ || carving_.bytes(index) == 0) return nullptr;
    return reinterpret_cast<T*>(memory_.get() + carving_.offset(index));
  }
  std::size_t bytes() const { return memory_ ? carving_.bytes() : 0; }
  int device() const { return memory_.device(); }
  explicit operator bool() const { return static_cast<bool>(memory_); }
  void reset() noexcept { memory_.reset(); }

 private:
  Carving carving_;
  Memory<unsigned char, Kind> memory_;
};

}  // namespace detail

// Several arrays in one block of the current device's global memory, and in
// one page-locked block (see Carving).
using DeviceBlock = detail::CarvedMemory<detail::DeviceKind>;
using PinnedBlock = detail::CarvedMemory<detail::PinnedKind>;

// A CUDA array of `width` x `height` elements of the format `desc` on the
// current device (height 0: a 1-D array).
class CudaArray {
 public:
  CudaArray() = default;
  CudaArray(const cudaChannelFormatDesc& desc, std::size_t width, std::size_t height, unsigned int flags = 0) {
    const int device = currentDevice();
    cudaArray_t array = nullptr;
    throwOnFailure(cudaMallocArray(&array, &desc, width, height, flags), "cudaMallocArray");
    owned_ = Owned(array, device);
  }

  cudaArray_t get() const { return owned_.handle(); }
  int device() const { return owned_.device(); }
  explicit operator bool() const { return static_cast<bool>(owned_); }
  void reset() noexcept { owned_.reset(); }

 private:
  using Owned = detail::Owned<cudaArray_t, detail::freeArray>;
  Owned owned_;
};

// A texture object on the current device over `resource` (an array or linear
// memory that must outlive it: declare its owner first).
class TextureObject {
 public:
  TextureObject() = default;
  TextureObject(const cudaResourceDesc& resource, const cudaTextureDesc& texture) {
    const int device = currentDevice();
    cudaTextureObject_t object = 0;
    throwOnFailure(cudaCreateTextureObject(&object, &resource, &texture, nullptr), "cudaCreateTextureObject");
    owned_ = Owned(object, device);
  }

  // Textures of the zero-initialised descriptor (point filtering, element
  // reads, unnormalised coordinates): over the elements of `array`, and over
  // `count` floats of linear device memory.
  static TextureObject overArray(const CudaArray& array) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array.get();
    return TextureObject(resource, cudaTextureDesc{});
  }
  static TextureObject overFloats(const float* data, std::size_t count) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeLinear;
    resource.res.linear.devPtr = const_cast<float*>(data);
    resource.res.linear.desc = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    resource.res.linear.sizeInBytes = count * sizeof(float);
    return TextureObject(resource, cudaTextureDesc{});
  }

  // Over a width x height float image in linear device memory whose rows
  // start `pitchBytes` apart (the device's texture alignments apply to the
  // start and the pitch).
  static TextureObject overPitchedFloats(const float* data, std::size_t width, std::size_t height,
                                         std::size_t pitchBytes) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypePitch2D;
    resource.res.pitch2D.devPtr = const_cast<float*>(data);
    resource.res.pitch2D.desc = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    resource.res.pitch2D.width = width;
    resource.res.pitch2D.height = height;
    resource.res.pitch2D.pitchInBytes = pitchBytes;
    return TextureObject(resource, cudaTextureDesc{});
  }

  cudaTextureObject_t get() const { return owned_.handle(); }
  int device() const { return owned_.device(); }
  explicit operator bool() const { return static_cast<bool>(owned_); }
  void reset() noexcept { owned_.reset(); }

 private:
  using Owned = detail::Owned<cudaTextureObject_t, detail::destroyTexture>;
  Owned owned_;
};

// A host object that a library allocates and `Release` frees (an image of
// the Lanczos layer and ippiFree, for one): released at the end of its scope
// or on reset(); moves, does not copy. No device is involved.
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* p) const noexcept {
    Release(p);
  }
};
template <typename T, auto Release>
using HostOwner = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace qv
