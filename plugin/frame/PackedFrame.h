#pragma once
// The images of a render as the pipelines take them: the frame (the output
// image's bounds) as packed rows of 32-bit floats, `components` per pixel,
// pixel (x, y) at float index (y * width + x) * components, row 0 at the
// bottom of the frame.
//
// A host image packed with the frame's bounds (rows of exactly width *
// components floats) is used in place. Any other is copied: the source into
// a packed buffer of the frame (pixels outside the source's bounds are 0),
// the destination into one that finish() writes back. Each host image is
// read and written only within its own bounds and row bytes.
#include <cstddef>
#include <vector>

#include "ofx/ofxsImageEffect.h"

namespace qv {

class PackedFrame {
 public:
  // Both images hold 32-bit floats with `components` (3 or 4) per pixel.
  PackedFrame(const OFX::Image* source, OFX::Image& destination, int components);
  PackedFrame(const PackedFrame&) = delete;
  PackedFrame& operator=(const PackedFrame&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int components() const { return components_; }
  std::size_t floatCount() const { return std::size_t(width_) * height_ * components_; }

  // Null when there is no source.
  const float* source() const { return source_; }
  float* destination() { return destination_; }
  // Whether the host's memory is used directly.
  bool sourceInPlace() const { return source_ && sourceCopy_.empty(); }
  bool destinationInPlace() const { return destinationCopy_.empty(); }

  // Writes a copied destination back into the host's image.
  void finish();

 private:
  OFX::Image& dst_;
  OfxRectI frame_;
  int width_ = 0;
  int height_ = 0;
  int components_ = 0;
  std::vector<float> sourceCopy_;
  std::vector<float> destinationCopy_;
  const float* source_ = nullptr;
  float* destination_ = nullptr;
};

}  // namespace qv
