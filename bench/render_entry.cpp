// Frames through the plug-in's render entry, as a host renders them: the
// built bundle loaded by the host harness, one instance, float RGBA images
// of 1920x1080 and 3840x2160,
//  - packed: rows bottom up, exactly the frame's width (Natron's images),
//    used in place;
//  - bottom-up: rows stored top down, negative row bytes (MLT's images),
//    which the render entry repacks;
// through the copy pipeline (every stage neutral: the frame passes
// unchanged) and through the same-size pipeline (exposure on; today it
// copies the frame too, so the figure is the repacking around it). The
// goal: bottom-up within 1.2x of packed. Real time per frame; the bytes are
// those of one image.
//
// QUORVELIN_BENCH_SMOKE=1: a 64x36 frame only, for the CI smoke run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/host_harness.h"

namespace {

using qv::bench::harness;
using qv::bench::smokeRun;

enum Layout { kPacked, kBottomUp };
enum Stages { kCopy, kSameSize };

void BM_RenderEntry(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const auto layout = Layout(state.range(2));
  const auto stages = Stages(state.range(3));
  const OfxRectI frame{0, 0, width, height};
  const int rowBytes = layout == kPacked ? 0 : -width * 4 * int(sizeof(float));

  auto instance = harness().session().instance();
  if (stages == kSameSize) instance->param("Exposure").setStatic({0.1});
  auto source = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA, kOfxBitDepthFloat, rowBytes);
  source->fill([](int x, int y, int c) { return 0.001f * float(x + y + c); });
  auto output = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA, kOfxBitDepthFloat, rowBytes);
  instance->clip("Source")->setImage(source);
  instance->clip("Source")->setConnected(true);
  instance->clip("Output")->setImage(output);

  for (auto _ : state) {
    if (instance->render(frame) != kOfxStatOK) {
      state.SkipWithError("the render failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4 * int64_t(sizeof(float)));
  state.SetLabel(std::string(layout == kPacked ? "packed" : "bottom-up") + ", " +
                 (stages == kCopy ? "copy pipeline" : "same-size pipeline"));
}

void sizes(benchmark::internal::Benchmark* b) {
  const std::pair<int, int> frames[] = {{1920, 1080}, {3840, 2160}};
  for (int stages : {kCopy, kSameSize})
    for (const auto& [w, h] : frames) {
      if (smokeRun() && w > 64) {
        b->Args({64, 36, kPacked, stages})->Args({64, 36, kBottomUp, stages});
        break;
      }
      b->Args({w, h, kPacked, stages})->Args({w, h, kBottomUp, stages});
    }
}

BENCHMARK(BM_RenderEntry)->Apply(sizes)->ArgNames({"w", "h", "bottom_up", "stages"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
