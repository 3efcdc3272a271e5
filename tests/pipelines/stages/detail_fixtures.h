#pragma once
// What the detail-pass tests share: the product table and random pictures.
#include <cmath>
#include <random>
#include <vector>

namespace qv::test {

// The 256 x 256 table of rounded products a b / 255.
inline const std::vector<unsigned char>& productTable() {
  static const std::vector<unsigned char> table = [] {
    std::vector<unsigned char> t(256 * 256);
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) t[a * 256 + b] = static_cast<unsigned char>(std::lround(a * b / 255.0));
    return t;
  }();
  return table;
}

// w x h pixels of c floats between 0.05 and 1.5.
inline std::vector<float> randomImage(int w, int h, int c, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.05f, 1.5f);
  std::vector<float> v(std::size_t(w) * h * c);
  for (float& x : v) x = u(rng);
  return v;
}

}  // namespace qv::test
