#include "pipelines/stages/frame.h"

#include <stdexcept>

#include "gpu/colour/layout_launch.h"
#include "gpu/common/geometry.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

bool sameFrame(const ImageView& image, const RenderSettings& s) {
  return image.width == s.frameWidth && image.height == s.frameHeight;
}

std::size_t checkedFloats(int width, int height, int channels) {
  if (width < 0 || height < 0 || channels <= 0) throw std::length_error("image of a negative size");
  return std::size_t(width) * std::size_t(height) * std::size_t(channels);
}

}  // namespace

PrimaryDevice::PrimaryDevice(const RenderSettings& s) : device_(s.gpuPrimary) {
  throwOnFailure(cudaSetDevice(device_), "cudaSetDevice");
  cudaGetLastError();
}

PrimaryDevice::~PrimaryDevice() { cudaSetDevice(device_); }

DeviceImage::DeviceImage(int width, int height, int channels)
    : width_(width), height_(height), channels_(channels), memory_(checkedFloats(width, height, channels)) {}

DeviceImage DeviceImage::frame(const RenderSettings& s, int channels) {
  return DeviceImage(s.frameWidth, s.frameHeight, channels);
}

ImageView ImageView::within(int w, int h, int c) const {
  if (checkedFloats(w, h, c) > floats()) throw std::length_error("picture larger than its buffer");
  return ImageView{data, w, h, c};
}

ImageView DeviceImage::view(int width, int height, int channels) const {
  return view().within(width, height, channels);
}

namespace {

Carving framesCarving(const RenderSettings& s, int count, int channels) {
  const std::size_t one = checkedFloats(s.frameWidth, s.frameHeight, channels);
  if (count < 1) throw std::length_error("no frame to make");
  Carving carving;
  for (int i = 0; i < count; ++i) carving.add<float>(one);
  return carving;
}

}  // namespace

DeviceFrames::DeviceFrames(const RenderSettings& s, int count, int channels)
    : width_(s.frameWidth),
      height_(s.frameHeight),
      channels_(channels),
      count_(count),
      block_(framesCarving(s, count, channels)) {}

ImageView DeviceFrames::operator[](int i) const {
  if (i < 0 || i >= count_) throw std::out_of_range("no such frame");
  return ImageView{block_.part<float>(std::size_t(i)), width_, height_, channels_};
}

void uploadPicture(const float* source, int channels, const ImageView& to, const ImageView& spare) {
  const std::size_t bytes = to.pixels() * std::size_t(channels) * sizeof(float);
  if (bytes == 0) return;  // an empty picture: nothing to copy, and no grid to launch
  if (to.channels == channels) {
    require(cudaMemcpy(to.data, source, bytes, cudaMemcpyDefault), "upload");
  } else if (to.channels == 4 && channels == 3) {
    if (spare.floats() < to.pixels() * 3) throw std::length_error("upload: the second image is too small");
    require(cudaMemcpy(spare.data, source, bytes, cudaMemcpyDefault), "upload");
    require(launchPixels(RGB_RGBA_Kernel, to.width, to.height, spare.data, to.data, to.width, to.height),
            "RGB_RGBA_Kernel");
  } else {
    throw std::invalid_argument("upload: no way from the source's channels to the work image's");
  }
  endOfStage("upload");
}

void uploadPinned(const float* pinned, int channels, const ImageView& to) {
  if (to.pixels() == 0) return;
  if (to.channels == channels) {
    require(cudaMemcpy(to.data, pinned, to.floats() * sizeof(float), cudaMemcpyDefault), "upload");
  } else if (to.channels == 4 && channels == 3) {
    require(launchPixels(RGB_RGBA_Kernel, to.width, to.height, pinned, to.data, to.width, to.height),
            "RGB_RGBA_Kernel");
    require(cudaDeviceSynchronize(), "widening from page-locked memory");
  } else {
    throw std::invalid_argument("upload: no way from the picture's channels to the image's");
  }
  endOfStage("upload");
}

void upload(const float* source, const ImageView& work, const ImageView& second, const RenderSettings& s) {
  if (!sameFrame(work, s)) throw std::length_error("upload: the work image is not of the frame's size");
  uploadPicture(source, s.componentCount, work, second);
}

void download(const ImageView& image, const ImageView& spare, float* destination, const RenderSettings& s) {
  const int channels = s.componentCount;
  if (!sameFrame(image, s)) throw std::length_error("download: the image is not of the frame's size");
  const float* from = image.data;
  if (image.pixels() == 0) return;
  if (image.channels == 4 && channels == 3) {
    if (spare.floats() < image.pixels() * 3) throw std::length_error("download: the spare image is too small");
    require(launchPixels(RGBA_RGB_Kernel, image.width, image.height, image.data, spare.data, image.width,
                         image.height),
            "RGBA_RGB_Kernel");
    from = spare.data;
  } else if (image.channels != channels) {
    throw std::invalid_argument("download: no way from the image's channels to the destination's");
  }
  const std::size_t bytes = image.pixels() * std::size_t(channels) * sizeof(float);
  require(cudaMemcpy(destination, from, bytes, cudaMemcpyDefault), "download");
  endOfStage("download");
}

}  // namespace qv::stage
