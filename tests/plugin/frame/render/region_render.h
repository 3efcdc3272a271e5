#pragma once
// What the renders of a source region resized to a target share: the sizes
// by parameter, the Lanczos-3 reference of the resized region placed in the
// frame, a detailed chart, virtual GPUs in the shared record's slots, the
// grain settings and the persistent message of a failed render.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "device/cpu/control.h"
#include "plugin/SharedRecord.h"
#include "tests/platform/lanczos/lanczos_reference.h"
#include "tests/plugin/frame/render/frame_render.h"

namespace qv::test::region {

inline ParamValues with(ParamValues a, const ParamValues& b) {
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

// The source region and the target sized by the parameters; the target's
// offset parameters place it from the far side (the record holds 1 - value).
inline ParamValues sizes(int sw, int sh, int tw, int th, double sox = 0.5, double soy = 0.5, double tox = 0.5,
                         double toy = 0.5) {
  return {{"InResolution", 1},        {"OutResolution", 1},        {"SourceWidth", sw},
          {"SourceHeight", sh},       {"TargetWidth", tw},         {"TargetHeight", th},
          {"SourceWidthOffset", sox}, {"SourceHeightOffset", soy}, {"TargetWidthOffset", tox},
          {"TargetHeightOffset", toy}};
}

struct Geometry {
  int frameW, frameH, sw, sh, tw, th;
  int cropX, cropY, padX, padY;  // what the offsets must give
};

// The expected frame: the region at (cropX, cropY) of the source, resized
// to the target and placed at (padX, padY); 0 everywhere else.
inline std::vector<double> expectedFrame(qv::test::FrameRender& r, const Geometry& g, int channels) {
  std::vector<double> frame(std::size_t(g.frameW) * g.frameH * channels, 0.0);
  for (int y = 0; y < g.th; ++y)
    for (int x = 0; x < g.tw; ++x)
      for (int c = 0; c < channels; ++c) {
        double v = 0.0;
        for (const auto& ty : qv::test::lanczosTaps(y, g.sh, g.th))
          for (const auto& tx : qv::test::lanczosTaps(x, g.sw, g.tw))
            v += ty.weight * tx.weight * r.source().at(tx.index + g.cropX, ty.index + g.cropY, c);
        frame[(std::size_t(y + g.padY) * g.frameW + x + g.padX) * channels + c] = v;
      }
  return frame;
}

// A chart with detail in both directions, so that a shifted crop shows.
inline float detailed(int x, int y, int c) {
  return 0.3f + 0.25f * std::sin(0.9f * float(x) + 0.4f * float(c)) + 0.2f * std::cos(0.7f * float(y) + float(x % 3));
}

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

 private:
  std::vector<qv::cpu::VirtualDeviceConfig> saved_;
  std::array<int, 3> savedSlots_{};
};

inline const ParamValues kGrain = {
    {"GrainBypass", 0}, {"SoftRed", 0.4}, {"SoftGreen", 0.3}, {"SoftBlue", 0.45}, {"SoftRGB", 0.4}};

inline bool persistentMessage(qv::test::FrameRender& r) {
  for (const auto& m : r.plugin().host().messages())
    if (m.kind == qv::host::MessageRecord::Persistent) return true;
  return false;
}

}  // namespace qv::test::region
