// The render guard through the test host with the plug-in linked in: a
// render holds it only while it takes the shared set-up and the device
// copies of the shared tables, never across a host call or its pipeline; and
// a pipeline of the shared stages that fails leaves through the plug-in with
// the status and message of its failure and nothing allocated.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include "device/cpu/control.h"
#include "device/reduce.h"
#include "tests/pipelines/stages/stage_pipeline.h"
#include "tests/plugin/linked_plugin.h"

namespace {

using qv::Pipeline;
using qv::RenderSettings;
using qv::host::HostImage;
using qv::host::Instance;
using qv::test::LinkedPlugin;
using namespace std::chrono_literals;

// Whether some thread holds the render guard, asked from a thread of its own
// (the caller may be the holder, which must not lock it again).
bool guardHeld() {
  return std::async(std::launch::async, [] {
           std::unique_lock<std::mutex> lock(qv::gRenderGuard, std::try_to_lock);
           return !lock.owns_lock();
         }).get();
}

void imagesFor(Instance& instance, OfxRectI frame, const char* components = kOfxImageComponentRGBA) {
  auto source = std::make_shared<HostImage>(frame, components);
  source->fill([](int x, int y, int c) { return 0.1f + 0.01f * float(x + 3 * y + 7 * c); });
  instance.clip("Source")->setImage(source);
  instance.clip("Source")->setConnected(true);
  instance.clip("Output")->setImage(std::make_shared<HostImage>(frame, components));
}

void set(Instance& instance, const std::map<std::string, double>& values) {
  for (const auto& [name, value] : values) instance.param(name).setStatic({value});
}

// One render's pipeline waits until a second instance's render has reached
// its own pipeline, which it can only do by passing the guarded step. With
// the guard held across the pipeline the first would wait for ever; here it
// gives up after a while and says so.
TEST(RenderGuard, ASecondRenderPassesItsGuardedStepWhileAPipelineRuns) {
#if defined(__SANITIZE_THREAD__)
  // libtbb is not instrumented: under ThreadSanitizer the grain table fills
  // run on the render thread alone.
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
#endif
  LinkedPlugin plugin;
  auto first = plugin.instance(), second = plugin.instance();
  const OfxRectI wide{0, 0, 16, 8}, tall{0, 0, 8, 16};
  imagesFor(*first, wide);
  imagesFor(*second, tall);
  set(*first, {{"Exposure", 0.1}});
  set(*second, {{"Exposure", 0.2}, {"GrainBypass", 0}});

  std::mutex m;
  std::condition_variable changed;
  bool firstInside = false, secondPassed = false, firstGaveUp = false;
  qv::setPipelineObserver([&](Pipeline, const RenderSettings& rs) {
    std::unique_lock<std::mutex> lock(m);
    if (rs.frameWidth == 16) {
      firstInside = true;
      changed.notify_all();
      firstGaveUp = !changed.wait_for(lock, 5s, [&] { return secondPassed; });
    } else {
      secondPassed = true;
      changed.notify_all();
    }
  });
  std::future<OfxStatus> firstRender = std::async(std::launch::async, [&] { return first->render(wide); });
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return firstInside; }));
  }
  EXPECT_EQ(second->render(tall), kOfxStatOK);
  EXPECT_EQ(firstRender.get(), kOfxStatOK);
  EXPECT_FALSE(firstGaveUp) << "the second render waited for the first one's pipeline";
  qv::setPipelineObserver(nullptr);
}

// Every host call a render makes, and its pipeline, run without the guard:
// plain and grain renders, a failing pipeline (whose message is a host call)
// and a frame copied because the GPU is not ready.
TEST(RenderGuard, NoHostCallAndNoPipelineRunsUnderIt) {
#if defined(__SANITIZE_THREAD__)
  // libtbb is not instrumented: under ThreadSanitizer the grain table fills
  // run on the render thread alone.
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
#endif
  LinkedPlugin plugin;
  std::set<std::string> callsSeen, callsUnderGuard;
  plugin.host().onCall = [&](const std::string& call) {
    callsSeen.insert(call);
    if (guardHeld()) callsUnderGuard.insert(call);
  };
  int pipelinesUnderGuard = 0;
  struct Case {
    const char* name;
    std::map<std::string, double> values;
    bool failing;
    bool gpuReady;
  };
  const Case cases[] = {
      {"exposure", {{"Exposure", 0.1}}, false, true},
      {"grain", {{"GrainBypass", 0}}, false, true},
      {"failing pipeline", {{"Exposure", 0.1}}, true, true},
      {"GPU not ready", {{"Exposure", 0.1}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = plugin.instance();
    imagesFor(*instance, {0, 0, 24, 12}, kOfxImageComponentRGB);
    set(*instance, c.values);
    qv::setPipelineObserver([&](Pipeline, const RenderSettings&) {
      if (guardHeld()) ++pipelinesUnderGuard;
      if (c.failing) throw std::runtime_error("device lost");
    });
    LinkedPlugin::setGpuReady(c.gpuReady);
    EXPECT_EQ(instance->render({0, 0, 24, 12}), c.failing ? kOfxStatFailed : kOfxStatOK);
    LinkedPlugin::setGpuReady(true);
  }
  qv::setPipelineObserver(nullptr);
  plugin.host().onCall = nullptr;
  for (const char* call : {"clipGetImage", "paramGetValueAtTime", "setPersistentMessage"})
    EXPECT_EQ(callsSeen.count(call), 1u) << call;
  EXPECT_TRUE(callsUnderGuard.empty()) << *callsUnderGuard.begin();
  EXPECT_EQ(pipelinesUnderGuard, 0);
}

__global__ void touch(float* image) { image[0] = 1.0f; }
__global__ void failOnDevice(float*) { throw std::runtime_error("kernel fault"); }

// A pipeline of the shared stages, run in the pipeline's place, that fails
// in each way: the render answers the status of its failure, sets its
// message, releases the host's images and leaves nothing allocated; the next
// render of the instance succeeds.
TEST(RenderGuard, AFailingStagePipelineReportsThroughThePlugin) {
  LinkedPlugin plugin;
  struct Case {
    const char* name;
    long long failingAllocation;
    std::function<void(const qv::stage::ImageView&)> step;
    OfxStatus status;
    const char* message;  // its beginning
  };
  std::vector<Case> cases;
  for (long long k = 1; k <= 3; ++k)
    cases.push_back({"allocation", k, {}, kOfxStatErrMemory, "Quorvelin : Not enough memory to render this frame"});
  cases.push_back({"refused launch", 0,
                   [](const qv::stage::ImageView& v) { qv::launch(touch, dim3(0, 1, 1), dim3(1, 1, 1), v.data); },
                   kOfxStatFailed, "Quorvelin : This frame could not be rendered : "});
  cases.push_back({"device sum", 0,
                   [](const qv::stage::ImageView& v) {
                     qv::launch(failOnDevice, dim3(1, 1, 1), dim3(1, 1, 1), v.data);
                     qv::deviceSum(v.data, v.floats());
                   },
                   kOfxStatFailed, "Quorvelin : This frame could not be rendered : "});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.failingAllocation);
    auto instance = plugin.instance();
    imagesFor(*instance, {0, 0, 40, 9}, kOfxImageComponentRGB);
    set(*instance, {{"Exposure", 0.1}, {"PitchBypass", 0}, {"EnsemblePitch", 3.4}});
    bool ran = false;
    const int allocated = qv::cpu::liveAllocations();  // the instance's own tables
    qv::setPipelineObserver([&](Pipeline, const RenderSettings& rs) {
      std::vector<float> source(std::size_t(rs.frameWidth) * rs.frameHeight * rs.componentCount, 0.25f);
      std::vector<float> destination(source.size());
      ran = true;
      qv::cpu::failAllocation(c.failingAllocation);
      try {
        qv::test::stagePipeline(source.data(), destination.data(), rs, c.step);
      } catch (...) {
        qv::cpu::failAllocation(0);
        throw;
      }
      qv::cpu::failAllocation(0);
    });
    EXPECT_EQ(instance->render({0, 0, 40, 9}), c.status);
    EXPECT_TRUE(ran);
    EXPECT_EQ(instance->persistentMessage.text.rfind(c.message, 0), 0u) << instance->persistentMessage.text;
    EXPECT_EQ(plugin.host().liveImages(), 0);
    EXPECT_EQ(qv::cpu::liveAllocations(), allocated);
    qv::setPipelineObserver(nullptr);
    EXPECT_EQ(instance->render({0, 0, 40, 9}), kOfxStatOK);
  }
}

}  // namespace
