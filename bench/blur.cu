// The Gaussian blur's kernels on one plane of a UHD frame (3840 x 2160):
// one recursive column pass, one tiled transpose, and the whole separable
// blur (four launches). With QUORVELIN_BENCH_SMOKE=1 a small plane only.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/common/geometry.h"
#include "gpu/film/blur_launch.h"

namespace {

void planeSizes(benchmark::internal::Benchmark* b) {
  const char* smoke = std::getenv("QUORVELIN_BENCH_SMOKE");
  if (smoke && std::strcmp(smoke, "1") == 0) {
    b->Args({64, 36});
  } else {
    b->Args({3840, 2160});
  }
}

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
  Planes p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!p.ok()) return state.SkipWithError("allocation failed");
  for (auto _ : state) {
    launch(p);
    cudaDeviceSynchronize();
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("kernel failed");
  state.SetItemsProcessed(state.iterations() * int64_t(p.width) * p.height);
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

BENCHMARK(BM_GaussianColumnPass)->Apply(planeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transpose)->Apply(planeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeparableBlur)->Apply(planeSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
