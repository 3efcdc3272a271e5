// The film launch helpers on one frame: halation (10 launches) and the film
// look (development of 13 rounds with 26 device sums, negative and print
// output kernels), with and without the developer diffusion. UHD frames
// (3840 x 2160, four channels), halation at HD (1920 x 1080) too; with
// QUORVELIN_BENCH_SMOKE=1 a small frame only.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/frame_timing.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"
#include "gpu/film/develop_launch.h"
#include "gpu/film/halation_launch.h"

namespace {

using qv::bench::frameArgs;

void frameSizes(benchmark::internal::Benchmark* b) {
  frameArgs(b, {{3840, 2160}});
  b->Unit(benchmark::kMillisecond);
}

void halationSizes(benchmark::internal::Benchmark* b) {
  frameArgs(b, {{1920, 1080}, {3840, 2160}});
  b->Unit(benchmark::kMillisecond);
}

// A frame of LogC4 codes and a second buffer in device memory.
struct Frame {
  int width, height;
  qv::DeviceMemory<float> image, second;
  Frame(int w, int h) : width(w), height(h), image(size_t(w) * h * 4), second(size_t(w) * h * 4) {
    std::vector<float> codes(size_t(w) * h * 4);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = 0.2f + 0.6f * static_cast<float>(i % 97) / 97.0f;
    cudaMemcpy(image.get(), codes.data(), image.bytes(), cudaMemcpyHostToDevice);
  }
};

qv::RenderSettings settings(int w, int h, bool diffusion) {
  qv::RenderSettings s{};
  s.inputGamut = 47;
  s.frameWidth = s.targetWidth = w;
  s.frameHeight = s.targetHeight = h;
  s.filmAreaScale = static_cast<float>(w) * 0.00041666667f * static_cast<float>(h);
  s.labPullPush = 100.0f;
  s.labDevelop = 1.0f;
  s.labAgitate = 3;
  s.labReplenish = 1.6f;
  s.labSilverRed = s.labSilverGreen = s.labSilverBlue = 1.0f;
  s.labSpectrumBand = 0.5f;
  s.labDiffuseLoMidActive = s.labDiffuseMidHiActive = diffusion;
  s.labDiffuseLoMid = diffusion ? 0.5f : 1.0f;
  s.labDiffuseMidHi = diffusion ? 1.5f : 1.0f;
  s.printProfile = 1;
  s.displayPeakNits = 100.0f;
  s.halationBreadth = 0.125f;
  s.halationSaturation = 1.0f;
  s.halationCyanRed = 1.0f;
  s.halationMagentaGreen = 0.15f;
  s.halationYellowBlue = 0.07f;
  s.halationBlendR = s.halationBlendG = s.halationBlendB = 0.7f;
  return s;
}

template <typename Run>
void timeOnFrame(benchmark::State& state, Run run) {
  qv::bench::timeOnFrame<Frame>(state, run);
}

void BM_Halation(benchmark::State& state) {
  timeOnFrame(state, [](Frame& f) {
    qv::film::launch_halation(f.image.get(), f.second.get(), 1, 4, settings(f.width, f.height, false));
  });
}
BENCHMARK(BM_Halation)->Apply(halationSizes)->UseRealTime();

void BM_FilmLook(benchmark::State& state) {
  timeOnFrame(state, [](Frame& f) {
    qv::film::launch_film_vozo_print(f.image.get(), f.second.get(), 1, 4, settings(f.width, f.height, false));
  });
}
BENCHMARK(BM_FilmLook)->Apply(frameSizes);

void BM_FilmLookWithDiffusion(benchmark::State& state) {
  timeOnFrame(state, [](Frame& f) {
    qv::film::launch_film_vozo_print(f.image.get(), f.second.get(), 1, 4, settings(f.width, f.height, true));
  });
}
BENCHMARK(BM_FilmLookWithDiffusion)->Apply(frameSizes);

}  // namespace

BENCHMARK_MAIN();
