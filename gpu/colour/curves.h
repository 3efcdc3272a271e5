#pragma once
// Transfer curves: one struct per curve with its constants (both directions
// and the input range of its encode) and its two directions, decode(v) to
// scene-linear light and encode(x) back, without any clamp; the names of the
// curves (Curve); and the fixed ARRI LogC4 pair of the film stages.
//
// Every encode gives a finite code for every finite value: below the domain
// of its formula (a logarithm's argument at or below 0, the root or the power
// of a negative value), where no code decodes, it gives the code of the
// domain's edge: PQ and HLG the code of 0, Cineon, Protune and the two S-Log
// curves the code of a logarithm's argument of kLogFloor (PLogLin floors its
// value there). Within the domain the formula is left as it is.
//
// Code values are normalised (1.0 is the top of the encoding: 10-bit code
// 1023, 12-bit code 4095); linear values are scene-linear, 0.18 mid grey.
// Everything is single precision with the fast arithmetic of
// gpu/common/math.h; the few steps whose constants are double precision say
// so where they happen.
//
// Sources: ITU-R BT.709 and BT.2020, IEC 61966-2-1, SMPTE ST 2084, ITU-R
// BT.2100, the ACES documents S-2014-003 (ACEScc), S-2016-001 (ACEScct),
// S-2013-001 (ACESproxy) and the ADX transform, Kodak Cineon, and the makers'
// log papers (ARRI LogC3 and LogC4, RED Log3G10, Sony S-Log and S-Log3,
// Panasonic V-Log, Canon Log 1/2/3, FUJIFILM F-Log and F-Log2, Nikon N-Log,
// DJI D-Log, FilmLight T-Log, GoPro Protune, DaVinci Intermediate, Blackmagic
// Film Generation 5).
//
// Deliberate departures from the published curves are marked "Differs:".
#include <cstdint>

#include "device/compat.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"
#include "gpu/common/math.h"

namespace qv::colour {

// The curves by name, as the encodings (gpu/colour/encodings.h) select them.
enum class Curve : std::uint8_t {
  Identity, Rec709, Rec2020, Cineon, PLogLin, ACEScc, ACEScct, ACESproxy, ADX, NLog, LogC3, Log3G10,
  SLog, SLogVideo, FLog2, TLog, SLog3, VLog, CanonLog, CanonLog2, CanonLog3, DLog, SRGB, FLog,
  Gamma26, Gamma24, Protune, PQ, HLG, DaVinciIntermediate, DCDM, LogC4, BMDFilm5,
  None,  // not an option index: the value passes unchanged
};

namespace curves {

// The smallest argument the logarithm of an encode takes.
inline constexpr float kLogFloor = 1e-08f;

// Rec.709 camera curve: ITU-R BT.709 / BT.2020 OETF with the BT.2020 12-bit
// constants alpha 1.0993, beta 0.0181.
struct Rec709 {
  static constexpr float kLinearBreak = 0.0181f;
  static constexpr float kCodeBreak = 0.08145f;  // 4.5 * 0.0181
  static constexpr float kSlope = 4.5f;
  static constexpr float kInvSlope = 0.22222222f;
  static constexpr float kAlpha = 1.0993f;
  static constexpr float kInvAlpha = 0.9096698f;
  static constexpr float kOffset = 0.0993f;
  static constexpr float kPower = 0.45f;
  static constexpr float kInvPower = 2.2222223f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, kCodeBreak) ? v * kInvSlope : fastPow((v + kOffset) * kInvAlpha, kInvPower);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return x < kLinearBreak ? kSlope * x : fmadd(kAlpha, fastPow(x, kPower), -kOffset);
  }
};

// Rec.2020 camera curve, encode only (its decode is the Rec.709 curve).
// Differs: the offset is 0.0993, not alpha - 1 = 0.0992968.
struct Rec2020 {
  static constexpr float kLinearBreak = 0.01805397f;
  static constexpr float kAlpha = 1.0992968f;
  __host__ __device__ __forceinline__ static float decode(float v) { return Rec709::decode(v); }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return lessOrNan(x, kLinearBreak) ? Rec709::kSlope * x
                                      : fmadd(kAlpha, fastPow(x, Rec709::kPower), -Rec709::kOffset);
  }
};

// Kodak Cineon: 685 white, 95 black, 300 codes a decade (0.002 density a
// code over a negative gamma of 0.6); black offset 10^((95 - 685) / 300).
struct Cineon {
  static constexpr float kEncodeLo = -0.0056508193f;  // decode of code 0
  static constexpr float kEncodeHi = 13.521694f;      // decode of code 1
  static constexpr float kWhite = 685.0f;
  static constexpr float kCodesPerDecade = 300.0f;
  static constexpr float kInvCodesPerDecade = 0.0033333334f;
  static constexpr float kBlackOffset = 0.010797752f;
  static constexpr float kInvGain = 1.0109156f;  // 1 / (1 - black offset)
  static constexpr double kGainDouble = 0.9892;
  static constexpr double kBlackOffsetDouble = 0.010797752067446709;
  static constexpr double kInv1023Double = 0.0009775171065493646;
  static constexpr float kInv1023 = 0.0009775171f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return (fastExp10(fmadd(1023.0f, v, -kWhite) * kInvCodesPerDecade) - kBlackOffset) * kInvGain;
  }
  // The argument of the logarithm is formed in double precision and rounded
  // to single; the last scale is a double multiplication (doubleScale) or a
  // single one.
  __host__ __device__ __forceinline__ static float encode(float x, bool doubleScale) {
    float a = static_cast<float>(static_cast<double>(x) * kGainDouble + kBlackOffsetDouble);
    if (a < kLogFloor) a = kLogFloor;
    const float code = fmadd(fastLog10(a), kCodesPerDecade, kWhite);
    return doubleScale ? static_cast<float>(static_cast<double>(code) * kInv1023Double) : code * kInv1023;
  }
};

// PLogLin (Josh Pines): mid grey 0.18 at code 445, 300 codes a decade.
struct PLogLin {
  static constexpr float kEncodeLo = 0.0059147878f;
  static constexpr float kEncodeHi = 15.203345f;
  static constexpr float kFloor = 1e-08f;
  static constexpr float kGrey = 0.18f;
  static constexpr float kInvGrey = 5.5555553f;
  static constexpr float kGreyCode = 445.0f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return kGrey * fastExp10(fmadd(1023.0f, v, -kGreyCode) * Cineon::kInvCodesPerDecade);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    x = fmaxf(x, kFloor);
    return fmadd(fastLog10(x * kInvGrey), Cineon::kCodesPerDecade, kGreyCode) * Cineon::kInv1023;
  }
};

// ACEScc (S-2014-003).
// Differs: no upper limit on decode (the published curve stops at 65504),
// and a non-positive encode input is returned unchanged where the published
// curve gives the constant -0.3584475.
struct ACEScc {
  static constexpr float kEncodeLo = -0.3584475f;   // the code of 0
  static constexpr float kEncodeHi = 222.86095f;    // decode of code 1
  static constexpr float kEncodeLo49 = 0.001185f;   // the 49-case input range
  static constexpr float kCodeBreak = -0.30136988f; // (9.72 - 15) / 17.52
  static constexpr float kLinearBreak = 3.0517578e-05f;  // 2^-15
  static constexpr float kToe = 1.5258789e-05f;          // 2^-16
  static constexpr float kScale = 17.52f;
  static constexpr float kInvScale = 0.057077624f;
  static constexpr float kOffset = 9.72f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    const float p = fastExp2(fmadd(kScale, v, -kOffset));
    return greaterOrNan(v, kCodeBreak) ? p : 2.0f * (p - kToe);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    if (lessOrNan(x, kLinearBreak)) {
      if (!(x > 0.0f)) return x;
      return (fastLog2(fmadd(0.5f, x, kToe)) + kOffset) * kInvScale;
    }
    return (fastLog2(x) + kOffset) * kInvScale;
  }
};

// ACEScct (S-2016-001).
struct ACEScct {
  static constexpr float kEncodeLo = -0.006916878f;
  static constexpr float kEncodeHi = 222.86095f;
  static constexpr float kLinearBreak = 0.0078125f;
  static constexpr float kCodeBreak = 0.15525115f;
  static constexpr float kToeSlope = 10.540237f;
  static constexpr float kInvToeSlope = 0.09487452f;
  static constexpr float kToeOffset = 0.07290553f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return v > kCodeBreak ? fastExp2(fmadd(ACEScc::kScale, v, -ACEScc::kOffset)) : (v - kToeOffset) * kInvToeSlope;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return greaterOrNan(x, kLinearBreak) ? (fastLog2(x) + ACEScc::kOffset) * ACEScc::kInvScale
                                         : fmadd(kToeSlope, x, kToeOffset);
  }
};

// ACESproxy, 12-bit (S-2013-001): codes 256 to 3760, 200 codes a stop, mid
// code 1700 at log2 -2.5, every code a whole multiple of 1/4095.
struct ACESproxy {
  static constexpr float kEncodeLo = 0.00048828125f;
  static constexpr float kEncodeHi = 711.6381f;
  static constexpr float kLinearBreak = 0.0011857372f;  // 2^-9.72
  static constexpr float kLowestCode = 0.062515266f;    // 256 / 4095
  static constexpr float kMinCode = 256.0f;
  static constexpr float kMaxCode = 3760.0f;
  static constexpr float kStepsPerStop = 200.0f;
  static constexpr float kInvStepsPerStop = 0.005f;
  static constexpr float kMidCode = 1700.0f;
  static constexpr float kMidLog = -2.5f;
  static constexpr float kInv4095 = 0.00024420026f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return fastExp2(fmadd(fmadd(4095.0f, v, -kMidCode), kInvStepsPerStop, kMidLog));
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    if (x <= kLinearBreak) return kLowestCode;
    const float code = roundHalfAway(fmadd(fastLog2(x) - kMidLog, kStepsPerStop, kMidCode));
    return fminf(fmaxf(code, kMinCode), kMaxCode) * kInv4095;
  }
};

// ADX (Academy Density Exchange), on the R, G, B triple: printing density
// to channel-independent density (CDD_TO_CID), density to relative exposure
// per channel, exposure to ACES (EXP_TO_ACES).
// Differs: the 10-bit code is scaled by 2.048 = 1024 / 500 (not 1023 / 500),
// and the density-to-exposure curve below density 0.6 is the closed form
// below (a linear toe, an exponential and a square-root segment) where the
// ACES transform interpolates a table; above 0.6 it is the published line
// logE = (100 / 55) c - REF_PT.
struct ADX {
  static constexpr float kEncodeLo = -0.026495261f;  // input clamp of some colour-space kernels
  static constexpr float kEncodeHi = 1.1096001f;
  static constexpr float kCodeScale = 2.048f;
  static constexpr float kInvCodeScale = 0.48828125f;
  static constexpr float kCodeOffset = 0.19f;
  // density to exposure, by segment
  static constexpr float kToeSlope = 0.04911331f;
  static constexpr float kToeExposure = 0.00130127f;  // exposure at density 0
  static constexpr float kExpBreak = 0.01f;
  static constexpr float kExpSlope = 37.74261f;
  static constexpr float kExpOffset = 6.644415f;
  static constexpr float kRootBreak = 0.6f;
  static constexpr float kLn10 = 2.302585f;
  static constexpr float kRootSlope = 6.569476f;
  static constexpr float kRootOffset = 0.03258072f;
  static constexpr float kRootExposureOffset = 6.685996f;
  static constexpr float kLineSlope = 4.186518f;   // ln 10 * 100 / 55
  static constexpr float kLineOffset = 4.645361f;  // ln 10 * REF_PT
  static constexpr float kMaxLogExposure = 86.4f;
  // exposure to density, by segment (the inverse of the segments above)
  static constexpr float kInvToeSlope = 20.36108f;
  static constexpr float kExpEnd = 0.001897934f;  // exposure at density 0.01
  static constexpr float kInvExpSlope = 0.026495254f;
  static constexpr float kRootEnd = 0.118428f;    // exposure at density 0.6
  static constexpr float kQuadA = 0.02871031f;
  static constexpr float kQuadB = 0.383914f;
  static constexpr float kQuadC = 1.288383f;
  static constexpr float kInvLineSlope = 0.23886196f;

  __host__ __device__ __forceinline__ static float densityToExposure(float c) {
    if (c < 0.0f) return fmadd(kToeSlope, c, kToeExposure);
    if (c < kExpBreak) return fastExp(fmadd(kExpSlope, c, -kExpOffset));
    if (c < kRootBreak) return fastExp(fmadd(kLn10, exactSqrt(fmadd(kRootSlope, c, -kRootOffset)), -kRootExposureOffset));
    return fastExp(fminf(fmadd(kLineSlope, c, -kLineOffset), kMaxLogExposure));
  }
  __host__ __device__ __forceinline__ static float exposureToDensity(float e) {
    if (e < kToeExposure) return (e - kToeExposure) * kInvToeSlope;
    if (e < kExpEnd) return (fastLn(e) + kExpOffset) * kInvExpSlope;
    if (e < kRootEnd) {
      const float l = fastLn(e);
      return fmadd(l, fmadd(l, kQuadA, kQuadB), kQuadC);
    }
    return (fastLn(e) + kLineOffset) * kInvLineSlope;
  }
  // The tables are applied as a row vector times the table: as column
  // vectors, by the transposed table.
  __host__ __device__ __forceinline__ static Mat3 densityTable() {
    const float* t = QV_COLOUR_TABLE(CDD_TO_CID);
    return Mat3{{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]}};
  }
  __host__ __device__ __forceinline__ static Mat3 exposureTable() {
    const float* t = QV_COLOUR_TABLE(EXP_TO_ACES);
    return Mat3{{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]}};
  }
  __host__ __device__ __forceinline__ static float3 decode(float3 v) {
    const float3 a = make_float3(fmadd(kCodeScale, v.x, -kCodeOffset), fmadd(kCodeScale, v.y, -kCodeOffset),
                                 fmadd(kCodeScale, v.z, -kCodeOffset));
    const float3 c = mul(transpose(densityTable()), a);
    const float3 e = make_float3(densityToExposure(c.x), densityToExposure(c.y), densityToExposure(c.z));
    return mul(transpose(exposureTable()), e);
  }
  // Below density 0 too: the codes under the film base (a scan's shadows)
  // come back as they went in.
  __host__ __device__ __forceinline__ static float encodeCode(float d) { return (d + kCodeOffset) * kInvCodeScale; }
  __host__ __device__ __forceinline__ static float3 encode(float3 x) {
    // the inverses are recomputed from the tables on every call
    const float3 e = mul(transpose(invert3x3(exposureTable())), x);
    const float3 c = make_float3(exposureToDensity(e.x), exposureToDensity(e.y), exposureToDensity(e.z));
    const float3 d = mul(transpose(invert3x3(densityTable())), c);
    return make_float3(encodeCode(d.x), encodeCode(d.y), encodeCode(d.z));
  }
};

// Nikon N-Log: cube-root toe below linear 0.328 (code 452), then 150 codes
// a natural-log unit around code 619.
struct NLog {
  static constexpr float kEncodeLo = 0.003803425f;  // input clamp of some colour-space kernels
  static constexpr float kEncodeHi = 0.9907796f;
  static constexpr float kCodeBreak = 0.44183773f;  // 452 / 1023
  static constexpr float kLinearBreak = 0.328f;
  static constexpr float kCubeScale = 650.0f;
  static constexpr float kInvCubeScale = 0.0015384615f;
  static constexpr float kCubeOffset = 0.0075f;
  static constexpr float kLogScale = 150.0f;
  static constexpr float kInvLogScale = 0.006666667f;
  static constexpr float kLogOffset = 619.0f;
  // The cube is odd, as the encode's cube root: a code below 0 (a resize's
  // ringing below black) decodes to the light whose encode it is, not NaN.
  __host__ __device__ __forceinline__ static float decodeToe(float v) {
    const float a = 1023.0f * v * kInvCubeScale;
    return (a < 0.0f ? -fastPow(-a, 3.0f) : fastPow(a, 3.0f)) - kCubeOffset;
  }
  // The toe of a code at or below 0 with its cube multiplied out, as the
  // 49-case colour-space decode takes it.
  __host__ __device__ __forceinline__ static float decodeToeAtOrBelowZero(float v) {
    const float u = 1023.0f * v * kInvCubeScale;
    return u * u * u - kCubeOffset;
  }
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, kCodeBreak) ? decodeToe(v) : fastExp(fmadd(1023.0f, v, -kLogOffset) * kInvLogScale);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return lessOrNan(x, kLinearBreak) ? kCubeScale * fastCbrt(x + kCubeOffset) * Cineon::kInv1023
                                      : fmadd(kLogScale, fastLn(x), kLogOffset) * Cineon::kInv1023;
  }
};

// ARRI LogC3 at EI 800: cut 0.010591, a 5.555556, b 0.052272, c 0.247190,
// d 0.385537, e 5.367655, f 0.092809. The 46-case encode is the same curve
// written around u = a x + b.
struct LogC3 {
  static constexpr float kEncodeLo = -0.017290419f;
  static constexpr float kEncodeHi = 55.07958f;
  static constexpr float kCut = 0.010591f;
  static constexpr float kA = 5.555556f;
  static constexpr float kB = 0.052272f;
  static constexpr float kC = 0.24719f;
  static constexpr float kD = 0.385537f;
  static constexpr float kE = 5.367655f;
  static constexpr float kF = 0.092809f;
  static constexpr float kCodeBreak = 0.14965783f;  // e * cut + f
  static constexpr float kInvC = 4.045471f;
  static constexpr float kInvA = 0.17999999f;
  static constexpr float kInvE = 0.1863011f;
  // the form around u
  static constexpr float kUA = 5.5555553f;
  static constexpr float kUB = 0.052272275f;
  static constexpr float kUBreak = 0.11111111f;
  static constexpr float kUSlope = 3.9086504f;
  static constexpr float kUOffset = 1.388537f;
  static constexpr float kUC = 0.24718964f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return v > kCodeBreak ? (fastExp10((v - kD) * kInvC) - kB) * kInvA : (v - kF) * kInvE;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return x > kCut ? fmadd(kC, fastLog10(fmadd(kA, x, kB)), kD) : fmadd(kE, x, kF);
  }
  __host__ __device__ __forceinline__ static float encodeAroundU(float x) {
    const float u = fmadd(kUA, x, kUB);
    return fmadd(u > kUBreak ? fastLog10(u) : fmadd(kUSlope, u, -kUOffset), kUC, kD);
  }
};

// RED Log3G10: a 0.224282, b 155.975327, c 0.01, g 15.1927.
struct Log3G10 {
  static constexpr float kEncodeLo = -0.010658211f;
  static constexpr float kEncodeHi = 184.32234f;
  static constexpr float kA = 0.224282f;
  static constexpr float kInvA = 4.4586725f;
  static constexpr float kB = 155.97533f;
  static constexpr float kInvB = 0.0064112702f;
  static constexpr float kC = 0.01f;
  static constexpr float kG = 15.1927f;
  static constexpr float kInvG = 0.06582109f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return v < 0.0f ? fmadd(kInvG, v, -kC) : fmadd(fastExp10(kInvA * v) - 1.0f, kInvB, -kC);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    const float u = x + kC;
    return u < 0.0f ? kG * u : kA * fastLog10(fmadd(kB, u, 1.0f));
  }
};

// Sony S-Log (the original curve, no linear segment).
struct SLog {
  static constexpr float kEncodeLo = -0.0055458145f;
  static constexpr float kEncodeHi = 6.5199914f;
  static constexpr float kSlope = 0.432699f;
  static constexpr float kInvSlope = 2.3110754f;
  static constexpr float kLinOffset = 0.037584f;
  static constexpr float kCodeOffset = 0.616596f;
  static constexpr float kCodeLift = 0.03f;
  static constexpr float kCodeCentre = 0.646596f;  // offset plus lift
  __host__ __device__ __forceinline__ static float decode(float v) {
    return fastExp10((v - kCodeCentre) * kInvSlope) - kLinOffset;
  }
  // Light at and below 0 too (the decode of codes below 0.03), down to the
  // code of a logarithm's argument of kLogFloor.
  __host__ __device__ __forceinline__ static float encode(float x) {
    const float a = x + kLinOffset;
    return fmadd(kSlope, fastLog10(a < kLogFloor ? kLogFloor : a), kCodeOffset) + kCodeLift;
  }
};

// Sony S-Log in the 10-bit video range (codes 64 to 940), its input scaled
// by 1 / 0.9 as Sony's reflectance convention has it.
struct SLogVideo {
  static constexpr float kEncodeLo = -0.014279292f;
  static constexpr float kEncodeHi = 9.737591f;
  static constexpr float kReflectance = 0.9f;
  static constexpr float kInvReflectance = 1.1111112f;
  static constexpr float kCodes8 = 255.75f;     // 1023 / 4
  static constexpr float kBlack8 = 16.0f;
  static constexpr float kRange8 = 219.0f;
  static constexpr float kInvRange8 = 0.00456621f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return (fastExp10(fmadd(fmadd(kCodes8, v, -kBlack8), kInvRange8, -SLog::kCodeCentre) * SLog::kInvSlope) -
            SLog::kLinOffset) * kReflectance;
  }
  // As S-Log's, light at and below 0 too.
  __host__ __device__ __forceinline__ static float encode(float x) {
    const float a = fmadd(kInvReflectance, x, SLog::kLinOffset);
    const float y = fmadd(SLog::kSlope, fastLog10(a < kLogFloor ? kLogFloor : a), SLog::kCodeCentre);
    return fmadd(y, kRange8, kBlack8) * 4.0f * Cineon::kInv1023;
  }
};

// FUJIFILM F-Log and F-Log2 share one shape: a line below a linear cut,
// v = c log10(a x + b) + d above it. The constants of each are in its traits.
template <typename T>
struct FujiLogShape : T {
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, T::kCodeBreak) ? (v - T::kF) * T::kInvE
                                       : fmadd(fastExp10((v - T::kD) * T::kInvC), T::kInvA, -T::kBOverA);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return lessOrNan(x, T::kLinearBreak) ? fmadd(T::kE, x, T::kF)
                                         : fmadd(T::kC, fastLog10(fmadd(T::kA, x, T::kB)), T::kD);
  }
};

// FUJIFILM F-Log2: a 5.555556, b 0.064829, c 0.245281, d 0.384316,
// e 8.799461, f 0.092864, cut1 0.000889, cut2 0.100686685.
// Its encode input range is the decode of codes 0 and 1.
struct FLog2Traits {
  static constexpr float kEncodeLo = -0.010553f;
  static constexpr float kEncodeHi = 58.251f;
  static constexpr float kLinearBreak = 0.000889f;
  static constexpr float kCodeBreak = 0.100686684f;
  static constexpr float kA = 5.555556f;
  static constexpr float kB = 0.064829f;
  static constexpr float kC = 0.245281f;
  static constexpr float kD = 0.384316f;
  static constexpr float kE = 8.799461f;
  static constexpr float kF = 0.092864f;
  static constexpr float kInvC = 4.0769567f;
  static constexpr float kInvA = 0.17999999f;
  static constexpr float kBOverA = 0.0116692195f;
  static constexpr float kInvE = 0.113643326f;
};
using FLog2 = FujiLogShape<FLog2Traits>;

// FilmLight T-Log: o 0.075, A 0.5520127, B 0.09232903, C 0.00570482,
// G 16.184376 (slope of the segment below linear 0).
// Its encode input range is the decode of codes 0 and 1.
struct TLog {
  static constexpr float kEncodeLo = -0.0046340986f;
  static constexpr float kEncodeHi = 128.0f;
  static constexpr float kBlackCode = 0.075f;
  static constexpr float kSlope = 16.184376f;
  static constexpr float kInvSlope = 0.061787985f;
  static constexpr float kA = 0.5520127f;
  static constexpr float kB = 0.09232903f;
  static constexpr float kInvB = 10.83083f;
  static constexpr float kC = 0.00570482f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return v < kBlackCode ? (v - kBlackCode) * kInvSlope : fastExp((v - kA) * kInvB) - kC;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return x < 0.0f ? fmadd(kSlope, x, kBlackCode) : fmadd(kB, fastLn(x + kC), kA);
  }
};

// Sony S-Log3: code 95 at black, 420 at mid grey 0.18, 261.5 codes a decade,
// linear below 0.01125 (code 171.2102946929).
struct SLog3 {
  static constexpr float kEncodeLo = -0.014023696f;
  static constexpr float kEncodeHi = 38.420933f;
  static constexpr float kLinearBreak = 0.01125f;
  static constexpr float kCodeBreak = 0.16736099f;
  static constexpr float kBlack = 95.0f;
  static constexpr float kToeSlope = 6774.2485f;
  static constexpr float kInvToeSlope = 0.00014761786f;
  static constexpr float kGreyCode = 420.0f;
  static constexpr float kCodesPerDecade = 261.5f;
  static constexpr float kInvCodesPerDecade = 0.0038240917f;
  static constexpr float kGreyPlusOffset = 0.19f;
  static constexpr float kInvGreyPlusOffset = 5.263158f;
  static constexpr float kOffset = 0.01f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, kCodeBreak)
               ? fmadd(1023.0f, v, -kBlack) * kInvToeSlope
               : fmadd(fastExp10(fmadd(1023.0f, v, -kGreyCode) * kInvCodesPerDecade), kGreyPlusOffset, -kOffset);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return lessOrNan(x, kLinearBreak)
               ? fmadd(kToeSlope, x, kBlack) * Cineon::kInv1023
               : fmadd(kCodesPerDecade, fastLog10((x + kOffset) * kInvGreyPlusOffset), kGreyCode) * Cineon::kInv1023;
  }
};

// Panasonic V-Log: cut1 0.01, cut2 0.181, b 0.00873, c 0.241514, d 0.598206.
struct VLog {
  static constexpr float kEncodeLo = -0.02232143f;
  static constexpr float kEncodeHi = 46.08553f;
  static constexpr float kLinearBreak = 0.01f;
  static constexpr float kCodeBreak = 0.181f;
  static constexpr float kToeSlope = 5.6f;
  static constexpr float kInvToeSlope = 0.17857143f;
  static constexpr float kToeOffset = 0.125f;
  static constexpr float kB = 0.00873f;
  static constexpr float kC = 0.241514f;
  static constexpr float kInvC = 4.140547f;
  static constexpr float kD = 0.598206f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return v < kCodeBreak ? (v - kToeOffset) * kInvToeSlope : fastExp10((v - kD) * kInvC) - kB;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return x < kLinearBreak ? fmadd(kToeSlope, x, kToeOffset) : fmadd(kC, fastLog10(x + kB), kD);
  }
};

// Canon Log and Canon Log 2 share one odd-symmetric shape around a black
// code: v = sign(x) * slope * log10(scale * |x| + 1) + black, in the video
// range. The constants of each are in its traits.
struct CanonLogTraits {  // Canon Log
  static constexpr float kEncodeLo = -0.087466866f;
  static constexpr float kEncodeHi = 8.295909f;
  static constexpr float kBlack = 0.12512247f;
  static constexpr float kSlope = 0.45310178f;
  static constexpr float kInvSlope = 2.2070096f;
  static constexpr float kScale = 10.1596f;
  static constexpr float kInvScale = 0.09842907f;
};
struct CanonLog2Traits {  // Canon Log 2
  static constexpr float kEncodeLo = -0.016363226f;
  static constexpr float kEncodeHi = 65.81612f;
  static constexpr float kBlack = 0.092864126f;
  static constexpr float kSlope = 0.24136077f;
  static constexpr float kInvSlope = 4.1431756f;
  static constexpr float kScale = 87.09937f;
  static constexpr float kInvScale = 0.011481139f;
};
template <typename T>
struct CanonLogShape : T {
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, T::kBlack) ? -(fastExp10((T::kBlack - v) * T::kInvSlope) - 1.0f) * T::kInvScale
                                   : (fastExp10((v - T::kBlack) * T::kInvSlope) - 1.0f) * T::kInvScale;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    const float s = lessOrNan(x, 0.0f) ? -1.0f : 1.0f;
    return fmadd(s * T::kSlope, fastLog10(fmadd(T::kScale, fabsf(x), 1.0f)), T::kBlack);
  }
};
using CanonLog = CanonLogShape<CanonLogTraits>;
using CanonLog2 = CanonLogShape<CanonLog2Traits>;

// Canon Log 3: a linear segment between linear -0.014 and 0.014, a log
// segment on each side with its own offset.
struct CanonLog3 {
  static constexpr float kEncodeLo = -0.08201482f;
  static constexpr float kEncodeHi = 16.298113f;
  static constexpr float kLinearBreak = 0.014f;
  static constexpr float kLowCodeBreak = 0.09746547f;
  static constexpr float kHighCodeBreak = 0.15277891f;
  static constexpr float kSlope = 0.36726844f;
  static constexpr float kInvSlope = 2.722804f;
  static constexpr float kScale = 14.98325f;
  static constexpr float kInvScale = 0.06674119f;
  static constexpr float kLowOffset = 0.12783901f;
  static constexpr float kHighOffset = 0.12240537f;
  static constexpr float kMidSlope = 1.9754798f;
  static constexpr float kInvMidSlope = 0.50620615f;
  static constexpr float kMidOffset = 0.12512219f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    if (v < kLowCodeBreak) return -(fastExp10((kLowOffset - v) * kInvSlope) - 1.0f) * kInvScale;
    if (greaterOrNan(v, kHighCodeBreak)) return (fastExp10((v - kHighOffset) * kInvSlope) - 1.0f) * kInvScale;
    return (v - kMidOffset) * kInvMidSlope;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    if (x < -kLinearBreak) return fmadd(-kSlope, fastLog10(fmadd(-kScale, x, 1.0f)), kLowOffset);
    if (greaterOrNan(x, kLinearBreak)) return fmadd(kSlope, fastLog10(fmadd(kScale, x, 1.0f)), kHighOffset);
    return fmadd(kMidSlope, x, kMidOffset);
  }
};

// DJI D-Log.
// Differs: the decode's last factor is the Cineon factor 1.0109156, not
// 1 / 0.9892.
struct DLog {
  static constexpr float kEncodeLo = -0.015419087f;
  static constexpr float kEncodeHi = 41.999393f;
  static constexpr float kLinearBreak = 0.0078f;
  static constexpr float kCodeBreak = 0.14f;
  static constexpr float kToeSlope = 6.025f;
  static constexpr float kInvToeSlope = 0.16597511f;
  static constexpr float kToeOffset = 0.0929f;
  static constexpr float kGain = 0.9892f;
  static constexpr float kOffset = 0.0108f;
  static constexpr float kSlope = 0.256663f;
  static constexpr float kCodeOffset = 0.584555f;
  static constexpr float kDecodeSlope = 3.89616f;
  static constexpr float kDecodeOffset = 2.27752f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return v > kCodeBreak ? (fastExp10(fmadd(kDecodeSlope, v, -kDecodeOffset)) - kOffset) * Cineon::kInvGain
                          : (v - kToeOffset) * kInvToeSlope;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return greaterOrNan(x, kLinearBreak) ? fmadd(kSlope, fastLog10(fmadd(kGain, x, kOffset)), kCodeOffset)
                                         : fmadd(kToeSlope, x, kToeOffset);
  }
};

// sRGB (IEC 61966-2-1).
struct SRGB {
  static constexpr float kCodeBreak = 0.04045f;
  static constexpr float kLinearBreak = 0.003130805f;
  static constexpr float kSlope = 12.92f;
  static constexpr float kInvSlope = 0.07739938f;
  static constexpr float kAlpha = 1.055f;
  static constexpr float kInvAlpha = 0.9478673f;
  static constexpr float kOffset = 0.055f;
  static constexpr float kPower = 0.41666666f;
  static constexpr float kInvPower = 2.4f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, kCodeBreak) ? v * kInvSlope : fastPow((v + kOffset) * kInvAlpha, kInvPower);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return x > kLinearBreak ? fmadd(kAlpha, fastPow(x, kPower), -kOffset) : kSlope * x;
  }
};

// FUJIFILM F-Log: a 0.555556, b 0.009468, c 0.344676, d 0.790453,
// e 8.735631, f 0.092864, cut1 0.00089, cut2 0.100537775.
struct FLogTraits {
  static constexpr float kEncodeLo = -0.010630486f;
  static constexpr float kEncodeHi = 13.120008f;
  static constexpr float kLinearBreak = 0.00089f;
  static constexpr float kCodeBreak = 0.10053778f;
  static constexpr float kA = 0.555556f;
  static constexpr float kB = 0.009468f;
  static constexpr float kC = 0.344676f;
  static constexpr float kD = 0.790453f;
  static constexpr float kE = 8.735631f;
  static constexpr float kF = 0.092864f;
  static constexpr float kInvC = 2.9012754f;
  static constexpr float kInvA = 1.7999985f;
  static constexpr float kBOverA = 0.017042387f;
  static constexpr float kInvE = 0.1144737f;
};
using FLog = FujiLogShape<FLogTraits>;

// Pure power curves.
struct Gamma26 {
  static constexpr float kPower = 2.6f;
  static constexpr float kInvPower = 0.3846154f;
  __host__ __device__ __forceinline__ static float decode(float v) { return fastPow(v, kPower); }
  __host__ __device__ __forceinline__ static float encode(float x) { return fastPow(x, kInvPower); }
};
struct Gamma24 {
  __host__ __device__ __forceinline__ static float decode(float v) { return fastPow(v, SRGB::kInvPower); }
  __host__ __device__ __forceinline__ static float encode(float x) { return fastPow(x, SRGB::kPower); }
};

// DCDM: gamma 2.6 with the 52.37 / 48 scale, light relative to the 48 cd/m2
// white: decode 52.37 / 48 v^2.6, encode (48 / 52.37 x)^(1 / 2.6), the
// published (L / 52.37)^(1 / 2.6). The encode scales inside the root, so that
// it is the decode's inverse.
struct DCDM {
  static constexpr float kScale = 1.0910417f;     // 52.37 / 48
  static constexpr float kInvScale = 0.9165553f;  // 48 / 52.37
  __host__ __device__ __forceinline__ static float decode(float v) { return kScale * Gamma26::decode(v); }
  __host__ __device__ __forceinline__ static float encode(float x) { return Gamma26::encode(kInvScale * x); }
};

// GoPro Protune: ln(112 x + 1) / ln 113.
struct Protune {
  static constexpr float kLog2Base = 6.820179f;  // log2 113
  static constexpr float kScale = 112.0f;
  static constexpr float kInvScale = 0.008928572f;
  static constexpr float kInvLnBase = 0.21153331f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return (fastExp2(kLog2Base * v) - 1.0f) * kInvScale;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    const float a = fmadd(x, kScale, 1.0f);
    return fastLn(a < kLogFloor ? kLogFloor : a) * kInvLnBase;
  }
};

// SMPTE ST 2084 (PQ) per channel, in cd/m2, and the system gamma that the
// PQ inputs carry on the triple.
// Differs: the decode ends with the BT.2100 HLG-style system gamma 1.2 at
// 1000 cd/m2 on the Rec.2100 luma, out = 0.001 L (0.001 Y)^(-1/6), and the
// encode starts with its inverse; ST 2084 itself ends at the luminance.
struct PQ {
  static constexpr float kM1 = 0.1593017578125f;
  static constexpr float kInvM1 = 6.277395f;
  static constexpr float kM2 = 78.84375f;
  static constexpr float kInvM2 = 0.012683313f;
  static constexpr float kC1 = 0.8359375f;
  static constexpr float kC2 = 18.8515625f;
  static constexpr float kC3 = 18.6875f;
  static constexpr float kPeak = 10000.0f;
  static constexpr float kInvPeak = 0.0001f;
  static constexpr float kLumaR = 0.2627f;
  static constexpr float kLumaG = 0.678f;
  static constexpr float kLumaB = 0.0593f;
  static constexpr float kReference = 1000.0f;
  static constexpr float kInvReference = 0.001f;
  static constexpr float kGammaLess1 = 0.2f;                // 1.2 - 1
  static constexpr float kInverseGammaExponent = -0.16666667f;  // (1 - 1.2) / 1.2
  __host__ __device__ __forceinline__ static float eotf(float v) {
    const float t = fastPow(v, kInvM2);
    const float n = t - kC1;
    const float p = lessOrNan(n, 0.0f) ? 0.0f : fastDiv(n, fmadd(-kC3, t, kC2));
    return kPeak * fastPow(p, kInvM1);
  }
  // The code of a luminance relative to the 10000 cd/m2 peak.
  __host__ __device__ __forceinline__ static float encodeRelative(float y) {
    const float t = fastPow(y, kM1);
    return fastPow(fastDiv(fmadd(kC2, t, kC1), fmadd(kC3, t, 1.0f)), kM2);
  }
  __host__ __device__ __forceinline__ static float inverseEotf(float luminance) {
    return encodeRelative(luminance * kInvPeak);
  }
  __host__ __device__ __forceinline__ static float luma(float3 c) {
    return fmadd(kLumaB, c.z, fmadd(kLumaG, c.y, kLumaR * c.x));
  }
  // doubleFactor: the factor (0.001 Y)^(-1/6) in double precision.
  __host__ __device__ __forceinline__ static float3 decode(float3 v, bool doubleFactor) {
    const float3 l = make_float3(eotf(v.x), eotf(v.y), eotf(v.z));
    const float y = luma(l);
    if (y == 0.0f) return make_float3(0.0f, 0.0f, 0.0f);
    const float f = doubleFactor
                        ? static_cast<float>(pow(static_cast<double>(kInvReference * y),
                                                 static_cast<double>(kInverseGammaExponent)))
                        : fastPow(kInvReference * y, kInverseGammaExponent);
    return make_float3(kInvReference * l.x * f, kInvReference * l.y * f, kInvReference * l.z * f);
  }
  // A luminance or a channel below 0 counts as 0: black, as the decode
  // gives for a luminance of 0.
  __host__ __device__ __forceinline__ static float3 encode(float3 x) {
    const float g = kReference * fastPow(raiseNegative(luma(x)), kGammaLess1);
    return make_float3(inverseEotf(raiseNegative(x.x) * g), inverseEotf(raiseNegative(x.y) * g),
                       inverseEotf(raiseNegative(x.z) * g));
  }
};

// HLG (ARIB STD-B67 / ITU-R BT.2100): a 0.17883277, b 0.28466892,
// c 0.55991073.
// Differs: the encode takes inputs up to 12 (the published OETF stops at 1).
struct HLG {
  static constexpr float kEncodeLo = 0.0f;
  static constexpr float kEncodeHi = 12.0f;
  static constexpr float kA = 0.17883277f;
  static constexpr float kInvA = 5.5918164f;
  static constexpr float kB = 0.28466892f;
  static constexpr float kC = 0.5599107f;
  static constexpr float kLinearBreak = 0.083333336f;  // 1 / 12
  static constexpr float kCodeBreak = 0.5f;
  static constexpr float kThird = 0.33333334f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return (v >= 0.0f && v <= kCodeBreak) ? v * v * kThird
                                          : (fastExp((v - kC) * kInvA) + kB) * kLinearBreak;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return x > kLinearBreak ? fmadd(kA, fastLn(fmadd(12.0f, x, -kB)), kC) : exactSqrt(3.0f * raiseNegative(x));
  }
};

// DaVinci Intermediate: A 0.0075, B 7, C 0.07329248, M 10.44426855,
// linear cut 0.00262409, log cut 0.02740668.
struct DaVinciIntermediate {
  static constexpr float kEncodeLo = -0.01f;
  static constexpr float kEncodeHi = 100.0f;
  static constexpr float kLinearBreak = 0.00262409f;
  static constexpr float kCodeBreak = 0.02740668f;
  static constexpr float kA = 0.0075f;
  static constexpr float kB = 7.0f;
  static constexpr float kC = 0.07329248f;
  static constexpr float kInvC = 13.643965f;
  static constexpr float kM = 10.444268f;
  static constexpr float kInvM = 0.09574629f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return v > kCodeBreak ? fastExp2(fmadd(kInvC, v, -kB)) - kA : v * kInvM;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return x > kLinearBreak ? (fastLog2(x + kA) + kB) * kC : kM * x;
  }
};

// ARRI LogC4 (EI independent): a = (2^18 - 16) / 117.45, b = (1023 - 95) /
// 1023, c = 95 / 1023, s = 7 ln 2 2^(7 - 14 c / b) / (a b),
// t = (2^(14 (-c / b) + 6) - 64) / a. Linear 469.8 gives a x + 64 = 2^20 and
// so code 1.0.
struct LogC4 {
  static constexpr float kEncodeLo = -0.0181f;
  static constexpr float kEncodeHi = 469.8f;
  static constexpr float kA = 2231.8264f;
  static constexpr float kInvA = 0.00044806354f;
  static constexpr float kBOver14 = 0.06479542f;
  static constexpr float kInvB = 1.1023707f;
  static constexpr float kC = 0.092864126f;
  static constexpr float kT = -0.018056996f;
  static constexpr float kS = 0.11359721f;
  static constexpr float kInvS = 8.803033f;
  __host__ __device__ __forceinline__ static float decodeLog(float v) {
    return (fastExp2(fmadd(14.0f * (v - kC), kInvB, 6.0f)) - 64.0f) * kInvA;
  }
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, 0.0f) ? fmadd(v, kS, kT) : decodeLog(v);
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return lessOrNan(x, kT) ? (x - kT) * kInvS : fmadd(fastLog2(fmadd(kA, x, 64.0f)) - 6.0f, kBOver14, kC);
  }
};

// Blackmagic Film Generation 5: A 0.08692876, B 0.0054940724, C 0.5300133,
// D 8.283606, E 0.09246575, linear cut 0.005.
// Its encode input range starts at the decode of code 0.
struct BMDFilm5 {
  static constexpr float kEncodeLo = -0.0111625f;
  static constexpr float kEncodeHi = 222.86f;
  static constexpr float kLinearBreak = 0.005f;
  static constexpr float kCodeBreak = 0.13388379f;
  static constexpr float kA = 0.08692876f;
  static constexpr float kInvA = 11.503673f;
  static constexpr float kB = 0.0054940726f;
  static constexpr float kC = 0.5300133f;
  static constexpr float kD = 8.283606f;
  static constexpr float kInvD = 0.12072037f;
  static constexpr float kE = 0.09246575f;
  __host__ __device__ __forceinline__ static float decode(float v) {
    return lessOrNan(v, kCodeBreak) ? (v - kE) * kInvD : fastExp((v - kC) * kInvA) - kB;
  }
  __host__ __device__ __forceinline__ static float encode(float x) {
    return lessOrNan(x, kLinearBreak) ? fmadd(kD, x, kE) : fmadd(kA, fastLn(x + kB), kC);
  }
};

}  // namespace curves

// ---------------------------------------------------------------------------
// The fixed LogC4 pair of the film, halation and grain stages. No clamp.
__host__ __device__ __forceinline__ float logC4Encode(float x) { return curves::LogC4::encode(x); }
__host__ __device__ __forceinline__ float logC4Decode(float v) { return curves::LogC4::decode(v); }

}  // namespace qv::colour
