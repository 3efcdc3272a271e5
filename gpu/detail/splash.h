#pragma once
// Row resampling with a detail term ("splash"): one output row from two or
// four neighbouring source rows, and the same formula along a row on the
// host. Values are linear-light floats, any units; colour pixels are R, G, B
// (and a fourth channel carried along).
//
// Four-row terms, for the source values p0, p1, p2, p3 at the row before the
// sample, the two rows that enclose it and the row after:
//   d = p2 - p1                                  (step between the enclosing rows)
//   q = ((p2 + (p1 - p0)) - p3) * 0.5            (minus half the summed second
//                                                  differences at p1 and p2)
// Per float:   out = fma(fraction, d, fma(weight, q, p1))
// Luma detail: L = fma(fraction, d, p1) per colour channel; in YCoCg
//   Y = 0.25 L_R + 0.5 L_G + 0.25 L_B, Co = 0.5 L_R - 0.5 L_B,
//   Cg = (0.5 L_G - 0.25 L_R) - 0.25 L_B,
//   D = ((0.5 L_G) q_G + (0.25 L_R) q_R) + (0.25 L_B) q_B,  Y' = Y + weight D,
//   R = (Co + Y') - Cg, G = Cg + Y', B = (Y' - Co) - Cg:
// each channel's curvature weighted by its own interpolated value and its
// luma share, the same amount added to R, G and B (chroma unchanged).
// Two rows: out = p0 where p1 - p0 is 0 (or the rows are equal), else
// fma(fraction, p1 - p0, p0).
//
// Only the multiply-adds named fma above are fused; every other product is
// rounded on its own, in the order written.
#include "device/compat.h"
#include "gpu/common/math.h"

namespace qv::splash {

// The curvature term q of four samples.
__host__ __device__ __forceinline__ float curvature(float p0, float p1, float p2, float p3) {
  const float s = p2 + (p1 - p0);
  return (s - p3) * 0.5f;
}

// Linear interpolation between the enclosing samples p1 and p2 plus the
// weighted curvature (the detail term added first).
__host__ __device__ __forceinline__ float detailSample(float p0, float p1, float p2, float p3, float weight,
                                                       float fraction) {
  return fmadd(fraction, p2 - p1, fmadd(weight, curvature(p0, p1, p2, p3), p1));
}

// Linear interpolation from p0 towards p1. Equal samples give p0 itself,
// whatever the fraction and even when they are infinite (whose difference
// would be NaN).
__host__ __device__ __forceinline__ float linearSample(float p0, float p1, float fraction) {
  const float d = p1 - p0;
  return (d == 0.0f || p1 == p0) ? p0 : fmadd(fraction, d, p0);
}

// The luma detail of one colour pixel: `lin` the interpolated R, G, B, `curv`
// each channel's curvature term, `top` the largest source value the term
// reads (the four samples of every colour channel); writes R, G, B to
// out[0..2].
//
// Where no value the term reads lies above display white (top <= 1, a NaN
// too) the term is the formula above, bit for bit: weighting a curvature by
// the value is the enhancement's own look there. Above white that weighting
// would grow with the square of the picture's level (a soft highlight of 16
// on a grey took black rings of negative light, one of 100 values past the
// half-float range, and a flat area at 85 moved with its rounding ripple),
// so there each step of the term is bounded by what the picture holds:
//  - a value above 1 weights its curvature as 1: the term grows with the
//    curvature, linearly with the level, and a flat bright area's ripple
//    stays a ripple;
//  - no channel's part is larger than its share of the light, so a dim
//    pixel beside a steep edge is not detailed by the far side's level and
//    the term grows with the light it lands on;
//  - the detail takes at most half of the least channel's light (nothing
//    where a channel has none): a non-negative picture gives non-negative
//    light, and a ring is never darker than half its surround.
// A value of 1 or less leaves min(L, 1) as L, and the term is the formula's
// wherever every value lies within [0, 1] (the first two bounds cannot act
// there; the third is kept above white, as the formula's own undershoot
// within [0, 1], on a thin dark line or a saturated edge, is its look).
// Comparisons keep a NaN as it is.
__host__ __device__ __forceinline__ float boundedPart(float share, float lin, float curv) {
  const float bound = share * (lin < 0.0f ? -lin : lin);
  const float part = mulRounded(share * (lin > 1.0f ? 1.0f : lin), curv);
  return part > bound ? bound : (part < -bound ? -bound : part);
}

__host__ __device__ __forceinline__ void lumaDetail(const float (&lin)[3], const float (&curv)[3], float weight,
                                                    float top, float* out) {
  const float y = (0.25f * lin[0] + 0.5f * lin[1]) + 0.25f * lin[2];
  const float co = 0.5f * lin[0] - 0.5f * lin[2];
  const float cg = (0.5f * lin[1] - 0.25f * lin[0]) - 0.25f * lin[2];
  float added;
  if (top > 1.0f) {
    float detail = boundedPart(0.5f, lin[1], curv[1]);
    detail = detail + boundedPart(0.25f, lin[0], curv[0]);
    detail = detail + boundedPart(0.25f, lin[2], curv[2]);
    added = mulRounded(weight, detail);
    const float least = lin[0] < lin[1] ? (lin[0] < lin[2] ? lin[0] : lin[2]) : (lin[1] < lin[2] ? lin[1] : lin[2]);
    const float floor = least > 0.0f ? -0.5f * least : 0.0f;
    added = added < floor ? floor : added;
  } else {
    float detail = mulRounded(0.5f * lin[1], curv[1]);
    detail = detail + mulRounded(0.25f * lin[0], curv[0]);
    detail = detail + mulRounded(0.25f * lin[2], curv[2]);
    added = mulRounded(weight, detail);
  }
  const float yd = y + added;
  out[0] = (co + yd) - cg;
  out[1] = cg + yd;
  out[2] = (yd - co) - cg;
}

// The larger of `top` and the samples a, b, c, d (a NaN sample is passed over).
__host__ __device__ __forceinline__ float largest(float top, float a, float b, float c, float d) {
  top = a > top ? a : top;
  top = b > top ? b : top;
  top = c > top ? c : top;
  return d > top ? d : top;
}

// One output row of a batched launch: its weight and fraction and its source
// rows as the one-row kernels take them (the two-row kernels read row0 and
// row1 only, and no weight).
struct RowJob {
  float weight;
  float fraction;
  int row0, row1, row2, row3;
};

}  // namespace qv::splash
