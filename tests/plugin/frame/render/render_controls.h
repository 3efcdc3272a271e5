#pragma once
// Controls the pipeline tests share around a render through the plug-in: a
// set of virtual GPUs in the shared record's slots, whether the host got a
// persistent message, and every allocation failing in turn.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "device/cpu/control.h"
#include "lanczos/control.h"
#include "pipelines/stages/shared_tables.h"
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

// n virtual GPUs in the shared record's slots for the renders of one scope.
class Gpus {
 public:
  explicit Gpus(int n) : saved_(qv::cpu::devices()) {
    std::vector<qv::cpu::VirtualDeviceConfig> devices(n);
    for (int i = 0; i < n; ++i) devices[i].pciBus = i + 1;
    qv::cpu::configureDevices(devices);
    std::lock_guard<std::mutex> guard(qv::gRenderGuard);
    savedSlots_ = {qv::gRenderSettings.gpuCount, qv::gRenderSettings.gpuSecond, qv::gRenderSettings.gpuThird};
    qv::gRenderSettings.gpuPrimary = 0;
    qv::gRenderSettings.gpuCount = n;
    qv::gRenderSettings.gpuSecond = n > 1 ? 1 : 0;
    qv::gRenderSettings.gpuThird = n > 2 ? 2 : 0;
  }
  ~Gpus() {
    {
      std::lock_guard<std::mutex> guard(qv::gRenderGuard);
      qv::gRenderSettings.gpuCount = savedSlots_[0];
      qv::gRenderSettings.gpuSecond = savedSlots_[1];
      qv::gRenderSettings.gpuThird = savedSlots_[2];
    }
    qv::cpu::configureDevices(saved_);
  }
  Gpus(const Gpus&) = delete;
  Gpus& operator=(const Gpus&) = delete;

 private:
  std::vector<qv::cpu::VirtualDeviceConfig> saved_;
  std::array<int, 3> savedSlots_{};
};

// The last render left the host a persistent message.
inline bool persistentMessage(FrameRender& r) {
  for (const auto& m : r.plugin().host().messages())
    if (m.kind == qv::host::MessageRecord::Persistent) return true;
  return false;
}

// Runs `render` with the k-th allocation failing (the device sums' storage
// included), k = 1, 2, ... until a render succeeds. Each failing render
// answers kOfxStatErrMemory and leaves a persistent message; no render
// leaves anything allocated (device, page-locked, array, texture or of the
// Lanczos layer; the grain tables' kept copies are dropped). Returns how
// many renders failed.
inline int failEachAllocationInTurn(FrameRender& r, const std::function<OfxStatus()>& render) {
  int failures = 0;
  for (long long k = 1;; ++k) {
    SCOPED_TRACE(k);
    r.plugin().host().clearMessages();
    qv::cpu::failAllocation(k);
    const OfxStatus status = render();
    qv::cpu::failAllocation(0);
    qv::stage::dropKeptTables();
    EXPECT_EQ(r.leftAllocated(), 0);
    EXPECT_EQ(qv::lanczos::liveBlocks(), 0);
    if (status == kOfxStatOK) break;
    ++failures;
    EXPECT_EQ(status, kOfxStatErrMemory);
    EXPECT_TRUE(persistentMessage(r));
    if (k >= 600) {
      ADD_FAILURE() << "still failing after 600 allocations";
      break;
    }
  }
  return failures;
}

}  // namespace qv::test
