#pragma once
// The detail pass of the resampling stage in double precision, as the tests'
// reference: a resized image of N + 1 samples on each axis with a gain (N on
// an axis without one) mapped back onto N with the luma detail.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "tests/gpu/detail/luma_detail_reference.h"

namespace qv::test {

// The 256 x 256 product table: a x b / 255, rounded.
inline const unsigned char* productTable() {
  static const std::vector<unsigned char> table = [] {
    std::vector<unsigned char> t(256 * 256);
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) t[a * 256 + b] = static_cast<unsigned char>(std::lround(a * b / 255.0));
    return t;
  }();
  return table.data();
}

// One axis's tables for N output samples and gain A: integer step, fraction
// and detail weight per entry, entry k - 1 describing output sample k.
struct DetailAxis {
  std::vector<int> step;
  std::vector<float> fraction;
  std::vector<float> weight;
};

inline DetailAxis detailAxis(int n, float gain, const unsigned char* product) {
  DetailAxis t;
  long long r = 0;
  for (int i = 0; i < n; ++i) {
    const long long q = (r + n + 1) / n;
    r = (r + n + 1) % n;
    const float f = float(r) / float(n);
    const int e = int(f * 255.0f);
    t.step.push_back(int(q));
    t.fraction.push_back(f);
    t.weight.push_back(float(product[e * 256 + (255 - e)]) * (gain * (1.0f / 255.0f)));
  }
  return t;
}

// The detail term of one sample from its four neighbours a, b, c, d along an
// axis (b and c enclose it, at fraction f from b) for channels 0 to 2: the
// interpolated values L, the curvatures, and the luma detail added to each
// (lumaDetailAdded: bounded where a sample lies above 1). The fourth
// channel, when there is one, is the caller's.
inline void detailSample(const double a[3], const double b[3], const double c[3], const double d[3], double f,
                         double w, double out[3]) {
  double L[3], q[3], top = 0.0;
  for (int k = 0; k < 3; ++k) {
    L[k] = b[k] + f * (c[k] - b[k]);
    q[k] = 0.5 * ((b[k] - a[k]) + (c[k] - d[k]));
    top = std::max({top, a[k], b[k], c[k], d[k]});
  }
  const double added = lumaDetailAdded(L, q, w, top);
  for (int k = 0; k < 3; ++k) out[k] = L[k] + added;
}

// The resized image, W x H pixels of c channels: value (x, y, channel).
using ResizedImage = std::function<double(int, int, int)>;

// The detail pass of `resized` (tw or tw + 1 columns, th or th + 1 rows)
// onto tw x th with the two gains (0: the axis passes through). Rows first:
// output row 0 is resized row 0; row k reads rows k - 1 .. k + 2 at
// fraction k / th, its fourth channel from row k. Then each row's columns
// the same way, the fourth channel interpolated with its own detail. A
// neighbour beyond the last sample repeats the last sample.
inline std::vector<double> detailReference(const ResizedImage& resized, int W, int H, int c, int tw, int th,
                                           float horizontalGain, float verticalGain,
                                           const unsigned char* product = productTable()) {
  // Vertical pass: th rows of W pixels.
  std::vector<double> rows(std::size_t(th) * W * c);
  const DetailAxis vt = detailAxis(th, verticalGain, product);
  auto at = [&](int x, int y, int k) { return resized(x, std::min(y, H - 1), k); };
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < W; ++x) {
      double* o = &rows[(std::size_t(y) * W + x) * c];
      if (y == 0 || verticalGain == 0.0f) {
        for (int k = 0; k < c; ++k) o[k] = at(x, y, k);
        continue;
      }
      double p[4][3];
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k) p[j][k] = at(x, y - 1 + j, k);
      detailSample(p[0], p[1], p[2], p[3], vt.fraction[y - 1], vt.weight[y - 1], o);
      if (c == 4) o[3] = at(x, y, 3);
    }
  // Horizontal pass.
  std::vector<double> out(std::size_t(tw) * th * c);
  const DetailAxis ht = detailAxis(tw, horizontalGain, product);
  for (int y = 0; y < th; ++y) {
    auto v = [&](int x, int k) { return rows[(std::size_t(y) * W + std::min(x, W - 1)) * c + k]; };
    for (int x = 0; x < tw; ++x) {
      double* o = &out[(std::size_t(y) * tw + x) * c];
      if (x == 0 || horizontalGain == 0.0f) {
        for (int k = 0; k < c; ++k) o[k] = v(x, k);
        continue;
      }
      const double f = ht.fraction[x - 1], w = ht.weight[x - 1];
      double p[4][4];
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < c; ++k) p[j][k] = v(x - 1 + j, k);
      detailSample(p[0], p[1], p[2], p[3], f, w, o);
      if (c == 4) {
        const double L = p[1][3] + f * (p[2][3] - p[1][3]);
        o[3] = L + w * 0.5 * ((p[1][3] - p[0][3]) + (p[2][3] - p[3][3]));
      }
    }
  }
  return out;
}

}  // namespace qv::test
