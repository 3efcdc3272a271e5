// Pixel memory with chosen bounds, components, depth and row bytes.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/ofx/host/host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer these mark bytes that must not be touched, so a read or write that strays
// into row padding is reported where it happens.
#define QV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without the sanitizer the arguments are still evaluated and dropped, which keeps the callers
// free of unused-value warnings.
#define QV_POISON(p, n) ((void)(p), (void)(n))
#define QV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qv::host {

namespace {
int componentsIn(const std::string& c) {
  if (c == kOfxImageComponentRGBA) return 4;
  if (c == kOfxImageComponentRGB) return 3;
  if (c == kOfxImageComponentAlpha) return 1;
  if (c == kOfxImageComponentNone) return 0;
  return 4;  // a host's own components: four values per pixel here
}

// Any depth not named here, float included, counts as four bytes.
int bytesOf(const std::string& depth) {
  if (depth == kOfxBitDepthByte) return 1;
  if (depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf) return 2;
  return 4;
}
}  // namespace

// A rowBytes of 0 asks for packed rows, and a negative one stores the bottom row last in memory.
HostImage::HostImage(OfxRectI bounds, std::string components, std::string depth, int rowBytes)
    : bounds_(bounds), components_(std::move(components)), depth_(std::move(depth)) {
  componentCount_ = componentsIn(components_);
  pixelBytes_ = componentCount_ * bytesOf(depth_);
  const int width = std::max(0, bounds.x2 - bounds.x1);
  const int height = std::max(0, bounds.y2 - bounds.y1);
  const int packed = width * pixelBytes_;
  rowBytes_ = rowBytes == 0 ? packed : rowBytes;
  const int stride = std::abs(rowBytes_);
  // Checked before the allocation, so throwing here leaks nothing.
  if (stride < packed) throw std::invalid_argument("HostImage: rows shorter than the pixels");
  allocation_ = std::size_t(stride) * height;
  memory_ = new unsigned char[allocation_ ? allocation_ : 1];
  // Padding reads as NaN; pixels start at 0.
  std::memset(memory_, 0xff, allocation_);
  // data_ points at row y1 whatever the direction. With 3 rows and rowBytes -16 it is memory_ +
  // 32, and row 2 lands at 32 - 32 = 0, the start of the block.
  data_ = rowBytes_ >= 0 ? memory_ : memory_ + std::size_t(stride) * (height > 0 ? height - 1 : 0);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = data_ + std::ptrdiff_t(y) * rowBytes_;
    std::memset(row, 0, packed);
    if (stride > packed) QV_POISON(row + packed, stride - packed);
  }
}

HostImage::~HostImage() {
  // Lifts the poison from the padding before the block goes back to the allocator.
  QV_UNPOISON(memory_, allocation_);
  delete[] memory_;
}

float& HostImage::at(int x, int y, int c) {
  if (depth_ != kOfxBitDepthFloat) throw std::logic_error("HostImage::at: not a float image");
  if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2 || c < 0 || c >= componentCount_)
    throw std::out_of_range("HostImage::at: outside the image");
  // The signed cast matters: with negative row bytes the offset must go backwards from data_.
  unsigned char* row = data_ + std::ptrdiff_t(y - bounds_.y1) * rowBytes_;
  return reinterpret_cast<float*>(row)[std::size_t(x - bounds_.x1) * componentCount_ + c];
}

float HostImage::at(int x, int y, int c) const { return const_cast<HostImage*>(this)->at(x, y, c); }

// Writes through at(), so an image that has pixels but is not float throws std::logic_error.
// Padding is left alone.
void HostImage::fill(const std::function<float(int, int, int)>& fn) {
  for (int y = bounds_.y1; y < bounds_.y2; ++y)
    for (int x = bounds_.x1; x < bounds_.x2; ++x)
      for (int c = 0; c < componentCount_; ++c) at(x, y, c) = fn(x, y, c);
}

}  // namespace qv::host
