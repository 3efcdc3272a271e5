#pragma once
// An independent double-precision recursive Gaussian for the blur tests,
// written from the published form of Deriche's second-order smoothing filter
// (R. Deriche, "Recursively implementing the Gaussian and its derivatives",
// INRIA RR-1893, 1993), in the paper's own sign convention:
//   y1[n] = a1 x[n] + a2 x[n-1] + b1 y1[n-1] + b2 y1[n-2]
//   y2[n] = a3 x[n+1] + a4 x[n+2] + b1 y2[n+1] + b2 y2[n+2]
//   y[n] = y1[n] + y2[n]
//   k = (1 - e^-a)^2 / (1 + 2 a e^-a - e^-2a), a1 = k, a2 = k (a - 1) e^-a,
//   a3 = k (a + 1) e^-a, a4 = -k e^-2a, b1 = 2 e^-a, b2 = -e^-2a
// with a = 1.695 / sigma (sigma at least 0.1). The ends are not started in a
// steady state: the line is extended by repeating its end samples until the
// zero-started recursion has forgotten its start (far beyond double
// precision), which is what holding the edges means.
#include <algorithm>
#include <cmath>
#include <vector>

namespace reference {

struct Deriche {
  double alpha, a1, a2, a3, a4, b1, b2;
};

inline Deriche deriche(double sigma) {
  Deriche d;
  d.alpha = 1.695 / std::max(sigma, 0.1);
  const double e1 = std::exp(-d.alpha), e2 = std::exp(-2.0 * d.alpha);
  const double k = (1.0 - e1) * (1.0 - e1) / (1.0 + 2.0 * d.alpha * e1 - e2);
  d.a1 = k;
  d.a2 = k * (d.alpha - 1.0) * e1;
  d.a3 = k * (d.alpha + 1.0) * e1;
  d.a4 = -k * e2;
  d.b1 = 2.0 * e1;
  d.b2 = -e2;
  return d;
}

inline std::vector<double> blurLine(const std::vector<double>& line, double sigma) {
  const Deriche d = deriche(sigma);
  const int n = static_cast<int>(line.size());
  if (n == 0) return {};
  const int pad = static_cast<int>(std::ceil(80.0 / d.alpha)) + 16;
  std::vector<double> x(n + 2 * pad);
  for (int i = 0; i < static_cast<int>(x.size()); ++i) x[i] = line[std::clamp(i - pad, 0, n - 1)];
  const int m = static_cast<int>(x.size());
  std::vector<double> y1(m, 0.0), y2(m, 0.0);
  for (int i = 0; i < m; ++i) {
    const double xm1 = i >= 1 ? x[i - 1] : 0.0;
    const double ym1 = i >= 1 ? y1[i - 1] : 0.0, ym2 = i >= 2 ? y1[i - 2] : 0.0;
    y1[i] = d.a1 * x[i] + d.a2 * xm1 + d.b1 * ym1 + d.b2 * ym2;
  }
  for (int i = m - 1; i >= 0; --i) {
    const double xp1 = i + 1 < m ? x[i + 1] : 0.0, xp2 = i + 2 < m ? x[i + 2] : 0.0;
    const double yp1 = i + 1 < m ? y2[i + 1] : 0.0, yp2 = i + 2 < m ? y2[i + 2] : 0.0;
    y2[i] = d.a3 * xp1 + d.a4 * xp2 + d.b1 * yp1 + d.b2 * yp2;
  }
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) out[i] = y1[i + pad] + y2[i + pad];
  return out;
}

// Two-dimensional blur of a plane (width x height, row by row): columns,
// then rows.
inline std::vector<double> blurPlane(const std::vector<double>& plane, int width, int height, double sigma) {
  std::vector<double> out(plane.size()), line;
  for (int x = 0; x < width; ++x) {
    line.assign(height, 0.0);
    for (int y = 0; y < height; ++y) line[y] = plane[y * width + x];
    line = blurLine(line, sigma);
    for (int y = 0; y < height; ++y) out[y * width + x] = line[y];
  }
  for (int y = 0; y < height; ++y) {
    line.assign(out.begin() + y * width, out.begin() + (y + 1) * width);
    line = blurLine(line, sigma);
    std::copy(line.begin(), line.end(), out.begin() + y * width);
  }
  return out;
}

// Mean and standard deviation of a response, taken as weights over positions.
inline double standardDeviation(const std::vector<double>& weights) {
  double sum = 0, mean = 0, second = 0;
  for (size_t i = 0; i < weights.size(); ++i) sum += weights[i], mean += weights[i] * static_cast<double>(i);
  mean /= sum;
  for (size_t i = 0; i < weights.size(); ++i) {
    const double d = static_cast<double>(i) - mean;
    second += weights[i] * d * d;
  }
  return std::sqrt(second / sum);
}

}  // namespace reference
