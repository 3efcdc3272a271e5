#pragma once
// The print stage's own maths: the display adaptation that sets the print's
// scene-linear colour on the display's luminance range, and the print gamma
// on LogC4 codes. The display encodings that follow are
// gpu/colour/display.h; the cast, corrector, saturation, tone curve and
// bleach overlay are the film model's (model.h, corrector.h).
//
// Print kernels (print.cu), in order:
//   film_print_cuda_out_pfe, _hue_chr_vib_pfe: castAndTint -> corrector ->
//     awg4Saturation (unless exactly 1) -> displayAdaptation -> [lmsToAwg4
//     matrix, clamp at 0, logC4Encode, printGamma, filmToneCurve,
//     logC4DecodeClamped, AWG4 to XYZ | lmsToXyz] -> encodeDisplay;
//   film_print_cuda_out_bleach_pfe: castAndTint -> corrector -> saturation
//     -> [tone curve] -> labBleachOverlay -> logC4Decode ->
//     displayAdaptation -> lmsToXyz -> encodeDisplay (no print gamma);
//   film_print_cuda_out_pfe_display: displayAdaptation with the black toe ->
//     lmsToXyz -> encodeDisplay without the print filmic.
//
// Arithmetic: the fast single-precision forms of gpu/common/math.h; every
// power is 2^(p log2 x).
#include <cstdint>

#include "device/compat.h"
#include "gpu/colour/display.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/transfer.h"
#include "gpu/common/math.h"
#include "gpu/film/corrector.h"
#include "gpu/film/model.h"

namespace qv::film {

// The print gamma of one channel's LogC4 code c: c^g n when the channel's
// flag is set (n = p / p^g keeps the pivot code p where it is), else c.
__host__ __device__ __forceinline__ float printGamma(float c, float g, float n, bool active) {
  return active ? fastExp2(fastLog2(c) * g) * n : c;
}

// What the display adaptation takes from the display's peak n alone: the
// response's white w, half-point s and exponent e, and the bound of the
// chroma factor. Worked out once per frame for the kernels.
struct DisplayResponse {
  float white, half, exponent, chromaBound;
};

__host__ __device__ __forceinline__ DisplayResponse displayResponse(float n) {
  const float w = 0.01f * n * (fastPow(4.4e-05f * n, 0.8534f) + 1.033f);
  const float s = fastDiv(w, fmadd(0.0153f, fastPow(n, 0.5224f), 1.1656f));
  const float e = fmadd(26.5f, fastPow(n, -1.1f), 1.18f);
  return DisplayResponse{w, s, e, fmaxf(1.0f, fmadd(-0.00025f, n, 1.125f))};
}

// The display adaptation of an AWG4 linear colour for a display whose peak is
// n nits (its response r): a luminance response F of the colour's cone-space
// intensity q, with a chroma factor k that pulls the cones toward q as the
// light rises. Returns unscaled LMS (ready for lmsToXyz or the lmsToAwg4
// matrix). The black toe (display-only path) bends F near black:
// F^2 / (F + 0.01).
__host__ __device__ __forceinline__ float3 displayAdaptation(float3 awg4, const DisplayResponse& r, bool blackToe) {
  const float3 lms = awg4ToLms(awg4);
  const float L = fmaxf(lms.x, 1e-12f), M = fmaxf(lms.y, 1e-12f), S = fmaxf(lms.z, 1e-12f);
  // q is 1 for AWG4 white.
  const float a = 0.24f * L, b = 0.1f * M, c = 0.1f * S;
  const float q = 3.5897908f * fastSqrt(fmadd(c, c, fmadd(b, b, a * a)));
  const float w = r.white, s = r.half, e = r.exponent;
  float F = w * fastPow(fastDiv(q, q + s), e);
  if (blackToe) F = fastDiv(F * F, F + 0.01f);
  const float k = fastExp2(0.5f * fastLog2(fastDiv(s, q + s))) * r.chromaBound;
  const float rest = 1.0f - k;
  return float3{kLmsUnscale.x * F * fmadd(fastDiv(L, q), k, rest), kLmsUnscale.y * F * fmadd(fastDiv(M, q), k, rest),
                kLmsUnscale.z * F * fmadd(fastDiv(S, q), k, rest)};
}

__host__ __device__ __forceinline__ float3 displayAdaptation(float3 awg4, float n, bool blackToe) {
  return displayAdaptation(awg4, displayResponse(n), blackToe);
}

// The print kernels' own settings: the print gamma and the print's range on
// the display. The curve, bleach and cast sets are the film model's
// (FilmModelSettings), the corrector's its own.
struct PrintSettings {
  float gammaPivot;                   // passed, not read (the normalisers hold it)
  float gamma[3], gammaNorm[3];       // printGamma*, printGammaNorm*
  bool gammaActive[3];                // printGammaActive*
  float black[3], light[3];           // printBlack*, printerLight*
  float filmicPivot, filmicSlope;     // the print filmic
  int displayGamut;                   // OutputDisplayGamut option 0-14
  float peakNits;                     // displayPeakNits
  int profile;                        // PrintProfile option 1-9
  float saturation;                   // printSaturation
  bool negativeBypass;                // passed, not read
};

enum class PrintForm : std::uint8_t { Plain, Six, Bleach };

// The print output kernels' stages: Display is the path without a print
// stock, the others the print forms.
enum class PrintStage : std::uint8_t { Display, Plain, Six, Bleach };

// The print form of a stage other than Display.
__host__ __device__ constexpr PrintForm printFormOf(PrintStage s) {
  return s == PrintStage::Plain ? PrintForm::Plain : (s == PrintStage::Six ? PrintForm::Six : PrintForm::Bleach);
}

__host__ __device__ __forceinline__ colour::PrintRange printRange(const PrintSettings& p) {
  return colour::PrintRange{float3{p.black[0], p.black[1], p.black[2]}, float3{p.light[0], p.light[1], p.light[2]},
                            p.filmicPivot, p.filmicSlope};
}

// The print's display encoding of CIE XYZ: the print filmic, with the white
// handling of the print profile's class.
__host__ __device__ __forceinline__ float3 printEncode(float3 xyz, const PrintSettings& p) {
  return colour::encodeDisplay(xyz, p.displayGamut, colour::printDisplaySource(p.profile), printRange(p),
                               p.peakNits);
}

// The display-only encoding of CIE XYZ (no print stock): no print filmic, the
// display-only gamma.
__host__ __device__ __forceinline__ float3 displayOnlyEncode(float3 xyz, const PrintSettings& p) {
  return colour::encodeDisplay(xyz, p.displayGamut, colour::DisplaySource::DisplayOnly, printRange(p), p.peakNits);
}

// Whether the print gamma or the print curves run after the adaptation.
__host__ __device__ __forceinline__ bool printGammaOrCurves(const PrintSettings& p, bool curves) {
  return p.gammaActive[0] || p.gammaActive[1] || p.gammaActive[2] || curves;
}

__host__ __device__ __forceinline__ bool printGammaOrCurves(const PrintSettings& p, const CurveSet& curve) {
  return printGammaOrCurves(p, curve.active);
}

// The print gamma and print curves of an adapted AWG4 linear colour, on its
// LogC4 codes (each channel clamped at 0 first), decoded with the clamp and
// returned as CIE XYZ; the curves worked out beforehand.
__host__ __device__ __forceinline__ float3 printGammaAndCurvesXyz(float3 rgb, const PrintSettings& p,
                                                                   const CurveShapes& curve) {
  float code[3] = {rgb.x, rgb.y, rgb.z};
  for (int ch = 0; ch < 3; ++ch) {
    code[ch] = colour::logC4Encode(fmaxf(code[ch], 0.0f));
    code[ch] = printGamma(code[ch], p.gamma[ch], p.gammaNorm[ch], p.gammaActive[ch]);
    if (curve.active) code[ch] = filmToneCurve(code[ch], curve.channel[ch]);
    code[ch] = logC4DecodeClamped(code[ch]);
  }
  constexpr colour::Mat3 toXyz = colour::awg4ToXyzMatrix();
  return colour::mul(toXyz, float3{code[0], code[1], code[2]});
}

__host__ __device__ __forceinline__ float3 printGammaAndCurvesXyz(float3 rgb, const PrintSettings& p,
                                                                   const CurveSet& curve) {
  return printGammaAndCurvesXyz(rgb, p, curveShapes(curve));
}

// Everything a print output kernel takes besides its buffers and sizes: the
// settings packed once on the host from the kernel's parameter list
// (print_launch.h) and what the film model, the corrector and the display
// adaptation work out from them alone; packed and worked out as the negative
// kernels' (NegativeLaunch, negative.h, which says how the constants round).
// It replaces the list's two to three hundred parameters, a stack frame of
// close to a kilobyte per GPU thread.
struct PrintLaunch {
  PrintSettings stage;
  FilmModelSettings film;
  CorrectorSettings<kPrintRefineGroups> corrector;
  CurveShapes curves;
  CastShape cast;
  CorrectorShape<kPrintRefineGroups> correctorShape;
  DisplayResponse response;
};

template <PrintForm Form>
inline PrintLaunch printLaunch(const PrintSettings& stage, const FilmModelSettings& film,
                               const CorrectorSettings<kPrintRefineGroups>& corrector) {
  return PrintLaunch{stage,
                     film,
                     corrector,
                     curveShapes(film.curve),
                     castShape(film.cast),
                     correctorShape<Form != PrintForm::Plain>(corrector),
                     displayResponse(stage.peakNits)};
}

// The display-only kernel's settings, packed the same way.
struct DisplayOnlyLaunch {
  PrintSettings stage;
  DisplayResponse response;
};

inline DisplayOnlyLaunch displayOnlyLaunch(const PrintSettings& stage) {
  return DisplayOnlyLaunch{stage, displayResponse(stage.peakNits)};
}

// The print stage up to and including its display adaptation: AWG4 linear
// in, unscaled LMS out. The bleach form runs its curves and overlay before
// the adaptation.
// The film model's, the corrector's and the display's parts are given
// worked out (see PrintLaunch).
template <PrintForm Form, typename K>
__host__ __device__ __forceinline__ float3 printAdaptedLms(float3 c, const PrintSettings& p,
                                                           const DisplayResponse& response,
                                                           const FilmModelSettings& film, const CurveShapes& curve,
                                                           const CastShape& cast,
                                                           const CorrectorSettings<kPrintRefineGroups>& corrector,
                                                           const K& shape) {
  c = castAndTint(c, cast);
  c = hueZoneCorrector<Form != PrintForm::Plain, kPrintRefineGroups>(c, corrector, shape);
  if (p.saturation != 1.0f) c = awg4Saturation(c, p.saturation);
  if constexpr (Form == PrintForm::Bleach) {
    if (curve.active) {
      float v[3] = {c.x, c.y, c.z};
      for (int ch = 0; ch < 3; ++ch) {
        v[ch] = logC4DecodeClamped(filmToneCurve(colour::logC4Encode(fmaxf(v[ch], 0.0f)), curve.channel[ch]));
      }
      c = float3{v[0], v[1], v[2]};
    }
    const BleachSet& b = film.bleach;
    const float3 o = labBleachOverlay(c, float3{b.exponent[0], b.exponent[1], b.exponent[2]},
                                      float3{b.norm[0], b.norm[1], b.norm[2]});
    c = float3{colour::logC4Decode(o.x), colour::logC4Decode(o.y), colour::logC4Decode(o.z)};
  }
  return displayAdaptation(c, response, false);
}

template <PrintForm Form>
__host__ __device__ __forceinline__ float3 printAdaptedLms(float3 c, const PrintLaunch& s) {
  return printAdaptedLms<Form>(c, s.stage, s.response, s.film, s.curves, s.cast, s.corrector, s.correctorShape);
}

template <PrintForm Form>
__host__ __device__ __forceinline__ float3 printAdaptedLms(float3 c, const PrintSettings& p,
                                                           const FilmModelSettings& film,
                                                           const CorrectorSettings<kPrintRefineGroups>& corrector) {
  return printAdaptedLms<Form>(c, p, displayResponse(p.peakNits), film, curveShapes(film.curve), castShape(film.cast),
                               corrector, CorrectorConstantsWhereUsed<kPrintRefineGroups>{corrector});
}

// The display-only adaptation (no print stock): with the black toe.
__host__ __device__ __forceinline__ float3 displayOnlyAdaptedLms(float3 c, const DisplayOnlyLaunch& s) {
  return displayAdaptation(c, s.response, true);
}

__host__ __device__ __forceinline__ float3 displayOnlyAdaptedLms(float3 c, const PrintSettings& p) {
  return displayAdaptation(c, p.peakNits, true);
}

// One pixel of the print stage: AWG4 linear in, display values in [0, 1] out.
// The bleach form runs no print gamma and no curves after the adaptation.
// The encoding of the adapted LMS; the curves worked out beforehand.
template <PrintForm Form>
__host__ __device__ __forceinline__ float3 printFinish(float3 lms, const PrintSettings& p, const CurveShapes& curves) {
  if (Form != PrintForm::Bleach && printGammaOrCurves(p, curves.active)) {
    return printEncode(printGammaAndCurvesXyz(colour::mul(lmsToAwg4Matrix(), lms), p, curves), p);
  }
  return printEncode(lmsToXyz(lms), p);
}

template <PrintForm Form>
__host__ __device__ __forceinline__ float3 printPixel(float3 c, const PrintLaunch& s) {
  return printFinish<Form>(printAdaptedLms<Form>(c, s), s.stage, s.curves);
}

template <PrintForm Form>
__host__ __device__ __forceinline__ float3 printPixel(float3 c, const PrintSettings& p, const FilmModelSettings& film,
                                                      const CorrectorSettings<kPrintRefineGroups>& corrector) {
  const CurveShapes curves = curveShapes(film.curve);
  return printFinish<Form>(printAdaptedLms<Form>(c, p, displayResponse(p.peakNits), film, curves, castShape(film.cast),
                                                 corrector, CorrectorConstantsWhereUsed<kPrintRefineGroups>{corrector}),
                           p, curves);
}

// One pixel of the display-only path (no print stock).
__host__ __device__ __forceinline__ float3 displayOnlyPixel(float3 c, const DisplayOnlyLaunch& s) {
  return displayOnlyEncode(lmsToXyz(displayOnlyAdaptedLms(c, s)), s.stage);
}

__host__ __device__ __forceinline__ float3 displayOnlyPixel(float3 c, const PrintSettings& p) {
  return displayOnlyEncode(lmsToXyz(displayOnlyAdaptedLms(c, p)), p);
}

}  // namespace qv::film
