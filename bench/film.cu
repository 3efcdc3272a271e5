// The film launch helpers on one frame: halation (10 launches) and the film
// look (development of 13 rounds with 26 device sums, negative and print
// output kernels), with and without the developer diffusion. UHD frames
// (3840 x 2160, four channels), halation at HD (1920 x 1080) too; with
// QUORVELIN_BENCH_SMOKE=1 a small frame only.
//
// The negative and print output kernels alone, one launch each on an HD
// frame with the default record (the plain negative, the plain print and the
// display-only print), timed on the wall clock with the processor time of
// the whole process (every worker thread): CPU time over the frame's pixels
// is a pixel's cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/frame_timing.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/common/buffers.h"
#include "gpu/film/develop_launch.h"
#include "gpu/film/halation_launch.h"
#include "gpu/film/negative_launch.h"
#include "gpu/film/print_launch.h"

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

void outputSizes(benchmark::internal::Benchmark* b) {
  frameArgs(b, {{1920, 1080}});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// The negative output kernel's inputs beside the frame: the developed
// layers' exposure and silver (three floats a pixel) and the alpha plane.
struct NegativeFrame : Frame {
  qv::DeviceMemory<float> exposure, silver, alpha;
  NegativeFrame(int w, int h)
      : Frame(w, h), exposure(size_t(w) * h * 3), silver(size_t(w) * h * 3), alpha(size_t(w) * h) {
    std::vector<float> e(size_t(w) * h * 3), s(e.size()), a(size_t(w) * h, 1.0f);
    for (size_t i = 0; i < e.size(); ++i) {
      e[i] = 1e-6f + 4e-3f * static_cast<float>(i % 89) / 89.0f;
      s[i] = 0.3f + 0.7f * static_cast<float>(i % 61) / 61.0f;
    }
    cudaMemcpy(exposure.get(), e.data(), exposure.bytes(), cudaMemcpyHostToDevice);
    cudaMemcpy(silver.get(), s.data(), silver.bytes(), cudaMemcpyHostToDevice);
    cudaMemcpy(alpha.get(), a.data(), alpha.bytes(), cudaMemcpyHostToDevice);
  }
};

void BM_NegativeOutput(benchmark::State& state) {
  qv::bench::timeOnFrame<NegativeFrame>(state, [](NegativeFrame& f) {
    qv::film::film_vozo_cuda_out(f.exposure.get(), f.image.get(), f.second.get(), f.alpha.get(), f.silver.get(),
                                 f.width, f.height, 4, settings(f.width, f.height, false));
  });
}
BENCHMARK(BM_NegativeOutput)->Apply(outputSizes);

void BM_PrintOutput(benchmark::State& state) {
  timeOnFrame(state, [](Frame& f) {
    qv::film::film_print_cuda_out_pfe(f.image.get(), f.second.get(), f.width, f.height, 4,
                                      settings(f.width, f.height, false));
  });
}
BENCHMARK(BM_PrintOutput)->Apply(outputSizes);

void BM_DisplayOnlyOutput(benchmark::State& state) {
  timeOnFrame(state, [](Frame& f) {
    qv::RenderSettings s = settings(f.width, f.height, false);
    s.printProfile = 0;
    qv::film::film_print_cuda_out_pfe_display(f.image.get(), f.second.get(), f.width, f.height, 4, s);
  });
}
BENCHMARK(BM_DisplayOnlyOutput)->Apply(outputSizes);

}  // namespace

BENCHMARK_MAIN();
