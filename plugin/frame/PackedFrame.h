#pragma once
// The images of a render as the pipelines take them: the frame (the output
// image's bounds) as packed rows of 32-bit floats, `components` per pixel,
// pixel (x, y) at float index (y * width + x) * components, row 0 at the
// bottom of the frame.
//
// A host image packed with the frame's bounds (rows of exactly width *
// components floats, bottom row first) is used in place. Any other (other
// bounds, padded rows, rows stored top down as some hosts hand them) goes
// through the instance's packed buffers: the source is copied into one
// (pixels outside the source's bounds are 0), the destination is rendered
// into the other and written back by finish(). A frame passed unchanged
// needs neither: copySource() copies straight from image to image. Each
// host image is read and written only within its own bounds and row bytes.
#include <cstddef>
#include <memory>

#include "ofx/ofxsImageEffect.h"

namespace qv {

// The packed copies of one instance's images, kept from frame to frame:
// grown when a frame needs more floats, never shrunk, never filled (a
// render writes what it reads before reading it). They belong to their
// instance while it lives; the host renders one frame per instance at a
// time, so no lock guards them. When the instance goes, its buffers are
// kept for the instances that follow (a few at most, the largest): a host
// that makes a new instance for every frame while another lives (frame
// threading) then repacks into memory it has used before instead of
// allocating every frame. The last instance to go frees them all
// (releaseSparePackedBuffers), so that an idle host keeps none.
class PackedBuffers {
 public:
  PackedBuffers() = default;
  // Keeps the buffers for the instances that follow (giveUp()).
  ~PackedBuffers();
  PackedBuffers(const PackedBuffers&) = delete;
  PackedBuffers& operator=(const PackedBuffers&) = delete;

  // At least `floats` floats each; their contents are whatever an earlier
  // frame left. Throws std::bad_alloc when a buffer cannot grow (it is then
  // empty).
  float* source(std::size_t floats) { return reserve(source_, floats); }
  float* destination(std::size_t floats) { return reserve(destination_, floats); }
  // Hands the buffers to those kept for the instances that follow (a few at
  // most, the largest), leaving this object empty: an instance that goes
  // does so before it asks whether it was the last.
  void giveUp();

  // Pages mapped for the buffer alone, never blocks of the C library's heap:
  // a frame's copy is megabytes, and what is unmapped goes back to the
  // system at once, wherever the heap's other blocks lie.
  struct Unmap {
    std::size_t bytes;  // of the mapping
    void operator()(float* data) const;
  };
  struct Buffer {
    std::unique_ptr<float[], Unmap> data;
    std::size_t capacity = 0;
  };

 private:
  static float* reserve(Buffer& buffer, std::size_t floats);
  Buffer source_;
  Buffer destination_;
};

// How many packed buffers the process has allocated so far (a buffer taken
// over from an earlier instance is not counted). For tests: frames of a
// steady size allocate none.
std::size_t packedBufferAllocations();
// Frees the buffers kept from instances that are gone: with the last
// instance, and at unload.
void releaseSparePackedBuffers();

class PackedFrame {
 public:
  // Both images hold 32-bit floats with `components` (3 or 4) per pixel;
  // `buffers` are the rendering instance's. Nothing is copied yet.
  PackedFrame(const OFX::Image* source, OFX::Image& destination, int components, PackedBuffers& buffers);
  PackedFrame(const PackedFrame&) = delete;
  PackedFrame& operator=(const PackedFrame&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int components() const { return components_; }
  std::size_t floatCount() const { return std::size_t(width_) * height_ * components_; }

  // The source as packed rows of the frame (null when there is none): the
  // host's memory, or the source buffer filled from it on the first call.
  const float* source();
  // Where a pipeline writes the frame: the host's memory, or the
  // destination buffer (not filled: the pipeline writes every pixel).
  float* destination();
  // Whether the host's memory is used directly.
  bool sourceInPlace() const { return sourceInPlace_; }
  bool destinationInPlace() const { return destinationInPlace_; }

  // The frame passed unchanged: the source's rows copied into the
  // destination image (one block when both are in place), 0 where the
  // source does not cover the frame, no buffer used. A destination buffer
  // handed out before is then not written back.
  void copySource();
  // Writes the destination buffer, when one was handed out, into the host's
  // image.
  void finish();

 private:
  const OFX::Image* src_;  // null when there is nothing of this layout to read
  OFX::Image& dst_;
  PackedBuffers& buffers_;
  OfxRectI frame_;
  int width_ = 0;
  int height_ = 0;
  int components_ = 0;
  bool hasSource_ = false;
  bool sourceInPlace_ = false;
  bool destinationInPlace_ = false;
  const float* source_ = nullptr;
  float* destination_ = nullptr;
  bool writeBack_ = false;
};

}  // namespace qv
