#pragma once
// Grain set-up on the host: everything the Monte-Carlo grain kernels need
// that does not change within a frame. Per colour channel, or for one
// luminance set averaged over the channels, the grain radius (snapped to the
// target's size) and its log-normal spread, the cell size, the sample count
// and weights, the filter width, the random seed, and two lookup tables: P[i],
// the mean number of grain centres per cell covering a fraction u = i * step
// of the plane, and N[i] = exp(-P[i]), the chance that a cell is empty.
//
// The derivations of the fields and tables are those of gpu/grain/setup.h,
// which the grain tests and benchmarks use too.
//
// The set-up runs in two parts. setUpGrain reads the parameters into the
// render's own record (host calls, no lock). fillGrainPlanes, under the
// render guard, writes the tables into the process-wide pinned planes and
// points the record at them; a plane pair that already holds the tables of
// the same constant k is left as it is.
#include <cstddef>
#include <cstdint>

#include "plugin/frame/InstanceParams.h"
#include "plugin/SharedRecord.h"

namespace qv {

// Which plane pairs the frame needs and the constant k of each. With a
// luminance pattern only the red pair is used.
struct GrainTableJob {
  bool fill[3] = {false, false, false};
  float k[3] = {0.0f, 0.0f, 0.0f};
};

// Reads the grain parameters at `time` into `rs`: the grain head, the
// per-channel attributes or the luminance set, the seeds (from the frame
// time) and the sample scales. Needs this render's targetWidth, targetHeight
// and gpuCount in `rs`. With grain neutral (GrainBypass on, SizeRGB or
// StrengthRGB 0) only grainBypass is written.
GrainTableJob setUpGrain(const InstanceParams& p, double time, RenderSettings& rs);

// Fills P and N (`length` entries each) for the constant k, in parallel
// (the entries of gpu/grain/setup.h).
void fillGrainTable(float k, std::size_t length, float* positive, float* negative);

// Caller holds gRenderGuard. Writes the job's tables into the current grain
// planes (their length is the current grain depth's) and sets the record's
// plane pointers of each pair in the job. A pair that already holds this
// k's tables in the current planes is not rewritten; a rewritten plane is
// marked refilled first, so its device copies are uploaded again. Without a
// complete plane set nothing is written.
void fillGrainPlanes(const GrainTableJob& job, RenderSettings& rs);

}  // namespace qv
