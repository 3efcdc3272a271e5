// Frames through the pipelines of the built bundle, driven by the host
// harness: per frame, the wall time and the cpu back-end's counts of launches,
// synchronisations (blocking copies, device sums, synchronise calls, frees),
// device sums, bytes each way across the host boundary and allocations made.
//
// States, at 1920x1080 and 3840x2160 RGBA, with the figures per frame (the
// same at both sizes):
//   film:           the default negative and print (same-size pipeline);
//                   16 launches (film 1 + 13 rounds + 2 outputs),
//                   4 synchronisations (upload, the film's free, download,
//                   the frames' free), 2 allocations (the two frames in one
//                   block, the film's work buffers);
//   film+halation+pitches: the same with halation and all six pitches;
//                   41 launches (halation 10, conversions 2, pitches 13,
//                   film 16), 7 synchronisations, 5 allocations;
//   downscale:      the film of the whole frame resampled to a target of two
//                   thirds of it each way (1280x720, 2560x1440); 16 launches
//                   (the film; the padding is a clear and a strided copy),
//                   7 synchronisations, 4 allocations (the frames' block,
//                   the target, the film's buffers, the resized target in
//                   page-locked memory);
//   film+grain:     the default negative and print with the default grain
//                   (same-size grain pipeline, one GPU), at 480x270 only:
//                   the grain kernels are slow on the cpu back-end;
//                   18 launches (film 16, the split, one launch rendering
//                   the three colour channels and merging them), 13
//                   synchronisations, 5 allocations (the colour planes, the
//                   two frames, the alpha plane, the film's; the grain
//                   copies the planes it reads into the frame the picture
//                   has left), bytes to the device 16 w h (the grain tables
//                   went up with the first frame);
//   textures:       the film with the "Textures & Details" enhancement at its
//                   default amounts (same-size textures pipeline); 17
//                   launches, 13 synchronisations, 6 allocations (the
//                   frames' block, the page-locked frame, the resized frame
//                   with the detail pass's rows in one page-locked block, the
//                   detail pass's array, the enhanced frame, the film's);
//   upscale:        a region of two thirds of the frame each way enlarged to
//                   the frame with the film and "Textures & Details" at its
//                   default amounts; 18 launches, 13 synchronisations,
//                   6 allocations (the enlarged target goes into the
//                   region's page-locked memory);
//   upscale details: the same with "Details only"; 18 launches,
//                   13 synchronisations, 6 allocations;
//   details:        the film with the "Details only" enhancement at its
//                   default amounts, at the frame's own size; 18 launches,
//                   16 synchronisations, 6 allocations (the enlarged frame
//                   and both halves' rows in one page-locked block).
//
// QUORVELIN_BENCH_SMOKE=1: a 64x36 frame only, for the CI smoke run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/host_harness.h"
#include "device/cpu/control.h"

namespace {

using qv::bench::harness;
using qv::bench::smokeRun;
using Values = std::map<std::string, double>;

const Values kStates[] = {
    // The default negative and print.
    {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}},
    // The same with halation and all six pitches.
    {{"VozoBypass", 0},      {"PrintDisplayBypass", 0}, {"HalationBypass", 0},      {"PitchBypass", 0},
     {"SopranoPitch", 1.6},  {"MezzoSopranoPitch", 0.7}, {"AltoPitch", 1.4},        {"TenorPitch", 1.2},
     {"BaritonePitch", 0.8}, {"BassPitch", 1.1},        {"EnsemblePitch", 1.5}},
    // The default negative and print with the default grain.
    {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}, {"GrainBypass", 0}},
};
constexpr long long kGrainState = 2;

// Renders the frame with `values` set for as long as the benchmark asks and
// reports the counters per frame.
void renderFrames(benchmark::State& state, int width, int height, const Values& values) {
  const OfxRectI frame{0, 0, width, height};
  auto instance = harness().session().instance();
  for (const auto& [name, value] : values) instance->param(name).setStatic({value});
  auto source = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA);
  source->fill([width, height](int x, int y, int c) {
    return c == 3 ? 1.0f : 0.02f + 1.2f * float(x + c * 7) / float(width) * float(y + 1) / float(height);
  });
  auto output = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA);
  instance->clip("Source")->setImage(source);
  instance->clip("Source")->setConnected(true);
  instance->clip("Output")->setImage(output);
  // One frame first, outside the counts: what a run of frames sets up once
  // (the grain tables on the device) is no frame's cost.
  if (instance->render(frame) != kOfxStatOK) {
    state.SkipWithError("the render failed");
    return;
  }
  qv::cpu::resetCounters();
  for (auto _ : state) {
    if (instance->render(frame) != kOfxStatOK) {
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

void BM_Pipeline(benchmark::State& state) {
  renderFrames(state, int(state.range(0)), int(state.range(1)), kStates[state.range(2)]);
}

// The film of the whole frame resampled to two thirds of it each way.
void BM_Downscale(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  Values values = kStates[0];
  values.insert({{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidth", width}, {"SourceHeight", height},
                 {"TargetWidth", width * 2 / 3}, {"TargetHeight", height * 2 / 3}});
  renderFrames(state, width, height, values);
}

// A region of two thirds of the frame each way enlarged to the frame, the
// film and the detail pass at its default amounts.
void BM_Upscale(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  Values values = kStates[0];
  values.insert({{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidth", width * 2 / 3},
                 {"SourceHeight", height * 2 / 3}, {"TargetWidth", width}, {"TargetHeight", height},
                 {"SpatialEnhancement", 1}});
  renderFrames(state, width, height, values);
}

// The same with the "Details only" enhancement: the upscale details
// pipeline.
void BM_UpscaleDetails(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  Values values = kStates[0];
  values.insert({{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidth", width * 2 / 3},
                 {"SourceHeight", height * 2 / 3}, {"TargetWidth", width}, {"TargetHeight", height},
                 {"SpatialEnhancement", 2}});
  renderFrames(state, width, height, values);
}

// The film with the "Textures & Details" enhancement at its default amounts.
void BM_Textures(benchmark::State& state) {
  Values values = kStates[0];
  values.insert({"SpatialEnhancement", 1});
  renderFrames(state, int(state.range(0)), int(state.range(1)), values);
}

// The film with the "Details only" enhancement at its default amounts.
void BM_Details(benchmark::State& state) {
  Values values = kStates[0];
  values.insert({{"SpatialEnhancement", 2}});
  renderFrames(state, int(state.range(0)), int(state.range(1)), values);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long long s = 0; s <= kGrainState; ++s) {
    if (smokeRun()) {
      b->Args({64, 36, s});
    } else if (s == kGrainState) {
      b->Args({480, 270, s});
    } else {
      b->Args({1920, 1080, s});
      b->Args({3840, 2160, s});
    }
  }
}

BENCHMARK(BM_Pipeline)->Apply(sizes)->ArgNames({"w", "h", "state"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);

void frameSizes(benchmark::internal::Benchmark* b) {
  if (smokeRun()) {
    b->Args({96, 54});
  } else {
    b->Args({1920, 1080});
    b->Args({3840, 2160});
  }
}

BENCHMARK(BM_Downscale)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_Upscale)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_UpscaleDetails)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_Textures)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);

BENCHMARK(BM_Details)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
