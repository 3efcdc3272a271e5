// CUDA arrays and texture objects of the cpu back-end, with CUDA's sampling
// rules:
//  - element or normalised coordinates (normalised: x times the width);
//  - point filtering reads texel floor(x);
//  - linear filtering reads texels i = floor(x - 0.5) and i + 1 (and the row
//    pair likewise in 2-D) weighted by a = frac(x - 0.5), held in 9-bit fixed
//    point with 8 fractional bits (a is rounded to a multiple of 1/256);
//  - clamp, border, wrap and mirror addressing per texel index; wrap and
//    mirror apply to normalised coordinates only and become clamp otherwise;
//  - textures over linear memory are read with tex1Dfetch, element by
//    element, and give zero outside the memory;
//  - 8- and 16-bit integers read as normalised floats map to [0, 1] or
//    [-1, 1]; 32-bit integers are never promoted.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "device/cpu/kernel.h"
#include "internal.h"

namespace qv::cpu::detail {
// An array's elements, in a block of the runtime's memory.
class ArrayStorage {
 public:
  ArrayStorage() = default;
  ArrayStorage(const ArrayStorage&) = delete;
  ArrayStorage& operator=(const ArrayStorage&) = delete;
  ~ArrayStorage() { giveBlock(bytes_); }
  // Zero-filled storage of `size` bytes from the device's pool; false when
  // the memory cannot be had.
  bool allocate(std::size_t size, int device) {
    bytes_ = static_cast<unsigned char*>(takeBlock(size, alignof(std::max_align_t), device));
    if (!bytes_) return false;
    std::memset(bytes_, 0, size);
    size_ = size;
    return true;
  }
  unsigned char* data() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
};
}  // namespace qv::cpu::detail

struct cudaArray {
  cudaChannelFormatDesc desc;
  std::size_t width;
  std::size_t height;  // 0 for a 1-D array
  std::size_t elementBytes;
  int device;
  qv::cpu::detail::ArrayStorage data;
};

namespace qv::cpu::detail {
namespace {

int channelsOf(const cudaChannelFormatDesc& d) { return (d.x > 0) + (d.y > 0) + (d.z > 0) + (d.w > 0); }

// 1, 2 or 4 channels of one size (8, 16 or 32 bits), filled from x on.
bool validDesc(const cudaChannelFormatDesc& d) {
  if (d.f != cudaChannelFormatKindSigned && d.f != cudaChannelFormatKindUnsigned && d.f != cudaChannelFormatKindFloat)
    return false;
  const int bits[4] = {d.x, d.y, d.z, d.w};
  const int n = channelsOf(d);
  if (n == 0 || n == 3) return false;
  for (int i = 0; i < n; ++i)
    if (bits[i] != d.x) return false;
  if (!(d.x == 8 || d.x == 16 || d.x == 32)) return false;
  return !(d.f == cudaChannelFormatKindFloat && d.x != 32 && d.x != 16);
}

std::size_t elementBytesOf(const cudaChannelFormatDesc& d) { return std::size_t(channelsOf(d)) * (d.x / 8); }

// A handle points at the texture's head (its first member): the direct
// reads of kernel.h read it.
struct Texture {
  TextureHead head;
  const unsigned char* data;
  std::size_t width;
  std::size_t height;  // 1 for 1-D resources
  std::size_t pitch;   // bytes between rows
  std::size_t elementBytes;
  bool oneDimensional;
  bool linearMemory;  // read with tex1Dfetch
  cudaChannelFormatDesc desc;
  cudaTextureDesc texDesc;
  int device;
};

static_assert(std::is_standard_layout_v<Texture> && offsetof(Texture, head) == 0, "a handle is the head's address");

// Which direct read gives this texture's reads: one float a texel, read
// with tex1Dfetch over linear memory, or in 2-D with point filtering,
// element coordinates and clamping on both axes (wrap and mirror clamp
// with element coordinates).
TextureDirectRead directReadOf(const Texture& t) {
  const bool oneFloat = t.desc.f == cudaChannelFormatKindFloat && t.desc.x == 32 && channelsOf(t.desc) == 1;
  if (!oneFloat) return kTextureReadGeneric;
  if (t.linearMemory) return kTextureReadFloatLinear;
  if (t.oneDimensional || t.texDesc.normalizedCoords || t.texDesc.filterMode != cudaFilterModePoint)
    return kTextureReadGeneric;
  for (int axis = 0; axis < 2; ++axis)
    if (t.texDesc.addressMode[axis] == cudaAddressModeBorder) return kTextureReadGeneric;
  return kTextureReadFloatClamped;
}

// Live texture objects by handle; guarded by the runtime's mutex.
std::unordered_map<unsigned long long, std::unique_ptr<Texture>>& textures() {
  static auto* live = new std::unordered_map<unsigned long long, std::unique_ptr<Texture>>();
  return *live;
}

const Texture* textureOf(cudaTextureObject_t object) { return reinterpret_cast<const Texture*>(object); }

bool normalisedRead(const Texture& t) {
  return t.texDesc.readMode == cudaReadModeNormalizedFloat && t.desc.f != cudaChannelFormatKindFloat && t.desc.x < 32;
}

// One component of an element: the stored value (exact in a double), or the
// normalised float for 8- and 16-bit integers read as normalised floats.
double component(const Texture& t, const unsigned char* element, int c) {
  const int bits = t.desc.x;
  const unsigned char* p = element + c * (bits / 8);
  const bool normalise = normalisedRead(t);
  if (t.desc.f == cudaChannelFormatKindFloat) {
    if (bits == 32) {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    unsigned short h;  // IEEE half
    std::memcpy(&h, p, 2);
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    double v = exponent == 0    ? std::ldexp(mantissa, -24)
               : exponent == 31 ? (mantissa ? NAN : INFINITY)
                                : std::ldexp(mantissa + 1024, exponent - 25);
    return (h & 0x8000) ? -v : v;
  }
  if (t.desc.f == cudaChannelFormatKindUnsigned) {
    if (bits == 8) return normalise ? *p / 255.0f : *p;
    if (bits == 16) {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return normalise ? v / 65535.0f : v;
    }
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  if (bits == 8) {
    const auto v = static_cast<std::int8_t>(*p);
    return normalise ? std::max(-1.0f, v / 127.0f) : v;
  }
  if (bits == 16) {
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return normalise ? std::max(-1.0f, v / 32767.0f) : v;
  }
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Sample {
  double v[4] = {0, 0, 0, 0};
};

Sample element(const Texture& t, long long x, long long y) {
  Sample out;
  const unsigned char* e = t.data + std::size_t(y) * t.pitch + std::size_t(x) * t.elementBytes;
  for (int c = 0; c < channelsOf(t.desc); ++c) out.v[c] = component(t, e, c);
  return out;
}

// Maps a texel index along one axis by the address mode; false: the border.
bool address(const Texture& t, int axis, long long& i, long long n) {
  cudaTextureAddressMode mode = t.texDesc.addressMode[axis];
  if (!t.texDesc.normalizedCoords && (mode == cudaAddressModeWrap || mode == cudaAddressModeMirror))
    mode = cudaAddressModeClamp;
  switch (mode) {
    case cudaAddressModeBorder:
      return i >= 0 && i < n;
    case cudaAddressModeWrap:
      i = ((i % n) + n) % n;
      return true;
    case cudaAddressModeMirror: {
      const long long period = 2 * n;
      const long long m = ((i % period) + period) % period;
      i = m < n ? m : period - 1 - m;
      return true;
    }
    default:
      i = std::clamp<long long>(i, 0, n - 1);
      return true;
  }
}

Sample texel(const Texture& t, long long x, long long y) {
  const bool inside =
      address(t, 0, x, static_cast<long long>(t.width)) && address(t, 1, y, static_cast<long long>(t.height));
  if (!inside) {
    Sample border;
    for (int c = 0; c < 4; ++c) border.v[c] = t.texDesc.borderColor[c];
    return border;
  }
  return element(t, x, y);
}

// A texel index from a coordinate, with a coordinate far outside the texture
// (or NaN) kept to an index that still addresses as CUDA's would.
long long indexOf(float coordinate) {
  if (!(coordinate > -1e15f)) return std::isnan(coordinate) ? 0 : -(1LL << 50);
  if (coordinate > 1e15f) return 1LL << 50;
  return static_cast<long long>(std::floor(coordinate));
}

// The linear filter weight: frac(c) in 8-bit fixed point.
float weightOf(float c) {
  const float f = c - std::floor(c);
  return std::isfinite(f) ? std::nearbyint(f * 256.0f) / 256.0f : 0.0f;
}

Sample sample(const Texture& t, float x, float y) {
  if (t.texDesc.normalizedCoords) {
    x *= static_cast<float>(t.width);
    y *= static_cast<float>(t.height);
  }
  if (t.oneDimensional) y = 0.5f;
  if (t.texDesc.filterMode == cudaFilterModePoint) return texel(t, indexOf(x), indexOf(y));

  const float xb = x - 0.5f, yb = y - 0.5f;
  const long long i = indexOf(xb), j = t.oneDimensional ? 0 : indexOf(yb);
  const float a = weightOf(xb), b = t.oneDimensional ? 0.0f : weightOf(yb);
  const Sample t00 = texel(t, i, j), t10 = texel(t, i + 1, j);
  const Sample t01 = t.oneDimensional ? t00 : texel(t, i, j + 1);
  const Sample t11 = t.oneDimensional ? t10 : texel(t, i + 1, j + 1);
  Sample out;
  for (int c = 0; c < 4; ++c) {
    const float p00 = static_cast<float>(t00.v[c]), p10 = static_cast<float>(t10.v[c]);
    const float p01 = static_cast<float>(t01.v[c]), p11 = static_cast<float>(t11.v[c]);
    out.v[c] = (1 - a) * (1 - b) * p00 + a * (1 - b) * p10 + (1 - a) * b * p01 + a * b * p11;
  }
  return out;
}

Sample fetch(cudaTextureObject_t object, int i) {
  const Texture* t = textureOf(object);
  if (!t || !t->linearMemory || i < 0 || static_cast<std::size_t>(i) >= t->width) return Sample{};
  return element(*t, i, 0);
}

template <typename T> T convert(const Sample& s);
template <> float convert<float>(const Sample& s) { return static_cast<float>(s.v[0]); }
template <> float2 convert<float2>(const Sample& s) {
  return float2{static_cast<float>(s.v[0]), static_cast<float>(s.v[1])};
}
template <> float4 convert<float4>(const Sample& s) {
  return float4{static_cast<float>(s.v[0]), static_cast<float>(s.v[1]), static_cast<float>(s.v[2]),
                static_cast<float>(s.v[3])};
}
template <> int convert<int>(const Sample& s) { return static_cast<int>(s.v[0]); }
template <> unsigned int convert<unsigned int>(const Sample& s) { return static_cast<unsigned int>(s.v[0]); }
template <> unsigned char convert<unsigned char>(const Sample& s) { return static_cast<unsigned char>(s.v[0]); }
template <> uchar4 convert<uchar4>(const Sample& s) {
  return uchar4{static_cast<unsigned char>(s.v[0]), static_cast<unsigned char>(s.v[1]),
                static_cast<unsigned char>(s.v[2]), static_cast<unsigned char>(s.v[3])};
}

// Arrays are registered (kind Array) under the address of their descriptor.
cudaArray* liveArray(cudaArray_const_t array) {
  auto& rt = Runtime::get();
  auto it = rt.allocations.find(reinterpret_cast<std::uintptr_t>(array));
  if (!array || it == rt.allocations.end() || it->second.kind != MemoryKind::Array) return nullptr;
  return const_cast<cudaArray*>(array);
}

std::size_t arrayBytes(const cudaArray& a) { return a.data.size(); }

void destroyArray(cudaArray* array) {
  auto& rt = Runtime::get();
  rt.allocations.erase(reinterpret_cast<std::uintptr_t>(array));
  if (array->device < static_cast<int>(rt.devices.size()))
    countLive(rt.devices[array->device].counters, MemoryKind::Array, arrayBytes(*array), -1);
  logMemory(MemoryKind::Array, false, arrayBytes(*array), array->device, array);
  delete array;
}

void destroyTexture(std::unordered_map<unsigned long long, std::unique_ptr<Texture>>::iterator it) {
  auto& rt = Runtime::get();
  const int device = it->second->device;
  if (device < static_cast<int>(rt.devices.size())) rt.devices[device].counters.liveTextures--;
  textures().erase(it);
}
}  // namespace

int textureDevice(unsigned long long handle) {
  auto it = textures().find(handle);
  return it == textures().end() ? -1 : it->second->device;
}

void releaseTexturesAndArrays(int device) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  for (auto it = textures().begin(); it != textures().end();) {
    auto next = std::next(it);
    if (it->second->device == device) destroyTexture(it);
    it = next;
  }
  std::vector<cudaArray*> arrays;
  for (const auto& [address, allocation] : rt.allocations)
    if (allocation.kind == MemoryKind::Array && allocation.device == device)
      arrays.push_back(reinterpret_cast<cudaArray*>(address));
  for (cudaArray* a : arrays) destroyArray(a);
}

}  // namespace qv::cpu::detail

using namespace qv::cpu;
using namespace qv::cpu::detail;

// Texture object 0 (what a failed cudaCreateTextureObject leaves) reads zeros.
#define QV_DEFINE_TEXTURE_FETCH(T)                                                                  \
  template <> T tex1Dfetch<T>(cudaTextureObject_t o, int x) { return convert<T>(fetch(o, x)); }    \
  template <> T tex1D<T>(cudaTextureObject_t o, float x) {                                          \
    return convert<T>(o ? sample(*textureOf(o), x, 0.5f) : Sample{});                              \
  }                                                                                                 \
  template <> T tex2D<T>(cudaTextureObject_t o, float x, float y) {                                 \
    return convert<T>(o ? sample(*textureOf(o), x, y) : Sample{});                                  \
  }
QV_DEFINE_TEXTURE_FETCH(float)
QV_DEFINE_TEXTURE_FETCH(float2)
QV_DEFINE_TEXTURE_FETCH(float4)
QV_DEFINE_TEXTURE_FETCH(int)
QV_DEFINE_TEXTURE_FETCH(unsigned int)
QV_DEFINE_TEXTURE_FETCH(unsigned char)
QV_DEFINE_TEXTURE_FETCH(uchar4)

extern "C" {

cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, cudaChannelFormatKind f) {
  return cudaChannelFormatDesc{x, y, z, w, f};
}

cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t width, size_t height,
                            unsigned int flags) {
  if (!array || !desc || width == 0 || flags != cudaArrayDefault || !validDesc(*desc))
    return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const int device = currentDevice();
  if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  if (rt.allocationFails()) return setError(cudaErrorMemoryAllocation);
  const std::size_t elementBytes = elementBytesOf(*desc);
  const std::size_t rows = std::max<std::size_t>(height, 1);
  DeviceState& state = rt.devices[device];
  const std::size_t limit = state.config.totalGlobalMem;
  const std::size_t used = state.counters.liveDeviceBytes + state.counters.liveArrayBytes;
  if (width > limit / elementBytes / rows || width * elementBytes * rows > limit - std::min(used, limit))
    return setError(cudaErrorMemoryAllocation);
  std::unique_ptr<cudaArray> a;
  try {
    a.reset(new cudaArray{*desc, width, height, elementBytes, device, {}});
  } catch (const std::bad_alloc&) {
    return setError(cudaErrorMemoryAllocation);
  }
  if (!a->data.allocate(elementBytes * width * rows, device)) return setError(cudaErrorMemoryAllocation);
  rt.allocations[reinterpret_cast<std::uintptr_t>(a.get())] = Allocation{sizeof(cudaArray), device, MemoryKind::Array};
  countLive(state.counters, MemoryKind::Array, arrayBytes(*a), +1);
  logMemory(MemoryKind::Array, true, arrayBytes(*a), device, a.get());
  *array = a.release();
  return cudaSuccess;
}

cudaError_t cudaFreeArray(cudaArray_t array) {
  if (!array) return cudaSuccess;
  auto& rt = Runtime::get();
  rt.flushAll();  // queued kernels may still read it through a texture
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  cudaArray* a = liveArray(array);
  if (!a) return setError(cudaErrorInvalidValue);
  countRelease(a->device);
  destroyArray(a);
  return cudaSuccess;
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t spitch,
                                size_t width, size_t height, cudaMemcpyKind kind) {
  if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return setError(cudaErrorInvalidMemcpyDirection);
  if (width > spitch) return setError(cudaErrorInvalidPitchValue);
  auto& rt = Runtime::get();
  int from = -1, to = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    cudaArray* a = liveArray(dst);
    if (!a || !src) return setError(cudaErrorInvalidValue);
    const std::size_t rows = std::max<std::size_t>(a->height, 1);
    const std::size_t rowBytes = a->width * a->elementBytes;
    if (wOffset > rowBytes || width > rowBytes - wOffset || hOffset > rows || height > rows - hOffset)
      return setError(cudaErrorInvalidValue);
    if (width == 0 || height == 0) return cudaSuccess;
    std::uintptr_t base = 0;
    if (const Allocation* s = rt.find(src, &base)) {
      const std::size_t offset = reinterpret_cast<std::uintptr_t>(src) - base;
      const std::size_t extent = spitch * (height - 1) + width;
      if (s->kind == MemoryKind::Array || offset > s->size || extent > s->size - offset)
        return setError(cudaErrorInvalidValue);
      if (s->kind == MemoryKind::Device) from = s->device;
    } else if (kind == cudaMemcpyDeviceToDevice) {
      return setError(cudaErrorInvalidValue);
    }
    to = a->device;
  }
  cudaError_t status = synchroniseForCopy(from, to);
  if (status != cudaSuccess) return setError(status);
  countCopy(from, to, static_cast<long long>(width * height));
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  cudaArray* a = liveArray(dst);
  if (!a) return setError(cudaErrorInvalidValue);
  const std::size_t rowBytes = a->width * a->elementBytes;
  for (std::size_t r = 0; r < height; ++r)
    std::memcpy(a->data.data() + (hOffset + r) * rowBytes + wOffset,
                static_cast<const unsigned char*>(src) + r * spitch, width);
  return cudaSuccess;
}

cudaError_t cudaMemcpyToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t count,
                              cudaMemcpyKind kind) {
  return cudaMemcpy2DToArray(dst, wOffset, hOffset, src, count, count, 1, kind);
}

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* object, const cudaResourceDesc* res,
                                    const cudaTextureDesc* tex, const cudaResourceViewDesc*) {
  if (!object || !res || !tex) return setError(cudaErrorInvalidValue);
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  const int device = currentDevice();
  if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  if (rt.textureCreationFails()) return setError(cudaErrorMemoryAllocation);
  auto t = std::make_unique<Texture>();
  t->texDesc = *tex;
  t->device = device;
  // Linear memory that the current device may read: its own or an enabled peer's.
  auto readable = [&](const void* p, std::size_t bytes) {
    std::uintptr_t base = 0;
    const Allocation* a = rt.find(p, &base);
    if (!a || a->kind != MemoryKind::Device || !rt.mayAccess(device, *a)) return false;
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(p) - base;
    return offset <= a->size && bytes <= a->size - offset && reinterpret_cast<std::uintptr_t>(p) % 512 == 0;
  };
  switch (res->resType) {
    case cudaResourceTypeArray: {
      cudaArray* a = liveArray(res->res.array.array);
      if (!a || a->device != device) return setError(cudaErrorInvalidResourceHandle);
      t->data = a->data.data();
      t->width = a->width;
      t->height = std::max<std::size_t>(a->height, 1);
      t->elementBytes = a->elementBytes;
      t->pitch = a->width * a->elementBytes;
      t->desc = a->desc;
      t->oneDimensional = a->height == 0;
      t->linearMemory = false;
      break;
    }
    case cudaResourceTypeLinear: {
      const auto& l = res->res.linear;
      if (!validDesc(l.desc)) return setError(cudaErrorInvalidChannelDescriptor);
      t->desc = l.desc;
      t->elementBytes = elementBytesOf(l.desc);
      if (l.sizeInBytes < t->elementBytes || !readable(l.devPtr, l.sizeInBytes)) return setError(cudaErrorInvalidValue);
      t->data = static_cast<const unsigned char*>(l.devPtr);
      t->width = l.sizeInBytes / t->elementBytes;
      t->height = 1;
      t->pitch = l.sizeInBytes;
      t->oneDimensional = true;
      t->linearMemory = true;
      t->texDesc.filterMode = cudaFilterModePoint;  // linear memory is never filtered
      break;
    }
    case cudaResourceTypePitch2D: {
      const auto& p = res->res.pitch2D;
      if (!validDesc(p.desc)) return setError(cudaErrorInvalidChannelDescriptor);
      t->desc = p.desc;
      t->elementBytes = elementBytesOf(p.desc);
      if (p.width == 0 || p.height == 0 || p.pitchInBytes % 32 != 0 || p.width * t->elementBytes > p.pitchInBytes ||
          !readable(p.devPtr, p.pitchInBytes * (p.height - 1) + p.width * t->elementBytes))
        return setError(cudaErrorInvalidValue);
      t->data = static_cast<const unsigned char*>(p.devPtr);
      t->width = p.width;
      t->height = p.height;
      t->pitch = p.pitchInBytes;
      t->oneDimensional = false;
      t->linearMemory = false;
      break;
    }
    default:
      return setError(cudaErrorInvalidValue);
  }
  // Linear filtering needs float results: float texels or normalised reads.
  if (t->texDesc.filterMode == cudaFilterModeLinear && t->desc.f != cudaChannelFormatKindFloat && !normalisedRead(*t))
    return setError(cudaErrorInvalidValue);
  t->head = TextureHead{t->data, t->width, t->height, t->pitch, directReadOf(*t)};
  rt.devices[device].counters.liveTextures++;
  rt.devices[device].counters.texturesMade++;
  const auto handle = reinterpret_cast<cudaTextureObject_t>(t.get());
  textures()[handle] = std::move(t);
  *object = handle;
  return cudaSuccess;
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t object) {
  if (object == 0) return cudaSuccess;
  auto& rt = Runtime::get();
  rt.flushAll();  // queued kernels may still sample it
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  auto it = textures().find(object);
  if (it == textures().end()) return setError(cudaErrorInvalidValue);
  countRelease(it->second->device);
  destroyTexture(it);
  return cudaSuccess;
}

}  // extern "C"
