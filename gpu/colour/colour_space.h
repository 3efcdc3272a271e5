#pragma once
// Colour-space conversions of whole pixels, selected by the input option
// (the `InputGamut` option index, 0 to 48): the steps that the colour-space
// kernels (colour_space.cu) and the fixed-gamut L*a*b* kernels (lab.cu)
// chain together. Three working representations:
//   - normalised CIE L*a*b* (gpu/colour/cie.h: L*/100, a*/200 + 0.5,
//     b*/200 + 0.5, D65 white, no adaptation), where the band sharpening
//     works;
//   - linear light in the input's own gamut, luma range compressed
//     (gpu/colour/luma_range.h), the planes of the grain stage;
//   - linear light in the input's own gamut.
//
// One curve generation and one matrix set on both sides of every L*a*b*
// round trip. Every conversion into L*a*b* and out of it decodes and
// encodes with the 49-case curves (gpu/colour/transfer.h) and converts to
// and from CIE XYZ with the L*a*b* set below, so that whichever kernel
// leaves L*a*b* (back to code values, to linear planes, to compressed
// planes that the expand kernels encode with the 49-case curves) returns
// what the kernel that entered it read.
//
// The L*a*b* set: each option's entry of the Lab matrix set (selector.h),
// except where that entry follows from the 46-case curves (13 and 14 take
// S-Gamut3 for S-Log, 34 a P3 matrix for gamma 2.6) or is missing (46 to
// 48): those take the Mixed entry, the gamut of the 49-case curve (F-Log2
// with Rec.2020, T-Log with E-Gamut, BT.1886 with Rec.709; DCDM's values are
// X, Y, Z, LogC4's AWG4, Film Gen 5's Blackmagic Wide Gamut). Option 9
// (ADX) decodes to ACES AP0, taken as X, Y, Z. The linear working spaces 0,
// 4, 5 and 30 take the published Rec.709, ACES AP0, ACES AP1 and Rec.2020
// matrices, the same literals as the fixed-gamut kernels of those spaces.
//
// Luma range compression and expansion use the gamutLuma rows of the
// option (selector.h: the compress side where the planes are made, the
// expand side where they are encoded) for all 49 options, so that every
// compress kernel is undone by every expand kernel.
#include "device/compat.h"
#include "gpu/colour/cie.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/selector.h"
#include "gpu/colour/transfer.h"

namespace qv::colour {

// The decode of every conversion from code values: the 49-case curves,
// values outside (0, 1] passing the gamma curves unchanged.
inline constexpr unsigned kColourSpaceDecode = kDecode49Guarded;

// The matrix entry of an option in the L*a*b* set, which goes with the
// 49-case curves here: where the 46-case curve of the option is another
// encoding's (13, 14 and 34), so is its Lab entry, and the Mixed entry is
// taken, as it is where the Lab set has none.
__host__ __device__ constexpr GamutMatrix labSetMatrix(int index) {
  const InputEncoding e = inputEncoding(index);
  if (e.curve46.decode != e.curve49.decode || e.gamut.lab == GamutMatrix::None) return e.gamut.mixed;
  return e.gamut.lab;
}

namespace detail {
struct LabSetToXyzOp {
  float3 v;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    return applyForward<labSetMatrix(I)>(v);
  }
};
struct XyzToLabSetOp {
  float3 v;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    return applyInverse<labSetMatrix(I)>(v);
  }
};
}  // namespace detail

// Linear RGB of an option to CIE XYZ with its L*a*b*-set matrix.
__host__ __device__ __forceinline__ float3 labSetToXYZ(float3 rgb, int index) {
  return detail::forInputGamut(index, detail::LabSetToXyzOp{rgb});
}

// CIE XYZ to linear RGB of an option: the inverse of labSetToXYZ.
__host__ __device__ __forceinline__ float3 xyzToLabSet(float3 xyz, int index) {
  return detail::forInputGamut(index, detail::XyzToLabSetOp{xyz});
}

// ---- Into L*a*b* (the first literal set) ----------------------------------

__host__ __device__ __forceinline__ float3 linearToLab(float3 rgb, int index) {
  return xyzToLab(labSetToXYZ(rgb, index), LabLiterals::Exact);
}

__host__ __device__ __forceinline__ float3 codeToLab(float3 code, int index) {
  return linearToLab(transferToLinear<kColourSpaceDecode>(code, index), index);
}

// ---- Out of L*a*b* (the kernel names its literal set) ---------------------

__host__ __device__ __forceinline__ float3 labToLinear(float3 lab, int index, LabLiterals literals) {
  return xyzToLabSet(labToXYZ(lab, literals), index);
}

__host__ __device__ __forceinline__ float3 labToCode(float3 lab, int index, LabLiterals literals) {
  return transferToLogGuarded(labToLinear(lab, index, literals), index);
}

// ---- Luma range compression and expansion ---------------------------------

// These write and read the grain planes: a luma at or below 0 passes
// unchanged both ways (the planes' factors of luma_range.h).

// Linear RGB of an option, compressed with the option's luma.
__host__ __device__ __forceinline__ float3 compressLinear(float3 rgb, int index) {
  return grainPlaneCompress(rgb, dot3(gamutLuma(index, LumaSide::Compress), rgb));
}

// The decode of the planes' way in, undone by expandToCode: the colour-space
// decode (which takes an N-Log code value at or below 0, as the sharpening
// leaves them, through its toe cube with its sign, the inverse of the
// encode's cube root).
__host__ __device__ __forceinline__ float3 codeToExpandable(float3 code, int index) {
  return transferToLinear<kColourSpaceDecode>(code, index);
}

__host__ __device__ __forceinline__ float3 codeToCompressed(float3 code, int index) {
  return compressLinear(codeToExpandable(code, index), index);
}

__host__ __device__ __forceinline__ float3 labToCompressed(float3 lab, int index, LabLiterals literals) {
  return compressLinear(labToLinear(lab, index, literals), index);
}

// Compressed linear RGB of an option, expanded and encoded with its curve
// (no clamps: see transferToLogUnclamped).
__host__ __device__ __forceinline__ float3 expandToCode(float3 rgb, int index) {
  return transferToLogUnclamped(grainPlaneExpand(rgb, dot3(gamutLuma(index, LumaSide::Expand), rgb)), index);
}

// The code expandToCode gives a channel whose light lies below the domain
// of its curve's formula, where the curve holds one code there (a floor):
// Cineon and PLogLin (a logarithm's argument of 1e-8), Protune (the same),
// PQ and HLG (the code of 0; PQ's for every channel of a pixel of no luma)
// and ACEScc (0 at or below 0). Grain in linear light takes dark pixels
// there; such a code is not the pixel's light. NaN for every other curve:
// below its domain it goes on (a linear toe, a logarithm's other side) or
// passes the value unchanged. ACESproxy's lowest code is a code of light
// (all the light up to 2^-9.72), not a floor below the domain.
__host__ __device__ __forceinline__ float expandFloorCode(int index) {
  switch (curveOf(index, Generation::Case49, Direction::Encode)) {
    case Curve::Cineon:
    case Curve::PLogLin:
    case Curve::ACEScc:
    case Curve::Protune:
    case Curve::PQ:
    case Curve::HLG:
      return transferToLogUnclamped(make_float3(-1.0f, -1.0f, -1.0f), index).x;
    default:
      return NAN;
  }
}

}  // namespace qv::colour
