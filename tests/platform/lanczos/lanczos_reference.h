#pragma once
// The 3-lobe Lanczos resize in double precision, as the tests' reference:
// the taps of one output sample along one axis.
#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::test {

inline double lanczos3(double t) {
  if (std::fabs(t) >= 3.0) return 0.0;
  if (t == 0.0) return 1.0;
  const double a = 3.14159265358979323846 * t;
  return std::sin(a) / a * std::sin(a / 3.0) / (a / 3.0);
}

struct LanczosTap {
  int index;  // clamped into the input: the replicated edge
  double weight;
};

// The six taps of output sample d of n from m input samples: centred at
// (d + 0.5) m / n - 0.5, the kernel at its own width whatever the scale (not
// widened when shrinking), the weights normalised.
inline std::vector<LanczosTap> lanczosTaps(int d, int m, int n) {
  const double pos = (d + 0.5) * m / n - 0.5;
  const int first = static_cast<int>(std::floor(pos)) - 2;
  std::vector<LanczosTap> taps;
  double sum = 0.0;
  for (int i = first; i < first + 6; ++i) {
    taps.push_back({std::clamp(i, 0, m - 1), lanczos3(pos - i)});
    sum += taps.back().weight;
  }
  for (LanczosTap& t : taps) t.weight /= sum;
  return taps;
}

}  // namespace qv::test
