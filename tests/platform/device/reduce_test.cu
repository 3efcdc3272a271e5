// Device sums: Thrust's reduce on the cpu back-end, qv::deviceSum's order
// after queued work, its determinism, and the errors it throws as Thrust does.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <tbb/task_arena.h>
#include <thrust/execution_policy.h>
#include <thrust/functional.h>
#include <thrust/reduce.h>
#include <thrust/system/system_error.h>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "device/reduce.h"
#include "support.h"

namespace {

using qv::test::DeviceArray;
using qv::test::DeviceTest;

__global__ void fillWithIndex(float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) out[i] = static_cast<float>(i % 16);
}

__global__ void barrierSkippedByThreadZero(float* out) {
  if (threadIdx.x == 0) return;
  __syncthreads();
  out[threadIdx.x] = 1.0f;
}

// Exact sums: small integers whose total stays below 2^24 add without
// rounding in any order.
double expectedSum(int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += i % 16;
  return sum;
}

TEST_F(DeviceTest, DeviceSumAddsEveryElementAfterTheWorkQueuedBeforeIt) {
  for (int n : {1, 1000, 16384, 16385, (1 << 20) + 3}) {
    for (bool deferred : {false, true}) {
      SCOPED_TRACE(::testing::Message() << n << (deferred ? " deferred" : " eager"));
      DeviceArray<float> d(n);
      qv::cpu::setDeferred(deferred);
      ASSERT_EQ(qv::launch(fillWithIndex, dim3((n + 1023) / 1024), dim3(1024), d.get(), n), cudaSuccess);
      EXPECT_EQ(qv::deviceSum(d.get(), n), expectedSum(n));
      qv::cpu::setDeferred(false);
    }
  }
  EXPECT_EQ(qv::deviceSum(nullptr, 0), 0.0f);
  EXPECT_EQ(qv::cpu::counters(0).deviceSums, 10) << "an empty sum touches nothing";
}

TEST_F(DeviceTest, DeviceSumGivesTheSameFloatSumOnEveryRunAndThreadCount) {
  const int n = 3'000'001;
  std::vector<float> values(n);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (float& v : values) v = uniform(random);
  DeviceArray<float> d(n);
  d.upload(values);
  const float first = qv::deviceSum(d.get(), n);
  for (int run = 0; run < 5; ++run) EXPECT_EQ(qv::deviceSum(d.get(), n), first);
  float single = 0.0f;
  tbb::task_arena(1).execute([&] { single = qv::deviceSum(d.get(), n); });
  EXPECT_EQ(single, first);
  EXPECT_NEAR(first, 1.5e6, 5e3);
}

TEST_F(DeviceTest, ThrustReduceRunsOnTheTbbDeviceSystem) {
  std::vector<float> values(100'000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 100);
  DeviceArray<float> d(values.size());
  d.upload(values);
  float sum = 0.0f;
  // One thread: oneTBB's own reduce splits where its scheduler steals.
  tbb::task_arena(1).execute(
      [&] { sum = thrust::reduce(thrust::device, d.get(), d.get() + values.size(), 0.0f, thrust::plus<float>()); });
  EXPECT_EQ(sum, 4'950'000.0f);
}

struct SumFailure {
  const char* what;
  std::function<float(float* own, float* other)> run;
  int expectedStatus;  // 0: a bad_alloc
};

TEST_F(DeviceTest, AFailingDeviceSumThrowsWhatThrustThrows) {
  DeviceArray<float> own(64);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  DeviceArray<float> other(64);
  ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
  std::vector<float> host(64, 1.0f);
  const SumFailure cases[] = {
      {"its temporary storage cannot be allocated",
       [](float* p, float*) {
         qv::cpu::failAllocation(1);
         return qv::deviceSum(p, 64);
       },
       0},
      {"an earlier kernel failed",
       [](float* p, float*) {
         qv::launch(barrierSkippedByThreadZero, dim3(1), dim3(32), p);
         return qv::deviceSum(p, 64);
       },
       cudaErrorLaunchFailure},
      {"a queued kernel fails in deferred mode",
       [](float* p, float*) {
         qv::cpu::setDeferred(true);
         qv::launch(barrierSkippedByThreadZero, dim3(1), dim3(32), p);
         return qv::deviceSum(p, 64);
       },
       cudaErrorLaunchFailure},
      {"another device's memory without peer access", [](float*, float* q) { return qv::deviceSum(q, 64); },
       cudaErrorIllegalAddress},
      {"more elements than the allocation", [](float* p, float*) { return qv::deviceSum(p, 65); },
       cudaErrorIllegalAddress},
      {"host memory", [&](float*, float*) { return qv::deviceSum(host.data(), 64); }, cudaErrorIllegalAddress},
  };
  for (const SumFailure& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run(own.get(), other.get());
      ADD_FAILURE() << "no exception";
    } catch (const thrust::system_error& e) {
      EXPECT_EQ(e.code().value(), c.expectedStatus);
      EXPECT_EQ(std::string(e.code().category().name()), "cuda");
      EXPECT_NE(std::string(e.what()).find(cudaGetErrorString(static_cast<cudaError_t>(c.expectedStatus))),
                std::string::npos)
          << e.what();
    } catch (const std::bad_alloc& e) {
      EXPECT_EQ(c.expectedStatus, 0) << e.what();
      EXPECT_NE(std::string(e.what()).find("out of memory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "Thrust clears the last error";
    qv::cpu::setDeferred(false);
    qv::cpu::failAllocation(0);
  }
  EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess) << "each failure was reported once";
}

}  // namespace
