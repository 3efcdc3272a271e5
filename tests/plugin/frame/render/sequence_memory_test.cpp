// The process's memory over a long sequence of frames through every
// pipeline, in one process as a host renders a timeline, and once the last
// instance is gone.
//
// SequenceMemory: HD frames, the resident set must level off after the first
// frames. Device memory that went back to the C library's heap used to grow
// the process by about a frame for every frame rendered, through the
// fragmentation of freed frame-sized blocks (HD frames are just under the
// heap's largest mapping threshold). Each pipeline renders HD frames with its
// cheap stages (the film off), which allocates the frames, targets and
// page-locked blocks of a real render: 200 frames where a frame costs a few
// tens of milliseconds, fewer where it costs more (the detail passes, the
// film), which still shows a growth of a frame per frame. Grain and all the
// stages together cost seconds an HD frame: they run here only when
// QUORVELIN_SEQUENCE_FRAMES=n asks (which renders n frames in every case),
// and always in SequenceHeap, on small frames.
//
// SequenceHeap: small frames of every pipeline, grain and all stages
// included; after the first frames the C library's heap (the bytes in use
// and its size, besides the host's own) and the runtime's pools must stay
// where those frames left them, whatever the number of frames: a growth of
// a few kilobytes a frame,
// which takes hundreds of HD frames to show in the resident set, shows in the
// heap's counters in a hundred frames.
//
// FrameHeapBlocks: after the first frames a frame takes no block of 2 kB or
// more from the C library's heap in any pipeline, counted by the caller's
// object on the stack (tests/support/heap_blocks.h): the plug-in's own, not
// the host's nor the device runtime's. A block a frame takes and gives back
// is what a host's small blocks land among. Likewise with an instance a
// frame, as MLT makes them.
//
// IdleMemory: the memory the runtime's pools keep from an instance's frames
// stays while an instance lives and goes back to the system with the last
// one, and so do the packed copies the plug-in makes of images a host does
// not hand packed with the frame's bounds (images of their regions' sizes,
// padded rows): the pools are then empty and the resident set is within a
// quarter of a frame of what it was before the first frame.
//
// The harness keeps a log of the plug-in's calls; the tests clear it after
// every frame, so that it does not grow with the frames. In the sequence
// tests the host keeps 4 kB of its own from every frame, as real hosts do,
// and what it kept is taken out of the growth.
//
// Skipped under AddressSanitizer: its allocator holds freed memory in a
// quarantine of its own, so the resident set and the heap measure the
// sanitizer (and the runtime's blocks come from its heap, never from pools).
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/cpu/control.h"
#include "platform/ofx/host/session.h"
#include "tests/support/config_folder.h"
#include "tests/support/heap_blocks.h"
#include "tests/support/sanitizer.h"

namespace {

const testing::Environment* const kConfigFolder =
    testing::AddGlobalTestEnvironment(new qv::test::ConfigFolderEnvironment);

using Values = std::map<std::string, double>;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// One HD RGBA float frame.
constexpr long long kFrameBytes = 4LL * 4 * kWidth * kHeight;
// Frames rendered before the resident set is taken as the base: the first
// frames set up what a sequence keeps (grain tables, the runtime's pooled
// blocks, the C library's arenas of the worker threads). The detail passes'
// host rows fill those arenas over the first eight or ten frames.
constexpr int kWarmUp = 6;
constexpr int kDetailWarmUp = 12;
// Grain's worker threads each grow scratch of their own the first times
// they take a block of grains (some 500 bytes of heap a frame, and the
// threads' arenas with them, over the first forty-odd small frames on a
// quiet machine); then the heap stays where it is. When a thread first gets
// such a block is the scheduler's choice: on a loaded machine a thread's
// arena may still grow by its step (some 135 kB) after the warm-up, once
// for the thread's life, so grain's heap may grow by that much for each
// thread that renders it; its bytes in use and its resident set keep the
// common bounds.
constexpr int kGrainWarmUp = 60;
constexpr long long kArenaStep = 135 << 10;

int framesOf(int frames) {
  const char* value = std::getenv("QUORVELIN_SEQUENCE_FRAMES");
  const int forced = value ? std::atoi(value) : 0;
  return forced > kDetailWarmUp ? forced : frames;
}

long long residentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// What the runtime's pools hold: the host's and every device's.
long long pooledBytes() {
  std::size_t bytes = qv::cpu::pooledBytes(qv::cpu::kHostPool);
  for (int d = 0; d < int(qv::cpu::devices().size()); ++d) bytes += qv::cpu::pooledBytes(d);
  return static_cast<long long>(bytes);
}

// How the host lays out its images: both of the frame's size with packed
// rows; each of its region's size (the source of the source size, the
// output of the target size), which the plug-in repacks into the output's
// bounds; both of the frame's size with padded rows, which it repacks both.
enum class Layout { Packed, RegionSized, PaddedRows };

struct Case {
  std::string name;
  Values values;
  int frames;
  int warmUp = kWarmUp;
  int gpus = 1;  // virtual GPUs the plug-in finds when it loads
  long long heapSlack = 0;  // heap growth allowed beyond the common bound
  Layout layout = Layout::Packed;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

Values resize(int width, int height, bool up, int enhancement) {
  const int small[2] = {width * 2 / 3, height * 2 / 3};
  Values v{{"InResolution", 1}, {"OutResolution", 1}};
  v["SourceWidth"] = up ? small[0] : width;
  v["SourceHeight"] = up ? small[1] : height;
  v["TargetWidth"] = up ? width : small[0];
  v["TargetHeight"] = up ? height : small[1];
  if (enhancement) v["SpatialEnhancement"] = enhancement;
  return v;
}

Values with(Values v, const Values& more) {
  for (const auto& [name, value] : more) v[name] = value;
  return v;
}

const Values kFilm{{"VozoBypass", 0}, {"PrintDisplayBypass", 0}};
const Values kAllStages{{"VozoBypass", 0},      {"PrintDisplayBypass", 0}, {"HalationBypass", 0},
                        {"PitchBypass", 0},     {"SopranoPitch", 1.6},     {"MezzoSopranoPitch", 0.7},
                        {"AltoPitch", 1.4},     {"TenorPitch", 1.2},       {"BaritonePitch", 0.8},
                        {"BassPitch", 1.1},     {"EnsemblePitch", 1.5}};

// Grain at its coarsest and hardest, the cheapest to render: the same
// tables, planes and frames as any grain.
const Values kCoarseGrain{{"GrainBypass", 0},    {"GranularityRed", 0}, {"GranularityGreen", 0},
                          {"GranularityBlue", 0}, {"SoftRed", 0},        {"SoftGreen", 0},
                          {"SoftBlue", 0}};

// Every pipeline on frames of `width` x `height`, `frames` frames each (the
// detail passes' after a longer warm-up); the film and all the stages
// `costlyFrames` (up to a tenth of a second each on small frames), grain
// `costlyFrames` after `grainWarmUp`.
std::vector<Case> everyPipeline(int width, int height, int frames, int costlyFrames, int grainWarmUp) {
  return {Case{"SameSize", {{"Exposure", 0.1}}, frames},
          Case{"Grain", kCoarseGrain, grainWarmUp + costlyFrames, grainWarmUp, 1,
               kArenaStep * std::max(1, static_cast<int>(std::thread::hardware_concurrency()))},
          Case{"Downscale", resize(width, height, false, 0), frames},
          Case{"Upscale", resize(width, height, true, 1), frames, kDetailWarmUp},
          Case{"UpscaleDetails", resize(width, height, true, 2), frames, kDetailWarmUp},
          Case{"Textures", {{"SpatialEnhancement", 1}}, frames, kDetailWarmUp},
          Case{"Details", {{"SpatialEnhancement", 2}}, frames, kDetailWarmUp},
          Case{"FilmDownscale", with(kFilm, resize(width, height, false, 0)), costlyFrames},
          Case{"AllStages", kAllStages, costlyFrames}};
}

// The host's images of a gradient, which outlive the instances given them:
// of the frame's size, or laid out as `layout` says (a region-sized layout
// takes the sizes from the case's values).
struct Images {
  Images(int width, int height, Layout layout = Layout::Packed, const Values& values = {})
      : frame{0, 0, width, height} {
    OfxRectI sourceBounds = frame;
    if (layout == Layout::RegionSized) {
      sourceBounds = {0, 0, int(values.at("SourceWidth")), int(values.at("SourceHeight"))};
      frame = {0, 0, int(values.at("TargetWidth")), int(values.at("TargetHeight"))};
    }
    const auto rowBytes = [layout](const OfxRectI& b) {
      return layout == Layout::PaddedRows ? (b.x2 - b.x1) * 16 + 64 : 0;
    };
    source = std::make_shared<qv::host::HostImage>(sourceBounds, kOfxImageComponentRGBA, kOfxBitDepthFloat,
                                                   rowBytes(sourceBounds));
    source->fill([width, height](int x, int y, int ch) {
      return ch == 3 ? 1.0f : 0.02f + 1.2f * float(x + ch * 7) / float(width) * float(y + 1) / float(height);
    });
    output = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA, kOfxBitDepthFloat, rowBytes(frame));
  }
  // An instance with the case's values, rendering these images.
  std::unique_ptr<qv::host::Instance> instance(qv::host::Session& session, const Values& values) const {
    auto made = session.instance();
    for (const auto& [name, value] : values) made->param(name).setStatic({value});
    made->clip("Source")->setImage(source);
    made->clip("Source")->setConnected(true);
    made->clip("Output")->setImage(output);
    return made;
  }
  OfxRectI frame;
  std::shared_ptr<qv::host::HostImage> source, output;
};

// The host keeps a few kilobytes of its own from every frame, as real hosts
// do (caches, logs, undo): a block the plug-in frees at a frame's end then
// has one of the host's landing in it, and a block of the same size the
// next frame asks for no longer fits there.
constexpr std::size_t kHostKeeps = 4 << 10;

qv::host::HostOptions hostThatKeeps() {
  qv::host::HostOptions options;
  options.keptPerRender = kHostKeeps;
  return options;
}

// Renders a frame and clears the harness's log of the plug-in's calls.
OfxStatus render(qv::host::Instance& instance, const OfxRectI& frame, int i) {
  const OfxStatus status = instance.render(frame, double(i));
  instance.clearCallLogs();
  return status;
}

// Instances with the scripted file dialogs; no test under AddressSanitizer.
class MemoryTest : public testing::Test {
 protected:
  void SetUp() override {
#if QV_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's quarantine holds freed memory";
#endif
    setenv("QUORVELIN_DIALOG", "scripted", 1);
  }
  void TearDown() override { unsetenv("QUORVELIN_DIALOG"); }
};

class SequenceMemory : public MemoryTest, public testing::WithParamInterface<Case> {};

TEST_P(SequenceMemory, TheResidentSetLevelsOffAfterTheFirstFrames) {
  const Case& c = GetParam();
  const int frames = framesOf(c.frames);
  if (frames == 0) GTEST_SKIP() << "seconds a frame: run with QUORVELIN_SEQUENCE_FRAMES=200";
  qv::host::Session session(hostThatKeeps());
  const Images images(kWidth, kHeight);
  auto instance = images.instance(session, c.values);

  long long base = 0, highest = 0;
  for (int i = 0; i < frames; ++i) {
    ASSERT_EQ(render(*instance, images.frame, i), kOfxStatOK) << "frame " << i;
    const long long resident = residentBytes();
    ASSERT_GT(resident, 0);
    if (i + 1 == c.warmUp) base = resident;
    if (i + 1 >= c.warmUp && resident > highest) highest = resident;
  }
  EXPECT_LT(highest - base, kFrameBytes) << "the resident set grew from " << base / 1e6 << " MB after " << c.warmUp
                                         << " frames to " << highest / 1e6 << " MB over " << frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(EveryPipeline, SequenceMemory,
                         testing::Values(Case{"SameSize", {{"Exposure", 0.1}}, 200},
                                         Case{"Downscale", resize(kWidth, kHeight, false, 0), 200},
                                         Case{"Upscale", resize(kWidth, kHeight, true, 1), 24, kDetailWarmUp},
                                         Case{"UpscaleDetails", resize(kWidth, kHeight, true, 2), 24, kDetailWarmUp},
                                         Case{"Textures", {{"SpatialEnhancement", 1}}, 24, kDetailWarmUp},
                                         Case{"Details", {{"SpatialEnhancement", 2}}, 24, kDetailWarmUp},
                                         Case{"Grain", {{"GrainBypass", 0}}, 0},
                                         Case{"FilmDownscale", with(kFilm, resize(kWidth, kHeight, false, 0)), 14},
                                         Case{"AllStages", kAllStages, 0}),
                         caseName);

// ---- The heap's counters over small frames ----

constexpr int kSmallWidth = 256;
constexpr int kSmallHeight = 144;

// The size of each of the C library's arenas, by its number (malloc_info).
std::map<int, long long> arenaSizes() {
  char* text = nullptr;
  std::size_t length = 0;
  FILE* stream = open_memstream(&text, &length);
  if (!stream) return {};
  malloc_info(0, stream);
  std::fclose(stream);
  std::map<int, long long> sizes;
  int arena = -1;
  std::istringstream lines(std::string(text, length));
  std::free(text);
  for (std::string line; std::getline(lines, line);) {
    long long size = 0;
    if (std::sscanf(line.c_str(), "<heap nr=\"%d\">", &arena) == 1) continue;
    if (arena >= 0 && std::sscanf(line.c_str(), "<system type=\"current\" size=\"%lld\"/>", &size) == 1) {
      sizes[arena] = size;
      arena = -1;
    }
  }
  return sizes;
}

struct HeapState {
  long long used;    // bytes the C library's heap has handed out and not had back
  long long mapped;  // its directly mapped blocks
  std::map<int, long long> arenas;
  long long pooled;
  long long resident;
};

HeapState heapState() {
  const struct mallinfo2 heap = mallinfo2();
  return HeapState{static_cast<long long>(heap.uordblks), static_cast<long long>(heap.hblkhd), arenaSizes(),
                   pooledBytes(), residentBytes()};
}

// How much the heap grew from `base` to `last`: its mapped blocks and the
// arenas there were at `base`. A worker thread that first allocates later
// gets an arena of its own (some 132 kB, once for the thread's life), which
// is no growth of the heap a frame leaves behind; what a frame leaves in it
// shows in the bytes in use.
long long heapGrowth(const HeapState& base, const HeapState& last) {
  long long growth = last.mapped - base.mapped;
  for (const auto& [arena, size] : base.arenas) {
    const auto now = last.arenas.find(arena);
    if (now != last.arenas.end()) growth += now->second - size;
  }
  return growth;
}

class SequenceHeap : public MemoryTest, public testing::WithParamInterface<Case> {};

TEST_P(SequenceHeap, TheHeapAndThePoolsStayWhereTheFirstFramesLeftThem) {
  const Case& c = GetParam();
  qv::host::Session session(hostThatKeeps());
  const Images images(kSmallWidth, kSmallHeight);
  auto instance = images.instance(session, c.values);
  HeapState base{};
  long long keptAtBase = 0;
  for (int i = 0; i < c.frames; ++i) {
    ASSERT_EQ(render(*instance, images.frame, i), kOfxStatOK) << "frame " << i;
    if (i + 1 == c.warmUp) {
      base = heapState();
      keptAtBase = static_cast<long long>(session.host().keptBytes());
    }
  }
  const HeapState last = heapState();
  // What the host itself kept since the base is no growth of the plug-in's.
  const long long kept = static_cast<long long>(session.host().keptBytes()) - keptAtBase;
  const auto kB = [](long long bytes) { return std::to_string(bytes / 1024) + " kB"; };
  const long long used = last.used - base.used - kept, heap = heapGrowth(base, last) - kept;
  const long long resident = last.resident - base.resident - kept;
  EXPECT_LT(used, 64 << 10) << "the heap's bytes in use grew by " << kB(used) << " over " << c.frames - c.warmUp
                            << " frames, besides the host's " << kB(kept);
  EXPECT_LT(heap, (256 << 10) + c.heapSlack)
      << "the heap grew by " << kB(heap) << " over " << c.frames - c.warmUp << " frames, besides the host's "
      << kB(kept);
  EXPECT_EQ(last.pooled, base.pooled);
  EXPECT_LT(resident, 1 << 20) << "the resident set grew by " << kB(resident) << " besides the host's " << kB(kept);
}

INSTANTIATE_TEST_SUITE_P(EveryPipeline, SequenceHeap,
                         testing::ValuesIn(everyPipeline(kSmallWidth, kSmallHeight, 150, 30, kGrainWarmUp)), caseName);

// ---- The heap blocks a frame asks for ----

// Frames whose resize specification, detail tables and scratch rows are each
// of a few kilobytes or more.
constexpr int kBlockWidth = 960;
constexpr int kBlockHeight = 540;
constexpr std::size_t kBlockBytes = 2 << 10;
constexpr int kBlockWarmUp = 3;
constexpr int kBlockFrames = 3;

class FrameHeapBlocks : public MemoryTest, public testing::WithParamInterface<Case> {};

TEST_P(FrameHeapBlocks, NoneOfAFewKilobytesAfterTheFirstFrames) {
  if (!qv::test::heapBlocksCounted()) GTEST_SKIP() << "the C library's allocation functions are not replaced";
  const Case& c = GetParam();
  qv::host::Session session(hostThatKeeps());
  const Images images(kBlockWidth, kBlockHeight);
  auto instance = images.instance(session, c.values);
  int i = 0;
  for (; i < kBlockWarmUp; ++i) ASSERT_EQ(render(*instance, images.frame, i), kOfxStatOK) << "frame " << i;
  // The device runtime's memory is the device's: a GPU's, or the cpu
  // back-end's stand-in for it.
  const qv::test::HeapBlockCount blocks(session.binaryPath(), kBlockBytes, {"libquorvelin_cudart_cpu"});
  ASSERT_TRUE(blocks.found()) << session.binaryPath();
  for (; i < kBlockWarmUp + kBlockFrames; ++i)
    ASSERT_EQ(render(*instance, images.frame, i), kOfxStatOK) << "frame " << i;
  std::ostringstream sizes;
  for (const std::size_t bytes : blocks.sizes()) sizes << " " << bytes;
  EXPECT_EQ(blocks.count(), 0) << "the plug-in took " << blocks.count() << " blocks of 2 kB or more from the heap over "
                               << kBlockFrames << " frames (the first in bytes:" << sizes.str() << ")";
}

// The same with an instance a frame, each destroyed after its render, as
// MLT makes them: every instance is then the last, and what the renders
// keep from frame to frame (the product table, the resampling stages' work
// memory) must not be made and freed with it. The instance itself (some
// 5 kB) is made and freed with each frame as the host's own objects are:
// blocks of 8 kB or more are counted.
constexpr std::size_t kInstanceFrameBlockBytes = 8 << 10;

TEST_P(FrameHeapBlocks, NoneOfMoreKilobytesWithAnInstanceAFrame) {
  if (!qv::test::heapBlocksCounted()) GTEST_SKIP() << "the C library's allocation functions are not replaced";
  const Case& c = GetParam();
  qv::host::Session session(hostThatKeeps());
  const Images images(kBlockWidth, kBlockHeight);
  int i = 0;
  for (; i < kBlockWarmUp; ++i)
    ASSERT_EQ(render(*images.instance(session, c.values), images.frame, i), kOfxStatOK) << "frame " << i;
  const qv::test::HeapBlockCount blocks(session.binaryPath(), kInstanceFrameBlockBytes, {"libquorvelin_cudart_cpu"});
  ASSERT_TRUE(blocks.found()) << session.binaryPath();
  for (; i < kBlockWarmUp + kBlockFrames; ++i)
    ASSERT_EQ(render(*images.instance(session, c.values), images.frame, i), kOfxStatOK) << "frame " << i;
  std::ostringstream sizes;
  for (const std::size_t bytes : blocks.sizes()) sizes << " " << bytes;
  EXPECT_EQ(blocks.count(), 0) << "the plug-in took " << blocks.count() << " blocks of 8 kB or more from the heap over "
                               << kBlockFrames << " frames, an instance each (the first in bytes:" << sizes.str()
                               << ")";
}

std::vector<Case> blockCases() {
  std::vector<Case> cases = everyPipeline(kBlockWidth, kBlockHeight, kBlockFrames, kBlockFrames, kBlockWarmUp);
  // The upscale without an enhancement: the Lanczos resize alone.
  cases.push_back(Case{"UpscaleResizeOnly", resize(kBlockWidth, kBlockHeight, true, 0), kBlockFrames});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPipeline, FrameHeapBlocks, testing::ValuesIn(blockCases()), caseName);

// ---- Once the last instance is gone ----

constexpr int kIdleWidth = 960;
constexpr int kIdleHeight = 540;

class IdleMemory : public MemoryTest, public testing::WithParamInterface<Case> {};

// The resident set once the C library's heaps have given back the pages of
// their free blocks (malloc_trim): what they keep of blocks freed by the
// instances (the host's as the plug-in's) is their policy, not memory held.
long long heldBytes() {
  malloc_trim(0);
  return residentBytes();
}

// Virtual GPUs on distinct PCI buses, every pair peers, for the object's
// lifetime; then the devices there were.
class VirtualGpus {
 public:
  explicit VirtualGpus(int n) : saved_(qv::cpu::devices()) {
    std::vector<qv::cpu::VirtualDeviceConfig> devices(n);
    for (int i = 0; i < n; ++i) devices[i].pciBus = i + 1;
    qv::cpu::configureDevices(devices);
  }
  ~VirtualGpus() { qv::cpu::configureDevices(saved_); }
  VirtualGpus(const VirtualGpus&) = delete;
  VirtualGpus& operator=(const VirtualGpus&) = delete;

 private:
  std::vector<qv::cpu::VirtualDeviceConfig> saved_;
};

TEST_P(IdleMemory, TheLastInstanceGivesWhatThePoolsKeptBackToTheSystem) {
  const Case& c = GetParam();
  const VirtualGpus gpus(c.gpus);
  qv::host::Session session;
  {
    // The process's threads and the runtime's set-up, made by a first frame
    // of an instance of its own as by any host's first: the process's, not
    // a frame's.
    const Images warm(kIdleWidth, kIdleHeight);
    ASSERT_EQ(render(*warm.instance(session, c.values), warm.frame, 0), kOfxStatOK);
  }
  const Images images(kIdleWidth, kIdleHeight, c.layout, c.values);
  const long long before = heldBytes();
  auto first = images.instance(session, c.values);
  for (int i = 0; i < c.frames; ++i) ASSERT_EQ(render(*first, images.frame, i), kOfxStatOK) << "frame " << i;
  const long long pooled = pooledBytes();
  EXPECT_GT(pooled, 0) << "the frames' blocks stay pooled for the next frame";

  // While an instance lives, the pools keep the frames' blocks.
  auto second = images.instance(session, c.values);
  first.reset();
  EXPECT_EQ(pooledBytes(), pooled);

  second.reset();
  EXPECT_EQ(pooledBytes(), 0);
  const long long idle = heldBytes();
  // Within a quarter of a frame (the instances' own memory is gone too): a
  // packed copy of an image, which the plug-in makes of an image not packed
  // with the frame's bounds, is at least (2/3)^2 of one.
  const long long frameBytes = 4LL * 4 * kIdleWidth * kIdleHeight;
  EXPECT_LT(idle - before, frameBytes / 4) << "the resident set was " << before / 1e6
                                           << " MB before the first frame and " << idle / 1e6
                                           << " MB once the last instance was destroyed";
}

std::vector<Case> idleCases() {
  const std::vector<Case> pipelines = everyPipeline(kIdleWidth, kIdleHeight, 2, 2, 0);
  std::vector<Case> cases = pipelines;
  // Grain spread over three GPUs leaves blocks in each one's pool.
  cases.push_back(Case{"GrainOnThreeGpus", kCoarseGrain, 2, kWarmUp, 3});
  // Images the plug-in repacks: every resize pipeline's of their regions'
  // sizes, and every pipeline's with padded rows. (A downscale's output of
  // the target's size is the frame, which holds no larger region: without
  // the film the source passes unchanged, straight from image to image.)
  for (Case c : pipelines)
    if (c.values.count("SourceWidth") && c.name != "Downscale") {
      c.layout = Layout::RegionSized;
      c.name += "RegionSized";
      cases.push_back(c);
    }
  for (Case c : pipelines) {
    c.layout = Layout::PaddedRows;
    c.name += "PaddedRows";
    cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPipeline, IdleMemory, testing::ValuesIn(idleCases()), caseName);

}  // namespace
