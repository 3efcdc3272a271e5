#pragma once
// The cpu back-end's side of qv::deviceSum (device/reduce.h).
//
// Thrust's device system here is TBB, whose reduce splits the work as the
// scheduler goes and so sums floats in an order that varies from run to run.
// Device sums use a policy of their own instead (still Thrust's TBB system for
// every other algorithm) whose reduce sums fixed chunks in parallel and then
// the chunk sums in order: the same floats give the same sum on every run,
// with any number of threads, in eager and deferred mode alike.
#include <cstddef>
#include <iterator>
#include <vector>

#include <thrust/system/cuda/error.h>
#include <thrust/system/detail/bad_alloc.h>
#include <thrust/system/system_error.h>
#include <thrust/system/tbb/execution_policy.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "device/cpu/runtime_api.h"

namespace qv::cpu::detail {

// Runs what a sum on the current device follows (the device's queued work)
// and checks what it reads. Returns cudaSuccess, cudaErrorMemoryAllocation
// when the temporary storage fails (fault injection), the calling thread's
// last error when one is pending (the library's launch check sees it), the
// asynchronous error of earlier work, or cudaErrorIllegalAddress when the n
// floats at p are not the current device's to read.
QV_CUDART_API cudaError_t beginDeviceSum(const void* p, std::size_t bytes);

inline void prepareDeviceSum(const float* p, std::size_t n) {
  if (n == 0) return;
  const cudaError_t status = beginDeviceSum(p, n * sizeof(float));
  if (status == cudaSuccess) return;
  cudaGetLastError();  // Thrust clears the last error before it throws
  if (status == cudaErrorMemoryAllocation)
    throw thrust::system::detail::bad_alloc(thrust::cuda_category().message(status).c_str());
  throw thrust::system_error(status, thrust::cuda_category(), "reduce failed to synchronize");
}

struct DeviceSumPolicy : thrust::system::tbb::detail::execution_policy<DeviceSumPolicy> {};

constexpr std::size_t kDeviceSumChunk = 16384;

// Found by Thrust's dispatch for DeviceSumPolicy.
template <typename Iterator, typename T, typename Op>
T reduce(DeviceSumPolicy&, Iterator first, Iterator last, T init, Op op) {
  const std::size_t n = static_cast<std::size_t>(std::distance(first, last));
  if (n == 0) return init;
  const std::size_t chunks = (n + kDeviceSumChunk - 1) / kDeviceSumChunk;
  std::vector<T> partial(chunks, init);
  auto sumChunks = [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t c = range.begin(); c != range.end(); ++c) {
      const std::size_t begin = c * kDeviceSumChunk;
      const std::size_t end = begin + kDeviceSumChunk < n ? begin + kDeviceSumChunk : n;
      T sum = first[begin];
      for (std::size_t i = begin + 1; i < end; ++i) sum = op(sum, first[i]);
      partial[c] = sum;
    }
  };
#if defined(__SANITIZE_THREAD__)
  sumChunks(tbb::blocked_range<std::size_t>(0, chunks));  // oneTBB's scheduler is opaque to ThreadSanitizer
#else
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks), sumChunks);
#endif
  T sum = init;
  for (const T& value : partial) sum = op(sum, value);
  return sum;
}

}  // namespace qv::cpu::detail
