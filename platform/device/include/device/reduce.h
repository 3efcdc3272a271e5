#pragma once
// Device sums: qv::deviceSum(p, n) is the sum of the n floats at p in the
// current device's memory, computed by Thrust (thrust::reduce with
// thrust::plus<float>, initial value 0) on the device's default stream. It
// waits for the work queued before it on that stream and returns the sum to
// the host. On failure it throws what Thrust throws:
//   - thrust::system_error carrying the CUDA status (thrust::cuda_category())
//     when the reduction or its synchronisation fails, for example after an
//     earlier kernel failed or when the memory is not the device's to read;
//   - thrust::system::detail::bad_alloc (a std::bad_alloc) when the
//     reduction's temporary storage cannot be allocated.
//
// Include it from .cu files: under the cuda back-end Thrust's device code
// needs nvcc.
#include <cstddef>

#include <thrust/execution_policy.h>
#include <thrust/functional.h>
#include <thrust/reduce.h>

#include "device/compat.h"

#if defined(QUORVELIN_DEVICE_CPU)
#include "device/cpu/reduce.h"
#endif

namespace qv {

inline float deviceSum(const float* p, std::size_t n) {
#if defined(QUORVELIN_DEVICE_CUDA)
  return thrust::reduce(thrust::device, p, p + n, 0.0f, thrust::plus<float>());
#else
  cpu::detail::prepareDeviceSum(p, n);
  return thrust::reduce(cpu::detail::DeviceSumPolicy{}, p, p + n, 0.0f, thrust::plus<float>());
#endif
}

}  // namespace qv
