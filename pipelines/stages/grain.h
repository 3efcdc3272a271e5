#pragma once
// The grain engine: Monte-Carlo grain rendered into a frame's channel planes
// on the primary GPU, spread over up to three GPUs.
//
// GPU slots: 0 is gpuPrimary, which holds the planes; 1 is gpuSecond and 2
// gpuThird, which only render. Colour patterns render the active red, green
// and blue planes (whole planes on separate GPUs where there are GPUs
// enough, one plane cut in row bands otherwise); the luminance patterns (2
// and 4) split the planes into Y, Co and Cg in place and render Y in bands,
// one band per GPU. Bands are rendered in whole-plane coordinates, so the
// image is the same however the planes are spread.
//
// A secondary reaches the primary's planes directly where the runtime says
// it can (peer access, enabled for the pair on first use), and through a
// staging buffer of its own otherwise; the route is asked anew every render.
// Secondaries launch first, the primary last; staged bands are copied back
// and the primary waits for every secondary that wrote its planes directly.
// With the primary alone, every plane's source lies in one block of linear
// memory read through a texture per plane, and one launch renders them all.
#include <cstddef>
#include <vector>

#include "gpu/common/GrainChannel.h"
#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/shared_tables.h"

namespace qv::stage {

inline constexpr int kGrainSlots = 3;

// One channel render: rows [firstRow, firstRow + rows) of a channel's plane
// on a GPU slot. Luma renders the Y plane (plane 0).
struct GrainRender {
  int slot;
  GrainChannel channel;
  int firstRow;
  int rows;
};

// The colour block (1-9) or 0 for the luminance bands, and its renders in
// launch order (third GPU, then second, then primary; each GPU's in its own
// order), bands of zero rows left out. Reads the record alone.
struct GrainPlan {
  int block = 0;
  std::vector<GrainRender> renders;
};
GrainPlan planGrain(const RenderSettings& settings, int height);

// The CUDA ordinal of a slot.
int grainSlotDevice(const RenderSettings& settings, int slot);

// The table index scale of the kernels: float(mask) + 0.1 in single precision.
float grainIndexScale(int mask);

// Whether a channel renders with render_pixelR (radius deviation equal to
// 0.0) rather than render_variance.
bool fixedRadiusGrain(const RenderSettings& settings, GrainChannel channel);

// The planes on the primary (the current device): width x height floats
// each, rows back to back; red, green, blue (Y, Co, Cg after a luminance
// render) and alpha (never touched).
struct GrainPlanes {
  float* plane[4] = {};
  int width = 0;
  int height = 0;
};

// A frame the planes may be interleaved into as the grain's last step:
// `channels` (3 or 4) floats a pixel at the planes' size, the first three
// planes (their colour after a luminance render), then the alpha plane.
struct GrainInterleave {
  float* frame = nullptr;
  int channels = 0;
};

// Device memory on the primary (not page-locked host memory: textures read
// it) that the engine may use while it renders, for the copies of the planes
// it reads, instead of memory of its own.
struct GrainScratch {
  void* data = nullptr;
  std::size_t bytes = 0;
};

// Renders the settings' grain into the planes with the device tables of
// `tables`. The primary is current on return, on every path. Throws per the
// stages' status policy (std::bad_alloc when memory cannot be had); every
// array, texture and buffer it made is released with its own device current.
//
// With one GPU every channel renders in one launch, which also interleaves
// the planes into `into.frame` when one is given; returns whether it did
// (with more GPUs the caller interleaves).
bool renderGrain(const GrainPlanes& planes, const RenderSettings& settings, const SharedTables& tables,
                 const GrainInterleave& into = {}, const GrainScratch& scratch = {});

}  // namespace qv::stage
