// Cost of the Monte-Carlo grain kernels on the cpu back-end, per
// pixel-sample (pixels x iterations), on a 1920 x 1080 plane of one value
// u (0.1, 0.5, 0.9), with the fields the grain set-up derives for a
// 1920 x 1080 target:
//   - default grain: size 0.01 (radius 0.0019 px after snapping), variance
//     0, granularity 5 (39 samples): render_pixelR, and render_variance with
//     variance 1;
//   - size 1 (radius 0.005 px), variance 1, granularity 0 (8 samples) and 10
//     (1031 samples): render_variance, and render_pixelR with variance 0.
// Each on one thread and on all threads (tbb::global_control). Granularity
// 10 renders the top 108 rows of the plane (a tenth; the cost per
// pixel-sample is the same). BM_DefaultFrameRGB times one 1080p RGB frame of
// default grain: three render_pixelR launches on three planes, all threads.
// With QUORVELIN_BENCH_SMOKE=1 a 64 x 36 plane only (3 rows at granularity
// 10).
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/common/buffers.h"
#include "gpu/common/hash.h"
#include "gpu/grain/render_launch.h"
#include "gpu/grain/setup.h"
#include "plugin/settings/GrainSetup.h"

namespace {

bool smoke() {
  const char* s = std::getenv("QUORVELIN_BENCH_SMOKE");
  return s && std::strcmp(s, "1") == 0;
}

constexpr int kTableMask = (1 << 17) - 1;  // grain depth 3
constexpr int kFrameWidth = 1920, kFrameHeight = 1080;

// The fields of one channel as the grain set-up derives them for a
// 1920 x 1080 target (gpu/grain/setup.h): the radius snapped for that size,
// the cell size and log-normal spread from it, granularity's sample count,
// strength 10, softness below 0.4.
struct Fields : qv::grain::GrainFields {
  int iterations = 0;
  float filterSigma = 0.16f, imageWeight = 0.0f, hitWeight = 0.0f;
};

Fields fields(double size, double variance, double granularity) {
  const double a = qv::grain::grainRadius(size, kFrameWidth);
  Fields f;
  static_cast<qv::grain::GrainFields&>(f) = qv::grain::grainFields(a, qv::grain::grainSpread(variance, a));
  f.iterations = qv::grain::grainIterations(granularity);
  f.hitWeight = 1.0f / static_cast<float>(f.iterations);
  return f;
}

// Configurations: size, variance, granularity.
struct Config {
  double size, variance, granularity;
};
const Config kConfigs[] = {{0.01, 0, 5}, {0.01, 1, 5}, {1, 1, 0}, {1, 0, 0}, {1, 1, 10}, {1, 0, 10}};

// One channel on the device: its source plane of one value u in a CUDA
// array, its tables in device memory, each read through a texture, and the
// plane it renders into.
struct Channel {
  int width, height;
  Fields f;
  qv::CudaArray values;
  qv::DeviceMemory<float> p, n, plane;
  qv::TextureObject source, lambda, expNeg;  // after what they read: released first
  bool copied = false;

  Channel(int w, int h, const Fields& fields, float u)
      : width(w),
        height(h),
        f(fields),
        values(cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat), static_cast<size_t>(w),
               static_cast<size_t>(h)),
        p(kTableMask + 1),
        n(kTableMask + 1),
        plane(static_cast<size_t>(w) * h) {
    const std::vector<float> host(plane.size(), u);
    std::vector<float> hostP(p.size()), hostN(n.size());
    qv::fillGrainTable(qv::grain::grainTableConstant(f), p.size(), hostP.data(), hostN.data());
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(float);
    copied = cudaMemcpy2DToArray(values.get(), 0, 0, host.data(), rowBytes, rowBytes, static_cast<size_t>(h),
                                 cudaMemcpyHostToDevice) == cudaSuccess &&
             cudaMemcpy(p.get(), hostP.data(), p.bytes(), cudaMemcpyHostToDevice) == cudaSuccess &&
             cudaMemcpy(n.get(), hostN.data(), n.bytes(), cudaMemcpyHostToDevice) == cudaSuccess;
    source = qv::TextureObject::overArray(values);
    lambda = qv::TextureObject::overFloats(p.get(), p.size());
    expNeg = qv::TextureObject::overFloats(n.get(), n.size());
  }
  bool ok() const { return copied; }

  // Renders rows [0, rows) of the plane.
  cudaError_t render(int rows, unsigned int seed) const {
    const float scaleX = qv::grain::grainSampleScale(width), scaleY = qv::grain::grainSampleScale(height);
    const float indexScale = static_cast<float>(kTableMask) + 0.1f;
    if (f.logNormal) {
      return qv::grain::render_variance(source.get(), lambda.get(), expNeg.get(), plane.get(), width, rows, seed,
                                        f.iterations, f.filterSigma, scaleX, scaleY, f.cellSize, f.maxRadius,
                                        indexScale, kTableMask, f.logSigma, f.logMu, f.imageWeight, f.hitWeight,
                                        f.invCellSize, 0);
    }
    return qv::grain::render_pixelR(source.get(), lambda.get(), expNeg.get(), plane.get(), width, rows, seed,
                                    f.iterations, f.filterSigma, f.radiusSquared, scaleX, scaleY, f.cellSize,
                                    f.radius, indexScale, kTableMask, f.imageWeight, f.hitWeight, f.invCellSize, 0);
  }
};

int threadsOf(int64_t arg) { return arg > 0 ? static_cast<int>(arg) : tbb::info::default_concurrency(); }

// Args: configuration, u x 10, threads (0: all).
void BM_Grain(benchmark::State& state) {
  const Config& c = kConfigs[state.range(0)];
  const float u = static_cast<float>(state.range(1)) / 10.0f;
  const int threads = threadsOf(state.range(2));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  const int width = smoke() ? 64 : kFrameWidth, height = smoke() ? 36 : kFrameHeight;
  const int rows = c.granularity >= 10 ? height / 10 : height;
  Channel channel(width, height, fields(c.size, c.variance, c.granularity), u);
  if (!channel.ok()) return state.SkipWithError("allocation failed");
  state.SetLabel(std::string(channel.f.logNormal ? "render_variance" : "render_pixelR") + " size " +
                 (c.size == 1 ? "1" : "0.01") + " variance " + std::to_string(int(c.variance)) + " granularity " +
                 std::to_string(int(c.granularity)) + " threads " + std::to_string(threads));
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    channel.render(rows, qv::hashUint(100));
    cudaDeviceSynchronize();
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("kernel failed");
  const double samples = double(width) * rows * channel.f.iterations * double(state.iterations());
  // Wall time per pixel-sample, and the processor time of all threads per
  // pixel-sample (what a sample costs whatever else the machine runs).
  state.counters["ns_per_sample"] = seconds * 1e9 / samples;
  state.counters["cpu_ns_per_sample"] = cpuSeconds * 1e9 / samples;
}

// One RGB frame of default grain (three channels of their own seeds), all threads.
void BM_DefaultFrameRGB(benchmark::State& state) {
  const int width = smoke() ? 64 : kFrameWidth, height = smoke() ? 36 : kFrameHeight;
  const Fields f = fields(0.01, 0, 5);
  Channel red(width, height, f, 0.2f), green(width, height, f, 0.5f), blue(width, height, f, 0.8f);
  if (!red.ok() || !green.ok() || !blue.ok()) return state.SkipWithError("allocation failed");
  const unsigned int h = qv::hashUint(100);
  double cpuSeconds = 0;
  for (auto _ : state) {
    const std::clock_t cpuStart = std::clock();
    red.render(height, h);
    green.render(height, static_cast<unsigned int>(h * 0.5));
    blue.render(height, static_cast<unsigned int>(h * 0.3333));
    cudaDeviceSynchronize();
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("kernel failed");
  state.counters["cpu_s_per_frame"] = cpuSeconds / static_cast<double>(state.iterations());
}

void grainArgs(benchmark::internal::Benchmark* b) {
  for (int config = 0; config < static_cast<int>(std::size(kConfigs)); ++config)
    for (int u : {1, 5, 9})
      for (int threads : {1, 0}) b->Args({config, u, threads});
}

BENCHMARK(BM_Grain)->Apply(grainArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DefaultFrameRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
