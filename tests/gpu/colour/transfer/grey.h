#pragma once
// The transfer selectors on a grey pixel (the same value in R, G and B),
// first channel out: the single-channel view of a curve that the tests use.
#include "gpu/colour/transfer.h"

namespace transfer_test {

template <unsigned Form>
float decodeGrey(float v, int index) {
  return qv::colour::transferToLinear<Form>(make_float3(v, v, v), index).x;
}

template <unsigned Form>
float encodeGrey(float x, int index) {
  return qv::colour::transferToLog<Form>(make_float3(x, x, x), index).x;
}

}  // namespace transfer_test
