#pragma once
// CIE conversions: chromaticities to XYZ, normalised primary matrices, the
// Bradford chromatic adaptation, and CIE XYZ to and from normalised CIE
// L*a*b*.
//
// Normalised L*a*b*: L = L*/100, a = a*/200 + 0.5, b = b*/200 + 0.5, relative
// to the D65 white X = 0.950489, Y = 1, Z = 1.08884 (CIE 15), with no
// chromatic adaptation: a colour space with another white keeps it and its
// white sits slightly off a = b = 0.5.
//
// The L*a*b* pair exists with two sets of literals:
//   - Exact: the CIE 15 constants to single precision ((6/29)^3 = 0.008856452,
//     841/108 = 7.787037, 6/29 = 0.20689656, 108/841 = 0.12841855);
//   - Decimal: the rounded forms 0.008856, 7.787, 0.206893, 0.137931 and
//     1/7.787 = 0.12841916, with >= at the break.
// Both sets agree to single-precision noise; a round trip pairs xyzToLab and
// labToXYZ of the same set.
//
// Everything is single precision with the fast division and cube root of
// gpu/common/math.h. The Bradford matrix and the primaries come from the
// constant tables (gpu/colour/tables.h); matrices derived from them are
// recomputed on every call.
#include "device/compat.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"
#include "gpu/common/math.h"

namespace qv::colour {

enum class LabLiterals : int { Exact, Decimal };

// XYZ of a white of chromaticity (x, y), scaled to Y = 1 (y floored at 1e-10).
__host__ __device__ __forceinline__ float3 whiteToXYZ(float x, float y) {
  const float yy = fmaxf(y, 1e-10f);
  return float3{fastDiv(x, yy), 1.0f, fastDiv(1.0f - x - y, yy)};
}

// The RGB-to-XYZ matrix of a primaries table (xR, yR, xG, yG, xB, yB, xW, yW):
// M = P diag(P^-1 W), P holding the primaries' (x, y, 1 - x - y) as columns
// and W the white scaled to Y = 1.
__host__ __device__ __forceinline__ Mat3 primariesToXYZ(const float* t) {
  const Mat3 p{{t[0], t[2], t[4],
                t[1], t[3], t[5],
                1.0f - t[0] - t[1], 1.0f - t[2] - t[3], 1.0f - t[4] - t[5]}};
  const float3 w{fastDiv(t[6], t[7]), 1.0f, fastDiv(1.0f - t[6] - t[7], t[7])};
  const float3 s = mul(invert3x3(p), w);
  return Mat3{{p.m[0] * s.x, p.m[1] * s.y, p.m[2] * s.z,
               p.m[3] * s.x, p.m[4] * s.y, p.m[5] * s.z,
               p.m[6] * s.x, p.m[7] * s.y, p.m[8] * s.z}};
}

// The Bradford adaptation of XYZ from the white (xs, ys) to the white (xd, yd):
// B^-1 diag(d / s) B with s = B W(source), d = B W(destination), B the cone
// response matrix (the transpose of CONE_RESP_MAT_BRADFORD as stored).
__host__ __device__ __forceinline__ Mat3 bradfordAdapt(float xs, float ys, float xd, float yd) {
  const float* t = QV_COLOUR_TABLE(CONE_RESP_MAT_BRADFORD);
  const Mat3 b{{t[0], t[3], t[6], t[1], t[4], t[7], t[2], t[5], t[8]}};
  const float3 s = mul(b, whiteToXYZ(xs, ys));
  const float3 d = mul(b, whiteToXYZ(xd, yd));
  const Mat3 gain{{fastDiv(d.x, s.x), 0.0f, 0.0f,
                   0.0f, fastDiv(d.y, s.y), 0.0f,
                   0.0f, 0.0f, fastDiv(d.z, s.z)}};
  return mul(invert3x3(b), mul(gain, b));
}

namespace detail {
// CIE 15 f(t), with the literal set's break; NaN takes the linear branch.
__host__ __device__ __forceinline__ float labF(float t, LabLiterals literals) {
  if (literals == LabLiterals::Exact) return t > 0.008856452f ? fastCbrt(t) : fmadd(7.787037f, t, 0.13793103f);
  return t >= 0.008856f ? fastCbrt(t) : fmadd(7.787f, t, 0.13793103f);
}
// The inverse of f; NaN takes the linear branch.
__host__ __device__ __forceinline__ float labFInverse(float f, LabLiterals literals) {
  if (literals == LabLiterals::Exact) return f > 0.20689656f ? f * f * f : (f - 0.13793103f) * 0.12841855f;
  return f >= 0.206893f ? f * f * f : (f - 0.137931f) * 0.12841916f;
}
}  // namespace detail

// CIE XYZ (Y = 1 at the white) to normalised L*a*b*.
__host__ __device__ __forceinline__ float3 xyzToLab(float3 xyz, LabLiterals literals) {
  const float fx = detail::labF(xyz.x * 1.05209f, literals);  // 1 / 0.950489
  const float fy = detail::labF(xyz.y, literals);
  const float fz = detail::labF(xyz.z * 0.9184086f, literals);  // 1 / 1.08884
  return float3{fmadd(1.16f, fy, -0.16f), fmadd(2.5f, fx - fy, 0.5f), (fy - fz) + 0.5f};
}

// Normalised L*a*b* to CIE XYZ.
__host__ __device__ __forceinline__ float3 labToXYZ(float3 lab, LabLiterals literals) {
  const float fy = (lab.x + 0.16f) * 0.862069f;  // 1 / 1.16
  const float fx = fmadd(0.4f, lab.y - 0.5f, fy);
  const float fz = fy - (lab.z - 0.5f);
  return float3{0.950489f * detail::labFInverse(fx, literals), detail::labFInverse(fy, literals),
                1.08884f * detail::labFInverse(fz, literals)};
}

}  // namespace qv::colour
