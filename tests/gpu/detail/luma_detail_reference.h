#pragma once
// The luma detail term (gpu/detail/splash.h) in double precision, as the
// tests' reference: what is added to each colour channel of a pixel whose
// interpolated values are L and curvatures q, at weight w, the largest value
// the term reads being `top`.
//
// Within display white (top <= 1): w (0.25 L_R q_R + 0.5 L_G q_G +
// 0.25 L_B q_B). Above it each channel's part weights its curvature by
// min(L, 1) and is no larger than the channel's share of |L|, and the sum
// takes at most half of the least channel's light (nothing where a channel
// has none).
#include <algorithm>
#include <cmath>

namespace qv::test {

inline double lumaDetailAdded(const double (&L)[3], const double (&q)[3], double w, double top) {
  static constexpr double kShare[3] = {0.25, 0.5, 0.25};
  const bool above = top > 1.0;
  double detail = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (!above) {
      detail += kShare[k] * L[k] * q[k];
      continue;
    }
    const double bound = kShare[k] * std::fabs(L[k]);
    detail += std::clamp(kShare[k] * std::min(L[k], 1.0) * q[k], -bound, bound);
  }
  double added = w * detail;
  if (above) {
    const double least = std::min({L[0], L[1], L[2]});
    added = std::max(added, least > 0.0 ? -0.5 * least : 0.0);
  }
  return added;
}

}  // namespace qv::test
