// Launch cost of the cpu device back-end: per-pixel kernels over an RGBA
// float frame (3840 x 2160; 256 x 144 with QUORVELIN_BENCH_SMOKE=1), each
// timed beside a plain C++ loop doing the same arithmetic on the same oneTBB
// threads, in pixels per second:
//  - Colour: a 3 x 3 gamut matrix, a log encoding and a saturation, the shape
//    of the project's colour kernels;
//  - Light: a multiply-add and a saturation, bound by memory, where the
//    stand-in's cost per GPU thread (one call) shows most.
// Also the shared-tile transpose of a 1920 x 1080 plane, whose blocks run as
// fibers, beside a plain transpose. The pixel functions use the kernels' own
// maths (gpu/common/math.h); the plain loops work on host memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "device/compat.h"
#include "gpu/common/math.h"

namespace {

__host__ __device__ __forceinline__ void lightPixel(float* p, float gain, float offset) {
  p[0] = qv::saturate(p[0] * gain + offset);
  p[1] = qv::saturate(p[1] * gain + offset);
  p[2] = qv::saturate(p[2] * gain + offset);
}

// A gamut matrix, then a log encoding y = 0.25 log2(x * 5.5 + 0.05) + 0.4 of
// values kept above 0, saturated.
__host__ __device__ __forceinline__ void colourPixel(float* p, float gain, float offset) {
  const float r = p[0] * gain, g = p[1] * gain, b = p[2] * gain;
  const float m[3] = {0.6954522f * r + 0.1406787f * g + 0.1638691f * b,
                      0.0447946f * r + 0.8596711f * g + 0.0955343f * b,
                      -0.0055258f * r + 0.0040252f * g + 1.0015006f * b};
  for (int c = 0; c < 3; ++c) {
    const float x = fmaxf(m[c], 0.0f);
    p[c] = qv::saturate(0.25f * qv::fastLog2(x * 5.5f + 0.05f) + 0.4f + offset);
  }
}

__global__ void lightKernel(float* rgba, int width, int height, float gain, float offset) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  lightPixel(rgba + (static_cast<long long>(y) * width + x) * 4, gain, offset);
}

__global__ void colourKernel(float* rgba, int width, int height, float gain, float offset) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  colourPixel(rgba + (static_cast<long long>(y) * width + x) * 4, gain, offset);
}

__global__ void transposeTiled(const float* in, float* out, int width, int height) {
  QV_SHARED(float, tile, [32][33]);
  const int x = blockIdx.x * 32 + threadIdx.x, y = blockIdx.y * 32 + threadIdx.y;
  if (x < width && y < height) tile[threadIdx.y][threadIdx.x] = in[y * width + x];
  __syncthreads();
  const int tx = blockIdx.y * 32 + threadIdx.x, ty = blockIdx.x * 32 + threadIdx.y;
  if (tx < height && ty < width) out[ty * height + tx] = tile[threadIdx.x][threadIdx.y];
}

bool smoke() {
  const char* v = std::getenv("QUORVELIN_BENCH_SMOKE");
  return v && std::strcmp(v, "1") == 0;
}

// The values of an RGBA frame of w x h (or of a plane of w x 4h).
std::vector<float> frameValues(int w, int h) {
  std::vector<float> values(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 997) / 997.0f;
  return values;
}

// The same values in device memory.
struct Frame {
  int width, height;
  float* data = nullptr;
  Frame(int w, int h) : width(w), height(h) {
    const std::vector<float> host = frameValues(w, h);
    cudaMalloc(reinterpret_cast<void**>(&data), host.size() * sizeof(float));
    cudaMemcpy(data, host.data(), host.size() * sizeof(float), cudaMemcpyHostToDevice);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() { cudaFree(data); }
};

enum class Work { Light, Colour };

void kernelOverFrame(benchmark::State& state, Work work) {
  Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const dim3 block(32, 32), grid((frame.width + 31) / 32, (frame.height + 31) / 32);
  for (auto _ : state) {
    const cudaError_t status =
        work == Work::Light
            ? qv::launch(lightKernel, grid, block, frame.data, frame.width, frame.height, 1.0f, 0.0f)
            : qv::launch(colourKernel, grid, block, frame.data, frame.width, frame.height, 1.0f, 0.0f);
    if (status != cudaSuccess) state.SkipWithError(cudaGetErrorString(status));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frame.width * frame.height);
}

void plainLoopOverFrame(benchmark::State& state, Work work) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::vector<float> frame = frameValues(width, height);
  float* rgba = frame.data();
  float gain = 1.0f, offset = 0.0f;
  benchmark::DoNotOptimize(gain);
  benchmark::DoNotOptimize(offset);
  for (auto _ : state) {
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
      for (int y = rows.begin(); y != rows.end(); ++y)
        for (int x = 0; x < width; ++x) {
          float* p = rgba + (static_cast<long long>(y) * width + x) * 4;
          if (work == Work::Light) lightPixel(p, gain, offset);
          else colourPixel(p, gain, offset);
        }
    });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

void transposeKernel(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Frame in(w, h / 4), out(w, h / 4);  // one float plane of w x h
  const dim3 grid((w + 31) / 32, (h + 31) / 32);
  for (auto _ : state) {
    if (qv::launch(transposeTiled, grid, dim3(32, 32), in.data, out.data, w, h) != cudaSuccess)
      state.SkipWithError("launch failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void transposePlainLoop(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<float> in = frameValues(w, h / 4);
  std::vector<float> out(in.size());
  const float* src = in.data();
  float* dst = out.data();
  for (auto _ : state) {
    tbb::parallel_for(tbb::blocked_range<int>(0, (h + 31) / 32), [&](const tbb::blocked_range<int>& bands) {
      for (int by = bands.begin(); by != bands.end(); ++by)
        for (int bx = 0; bx < w; bx += 32)
          for (int y = by * 32; y < std::min(h, by * 32 + 32); ++y)
            for (int x = bx; x < std::min(w, bx + 32); ++x) dst[x * h + y] = src[y * w + x];
    });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

const bool registered = [] {
  const int w = smoke() ? 256 : 3840, h = smoke() ? 144 : 2160;
  const int tw = smoke() ? 256 : 1920, th = smoke() ? 144 : 1080;
  benchmark::RegisterBenchmark("FrameColour/Kernel", kernelOverFrame, Work::Colour)->Args({w, h})->UseRealTime();
  benchmark::RegisterBenchmark("FrameColour/PlainLoop", plainLoopOverFrame, Work::Colour)->Args({w, h})->UseRealTime();
  benchmark::RegisterBenchmark("FrameLight/Kernel", kernelOverFrame, Work::Light)->Args({w, h})->UseRealTime();
  benchmark::RegisterBenchmark("FrameLight/PlainLoop", plainLoopOverFrame, Work::Light)->Args({w, h})->UseRealTime();
  benchmark::RegisterBenchmark("TransposePlane/KernelWithBarrier", transposeKernel)->Args({tw, th})->UseRealTime();
  benchmark::RegisterBenchmark("TransposePlane/PlainLoop", transposePlainLoop)->Args({tw, th})->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
