#pragma once
// The encodings the effect reads and writes, one row per option:
//   - kInputEncodings: the 49 options of the InputGamut choice, by option
//     index. Each row holds the option's label, the transfer curve it
//     selects (per generation of the transfer forms, both directions), its
//     gamut (matrices of the three sets and luminance rows, read by the
//     selector), its class for exposure and for the print stage, and the
//     code value of 18% grey in it;
//   - kDisplayEncodings: the 15 options of the OutputDisplayGamut choice:
//     label, dynamic range, the white adaptation of each print class, the
//     XYZ-to-display matrix and the display curve.
// The rows are checked against the option labels of the parameter schema
// in both directions (count and order). Every user reads these rows; none
// repeats them in a switch.
//
// Gamut matrix sets (see gpu/colour/selector.h for the conversions):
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
// Device code reads a row at compile time (inputEncoding(I) in a constant
// expression) through forInputGamut, which turns a run-time option index
// into a compile-time one.
#include <cstdint>

#include "device/compat.h"
#include "gpu/colour/curves.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"
#include "gpu/common/dispatch.h"

namespace qv::colour {

inline constexpr int kInputGamutCount = 49;
inline constexpr int kDisplayGamutCount = 15;

// ------------------------------------------------------------ input options

// How exposure is applied to an input: a gain in linear light, a gain in a
// gamma encoding, an offset of log code values.
enum class InputClass : std::uint8_t { Linear, Gamma, Log };

// Display-referred inputs are not sent through a print stage.
enum class Referred : std::uint8_t { Scene, Display };

// The curve of each direction.
struct CurvePair {
  Curve decode;
  Curve encode;
};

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

struct InputEncoding {
  const char* label;     // the option's label
  CurvePair curve46;     // in the 46-case forms
  CurvePair curve49;     // in the 49-case forms
  InputGamutMatrices gamut;
  InputClass inputClass;
  Referred referred;
  double greyCode;  // the code value of 18% grey
};

namespace detail {
using M = GamutMatrix;
using C = Curve;
inline constexpr InputClass kLin = InputClass::Linear;
inline constexpr InputClass kGam = InputClass::Gamma;
inline constexpr InputClass kLog = InputClass::Log;
inline constexpr Referred kScene = Referred::Scene;
inline constexpr Referred kDisplay = Referred::Display;

// Luma rows that are not the Y row of a listed matrix.
inline constexpr float3 kLumaBt709{0.2126f, 0.7152f, 0.0722f};
inline constexpr float3 kLumaY{0.0f, 1.0f, 0.0f};  // the values are X, Y, Z

// The common gamut: luma rows are the Y rows of the Mixed and Lab entries.
constexpr InputGamutMatrices gamut(M lab, M mixed, M film) {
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

// A row whose curve is the same in both generations and directions.
constexpr InputEncoding input(const char* label, C curve, InputGamutMatrices g, InputClass c, Referred r,
                              double grey) {
  return InputEncoding{label, {curve, curve}, {curve, curve}, g, c, r, grey};
}
// The 46-case forms take another curve (both directions).
constexpr InputEncoding in46(InputEncoding e, C curve) {
  e.curve46 = {curve, curve};
  return e;
}
// Both generations encode with another curve.
constexpr InputEncoding encodedWith(InputEncoding e, C curve) {
  e.curve46.encode = curve;
  e.curve49.encode = curve;
  return e;
}

// Grey code values are exact decimal constants; the 1024ths are the 10-bit
// code values of the log encodings that publish grey that way (470, 445,
// 420, 433, 408).
inline constexpr InputEncoding kInputTable[kInputGamutCount] = {
    // clang-format off
    input("Linear Rec.709|sRGB", C::Identity, gamut(M::Rec709Published, M::Rec709, M::Rec709), kLin, kScene, 0.18),
    input("Scene Rec.709", C::Rec709, gamut(M::Rec709Published, M::Rec709, M::Rec709), kGam, kDisplay, 0.405),
    input("Cineon", C::Cineon,
          withLabLuma(gamut(M::Rec709Published, M::Rec709, M::Rec709), kLumaBt709), kLog, kScene, 0.458984375),
    input("PLogLin", C::PLogLin,
          withLabLuma(gamut(M::Rec709Published, M::Rec709, M::Rec709), kLumaBt709), kLog, kScene, 0.4345703125),
    input("ACES (AP0) Linear", C::Identity, gamut(M::AcesAp0, M::AcesAp0, M::AcesAp0ToD65), kLin, kScene, 0.18),
    input("ACEScg (AP1) Linear", C::Identity, gamut(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65), kLin, kScene, 0.18),
    input("ACEScc (AP1)", C::ACEScc, gamut(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65), kLog, kScene, 0.414),
    input("ACEScct (AP1)", C::ACEScct, gamut(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65), kLog, kScene, 0.414),
    input("ACESproxy (AP1)", C::ACESproxy, gamut(M::AcesAp1, M::AcesAp1, M::AcesAp1ToD65), kLog, kDisplay, 0.414),
    input("ADX Log", C::ADX,
          withLabLuma(withLuma(gamut(M::Identity, M::Identity, M::AcesAp0ToD65),
                               yRow(gamutMatrix(M::AcesAp0)), yRow(gamutMatrix(M::AcesAp0))), kLumaAcesAp0),
          kLog, kScene, 0.458984375),
    input("Nikon, N-log", C::NLog,
          withLabLuma(gamut(M::Rec2020, M::Rec2020, M::Rec2020), kLumaRec2020Short), kLog, kScene, 0.352),
    input("ARRI, LogC3", C::LogC3, gamut(M::ArriWideGamut3, M::ArriWideGamut3, M::ArriWideGamut3), kLog, kScene, 0.391),
    input("RED, Log3G10 | Log3G12", C::Log3G10, gamut(M::RedWideGamutRgb, M::RedWideGamutRgb, M::RedWideGamutRgb),
          kLog, kScene, 0.33333),
    in46(input("FujiFilm, F-Log2", C::FLog2, gamut(M::SGamut3, M::Rec2020, M::Rec2020), kLog, kScene, 0.377),
         C::SLog),
    in46(input("Filmlight, T-Log", C::TLog,
               withLuma(gamut(M::SGamut3, M::EGamut, M::EGamut), yRow(gamutMatrix(M::Rec709)),
                        yRow(gamutMatrix(M::Rec709))),
               kLog, kScene, 0.323),
         C::SLogVideo),
    input("Sony, S-Log3", C::SLog3, gamut(M::SGamut3Cine, M::SGamut3, M::SGamut3), kLog, kScene, 0.406),
    input("Sony, S-Log3.Cine", C::SLog3, gamut(M::SGamut3Cine, M::SGamut3Cine, M::SGamut3Cine), kLog, kScene,
          0.41015625),
    input("Sony, S-Log3.Venice", C::SLog3,
          gamut(M::VeniceSGamut3AcesWhite, M::VeniceSGamut3AcesWhite, M::VeniceSGamut3), kLog, kScene, 0.41015625),
    input("Sony, S-Log3.Venice.Cine", C::SLog3,
          gamut(M::VeniceSGamut3CineAcesWhite, M::VeniceSGamut3CineAcesWhite, M::VeniceSGamut3Cine), kLog, kScene,
          0.41015625),
    input("Panasonic, V-Log", C::VLog, gamut(M::VGamut, M::VGamut, M::VGamut), kLog, kScene, 0.4228515625),
    input("Canon, C-Log-D", C::CanonLog,
          gamut(M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight), kLog,
          kScene, 0.343),
    input("Canon, C-Log-T", C::CanonLog,
          gamut(M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten), kLog,
          kScene, 0.343),
    input("Canon, C-Log2-D", C::CanonLog2,
          gamut(M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight), kLog,
          kScene, 0.398),
    input("Canon, C-Log2-T", C::CanonLog2,
          gamut(M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten), kLog,
          kScene, 0.398),
    input("Canon, C-Log3-D", C::CanonLog3,
          gamut(M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylightAcesWhite, M::CinemaGamutDaylight), kLog,
          kScene, 0.343),
    input("Canon, C-Log3-T", C::CanonLog3,
          gamut(M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungstenAcesWhite, M::CinemaGamutTungsten), kLog,
          kScene, 0.343),
    input("DJI, D-Log", C::DLog, gamut(M::DGamut, M::DGamut, M::DGamut), kLog, kScene, 0.3984375),
    input("sRGB Display", C::SRGB, gamut(M::Rec709Published, M::Rec709, M::Rec709), kGam, kDisplay, 0.466),
    input("FujiFilm, F-Log", C::FLog,
          withLabLuma(gamut(M::Rec2020, M::Rec2020, M::Rec2020), kLumaRec2020Short), kLog, kScene, 0.458984375),
    encodedWith(input("Rec.2020|2100 Scene", C::Rec709, gamut(M::Rec2020, M::Rec2020, M::Rec2020), kGam, kDisplay,
                      0.405),
                C::Rec2020),
    input("Rec.2020|2100 Linear", C::Identity, gamut(M::Rec2020, M::Rec2020, M::Rec2020), kLin, kScene, 0.18),
    input("P3-D60", C::Gamma26, withAdaptation(gamut(M::P3D60, M::P3D60, M::P3D60), FilmAdaptation::P3D60ToD65),
          kGam, kDisplay, 0.531),
    input("P3-D65", C::SRGB, gamut(M::P3D65, M::P3D65, M::P3D65), kGam, kDisplay, 0.531),
    input("P3-DCI", C::Gamma26, withAdaptation(gamut(M::P3Dci, M::P3Dci, M::P3Dci), FilmAdaptation::P3DciToD65),
          kGam, kDisplay, 0.531),
    in46(input("BT.1886", C::Gamma24, gamut(M::P3White3198, M::Rec709, M::Rec709), kGam, kDisplay, 0.499),
         C::Gamma26),
    input("REDcolor2, REDlogFilm", C::Cineon, gamut(M::RedColor2AcesWhite, M::RedColor2AcesWhite, M::RedColor2),
          kLog, kScene, 0.458984375),
    input("REDcolor3, REDlogFilm", C::Cineon, gamut(M::RedColor3AcesWhite, M::RedColor3AcesWhite, M::RedColor3),
          kLog, kScene, 0.458984375),
    input("REDcolor4, REDlogFilm", C::Cineon, gamut(M::RedColor4AcesWhite, M::RedColor4AcesWhite, M::RedColor4),
          kLog, kScene, 0.458984375),
    input("DRAGONcolor, REDlogFilm", C::Cineon,
          gamut(M::DragonColorAcesWhite, M::DragonColorAcesWhite, M::DragonColor), kLog, kScene, 0.458984375),
    input("DRAGONcolor2, REDlogFilm", C::Cineon,
          gamut(M::DragonColor2AcesWhite, M::DragonColor2AcesWhite, M::DragonColor2), kLog, kScene, 0.458984375),
    input("GoPro, Color", C::Protune, gamut(M::GoProColorAcesWhite, M::Rec709, M::Rec709), kLog, kScene, 0.68),
    input("GoPro, Protune Flat", C::Protune, gamut(M::ProtuneNativeAcesWhite, M::ProtuneNative, M::ProtuneNative),
          kLog, kScene, 0.68),
    input("ST2084 Rec.2100 PQ", C::PQ,
          withLabLuma(withLuma(gamut(M::Rec2020, M::Rec2020, M::Rec2020), kLumaRec2020Short, kLumaRec2020Short),
                      kLumaRec2020Short),
          kLog, kDisplay, 0.378),
    input("ST2084 P3-D65 PQ", C::PQ,
          withLabLuma(withLuma(gamut(M::P3D65, M::P3D65, M::P3D65), kLumaRec2020Short, kLumaRec2020Short),
                      kLumaRec2020Short),
          kLog, kDisplay, 0.378),
    input("HLG (Scene)", C::HLG,
          withLabLuma(withLuma(gamut(M::Rec2020, M::Rec2020, M::Rec2020), yRow(gamutMatrix(M::Rec2020)),
                               kLumaRec2020Short),
                      kLumaRec2020Short),
          kLog, kDisplay, 0.212),
    input("DWG - Intermediate", C::DaVinciIntermediate,
          gamut(M::DaVinciWideGamut, M::DaVinciWideGamut, M::DaVinciWideGamut), kLog, kScene, 0.336043),
    input("DCDM", C::DCDM, withLabLuma(withLuma(gamut(M::None, M::Identity, M::EToD65), kLumaY, kLumaY), kLumaY),
          kGam, kDisplay, 0.531),
    input("ARRI, LogC4", C::LogC4,
          withLabLuma(gamut(M::None, M::ArriWideGamut4, M::Identity), yRow(gamutMatrix(M::ArriWideGamut4))), kLog,
          kScene, 0.2784),
    input("BMD, Film Gen 5", C::BMDFilm5,
          withLabLuma(gamut(M::None, M::BlackmagicWideGamut, M::BlackmagicWideGamut),
                      yRow(gamutMatrix(M::BlackmagicWideGamut))),
          kLog, kScene, 0.3835616438356165),
    // clang-format on
};
}  // namespace detail

// The rows by option index (host code; device code reads inputEncoding(I) at
// compile time).
inline constexpr const InputEncoding (&kInputEncodings)[kInputGamutCount] = detail::kInputTable;

__host__ __device__ constexpr InputEncoding inputEncoding(int index) { return detail::kInputTable[index]; }
__host__ __device__ constexpr InputGamutMatrices inputGamutMatrices(int index) {
  return detail::kInputTable[index].gamut;
}

// The class of an option; an index outside the options is a log encoding.
constexpr InputClass inputClassOf(int index) {
  return index >= 0 && index < kInputGamutCount ? detail::kInputTable[index].inputClass : InputClass::Log;
}

// The linear inputs are the pipelines' working spaces (Rec.709, ACES AP0,
// ACES AP1, Rec.2020 in option order), each served by its member of a kernel
// family: the position of an option among the linear rows, -1 for an option
// that is not linear.
inline constexpr int kWorkingSpaceCount = 4;
constexpr int workingSpaceOf(int index) {
  if (inputClassOf(index) != InputClass::Linear) return -1;
  int position = 0;
  for (int i = 0; i < index; ++i) position += detail::kInputTable[i].inputClass == InputClass::Linear ? 1 : 0;
  return position;
}

namespace detail {
// A run-time option index to a compile-time one (gpu/common/dispatch.h).
template <typename Op>
__host__ __device__ __forceinline__ auto forInputGamut(int index, const Op& op) {
  return dispatchIndex<0, kInputGamutCount - 1>(index, op);
}
}  // namespace detail

// ---------------------------------------------------------- display options

// SDR options display 100 nits; the peak brightness of HDR options is the
// user's.
enum class DisplayRange : std::uint8_t { Sdr, Hdr };

// A Bradford adaptation of the display encode, between whites taken from the
// constant tables (D55 from D55_PRI, D65 from P3D65_PRI, D60 from AP0 or
// P3D60_PRI, DCI from P3DCI_PRI), or the fixed literal D65-to-D60 matrix.
enum class DisplayWhite : std::uint8_t {
  None,
  D55ToD65,
  D55ToD60,      // to the AP0 white
  D55ToDci,
  D65ToD60,      // P3D65 white to P3D60 white
  D65ToD60Fixed  // the literal Bradford matrix
};

// The XYZ-to-display matrix. Ap1 is the D60 matrix for print stocks of D65
// (print class A) and the D65 matrix otherwise.
enum class DisplayMatrix : std::uint8_t { Rec709, P3Dci, P3D65, Rec2020, DaVinciWideGamut, Ap1 };

// The display encoding of a display-linear value. Gamma: exponent 1 / 2.2
// in the print kernels, 0.571 in the display-only kernel; Gamma26: 1 / 2.6.
enum class DisplayCurve : std::uint8_t { Gamma, Gamma26, PQ, HLG, DaVinciIntermediate, ACEScc, ACEScct };

struct DisplayEncoding {
  const char* label;
  DisplayRange range;
  DisplayWhite printWhite;    // print class A: print stocks of D65 (PrintProfile 1-5)
  DisplayWhite displayWhite;  // print class B (PrintProfile 6-9) and the display-only encode
  DisplayMatrix matrix;
  DisplayCurve curve;
};

namespace detail {
using W = DisplayWhite;
using DM = DisplayMatrix;
using DC = DisplayCurve;
inline constexpr DisplayRange kSdr = DisplayRange::Sdr;
inline constexpr DisplayRange kHdr = DisplayRange::Hdr;

inline constexpr DisplayEncoding kDisplayTable[kDisplayGamutCount] = {
    // clang-format off
    {"Rec.709 Gamma 2.4",         kSdr, W::D55ToD65, W::None,          DM::Rec709,           DC::Gamma},
    {"Rec.709 Gamma 2.4 D60 Sim", kSdr, W::D55ToD60, W::D65ToD60Fixed, DM::Rec709,           DC::Gamma},
    {"P3-DCI D60 Sim",            kSdr, W::D55ToDci, W::D65ToD60,      DM::P3Dci,            DC::Gamma26},
    {"P3-D65",                    kSdr, W::D55ToD65, W::None,          DM::P3D65,            DC::Gamma26},
    {"P3-D65 D60 Sim",            kSdr, W::D55ToD60, W::D65ToD60,      DM::P3D65,            DC::Gamma26},
    {"Rec.2020",                  kSdr, W::D55ToD65, W::None,          DM::Rec2020,          DC::Gamma},
    {"Rec.2020 PQ",               kHdr, W::D55ToD65, W::None,          DM::Rec2020,          DC::PQ},
    {"P3-D65 PQ",                 kHdr, W::D55ToD65, W::None,          DM::P3D65,            DC::PQ},
    {"Rec.2020 HLG",              kHdr, W::D55ToD65, W::None,          DM::Rec2020,          DC::HLG},
    {"RCM SDR",                   kSdr, W::D55ToD65, W::None,          DM::DaVinciWideGamut, DC::DaVinciIntermediate},
    {"RCM HDR",                   kHdr, W::D55ToD65, W::None,          DM::DaVinciWideGamut, DC::DaVinciIntermediate},
    {"ACEScc SDR",                kSdr, W::D55ToD60, W::None,          DM::Ap1,              DC::ACEScc},
    {"ACEScc HDR",                kHdr, W::D55ToD60, W::None,          DM::Ap1,              DC::ACEScc},
    {"ACEScct SDR",               kSdr, W::D55ToD60, W::None,          DM::Ap1,              DC::ACEScct},
    {"ACEScct HDR",               kHdr, W::D55ToD60, W::None,          DM::Ap1,              DC::ACEScct},
    // clang-format on
};
}  // namespace detail

// The rows by option index (host code; device code reads displayEncoding(I)
// at compile time).
inline constexpr const DisplayEncoding (&kDisplayEncodings)[kDisplayGamutCount] = detail::kDisplayTable;

__host__ __device__ constexpr DisplayEncoding displayEncoding(int index) { return detail::kDisplayTable[index]; }

}  // namespace qv::colour
