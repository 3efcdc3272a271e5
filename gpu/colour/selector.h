#pragma once
// The colour-space selector: the conversions each of the 49 input options
// (the `InputGamut` option index) takes, from the gamut of its row of the
// encodings (gpu/colour/encodings.h, where the three matrix sets are
// described).
//
// Every function below reads the row at compile time, per option, so each
// case of the selector holds its matrix as literals. Selection goes through
// forInputGamut (a balanced binary dispatch over 0..48); indices outside
// 0..48 take the nearest end's case.
#include "device/compat.h"
#include "gpu/colour/cie.h"
#include "gpu/colour/encodings.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"

namespace qv::colour {

enum class MatrixSet : int { Lab, Mixed };

// Which side of a compress/expand pair a luminance row is for (they differ
// only at option 44).
enum class LumaSide : int { Compress, Expand };

// The matrix entry an option takes in a set (the Mixed entry where the Lab
// set has none).
__host__ __device__ constexpr GamutMatrix selectedMatrix(int index, MatrixSet set) {
  const InputGamutMatrices e = inputGamutMatrices(index);
  if (set == MatrixSet::Mixed || e.lab == GamutMatrix::None) return e.mixed;
  return e.lab;
}

namespace detail {
template <GamutMatrix E>
__host__ __device__ __forceinline__ float3 applyForward(float3 v) {
  if constexpr (E == GamutMatrix::Identity) {
    return v;
  } else {
    constexpr Mat3 m = gamutMatrix(E);
    return mul(m, v);
  }
}
template <GamutMatrix E>
__host__ __device__ __forceinline__ float3 applyInverse(float3 v) {
  if constexpr (E == GamutMatrix::Identity) {
    return v;
  } else {
    constexpr Mat3 m = gamutMatrixInverse(E);
    return mul(m, v);
  }
}

struct ToXyzOp {
  float3 v;
  MatrixSet set;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    if (set == MatrixSet::Lab) return applyForward<selectedMatrix(I, MatrixSet::Lab)>(v);
    return applyForward<selectedMatrix(I, MatrixSet::Mixed)>(v);
  }
};
struct FromXyzOp {
  float3 v;
  MatrixSet set;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    if (set == MatrixSet::Lab) return applyInverse<selectedMatrix(I, MatrixSet::Lab)>(v);
    return applyInverse<selectedMatrix(I, MatrixSet::Mixed)>(v);
  }
};
struct LumaOp {
  LumaSide side;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    constexpr InputGamutMatrices e = inputGamutMatrices(I);
    return side == LumaSide::Compress ? e.lumaCompress : e.lumaExpand;
  }
};
struct LabLumaOp {
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    constexpr InputGamutMatrices e = inputGamutMatrices(I);
    return e.labLuma;
  }
};

// The run-time Bradford step of P3-D60 and P3-DCI, from the constant tables.
template <FilmAdaptation A>
__host__ __device__ __forceinline__ float3 adaptToD65(float3 xyz) {
  if constexpr (A == FilmAdaptation::None) {
    return xyz;
  } else {
    constexpr bool d60 = A == FilmAdaptation::P3D60ToD65;
    const float xs = d60 ? QV_COLOUR_TABLE(P3D60_PRI)[6] : QV_COLOUR_TABLE(P3DCI_PRI)[6];
    const float ys = d60 ? QV_COLOUR_TABLE(P3D60_PRI)[7] : QV_COLOUR_TABLE(P3DCI_PRI)[7];
    return mul(bradfordAdapt(xs, ys, QV_COLOUR_TABLE(P3D65_PRI)[6], QV_COLOUR_TABLE(P3D65_PRI)[7]), xyz);
  }
}

struct ToAwg4Op {
  float3 v;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    constexpr InputGamutMatrices e = inputGamutMatrices(I);
    if constexpr (e.film == GamutMatrix::Identity) {
      return v;
    } else {
      constexpr Mat3 toAwg4 = xyzToAwg4Matrix();
      return mul(toAwg4, adaptToD65<e.filmAdaptation>(applyForward<e.film>(v)));
    }
  }
};
struct FromAwg4Op {
  float3 v;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    constexpr InputGamutMatrices e = inputGamutMatrices(I);
    if constexpr (e.film == GamutMatrix::Identity) {
      return v;
    } else {
      constexpr Mat3 toXyz = awg4ToXyzMatrix();
      const float3 xyz = mul(toXyz, v);
      if constexpr (e.filmAdaptation == FilmAdaptation::P3D60ToD65) {
        constexpr Mat3 m = p3D60AdaptedInverseMatrix();
        return mul(m, xyz);
      } else if constexpr (e.filmAdaptation == FilmAdaptation::P3DciToD65) {
        constexpr Mat3 m = p3DciAdaptedInverseMatrix();
        return mul(m, xyz);
      } else {
        return applyInverse<e.film>(xyz);
      }
    }
  }
};
}  // namespace detail

// Linear RGB of an option to CIE XYZ, with the option's entry of a set
// (option 9: the ACES values are X, Y, Z).
__host__ __device__ __forceinline__ float3 gamutToXYZ(float3 rgb, int index, MatrixSet set = MatrixSet::Lab) {
  return detail::forInputGamut(index, detail::ToXyzOp{rgb, set});
}

// CIE XYZ to linear RGB of an option: the inverse of gamutToXYZ in the same
// set (option 9 gives the ACES values, 46 X, Y, Z, 47 AWG4).
__host__ __device__ __forceinline__ float3 xyzToGamut(float3 xyz, int index, MatrixSet set) {
  return detail::forInputGamut(index, detail::FromXyzOp{xyz, set});
}

// The luminance row (wR, wG, wB) of an option, for lumaRangeCompress and
// lumaRangeExpand on the option's own linear values.
__host__ __device__ __forceinline__ float3 gamutLuma(int index, LumaSide side = LumaSide::Compress) {
  return detail::forInputGamut(index, detail::LumaOp{side});
}

// The luminance row of the Lab set of an option.
__host__ __device__ __forceinline__ float3 labLuma(int index) {
  return detail::forInputGamut(index, detail::LabLumaOp{});
}

// Decoded linear RGB of an option to ARRI Wide Gamut 4 linear (D65).
__host__ __device__ __forceinline__ float3 gamutToAWG4(float3 rgb, int index) {
  return detail::forInputGamut(index, detail::ToAwg4Op{rgb});
}

// ARRI Wide Gamut 4 linear to the linear RGB of an option, ready for its
// encode: the inverse of gamutToAWG4 (for 46 the XYZ are adapted back to the
// equal-energy white, for 47 the AWG4 values pass unchanged).
__host__ __device__ __forceinline__ float3 awg4ToGamut(float3 awg4, int index) {
  return detail::forInputGamut(index, detail::FromAwg4Op{awg4});
}

}  // namespace qv::colour
