// The process's memory over a long sequence of frames and once the last
// instance is gone, every pipeline through the plug-in of the built bundle
// (host harness), frames of a gradient rendered one after the other, as a
// host renders a timeline. The harness's log of the plug-in's calls is
// cleared after every frame, and the host keeps 4 kB of its own from every
// frame (QUORVELIN_HOST_KEEPS=n bytes for another size, 0 for none), as a
// real host keeps a little of each frame: the plug-in's freed blocks then
// have the host's small ones landing among them, and what the host keeps is
// taken out of the growth.
//
// BM_Sequence/p/w/h: one instance renders `frames` frames (600 by default,
// QUORVELIN_SEQUENCE_FRAMES=n for another count); in MB:
//   rss_N:      the resident set after frame N (N = 1, 50, 100, 200, 600,
//               those within the run, and the last frame);
//   growth:     the resident set's growth from frame 100 (or the run's
//               middle, for a shorter run) to the last frame, less what
//               the host kept over those frames (host_kept);
//   arena_N, mmap_N, used_N: the C library's heap after frame N (its
//               main and thread arenas' size, its directly mapped blocks
//               and the bytes in use; mallinfo2), at frame 100 and the last.
// BM_InstancePerFrame/p/w/h: a new instance for every frame, as MLT makes
//   (at most 100 frames): the resident set after frames 1, the middle one
//   and the last, each instance destroyed, and the wall time a frame
//   (frame_ms, the instance's making and destruction included).
// BM_Idle/p/w/h/layout: one instance renders four frames and is destroyed,
//   the host's images kept, laid out as `layout` says (0 packed images of
//   the frame's size; 1, resize pipelines only, each image of its region's
//   size: the source of the source size, the output of the target size;
//   2 padded rows): the resident set before its first frame (before),
//   after its last (rendered) and once it is destroyed (idle), idle - before
//   (kept), and what the runtime's pools hold after the frames
//   (pooled_rendered) and once it is destroyed (pooled_idle).
//
// Pipelines (p), the film on in each but the first:
//   0 same size (the exposure alone), 1 grain (with the film), 2 textures
//   ("Textures & Details"), 3 details ("Details only"), 4 downscale (to two
//   thirds each way), 5 upscale (two thirds of the frame each way enlarged
//   with "Textures & Details"), 6 upscale details (with "Details only"),
//   7 all stages (halation and the six pitches).
//
// Each case belongs in a process of its own, for a resident set that no
// earlier case shaped: bench/sequence_memory.py runs them so and prints the
// tables. QUORVELIN_BENCH_SMOKE=1: a 64x36 frame, three frames.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/host_harness.h"
#include "device/cpu/control.h"

namespace {

using qv::bench::harness;
using qv::bench::smokeRun;
using Values = std::map<std::string, double>;

const Values kFilm{{"VozoBypass", 0}, {"PrintDisplayBypass", 0}};

Values with(Values v, const Values& more) {
  for (const auto& [name, value] : more) v[name] = value;
  return v;
}

Values resized(int width, int height, bool up, int enhancement) {
  const int small[2] = {width * 2 / 3, height * 2 / 3};
  Values v = kFilm;
  v["InResolution"] = 1;
  v["OutResolution"] = 1;
  v["SourceWidth"] = up ? small[0] : width;
  v["SourceHeight"] = up ? small[1] : height;
  v["TargetWidth"] = up ? width : small[0];
  v["TargetHeight"] = up ? height : small[1];
  if (enhancement) v["SpatialEnhancement"] = enhancement;
  return v;
}

Values pipeline(int p, int width, int height) {
  switch (p) {
    case 0: return {{"Exposure", 0.1}};
    case 1: return with(kFilm, {{"GrainBypass", 0}});
    case 2: return with(kFilm, {{"SpatialEnhancement", 1}});
    case 3: return with(kFilm, {{"SpatialEnhancement", 2}});
    case 4: return resized(width, height, false, 0);
    case 5: return resized(width, height, true, 1);
    case 6: return resized(width, height, true, 2);
    default:
      return with(kFilm, {{"HalationBypass", 0}, {"PitchBypass", 0}, {"SopranoPitch", 1.6},
                          {"MezzoSopranoPitch", 0.7}, {"AltoPitch", 1.4}, {"TenorPitch", 1.2},
                          {"BaritonePitch", 0.8}, {"BassPitch", 1.1}, {"EnsemblePitch", 1.5}});
  }
}
constexpr int kPipelines = 8;
const char* const kPipelineNames[kPipelines] = {"same size", "grain",      "textures",        "details",
                                                "downscale", "upscale",    "upscale details", "all stages"};

double residentMB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1.0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6 : -1.0;
}

// What the cpu back-end's memory pools hold (the host's and every device's).
double pooledMB() {
  std::size_t bytes = qv::cpu::pooledBytes(qv::cpu::kHostPool);
  for (int d = 0; d < int(qv::cpu::devices().size()); ++d) bytes += qv::cpu::pooledBytes(d);
  return double(bytes) / 1e6;
}

// Bytes the host keeps of its own after every render action.
std::size_t hostKeeps() {
  const char* value = std::getenv("QUORVELIN_HOST_KEEPS");
  return value ? std::size_t(std::max(0L, std::atol(value))) : std::size_t(4 << 10);
}

qv::bench::Harness& host() {
  qv::bench::Harness& h = harness();
  h.session().host().options().keptPerRender = hostKeeps();
  return h;
}

int sequenceFrames() {
  if (smokeRun()) return 3;
  const char* value = std::getenv("QUORVELIN_SEQUENCE_FRAMES");
  const int frames = value ? std::atoi(value) : 0;
  return frames > 0 ? frames : 600;
}

bool resizes(int p) { return p >= 4 && p <= 6; }

// How the host's images are laid out: both of the frame's size with packed
// rows; each of its region's size (a resize pipeline's source of the source
// size, its output of the target size: the plug-in repacks the source into
// the output's bounds); both of the frame's size with padded rows (the
// plug-in repacks both).
enum Layout { kPacked = 0, kRegionSized = 1, kPaddedRows = 2 };
const char* const kLayoutNames[] = {"packed", "region sized", "padded rows"};

// One instance rendering frames of a gradient of the size.
struct Renderer {
  Renderer(int p, int width, int height, int layout = kPacked) : frame{0, 0, width, height} {
    instance = host().session().instance();
    const Values values = pipeline(p, width, height);
    for (const auto& [name, value] : values) instance->param(name).setStatic({value});
    OfxRectI sourceBounds = frame;
    if (layout == kRegionSized && resizes(p)) {
      sourceBounds = {0, 0, int(values.at("SourceWidth")), int(values.at("SourceHeight"))};
      frame = {0, 0, int(values.at("TargetWidth")), int(values.at("TargetHeight"))};
    }
    const auto rowBytes = [layout](const OfxRectI& b) { return layout == kPaddedRows ? (b.x2 - b.x1) * 16 + 64 : 0; };
    source = std::make_shared<qv::host::HostImage>(sourceBounds, kOfxImageComponentRGBA, kOfxBitDepthFloat,
                                                   rowBytes(sourceBounds));
    source->fill([width, height](int x, int y, int c) {
      return c == 3 ? 1.0f : 0.02f + 1.2f * float(x + c * 7) / float(width) * float(y + 1) / float(height);
    });
    output = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA, kOfxBitDepthFloat, rowBytes(frame));
    instance->clip("Source")->setImage(source);
    instance->clip("Source")->setConnected(true);
    instance->clip("Output")->setImage(output);
  }
  // Renders the frame at `time`; the harness's logs of the plug-in's calls
  // are cleared, so that they do not grow with the frames.
  bool render(double time = 0.0) {
    const bool ok = instance->render(frame, time) == kOfxStatOK;
    instance->clearCallLogs();
    return ok;
  }

  OfxRectI frame;
  // The host's images, which outlive the instance.
  std::shared_ptr<qv::host::HostImage> source, output;
  std::unique_ptr<qv::host::Instance> instance;
};

void BM_Sequence(benchmark::State& state) {
  const int p = int(state.range(0));
  Renderer renderer(p, int(state.range(1)), int(state.range(2)));
  const int frames = sequenceFrames();
  const int from = frames >= 200 ? 100 : frames / 2;
  std::vector<int> marks;
  for (int mark : {1, 50, 100, 200, 600})
    if (mark < frames) marks.push_back(mark);
  marks.push_back(frames);
  double fromResident = 0.0, fromKept = 0.0;
  const auto keptMB = [] { return double(harness().session().host().keptBytes()) / 1e6; };
  for (auto _ : state) {
    for (int i = 1; i <= frames; ++i) {
      if (!renderer.render(double(i - 1))) {
        state.SkipWithError("the render failed");
        return;
      }
      const double resident = residentMB();
      if (i == from) {
        fromResident = resident;
        fromKept = keptMB();
      }
      for (int mark : marks)
        if (mark == i) state.counters["rss_" + std::to_string(i)] = resident;
      if (i == from || i == frames) {
        const struct mallinfo2 heap = mallinfo2();
        state.counters["arena_" + std::to_string(i)] = double(heap.arena) / 1e6;
        state.counters["mmap_" + std::to_string(i)] = double(heap.hblkhd) / 1e6;
        state.counters["used_" + std::to_string(i)] = double(heap.uordblks) / 1e6;
      }
    }
    state.counters["host_kept"] = keptMB() - fromKept;
    state.counters["growth"] = residentMB() - fromResident - (keptMB() - fromKept);
  }
  state.SetLabel(kPipelineNames[p]);
}

void BM_Idle(benchmark::State& state) {
  const int p = int(state.range(0));
  host();  // the bundle loaded before the base is taken
  for (auto _ : state) {
    auto renderer = std::make_unique<Renderer>(p, int(state.range(1)), int(state.range(2)), int(state.range(3)));
    const double before = residentMB();
    for (int i = 0; i < (smokeRun() ? 1 : 4); ++i)
      if (!renderer->render()) {
        state.SkipWithError("the render failed");
        return;
      }
    state.counters["rendered"] = residentMB();
    state.counters["pooled_rendered"] = pooledMB();
    renderer->instance.reset();
    const double idle = residentMB();
    state.counters["pooled_idle"] = pooledMB();
    state.counters["before"] = before;
    state.counters["idle"] = idle;
    state.counters["kept"] = idle - before;
  }
  state.SetLabel(std::string(kPipelineNames[p]) + ", " + kLayoutNames[state.range(3)]);
}

// A host that makes an instance for every frame (as MLT does).
void BM_InstancePerFrame(benchmark::State& state) {
  const int p = int(state.range(0));
  const int width = int(state.range(1)), height = int(state.range(2));
  host();
  const int frames = smokeRun() ? 3 : std::min(sequenceFrames(), 100);
  double seconds = 0.0;
  for (auto _ : state) {
    for (int i = 1; i <= frames; ++i) {
      const auto start = std::chrono::steady_clock::now();
      {
        Renderer renderer(p, width, height);
        if (!renderer.render(double(i - 1))) {
          state.SkipWithError("the render failed");
          return;
        }
      }
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (i == 1 || i == frames / 2 || i == frames) state.counters["rss_" + std::to_string(i)] = residentMB();
    }
  }
  state.counters["frame_ms"] = 1e3 * seconds / frames;
  state.SetLabel(kPipelineNames[p]);
}

void sequenceArgs(benchmark::internal::Benchmark* b) {
  for (int p = 0; p < kPipelines; ++p) {
    if (smokeRun())
      b->Args({p, 64, 36});
    else
      b->Args({p, 1920, 1080});
  }
}

void idleArgs(benchmark::internal::Benchmark* b) {
  for (int layout : {kPacked, kRegionSized, kPaddedRows})
    for (int p = 0; p < kPipelines; ++p) {
      if (layout == kRegionSized && !resizes(p)) continue;
      if (smokeRun()) {
        b->Args({p, 64, 36, layout});
      } else {
        b->Args({p, 960, 540, layout});
        b->Args({p, 1920, 1080, layout});
        b->Args({p, 3840, 2160, layout});
      }
    }
}

BENCHMARK(BM_Sequence)->Apply(sequenceArgs)->ArgNames({"p", "w", "h"})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_InstancePerFrame)->Apply(sequenceArgs)->ArgNames({"p", "w", "h"})->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_Idle)->Apply(idleArgs)->ArgNames({"p", "w", "h", "layout"})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
