#pragma once
// The resampling stage of the downscale and the textures-and-details
// pipelines. The front end leaves the frame in page-locked host memory; the
// stage resizes it on the CPU with the Lanczos resize and, on each axis with
// a gain, resizes it to one sample more than the output and maps those N + 1
// samples back onto N with the detail pass (rows on the GPU, columns on the
// host), which adds a luma-weighted detail term: output sample k lies at
// input position k x (N + 1) / N.
//
// Everything the stage makes is held by an owner and released before it
// returns, on every path; the host memory it works in besides its images
// (the resize's specification, the detail pass's tables and scratch rows)
// is kept from frame to frame (work.h). The resize object is made first, so that a resize
// that cannot be set up ("Can't create pool") leaves before anything else is
// allocated. Failures follow the pipelines' status policy (status.h):
// std::bad_alloc when memory (device, page-locked or of the Lanczos layer)
// cannot be had, std::runtime_error otherwise; sizes the stage cannot work
// with (an empty frame, an input smaller than its size, a channel count
// other than 3 or 4) throw std::invalid_argument before anything is made.
//
// Runs on the render thread with the pipeline's primary GPU current; only the
// Lanczos resize fans out over worker threads.
#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"

namespace qv::stage {

// The detail pass's gains along the rows (horizontal) and the columns
// (vertical); 0 leaves an axis as the Lanczos resize made it.
struct DetailGains {
  float horizontal = 0.0f;
  float vertical = 0.0f;
};

// The downscale pipeline's gains: each amount x 1.6 with grain (1.4 without)
// x the scale max(targetWidth / sourceWidth, targetHeight / sourceHeight).
DetailGains downscaleGains(const RenderSettings& s);
// The upscale pipeline's gains, the same scale with its own factors: 1.8
// with grain (1.6 without) when the target is the frame, 1.9 (1.7) when the
// target is padded into a larger frame.
DetailGains upscaleGains(const RenderSettings& s);
// The textures-and-details pipeline's gains: each amount x 2.2 with grain
// (1.9 without). The pipeline takes them at its start.
DetailGains texturesGains(const RenderSettings& s);

// A packed image in page-locked host memory: width x height pixels of
// `channels` floats from the start of `pixels` (which may be larger: a
// region's memory reused for its target).
struct PinnedImage {
  PinnedMemory<float> pixels;
  int width = 0;
  int height = 0;
  int channels = 0;

  float* get() const { return pixels.get(); }
  std::size_t floats() const { return std::size_t(width) * std::size_t(height) * std::size_t(channels); }
  float* row(int y) const { return pixels.get() + std::size_t(y) * std::size_t(width) * std::size_t(channels); }
};

// The size the Lanczos resize makes for an output of `width` x `height`:
// one sample more on each axis whose gain is not 0.
inline int resizedWidth(int width, const DetailGains& g) { return g.horizontal != 0.0f ? width + 1 : width; }
inline int resizedHeight(int height, const DetailGains& g) { return g.vertical != 0.0f ? height + 1 : height; }

// The CPU resize: `input` (width x height pixels of `channels` floats, 3 or
// 4, packed) resized with the 3-lobe Lanczos resize to outWidth x outHeight
// into a new page-locked image. The resize object is made before anything
// else.
PinnedImage lanczosResize(const float* input, int width, int height, int channels, int outWidth, int outHeight);

// The downscale form. `source` holds sourceWidth x sourceHeight pixels of 4
// floats, written by the front end's kernels (the stage waits for the device
// before reading it). Returns the target staging image, targetWidth x
// targetHeight pixels of 4 floats, the source being released right after
// the resize; `source` is empty either way. With both amounts 0 the Lanczos
// resize alone makes it (no launch), from the source into new memory. With
// an amount the resized image and the detail pass's GPU rows share one
// page-locked block, and the target is in the source's own memory when it
// holds that many (the image then owns it), else in new memory.
PinnedImage resampleDownscale(PinnedMemory<float>& source, const RenderSettings& s);

// The upscale form: the same as the downscale form with upscaleGains. A
// caller that gives the region memory of the target's size saves the
// target's allocation.
PinnedImage resampleUpscale(PinnedMemory<float>& source, const RenderSettings& s);

// The textures-and-details form, in place: `frame` holds frameWidth x
// frameHeight pixels of componentCount floats (page-locked); it is resized
// with `gains` (texturesGains) and overwritten with the result in its own
// layout. The stage waits for the device first when `writtenByKernel` (the
// front end's last step was a kernel writing `frame`). The detail pass
// always runs, even with both gains 0. The resized image and the detail
// pass's GPU rows share one page-locked block.
void resampleTextures(float* frame, bool writtenByKernel, const DetailGains& gains, const RenderSettings& s);

}  // namespace qv::stage
