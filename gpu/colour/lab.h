#pragma once
// Fixed-gamut CIE L*a*b*: the conversions of the four linear working spaces
// (input options 0 Rec.709, 4 ACES AP0, 5 ACES AP1, 30 Rec.2020) into
// normalised CIE L*a*b* and back, each bound to its space at compile time.
//
// Each space converts with the matrix of its option in the L*a*b* set
// (gpu/colour/colour_space.h: the published Rec.709, ACES AP0, ACES AP1 and
// Rec.2020 matrices) and the exact inverse of that matrix, both ways, so that
// a frame that enters L*a*b* here comes back unchanged through these kernels
// or through the colour-space kernels of the same option. L*a*b* is
// normalised (L*/100, a*/200 + 0.5, b*/200 + 0.5) to the D65 white X =
// 0.950489, Z = 1.08884 without adaptation (the ACES white is treated as D65),
// with the decimal literal set of gpu/colour/cie.h in both directions.
//
// The luma range compression before the conversion and the expansion after
// it weight R, G, B with the short Rec.709 and Rec.2020 rows and the ACES AP0
// and AP1 rows (gpu/colour/luma_range.h).
#include "device/compat.h"
#include "gpu/colour/cie.h"
#include "gpu/colour/colour_space.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"

namespace qv::colour {

// The input options of the linear working spaces.
inline constexpr int kWorkingRec709 = 0;
inline constexpr int kWorkingAcesAp0 = 4;
inline constexpr int kWorkingAcesAp1 = 5;
inline constexpr int kWorkingRec2020 = 30;

__host__ __device__ constexpr bool isWorkingSpace(int option) {
  return option == kWorkingRec709 || option == kWorkingAcesAp0 || option == kWorkingAcesAp1 ||
         option == kWorkingRec2020;
}

// The luma weights of a working space's range compression and expansion.
template <int Space>
__host__ __device__ constexpr float3 workingSpaceLuma() {
  static_assert(isWorkingSpace(Space), "not a linear working space");
  if constexpr (Space == kWorkingRec709) return kLumaRec709Short;
  if constexpr (Space == kWorkingAcesAp0) return kLumaAcesAp0;
  if constexpr (Space == kWorkingAcesAp1) return kLumaAcesAp1;
  return kLumaRec2020Short;
}

// Linear RGB of a working space to normalised L*a*b*.
template <int Space>
__host__ __device__ __forceinline__ float3 workingSpaceToLab(float3 rgb) {
  static_assert(isWorkingSpace(Space), "not a linear working space");
  constexpr Mat3 toXyz = gamutMatrix(labSetMatrix(Space));
  return xyzToLab(mul(toXyz, rgb), LabLiterals::Decimal);
}

// Normalised L*a*b* to linear RGB of a working space.
template <int Space>
__host__ __device__ __forceinline__ float3 labToWorkingSpace(float3 lab) {
  static_assert(isWorkingSpace(Space), "not a linear working space");
  constexpr Mat3 fromXyz = gamutMatrixInverse(labSetMatrix(Space));
  return mul(fromXyz, labToXYZ(lab, LabLiterals::Decimal));
}

// The same with the space chosen at run time; false (and rgb untouched) for
// an option that is not a linear working space.
__host__ __device__ __forceinline__ bool labToWorkingSpace(float3 lab, int space, float3& rgb) {
  switch (space) {
    case kWorkingRec709: rgb = labToWorkingSpace<kWorkingRec709>(lab); return true;
    case kWorkingAcesAp0: rgb = labToWorkingSpace<kWorkingAcesAp0>(lab); return true;
    case kWorkingAcesAp1: rgb = labToWorkingSpace<kWorkingAcesAp1>(lab); return true;
    case kWorkingRec2020: rgb = labToWorkingSpace<kWorkingRec2020>(lab); return true;
    default: return false;
  }
}

}  // namespace qv::colour
