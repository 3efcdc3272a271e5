// The grain lookup tables a render fills: P[i] = -k ln(1 - u) and
// N[i] = exp(-P[i]) over 2^(11 + 2 * depth) entries per plane, at grain
// depths 3 (131,072 entries) and 7 (33,554,432 entries).
//
//   Serial       one entry after another on the calling thread, one plane pair
//   Parallel     the same pair through the parallel-loop helper
//   Render/0     a render's fill of three channels whose k changes every frame
//   Render/1     the same with k unchanged: the planes are reused as they are
//
// Times are wall-clock (the parallel fill spreads over worker threads).
// QUORVELIN_BENCH_SMOKE=1: depth 0 only, for the CI smoke run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "gpu/grain/setup.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/settings/GrainSetup.h"
#include "plugin/SharedRecord.h"

namespace {

bool smokeRun() {
  const char* value = std::getenv("QUORVELIN_BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

void depths(benchmark::internal::Benchmark* b) {
  if (smokeRun()) {
    b->Arg(0);
  } else {
    b->Arg(3);
    b->Arg(7);
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void depthsAndReuse(benchmark::internal::Benchmark* b) {
  for (int depth : smokeRun() ? std::vector<int>{0} : std::vector<int>{3, 7})
    for (int reuse : {0, 1}) b->Args({depth, reuse});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

constexpr float kConstant = 0.3f;

void entries(benchmark::State& state, std::size_t length) {
  state.counters["entries"] = static_cast<double>(length);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

void Serial(benchmark::State& state) {
  const std::size_t length = qv::grainTableLength(static_cast<int>(state.range(0)));
  std::vector<float> p(length), n(length);
  const float step = qv::grain::grainTableStep(length);
  for (auto _ : state) {
    for (std::size_t i = 0; i < length; ++i) {
      p[i] = std::log(1.0f - qv::grain::grainTableU(i, step)) * -kConstant;
      n[i] = std::exp(-p[i]);
    }
    benchmark::DoNotOptimize(p.data());
    benchmark::DoNotOptimize(n.data());
  }
  entries(state, length);
}
BENCHMARK(Serial)->Apply(depths);

void Parallel(benchmark::State& state) {
  const std::size_t length = qv::grainTableLength(static_cast<int>(state.range(0)));
  std::vector<float> p(length), n(length);
  for (auto _ : state) {
    qv::fillGrainTable(kConstant, length, p.data(), n.data());
    benchmark::DoNotOptimize(p.data());
  }
  entries(state, length);
}
BENCHMARK(Parallel)->Apply(depths);

// A render's table step: three colour channels into the process-wide
// pinned planes, under the render guard.
void Render(benchmark::State& state) {
  const std::size_t length = qv::grainTableLength(static_cast<int>(state.range(0)));
  const bool reuse = state.range(1) != 0;
  auto planes = std::make_shared<qv::GrainPlaneSet>(length);
  if (planes->allocate() != -1) {
    state.SkipWithError("no pinned planes");
    return;
  }
  qv::GrainTables previous;
  {
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    previous = qv::adoptGrainTables(qv::GrainTables{nullptr, planes});
  }
  qv::GrainTableJob job;
  for (int c = 0; c < 3; ++c) {
    job.fill[c] = true;
    job.k[c] = kConstant * static_cast<float>(c + 1);
  }
  qv::RenderSettings rs{};
  if (reuse) {
    // The frame before: it filled the planes with these constants.
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    qv::fillGrainPlanes(job, rs);
  }
  int frame = 0;
  for (auto _ : state) {
    if (!reuse) {
      ++frame;
      for (int c = 0; c < 3; ++c) job.k[c] = kConstant * static_cast<float>(c + 1) + 1e-6f * static_cast<float>(frame & 1);
    }
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    qv::fillGrainPlanes(job, rs);
    benchmark::DoNotOptimize(rs.grainPlanePositiveRed);
  }
  entries(state, 3 * length);
  qv::releaseGrainTables();
}
BENCHMARK(Render)->Apply(depthsAndReuse);

}  // namespace

BENCHMARK_MAIN();
