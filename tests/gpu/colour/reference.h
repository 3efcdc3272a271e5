#pragma once
// Independent double-precision colour science for the colour tests, written
// from the published definitions: normalised primary matrices (SMPTE RP 177),
// the Bradford chromatic adaptation (Lam 1985, as in CIE 160 and ICC v4),
// CIE 1976 L*a*b* (CIE 15:2004), and OpenColorIO 2.1's built-in transforms.
#include <OpenColorIO/OpenColorIO.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "gpu/colour/matrices.h"

namespace qv::test {

// A 3 x 3 matrix on column vectors, row by row.
using Matrix = std::array<double, 9>;
using Vector = std::array<double, 3>;

inline Matrix fromMat3(const qv::colour::Mat3& m) {
  Matrix r{};
  for (int i = 0; i < 9; ++i) r[i] = m.m[i];
  return r;
}

inline Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}

inline Vector multiply(const Matrix& a, const Vector& v) {
  Vector r{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r[i] += a[3 * i + k] * v[k];
  return r;
}

inline Matrix inverse(const Matrix& m) {
  const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  return Matrix{c0 / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
                c1 / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                c2 / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
}

inline Matrix transposed(const Matrix& m) { return Matrix{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

inline Matrix identity() { return Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}; }

inline double maxDifference(const Matrix& a, const Matrix& b) {
  double d = 0.0;
  for (int i = 0; i < 9; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
  return d;
}

struct Chromaticity {
  double x, y;
};

// XYZ of a chromaticity, scaled to Y = 1.
inline Vector whiteXYZ(Chromaticity w) { return Vector{w.x / w.y, 1.0, (1.0 - w.x - w.y) / w.y}; }

inline constexpr Chromaticity kD65{0.3127, 0.3290};
inline constexpr Chromaticity kAcesWhite{0.32168, 0.33767};

// The normalised primary matrix (RGB to XYZ) of three primaries and a white
// given as XYZ with Y = 1.
inline Matrix primaryMatrix(Chromaticity r, Chromaticity g, Chromaticity b, const Vector& white) {
  const Matrix p{r.x, g.x, b.x, r.y, g.y, b.y, 1 - r.x - r.y, 1 - g.x - g.y, 1 - b.x - b.y};
  const Vector s = multiply(inverse(p), white);
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] = p[3 * i + j] * s[j];
  return m;
}

// Bradford adaptation of XYZ from one white to another (whites as XYZ).
inline Matrix bradford(const Vector& from, const Vector& to) {
  const Matrix b{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
  const Vector s = multiply(b, from), d = multiply(b, to);
  const Matrix gain{d[0] / s[0], 0, 0, 0, d[1] / s[1], 0, 0, 0, d[2] / s[2]};
  return multiply(inverse(b), multiply(gain, b));
}

// CIE 1976 L*a*b* (CIE 15) of XYZ relative to a white, normalised as the
// kernels hold it: L*/100, a*/200 + 0.5, b*/200 + 0.5.
inline Vector normalisedLab(const Vector& xyz, const Vector& white) {
  const double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
  const auto f = [&](double t) { return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0; };
  const double fx = f(xyz[0] / white[0]), fy = f(xyz[1] / white[1]), fz = f(xyz[2] / white[2]);
  return Vector{(116.0 * fy - 16.0) / 100.0, 500.0 * (fx - fy) / 200.0 + 0.5, 200.0 * (fy - fz) / 200.0 + 0.5};
}

// The 3 x 3 matrix of an OpenColorIO built-in transform that is a single
// matrix (its style name as the registry lists it).
inline Matrix ocioBuiltinMatrix(const std::string& style) {
  namespace OCIO = OCIO_NAMESPACE;
  const OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
  const OCIO::BuiltinTransformRcPtr builtin = OCIO::BuiltinTransform::Create();
  builtin->setStyle(style.c_str());
  const OCIO::ConstProcessorRcPtr processor = config->getProcessor(builtin);
  const OCIO::GroupTransformRcPtr group = processor->createGroupTransform();
  Matrix product = identity();
  for (int i = 0; i < group->getNumTransforms(); ++i) {
    const auto matrix = OCIO::DynamicPtrCast<const OCIO::MatrixTransform>(group->getTransform(i));
    if (!matrix) throw std::runtime_error(style + ": not a matrix");
    double m44[16];
    matrix->getMatrix(m44);
    const Matrix m{m44[0], m44[1], m44[2], m44[4], m44[5], m44[6], m44[8], m44[9], m44[10]};
    product = multiply(matrix->getDirection() == OCIO::TRANSFORM_DIR_INVERSE ? inverse(m) : m, product);
  }
  return product;
}

}  // namespace qv::test
