// Launch side of the pitch sharpening: the six-band cascade over the
// luminance, as the render pipelines run it.
//
// Buffers: lab (channel 0 = L) is read only; in `bands`, channel 0 gathers
// the weighted bands, channel 2 holds the latest blur level and channel 3
// the row passes' causal halves; `scratch` is the plane of the column
// passes.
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
  float* latest = bands + 2;
  float* causal = bands + 3;
  // One level: src blurred down the columns into the scratch plane, then
  // along the rows into `latest`, its band against the finer level gathered
  // in channel 0 as each sample is finished.
  const int groups = blocksFor(height, gaussianRowLines(1));
  auto level = [&](const float* src, const float* finer, int pass) {
    const cudaError_t status = launchGaussianColumns(src, scratch, width, height, 4, 1, sigmas[pass]);
    if (status != cudaSuccess) return status;
    return qv::launch(pitch_blur_rows, runGrid(groups), runBlock(), scratch, causal, finer, bands, latest, width, height,
                      sigmas[pass], gains[pass], 4);
  };

  // Pass 1: L blurred into channel 2; the finest band L - level1.
  cudaError_t status = level(lab, lab, 0);
  for (int pass = 1; pass < kPitchBands && status == cudaSuccess; ++pass) {
    if (laterGainsNeutral(gains, pass - 1)) break;
    // The next level blurred from the latest, and kept as the latest.
    status = level(latest, latest, pass);
  }

  // Merge: the weighted bands plus the latest level; a*, b*, alpha from lab.
  if (status == cudaSuccess)
    status = qv::launch(pitch_accumulate, rowGrid(width, height), rowBlock(), width, height, lab, bands, 4);
  return status;
}

}  // namespace qv::film
