#pragma once
// What the grain kernels read, made as the grain set-up and the render
// pipelines make it, for the grain tests and benchmarks: the tables of a
// grain set (from the set-up's own derivations, gpu/grain/setup.h); a plane
// (or a band of its rows) in a CUDA array of floats with a 2-D texture
// object of the default descriptor, and a table in linear device memory with
// a 1-D texture object, held by the product's owners. A failed allocation or texture throws; a failed copy leaves the
// texture not ok(), which the caller checks.
#include <cstddef>
#include <vector>

#include "device/compat.h"
#include "gpu/common/buffers.h"
#include "gpu/grain/setup.h"

namespace qv::test {

// Rows [firstRow, firstRow + rows) of a plane `width` floats wide.
class PlaneTexture {
 public:
  PlaneTexture(const std::vector<float>& plane, int width, int firstRow, int rows)
      : array_(cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat), static_cast<size_t>(width),
               static_cast<size_t>(rows)) {
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(float);
    if (cudaMemcpy2DToArray(array_.get(), 0, 0, plane.data() + static_cast<size_t>(firstRow) * width, rowBytes,
                            rowBytes, static_cast<size_t>(rows), cudaMemcpyHostToDevice) == cudaSuccess)
      object_ = TextureObject::overArray(array_);
  }
  bool ok() const { return static_cast<bool>(object_); }
  cudaTextureObject_t get() const { return object_.get(); }

 private:
  CudaArray array_;
  TextureObject object_;
};

// A table in device memory, read through a 1-D texture over its entries.
class TableTexture {
 public:
  explicit TableTexture(const std::vector<float>& values) : data_(values.size()) {
    if (cudaMemcpy(data_.get(), values.data(), data_.bytes(), cudaMemcpyHostToDevice) == cudaSuccess)
      object_ = TextureObject::overFloats(data_.get(), data_.size());
  }
  bool ok() const { return static_cast<bool>(object_); }
  cudaTextureObject_t get() const { return object_.get(); }

 private:
  DeviceMemory<float> data_;
  TextureObject object_;
};

// The P and N tables of a grain set for tables of mask + 1 entries, as the
// grain set-up fills them.
struct GrainTables {
  std::vector<float> p, n;
};
inline GrainTables grainTables(int mask, const grain::GrainFields& fields) {
  const float k = grain::grainTableConstant(fields);
  const size_t length = static_cast<size_t>(mask) + 1;
  const float step = grain::grainTableStep(length);
  GrainTables t{std::vector<float>(length), std::vector<float>(length)};
  for (size_t i = 0; i < length; ++i) {
    const grain::GrainTableEntry e = grain::grainTableEntry(k, i, step);
    t.p[i] = e.positive;
    t.n[i] = e.negative;
  }
  return t;
}

}  // namespace qv::test
