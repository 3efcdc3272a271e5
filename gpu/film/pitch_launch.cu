// Launch side of the pitch sharpening: the six-band cascade over the
// luminance, as the render pipelines run it.
//
// Buffers: lab (channel 0 = L) is read only; in `bands`, channel 0 gathers
// the weighted bands, channel 2 holds the latest blur level and channel 3
// the next one; `scratch` is the blur's plane.
#include "gpu/colour/layout.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/common/geometry.h"
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/pitch.h"
#include "gpu/film/pitch_launch.h"

namespace qv::film {
namespace {
bool laterGainsNeutral(const float (&gains)[kPitchBands], int pass) {
  for (int i = pass + 1; i < kPitchBands; ++i)
    if (gains[i] != 1.0f) return false;
  return true;
}
}  // namespace

cudaError_t launchPitchBands(const float* lab, float* bands, float* scratch, int width, int height,
                             const float (&gains)[kPitchBands], const float (&sigmas)[kPitchBands]) {
  const dim3 grid = rowGrid(width, height), block = rowBlock();
  float* latest = bands + 2;
  float* next = bands + 3;

  // Pass 1: L blurred into channel 2; the finest band L - level1.
  cudaError_t status = launchGaussianBlur(lab, latest, scratch, width, height, 4, sigmas[0]);
  if (status == cudaSuccess) status = qv::launch(pitch_sharp, grid, block, width, height, lab, latest, bands, gains[0], 4);

  for (int pass = 1; pass < kPitchBands && status == cudaSuccess; ++pass) {
    if (laterGainsNeutral(gains, pass - 1)) break;
    if (pass == 1) {
      // The second level is blurred in place from a copy of the first.
      status = qv::launch(CopyY, grid, block, latest, next, width, height, 4);
      if (status == cudaSuccess) status = launchGaussianBlur(next, next, scratch, width, height, 4, sigmas[pass]);
    } else {
      status = launchGaussianBlur(latest, next, scratch, width, height, 4, sigmas[pass]);
    }
    if (status == cudaSuccess) status = qv::launch(pitch_sharp, grid, block, width, height, latest, next, bands, gains[pass], 4);
    if (status == cudaSuccess) status = qv::launch(CopyY, grid, block, next, latest, width, height, 4);
  }

  // Merge: the weighted bands plus the latest level; a*, b*, alpha from lab.
  if (status == cudaSuccess) status = qv::launch(pitch_accumulate, grid, block, width, height, lab, bands, 4);
  return status;
}

}  // namespace qv::film
