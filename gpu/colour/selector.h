#pragma once
// The colour-space selector: which gamut matrix and which luminance row each
// of the 49 input options (the `InputGamut` option index) takes, and the
// conversions that follow from it.
//
// Three matrix sets:
//   - Lab (Set A): RGB to XYZ with no adaptation, for the conversions to and
//     from CIE L*a*b*; it goes with the 46-case transfer curves, in which
//     options 13 and 14 are S-Log forms (S-Gamut3) and 34 is gamma 2.6 (a P3
//     matrix). It has no entry for 46, 47 and 48; the selector then uses the
//     Mixed entry, so that every option converts and a conversion and its
//     inverse in this set still undo each other.
//   - Mixed (Set B): the Lab entry for the options with the ACES white, the
//     unadapted D65 entry for the others; it goes with the 49-case transfer
//     curves and gives the luminance rows of gamutLuma.
//   - Film (Set C): RGB to D65 XYZ, whites other than D65 adapted by Bradford
//     (inside the literal, or at run time from the constant tables for P3-D60
//     and P3-DCI); used by gamutToAWG4 and awg4ToGamut.
// Option 9 (ADX) decodes to ACES AP0: the Lab and Mixed sets take those values
// as X, Y, Z unchanged; 46 (DCDM) holds X, Y, Z; 47 (LogC4) holds AWG4.
//
// The registry kInputGamutMatrices is the one description of all this; every
// function below reads it at compile time, per option, so each case of the
// selector holds its matrix as literals. Selection compares the option index
// against the middle of the remaining range at each step (a balanced binary
// dispatch over 0..48); indices outside 0..48 take the nearest end's case.
#include "device/compat.h"
#include "gpu/colour/cie.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"
#include "gpu/common/dispatch.h"

namespace qv::colour {

inline constexpr int kInputGamutCount = 49;

enum class MatrixSet : int { Lab, Mixed };

// Which side of a compress/expand pair a luminance row is for (they differ
// only at option 44).
enum class LumaSide : int { Compress, Expand };

// The run-time Bradford step of the Film set.
enum class FilmAdaptation : int { None, P3D60ToD65, P3DciToD65 };

struct InputGamutMatrices {
  GamutMatrix lab;
  GamutMatrix mixed;
  GamutMatrix film;
  FilmAdaptation filmAdaptation;
  float3 lumaCompress;  // gamutLuma, decode (compress) side
  float3 lumaExpand;    // gamutLuma, encode (expand) side
  float3 labLuma;       // the luminance row of the Lab set
};

namespace detail {
using M = GamutMatrix;
// Luma rows that are not the Y row of a listed matrix.
inline constexpr float3 kLumaBt709{0.2126f, 0.7152f, 0.0722f};
inline constexpr float3 kLumaY{0.0f, 1.0f, 0.0f};  // the values are X, Y, Z

// The common case: luma rows are the Y rows of the Mixed and Lab entries.
constexpr InputGamutMatrices entry(M lab, M mixed, M film) {
  return InputGamutMatrices{lab, mixed, film, FilmAdaptation::None, yRow(gamutMatrix(mixed)),
                            yRow(gamutMatrix(mixed)), yRow(gamutMatrix(lab))};
}
constexpr InputGamutMatrices withLuma(InputGamutMatrices e, float3 compress, float3 expand) {
  e.lumaCompress = compress;
  e.lumaExpand = expand;
  return e;
}
constexpr InputGamutMatrices withLabLuma(InputGamutMatrices e, float3 row) {
  e.labLuma = row;
  return e;
}
constexpr InputGamutMatrices withAdaptation(InputGamutMatrices e, FilmAdaptation a) {
  e.filmAdaptation = a;
  return e;
}

// The option labels are in the comments.
inline constexpr InputGamutMatrices kInputGamutTable[kInputGamutCount] = {
    // clang-format off
    /*  0 Linear Rec.709|sRGB     */ entry(M::Rec709Published, M::Rec709, M::Rec709),
    /*  1 Scene Rec.709           */ entry(M::Rec709Published, M::Rec709, M::Rec709),
    /*  2 Cineon                  */ withLabLuma(entry(M::Rec709Published, M::Rec709, M::Rec709), kLumaBt709),
    /*  3 PLogLin                 */ withLabLuma(entry(M::Rec709Published, M::Rec709, M::Rec709), kLumaBt709),
    /*  4 ACES (AP0) Linear       */ entry(M::AcesAp0, M::AcesAp0, M::AcesAp0ToD65),
    /*  5 ACEScg (AP1) Linear     */ entry(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65),
    /*  6 ACEScc (AP1)            */ entry(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65),
    /*  7 ACEScct (AP1)           */ entry(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65),
    /*  8 ACESproxy (AP1)         */ entry(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65),
    /*  9 ADX Log                 */ withLabLuma(withLuma(entry(M::Identity, M::Identity, M::AcesAp0ToD65),
                                         yRow(gamutMatrix(M::AcesAp0)), yRow(gamutMatrix(M::AcesAp0))), kLumaAcesAp0),
    /* 10 Nikon, N-log            */ withLabLuma(entry(M::Rec2020, M::Rec2020, M::Rec2020), kLumaRec2020Short),
    /* 11 ARRI, LogC3             */ entry(M::ArriWideGamut3, M::ArriWideGamut3, M::ArriWideGamut3),
    /* 12 RED, Log3G10 | Log3G12  */ entry(M::RedWideGamutRgb, M::RedWideGamutRgb, M::RedWideGamutRgb),
    /* 13 FujiFilm, F-Log2        */ entry(M::SGamut3, M::Rec2020, M::Rec2020),
    /* 14 Filmlight, T-Log        */ withLuma(entry(M::SGamut3, M::EGamut, M::EGamut),
                                         yRow(gamutMatrix(M::Rec709)), yRow(gamutMatrix(M::Rec709))),
    /* 15 Sony, S-Log3            */ entry(M::SGamut3Cine, M::SGamut3, M::SGamut3),
    /* 16 Sony, S-Log3.Cine       */ entry(M::SGamut3Cine, M::SGamut3Cine, M::SGamut3Cine),
    /* 17 Sony, S-Log3.Venice     */ entry(M::VeniceSGamut3AcesWhite, M::VeniceSGamut3AcesWhite, M::VeniceSGamut3),
    /* 18 Sony, S-Log3.Venice.Cine*/ entry(M::VeniceSGamut3CineAcesWhite, M::VeniceSGamut3CineAcesWhite, M::VeniceSGamut3Cine),
    /* 19 Panasonic, V-Log        */ entry(M::VGamut, M::VGamut, M::VGamut),
    /* 20 Canon, C-Log-D          */ entry(M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight),
    /* 21 Canon, C-Log-T          */ entry(M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten),
    /* 22 Canon, C-Log2-D         */ entry(M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight),
    /* 23 Canon, C-Log2-T         */ entry(M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten),
    /* 24 Canon, C-Log3-D         */ entry(M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight),
    /* 25 Canon, C-Log3-T         */ entry(M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten),
    /* 26 DJI, D-Log              */ entry(M::DGamut, M::DGamut, M::DGamut),
    /* 27 sRGB Display            */ entry(M::Rec709Published, M::Rec709, M::Rec709),
    /* 28 FujiFilm, F-Log         */ withLabLuma(entry(M::Rec2020, M::Rec2020, M::Rec2020), kLumaRec2020Short),
    /* 29 Rec.2020|2100 Scene     */ entry(M::Rec2020, M::Rec2020, M::Rec2020),
    /* 30 Rec.2020|2100 Linear    */ entry(M::Rec2020, M::Rec2020, M::Rec2020),
    /* 31 P3-D60                  */ withAdaptation(entry(M::P3D60, M::P3D60, M::P3D60), FilmAdaptation::P3D60ToD65),
    /* 32 P3-D65                  */ entry(M::P3D65, M::P3D65, M::P3D65),
    /* 33 P3-DCI                  */ withAdaptation(entry(M::P3Dci, M::P3Dci, M::P3Dci), FilmAdaptation::P3DciToD65),
    /* 34 BT.1886                 */ entry(M::P3White3198, M::Rec709, M::Rec709),
    /* 35 REDcolor2, REDlogFilm   */ entry(M::RedColor2AcesWhite, M::RedColor2AcesWhite, M::RedColor2),
    /* 36 REDcolor3, REDlogFilm   */ entry(M::RedColor3AcesWhite, M::RedColor3AcesWhite, M::RedColor3),
    /* 37 REDcolor4, REDlogFilm   */ entry(M::RedColor4AcesWhite, M::RedColor4AcesWhite, M::RedColor4),
    /* 38 DRAGONcolor, REDlogFilm */ entry(M::DragonColorAcesWhite, M::DragonColorAcesWhite, M::DragonColor),
    /* 39 DRAGONcolor2, REDlogFilm*/ entry(M::DragonColor2AcesWhite, M::DragonColor2AcesWhite, M::DragonColor2),
    /* 40 GoPro, Color            */ entry(M::GoProColorAcesWhite, M::Rec709, M::Rec709),
    /* 41 GoPro, Protune Flat     */ entry(M::ProtuneNativeAcesWhite, M::ProtuneNative, M::ProtuneNative),
    /* 42 ST2084 Rec.2100 PQ      */ withLabLuma(withLuma(entry(M::Rec2020, M::Rec2020, M::Rec2020),
                                         kLumaRec2020Short, kLumaRec2020Short), kLumaRec2020Short),
    /* 43 ST2084 P3-D65 PQ        */ withLabLuma(withLuma(entry(M::P3D65, M::P3D65, M::P3D65),
                                         kLumaRec2020Short, kLumaRec2020Short), kLumaRec2020Short),
    /* 44 HLG (Scene)             */ withLabLuma(withLuma(entry(M::Rec2020, M::Rec2020, M::Rec2020),
                                         yRow(gamutMatrix(M::Rec2020)), kLumaRec2020Short), kLumaRec2020Short),
    /* 45 DWG - Intermediate      */ entry(M::DaVinciWideGamut, M::DaVinciWideGamut, M::DaVinciWideGamut),
    /* 46 DCDM                    */ withLabLuma(withLuma(entry(M::None, M::Identity, M::EToD65),
                                         kLumaY, kLumaY), kLumaY),
    /* 47 ARRI, LogC4             */ withLabLuma(entry(M::None, M::ArriWideGamut4, M::Identity),
                                         yRow(gamutMatrix(M::ArriWideGamut4))),
    /* 48 BMD, Film Gen 5         */ withLabLuma(entry(M::None, M::BlackmagicWideGamut, M::BlackmagicWideGamut),
                                         yRow(gamutMatrix(M::BlackmagicWideGamut))),
    // clang-format on
};
}  // namespace detail

// Option index -> matrices and luminance rows (for host code; device code
// reads them at compile time through inputGamutMatrices).
inline constexpr const InputGamutMatrices (&kInputGamutMatrices)[kInputGamutCount] = detail::kInputGamutTable;

__host__ __device__ constexpr InputGamutMatrices inputGamutMatrices(int index) { return detail::kInputGamutTable[index]; }

// The matrix entry an option takes in a set (the Mixed entry where the Lab
// set has none).
__host__ __device__ constexpr GamutMatrix selectedMatrix(int index, MatrixSet set) {
  const InputGamutMatrices e = detail::kInputGamutTable[index];
  if (set == MatrixSet::Mixed || e.lab == GamutMatrix::None) return e.mixed;
  return e.lab;
}

namespace detail {
template <typename Op>
__host__ __device__ __forceinline__ auto forInputGamut(int index, const Op& op) {
  return dispatchIndex<0, kInputGamutCount - 1>(index, op);
}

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
