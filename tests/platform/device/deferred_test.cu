// Deferred mode: work waits in its device's queue until a synchronising call
// that concerns the device, so a missing synchronisation changes the image;
// with the synchronisations in place deferred and eager mode give the same
// images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "device/reduce.h"
#include "support.h"

namespace {

using qv::test::DeviceArray;
using qv::test::DeviceTest;

__global__ void fill(float* out, int n, float value) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) out[i] = value;
}

struct SyncCase {
  const char* what;
  bool synchronises;  // runs device 1's queue
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.what; }

class DeferredSyncTest : public DeviceTest, public ::testing::WithParamInterface<SyncCase> {};

// A kernel on device 1 writes pinned memory; the host sees it only after a
// call that runs device 1's queue.
TEST_P(DeferredSyncTest, KernelWriteLandsOnlyAtASynchronisingCall) {
  const SyncCase c = GetParam();
  const int n = 256;
  DeviceArray<float> onZero(n);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  DeviceArray<float> onOne(n);
  DeviceArray<float> pinned(n, true);
  ASSERT_EQ(cudaMemset(onOne.get(), 0, onOne.bytes()), cudaSuccess);
  std::fill(pinned.get(), pinned.get() + n, 0.0f);
  std::vector<float> host(n, 1.0f);

  qv::cpu::setDeferred(true);
  qv::cpu::resetCounters();
  ASSERT_EQ(qv::launch(fill, dim3(1), dim3(n), pinned.get(), n, 7.0f), cudaSuccess);
  EXPECT_EQ(pinned.get()[0], 0.0f) << "queued, not run";

  const std::map<std::string, std::function<void()>> calls = {
      {"cudaDeviceSynchronize on device 1", [] { cudaDeviceSynchronize(); }},
      {"cudaStreamSynchronize on device 1", [] { cudaStreamSynchronize(nullptr); }},
      {"qv::cpu::flush of device 1", [] { qv::cpu::flush(1); }},
      {"a blocking copy from device 1 memory", [&] { cudaMemcpy(host.data(), onOne.get(), 16, cudaMemcpyDefault); }},
      {"a blocking copy on device 0 into device 1 memory",
       [&] {
         cudaSetDevice(0);
         cudaMemcpy(onOne.get(), host.data(), 16, cudaMemcpyDefault);
         cudaSetDevice(1);
       }},
      {"a device sum on device 1", [&] { qv::deviceSum(onOne.get(), n); }},
      {"a free",
       [] {
         void* p = nullptr;
         cudaMalloc(&p, 16);
         cudaFree(p);
       }},
      {"cudaDeviceSynchronize on device 0",
       [] {
         cudaSetDevice(0);
         cudaDeviceSynchronize();
         cudaSetDevice(1);
       }},
      {"a blocking copy between the host and device 0",
       [&] {
         cudaSetDevice(0);
         cudaMemcpy(onZero.get(), host.data(), 16, cudaMemcpyDefault);
         cudaSetDevice(1);
       }},
      {"a memset on device 1", [&] { cudaMemset(onOne.get(), 0, 16); }},
      {"another launch on device 1", [&] { qv::launch(fill, dim3(1), dim3(n), onOne.get(), n, 1.0f); }},
      {"a pageable host copy on device 0",
       [&] {
         cudaSetDevice(0);
         std::vector<float> other(4);
         cudaMemcpy(other.data(), host.data(), 16, cudaMemcpyDefault);
         cudaSetDevice(1);
       }},
  };
  calls.at(c.what)();
  EXPECT_EQ(pinned.get()[0], c.synchronises ? 7.0f : 0.0f);
  EXPECT_EQ(pinned.get()[n - 1], c.synchronises ? 7.0f : 0.0f);
  qv::cpu::flushAll();
  EXPECT_EQ(pinned.get()[0], 7.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DeferredSyncTest,
    ::testing::Values(SyncCase{"cudaDeviceSynchronize on device 1", true},
                      SyncCase{"cudaStreamSynchronize on device 1", true}, SyncCase{"qv::cpu::flush of device 1", true},
                      SyncCase{"a blocking copy from device 1 memory", true},
                      SyncCase{"a blocking copy on device 0 into device 1 memory", true},
                      SyncCase{"a device sum on device 1", true}, SyncCase{"a free", true},
                      SyncCase{"cudaDeviceSynchronize on device 0", false},
                      SyncCase{"a blocking copy between the host and device 0", false},
                      SyncCase{"a memset on device 1", false}, SyncCase{"another launch on device 1", false},
                      SyncCase{"a pageable host copy on device 0", false}),
    [](const ::testing::TestParamInfo<SyncCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// A small two-device pipeline: device 0 holds the frame; device 1 renders the
// lower half through peer access, straight into device 0's memory; device 0
// then uses a device sum and a texture of the frame.
__global__ void brighten(float* frame, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) frame[i] = frame[i] * 2.0f + 1.0f;
}

__global__ void shiftRows(const float* in, float* out, int width, int height) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x, y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  out[y * width + x] = in[y * width + (x + 1) % width];
}

__global__ void lowerHalf(const float* source, float* frame, int width, int firstRow, int rows) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x, y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= rows) return;
  const int i = (firstRow + y) * width + x;
  frame[i] = source[i] * 0.5f - 3.0f;
}

__global__ void normaliseThroughTexture(cudaTextureObject_t tex, float* out, int width, int height, float sum) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x, y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  out[y * width + x] = tex2D<float>(tex, x + 0.5f, y + 0.5f) / sum;
}

std::vector<float> runPipeline(bool deferred, bool waitForTheSecondDevice) {
  const int w = 40, h = 30, n = w * h;
  std::vector<float> frame(n);
  for (int i = 0; i < n; ++i) frame[i] = static_cast<float>(i % 17) * 0.25f;
  qv::cpu::setDeferred(deferred);
  std::vector<float> result(n);
  {
    DeviceArray<float> a(n), b(n), c(n);
    a.upload(frame);
    const dim3 block(32, 32), grid((w + 31) / 32, (h + 31) / 32);
    qv::launch(brighten, dim3((n + 255) / 256), dim3(256), a.get(), n);
    cudaMemset(b.get(), 0, b.bytes());
    qv::launch(shiftRows, grid, block, a.get(), b.get(), w, h);
    cudaDeviceSynchronize();  // device 1 reads b: device 0's work on it must be done

    cudaSetDevice(1);
    const cudaError_t enabled = cudaDeviceEnablePeerAccess(0, 0);
    if (enabled == cudaErrorPeerAccessAlreadyEnabled) cudaGetLastError();
    qv::launch(lowerHalf, dim3(2, 1), block, b.get(), a.get(), w, h / 2, h - h / 2);
    if (waitForTheSecondDevice) cudaDeviceSynchronize();
    cudaSetDevice(0);

    const float sum = qv::deviceSum(a.get(), n);
    const cudaChannelFormatDesc format = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    cudaArray_t array = nullptr;
    cudaMallocArray(&array, &format, w, h, 0);
    cudaMemcpy2DToArray(array, 0, 0, a.get(), w * 4, w * 4, h, cudaMemcpyDefault);
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    const cudaTextureDesc desc{};
    cudaTextureObject_t tex = 0;
    cudaCreateTextureObject(&tex, &resource, &desc, nullptr);
    qv::launch(normaliseThroughTexture, grid, block, tex, c.get(), w, h, sum);
    cudaMemcpy(result.data(), c.get(), n * 4, cudaMemcpyDefault);
    cudaDestroyTextureObject(tex);
    cudaFreeArray(array);
  }
  qv::cpu::setDeferred(false);
  return result;
}

TEST_F(DeviceTest, DeferredAndEagerModeGiveTheSameImages) {
  const std::vector<float> eager = runPipeline(false, true);
  const std::vector<float> deferred = runPipeline(true, true);
  ASSERT_EQ(eager.size(), deferred.size());
  EXPECT_EQ(0, std::memcmp(eager.data(), deferred.data(), eager.size() * sizeof(float)));
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST_F(DeviceTest, DeferredModeShowsAMissingWaitForAnotherDevice) {
  const std::vector<float> correct = runPipeline(false, true);
  EXPECT_EQ(runPipeline(false, false), correct) << "eager mode hides the missing wait";
  EXPECT_NE(runPipeline(true, false), correct) << "deferred mode shows it";
}

TEST_F(DeviceTest, LaunchesAndSynchronisationsAreCountedPerDevice) {
  qv::cpu::setDeferred(true);
  DeviceArray<float> zero(64);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  DeviceArray<float> one(64);
  qv::cpu::resetCounters();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(qv::launch(fill, dim3(1), dim3(64), one.get(), 64, 2.0f), cudaSuccess);
  ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
  ASSERT_EQ(qv::launch(fill, dim3(1), dim3(64), zero.get(), 64, 1.0f), cudaSuccess);
  ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
  EXPECT_EQ(qv::cpu::counters(0).launches, 1);
  EXPECT_EQ(qv::cpu::counters(0).synchronisations, 1);
  EXPECT_EQ(qv::cpu::counters(1).launches, 3);
  EXPECT_EQ(qv::cpu::counters(1).synchronisations, 0);
  EXPECT_EQ(zero.download(), std::vector<float>(64, 1.0f));
  EXPECT_EQ(one.download(), std::vector<float>(64, 2.0f));
}

}  // namespace
