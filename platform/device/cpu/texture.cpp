// CUDA arrays and texture objects of the cpu back-end, with CUDA's sampling
// rules: element or normalised coordinates; point filtering; linear filtering
// at texel centres (x - 0.5) with weights held in 8-bit fixed point; clamp,
// border, wrap and mirror addressing (wrap and mirror only with normalised
// coordinates, clamp otherwise); tex1Dfetch returning zero outside linear
// memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "device/cpu/kernel.h"
#include "internal.h"

struct cudaArray {
  cudaChannelFormatDesc desc;
  std::size_t width;
  std::size_t height;  // 0 for a 1-D array
  std::size_t elementBytes;
  int device;
  std::vector<unsigned char> data;
};

namespace qv::cpu::detail {
namespace {

int channelsOf(const cudaChannelFormatDesc& d) { return (d.x > 0) + (d.y > 0) + (d.z > 0) + (d.w > 0); }

bool validDesc(const cudaChannelFormatDesc& d) {
  if (d.f == cudaChannelFormatKindNone) return false;
  int bits[4] = {d.x, d.y, d.z, d.w};
  int n = channelsOf(d);
  if (n == 0 || n == 3) return false;
  for (int i = 0; i < n; ++i)
    if (bits[i] != d.x || !(bits[i] == 8 || bits[i] == 16 || bits[i] == 32)) return false;
  if (d.f == cudaChannelFormatKindFloat && d.x == 8) return false;
  return true;
}

struct Texture {
  const unsigned char* data;
  std::size_t width;
  std::size_t height;  // 1 for 1-D resources
  std::size_t pitch;   // bytes between rows
  std::size_t elementBytes;
  bool linearMemory;   // tex1Dfetch applies
  cudaChannelFormatDesc desc;
  cudaTextureDesc texDesc;
  int device;
};

std::mutex textureMutex;
std::vector<Texture*> liveTextures;

Texture* textureOf(cudaTextureObject_t object) { return reinterpret_cast<Texture*>(object); }

// One component of an element as a float: normalised for integer formats read
// as normalised floats, the value itself otherwise.
float component(const Texture& t, const unsigned char* element, int c) {
  const int bits = t.desc.x;
  const unsigned char* p = element + c * (bits / 8);
  const bool normalise = t.texDesc.readMode == cudaReadModeNormalizedFloat;
  switch (t.desc.f) {
    case cudaChannelFormatKindFloat: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case cudaChannelFormatKindUnsigned:
      if (bits == 8) return normalise ? *p / 255.0f : *p;
      if (bits == 16) {
        unsigned short v;
        std::memcpy(&v, p, 2);
        return normalise ? v / 65535.0f : v;
      } else {
        unsigned int v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(v);
      }
    default:
      if (bits == 8) {
        signed char v = static_cast<signed char>(*p);
        return normalise ? std::max(-1.0f, v / 127.0f) : v;
      }
      if (bits == 16) {
        short v;
        std::memcpy(&v, p, 2);
        return normalise ? std::max(-1.0f, v / 32767.0f) : v;
      } else {
        int v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(v);
      }
  }
}

float4 element(const Texture& t, long long x, long long y) {
  float4 out{0, 0, 0, 0};
  const unsigned char* e = t.data + std::size_t(y) * t.pitch + std::size_t(x) * t.elementBytes;
  float* o = &out.x;
  for (int c = 0; c < channelsOf(t.desc); ++c) o[c] = component(t, e, c);
  return out;
}

// Maps an integer texel coordinate by the address mode; false: border.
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
      long long period = 2 * n;
      long long m = ((i % period) + period) % period;
      i = m < n ? m : period - 1 - m;
      return true;
    }
    default:
      i = std::clamp<long long>(i, 0, n - 1);
      return true;
  }
}

float4 texel(const Texture& t, long long x, long long y) {
  if (!address(t, 0, x, static_cast<long long>(t.width)) || !address(t, 1, y, static_cast<long long>(t.height))) {
    const float* b = t.texDesc.borderColor;
    return float4{b[0], b[1], b[2], b[3]};
  }
  return element(t, x, y);
}

float4 sample(const Texture& t, float x, float y) {
  if (t.texDesc.normalizedCoords) {
    x *= static_cast<float>(t.width);
    y *= static_cast<float>(t.height);
  }
  if (t.texDesc.filterMode == cudaFilterModePoint) {
    return texel(t, static_cast<long long>(std::floor(x)), static_cast<long long>(std::floor(y)));
  }
  const float xb = x - 0.5f, yb = y - 0.5f;
  const float fx = std::floor(xb), fy = std::floor(yb);
  const float a = std::round((xb - fx) * 256.0f) / 256.0f;
  const float b = t.height > 1 ? std::round((yb - fy) * 256.0f) / 256.0f : 0.0f;
  const long long i = static_cast<long long>(fx), j = static_cast<long long>(fy);
  const long long j0 = t.height > 1 ? j : 0, j1 = t.height > 1 ? j + 1 : 0;
  float4 t00 = texel(t, i, j0), t10 = texel(t, i + 1, j0), t01 = texel(t, i, j1), t11 = texel(t, i + 1, j1);
  auto mix = [&](float p00, float p10, float p01, float p11) {
    return (1 - a) * (1 - b) * p00 + a * (1 - b) * p10 + (1 - a) * b * p01 + a * b * p11;
  };
  return float4{mix(t00.x, t10.x, t01.x, t11.x), mix(t00.y, t10.y, t01.y, t11.y), mix(t00.z, t10.z, t01.z, t11.z),
                mix(t00.w, t10.w, t01.w, t11.w)};
}

float4 fetch(cudaTextureObject_t object, int i) {
  const Texture* t = textureOf(object);
  if (!t || !t->linearMemory || i < 0 || static_cast<std::size_t>(i) >= t->width) return float4{0, 0, 0, 0};
  return element(*t, i, 0);
}

template <typename T> T convert(float4 v);
template <> float convert<float>(float4 v) { return v.x; }
template <> float2 convert<float2>(float4 v) { return float2{v.x, v.y}; }
template <> float4 convert<float4>(float4 v) { return v; }
template <> int convert<int>(float4 v) { return static_cast<int>(v.x); }
template <> unsigned int convert<unsigned int>(float4 v) { return static_cast<unsigned int>(v.x); }
template <> unsigned char convert<unsigned char>(float4 v) { return static_cast<unsigned char>(v.x); }
template <> uchar4 convert<uchar4>(float4 v) {
  return uchar4{static_cast<unsigned char>(v.x), static_cast<unsigned char>(v.y), static_cast<unsigned char>(v.z),
                static_cast<unsigned char>(v.w)};
}
}  // namespace
}  // namespace qv::cpu::detail

using namespace qv::cpu;
using namespace qv::cpu::detail;

#define QV_DEFINE_TEXTURE_FETCH(T)                                                                  \
  template <> T tex1Dfetch<T>(cudaTextureObject_t o, int x) { return convert<T>(fetch(o, x)); }    \
  template <> T tex1D<T>(cudaTextureObject_t o, float x) { return convert<T>(sample(*textureOf(o), x, 0.5f)); } \
  template <> T tex2D<T>(cudaTextureObject_t o, float x, float y) {                                 \
    return convert<T>(sample(*textureOf(o), x, y));                                                 \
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
                            unsigned int) {
  if (!array || !desc || width == 0 || !validDesc(*desc)) return setError(cudaErrorInvalidValue);
  *array = nullptr;
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  int device = currentDevice();
  if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  if (rt.allocationFails()) return setError(cudaErrorMemoryAllocation);
  auto* a = new cudaArray{*desc, width, height, std::size_t(channelsOf(*desc)) * (desc->x / 8), device, {}};
  a->data.assign(a->elementBytes * width * std::max<std::size_t>(height, 1), 0);
  rt.allocations[reinterpret_cast<std::uintptr_t>(a)] = Allocation{sizeof(cudaArray), device, MemoryKind::Array};
  rt.devices[device].counters.liveArrays++;
  *array = a;
  return cudaSuccess;
}

cudaError_t cudaFreeArray(cudaArray_t array) {
  if (!array) return cudaSuccess;
  auto& rt = Runtime::get();
  rt.flushAll();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  auto it = rt.allocations.find(reinterpret_cast<std::uintptr_t>(array));
  if (it == rt.allocations.end() || it->second.kind != MemoryKind::Array) return setError(cudaErrorInvalidValue);
  if (it->second.device < static_cast<int>(rt.devices.size())) rt.devices[it->second.device].counters.liveArrays--;
  rt.allocations.erase(it);
  delete array;
  return cudaSuccess;
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t spitch,
                                size_t width, size_t height, cudaMemcpyKind kind) {
  if (!dst || !src) return setError(cudaErrorInvalidValue);
  if (width > spitch) return setError(cudaErrorInvalidPitchValue);
  const std::size_t rows = std::max<std::size_t>(dst->height, 1);
  const std::size_t rowBytes = dst->width * dst->elementBytes;
  if (wOffset + width > rowBytes || hOffset + height > rows) return setError(cudaErrorInvalidValue);
  if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return setError(cudaErrorInvalidMemcpyDirection);
  auto& rt = Runtime::get();
  rt.flushAll();
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    const Allocation* a = rt.find(src);
    auto bytes = static_cast<long long>(width * height);
    if (a && a->kind == MemoryKind::Device) rt.devices[a->device].counters.bytesDeviceToDevice += bytes;
    else if (dst->device < static_cast<int>(rt.devices.size())) rt.devices[dst->device].counters.bytesHostToDevice += bytes;
  }
  for (std::size_t r = 0; r < height; ++r)
    std::memcpy(dst->data.data() + (hOffset + r) * rowBytes + wOffset, static_cast<const unsigned char*>(src) + r * spitch,
                width);
  return cudaSuccess;
}

cudaError_t cudaMemcpyToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t count,
                              cudaMemcpyKind kind) {
  if (!dst) return setError(cudaErrorInvalidValue);
  return cudaMemcpy2DToArray(dst, wOffset, hOffset, src, count, count, 1, kind);
}

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* object, const cudaResourceDesc* res,
                                    const cudaTextureDesc* tex, const cudaResourceViewDesc*) {
  if (!object || !res || !tex) return setError(cudaErrorInvalidValue);
  *object = 0;
  auto t = std::make_unique<Texture>();
  t->texDesc = *tex;
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  t->device = currentDevice();
  switch (res->resType) {
    case cudaResourceTypeArray: {
      cudaArray_t a = res->res.array.array;
      if (!a || rt.allocations.count(reinterpret_cast<std::uintptr_t>(a)) == 0) return setError(cudaErrorInvalidResourceHandle);
      t->data = a->data.data();
      t->width = a->width;
      t->height = std::max<std::size_t>(a->height, 1);
      t->elementBytes = a->elementBytes;
      t->pitch = a->width * a->elementBytes;
      t->desc = a->desc;
      t->linearMemory = false;
      break;
    }
    case cudaResourceTypeLinear: {
      const auto& l = res->res.linear;
      if (!l.devPtr || !validDesc(l.desc) || !rt.find(l.devPtr)) return setError(cudaErrorInvalidValue);
      t->desc = l.desc;
      t->elementBytes = std::size_t(channelsOf(l.desc)) * (l.desc.x / 8);
      t->data = static_cast<const unsigned char*>(l.devPtr);
      t->width = l.sizeInBytes / t->elementBytes;
      t->height = 1;
      t->pitch = l.sizeInBytes;
      t->linearMemory = true;
      break;
    }
    case cudaResourceTypePitch2D: {
      const auto& p = res->res.pitch2D;
      if (!p.devPtr || !validDesc(p.desc) || !rt.find(p.devPtr)) return setError(cudaErrorInvalidValue);
      t->desc = p.desc;
      t->elementBytes = std::size_t(channelsOf(p.desc)) * (p.desc.x / 8);
      if (p.width * t->elementBytes > p.pitchInBytes) return setError(cudaErrorInvalidPitchValue);
      t->data = static_cast<const unsigned char*>(p.devPtr);
      t->width = p.width;
      t->height = p.height;
      t->pitch = p.pitchInBytes;
      t->linearMemory = false;
      break;
    }
    default:
      return setError(cudaErrorInvalidValue);
  }
  if (t->device < static_cast<int>(rt.devices.size())) rt.devices[t->device].counters.liveTextures++;
  std::lock_guard<std::mutex> textures(textureMutex);
  liveTextures.push_back(t.get());
  *object = reinterpret_cast<cudaTextureObject_t>(t.release());
  return cudaSuccess;
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t object) {
  if (object == 0) return cudaSuccess;
  auto& rt = Runtime::get();
  rt.flushAll();  // queued kernels may still sample it
  Texture* t = textureOf(object);
  {
    std::lock_guard<std::mutex> textures(textureMutex);
    auto it = std::find(liveTextures.begin(), liveTextures.end(), t);
    if (it == liveTextures.end()) return setError(cudaErrorInvalidValue);
    liveTextures.erase(it);
  }
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  if (t->device < static_cast<int>(rt.devices.size())) rt.devices[t->device].counters.liveTextures--;
  delete t;
  return cudaSuccess;
}

}  // extern "C"
