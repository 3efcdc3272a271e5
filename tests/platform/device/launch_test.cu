// The cpu back-end runs kernels as CUDA would: grid and block indices, launch
// validation, block barriers over shared tiles, failures reported at the next
// synchronisation, and the device arithmetic's CUDA semantics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "support.h"

namespace {

using qv::test::DeviceArray;
using qv::test::DeviceTest;

// Every thread records which block and thread it is, at its global index.
__global__ void recordIndices(uint4* out, unsigned count) {
  const unsigned block = (blockIdx.z * gridDim.y + blockIdx.y) * gridDim.x + blockIdx.x;
  const unsigned thread = (threadIdx.z * blockDim.y + threadIdx.y) * blockDim.x + threadIdx.x;
  const unsigned i = block * (blockDim.x * blockDim.y * blockDim.z) + thread;
  if (i >= count) return;
  out[i] = uint4{blockIdx.x | blockIdx.y << 10 | blockIdx.z << 20, threadIdx.x | threadIdx.y << 10 | threadIdx.z << 20,
                 blockDim.x | blockDim.y << 10 | blockDim.z << 20, gridDim.x | gridDim.y << 10 | gridDim.z << 20};
}

struct Shape {
  dim3 grid, block;
};

std::string shapeName(const Shape& s) {
  return "grid" + std::to_string(s.grid.x) + "x" + std::to_string(s.grid.y) + "x" + std::to_string(s.grid.z) +
         "_block" + std::to_string(s.block.x) + "x" + std::to_string(s.block.y) + "x" + std::to_string(s.block.z);
}
void PrintTo(const Shape& s, std::ostream* os) { *os << shapeName(s); }

class LaunchShapeTest : public DeviceTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(LaunchShapeTest, EveryThreadRunsOnceWithItsIndices) {
  const Shape s = GetParam();
  const unsigned perBlock = s.block.x * s.block.y * s.block.z;
  const unsigned count = s.grid.x * s.grid.y * s.grid.z * perBlock;
  DeviceArray<uint4> out(count);
  ASSERT_EQ(cudaMemset(out.get(), 0xFF, out.bytes()), cudaSuccess);
  ASSERT_EQ(qv::launch(recordIndices, s.grid, s.block, out.get(), count), cudaSuccess);
  const std::vector<uint4> seen = out.download();
  auto pack = [](dim3 v) { return v.x | v.y << 10 | v.z << 20; };
  for (unsigned i = 0; i < count; ++i) {
    const unsigned block = i / perBlock, thread = i % perBlock;
    const dim3 b(block % s.grid.x, block / s.grid.x % s.grid.y, block / (s.grid.x * s.grid.y));
    const dim3 t(thread % s.block.x, thread / s.block.x % s.block.y, thread / (s.block.x * s.block.y));
    ASSERT_EQ(seen[i].x, pack(b)) << "element " << i;
    ASSERT_EQ(seen[i].y, pack(t)) << "element " << i;
    ASSERT_EQ(seen[i].z, pack(s.block));
    ASSERT_EQ(seen[i].w, pack(s.grid));
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LaunchShapeTest,
                         ::testing::Values(Shape{dim3(1), dim3(1)}, Shape{dim3(4), dim3(256)},
                                           Shape{dim3(3, 2, 2), dim3(8, 4, 2)}, Shape{dim3(2), dim3(1024)},
                                           Shape{dim3(2, 3), dim3(32, 32)}, Shape{dim3(1, 1, 3), dim3(1, 1, 64)}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return shapeName(info.param); });

__global__ void scale(float* data, int n, float factor) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  data[i] *= factor;
}

TEST_F(DeviceTest, ThreadsOfThePartialLastBlockBeyondTheDataReturnAndArgumentsTakeTheParameterTypes) {
  std::vector<float> host(1000, 2.0f);
  DeviceArray<float> d(host.size() + 24);  // room for the surplus threads of the last block
  ASSERT_EQ(cudaMemset(d.get(), 0, d.bytes()), cudaSuccess);
  ASSERT_EQ(cudaMemcpy(d.get(), host.data(), host.size() * sizeof(float), cudaMemcpyHostToDevice), cudaSuccess);
  ASSERT_EQ(qv::launch(scale, dim3(4), dim3(256), d.get(), 1000, 1.5), cudaSuccess);  // 1.5 arrives as a float
  const std::vector<float> out = d.download();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], 3.0f);
  for (int i = 1000; i < 1024; ++i) ASSERT_EQ(out[i], 0.0f);
}

// Settings too large to copy for every thread, taken as a const reference
// (as the film output kernels take theirs on this back-end).
struct Weights {
  float w[200];
  int count;
};

__global__ void weighBy(float* data, const void** seen, int n, const Weights& weights) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  data[i] *= weights.w[i % weights.count];
  seen[i] = &weights;
}

// The launch keeps its own copy of a settings argument, made when it is
// launched: every thread reads that one copy, and a caller's later change
// (before the work runs, in deferred mode) reaches none of them.
TEST_F(DeviceTest, AConstReferenceParameterReadsTheLaunchsOneCopy) {
  qv::cpu::setDeferred(true);
  constexpr int n = 1000;
  DeviceArray<float> d(n);
  DeviceArray<const void*> seen(n);
  d.upload(std::vector<float>(n, 2.0f));
  auto caller = std::make_unique<Weights>();
  for (int k = 0; k < 200; ++k) caller->w[k] = static_cast<float>(k);
  caller->count = 7;
  ASSERT_EQ(qv::launch(weighBy, dim3(4), dim3(256), d.get(), seen.get(), n, *caller), cudaSuccess);
  caller->count = 1;
  for (float& w : caller->w) w = -1.0f;
  const Weights* callers = caller.get();
  caller.reset();
  const std::vector<float> out = d.download();
  const std::vector<const void*> addresses = seen.download();
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(out[i], 2.0f * static_cast<float>(i % 7)) << "element " << i;
    ASSERT_EQ(addresses[i], addresses[0]) << "element " << i;
  }
  EXPECT_NE(addresses[0], static_cast<const void*>(callers));
}

// A constant table, defined as the kernels' headers define theirs.
static __constant__ float kWeights[4] = {0.5f, 2.0f, 4.0f, -1.0f};

__global__ void weigh(float* data, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) data[i] *= kWeights[i % 4];
}

TEST_F(DeviceTest, KernelsReadConstantTables) {
  DeviceArray<float> d(6);
  d.upload(std::vector<float>(6, 3.0f));
  ASSERT_EQ(qv::launch(weigh, dim3(1), dim3(32), d.get(), 6), cudaSuccess);
  EXPECT_EQ(d.download(), (std::vector<float>{1.5f, 6.0f, 12.0f, -3.0f, 1.5f, 6.0f}));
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

class TransposeTest : public DeviceTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TransposeTest, SharedTileWithBarrierEqualsPlainTransposeAndWithoutItReadsNaN) {
  auto [w, h] = GetParam();
  std::vector<float> in(w * h), expected(w * h);
  for (int i = 0; i < w * h; ++i) in[i] = static_cast<float>(i) * 0.5f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) expected[x * h + y] = in[y * w + x];
  DeviceArray<float> din(in.size()), dout(in.size());
  din.upload(in);
  const dim3 grid((w + 31) / 32, (h + 31) / 32);
  const long long barrierBlocks = qv::cpu::barrierBlocksRun();
  ASSERT_EQ(qv::launch(transposeTiled, grid, dim3(32, 32), din.get(), dout.get(), w, h), cudaSuccess);
  std::vector<float> out = dout.download();
  EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * 4));
  EXPECT_EQ(qv::cpu::barrierBlocksRun() - barrierBlocks, static_cast<long long>(grid.x) * grid.y);

  ASSERT_EQ(qv::launch(transposeWithoutBarrier, grid, dim3(32, 32), din.get(), dout.get(), w, h), cudaSuccess);
  out = dout.download();
  int nans = 0;
  for (float v : out) nans += std::isnan(v);
  EXPECT_GT(nans, 0) << "a kernel without its barrier must read uninitialised shared memory";
  EXPECT_EQ(qv::cpu::barrierBlocksRun() - barrierBlocks, static_cast<long long>(grid.x) * grid.y)
      << "a block that never synchronises runs without fibers";
}

INSTANTIATE_TEST_SUITE_P(Planes, TransposeTest, ::testing::Values(std::make_pair(70, 45), std::make_pair(64, 64)));

// A block tree reduction: ten barriers in a loop, every thread of the block
// at each of them; the shared array is refilled for every block.
__global__ void blockSums(const float* in, float* sums) {
  QV_SHARED(float, partial, [1024]);
  const unsigned t = threadIdx.x;
  partial[t] = in[blockIdx.x * 1024 + t];
  __syncthreads();
  for (unsigned stride = 512; stride > 0; stride /= 2) {
    if (t < stride) partial[t] += partial[t + stride];
    __syncthreads();
  }
  if (t == 0) sums[blockIdx.x] = partial[0];
}

TEST_F(DeviceTest, BlockReductionCrossesEveryBarrierTogether) {
  const int blocks = 5;
  std::vector<float> in(blocks * 1024);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 1024 + i / 1024);
  DeviceArray<float> din(in.size()), sums(blocks);
  din.upload(in);
  ASSERT_EQ(qv::launch(blockSums, dim3(blocks), dim3(1024), din.get(), sums.get()), cudaSuccess);
  const std::vector<float> out = sums.download();
  for (int b = 0; b < blocks; ++b) EXPECT_EQ(out[b], 1023.0f * 1024.0f / 2.0f + 1024.0f * b) << "block " << b;
}

TEST_F(DeviceTest, InvalidConfigurationRunsNothingAndSetsTheLastError) {
  DeviceArray<float> d(1);
  d.upload({1.0f});
  const Shape invalid[] = {{dim3(1), dim3(2048)},      {dim3(1), dim3(1025)},      {dim3(0), dim3(32)},
                           {dim3(1), dim3(32, 0)},     {dim3(1, 65536), dim3(1)},  {dim3(1), dim3(1, 1, 65)},
                           {dim3(1), dim3(2, 1024)}};
  for (const Shape& c : invalid) {
    SCOPED_TRACE(::testing::Message() << "grid " << c.grid.x << "x" << c.grid.y << "x" << c.grid.z << ", block "
                                      << c.block.x << "x" << c.block.y << "x" << c.block.z);
    EXPECT_EQ(qv::launch(scale, c.grid, c.block, d.get(), 1, 5.0f), cudaErrorInvalidConfiguration);
    EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidConfiguration);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  }
  EXPECT_EQ(d.download()[0], 1.0f);
  const qv::cpu::DeviceCounters c = qv::cpu::counters(0);
  EXPECT_EQ(c.launches, 0);
  EXPECT_EQ(c.rejectedLaunches, 7);
}

// Kernels that cannot complete on a GPU either: a barrier that thread 0 never
// reaches, and a thread that ends by an exception.
__global__ void barrierSkippedByThreadZero(float* out) {
  if (threadIdx.x == 0) return;
  __syncthreads();
  out[threadIdx.x] = 1.0f;
}

__global__ void throwingKernel(float* out) {
  if (blockIdx.x == 1 && threadIdx.x == 3) throw std::runtime_error("kernel fault");
  out[blockIdx.x * blockDim.x + threadIdx.x] = 1.0f;
}

TEST_F(DeviceTest, AKernelThatCannotCompleteIsReportedAtTheNextSynchronisation) {
  DeviceArray<float> d(64);
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "eager");
    qv::cpu::setDeferred(deferred);
    using Kernel = void (*)(float*);
    for (Kernel k : {Kernel(barrierSkippedByThreadZero), Kernel(throwingKernel)}) {
      EXPECT_EQ(qv::launch(k, dim3(2), dim3(32), d.get()), cudaSuccess) << "the launch itself is valid";
      EXPECT_EQ(cudaGetLastError(), cudaSuccess);
      EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorLaunchFailure);
      EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
      EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess) << "reported once";
    }
  }
}

// The device arithmetic, evaluated by a kernel (denormals are flushed there).
enum class Op { Saturate, Fmin, Fmax, Round, ToIntNearest, ToIntTruncate, ToUintNearest, Multiply, Min, Max };

__global__ void evaluate(const int* ops, const float2* in, float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  const float a = in[i].x, b = in[i].y;
  switch (static_cast<Op>(ops[i])) {
    case Op::Saturate: out[i] = __saturatef(a); break;
    case Op::Fmin: out[i] = fminf(a, b); break;
    case Op::Fmax: out[i] = fmaxf(a, b); break;
    case Op::Round: out[i] = roundf(a); break;
    case Op::ToIntNearest: out[i] = static_cast<float>(__float2int_rn(a)); break;
    case Op::ToIntTruncate: out[i] = static_cast<float>(__float2int_rz(a)); break;
    case Op::ToUintNearest: out[i] = static_cast<float>(__float2uint_rn(a)); break;
    case Op::Multiply: out[i] = a * b; break;
    case Op::Min: out[i] = min(a, b); break;
    case Op::Max: out[i] = max(a, b); break;
  }
}

struct MathCase {
  const char* what;
  Op op;
  float a, b;
  float expected;
};

TEST_F(DeviceTest, DeviceArithmeticHasCudaSemantics) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float denormal = 1e-39f;
  const MathCase cases[] = {
      {"saturate NaN", Op::Saturate, nan, 0, 0.0f},
      {"saturate above 1", Op::Saturate, 3.5f, 0, 1.0f},
      {"saturate below 0", Op::Saturate, -2.0f, 0, 0.0f},
      {"saturate inside", Op::Saturate, 0.25f, 0, 0.25f},
      {"fminf NaN first", Op::Fmin, nan, 2.0f, 2.0f},
      {"fminf NaN second", Op::Fmin, 2.0f, nan, 2.0f},
      {"fmaxf NaN first", Op::Fmax, nan, -1.0f, -1.0f},
      {"min of floats ignores NaN", Op::Min, nan, 4.0f, 4.0f},
      {"max of floats ignores NaN", Op::Max, 4.0f, nan, 4.0f},
      {"round half up away from zero", Op::Round, 2.5f, 0, 3.0f},
      {"round half down away from zero", Op::Round, -2.5f, 0, -3.0f},
      {"round below half", Op::Round, 0.49999997f, 0, 0.0f},
      {"to int nearest even", Op::ToIntNearest, 2.5f, 0, 2.0f},
      {"to int NaN", Op::ToIntNearest, nan, 0, 0.0f},
      {"to int saturates high", Op::ToIntNearest, 3e9f, 0, 2147483647.0f},
      {"to int saturates low", Op::ToIntTruncate, -3e9f, 0, -2147483648.0f},
      {"to int truncates", Op::ToIntTruncate, -1.9f, 0, -1.0f},
      {"to unsigned of negative", Op::ToUintNearest, -5.0f, 0, 0.0f},
      {"denormal input flushed", Op::Multiply, denormal, 1e30f, 0.0f},
      {"denormal result flushed", Op::Multiply, 1e-30f, 1e-9f, 0.0f},
  };
  const int n = static_cast<int>(std::size(cases));
  std::vector<int> ops;
  std::vector<float2> in;
  for (const MathCase& c : cases) {
    ops.push_back(static_cast<int>(c.op));
    in.push_back(float2{c.a, c.b});
  }
  DeviceArray<int> dops(n);
  DeviceArray<float2> din(n);
  DeviceArray<float> dout(n);
  dops.upload(ops);
  din.upload(in);
  ASSERT_EQ(qv::launch(evaluate, dim3(1), dim3(32), dops.get(), din.get(), dout.get(), n), cudaSuccess);
  const std::vector<float> out = dout.download();
  for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], cases[i].expected) << cases[i].what;
}

}  // namespace
