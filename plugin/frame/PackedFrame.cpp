#include "plugin/frame/PackedFrame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv {

namespace {
bool packed(const OFX::Image& image, const OfxRectI& frame, int components) {
  const OfxRectI& b = image.getBounds();
  return b.x1 == frame.x1 && b.y1 == frame.y1 && b.x2 == frame.x2 && b.y2 == frame.y2 &&
         image.getPixelBytes() == components * int(sizeof(float)) &&
         image.getRowBytes() == (frame.x2 - frame.x1) * components * int(sizeof(float)) && image.getPixelData();
}
}  // namespace

PackedFrame::PackedFrame(const OFX::Image* source, OFX::Image& destination, int components)
    : dst_(destination), frame_(destination.getBounds()), components_(components) {
  if (components != 3 && components != 4) throw std::invalid_argument("PackedFrame: 3 or 4 components");
  width_ = std::max(0, frame_.x2 - frame_.x1);
  height_ = std::max(0, frame_.y2 - frame_.y1);
  const std::size_t pixelBytes = std::size_t(components) * sizeof(float);

  if (packed(destination, frame_, components)) {
    destination_ = static_cast<float*>(destination.getPixelData());
  } else {
    destinationCopy_.assign(floatCount(), 0.0f);
    destination_ = destinationCopy_.data();
  }

  if (!source) return;
  if (packed(*source, frame_, components)) {
    source_ = static_cast<const float*>(source->getPixelData());
    return;
  }
  sourceCopy_.assign(floatCount(), 0.0f);
  source_ = sourceCopy_.data();
  if (source->getPixelBytes() != int(pixelBytes)) return;  // nothing of it can be read as this layout
  const OfxRectI& b = source->getBounds();
  const int x1 = std::max(frame_.x1, b.x1), x2 = std::min(frame_.x2, b.x2);
  const int y1 = std::max(frame_.y1, b.y1), y2 = std::min(frame_.y2, b.y2);
  if (x2 <= x1 || y2 <= y1) return;
  for (int y = y1; y < y2; ++y) {
    const void* from = source->getPixelAddress(x1, y);
    float* to = sourceCopy_.data() + (std::size_t(y - frame_.y1) * width_ + (x1 - frame_.x1)) * components;
    std::memcpy(to, from, std::size_t(x2 - x1) * pixelBytes);
  }
}

void PackedFrame::finish() {
  if (destinationCopy_.empty() || width_ == 0) return;
  const std::size_t rowBytes = std::size_t(width_) * components_ * sizeof(float);
  if (dst_.getPixelBytes() != components_ * int(sizeof(float))) return;
  for (int y = frame_.y1; y < frame_.y2; ++y) {
    void* to = dst_.getPixelAddress(frame_.x1, y);
    if (to) std::memcpy(to, destinationCopy_.data() + std::size_t(y - frame_.y1) * width_ * components_, rowBytes);
  }
}

}  // namespace qv
