// The grain engine on the cpu back-end's virtual GPUs: a default-grain
// (size 0.01, variance 0, granularity 5) 1920 x 1080 RGB frame, three
// channels of their own seeds on planes of 0.2, 0.5 and 0.8, through the
// engine on 1, 2 and 3 GPUs with the tables kept from the first frame:
//   - s_per_frame: wall seconds of one frame (the planes' copies excluded);
//   - ns_per_sample: wall nanoseconds per pixel-sample of the three channels;
//   - table_bytes_per_frame: table bytes uploaded per frame once kept (0),
//     and first_frame_table_bytes for the first frame.
// BM_TableMemory uploads the tables of a three-channel frame at grain depth
// 3 and 7 on 1, 2 and 3 GPUs and reports the largest table memory one GPU
// holds (peak_table_bytes) and the wall time of a second upload that finds
// them kept (kept_check_ms: the tables' digests).
// With QUORVELIN_BENCH_SMOKE=1 a 64 x 36 frame and depths 0 and 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/common/buffers.h"
#include "gpu/common/hash.h"
#include "gpu/grain/setup.h"
#include "pipelines/stages/grain.h"
#include "pipelines/stages/shared_tables.h"
#include "plugin/settings/GrainSetup.h"

namespace {

bool smoke() {
  const char* s = std::getenv("QUORVELIN_BENCH_SMOKE");
  return s && std::strcmp(s, "1") == 0;
}

// The record of a default-grain RGB frame of width x height on `gpus`
// virtual GPUs, its tables in `tables` (P and N of each channel).
qv::RenderSettings defaultGrain(int width, int height, int gpus, int depth, std::vector<float> (&tables)[6]) {
  qv::RenderSettings s{};
  s.gpuCount = gpus;
  s.gpuPrimary = 0, s.gpuSecond = 1, s.gpuThird = 2;
  s.grainActiveRed = s.grainActiveGreen = s.grainActiveBlue = 1;
  s.grainChannelCount = 3;
  s.grainScaleX = qv::grain::grainSampleScale(width);
  s.grainScaleY = qv::grain::grainSampleScale(height);
  s.grainTableMask = (1 << (11 + 2 * depth)) - 1;
  const double a = qv::grain::grainRadius(0.01, width);
  const qv::grain::GrainFields f = qv::grain::grainFields(a, qv::grain::grainSpread(0.0, a));
  const unsigned int seeds[3] = {qv::hashUint(100), qv::hashUint(101), qv::hashUint(102)};
  float** const planes[6] = {&s.grainPlanePositiveRed,  &s.grainPlaneNegativeRed,  &s.grainPlanePositiveGreen,
                             &s.grainPlaneNegativeGreen, &s.grainPlanePositiveBlue, &s.grainPlaneNegativeBlue};
  for (int c = 0; c < 3; ++c) {
    auto ch = qv::grainChannel(s, static_cast<qv::GrainChannel>(c));
    ch.iterations = qv::grain::grainIterations(5);
    ch.filterSigma = 0.16f;
    ch.imageWeight = 0.0f;
    ch.hitWeight = 1.0f / static_cast<float>(ch.iterations);
    ch.radius = f.radius, ch.radiusSquared = f.radiusSquared, ch.cellSize = f.cellSize;
    ch.invCellSize = f.invCellSize, ch.radiusSigma = f.radiusSigma, ch.maxRadius = f.maxRadius;
    ch.logSigma = f.logSigma, ch.logMu = f.logMu;
    ch.seed = static_cast<int>(seeds[c]);
    std::vector<float>& p = tables[2 * c];
    std::vector<float>& n = tables[2 * c + 1];
    p.resize(std::size_t(s.grainTableMask) + 1);
    n.resize(p.size());
    qv::fillGrainTable(qv::grain::grainTableConstant(f), p.size(), p.data(), n.data());
    *planes[2 * c] = p.data();
    *planes[2 * c + 1] = n.data();
  }
  return s;
}

void gpus(int count) {
  qv::stage::dropKeptTables();
  qv::cpu::configureDevices(std::vector<qv::cpu::VirtualDeviceConfig>(count));
}

long long uploadedBytes() {
  long long bytes = 0;
  for (int d = 0; d < 3; ++d) bytes += qv::cpu::counters(d).bytesHostToDevice;
  return bytes;
}

void BM_EngineFrameRGB(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int width = smoke() ? 64 : 1920, height = smoke() ? 36 : 1080;
  gpus(3);
  std::vector<float> tables[6];
  const qv::RenderSettings s = defaultGrain(width, height, count, 3, tables);
  const std::size_t pixels = std::size_t(width) * height;
  std::vector<float> host(pixels * 4);
  for (int k = 0; k < 3; ++k) std::fill(host.begin() + k * pixels, host.begin() + (k + 1) * pixels, 0.2f + 0.3f * k);
  double seconds = 0;
  long long tableBytes = 0, firstFrameBytes = -1;
  {
    qv::DeviceMemory<float> planes(host.size());
    qv::stage::GrainPlanes p;
    for (int k = 0; k < 4; ++k) p.plane[k] = planes.get() + k * pixels;
    p.width = width, p.height = height;
    for (auto _ : state) {
      cudaMemcpy(planes.get(), host.data(), planes.bytes(), cudaMemcpyDefault);
      qv::cpu::resetCounters();
      const auto start = std::chrono::steady_clock::now();
      {
        const qv::stage::SharedTables shared = qv::stage::uploadSharedTables(s);
        qv::stage::renderGrain(p, s, shared);
        cudaDeviceSynchronize();
      }
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      tableBytes = uploadedBytes();
      if (firstFrameBytes < 0) firstFrameBytes = tableBytes;
    }
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("render failed");
  const double frames = static_cast<double>(state.iterations());
  const int iterations = qv::grainChannel(s, qv::GrainChannel::Red).iterations;
  state.counters["s_per_frame"] = seconds / frames;
  state.counters["ns_per_sample"] = seconds * 1e9 / (frames * double(pixels) * 3 * iterations);
  state.counters["table_bytes_per_frame"] = static_cast<double>(tableBytes);
  state.counters["first_frame_table_bytes"] = static_cast<double>(firstFrameBytes);
  qv::stage::dropKeptTables();
}

void BM_TableMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int depth = smoke() ? static_cast<int>(state.range(1)) / 4 : static_cast<int>(state.range(1));
  gpus(3);
  std::vector<float> tables[6];
  const qv::RenderSettings s = defaultGrain(64, 36, count, depth, tables);
  std::size_t peak = 0;
  double check = 0;
  for (auto _ : state) {
    qv::stage::dropKeptTables();
    const qv::stage::SharedTables first = qv::stage::uploadSharedTables(s);
    for (int d = 0; d < 3; ++d) peak = std::max(peak, qv::stage::keptTableBytes(d));
    const auto start = std::chrono::steady_clock::now();
    const qv::stage::SharedTables second = qv::stage::uploadSharedTables(s);
    check += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["depth"] = depth;
  state.counters["peak_table_bytes"] = static_cast<double>(peak);
  state.counters["kept_check_ms"] = check * 1e3 / static_cast<double>(state.iterations());
  qv::stage::dropKeptTables();
}

}  // namespace

BENCHMARK(BM_EngineFrameRGB)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TableMemory)->ArgsProduct({{1, 2, 3}, {3, 7}})->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
