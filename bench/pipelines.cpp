// Frames through the pipelines, the plug-in linked in and driven by the test
// host: per frame, the wall time and the cpu back-end's counts of launches,
// synchronisations (blocking copies, device sums, synchronise calls, frees),
// device sums, bytes each way across the host boundary and allocations made.
//
// States, at 1920x1080 and 3840x2160 RGBA:
//   film:           the default negative and print (same-size pipeline);
//   film+halation+pitches: the same with halation and all six pitches.
//
// QUORVELIN_BENCH_SMOKE=1: a 64x36 frame only, for the CI smoke run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "device/cpu/control.h"
#include "tests/plugin/frame/render/frame_render.h"

namespace {

bool smokeRun() {
  const char* value = std::getenv("QUORVELIN_BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

const qv::test::ParamValues* const kStates[] = {&qv::test::kFilmDefaults, &qv::test::kFilmHalationPitches};

void BM_Pipeline(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const qv::test::ParamValues& values = *kStates[state.range(2)];
  static qv::test::FrameRender* render = new qv::test::FrameRender();  // one host for the process
  if (render->render(width, height, kOfxImageComponentRGBA, values) != kOfxStatOK) {
    state.SkipWithError("the render failed");
    return;
  }
  qv::cpu::resetCounters();
  for (auto _ : state) {
    if (render->instance().render(OfxRectI{0, 0, width, height}, 0.0) != kOfxStatOK) {
      state.SkipWithError("the render failed");
      return;
    }
  }
  const qv::cpu::DeviceCounters c = qv::cpu::counters(0);
  const auto perFrame = [](long long n) { return benchmark::Counter(double(n), benchmark::Counter::kAvgIterations); };
  state.counters["launches"] = perFrame(c.launches);
  state.counters["syncs"] = perFrame(c.synchronisations);
  state.counters["sums"] = perFrame(c.deviceSums);
  state.counters["allocs"] = perFrame(c.allocations);
  state.counters["bytesH2D"] = perFrame(c.bytesHostToDevice);
  state.counters["bytesD2H"] = perFrame(c.bytesDeviceToHost);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long long s = 0; s < 2; ++s) {
    if (smokeRun()) {
      b->Args({64, 36, s});
    } else {
      b->Args({1920, 1080, s});
      b->Args({3840, 2160, s});
    }
  }
}

BENCHMARK(BM_Pipeline)->Apply(sizes)->ArgNames({"w", "h", "state"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
