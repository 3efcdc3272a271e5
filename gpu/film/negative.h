#pragma once
// The negative output: one pixel of developed layers to the negative's
// colour, in three forms that differ only in the corrector they carry and in
// the bleach bypass:
//   Plain   the corrector's custom hue, zones and refine groups;
//   Six     the same with the six-colour sliders;
//   Bleach  as Six, with the bleach overlay between the curve and the density.
//
// Per pixel: developedLinear (silver^2 exposure k) -> castAndTint ->
// hueZoneCorrector with the camera fields -> LogC4 codes of the colour
// clamped at 0 -> [filmToneCurve] -> [Bleach: logC4DecodeClamped of the curve
// (or the corrected colour when the curves are off), labBleachOverlay] ->
// filmicDensity: a LogC4 density in [0.0929, 1].
//
// Output, by the print-stage-off flag (the record's printBypass as a float):
//   0 (the print stage follows): the density decoded to AWG4 linear;
//   otherwise, InputGamut 47 (ARRI LogC4): the density codes themselves;
//   otherwise: the decoded density in the InputGamut's own linear RGB
//     (awg4ToGamut) and encoding (the 49-case clamped encode). The Bleach
//     form instead converts and encodes the overlay's decoded codes and then
//     lays the density curve over the encoded values, clamped to [0, 1].
#include <cstdint>

#include "device/compat.h"
#include "gpu/colour/selector.h"
#include "gpu/colour/transfer.h"
#include "gpu/common/math.h"
#include "gpu/film/corrector.h"
#include "gpu/film/model.h"

namespace qv::film {

// The negative kernels' own settings; the curve, density, bleach and cast
// sets are the film model's (FilmModelSettings), the corrector's its own.
struct NegativeSettings {
  float developmentScale;  // k of developedLinear
  int inputGamut;          // InputGamut option 0-48
  float printOff;          // printBypass: 1.0 the print stage is skipped, 0.0 it follows
  int cameraStock;         // passed, not read
};

enum class NegativeForm : std::uint8_t { Plain, Six, Bleach };

// The AWG4 linear colour of a pixel's developed layers, after the cast, the
// tints and the corrector; the cast's gains and the corrector's shape worked
// out beforehand.
template <NegativeForm Form, typename K>
__host__ __device__ __forceinline__ float3 negativeColour(float3 exposure, float3 silver, const NegativeSettings& n,
                                                          const CastShape& cast,
                                                          const CorrectorSettings<kCameraRefineGroups>& corrector,
                                                          const K& shape) {
  const float k = n.developmentScale;
  float3 v{developedLinear(silver.x, exposure.x, k), developedLinear(silver.y, exposure.y, k),
           developedLinear(silver.z, exposure.z, k)};
  v = castAndTint(v, cast);
  return hueZoneCorrector<Form != NegativeForm::Plain, kCameraRefineGroups>(v, corrector, shape);
}

template <NegativeForm Form>
__host__ __device__ __forceinline__ float3 negativeColour(float3 exposure, float3 silver, const NegativeSettings& n,
                                                          const FilmModelSettings& film,
                                                          const CorrectorSettings<kCameraRefineGroups>& corrector) {
  return negativeColour<Form>(exposure, silver, n, castShape(film.cast), corrector,
                              CorrectorConstantsWhereUsed<kCameraRefineGroups>{corrector});
}

// The negative's output values (three floats, see above) of a corrected
// AWG4 linear colour v: the curve, [the bleach overlay,] the density and the
// output form; `curves` the film's curve set worked out beforehand.
template <NegativeForm Form>
__host__ __device__ __forceinline__ float3 negativeFinish(float3 v, const NegativeSettings& n,
                                                          const FilmModelSettings& film, const CurveShapes& curve) {
  using colour::logC4Decode;
  using colour::logC4Encode;
  const float3 x{logC4Encode(fmaxf(v.x, 0.0f)), logC4Encode(fmaxf(v.y, 0.0f)), logC4Encode(fmaxf(v.z, 0.0f))};
  const DensitySet& d = film.density;
  const bool curves = curve.active;
  float3 code = x;  // the codes the density curve maps
  if (curves) {
    code = float3{filmToneCurve(x.x, curve.channel[0]), filmToneCurve(x.y, curve.channel[1]),
                  filmToneCurve(x.z, curve.channel[2])};
  }
  if constexpr (Form == NegativeForm::Bleach) {
    const float3 colour =
        curves ? float3{logC4DecodeClamped(code.x), logC4DecodeClamped(code.y), logC4DecodeClamped(code.z)} : v;
    const BleachSet& b = film.bleach;
    code = labBleachOverlay(colour, float3{b.exponent[0], b.exponent[1], b.exponent[2]},
                            float3{b.norm[0], b.norm[1], b.norm[2]});
  }
  const bool toInput = n.printOff != 0.0f && n.inputGamut != 47;
  if (Form == NegativeForm::Bleach && toInput) {
    // The overlay in the input's encoding, under the density curve.
    const float3 w{logC4Decode(code.x), logC4Decode(code.y), logC4Decode(code.z)};
    const float3 e = colour::transferToLog<colour::kEncode49Clamped>(colour::awg4ToGamut(w, n.inputGamut),
                                                                     n.inputGamut);
    auto density = [&](float ec, int c) {
      const float t = curves && ec > 0.0f ? fastPow(ec * d.pivot, d.slope) : ec;
      const float out = d.dmax[c] + fastDiv(d.dmin[c] - d.dmax[c], t + 1.0f);
      return out < 0.0f ? 0.0f : (out > 1.0f ? 1.0f : out);
    };
    return float3{density(e.x, 0), density(e.y, 1), density(e.z, 2)};
  }
  const float3 D{filmicDensity(code.x, d.pivot, d.slope, d.dmin[0], d.dmax[0], curves),
                 filmicDensity(code.y, d.pivot, d.slope, d.dmin[1], d.dmax[1], curves),
                 filmicDensity(code.z, d.pivot, d.slope, d.dmin[2], d.dmax[2], curves)};
  if (n.printOff != 0.0f && n.inputGamut == 47) return D;
  const float3 w{logC4Decode(D.x), logC4Decode(D.y), logC4Decode(D.z)};
  if (n.printOff == 0.0f) return w;
  return colour::transferToLog<colour::kEncode49Clamped>(colour::awg4ToGamut(w, n.inputGamut), n.inputGamut);
}

template <NegativeForm Form>
__host__ __device__ __forceinline__ float3 negativeFinish(float3 v, const NegativeSettings& n,
                                                          const FilmModelSettings& film) {
  return negativeFinish<Form>(v, n, film, curveShapes(film.curve));
}

// The negative's output values for one pixel of developed layers.
template <NegativeForm Form>
__host__ __device__ __forceinline__ float3 negativePixel(float3 exposure, float3 silver, const NegativeSettings& n,
                                                         const FilmModelSettings& film,
                                                         const CorrectorSettings<kCameraRefineGroups>& corrector) {
  return negativeFinish<Form>(negativeColour<Form>(exposure, silver, n, film, corrector), n, film);
}

// Everything a negative output kernel takes besides its buffers and sizes:
// the settings packed once on the host from the kernel's parameter list
// (negative_launch.h) and what the film model and the corrector work out from
// them alone (the tone curves' windows and logarithms, the cast's gains, the
// corrector's chroma gains and vibrance powers). The kernels take this as
// one argument per launch (on the cpu back-end a const reference to the
// launch's copy, output_fields.h) in place of the list's few hundred
// parameters, which every GPU thread packed into local structs (a stack
// frame of over a kilobyte) and the cpu back-end pushed one by one for every
// thread; and no thread works those constants out again. The launch
// functions keep the list as their parameters.
//
// The host works the constants out with the functions of gpu/common/math.h:
// on the cpu back-end the same arithmetic a thread ran, so the images keep
// their bits (but for denormal intermediates, which threads flush and the
// host does not); on the cuda back-end the host's C library in place of the
// device's approximations, so a constant may differ in its last bits.
struct NegativeLaunch {
  NegativeSettings stage;
  FilmModelSettings film;
  CorrectorSettings<kCameraRefineGroups> corrector;
  CurveShapes curves;
  CastShape cast;
  CorrectorShape<kCameraRefineGroups> correctorShape;
};

template <NegativeForm Form>
inline NegativeLaunch negativeLaunch(const NegativeSettings& stage, const FilmModelSettings& film,
                                     const CorrectorSettings<kCameraRefineGroups>& corrector) {
  return NegativeLaunch{stage,
                        film,
                        corrector,
                        curveShapes(film.curve),
                        castShape(film.cast),
                        correctorShape<Form != NegativeForm::Plain>(corrector)};
}

// negativePixel with the packed settings: the same values.
template <NegativeForm Form>
__host__ __device__ __forceinline__ float3 negativePixel(float3 exposure, float3 silver, const NegativeLaunch& s) {
  return negativeFinish<Form>(
      negativeColour<Form>(exposure, silver, s.stage, s.cast, s.corrector, s.correctorShape), s.stage, s.film,
      s.curves);
}

}  // namespace qv::film
