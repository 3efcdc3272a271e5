#pragma once
// The frame of a pipeline call: the primary GPU made current, device images
// held by owners, the upload of the source pixels and the download into the
// destination pixels.
//
// A pipeline declares its device and its images at its top, in this order,
// so that the images are released first (each with its own device current)
// and the primary GPU is current when the call returns, on every path:
//
//   stage::PrimaryDevice primary(settings);
//   const stage::DeviceFrames frames(settings, 2, 4);
//   const stage::ImageView work = frames[0], second = frames[1];
//   stage::upload(source, work, second, settings);
//   ...
//   stage::download(work, second, destination, settings);
#include <cstddef>

#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"

namespace qv::stage {

// Makes gpuPrimary of the record current for the pipeline call (before any
// other device call of the call) and current again when it ends, whatever
// another stage left current. Clears an error an earlier call left behind,
// which is not this render's. Throws when the device cannot be made current.
class PrimaryDevice {
 public:
  explicit PrimaryDevice(const RenderSettings& settings);
  ~PrimaryDevice();
  PrimaryDevice(const PrimaryDevice&) = delete;
  PrimaryDevice& operator=(const PrimaryDevice&) = delete;

  int device() const { return device_; }

 private:
  int device_;
};

// A picture on the device, not owned: width x height pixels of `channels`
// floats, rows back to back. Channel c as a kernel argument is data + c
// with the pixel stride `channels`.
struct ImageView {
  float* data = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;

  float* channel(int c) const { return data + c; }
  std::size_t pixels() const { return std::size_t(width) * std::size_t(height); }
  std::size_t floats() const { return pixels() * std::size_t(channels); }
  // A smaller picture of width x height pixels of `channels` floats packed
  // from the start of this one's memory (a target-size picture in a
  // frame-size buffer). Throws std::length_error when it does not fit.
  ImageView within(int width, int height, int channels) const;
};

// An image in the memory of the device current when it is made.
class DeviceImage {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  DeviceImage(int width, int height, int channels);
  // frameWidth x frameHeight pixels of `channels` floats.
  static DeviceImage frame(const RenderSettings& settings, int channels);

  ImageView view() const { return ImageView{memory_.get(), width_, height_, channels_}; }
  // A smaller picture of width x height pixels of `channels` floats packed
  // from the start of this memory (a target-size picture in a frame-size
  // buffer). Throws std::length_error when it does not fit.
  ImageView view(int width, int height, int channels) const;
  float* get() const { return memory_.get(); }
  int device() const { return memory_.device(); }
  // Releases the memory now (with its device current); the image is then empty.
  void reset() noexcept { memory_.reset(); }

 private:
  int width_, height_, channels_;
  DeviceMemory<float> memory_;
};

// Frame-size images that live as long as the pipeline call, carved from one
// block of the device current when they are made: made together and
// released together (with that device current) when the owner goes.
class DeviceFrames {
 public:
  // `count` images of frameWidth x frameHeight pixels of `channels` floats.
  // Throws std::bad_alloc when the memory cannot be had.
  DeviceFrames(const RenderSettings& settings, int count, int channels);

  // Image i, 0 <= i < count.
  ImageView operator[](int i) const;

 private:
  int width_, height_, channels_, count_;
  DeviceBlock block_;
};

// The upload: one blocking copy of the source pixels (frameWidth x
// frameHeight x componentCount floats). When `work` has componentCount
// channels they go straight into it; when it has 4 and the source 3, they go
// into `second` and are widened into `work` with the fourth channel 0.
void upload(const float* source, const ImageView& work, const ImageView& second, const RenderSettings& settings);
inline void upload(const float* source, const DeviceImage& work, const DeviceImage& second,
                   const RenderSettings& settings) {
  upload(source, work.view(), second.view(), settings);
}

// The same for any picture: width x height pixels of `channels` floats from
// host memory into `to` (of that size), widened through `spare` when `to`
// has 4 channels and the source 3.
void uploadPicture(const float* source, int channels, const ImageView& to, const ImageView& spare);

// The same from page-locked host memory, which kernels read in place:
// width x height pixels of `channels` floats into `to` (of that size), one
// blocking copy at equal channels, or a 3-channel picture widened to 4
// (alpha 0) by a kernel reading it directly, waited for, so that the
// page-locked picture may be released or rewritten when this returns.
void uploadPinned(const float* pinned, int channels, const ImageView& to);

// The download: the frame in `image` (frameWidth x frameHeight pixels) into
// the destination pixels, exactly frameWidth x frameHeight x componentCount
// floats, with one blocking copy that waits for everything launched before
// it. An image of 4 channels for a destination of 3 is narrowed into
// `spare` first.
void download(const ImageView& image, const ImageView& spare, float* destination, const RenderSettings& settings);
inline void download(const ImageView& image, const DeviceImage& spare, float* destination,
                     const RenderSettings& settings) {
  download(image, spare.view(), destination, settings);
}

}  // namespace qv::stage
