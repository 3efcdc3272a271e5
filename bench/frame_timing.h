#pragma once
// What the kernel benchmarks share: the smoke switch of CI's run and the
// timing loop of launches on a frame in device memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "device/compat.h"

namespace qv::bench {

// QUORVELIN_BENCH_SMOKE=1: small sizes only, for CI's smoke run.
inline bool smokeRun() {
  const char* value = std::getenv("QUORVELIN_BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

// The benchmark's (width, height) arguments: the sizes given, or 64 x 36
// alone in a smoke run.
inline void frameArgs(benchmark::internal::Benchmark* b, std::initializer_list<std::pair<int, int>> sizes) {
  if (smokeRun()) {
    b->Args({64, 36});
    return;
  }
  for (const auto& size : sizes) b->Args({size.first, size.second});
}

template <typename T, typename = void>
struct HasOk : std::false_type {};
template <typename T>
struct HasOk<T, std::void_t<decltype(std::declval<const T&>().ok())>> : std::true_type {};

// Times run(frame) on a Frame(width, height) of the benchmark's arguments,
// the device synchronised after each run; items are the frame's pixels. A
// frame that says whether its allocations succeeded (ok()) is checked first.
template <typename Frame, typename Run>
void timeOnFrame(benchmark::State& state, Run run) {
  Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if constexpr (HasOk<Frame>::value) {
    if (!frame.ok()) return state.SkipWithError("allocation failed");
  }
  for (auto _ : state) {
    run(frame);
    cudaDeviceSynchronize();
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("kernel failed");
  state.SetItemsProcessed(state.iterations() * int64_t(frame.width) * frame.height);
}

}  // namespace qv::bench
