// Generates a grey-ramp RGBA frame, raises it by one stop on the current
// device in 32x32 blocks, and prints what it did.
#include <cstdio>
#include <vector>

#include "device/compat.h"

namespace {
__global__ void raiseOneStop(float* rgba, int width, int height) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  float* p = rgba + (static_cast<long long>(y) * width + x) * 4;
  p[0] *= 2.0f;
  p[1] *= 2.0f;
  p[2] *= 2.0f;
}
}  // namespace

int main() {
  const int width = 1920, height = 1080;
  std::vector<float> frame(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float* p = &frame[(std::size_t(y) * width + x) * 4];
      p[0] = p[1] = p[2] = static_cast<float>(x) / (width - 1) * 0.5f;
      p[3] = 1.0f;
    }
  cudaDeviceProp prop;
  if (cudaGetDeviceProperties(&prop, 0) != cudaSuccess) {
    std::fprintf(stderr, "no device: %s\n", cudaGetErrorString(cudaGetLastError()));
    return 1;
  }
  float* device = nullptr;
  if (cudaMalloc(reinterpret_cast<void**>(&device), frame.size() * sizeof(float)) != cudaSuccess) return 1;
  cudaMemcpy(device, frame.data(), frame.size() * sizeof(float), cudaMemcpyHostToDevice);
  dim3 block(32, 32), grid((width + 31) / 32, (height + 31) / 32);
  cudaError_t status = qv::launch(raiseOneStop, grid, block, device, width, height);
  cudaMemcpy(frame.data(), device, frame.size() * sizeof(float), cudaMemcpyDeviceToHost);
  cudaFree(device);
  std::printf("device 0: %s (compute capability %d.%d)\n", prop.name, prop.major, prop.minor);
  std::printf("raised a %dx%d RGBA grey ramp by one stop in %ux%u blocks of 32x32: %s\n", width, height, grid.x,
              grid.y, cudaGetErrorString(status));
  std::printf("first pixel %.4f, last pixel %.4f (was 0.0000 and 0.5000)\n", frame[0], frame[frame.size() - 4]);
  return status == cudaSuccess ? 0 : 1;
}
