// The frame of a pipeline call on the cpu back-end: the upload widens RGB
// with alpha 0, the download writes exactly the frame's floats, the work runs
// on the primary GPU and leaves it current, every failure leaves nothing
// allocated and the exception the policy says, and deferred execution gives
// the eager images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <thrust/system/system_error.h>

#include "device/cpu/control.h"
#include "device/reduce.h"
#include "gpu/colour/layout_launch.h"
#include "pipelines/stages/frame.h"
#include "tests/gpu/device_buffer.h"
#include "tests/pipelines/stages/stage_pipeline.h"

namespace {

using qv::RenderSettings;
using qv::test::kNaN;

constexpr float kGuard = -12345.0f;

std::vector<float> sourcePixels(int w, int h, int channels) {
  std::vector<float> v(std::size_t(w) * h * channels);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.05f + 0.9f * float((i * 37) % 101) / 101.0f;
  return v;
}

RenderSettings frameRecord(int w, int h, int channels) {
  RenderSettings s{};
  s.frameWidth = w, s.frameHeight = h, s.componentCount = channels;
  return s;
}

int current() {
  int device = -1;
  cudaGetDevice(&device);
  return device;
}

// Sizes that are not multiples of the 32 x 32 blocks, and one pixel.
TEST(Frame, UploadWidensRgbWithAlphaZeroAndDownloadWritesExactlyTheFrame) {
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{37, 5}, Size{1, 1}, Size{64, 33}}) {
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " of " << channels);
      const RenderSettings s = frameRecord(size.w, size.h, channels);
      const std::vector<float> source = sourcePixels(size.w, size.h, channels);
      const std::size_t n = source.size(), pixels = std::size_t(size.w) * size.h;
      {
        qv::stage::PrimaryDevice primary(s);
        const qv::stage::DeviceImage work = qv::stage::DeviceImage::frame(s, 4);
        const qv::stage::DeviceImage second = qv::stage::DeviceImage::frame(s, 4);
        qv::stage::upload(source.data(), work, second, s);

        std::vector<float> rgba(pixels * 4, kNaN);
        ASSERT_EQ(cudaMemcpy(rgba.data(), work.get(), rgba.size() * 4, cudaMemcpyDefault), cudaSuccess);
        for (std::size_t p = 0; p < pixels; ++p) {
          for (int c = 0; c < channels; ++c) ASSERT_EQ(rgba[p * 4 + c], source[p * channels + c]) << p;
          if (channels == 3) ASSERT_TRUE(qv::test::sameBits(rgba[p * 4 + 3], 0.0f)) << p;
        }

        // The destination is followed by guard floats the download must not reach.
        std::vector<float> destination(n + 64, kGuard);
        qv::stage::download(work.view(), second, destination.data(), s);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(destination[i], source[i]) << i;
        for (std::size_t i = n; i < destination.size(); ++i) ASSERT_EQ(destination[i], kGuard) << i;
      }
      EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    }
  }
}

// The same straight copy at the source's channel count, with no widening.
TEST(Frame, AWorkImageOfTheSourcesChannelsTakesTheCopyStraight) {
  const RenderSettings s = frameRecord(7, 3, 3);
  const std::vector<float> source = sourcePixels(7, 3, 3);
  qv::stage::PrimaryDevice primary(s);
  const qv::stage::DeviceImage work = qv::stage::DeviceImage::frame(s, 3);
  const qv::stage::DeviceImage unused = qv::stage::DeviceImage::frame(s, 3);
  qv::cpu::recordLaunches(true);
  qv::stage::upload(source.data(), work, unused, s);
  std::vector<float> destination(source.size() + 8, kGuard);
  qv::stage::download(work.view(), unused, destination.data(), s);
  EXPECT_TRUE(qv::cpu::launchLog().empty());
  qv::cpu::recordLaunches(false);
  EXPECT_EQ(std::vector<float>(destination.begin(), destination.begin() + source.size()), source);
  EXPECT_EQ(destination.back(), kGuard);
}

// A page-locked picture widened into an RGBA image: RGB read by the device
// in place (nothing crosses as a copy), RGBA copied; freeing the page-locked
// memory right after is safe, in deferred mode too.
TEST(Frame, UploadPinnedReadsRgbInPlaceWithAlphaZeroAndCopiesRgba) {
  for (bool deferred : {false, true})
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, deferred " << deferred);
      qv::test::ExecutionMode mode(deferred);
      const int w = 37, h = 5;
      const std::vector<float> source = sourcePixels(w, h, channels);
      const qv::stage::DeviceImage rgba(w, h, 4);
      qv::PinnedMemory<float> pinned(source.size());
      std::memcpy(pinned.get(), source.data(), source.size() * sizeof(float));
      qv::cpu::resetCounters();
      qv::stage::uploadPinned(pinned.get(), channels, rgba.view());
      pinned.reset();
      EXPECT_EQ(qv::cpu::counters(0).bytesHostToDevice, channels == 4 ? static_cast<long long>(source.size() * 4) : 0LL);
      std::vector<float> out(std::size_t(w) * h * 4, kNaN);
      ASSERT_EQ(cudaMemcpy(out.data(), rgba.get(), out.size() * 4, cudaMemcpyDefault), cudaSuccess);
      for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
        for (int c = 0; c < channels; ++c) ASSERT_EQ(out[p * 4 + c], source[p * channels + c]) << p;
        if (channels == 3) ASSERT_TRUE(qv::test::sameBits(out[p * 4 + 3], 0.0f)) << p;
      }
    }
}

class ThreeDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}, qv::cpu::VirtualDeviceConfig{},
                               qv::cpu::VirtualDeviceConfig{}});
    qv::cpu::resetCounters();
  }
  void TearDown() override {
    qv::cpu::recordLaunches(false);
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}});
  }
};

TEST_F(ThreeDevices, TheWorkRunsOnThePrimaryWhichStaysCurrent) {
  RenderSettings s = qv::test::activeRecord(40, 9, 3);
  s.gpuPrimary = 2;
  const std::vector<float> source = sourcePixels(40, 9, 3);
  std::vector<float> destination(source.size());
  ASSERT_EQ(current(), 0);
  qv::cpu::recordLaunches(true);
  qv::test::stagePipeline(source.data(), destination.data(), s);
  const std::vector<qv::cpu::LoggedWork> log = qv::cpu::launchLog();
  EXPECT_EQ(current(), 2);
  ASSERT_FALSE(log.empty());
  for (const qv::cpu::LoggedWork& w : log) EXPECT_EQ(w.device, 2);
  const qv::cpu::DeviceCounters on2 = qv::cpu::counters(2);
  EXPECT_EQ(on2.bytesHostToDevice, static_cast<long long>(source.size() * 4));
  EXPECT_EQ(on2.bytesDeviceToHost, static_cast<long long>(source.size() * 4));
  EXPECT_EQ(on2.foreignReleases, 0);
  for (int d : {0, 1}) EXPECT_EQ(qv::cpu::counters(d).launches, 0) << d;
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
}

// Frames carved from one block: one allocation, each frame of the frame's
// size apart from the others (what one holds survives the others being
// written), a picture within one checked against its size, and the block
// released on its own device whatever device is current.
TEST_F(ThreeDevices, FramesOfOneBlockLieApartAndGoTogether) {
  const RenderSettings s = frameRecord(13, 7, 4);
  const std::size_t floats = std::size_t(13) * 7 * 4;
  cudaSetDevice(2);
  {
    const qv::stage::DeviceFrames frames(s, 3, 4);
    EXPECT_EQ(qv::cpu::counters(2).allocations, 1);
    cudaSetDevice(0);
    for (int i = 0; i < 3; ++i) {
      const qv::stage::ImageView f = frames[i];
      ASSERT_EQ(f.width, 13);
      ASSERT_EQ(f.height, 7);
      ASSERT_EQ(f.channels, 4);
      const std::vector<float> fill(floats, float(i + 1));
      ASSERT_EQ(cudaMemcpy(f.data, fill.data(), floats * sizeof(float), cudaMemcpyDefault), cudaSuccess);
    }
    for (int i = 0; i < 3; ++i) {
      std::vector<float> back(floats);
      ASSERT_EQ(cudaMemcpy(back.data(), frames[i].data, floats * sizeof(float), cudaMemcpyDefault), cudaSuccess);
      for (float v : back) ASSERT_EQ(v, float(i + 1)) << i;
    }
    EXPECT_THROW(frames[3], std::out_of_range);
    EXPECT_EQ(frames[1].within(5, 7, 3).data, frames[1].data);
    EXPECT_THROW(frames[1].within(14, 7, 4), std::length_error);
  }
  EXPECT_EQ(qv::cpu::counters(2).foreignReleases, 0);
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  EXPECT_EQ(current(), 0);
}

// A launch helper that launches without testing the status, as the film and
// halation helpers do.
__global__ void touch(float* image) { image[0] = 1.0f; }
__global__ void failOnDevice(float*) { throw std::runtime_error("kernel fault"); }

struct Failure {
  const char* name;
  long long failingAllocation;  // 0: none
  std::function<void(const qv::stage::ImageView&)> step;
  enum Kind { None, Memory, Refused, DeviceSum } expected;
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

// Every way out of a stage pipeline: after success, after each allocation
// failing in turn, after a refused launch and after a helper's device sum
// failing. Each leaves nothing allocated on any device, the primary current,
// and the exception of the status policy.
TEST_F(ThreeDevices, EveryWayOutReleasesEverythingWithItsOwnDeviceCurrent) {
  RenderSettings s = qv::test::activeRecord(33, 17, 3);
  s.gpuPrimary = 1;
  const std::vector<float> source = sourcePixels(33, 17, 3);
  std::vector<float> destination(source.size());

  std::vector<Failure> cases = {
      {"success", 0, {}, Failure::None},
      {"refused launch", 0,
       [](const qv::stage::ImageView& v) { qv::launch(touch, dim3(0, 1, 1), dim3(1, 1, 1), v.data); },
       Failure::Refused},
      {"device sum after a kernel fault", 0,
       [](const qv::stage::ImageView& v) {
         qv::launch(failOnDevice, dim3(1, 1, 1), dim3(1, 1, 1), v.data);
         qv::deviceSum(v.data, v.floats());
       },
       Failure::DeviceSum},
      {"device sum without its storage", 4,
       [](const qv::stage::ImageView& v) { qv::deviceSum(v.data, v.floats()); }, Failure::Memory},
  };
  // The three frame images are the pipeline's allocations: each fails in turn.
  for (long long k = 1; k <= 3; ++k) cases.push_back({"allocation", k, {}, Failure::Memory});

  for (const Failure& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.failingAllocation);
    cudaSetDevice(0);
    qv::cpu::resetCounters();
    qv::cpu::failAllocation(c.failingAllocation);
    Failure::Kind thrown = Failure::None;
    std::string text;
    try {
      qv::test::stagePipeline(source.data(), destination.data(), s, c.step);
    } catch (const std::bad_alloc&) {
      thrown = Failure::Memory;
    } catch (const thrust::system_error& e) {
      thrown = Failure::DeviceSum;
      text = e.what();
    } catch (const std::runtime_error& e) {
      thrown = Failure::Refused;
      text = e.what();
    }
    qv::cpu::failAllocation(0);
    EXPECT_EQ(thrown, c.expected) << text;
    if (c.expected == Failure::Refused)
      EXPECT_NE(text.find("cudaErrorInvalidConfiguration"), std::string::npos) << text;
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    EXPECT_EQ(current(), 1);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(qv::cpu::counters(d).foreignReleases, 0) << d;
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  }
}

// Deferred execution runs each device's work only at synchronising calls: a
// stage that read a result before the work behind it had run would differ.
TEST(Frame, DeferredAndEagerModesGiveTheSameImage) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const RenderSettings s = qv::test::activeRecord(45, 29, channels);
    const std::vector<float> source = sourcePixels(45, 29, channels);
    std::vector<float> eager(source.size(), kNaN), deferred(source.size(), kNaN);
    {
      const qv::test::ExecutionMode mode(false);
      qv::test::stagePipeline(source.data(), eager.data(), s);
    }
    {
      const qv::test::ExecutionMode mode(true);
      qv::test::stagePipeline(source.data(), deferred.data(), s);
    }
    ASSERT_EQ(std::memcmp(eager.data(), deferred.data(), eager.size() * 4), 0);
    EXPECT_NE(eager, source);  // the stages did change the frame
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  }
}

}  // namespace
