#pragma once
// Comparison of a single-precision colour with its double-precision form,
// for the film tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "device/compat.h"
#include "tests/gpu/film/reference.h"

namespace film_reference {

inline Colour wide(float3 c) { return Colour{c.x, c.y, c.z}; }

// |got - want| within `relative` of the largest channel of want (at least 1e-3).
inline ::testing::AssertionResult near3(float3 got, const Colour& want, double relative) {
  const double scale = std::max({std::fabs(want[0]), std::fabs(want[1]), std::fabs(want[2]), 1e-3});
  const double g[3] = {got.x, got.y, got.z};
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(g[i] - want[i]) <= relative * scale)) {
      return ::testing::AssertionFailure() << "channel " << i << ": (" << got.x << ", " << got.y << ", " << got.z
                                           << ") against (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace film_reference
