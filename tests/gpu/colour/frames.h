#pragma once
// Small frames for the colour kernel tests: interleaved pixels and the
// planes that the plane kernels write, on the cpu back-end.
#include <cmath>
#include <cstddef>
#include <vector>

#include "device/compat.h"
#include "tests/gpu/device_buffer.h"

namespace qv::test {

inline float3 pixelOf(const std::vector<float>& v, int pixel, int channels) {
  const std::size_t i = static_cast<std::size_t>(pixel) * channels;
  return make_float3(v[i], v[i + 1], v[i + 2]);
}

inline void setPixel(std::vector<float>& v, int pixel, int channels, float3 c) {
  const std::size_t i = static_cast<std::size_t>(pixel) * channels;
  v[i] = c.x;
  v[i + 1] = c.y;
  v[i + 2] = c.z;
}

// Four planes of n floats, NaN until a kernel writes them.
struct PlaneSet {
  explicit PlaneSet(std::size_t n) : r(n), g(n), b(n), a(n) {}
  DeviceBuffer r, g, b, a;

  // The planes interleaved at `channels` floats a pixel (the fourth from the
  // A plane).
  std::vector<float> interleaved(int channels) const {
    const std::vector<float> pr = r.read(), pg = g.read(), pb = b.read(), pa = a.read();
    std::vector<float> v(pr.size() * channels);
    for (std::size_t p = 0; p < pr.size(); ++p) {
      v[p * channels] = pr[p];
      v[p * channels + 1] = pg[p];
      v[p * channels + 2] = pb[p];
      if (channels >= 4) v[p * channels + 3] = pa[p];
    }
    return v;
  }

  // Rewrites R, G, B as the luma/chroma planes Y, Co, Cg, with the
  // transform's exact weights.
  void toYCoCg() {
    std::vector<float> pr = r.read(), pg = g.read(), pb = b.read();
    for (std::size_t p = 0; p < pr.size(); ++p) {
      const float R = pr[p], G = pg[p], B = pb[p];
      pr[p] = 0.25f * R + 0.5f * G + 0.25f * B;
      pg[p] = 0.5f * R - 0.5f * B;
      pb[p] = 0.5f * G - 0.25f * R - 0.25f * B;
    }
    r.write(pr);
    g.write(pg);
    b.write(pb);
  }
};

}  // namespace qv::test
