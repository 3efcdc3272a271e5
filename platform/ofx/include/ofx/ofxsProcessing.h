#pragma once
// Pixel processors spread over the multithread suite in use: each thread
// takes a band of rows of the render window.
#include <algorithm>
#include <cstddef>

#include "ofx/ofxsImageEffect.h"
#include "ofx/ofxsMultiThread.h"

namespace OFX {

class ImageProcessor : public MultiThread::Processor {
 public:
  explicit ImageProcessor(ImageEffect& effect) : effect_(effect) {}
  void setDstImg(Image* dst) { dstImg_ = dst; }
  void setRenderWindow(const OfxRectI& window) { renderWindow_ = window; }
  // Processes the render window (clipped to the destination's bounds), in
  // bands of rows, one per thread.
  void process();
  // Processes `window` (inside the destination's bounds) on this thread.
  virtual void multiThreadProcessImages(OfxRectI window) = 0;

 protected:
  ImageEffect& effect_;
  Image* dstImg_ = nullptr;
  OfxRectI renderWindow_{0, 0, 0, 0};

 private:
  void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) override;
  OfxRectI window_{0, 0, 0, 0};
};

// Sets every component of every pixel of the render window to 0, row by row
// at the destination's row bytes. A row is written over the destination's
// own pixel size, so a component count that disagrees with the image never
// writes past its rows.
template <class PIX>
class BlackFiller : public ImageProcessor {
 public:
  BlackFiller(ImageEffect& effect, int nComponents) : ImageProcessor(effect), nComponents_(nComponents) {}
  int componentCount() const { return nComponents_; }
  void multiThreadProcessImages(OfxRectI window) override {
    const std::size_t count = std::size_t(window.x2 - window.x1) * dstImg_->getPixelBytes() / sizeof(PIX);
    for (int y = window.y1; y < window.y2; ++y) {
      PIX* row = static_cast<PIX*>(dstImg_->getPixelAddress(window.x1, y));
      if (row) std::fill(row, row + count, PIX(0));
    }
  }

 private:
  int nComponents_;
};

}  // namespace OFX
