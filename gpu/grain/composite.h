#pragma once
// Grain compositing: the grain planes of a frame put back into one colour,
// and the finish of the image after the grain.
//
// The grain-plane interface. The kernels that feed the grain stage end with
// splitToGrainPlanes, the compositing kernels begin with mergeGrainPlanes:
//   split: AWG4 linear (R, G, B) -> the luma range compression of
//     gpu/colour/luma_range.h on the AWG4 luminance
//     Y = 0.254524171 R + 0.781477749 G - 0.0360019095 B (the Y row of the
//     AWG4-to-XYZ matrix) -> three planes of width x height floats at
//     i = y * width + x (and the frame's fourth value kept aside in a plane);
//   merge: the three planes at i (R, G, B, or Y, Co, Cg of the YCoCg
//     transform of gpu/colour/layout.h) -> the expansion on the same
//     luminance row -> AWG4 linear.
// Both use the grain planes' factors of luma_range.h: luminance up to 0.18
// passes unchanged, at or below 0 included (a deep blue or violet that the
// film leaves with a luminance below 0 keeps its colour); above it
// expand undoes compress within single-precision rounding. A NaN luminance
// gives exact zeros in both directions, so such a pixel is black whatever its
// channels hold. The merge's expansion is bounded as every expansion is
// (scaleExpanded of luma_range.h): a grained luminance whose expansion would
// take a channel past 65504 gives a pixel of the same chromaticity whose
// largest channel is 65504.
//
// The finishes after the grain are those of the outputs without grain, called
// here, not copied, so that planes the grain left unchanged give the image
// those outputs give:
//   display only (no print stock): AWG4 -> CIE XYZ -> the display-only
//     encoding of the print output (gpu/film/print.h: the display-only gamma
//     0.571 in the power-law options, a display value at or below 0 printing
//     black, no print filmic), printer lights and print black;
//   print stock: [the print gamma and print curves on the colour's LogC4
//     codes, decoded with the clamp] -> CIE XYZ -> the print encoding (print
//     filmic, the print profile's white);
//   negative: the negative's curve, [bleach overlay,] density and output in
//     the frame's own InputGamut encoding (gpu/film/negative.h, the
//     print-stage-off form).
#include <cstdint>

#include "device/compat.h"
#include "gpu/colour/layout.h"
#include "gpu/colour/luma_range.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/pixel.h"
#include "gpu/film/model.h"
#include "gpu/film/negative.h"
#include "gpu/film/print.h"

namespace qv::grain {

// The AWG4 luminance row of the grain planes.
inline constexpr float3 kAwg4Luma = colour::yRow(colour::awg4ToXyzMatrix());

__host__ __device__ __forceinline__ float awg4Luminance(float3 c) { return colour::dot3(kAwg4Luma, c); }

// Writes the range-compressed AWG4 linear colour c to the three planes at i.
__host__ __device__ __forceinline__ void splitToGrainPlanes(float3 c, int i, float* redPlane, float* greenPlane,
                                                            float* bluePlane) {
  const float s = colour::grainPlaneCompressFactor(awg4Luminance(c));
  const float3 v = s == 0.0f ? float3{0.0f, 0.0f, 0.0f} : float3{c.x * s, c.y * s, c.z * s};
  colour::storePlanes(redPlane, greenPlane, bluePlane, i, v);
}

// The same, keeping the frame's fourth value in the alpha plane.
__host__ __device__ __forceinline__ void splitToGrainPlanes(float3 c, int i, float* redPlane, float* greenPlane,
                                                            float* bluePlane, float alpha, float* alphaPlane) {
  splitToGrainPlanes(c, i, redPlane, greenPlane, bluePlane);
  alphaPlane[i] = alpha;
}

// The AWG4 linear colour of the planes at i; yCoCg: the planes hold Y, Co,
// Cg. A channel below 0 stays as it is: the finishes take the colour as the
// outputs without grain take theirs.
__host__ __device__ __forceinline__ float3 mergeGrainPlanes(const float* redPlane, const float* greenPlane,
                                                            const float* bluePlane, int i, bool yCoCg) {
  float3 c = colour::loadPlanes(redPlane, greenPlane, bluePlane, i);
  if (yCoCg) c = colour::yCoCgToRgb(c.x, c.y, c.z);
  const float s = colour::grainPlaneExpandFactor(awg4Luminance(c));
  if (s == 0.0f) return float3{0.0f, 0.0f, 0.0f};
  return colour::scaleExpanded(c, s);
}

// The finishes after the grain.
enum class GrainFinish : std::uint8_t { DisplayOnly, PrintStock, Negative, NegativeBleach };

// The negative compositing kernels' own setting; the curve, density and
// bleach sets are the film model's.
struct NegativeFinishSettings {
  int inputGamut;  // InputGamut option 0-48: the encoding the frame is written in
};

// The finish stage's settings type of each finish.
template <GrainFinish F>
struct FinishStage {
  using type = film::PrintSettings;
};
template <>
struct FinishStage<GrainFinish::Negative> {
  using type = NegativeFinishSettings;
};
template <>
struct FinishStage<GrainFinish::NegativeBleach> {
  using type = NegativeFinishSettings;
};

// The display values (or, for the negative, the frame's values) of a merged
// AWG4 linear colour c.
template <GrainFinish F>
__host__ __device__ __forceinline__ float3 finishAfterGrain(float3 c, const typename FinishStage<F>::type& stage,
                                                            const film::FilmModelSettings& film) {
  constexpr colour::Mat3 toXyz = colour::awg4ToXyzMatrix();
  if constexpr (F == GrainFinish::DisplayOnly) {
    return film::displayOnlyEncode(colour::mul(toXyz, c), stage);
  } else if constexpr (F == GrainFinish::PrintStock) {
    if (film::printGammaOrCurves(stage, film.curve)) {
      return film::printEncode(film::printGammaAndCurvesXyz(c, stage, film.curve), stage);
    }
    return film::printEncode(colour::mul(toXyz, c), stage);
  } else {
    film::NegativeSettings n{};
    n.inputGamut = stage.inputGamut;
    n.printOff = 1.0f;  // the frame is written in its own encoding
    constexpr film::NegativeForm form =
        F == GrainFinish::NegativeBleach ? film::NegativeForm::Bleach : film::NegativeForm::Plain;
    return film::negativeFinish<form>(c, n, film);
  }
}

}  // namespace qv::grain
