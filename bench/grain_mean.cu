// The tone means of grain (gpu/grain/mean.h) on an RGBA frame of 1920 x
// 1080, beside the merge they follow: the LogC4 merge of four planes into
// the frame (one launch), and the tone means of the merged frame against the
// frame without grain (sums, ratios, the scaling: three launches). The
// picture is a ramp of 64 tones with a grain of spread 0.8 in the log
// domain. With QUORVELIN_BENCH_SMOKE=1 a 64 x 36 frame only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/frame_timing.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/common/buffers.h"
#include "gpu/grain/mean_launch.h"

namespace {

void frameSizes(benchmark::internal::Benchmark* b) { qv::bench::frameArgs(b, {{1920, 1080}}); }

// The frame without grain, the frame with grain, the frame merged into and
// four planes, on the current device.
struct Frames {
  int width, height;
  qv::DeviceMemory<float> without, with, merged, planes;
  Frames(int w, int h)
      : width(w), height(h), without(std::size_t(w) * h * 4), with(std::size_t(w) * h * 4),
        merged(std::size_t(w) * h * 4), planes(std::size_t(w) * h * 4) {
    const std::size_t n = std::size_t(w) * h;
    std::vector<float> a(n * 4), b(n * 4);
    for (std::size_t i = 0; i < n * 4; ++i) {
      const float tone = 0.01f + float((i / 4) % std::size_t(w) * 64 / std::size_t(w)) / 32.0f;
      const float z = float(int((i * 2654435761u) >> 20 & 1023) - 512) / 256.0f;  // about +-2
      a[i] = tone;
      b[i] = tone * std::exp(0.8f * z);
    }
    cudaMemcpy(without.get(), a.data(), a.size() * sizeof(float), cudaMemcpyHostToDevice);
    cudaMemcpy(with.get(), b.data(), b.size() * sizeof(float), cudaMemcpyHostToDevice);
    cudaMemcpy(planes.get(), b.data(), b.size() * sizeof(float), cudaMemcpyHostToDevice);
  }
};

template <typename Launch>
void timeOnFrame(benchmark::State& state, Launch launch) {
  qv::bench::timeOnFrame<Frames>(state, launch);
}

void BM_LogC4Merge(benchmark::State& state) {
  timeOnFrame(state, [](const Frames& f) {
    const std::size_t n = std::size_t(f.width) * f.height;
    float* p = f.planes.get();
    qv::colour::Log_RGBA_to_Linear_src_Kernel(f.merged.get(), p, p + n, p + 2 * n, p + 3 * n, f.width, f.height, 4);
  });
}

void BM_ToneMeans(benchmark::State& state) {
  timeOnFrame(state, [](const Frames& f) {
    cudaMemcpy(f.merged.get(), f.without.get(), f.without.bytes(), cudaMemcpyDefault);
    qv::grain::launchKeepToneMeans(f.merged.get(), f.with.get(), f.width, f.height, 4, false);
  });
}

// The copy BM_ToneMeans makes before each run, alone.
void BM_FrameCopy(benchmark::State& state) {
  timeOnFrame(state, [](const Frames& f) {
    cudaMemcpy(f.merged.get(), f.without.get(), f.without.bytes(), cudaMemcpyDefault);
  });
}

BENCHMARK(BM_LogC4Merge)->Apply(frameSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneMeans)->Apply(frameSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameCopy)->Apply(frameSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
