// Built by nvcc in the cuda configuration only: keeps the device layer's
// headers (launch, shared tiles, textures, device sums) compiling for real
// GPUs. Nothing calls it.
#include "device/compat.h"
#include "device/reduce.h"

namespace {

__global__ void tiledCopy(cudaTextureObject_t tex, const float* __restrict__ in, float* out, int n) {
  QV_SHARED(float, tile, [32][33]);
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  tile[threadIdx.y][threadIdx.x] = i < n ? in[i] + tex1Dfetch<float>(tex, i) : 0.0f;
  __syncthreads();
  if (i < n) out[i] = __saturatef(tile[threadIdx.y][threadIdx.x]);
}

}  // namespace

float quorvelinDeviceCompileCheck(cudaTextureObject_t tex, const float* in, float* out, int n) {
  qv::launch(tiledCopy, dim3((n + 31) / 32), dim3(32), tex, in, out, n);
  return qv::deviceSum(out, static_cast<std::size_t>(n));
}
