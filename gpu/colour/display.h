// The 15 display encodings of the print output (the `OutputDisplayGamut`
// option index): how CIE XYZ (D65) becomes the display code values of a
// render. The options' rows are those of gpu/colour/encodings.h: the white
// adaptation of each print class, the XYZ-to-display matrix and the curve.
//
// The adaptation depends on where the colour comes from:
//   - PrintFromD55: print profiles 1-5 (the rows' print white);
//   - PrintFromD65: print profiles 6-9, and the display-only path (the rows'
//     display white).
// Every adaptation is a Bradford adaptation rebuilt per call from the xy
// whites of the constant tables (D55 from D55_PRI, D65 from P3D65_PRI, the
// ACES D60 from AP0, D60 from P3D60_PRI, DCI from P3DCI_PRI), except the fixed
// D65-to-D60 literal. The display matrices are literals.
//
// encodeDisplay then maps each encoded value e onto the print's density
// range: out = light + (black - light) / (1 + e), clamped to [0, 1] (NaN
// passes), where light is the printer light and black the print black of the
// channel. In the print stages e first goes through the print filmic,
// (e * pivot)^slope, except where the curve says e carries no light (see
// DisplayCode::filmic); a negative e (ACEScc's codes of the faintest light)
// counts as 0 there, so those pixels print black rather than NaN.
//
// The SDR and HDR variants of options 9-14 encode alike; they differ only in
// the peak luminance that the display adaptation is given.
#include <cstdint>

#include "device/compat.h"
#include "gpu/colour/cie.h"
#include "gpu/colour/curves.h"
#include "gpu/colour/encodings.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"
#include "gpu/common/dispatch.h"
#include "gpu/common/math.h"

namespace qv::colour {

// Where the colour being encoded comes from.
enum class DisplaySource : std::uint8_t {
  PrintFromD55,  // print profiles 1-5
  PrintFromD65,  // print profiles 6-9
  DisplayOnly,   // no print stock: no print filmic, the display-only gamma
};

// The print source of a `PrintProfile` option index (1-9).
__host__ __device__ __forceinline__ DisplaySource printDisplaySource(int printProfile) {
  return printProfile >= 1 && printProfile <= 5 ? DisplaySource::PrintFromD55 : DisplaySource::PrintFromD65;
}

// The matrix of a row for a source: XYZ (D65) to the display's linear RGB,
// row by row. AP1 is the D60 matrix for profiles 1-5, the D65 one otherwise.
__host__ __device__ constexpr Mat3 displayMatrix(DisplayMatrix m, bool fromD55) {
  switch (m) {
    case DisplayMatrix::Rec709:
      return Mat3{{3.24097f, -1.5373832f, -0.49861076f,
                   -0.96924365f, 1.8759675f, 0.04155506f,
                   0.05563008f, -0.20397696f, 1.0569715f}};
    case DisplayMatrix::P3Dci:
      return Mat3{{2.725394f, -1.018003f, -0.4401632f,
                   -0.79516804f, 1.6897321f, 0.02264719f,
                   0.04124189f, -0.08763902f, 1.1009294f}};
    case DisplayMatrix::P3D65:
      return Mat3{{2.493497f, -0.9313836f, -0.40271077f,
                   -0.829489f, 1.7626641f, 0.02362469f,
                   0.03584583f, -0.07617239f, 0.9568845f}};
    case DisplayMatrix::Rec2020:
      return Mat3{{1.7166512f, -0.35567078f, -0.2533663f,
                   -0.6666843f, 1.6164812f, 0.01576855f,
                   0.01763986f, -0.04277061f, 0.94210315f}};
    case DisplayMatrix::DaVinciWideGamut:
      return Mat3{{1.516672f, -0.28147805f, -0.14696363f,
                   -0.4649171f, 1.2514237f, 0.1748846f,
                   0.06484905f, 0.109139346f, 0.76141465f}};
    case DisplayMatrix::Ap1:
      if (fromD55) {  // the middle row is applied in double precision
        return Mat3{{1.6410234f, -0.3248033f, -0.2364247f,
                     -0.66366285f, 1.6153316f, 0.016756348f,
                     0.011721894f, -0.008284442f, 0.98839486f}};
      }
      return Mat3{{1.6605853f, -0.31529596f, -0.24150948f,
                   -0.65992606f, 1.6083938f, 0.017298624f,
                   0.009002574f, -0.003566889f, 0.91364384f}};
  }
  return identityMatrix();
}

// The AP1 (D60) matrix's green row: its Y coefficient is a double literal, so
// the row is summed in double precision.
inline constexpr double kAp1D60GreenY = 1.61533159174563;

// The display's linear RGB of an XYZ colour: the row's white adaptation for
// the source, then its matrix.
template <int Option>
__host__ __device__ __forceinline__ float3 xyzToDisplayLinear(float3 xyz, DisplaySource source) {
  constexpr DisplayWhite whiteFromD55 = displayEncoding(Option).printWhite;
  constexpr DisplayWhite whiteFromD65 = displayEncoding(Option).displayWhite;
  constexpr DisplayMatrix matrix = displayEncoding(Option).matrix;
  const bool fromD55 = source == DisplaySource::PrintFromD55;
  const float* d55 = QV_COLOUR_TABLE(D55_PRI);
  const float* d65 = QV_COLOUR_TABLE(P3D65_PRI);
  switch (fromD55 ? whiteFromD55 : whiteFromD65) {
    case DisplayWhite::None: break;
    case DisplayWhite::D55ToD65: xyz = mul(bradfordAdapt(d55[6], d55[7], d65[6], d65[7]), xyz); break;
    case DisplayWhite::D55ToD60:
      xyz = mul(bradfordAdapt(d55[6], d55[7], QV_COLOUR_TABLE(AP0)[6], QV_COLOUR_TABLE(AP0)[7]), xyz);
      break;
    case DisplayWhite::D55ToDci:
      xyz = mul(bradfordAdapt(d55[6], d55[7], QV_COLOUR_TABLE(P3DCI_PRI)[6], QV_COLOUR_TABLE(P3DCI_PRI)[7]), xyz);
      break;
    case DisplayWhite::D65ToD60Fixed: {
      constexpr Mat3 m = bradfordD65ToAcesMatrix();
      xyz = mul(m, xyz);
      break;
    }
    case DisplayWhite::D65ToD60:
      xyz = mul(bradfordAdapt(d65[6], d65[7], QV_COLOUR_TABLE(P3D60_PRI)[6], QV_COLOUR_TABLE(P3D60_PRI)[7]), xyz);
      break;
  }
  constexpr Mat3 fromD55Matrix = displayMatrix(matrix, true);
  constexpr Mat3 fromD65Matrix = displayMatrix(matrix, false);
  const float3 rgb = mul(fromD55 ? fromD55Matrix : fromD65Matrix, xyz);
  if (matrix == DisplayMatrix::Ap1 && fromD55) {
    const double g = static_cast<double>(fromD55Matrix.m[3] * xyz.x) + kAp1D60GreenY * static_cast<double>(xyz.y) +
                     static_cast<double>(fromD55Matrix.m[5] * xyz.z);
    return float3{rgb.x, static_cast<float>(g), rgb.z};
  }
  return rgb;
}

// One encoded display value, and whether the print filmic applies to it.
struct DisplayCode {
  float e;
  bool filmic;
};

// The gamma exponents: 1 / 2.2 in the print stages, 0.571 display-only, and
// 1 / 2.6.
inline constexpr float kPrintGamma22Exponent = 0.45454547f;
inline constexpr float kDisplayOnlyGammaExponent = 0.571f;
inline constexpr float kGamma26Exponent = 0.3846154f;

__host__ __device__ __forceinline__ DisplayCode encodeGamma(float v, float exponent) {
  if (!(v > 0.0f)) return DisplayCode{0.0f, false};
  return DisplayCode{fastPow(v, exponent), true};
}

// ST 2084 with display-linear 1.0 at 100 nits and the peak (nits) as ceiling.
__host__ __device__ __forceinline__ DisplayCode encodePq(float v, float peakNits) {
  const float y = fminf(fmaxf(0.01f * v, 0.0f), 0.0001f * peakNits);
  return DisplayCode{curves::PQ::encodeRelative(y), true};
}

// HLG with the inverse of the 1000-nit system gamma on the Rec.2100 luma of
// the display light (0.1 v, at most the peak over 1000 nits).
__host__ __device__ __forceinline__ void encodeHlg(float3 v, float peakNits, DisplayCode out[3]) {
  const float ceiling = 0.001f * peakNits;
  const float3 c{fminf(fmaxf(0.1f * v.x, 0.0f), ceiling), fminf(fmaxf(0.1f * v.y, 0.0f), ceiling),
                 fminf(fmaxf(0.1f * v.z, 0.0f), ceiling)};
  const float ys = curves::PQ::luma(c);  // the Rec.2100 luma weights
  if (ys == 0.0f) {
    out[0] = DisplayCode{c.x, false};
    out[1] = DisplayCode{c.y, false};
    out[2] = DisplayCode{c.z, false};
    return;
  }
  const float g = fastPow(ys, -0.16666667f);
  out[0] = DisplayCode{curves::HLG::encode(c.x * g), true};
  out[1] = DisplayCode{curves::HLG::encode(c.y * g), true};
  out[2] = DisplayCode{curves::HLG::encode(c.z * g), true};
}

// The log curves: a code of exactly 0 carries no filmic.
__host__ __device__ __forceinline__ DisplayCode logCode(float e) { return DisplayCode{e, e != 0.0f}; }

__host__ __device__ __forceinline__ DisplayCode encodeLogChannel(float v, DisplayCurve curve) {
  switch (curve) {
    case DisplayCurve::DaVinciIntermediate: return logCode(curves::DaVinciIntermediate::encode(fmaxf(v, 0.0f)));
    case DisplayCurve::ACEScc: return logCode(v > 0.0f ? curves::ACEScc::encode(v) : 0.0f);
    case DisplayCurve::ACEScct: return logCode(curves::ACEScct::encode(fmaxf(v, 0.0f)));
    default: return DisplayCode{v, false};
  }
}

// The three encoded values of a display-linear colour for one option.
template <int Option>
__host__ __device__ __forceinline__ void encodeDisplayCodes(float3 v, DisplaySource source, float peakNits,
                                                             DisplayCode out[3]) {
  constexpr DisplayCurve curve = displayEncoding(Option).curve;
  if constexpr (curve == DisplayCurve::Gamma || curve == DisplayCurve::Gamma26) {
    const float p = curve == DisplayCurve::Gamma26          ? kGamma26Exponent
                    : source == DisplaySource::DisplayOnly ? kDisplayOnlyGammaExponent
                                                           : kPrintGamma22Exponent;
    out[0] = encodeGamma(v.x, p);
    out[1] = encodeGamma(v.y, p);
    out[2] = encodeGamma(v.z, p);
  } else if constexpr (curve == DisplayCurve::PQ) {
    out[0] = encodePq(v.x, peakNits);
    out[1] = encodePq(v.y, peakNits);
    out[2] = encodePq(v.z, peakNits);
  } else if constexpr (curve == DisplayCurve::HLG) {
    encodeHlg(v, peakNits, out);
  } else {
    out[0] = encodeLogChannel(v.x, curve);
    out[1] = encodeLogChannel(v.y, curve);
    out[2] = encodeLogChannel(v.z, curve);
  }
}

// The print's side of the encoding: the values a print projects, from its
// black (e = 0) to its printer light (e infinite).
struct PrintRange {
  float3 black;         // printBlackRed, printBlackGreen, printBlackBlue
  float3 light;         // printerLightRed, printerLightGreen, printerLightBlue
  float filmicPivot;    // printFilmicPivot (print stages only)
  float filmicSlope;    // printFilmicSlope (print stages only)
};

__host__ __device__ __forceinline__ float printChannel(DisplayCode code, bool filmic, float black, float light,
                                                       float pivot, float slope) {
  float e = code.e;
  // A negative code (ACEScc below linear 2^-9.72) carries no light through
  // the filmic: its power of a negative base would be NaN.
  if (filmic && code.filmic) e = e < 0.0f ? 0.0f : fastPow(e * pivot, slope);
  const float out = light + fastDiv(black - light, 1.0f + e);
  return out < 0.0f ? 0.0f : (out > 1.0f ? 1.0f : out);
}

namespace detail {
// The display values of display-linear RGB for option I.
template <int I>
__host__ __device__ __forceinline__ float3 displayValues(float3 v, DisplaySource source, const PrintRange& r,
                                                         float peakNits) {
  DisplayCode e[3];
  encodeDisplayCodes<I>(v, source, peakNits, e);
  const bool filmic = source != DisplaySource::DisplayOnly;
  return float3{printChannel(e[0], filmic, r.black.x, r.light.x, r.filmicPivot, r.filmicSlope),
                printChannel(e[1], filmic, r.black.y, r.light.y, r.filmicPivot, r.filmicSlope),
                printChannel(e[2], filmic, r.black.z, r.light.z, r.filmicPivot, r.filmicSlope)};
}

struct EncodeDisplayOp {
  float3 xyz;
  DisplaySource source;
  const PrintRange* range;
  float peakNits;
  bool fromXyz;  // false: xyz already holds the display-linear RGB
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    return displayValues<I>(fromXyz ? xyzToDisplayLinear<I>(xyz, source) : xyz, source, *range, peakNits);
  }
};

}  // namespace detail

// CIE XYZ (D65) to the three display values in [0, 1] of `OutputDisplayGamut`
// option `option` (0-14; an index outside takes the nearest end's row).
__host__ __device__ __forceinline__ float3 encodeDisplay(float3 xyz, int option, DisplaySource source,
                                                         const PrintRange& range, float peakNits) {
  return dispatchIndex<0, kDisplayGamutCount - 1>(
      option, detail::EncodeDisplayOp{xyz, source, &range, peakNits, true});
}

// The same from the display's linear RGB (the values after the option's
// white adaptation and matrix).
__host__ __device__ __forceinline__ float3 encodeDisplayLinear(float3 rgb, int option, DisplaySource source,
                                                               const PrintRange& range, float peakNits) {
  return dispatchIndex<0, kDisplayGamutCount - 1>(
      option, detail::EncodeDisplayOp{rgb, source, &range, peakNits, false});
}

namespace detail {
struct DisplayLinearOp {
  float3 xyz;
  DisplaySource source;
  template <int I>
  __host__ __device__ __forceinline__ float3 at() const {
    return xyzToDisplayLinear<I>(xyz, source);
  }
};
}  // namespace detail

// The display's linear RGB of option `option` (the step before the curve).
__host__ __device__ __forceinline__ float3 xyzToDisplay(float3 xyz, int option, DisplaySource source) {
  return dispatchIndex<0, kDisplayGamutCount - 1>(option, detail::DisplayLinearOp{xyz, source});
}

}  // namespace qv::colour
