// Frames through the pipelines of the built bundle, driven by the host
// harness: per frame, the wall time, the processor time of the whole process
// (the CPU column: every worker thread counts) and the cpu back-end's counts
// of launches, synchronisations (blocking copies, device sums, synchronise
// calls, frees), device sums, bytes each way across the host boundary and
// allocations made.
//
// Beside each, a yardstick measured in the same run just before it: one
// thread applying a 33x33x33 3D LUT with trilinear interpolation to the same
// frame (what a user could bake a look into). lut_ms is its time per frame
// (the median of nine), x_lut the pipeline's wall time per frame over it and
// cpu_x_lut its processor time over it.
//
// States, at 1920x1080 and 3840x2160 RGBA, with the figures per frame (the
// same at both sizes):
//   exposure:       the exposure alone (Exposure 0.1; same-size pipeline,
//                   the film bypassed);
//   film+halation:  the default negative and print with halation;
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

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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
    // The exposure alone.
    {{"Exposure", 0.1}},
    // The default negative and print with halation.
    {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}, {"HalationBypass", 0}},
};
constexpr long long kGrainState = 2;
constexpr long long kStateCount = sizeof(kStates) / sizeof(kStates[0]);

float sourceValue(int x, int y, int c, int width, int height) {
  return c == 3 ? 1.0f : 0.02f + 1.2f * float(x + c * 7) / float(width) * float(y + 1) / float(height);
}

// ---- The yardstick: a 33^3 3D LUT applied by one thread ---------------------
constexpr int kLutSize = 33;

// A smooth look: a contrast curve per channel and some cross-talk.
std::vector<float> makeLut() {
  std::vector<float> lut(kLutSize * kLutSize * kLutSize * 3);
  for (int b = 0; b < kLutSize; ++b)
    for (int g = 0; g < kLutSize; ++g)
      for (int r = 0; r < kLutSize; ++r) {
        const float in[3] = {r / float(kLutSize - 1), g / float(kLutSize - 1), b / float(kLutSize - 1)};
        float* out = &lut[3 * ((b * kLutSize + g) * kLutSize + r)];
        for (int c = 0; c < 3; ++c) {
          const float mixed = 0.8f * in[c] + 0.1f * in[(c + 1) % 3] + 0.1f * in[(c + 2) % 3];
          out[c] = mixed * mixed * (3.0f - 2.0f * mixed);
        }
      }
  return lut;
}

// RGBA floats through the LUT (inputs clamped to [0, 1], alpha kept).
void applyLut(const std::vector<float>& lut, const float* in, float* out, std::size_t pixels) {
  constexpr float scale = kLutSize - 1;
  const float* table = lut.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    const float* p = in + 4 * i;
    int index[3];
    float fraction[3];
    for (int c = 0; c < 3; ++c) {
      const float v = std::min(std::max(p[c], 0.0f), 1.0f) * scale;
      const int k = std::min(int(v), kLutSize - 2);
      index[c] = k;
      fraction[c] = v - float(k);
    }
    const float* corner = table + 3 * ((index[2] * kLutSize + index[1]) * kLutSize + index[0]);
    constexpr int dr = 3, dg = 3 * kLutSize, db = 3 * kLutSize * kLutSize;
    float* q = out + 4 * i;
    for (int c = 0; c < 3; ++c) {
      const float* t = corner + c;
      const float c00 = t[0] + fraction[0] * (t[dr] - t[0]);
      const float c10 = t[dg] + fraction[0] * (t[dg + dr] - t[dg]);
      const float c01 = t[db] + fraction[0] * (t[db + dr] - t[db]);
      const float c11 = t[db + dg] + fraction[0] * (t[db + dg + dr] - t[db + dg]);
      const float c0 = c00 + fraction[1] * (c10 - c00);
      const float c1 = c01 + fraction[1] * (c11 - c01);
      q[c] = c0 + fraction[2] * (c1 - c0);
    }
    q[3] = p[3];
  }
}

// The median time of nine LUT frames of the size, in seconds.
double lutFrameSeconds(int width, int height) {
  static const std::vector<float> lut = makeLut();
  const std::size_t pixels = std::size_t(width) * height;
  std::vector<float> in(pixels * 4), out(pixels * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) in[4 * (std::size_t(y) * width + x) + c] = sourceValue(x, y, c, width, height);
  applyLut(lut, in.data(), out.data(), pixels);  // the pages touched once, untimed
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    const auto start = std::chrono::steady_clock::now();
    applyLut(lut, in.data(), out.data(), pixels);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The processor time of the whole process so far, in seconds.
double processSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Renders the frame with `values` set for as long as the benchmark asks and
// reports the counters per frame.
void renderFrames(benchmark::State& state, int width, int height, const Values& values) {
  const OfxRectI frame{0, 0, width, height};
  auto instance = harness().session().instance();
  for (const auto& [name, value] : values) instance->param(name).setStatic({value});
  auto source = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA);
  source->fill([width, height](int x, int y, int c) { return sourceValue(x, y, c, width, height); });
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
  const double lut = lutFrameSeconds(width, height);
  qv::cpu::resetCounters();
  double wall = 0.0, processor = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double startProcessor = processSeconds();
    if (instance->render(frame) != kOfxStatOK) {
      state.SkipWithError("the render failed");
      return;
    }
    processor += processSeconds() - startProcessor;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double frames = double(state.iterations());
  state.counters["lut_ms"] = 1e3 * lut;
  state.counters["x_lut"] = wall / frames / lut;
  state.counters["cpu_x_lut"] = processor / frames / lut;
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
  for (long long s = 0; s < kStateCount; ++s) {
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
    ->MeasureProcessCPUTime()->Iterations(2);

void frameSizes(benchmark::internal::Benchmark* b) {
  if (smokeRun()) {
    b->Args({96, 54});
  } else {
    b->Args({1920, 1080});
    b->Args({3840, 2160});
  }
}

BENCHMARK(BM_Downscale)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MeasureProcessCPUTime()->Iterations(2);
BENCHMARK(BM_Upscale)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MeasureProcessCPUTime()->Iterations(2);
BENCHMARK(BM_UpscaleDetails)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MeasureProcessCPUTime()->Iterations(2);
BENCHMARK(BM_Textures)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MeasureProcessCPUTime()->Iterations(2);

BENCHMARK(BM_Details)->Apply(frameSizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MeasureProcessCPUTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
