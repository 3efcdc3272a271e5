#pragma once
// The resampling stage of the upscale details pipeline: the cropped region
// (sourceWidth x sourceHeight RGBA pixels, page-locked, written by the front
// end's kernels) enlarged to the target (targetWidth x targetHeight) by
// linear interpolation on the exact rational grid, target index x' at source
// position x' x source / target (index 0 on index 0, no centre alignment,
// edge held), with a luma detail term on each axis whose amount is not 0.
//
// Each axis's ratio is reduced by its greatest common divisor p / q, and its
// table covers one period of q entries. Rows are made on the GPU from a
// texture of the region (the detail kernel when the vertical amount is not
// 0, whose alpha is the base row's; plain linear otherwise), columns on the
// host (the detail blend with its own alpha term when the horizontal amount
// is not 0, plain linear otherwise).
//
// Two paths. The enlarging path resamples each axis once; an axis that
// keeps its size is then copied. The stretching path serves an axis that
// keeps its size but has a detail amount: that axis goes n -> n + 1 with the
// detail term (the other to its target, as in the enlarging path), then
// n + 1 -> n by plain linear interpolation, rows on the GPU and columns on
// the host, so that it too gets its detail term and stays on its grid.
//
// Failures follow the stages' policy (status.h): every allocation is owned
// and released on the way out; sizes the stage cannot work with throw
// std::invalid_argument before anything is made.
#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"
#include "pipelines/stages/detail_pass.h"
#include "pipelines/stages/frame.h"

namespace qv::stage {

// The detail amounts of the upscale details pipeline: each enhancement x
// 1.15 in single precision, formed once at the pipeline's start.
struct UpscaleAmounts {
  float horizontal = 0.0f;
  float vertical = 0.0f;
};
UpscaleAmounts upscaleAmounts(const RenderSettings& s);

// An amount is applied when it compares unequal to 0: NaN is applied.
inline bool amountApplied(float a) { return a != 0.0f; }

// A ratio source / target reduced by the greatest common divisor.
struct ReducedRatio {
  int source = 1;
  int target = 1;
};
ReducedRatio reduceRatio(int source, int target);

// One period of the reduced ratio source -> target, with detail weights
// from `amount` (all 0 when the amount is 0). Equal sizes give the one-entry
// table of a copied axis.
AxisTable upscaleTable(int source, int target, float amount, const unsigned char* productTable);
// The same table written into `table`, in the memory it holds.
void makeUpscaleTable(AxisTable& table, int source, int target, float amount, const unsigned char* productTable);

// 1: every axis that keeps its size has amount 0 (the enlarging path);
// 2: some axis keeps its size and every such axis has an amount (the
// stretching path). The front end writes a region-sized buffer for path 1
// and a target-sized one for path 2.
int upscalePath(const RenderSettings& s, const UpscaleAmounts& a);

// The sizes of the stretching path's intermediate picture: an axis that
// keeps its size and has an amount takes one sample more, any other axis
// its target size.
inline int stretchedSize(int source, int target, float amount) {
  return source == target && amountApplied(amount) ? target + 1 : target;
}

struct UpscaleResult {
  // The target picture in page-locked host memory (path 1), in one block
  // with the room for the GPU rows, kept for the pipeline to release; empty
  // after path 2, which builds the picture in the region's buffer and
  // releases that.
  PinnedBlock targetHost;
  PassReport report;  // what the row passes asked of the device
};

// Runs the stage on the current device: the target picture (targetWidth x
// targetHeight RGBA pixels) ends in `targetFrame` (device memory of that
// size) with one copy, and `region` is released. The region buffer holds
// sourceWidth x sourceHeight RGBA pixels from its start, and must be
// targetWidth x targetHeight pixels large for path 2. The stage waits for
// the device before reading it. Requires sourceWidth <= targetWidth and
// sourceHeight <= targetHeight.
UpscaleResult resampleUpscaleDetails(PinnedMemory<float>& region, const RenderSettings& s, const UpscaleAmounts& a,
                                     const ImageView& targetFrame, Schedule schedule = Schedule::Batched);

}  // namespace qv::stage
