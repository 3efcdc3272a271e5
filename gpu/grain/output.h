#pragma once
// The film look cut around the grain: the output stages that leave the
// developed image as AWG4 linear colour for a following print stage, or as
// the three range-compressed grain planes that grain is rendered on.
//
// Every chain here is the film output chain itself (gpu/film/negative.h,
// gpu/film/print.h), called, not repeated:
//   negative to planes (print stage off): negativeColour (developedLinear,
//     castAndTint, corrector) -> split, no clamp before it;
//   negative to frame (print stage on): negativePixel with the print stage
//     following, i.e. the density decoded to AWG4 linear in [1.1007e-05,
//     469.8];
//   print to planes: printAdaptedLms (cast, corrector, saturation, [bleach
//     curve and overlay], displayAdaptation) -> lmsToAwg4 matrix -> split;
//   display only to planes: displayAdaptation with the black toe ->
//     lmsToAwg4 matrix -> split.
// No clamp comes between the adaptation and the split: the print output
// without grain takes its adapted colour to XYZ as it is, a channel below 0
// included, and the finish after the grain must see the same colour.
// The split into the planes is splitToGrainPlanes (composite.h); the
// compositing kernels undo it, grain or not, and finish the print and
// display steps after it.
//
// The display-only path keeps the black toe of the display-only print
// output, so that a frame finished through the grain planes without grain
// is the frame finished without them: the toe scales the adapted colour by a
// factor of the cone intensity before the adaptation, which nothing after
// the split still knows.
#include "device/compat.h"
#include "gpu/colour/matrices.h"
#include "gpu/film/negative.h"
#include "gpu/film/print.h"

namespace qv::grain {

// Adapted unscaled LMS to AWG4 linear.
__host__ __device__ __forceinline__ float3 adaptedToAwg4(float3 lms) {
  return colour::mul(film::lmsToAwg4Matrix(), lms);
}

// The negative as AWG4 linear colour, as the negative output hands it to the
// print stage.
template <film::NegativeForm Form>
__host__ __device__ __forceinline__ float3 negativeForPrint(
    float3 exposure, float3 silver, film::NegativeSettings n, const film::FilmModelSettings& film,
    const film::CorrectorSettings<film::kCameraRefineGroups>& corrector) {
  n.printOff = 0.0f;
  return film::negativePixel<Form>(exposure, silver, n, film, corrector);
}

// The print of an AWG4 linear colour up to the display adaptation, as the
// AWG4 linear colour to split into the grain planes.
template <film::PrintForm Form>
__host__ __device__ __forceinline__ float3 printForGrain(
    float3 c, const film::PrintSettings& p, const film::FilmModelSettings& film,
    const film::CorrectorSettings<film::kPrintRefineGroups>& corrector) {
  return adaptedToAwg4(film::printAdaptedLms<Form>(c, p, film, corrector));
}

// The display adaptation alone (no print stock), as the AWG4 linear colour
// to split into the grain planes.
__host__ __device__ __forceinline__ float3 displayForGrain(float3 c, const film::PrintSettings& p) {
  return adaptedToAwg4(film::displayOnlyAdaptedLms(c, p));
}

}  // namespace qv::grain
