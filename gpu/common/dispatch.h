#pragma once
// A run-time index to compile-time cases: op.at<I>() for the I in [Lo, Hi]
// that equals `index`, found by comparing against the middle of the remaining
// range at each step (a balanced binary dispatch). Each case is compiled with
// its index as a constant, so tables read there become literals. Indices
// outside [Lo, Hi] take the nearest end's case.
#include "device/compat.h"

namespace qv {

template <int Lo, int Hi, typename Op>
__host__ __device__ __forceinline__ auto dispatchIndex(int index, const Op& op) {
  if constexpr (Lo == Hi) {
    return op.template at<Lo>();
  } else {
    constexpr int Mid = (Lo + Hi) / 2;
    if (index <= Mid) return dispatchIndex<Lo, Mid>(index, op);
    return dispatchIndex<Mid + 1, Hi>(index, op);
  }
}

}  // namespace qv
