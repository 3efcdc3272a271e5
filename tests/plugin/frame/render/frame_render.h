#pragma once
// One frame rendered through the linked plug-in by the test host, with
// parameters set as a user sets them: for the pipeline tests, the image
// regression and the pipeline benchmark.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "plugin/gpu/GpuConfig.h"
#include "tests/plugin/linked_plugin.h"

namespace qv::test {

using ParamValues = std::map<std::string, double>;

// The states the regression and the benchmark share.
// (a) the default negative and print.
inline const ParamValues kFilmDefaults = {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}};
// (b) (a) with halation and all six pitches.
inline const ParamValues kFilmHalationPitches = {
    {"VozoBypass", 0},      {"PrintDisplayBypass", 0}, {"HalationBypass", 0},      {"PitchBypass", 0},
    {"SopranoPitch", 1.6},  {"MezzoSopranoPitch", 0.7}, {"AltoPitch", 1.4},        {"TenorPitch", 1.2},
    {"BaritonePitch", 0.8}, {"BassPitch", 1.1},        {"EnsemblePitch", 1.5}};
// (c) a linear input with HDR compensation and exposure, the film off.
inline const ParamValues kLinearHdrExposure = {{"InputGamut", 0}, {"HDRcomp", 1}, {"Exposure", 0.3}};

// The grain states: (a) the default negative and print with the default grain.
inline const ParamValues kFilmGrain = {{"VozoBypass", 0}, {"PrintDisplayBypass", 0}, {"GrainBypass", 0}};
// (b) (a) with grain of no visible effect on every channel.
inline const ParamValues kFilmFaintGrain = {{"VozoBypass", 0},         {"PrintDisplayBypass", 0},
                                            {"GrainBypass", 0},        {"StrengthRGB", 1e-5},
                                            {"StrengthRed", 1e-5},     {"StrengthGreen", 1e-5},
                                            {"StrengthBlue", 1e-5}};
// (c) (a) with all six pitches and the grain in linear light.
inline const ParamValues kFilmPitchesLinearGrain = {
    {"VozoBypass", 0},      {"PrintDisplayBypass", 0}, {"GrainBypass", 0},   {"GrainLinear", 1},
    {"PitchBypass", 0},     {"SopranoPitch", 1.6},     {"MezzoSopranoPitch", 0.7}, {"AltoPitch", 1.4},
    {"TenorPitch", 1.2},    {"BaritonePitch", 0.8},    {"BassPitch", 1.1},   {"EnsemblePitch", 1.5}};

// A smooth chart of ramps and colours, with values past 1 on a linear input:
// component c of pixel (x, y) of a w x h frame; alpha a ramp of its own.
inline float chartValue(int x, int y, int c, int w, int h) {
  const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
  if (c == 3) return 0.25f + 0.5f * u;
  const float hue = 6.2831853f * (u + 0.33f * float(c));
  return (0.02f + 1.3f * v * v) * (0.6f + 0.4f * std::sin(hue));
}

// Run after every instance a FrameRender makes. Making an instance assigns
// the shared record's GPU slots from the devices found when the plug-in was
// loaded; a test's own set of virtual GPUs (Gpus of render_controls.h) puts
// its slots back from here, whether it was set up before the render or after.
inline std::function<void()>& instanceMadeHook() {
  static std::function<void()> hook;
  return hook;
}

class FrameRender {
 public:
  FrameRender() : instance_(plugin_.instance()) { made(); }
  // An instance made with this grain depth in its configuration file (the
  // depth is read when an instance is made).
  explicit FrameRender(int grainDepth) : instance_(withGrainDepth(plugin_, grainDepth)) { made(); }

  // Renders a w x h frame of `components` from `fill` (the chart when
  // empty) with `values` set in order, at the render scale `scale` (the
  // frame is the scaled one: a proxy render's); returns the status.
  OfxStatus render(int w, int h, const char* components, const ParamValues& values,
                   const std::function<float(int, int, int)>& fill = {}, OfxPointD scale = {1.0, 1.0}) {
    const OfxRectI frame{0, 0, w, h};
    source_ = std::make_shared<host::HostImage>(frame, components);
    if (fill) source_->fill(fill);
    else source_->fill([w, h](int x, int y, int c) { return chartValue(x, y, c, w, h); });
    output_ = std::make_shared<host::HostImage>(frame, components);
    output_->fill([](int, int, int) { return -7.0f; });
    instance_->clip("Source")->setImage(source_);
    instance_->clip("Source")->setConnected(true);
    instance_->clip("Output")->setImage(output_);
    for (const auto& [name, value] : values) instance_->param(name).setStatic({value});
    plugin_.takeCalls();
    liveBefore_ = qv::cpu::liveAllocations();
    return instance_->render(frame, 0.0, scale);
  }
  // Allocations the last render left behind.
  int leftAllocated() const { return qv::cpu::liveAllocations() - liveBefore_; }
  // The packed output of the last render.
  std::vector<float> output() const {
    const OfxRectI b = output_->bounds();
    std::vector<float> v;
    for (int y = b.y1; y < b.y2; ++y)
      for (int x = b.x1; x < b.x2; ++x)
        for (int c = 0; c < output_->componentCount(); ++c) v.push_back(output_->at(x, y, c));
    return v;
  }
  host::HostImage& source() { return *source_; }
  std::vector<PipelineCall> calls() { return plugin_.takeCalls(); }
  host::Instance& instance() { return *instance_; }
  LinkedPlugin& plugin() { return plugin_; }

 private:
  static void made() {
    LinkedPlugin::setGpuReady(true);
    if (instanceMadeHook()) instanceMadeHook()();
  }
  static std::unique_ptr<host::Instance> withGrainDepth(LinkedPlugin& plugin, int grainDepth) {
    if (!qv::writeGpuConfig(0, grainDepth)) throw std::runtime_error("cannot write the GPU configuration");
    return plugin.instance();
  }
  LinkedPlugin plugin_;
  std::unique_ptr<host::Instance> instance_;
  std::shared_ptr<host::HostImage> source_, output_;
  int liveBefore_ = 0;
};

}  // namespace qv::test
