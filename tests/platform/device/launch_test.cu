// The cpu back-end runs kernels as CUDA would: grid and block indices, launch
// validation, block barriers over shared tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"

namespace {

__global__ void scale(float* data, int n, float factor) {
  int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  data[i] *= factor;
}

// Shared-tile transpose: each block loads a 32x32 tile, synchronises, and
// writes it transposed. Without the barrier the tile still holds NaN.
__global__ void transposeTiled(const float* in, float* out, int width, int height) {
  QV_SHARED(float, tile, [32][33]);
  int x = blockIdx.x * 32 + threadIdx.x;
  int y = blockIdx.y * 32 + threadIdx.y;
  if (x < width && y < height) tile[threadIdx.y][threadIdx.x] = in[y * width + x];
  __syncthreads();
  int tx = blockIdx.y * 32 + threadIdx.x;
  int ty = blockIdx.x * 32 + threadIdx.y;
  if (tx < height && ty < width) out[ty * height + tx] = tile[threadIdx.x][threadIdx.y];
}

__global__ void transposeWithoutBarrier(const float* in, float* out, int width, int height) {
  QV_SHARED(float, tile, [32][33]);
  int x = blockIdx.x * 32 + threadIdx.x;
  int y = blockIdx.y * 32 + threadIdx.y;
  if (x < width && y < height) tile[threadIdx.y][threadIdx.x] = in[y * width + x];
  int tx = blockIdx.y * 32 + threadIdx.x;
  int ty = blockIdx.x * 32 + threadIdx.y;
  if (tx < height && ty < width) out[ty * height + tx] = tile[threadIdx.x][threadIdx.y];
}

struct DeviceBuffer {
  float* p = nullptr;
  explicit DeviceBuffer(std::size_t n) { EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&p), n * sizeof(float)), cudaSuccess); }
  ~DeviceBuffer() { cudaFree(p); }
};

TEST(DeviceLaunch, RunsEveryThreadOfThePartialLastBlock) {
  std::vector<float> host(1000, 2.0f);
  DeviceBuffer d(host.size());
  cudaMemcpy(d.p, host.data(), host.size() * 4, cudaMemcpyHostToDevice);
  ASSERT_EQ(qv::launch(scale, dim3(4), dim3(256), d.p, 1000, 1.5), cudaSuccess);
  cudaMemcpy(host.data(), d.p, host.size() * 4, cudaMemcpyDeviceToHost);
  for (float v : host) ASSERT_EQ(v, 3.0f);
}

class TransposeTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TransposeTest, SharedTileWithBarrierEqualsPlainTranspose) {
  auto [w, h] = GetParam();
  std::vector<float> in(w * h), out(w * h), expected(w * h);
  for (int i = 0; i < w * h; ++i) in[i] = static_cast<float>(i) * 0.5f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) expected[x * h + y] = in[y * w + x];
  DeviceBuffer din(in.size()), dout(in.size());
  cudaMemcpy(din.p, in.data(), in.size() * 4, cudaMemcpyHostToDevice);
  dim3 grid((w + 31) / 32, (h + 31) / 32);
  ASSERT_EQ(qv::launch(transposeTiled, grid, dim3(32, 32), din.p, dout.p, w, h), cudaSuccess);
  cudaMemcpy(out.data(), dout.p, out.size() * 4, cudaMemcpyDeviceToHost);
  EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * 4));

  ASSERT_EQ(qv::launch(transposeWithoutBarrier, grid, dim3(32, 32), din.p, dout.p, w, h), cudaSuccess);
  cudaMemcpy(out.data(), dout.p, out.size() * 4, cudaMemcpyDeviceToHost);
  int nans = 0;
  for (float v : out) nans += std::isnan(v);
  EXPECT_GT(nans, 0) << "a kernel without its barrier must read uninitialised shared memory";
}

INSTANTIATE_TEST_SUITE_P(Planes, TransposeTest, ::testing::Values(std::make_pair(70, 45), std::make_pair(64, 64)));

TEST(DeviceLaunch, InvalidConfigurationRunsNothingAndSetsTheLastError) {
  DeviceBuffer d(4);
  float one = 1.0f;
  cudaMemcpy(d.p, &one, 4, cudaMemcpyHostToDevice);
  struct Case { dim3 grid, block; };
  for (Case c : {Case{dim3(1), dim3(2048)}, Case{dim3(0), dim3(32)}, Case{dim3(1), dim3(32, 0)}}) {
    EXPECT_EQ(qv::launch(scale, c.grid, c.block, d.p, 1, 5.0f), cudaErrorInvalidConfiguration);
    EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidConfiguration);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  }
  cudaMemcpy(&one, d.p, 4, cudaMemcpyDeviceToHost);
  EXPECT_EQ(one, 1.0f);
  EXPECT_EQ(qv::cpu::liveAllocations(), 1);
}

}  // namespace
