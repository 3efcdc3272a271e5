#pragma once
// What the grain kernels read, made as the grain set-up and the render
// pipelines make it, for the grain tests and benchmarks: the fields of a
// grain set and its tables; a plane (or a band of its rows) in a CUDA array
// of floats with a 2-D texture object of the default descriptor, and a table
// in linear device memory with a 1-D texture object, held by the product's
// owners. A failed allocation or texture throws; a failed copy leaves the
// texture not ok(), which the caller checks.
#include <cmath>
#include <cstddef>
#include <vector>

#include "device/compat.h"
#include "gpu/common/buffers.h"

namespace qv::test {

// Rows [firstRow, firstRow + rows) of a plane `width` floats wide.
class PlaneTexture {
 public:
  PlaneTexture(const std::vector<float>& plane, int width, int firstRow, int rows)
      : array_(cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat), static_cast<size_t>(width),
               static_cast<size_t>(rows)) {
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(float);
    if (cudaMemcpy2DToArray(array_.get(), 0, 0, plane.data() + static_cast<size_t>(firstRow) * width, rowBytes,
                            rowBytes, static_cast<size_t>(rows), cudaMemcpyHostToDevice) != cudaSuccess) {
      return;
    }
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array_.get();
    object_ = TextureObject(resource, cudaTextureDesc{});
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
    if (cudaMemcpy(data_.get(), values.data(), data_.bytes(), cudaMemcpyHostToDevice) != cudaSuccess) return;
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeLinear;
    resource.res.linear.devPtr = data_.get();
    resource.res.linear.desc = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    resource.res.linear.sizeInBytes = data_.bytes();
    object_ = TextureObject(resource, cudaTextureDesc{});
  }
  bool ok() const { return static_cast<bool>(object_); }
  cudaTextureObject_t get() const { return object_.get(); }

 private:
  DeviceMemory<float> data_;
  TextureObject object_;
};

// The fields of a grain set of mean radius a (pixels) and radius standard
// deviation s (0 for one radius): cell size 1 / ceil(1 / a), and for s > 0
// the log-normal sigma = sqrt(ln(1 + (s / a)^2)), mu = ln a - sigma^2 / 2
// and the largest radius exp(mu + 3.0902 sigma), in double, stored as floats.
struct GrainFields {
  float radius, radiusSquared, cellSize, invCellSize;
  float radiusSigma, logSigma, logMu, maxRadius;
};
inline GrainFields grainFields(double a, double s) {
  GrainFields f{};
  f.radius = static_cast<float>(a);
  f.radiusSquared = static_cast<float>(a * a);
  f.cellSize = static_cast<float>(1.0 / std::ceil(1.0 / a));
  f.invCellSize = 1.0f / f.cellSize;
  if (s != 0.0) {
    const double sigma = std::sqrt(std::log(1.0 + (s / a) * (s / a)));
    const double mu = std::log(a) - sigma * sigma / 2;
    f.radiusSigma = static_cast<float>(s);
    f.logSigma = static_cast<float>(sigma);
    f.logMu = static_cast<float>(mu);
    f.maxRadius = static_cast<float>(std::exp(mu + 3.0902 * sigma));
  }
  return f;
}

// The tables of the grain set-up for a cell size c, a mean squared radius r2
// and a radius standard deviation s: k = c^2 / (pi (s^2 + r2)), and for
// i = 0 .. mask, u = i * step with step = 1 / (mask + 0.1):
// P[i] = ln(1 - u) * (-k), N[i] = exp(-P[i]), in single precision.
struct GrainTables {
  std::vector<float> p, n;
};
inline GrainTables grainTables(int mask, float cellSize, float radiusSquared, float radiusSigma) {
  const float pi = 3.14159265f;
  const float k = cellSize * cellSize / (pi * (radiusSigma * radiusSigma + radiusSquared));
  const float step = static_cast<float>(1.0 / (mask + 0.1));
  GrainTables t{std::vector<float>(static_cast<size_t>(mask) + 1), std::vector<float>(static_cast<size_t>(mask) + 1)};
  for (int i = 0; i <= mask; ++i) {
    const float u = static_cast<float>(i) * step;
    t.p[i] = std::log(1.0f - u) * -k;
    t.n[i] = std::exp(-t.p[i]);
  }
  return t;
}

}  // namespace qv::test
