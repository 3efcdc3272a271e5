#pragma once
// Controls the pipeline tests share around a render through the plug-in: a
// set of virtual GPUs in the shared record's slots with the ways they reach
// each other, the route a render took, images compared whole, whether the
// host got a persistent message, and every allocation (or texture) failing
// in turn.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "lanczos/control.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/shared_tables.h"
#include "pipelines/stages/work.h"
#include "plugin/SharedRecord.h"
#include "tests/plugin/frame/render/frame_render.h"

namespace qv::test {

// `a` with the values of `b` set over it.
inline ParamValues with(ParamValues a, const ParamValues& b) {
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

// Grain with softness of at most 0.45: the grain kernels stay quick on the
// cpu back-end.
inline const ParamValues kQuickGrain = {
    {"GrainBypass", 0}, {"SoftRed", 0.4}, {"SoftGreen", 0.3}, {"SoftBlue", 0.45}, {"SoftRGB", 0.4}};
// The same grain at a strength of no visible effect on every channel.
inline const ParamValues kFaintQuickGrain =
    with(kQuickGrain, {{"StrengthRGB", 1e-5}, {"StrengthRed", 1e-5}, {"StrengthGreen", 1e-5}, {"StrengthBlue", 1e-5}});

// How the virtual GPUs reach each other's memory.
enum class Topology {
  Peer,     // every pair directly
  Staging,  // no pair: whatever another GPU renders comes back through a copy
  // The primary and the second reach each other and the third is staged;
  // of two, only the primary reaches the second (the second is staged).
  Mixed,
};

inline const char* topologyName(Topology t) {
  switch (t) {
    case Topology::Peer: return "peer";
    case Topology::Staging: return "staging";
    case Topology::Mixed: return "mixed";
  }
  return "?";
}

// n virtual GPUs in the shared record's slots for the renders of one scope:
// `primary` in the primary slot, the next ordinals (round the set) in the
// second and third. An instance made in the scope gets these slots too.
class Gpus {
 public:
  explicit Gpus(int n, Topology topology = Topology::Peer, int primary = 0)
      : saved_(qv::cpu::devices()),
        savedHook_(instanceMadeHook()),
        slots_{primary, n, (primary + 1) % n, (primary + 2) % n} {
    std::vector<qv::cpu::VirtualDeviceConfig> devices(n);
    for (int i = 0; i < n; ++i) devices[i].pciBus = i + 1;
    std::vector<std::vector<bool>> access(n, std::vector<bool>(n, topology == Topology::Peer));
    for (int i = 0; i < n; ++i) access[i][i] = true;
    if (topology == Topology::Mixed && n > 1) {
      access[slots_[0]][slots_[2]] = true;
      access[slots_[2]][slots_[0]] = n > 2;
    }
    qv::cpu::configureDevices(devices, access);
    {
      std::lock_guard<std::mutex> guard(qv::gRenderGuard);
      const RenderSettings& s = qv::gRenderSettings;
      savedSlots_ = {s.gpuPrimary, s.gpuCount, s.gpuSecond, s.gpuThird};
    }
    setSlots(slots_);
    instanceMadeHook() = [slots = slots_] { setSlots(slots); };
  }
  ~Gpus() {
    instanceMadeHook() = savedHook_;
    setSlots(savedSlots_);
    qv::cpu::configureDevices(saved_);
  }
  Gpus(const Gpus&) = delete;
  Gpus& operator=(const Gpus&) = delete;

 private:
  // Primary, count, second, third.
  static void setSlots(const std::array<int, 4>& slots) {
    std::lock_guard<std::mutex> guard(qv::gRenderGuard);
    RenderSettings& s = qv::gRenderSettings;
    s.gpuPrimary = slots[0];
    s.gpuCount = slots[1];
    s.gpuSecond = slots[2];
    s.gpuThird = slots[3];
  }
  std::vector<qv::cpu::VirtualDeviceConfig> saved_;
  std::function<void()> savedHook_;
  std::array<int, 4> slots_, savedSlots_{};
};

// The one pipeline call of the last render, which must be `expected`'s; the
// record it was given.
inline RenderSettings expectPipeline(FrameRender& r, Pipeline expected) {
  const auto calls = r.calls();
  EXPECT_EQ(calls.size(), 1u);
  if (calls.empty()) return {};
  EXPECT_STREQ(pipelineName(calls[0].pipeline), pipelineName(expected));
  return calls[0].settings;
}

// Two images bit for bit; names the first element that differs.
inline ::testing::AssertionResult identical(const std::vector<float>& got, const std::vector<float>& expected) {
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " values against " << expected.size();
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::memcmp(&got[i], &expected[i], sizeof(float)) != 0)
      return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " against " << expected[i];
  return ::testing::AssertionSuccess();
}

// Two images within `tolerance`, relative above 1; names the first miss.
inline ::testing::AssertionResult within(const std::vector<float>& got, const std::vector<float>& expected,
                                         float tolerance) {
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " values against " << expected.size();
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!(std::fabs(got[i] - expected[i]) <= tolerance * std::fmax(1.0f, std::fabs(expected[i]))))
      return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " against " << expected[i];
  return ::testing::AssertionSuccess();
}

// The last render left the host a persistent message.
inline bool persistentMessage(FrameRender& r) {
  for (const auto& m : r.plugin().host().messages())
    if (m.kind == qv::host::MessageRecord::Persistent) return true;
  return false;
}

// What lives on one virtual device: blocks, page-locked blocks, arrays and
// textures, and their bytes.
struct LiveOnDevice {
  int device = 0, pinned = 0, arrays = 0, textures = 0;
  std::size_t deviceBytes = 0, pinnedBytes = 0, arrayBytes = 0;
  bool operator==(const LiveOnDevice& o) const {
    return device == o.device && pinned == o.pinned && arrays == o.arrays && textures == o.textures &&
           deviceBytes == o.deviceBytes && pinnedBytes == o.pinnedBytes && arrayBytes == o.arrayBytes;
  }
};

inline std::vector<LiveOnDevice> liveOnEachDevice() {
  std::vector<LiveOnDevice> live;
  for (int d = 0; d < int(qv::cpu::devices().size()); ++d) {
    const qv::cpu::DeviceCounters c = qv::cpu::counters(d);
    live.push_back({c.liveDevice, c.livePinned, c.liveArrays, c.liveTextures, c.liveDeviceBytes, c.livePinnedBytes,
                    c.liveArrayBytes});
  }
  return live;
}

// Which countdown of the cpu back-end a sweep runs.
enum class Fault { Allocation, TextureCreation };

// Runs `render` with the k-th allocation (or texture creation) failing, k =
// 1, 2, ... until a render succeeds. Each failing render answers
// kOfxStatErrMemory and leaves a persistent message. After every render,
// failed or not, each virtual device holds what it held before the sweep
// (device, page-locked, array and texture; the Lanczos layer's blocks too;
// the grain tables' kept copies and the resampling stages' kept work memory
// are dropped, so that each render is an instance's first), released with its own device
// current and touched by no kernel it may not, and a render that reached its
// pipeline leaves the record's gpuPrimary current, whatever device the
// thread had current (another one is made current before each render). The
// render that succeeds made k - 1 allocations (a device sum's temporary
// storage counts as one) or k - 1 textures: none of the earlier failures was
// passed over. Returns how many renders failed.
inline int failEachInTurn(FrameRender& r, Fault fault, const std::function<OfxStatus()>& render) {
  const auto inject = [fault](long long k) {
    if (fault == Fault::Allocation) qv::cpu::failAllocation(k);
    else qv::cpu::failTextureCreation(k);
  };
  const int deviceCount = int(qv::cpu::devices().size());
  qv::stage::dropKeptTables();
  qv::stage::releaseKeptWork();
  const std::vector<LiveOnDevice> before = liveOnEachDevice();
  int failures = 0;
  for (long long k = 1;; ++k) {
    SCOPED_TRACE(testing::Message() << (fault == Fault::Allocation ? "allocation " : "texture ") << k);
    r.plugin().host().clearMessages();
    int primary = 0;
    {
      std::lock_guard<std::mutex> guard(qv::gRenderGuard);
      primary = qv::gRenderSettings.gpuPrimary;
    }
    cudaSetDevice(deviceCount > 1 ? (primary + 1) % deviceCount : 0);
    qv::cpu::resetCounters();
    inject(k);
    const OfxStatus status = render();
    inject(0);
    qv::stage::dropKeptTables();
    qv::stage::releaseKeptWork();
    EXPECT_EQ(r.leftAllocated(), 0);
    EXPECT_EQ(qv::lanczos::liveBlocks(), 0);
    EXPECT_TRUE(liveOnEachDevice() == before) << "something stays allocated on a device";
    const auto calls = r.calls();
    if (!calls.empty()) {
      int current = -1;
      cudaGetDevice(&current);
      EXPECT_EQ(current, calls[0].settings.gpuPrimary) << "the current device after the render";
    }
    long long events = 0;
    for (int d = 0; d < deviceCount; ++d) {
      const qv::cpu::DeviceCounters c = qv::cpu::counters(d);
      events += fault == Fault::Allocation ? c.allocations + c.deviceSums : c.texturesMade;
      EXPECT_EQ(c.foreignReleases, 0) << "device " << d << "'s memory released with another device current";
      EXPECT_EQ(c.accessViolations, 0) << "device " << d;
    }
    if (status == kOfxStatOK) {
      EXPECT_EQ(events, k - 1) << "a failure before this render's was passed over";
      break;
    }
    ++failures;
    EXPECT_EQ(status, kOfxStatErrMemory);
    EXPECT_TRUE(persistentMessage(r));
    if (k >= 600) {
      ADD_FAILURE() << "still failing after 600";
      break;
    }
  }
  cudaSetDevice(0);
  return failures;
}

// The allocation sweep above.
inline int failEachAllocationInTurn(FrameRender& r, const std::function<OfxStatus()>& render) {
  return failEachInTurn(r, Fault::Allocation, render);
}

// A test's name from a case's label: its letters and digits, each word
// begun with a capital ("upscale details, grain" -> UpscaleDetailsGrain).
inline std::string caseName(const char* label) {
  std::string name;
  bool upper = true;
  for (const char* ch = label; *ch; ++ch) {
    if (std::isalnum(static_cast<unsigned char>(*ch))) {
      name += upper ? char(std::toupper(static_cast<unsigned char>(*ch))) : *ch;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// The grain tables' shortest depth: the grain kernels are slow on the cpu
// back-end.
inline constexpr int kShortGrainDepth = 0;

// The pipelines that run the grain stage, each rendering a frame of
// kGrainRoadW x kGrainRoadH (the resizes from and to regions of it): the
// values that choose it, and those set over them for the render without
// grain, so that the grain stage receives the picture the render without
// grain gives. The enhancement's gains are 2.2 times its amounts before
// grain and 1.9 times without, the details' 2.3 and 2 (amounts of 1.9 and
// 2.2, of 2 and 2.3, give the same gains, bit for bit); the upscale's
// detail gains do not follow the grain.
struct GrainRoad {
  const char* name;
  Pipeline pipeline;
  ParamValues values;
  ParamValues withoutGrain;
  // Whether the grain runs on a target placed in the frame.
  bool onTarget() const {
    return pipeline == Pipeline::Downscale || pipeline == Pipeline::Upscale || pipeline == Pipeline::UpscaleDetails;
  }
};
inline constexpr int kGrainRoadW = 48, kGrainRoadH = 24;
inline const ParamValues kCustomSizes = {{"InResolution", 1}, {"OutResolution", 1}};
inline const ParamValues kUpscaledRegion = with(
    kCustomSizes, {{"SourceWidth", 24}, {"SourceHeight", 12}, {"TargetWidth", 44}, {"TargetHeight", 22}});
inline const GrainRoad kGrainRoads[] = {
    {"same size", Pipeline::SameSizeGrain, {}, {}},
    {"textures", Pipeline::SameSizeTextures,
     {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 1.9}, {"VerticalEnhancer", 1.9}},
     {{"HorizontalEnhancer", 2.2}, {"VerticalEnhancer", 2.2}}},
    {"downscale", Pipeline::Downscale,
     with(kCustomSizes, {{"SourceWidth", 48}, {"SourceHeight", 24}, {"TargetWidth", 36}, {"TargetHeight", 18}}), {}},
    {"upscale", Pipeline::Upscale, kUpscaledRegion, {}},
    {"details", Pipeline::SameSizeDetails,
     {{"SpatialEnhancement", 2}, {"HorizontalEnhancer", 2.0}, {"VerticalEnhancer", 2.0}},
     {{"HorizontalEnhancer", 2.3}, {"VerticalEnhancer", 2.3}}},
    {"upscale details", Pipeline::UpscaleDetails, with(kUpscaledRegion, {{"SpatialEnhancement", 2}}), {}},
};

// A table of grain renders: a FrameRender with the shortest grain tables for
// each case, and every device allocation freed after it.
template <class Case>
class GrainRenderTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { render_ = std::make_unique<FrameRender>(kShortGrainDepth); }
  void TearDown() override {
    render_.reset();
    stage::dropKeptTables();
    EXPECT_EQ(cpu::liveAllocations(), 0);
  }
  std::unique_ptr<FrameRender> render_;
};

}  // namespace qv::test
