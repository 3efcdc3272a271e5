#include "plugin/frame/PackedFrame.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace qv {

namespace {
std::atomic<std::size_t> gPackedBufferAllocations{0};

bool packed(const OFX::Image& image, const OfxRectI& frame, int components) {
  const OfxRectI& b = image.getBounds();
  return b.x1 == frame.x1 && b.y1 == frame.y1 && b.x2 == frame.x2 && b.y2 == frame.y2 &&
         image.getPixelBytes() == components * int(sizeof(float)) &&
         image.getRowBytes() == (frame.x2 - frame.x1) * components * int(sizeof(float)) && image.getPixelData();
}

// The lowest address of an image of the frame's bounds whose rows lie back
// to back (bottom row first, or top row first with negative row bytes);
// null for any other image.
unsigned char* contiguousBlock(const OFX::Image& image, const OfxRectI& frame, int components) {
  const OfxRectI& b = image.getBounds();
  const int rowBytes = image.getRowBytes();
  const int height = frame.y2 - frame.y1;
  unsigned char* data = static_cast<unsigned char*>(image.getPixelData());
  if (!data || b.x1 != frame.x1 || b.y1 != frame.y1 || b.x2 != frame.x2 || b.y2 != frame.y2 || height <= 0 ||
      std::abs(rowBytes) != (frame.x2 - frame.x1) * components * int(sizeof(float)))
    return nullptr;
  return rowBytes < 0 ? data + std::ptrdiff_t(height - 1) * rowBytes : data;
}

// Frame row `y` of `source` (null: nothing readable) into `to`, a row of
// the frame's width: the pixels the source covers copied, the others 0.
void copyRow(const OFX::Image* source, const OfxRectI& frame, int y, int components, float* to) {
  int x1 = frame.x1, x2 = frame.x1;  // the columns the source covers
  if (source) {
    const OfxRectI& b = source->getBounds();
    if (y >= b.y1 && y < b.y2) {
      x1 = std::max(frame.x1, b.x1);
      x2 = std::max(x1, std::min(frame.x2, b.x2));
    }
  }
  const std::size_t pixelBytes = std::size_t(components) * sizeof(float);
  std::memset(to, 0, std::size_t(x1 - frame.x1) * pixelBytes);
  if (x2 > x1) std::memcpy(to + std::size_t(x1 - frame.x1) * components, source->getPixelAddress(x1, y),
                           std::size_t(x2 - x1) * pixelBytes);
  std::memset(to + std::size_t(x2 - frame.x1) * components, 0, std::size_t(frame.x2 - x2) * pixelBytes);
}

// Buffers of instances that are gone, for the instances that follow.
constexpr std::size_t kSpareBuffers = 4;

struct SpareBuffers {
  SpareBuffers() { buffers.reserve(kSpareBuffers + 2); }  // so that keeping one never allocates
  std::mutex mutex;
  std::vector<PackedBuffers::Buffer> buffers;
};

SpareBuffers& spares() {
  static SpareBuffers s;
  return s;
}

// The smallest spare of at least `floats` floats, moved into `buffer`.
bool takeSpare(PackedBuffers::Buffer& buffer, std::size_t floats) {
  SpareBuffers& s = spares();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto best = s.buffers.end();
  for (auto it = s.buffers.begin(); it != s.buffers.end(); ++it)
    if (it->capacity >= floats && (best == s.buffers.end() || it->capacity < best->capacity)) best = it;
  if (best == s.buffers.end()) return false;
  buffer = std::move(*best);
  s.buffers.erase(best);
  return true;
}
}  // namespace

void PackedBuffers::Unmap::operator()(float* data) const {
  if (data) munmap(data, bytes);
}

float* PackedBuffers::reserve(Buffer& buffer, std::size_t floats) {
  if (floats <= buffer.capacity) return buffer.data.get();
  buffer = Buffer();  // too small: freed before a larger one is had
  if (takeSpare(buffer, floats)) return buffer.data.get();
  if (floats > SIZE_MAX / sizeof(float)) throw std::bad_alloc();
  const std::size_t bytes = std::max<std::size_t>(floats * sizeof(float), 1);
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  buffer.data = std::unique_ptr<float[], Unmap>(static_cast<float*>(pages), Unmap{bytes});  // left unfilled
  buffer.capacity = floats;
  ++gPackedBufferAllocations;
  return buffer.data.get();
}

PackedBuffers::~PackedBuffers() { giveUp(); }

void PackedBuffers::giveUp() {
  if (!source_.data && !destination_.data) return;
  SpareBuffers& s = spares();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Buffer* b : {&source_, &destination_}) {
    if (b->data) s.buffers.push_back(std::move(*b));
    *b = Buffer();
  }
  // The largest are kept.
  while (s.buffers.size() > kSpareBuffers)
    s.buffers.erase(std::min_element(s.buffers.begin(), s.buffers.end(),
                                     [](const Buffer& a, const Buffer& b) { return a.capacity < b.capacity; }));
}

std::size_t packedBufferAllocations() { return gPackedBufferAllocations.load(); }

void releaseSparePackedBuffers() {
  std::vector<PackedBuffers::Buffer> released;
  {
    std::lock_guard<std::mutex> lock(spares().mutex);
    released.swap(spares().buffers);
    spares().buffers.reserve(kSpareBuffers + 2);
  }
}

PackedFrame::PackedFrame(const OFX::Image* source, OFX::Image& destination, int components, PackedBuffers& buffers)
    : src_(source), dst_(destination), buffers_(buffers), frame_(destination.getBounds()), components_(components) {
  if (components != 3 && components != 4) throw std::invalid_argument("PackedFrame: 3 or 4 components");
  width_ = std::max(0, frame_.x2 - frame_.x1);
  height_ = std::max(0, frame_.y2 - frame_.y1);
  destinationInPlace_ = packed(destination, frame_, components);
  if (destinationInPlace_) destination_ = static_cast<float*>(destination.getPixelData());
  // A source whose pixels are not of this layout has nothing to read.
  if (src_ && (src_->getPixelBytes() != components * int(sizeof(float)) || !src_->getPixelData())) src_ = nullptr;
  sourceInPlace_ = src_ && packed(*src_, frame_, components);
  if (sourceInPlace_) source_ = static_cast<const float*>(src_->getPixelData());
  hasSource_ = source != nullptr;
}

const float* PackedFrame::source() {
  if (source_ || !hasSource_) return source_;
  float* packedRows = buffers_.source(floatCount());
  for (int y = frame_.y1; y < frame_.y2; ++y)
    copyRow(src_, frame_, y, components_, packedRows + std::size_t(y - frame_.y1) * width_ * components_);
  source_ = packedRows;
  return source_;
}

float* PackedFrame::destination() {
  if (!destination_) {
    destination_ = buffers_.destination(floatCount());
    writeBack_ = true;
  }
  return destination_;
}

void PackedFrame::copySource() {
  writeBack_ = false;
  if (sourceInPlace_ && destinationInPlace_) {
    std::memcpy(destination_, source_, floatCount() * sizeof(float));
    return;
  }
  if (dst_.getPixelBytes() != components_ * int(sizeof(float))) return;
  // Both images of the frame's bounds, rows back to back in the same order
  // (top row first, as MLT stores them): one block as well.
  if (src_ && (src_->getRowBytes() < 0) == (dst_.getRowBytes() < 0)) {
    const unsigned char* from = contiguousBlock(*src_, frame_, components_);
    unsigned char* to = contiguousBlock(dst_, frame_, components_);
    if (from && to) {
      std::memcpy(to, from, floatCount() * sizeof(float));
      return;
    }
  }
  for (int y = frame_.y1; y < frame_.y2; ++y)
    if (void* to = dst_.getPixelAddress(frame_.x1, y)) copyRow(src_, frame_, y, components_, static_cast<float*>(to));
}

void PackedFrame::finish() {
  if (!writeBack_ || width_ == 0) return;
  writeBack_ = false;
  if (dst_.getPixelBytes() != components_ * int(sizeof(float))) return;
  const std::size_t rowBytes = std::size_t(width_) * components_ * sizeof(float);
  for (int y = frame_.y1; y < frame_.y2; ++y) {
    void* to = dst_.getPixelAddress(frame_.x1, y);
    if (to) std::memcpy(to, destination_ + std::size_t(y - frame_.y1) * width_ * components_, rowBytes);
  }
}

}  // namespace qv
