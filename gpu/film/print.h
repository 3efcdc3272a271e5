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

// The display adaptation of an AWG4 linear colour for a display whose peak is
// n nits: a luminance response F of the colour's cone-space intensity q,
// with a chroma factor k that pulls the cones toward q as the light rises.
// Returns unscaled LMS (ready for lmsToXyz or the lmsToAwg4 matrix). The
// black toe (display-only path) bends F near black: F^2 / (F + 0.01).
__host__ __device__ __forceinline__ float3 displayAdaptation(float3 awg4, float n, bool blackToe) {
  const float3 lms = awg4ToLms(awg4);
  const float L = fmaxf(lms.x, 1e-12f), M = fmaxf(lms.y, 1e-12f), S = fmaxf(lms.z, 1e-12f);
  // q is 1 for AWG4 white.
  const float a = 0.24f * L, b = 0.1f * M, c = 0.1f * S;
  const float q = 3.5897908f * fastSqrt(fmadd(c, c, fmadd(b, b, a * a)));
  // The response's white w and half-point s for the peak.
  const float w = 0.01f * n * (fastPow(4.4e-05f * n, 0.8534f) + 1.033f);
  const float s = fastDiv(w, fmadd(0.0153f, fastPow(n, 0.5224f), 1.1656f));
  const float e = fmadd(26.5f, fastPow(n, -1.1f), 1.18f);
  float F = w * fastPow(fastDiv(q, q + s), e);
  if (blackToe) F = fastDiv(F * F, F + 0.01f);
  const float k = fastExp2(0.5f * fastLog2(fastDiv(s, q + s))) * fmaxf(1.0f, fmadd(-0.00025f, n, 1.125f));
  const float rest = 1.0f - k;
  return float3{kLmsUnscale.x * F * fmadd(fastDiv(L, q), k, rest), kLmsUnscale.y * F * fmadd(fastDiv(M, q), k, rest),
                kLmsUnscale.z * F * fmadd(fastDiv(S, q), k, rest)};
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
__host__ __device__ __forceinline__ bool printGammaOrCurves(const PrintSettings& p, const CurveSet& curve) {
  return p.gammaActive[0] || p.gammaActive[1] || p.gammaActive[2] || curve.active;
}

// The print gamma and print curves of an adapted AWG4 linear colour, on its
// LogC4 codes (each channel clamped at 0 first), decoded with the clamp and
// returned as CIE XYZ.
__host__ __device__ __forceinline__ float3 printGammaAndCurvesXyz(float3 rgb, const PrintSettings& p,
                                                                   const CurveSet& curve) {
  float code[3] = {rgb.x, rgb.y, rgb.z};
  for (int ch = 0; ch < 3; ++ch) {
    code[ch] = colour::logC4Encode(fmaxf(code[ch], 0.0f));
    code[ch] = printGamma(code[ch], p.gamma[ch], p.gammaNorm[ch], p.gammaActive[ch]);
    if (curve.active) code[ch] = filmToneCurve(code[ch], curve.channel(ch));
    code[ch] = logC4DecodeClamped(code[ch]);
  }
  constexpr colour::Mat3 toXyz = colour::awg4ToXyzMatrix();
  return colour::mul(toXyz, float3{code[0], code[1], code[2]});
}

// The print stage up to and including its display adaptation: AWG4 linear
// in, unscaled LMS out. The bleach form runs its curves and overlay before
// the adaptation.
template <PrintForm Form>
__host__ __device__ __forceinline__ float3 printAdaptedLms(float3 c, const PrintSettings& p,
                                                           const FilmModelSettings& film,
                                                           const CorrectorSettings<kPrintRefineGroups>& corrector) {
  c = castAndTint(c, film.cast);
  c = hueZoneCorrector<Form != PrintForm::Plain, kPrintRefineGroups>(c, corrector);
  if (p.saturation != 1.0f) c = awg4Saturation(c, p.saturation);
  if constexpr (Form == PrintForm::Bleach) {
    const CurveSet& curve = film.curve;
    if (curve.active) {
      float v[3] = {c.x, c.y, c.z};
      for (int ch = 0; ch < 3; ++ch) {
        v[ch] = logC4DecodeClamped(filmToneCurve(colour::logC4Encode(fmaxf(v[ch], 0.0f)), curve.channel(ch)));
      }
      c = float3{v[0], v[1], v[2]};
    }
    const BleachSet& b = film.bleach;
    const float3 o = labBleachOverlay(c, float3{b.exponent[0], b.exponent[1], b.exponent[2]},
                                      float3{b.norm[0], b.norm[1], b.norm[2]});
    c = float3{colour::logC4Decode(o.x), colour::logC4Decode(o.y), colour::logC4Decode(o.z)};
  }
  return displayAdaptation(c, p.peakNits, false);
}

// The display-only adaptation (no print stock): with the black toe.
__host__ __device__ __forceinline__ float3 displayOnlyAdaptedLms(float3 c, const PrintSettings& p) {
  return displayAdaptation(c, p.peakNits, true);
}

// One pixel of the print stage: AWG4 linear in, display values in [0, 1] out.
// The bleach form runs no print gamma and no curves after the adaptation.
template <PrintForm Form>
__host__ __device__ __forceinline__ float3 printPixel(float3 c, const PrintSettings& p, const FilmModelSettings& film,
                                                      const CorrectorSettings<kPrintRefineGroups>& corrector) {
  const float3 lms = printAdaptedLms<Form>(c, p, film, corrector);
  if (Form != PrintForm::Bleach && printGammaOrCurves(p, film.curve)) {
    return printEncode(printGammaAndCurvesXyz(colour::mul(lmsToAwg4Matrix(), lms), p, film.curve), p);
  }
  return printEncode(lmsToXyz(lms), p);
}

// One pixel of the display-only path (no print stock).
__host__ __device__ __forceinline__ float3 displayOnlyPixel(float3 c, const PrintSettings& p) {
  return displayOnlyEncode(lmsToXyz(displayOnlyAdaptedLms(c, p)), p);
}

}  // namespace qv::film
