#pragma once
// Wang's 32-bit integer hash, all arithmetic modulo 2^32. The host seeds the
// grain with it and the grain kernels seed their xorshift generators with it,
// so both sides use this one definition.
#include "device/compat.h"

namespace qv {

__host__ __device__ __forceinline__ unsigned int hashUint(unsigned int x) {
  x = (x ^ 61u) ^ (x >> 16);
  x = x * 9u;
  x = x ^ (x >> 4);
  x = x * 0x27d4eb2du;
  x = x ^ (x >> 15);
  return x;
}

}  // namespace qv
