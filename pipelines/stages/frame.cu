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

ImageView DeviceImage::view(int width, int height, int channels) const {
  if (checkedFloats(width, height, channels) > memory_.size())
    throw std::length_error("picture larger than its buffer");
  return ImageView{memory_.get(), width, height, channels};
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

void upload(const float* source, const DeviceImage& work, const DeviceImage& second, const RenderSettings& s) {
  if (!sameFrame(work.view(), s)) throw std::length_error("upload: the work image is not of the frame's size");
  uploadPicture(source, s.componentCount, work.view(), second.view());
}

void download(const ImageView& image, const DeviceImage& spare, float* destination, const RenderSettings& s) {
  const int channels = s.componentCount;
  if (!sameFrame(image, s)) throw std::length_error("download: the image is not of the frame's size");
  const float* from = image.data;
  if (image.pixels() == 0) return;
  if (image.channels == 4 && channels == 3) {
    if (spare.view().floats() < image.pixels() * 3) throw std::length_error("download: the spare image is too small");
    require(launchPixels(RGBA_RGB_Kernel, image.width, image.height, image.data, spare.get(), image.width,
                         image.height),
            "RGBA_RGB_Kernel");
    from = spare.get();
  } else if (image.channels != channels) {
    throw std::invalid_argument("download: no way from the image's channels to the destination's");
  }
  const std::size_t bytes = image.pixels() * std::size_t(channels) * sizeof(float);
  require(cudaMemcpy(destination, from, bytes, cudaMemcpyDefault), "download");
  endOfStage("download");
}

}  // namespace qv::stage
