// A module that the loader test opens at run time, as a host opens the
// plug-in: its kernels read the built-in indices from the runtime library
// that came in with it, and its shared tiles live in its own TLS.
#include "device/compat.h"

namespace {

__global__ void transposeTiled(const float* in, float* out, int width, int height) {
  QV_SHARED(float, tile, [32][33]);
  const int x = blockIdx.x * 32 + threadIdx.x, y = blockIdx.y * 32 + threadIdx.y;
  if (x < width && y < height) tile[threadIdx.y][threadIdx.x] = in[y * width + x];
  __syncthreads();
  const int tx = blockIdx.y * 32 + threadIdx.x, ty = blockIdx.x * 32 + threadIdx.y;
  if (tx < height && ty < width) out[ty * height + tx] = tile[threadIdx.x][threadIdx.y];
}

}  // namespace

// Transposes a width x height plane of floats on device 0; returns the CUDA
// status of the first failing step.
extern "C" __attribute__((visibility("default"))) int quorvelinTestModuleTranspose(const float* plane, float* result,
                                                                                   int width, int height) {
  const std::size_t bytes = std::size_t(width) * height * sizeof(float);
  float* in = nullptr;
  float* out = nullptr;
  cudaError_t status = cudaMalloc(reinterpret_cast<void**>(&in), bytes);
  if (status == cudaSuccess) status = cudaMalloc(reinterpret_cast<void**>(&out), bytes);
  if (status == cudaSuccess) status = cudaMemcpy(in, plane, bytes, cudaMemcpyDefault);
  if (status == cudaSuccess)
    status = qv::launch(transposeTiled, dim3((width + 31) / 32, (height + 31) / 32), dim3(32, 32), in, out, width,
                        height);
  if (status == cudaSuccess) status = cudaMemcpy(result, out, bytes, cudaMemcpyDefault);
  cudaFree(in);
  cudaFree(out);
  return status;
}
