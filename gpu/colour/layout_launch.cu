// Launch side of the pixel layout kernels: window origins clamped into the
// frame, and the crop and pad launches the resize pipelines make.
#include "gpu/colour/layout.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/common/geometry.h"

namespace qv::colour {

int windowOrigin(int outer, int inner, float field) {
  const int room = outer - inner;
  if (room <= 0) return 0;
  const float origin = static_cast<float>(room) * field + 0.499f;
  if (!(origin >= 0.0f)) return 0;  // negative or NaN
  if (origin >= static_cast<float>(room)) return room;
  return static_cast<int>(origin);  // truncation toward zero
}

cudaError_t launchCropRGBA(const float* src, int srcWidth, int srcHeight, float* dst, int width, int height,
                           float offsetFieldX, float offsetFieldY, int channels, int inputGamut) {
  if (width > srcWidth || height > srcHeight) return cudaErrorInvalidValue;
  const int offsetX = windowOrigin(srcWidth, width, offsetFieldX);
  const int offsetY = windowOrigin(srcHeight, height, offsetFieldY);
  return qv::launch(CropKernelRGBA, pixelGrid(width, height), pixelBlock(), src, srcWidth, dst, width, height,
                    offsetX, offsetY, channels, inputGamut);
}

cudaError_t launchPadRGBA(const float* src, float* frame, int width, int height, int frameWidth, int frameHeight,
                          float offsetFieldX, float offsetFieldY, int channels) {
  if (width > frameWidth || height > frameHeight || frameWidth < 0 || frameHeight < 0 || channels < 0) {
    return cudaErrorInvalidValue;
  }
  const size_t frameBytes = size_t(frameWidth) * size_t(frameHeight) * size_t(channels) * sizeof(float);
  const cudaError_t cleared = cudaMemset(frame, 0, frameBytes);
  if (cleared != cudaSuccess) return cleared;
  const int offsetX = windowOrigin(frameWidth, width, offsetFieldX);
  const int offsetY = windowOrigin(frameHeight, height, offsetFieldY);
  return qv::launch(Pad2DArrayRGBA, pixelGrid(width, height), pixelBlock(), src, frame, height, width, frameWidth,
                    channels, offsetX, offsetY);
}

}  // namespace qv::colour
