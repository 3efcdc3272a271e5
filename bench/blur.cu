// The Gaussian blur's kernels on one plane of a UHD frame (3840 x 2160):
// one recursive column pass, one tiled transpose, and the whole separable
// blur (four launches); the column pass of three channels of an RGBA frame
// taken together (iir_gaussian_columns); and the six-band pitch cascade on
// an RGBA frame (13 launches) at HD and UHD. With QUORVELIN_BENCH_SMOKE=1 a
// small plane or frame only.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/frame_timing.h"
#include "gpu/common/geometry.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/pitch_launch.h"

namespace {

void planeSizes(benchmark::internal::Benchmark* b) { qv::bench::frameArgs(b, {{3840, 2160}}); }

// A plane and a scratch plane in device memory, filled with a ramp.
struct Planes {
  int width, height;
  float* plane = nullptr;
  float* scratch = nullptr;
  Planes(int w, int h) : width(w), height(h) {
    const size_t count = size_t(w) * size_t(h);
    cudaMalloc(reinterpret_cast<void**>(&plane), count * sizeof(float));
    cudaMalloc(reinterpret_cast<void**>(&scratch), count * sizeof(float));
    std::vector<float> ramp(count);
    for (size_t i = 0; i < count; ++i) ramp[i] = static_cast<float>(i % 1024) / 1024.0f;
    cudaMemcpy(plane, ramp.data(), count * sizeof(float), cudaMemcpyHostToDevice);
  }
  ~Planes() {
    cudaFree(plane);
    cudaFree(scratch);
  }
  bool ok() const { return plane && scratch; }
};

// Times `launch` on a plane of the benchmark's size, each run synchronised.
template <typename Launch>
void timeOnPlane(benchmark::State& state, Launch launch) {
  qv::bench::timeOnFrame<Planes>(state, launch);
}

void BM_GaussianColumnPass(benchmark::State& state) {
  timeOnPlane(state, [](const Planes& p) {
    qv::launch(iir_guassian, qv::lineGrid(p.width), qv::lineBlock(), p.plane, p.scratch, p.width, p.height, 3.2f, 1);
  });
}

void BM_Transpose(benchmark::State& state) {
  timeOnPlane(state, [](const Planes& p) {
    qv::launch(u_d_l_r, qv::pixelGrid(p.width, p.height), qv::pixelBlock(), p.plane, p.scratch, p.width, p.height, 1);
  });
}

void BM_SeparableBlur(benchmark::State& state) {
  timeOnPlane(state, [](const Planes& p) {
    qv::film::launchGaussianBlur(p.plane, p.plane, p.scratch, p.width, p.height, 1, 3.2f);
  });
}

// Three channels of an RGBA frame half the plane's size each way (the
// plane's floats, four a pixel) down the columns into the scratch plane,
// three floats a pixel.
void BM_GaussianPixelColumns(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)) / 2, h = static_cast<int>(state.range(1)) / 2;
  timeOnPlane(state, [w, h](const Planes& p) {
    qv::film::launchGaussianColumns(p.plane, p.scratch, w, h, 4, 3, 3.2f);
  });
}

void frameSizes(benchmark::internal::Benchmark* b) { qv::bench::frameArgs(b, {{1920, 1080}, {3840, 2160}}); }

// All six pitches on an RGBA frame whose L ramps; the band buffer is
// cleared before each run.
void BM_PitchBands(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const size_t pixels = size_t(w) * size_t(h);
  float *lab = nullptr, *bands = nullptr, *scratch = nullptr;
  cudaMalloc(reinterpret_cast<void**>(&lab), pixels * 4 * sizeof(float));
  cudaMalloc(reinterpret_cast<void**>(&bands), pixels * 4 * sizeof(float));
  cudaMalloc(reinterpret_cast<void**>(&scratch), pixels * sizeof(float));
  if (!lab || !bands || !scratch) return state.SkipWithError("allocation failed");
  std::vector<float> values(pixels * 4);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1024) / 1024.0f;
  cudaMemcpy(lab, values.data(), values.size() * sizeof(float), cudaMemcpyHostToDevice);
  const float gains[qv::film::kPitchBands] = {1.6f, 0.7f, 1.4f, 1.2f, 0.8f, 1.1f};
  for (auto _ : state) {
    cudaMemset(bands, 0, pixels * 4 * sizeof(float));
    qv::film::launchPitchBands(lab, bands, scratch, w, h, gains, qv::film::kPitchSigmas);
    cudaDeviceSynchronize();
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("kernel failed");
  state.SetItemsProcessed(state.iterations() * int64_t(pixels));
  cudaFree(lab);
  cudaFree(bands);
  cudaFree(scratch);
}

BENCHMARK(BM_GaussianColumnPass)->Apply(planeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transpose)->Apply(planeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeparableBlur)->Apply(planeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianPixelColumns)->Apply(planeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PitchBands)->Apply(frameSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
