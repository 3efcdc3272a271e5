#pragma once
// A checksum of the bits of a picture's values, for pinning an image bit for
// bit where storing it would cost more than it tells: FNV-1a over the bytes
// of every value, lowest byte first.
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv::test {

inline std::uint64_t bitsChecksum(const std::vector<float>& values) {
  std::uint64_t h = 14695981039346656037ull;
  for (float v : values) {
    unsigned int bits;
    std::memcpy(&bits, &v, 4);
    for (int b = 0; b < 4; ++b) h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
  }
  return h;
}

}  // namespace qv::test
