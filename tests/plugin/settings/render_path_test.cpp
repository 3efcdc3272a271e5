// The settings and the grain set-up as a render hands them to its pipeline:
// read at the frame's time, the grain seeded from the frame, and the
// pipeline's record pointing at the shared planes that hold its tables.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/common/hash.h"
#include "gpu/grain/setup.h"
#include "pipelines/stages/shared_tables.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/settings/GrainSetup.h"
#include "tests/plugin/linked_plugin.h"
#include "tests/support/config_folder.h"

namespace {

using qv::Pipeline;
using qv::RenderSettings;
using qv::host::HostImage;
using qv::host::Instance;
using qv::test::LinkedPlugin;
using qv::test::PipelineCall;

class RenderPath : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = plugin_.instance();
    const OfxRectI frame{0, 0, 64, 36};
    source_ = std::make_shared<HostImage>(frame, kOfxImageComponentRGBA);
    source_->fill([](int x, int y, int c) { return 0.01f * float(x + y + c); });
    output_ = std::make_shared<HostImage>(frame, kOfxImageComponentRGBA);
    instance_->clip("Source")->setImage(source_);
    instance_->clip("Source")->setConnected(true);
    instance_->clip("Output")->setImage(output_);
    frame_ = frame;
    for (const auto& [name, value] : std::map<std::string, double>{
             {"SourceWidth", 64}, {"SourceHeight", 36}, {"TargetWidth", 64}, {"TargetHeight", 36}})
      set(name, value);
  }
  void set(const std::string& name, double value) { instance_->param(name).setStatic({value}); }

  // One render at `time`; the record its pipeline received.
  RenderSettings render(double time) {
    EXPECT_EQ(instance_->render(frame_, time), kOfxStatOK);
    const std::vector<PipelineCall> calls = plugin_.takeCalls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? RenderSettings{} : calls[0].settings;
  }

  LinkedPlugin plugin_;
  std::unique_ptr<Instance> instance_;
  std::shared_ptr<HostImage> source_, output_;
  OfxRectI frame_{};
};

TEST_F(RenderPath, ThePipelineGetsTheFramesSettingsAndFilledPlanes) {
  set("GrainBypass", 0);
  set("VozoBypass", 0);
  set("CameraCast", 5504);
  instance_->param("Exposure").setKey(100.0, {0.1});
  instance_->param("Exposure").setKey(0.0, {0.0});
  plugin_.host().currentTime = 0.0;

  const RenderSettings rs = render(100.0);
  EXPECT_EQ(rs.exposureGain, 2.0f);
  EXPECT_EQ(rs.exposureMode, 1);
  EXPECT_FALSE(rs.vozoBypass);
  EXPECT_EQ(rs.cameraCast, 56);
  EXPECT_EQ(rs.filmAreaScale, 64.0f * 0.0004166667f * 36.0f);
  EXPECT_FALSE(rs.grainBypass);
  EXPECT_EQ(rs.grainChannelCount, 3);
  EXPECT_EQ(rs.grainSeedRed, static_cast<std::int32_t>(qv::hashUint(100u)));
  EXPECT_EQ(rs.grainScaleX, 64.0f / 63.0f);

  // The record points at the shared planes, which hold the tables of each
  // channel's constant.
  std::shared_ptr<qv::GrainPlaneSet> planes;
  {
    std::lock_guard<std::mutex> guard(qv::gRenderGuard);
    planes = qv::currentGrainTables().planes;
  }
  ASSERT_TRUE(planes && planes->complete());
  EXPECT_EQ(rs.grainTableMask + 1, static_cast<int>(planes->length()));
  float* const positive[3] = {rs.grainPlanePositiveRed, rs.grainPlanePositiveGreen, rs.grainPlanePositiveBlue};
  float* const negative[3] = {rs.grainPlaneNegativeRed, rs.grainPlaneNegativeGreen, rs.grainPlaneNegativeBlue};
  const float cell[3] = {rs.grainCellSizeRed, rs.grainCellSizeGreen, rs.grainCellSizeBlue};
  const float radius2[3] = {rs.grainRadiusSquaredRed, rs.grainRadiusSquaredGreen, rs.grainRadiusSquaredBlue};
  const float step = qv::grain::grainTableStep(planes->length());
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(positive[c], planes->plane(2 * c));
    EXPECT_EQ(negative[c], planes->plane(2 * c + 1));
    const float k = cell[c] * cell[c] / (3.14159265f * radius2[c]);
    for (std::size_t i : {std::size_t(0), std::size_t(1000), planes->length() - 1}) {
      const float p = std::log(1.0f - qv::grain::grainTableU(i, step)) * -k;
      EXPECT_EQ(positive[c][i], p) << i;
      EXPECT_EQ(negative[c][i], std::exp(-p)) << i;
    }
  }

  // Another frame: other seeds; the host's current value is not what counts.
  const RenderSettings other = render(0.0);
  EXPECT_EQ(other.exposureGain, 0.0f);
  EXPECT_EQ(other.grainSeedRed, static_cast<std::int32_t>(qv::hashUint(0u)));
}

TEST_F(RenderPath, GrainWithoutAnActiveChannelRendersWithoutGrain) {
  set("GrainBypass", 0);
  set("SizeRed", 0);
  set("SizeGreen", 0);
  set("SizeBlue", 0);
  set("HalationBypass", 0);
  const RenderSettings rs = render(3.0);
  EXPECT_EQ(rs.grainChannelCount, 0);
  EXPECT_FALSE(rs.halationBypass);
}

// The grain tables reach the device when the planes are refilled, and only
// then: another frame of the same grain uploads no table bytes, a new red
// size uploads the red pair alone. (The pipeline observer runs before the
// pipeline's own uploads: what has gone up by then are the tables.)
TEST_F(RenderPath, GrainTablesGoUpOnlyWhenRefilled) {
  set("GrainBypass", 0);
  qv::stage::dropKeptTables();  // none kept by earlier tests
  long long tableBytes = -1;
  qv::setPipelineObserver([&](Pipeline, const RenderSettings&) {
    tableBytes = qv::cpu::counters(0).bytesHostToDevice;
  });
  const auto uploaded = [&](double time) {
    qv::cpu::resetCounters();
    tableBytes = -1;
    EXPECT_EQ(instance_->render(frame_, time), kOfxStatOK);
    return tableBytes;
  };
  long long length = 0;
  {
    std::lock_guard<std::mutex> guard(qv::gRenderGuard);
    length = static_cast<long long>(qv::currentGrainTables().planes->length());
  }
  const long long pair = 2 * length * 4;
  const struct {
    const char* change;
    double value, time;
    long long bytes;
  } steps[] = {
      {nullptr, 0, 1.0, 3 * pair},  // the first frame: every channel's pair
      {nullptr, 0, 2.0, 0},         // another frame, the same tables
      {nullptr, 0, 1.0, 0},
      {"SizeRed", 0.5, 3.0, pair},  // red's constant changes
      {nullptr, 0, 4.0, 0},
      {"SizeRed", 0.01, 5.0, pair},
  };
  for (const auto& step : steps) {
    if (step.change) set(step.change, step.value);
    EXPECT_EQ(uploaded(step.time), step.bytes) << (step.change ? step.change : "-") << " at " << step.time;
  }
  qv::setPipelineObserver(nullptr);
}

// Renders with grain fill the shared planes while constructions on another
// thread replace them (the grain depth changes between constructions): every
// render finds a complete set and tables for its own constant. Run under
// ThreadSanitizer this also shows the fill racing with nothing.
TEST_F(RenderPath, GrainRendersWhileInstancesAreConstructed) {
#if defined(__SANITIZE_THREAD__)
  // libtbb is not instrumented: ThreadSanitizer cannot see its workers join,
  // so under it the table fills run on the render thread alone.
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
#endif
  qv::test::ConfigFolder config(0, 1);
  set("GrainBypass", 0);
  std::atomic<bool> done{false};
  std::atomic<int> renders{0}, failures{0};
  std::thread renderer([&] {
    for (int frame = 0; !done.load() || renders.load() < 10; ++frame) {
      if (instance_->render(frame_, frame) != kOfxStatOK) failures++;
      renders++;
    }
  });
  for (int i = 0; i < 12; ++i) {
    config.write(0, i % 3);
    auto other = plugin_.instance();
    ASSERT_TRUE(other);
  }
  done = true;
  renderer.join();
  EXPECT_EQ(failures.load(), 0);
  for (const PipelineCall& call : plugin_.takeCalls()) {
    EXPECT_EQ(call.pipeline, Pipeline::SameSizeGrain);
    EXPECT_EQ(call.settings.grainChannelCount, 3);
    EXPECT_NE(call.settings.grainPlanePositiveBlue, nullptr);
  }
}

}  // namespace
