// Peer access between virtual devices: the configured peer matrix, the
// enable and disable statuses, and the launch-time check that a kernel
// touches only memory its device may reach.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "support.h"

namespace {

using qv::test::DeviceArray;
using qv::test::DeviceTest;

__global__ void copyPlane(const float* in, float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) out[i] = in[i];
}

__global__ void readTexture(cudaTextureObject_t tex, float* out) { *out = tex1Dfetch<float>(tex, 0); }

TEST_F(DeviceTest, AKernelReachesAPeersMemoryOnlyOnceAccessIsEnabled) {
  DeviceArray<float> onZero(64);
  onZero.upload(std::vector<float>(64, 5.0f));
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  DeviceArray<float> onOne(64);
  ASSERT_EQ(cudaMemset(onOne.get(), 0, onOne.bytes()), cudaSuccess);

  EXPECT_EQ(qv::launch(copyPlane, dim3(1), dim3(64), onZero.get(), onOne.get(), 64), cudaErrorIllegalAddress);
  EXPECT_EQ(cudaPeekAtLastError(), cudaErrorIllegalAddress);
  EXPECT_EQ(cudaGetLastError(), cudaErrorIllegalAddress);
  EXPECT_EQ(onOne.download(), std::vector<float>(64, 0.0f)) << "the kernel did not run";
  EXPECT_EQ(qv::cpu::counters(1).accessViolations, 1);
  EXPECT_EQ(qv::cpu::counters(1).launches, 0);

  int can = 0;
  ASSERT_EQ(cudaDeviceCanAccessPeer(&can, 1, 0), cudaSuccess);
  ASSERT_EQ(can, 1);
  ASSERT_EQ(cudaDeviceEnablePeerAccess(0, 0), cudaSuccess);
  ASSERT_EQ(qv::launch(copyPlane, dim3(1), dim3(64), onZero.get(), onOne.get(), 64), cudaSuccess);
  EXPECT_EQ(onOne.download(), std::vector<float>(64, 5.0f));
  // Access is one way: device 0 still may not touch device 1's memory.
  ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
  EXPECT_EQ(qv::launch(copyPlane, dim3(1), dim3(64), onOne.get(), onZero.get(), 64), cudaErrorIllegalAddress);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);

  EXPECT_EQ(cudaDeviceEnablePeerAccess(0, 0), cudaErrorPeerAccessAlreadyEnabled);
  EXPECT_EQ(cudaPeekAtLastError(), cudaErrorPeerAccessAlreadyEnabled) << "the second enable leaves its status";
  EXPECT_EQ(cudaGetLastError(), cudaErrorPeerAccessAlreadyEnabled);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  EXPECT_EQ(cudaDeviceDisablePeerAccess(0), cudaSuccess);
  EXPECT_EQ(qv::launch(copyPlane, dim3(1), dim3(64), onZero.get(), onOne.get(), 64), cudaErrorIllegalAddress);
  cudaGetLastError();
}

TEST_F(DeviceTest, PeerMatrixAndAccessStatusesFollowCuda) {
  // Device 1 may reach device 0, not the other way; device 2 reaches nobody.
  useDevices(3, {{true, false, false}, {true, true, false}, {false, false, true}});
  struct Query {
    int device, peer, expected;
  };
  for (const Query& q : {Query{0, 1, 0}, Query{1, 0, 1}, Query{0, 0, 0}, Query{1, 2, 0}, Query{2, 0, 0}}) {
    int can = -1;
    ASSERT_EQ(cudaDeviceCanAccessPeer(&can, q.device, q.peer), cudaSuccess);
    EXPECT_EQ(can, q.expected) << q.device << " -> " << q.peer;
  }
  struct Case {
    const char* what;
    int current;
    std::function<cudaError_t()> call;
    cudaError_t expected;
  };
  int can = 0;
  const Case cases[] = {
      {"enable towards a device it cannot reach", 0, [] { return cudaDeviceEnablePeerAccess(1, 0); },
       cudaErrorPeerAccessUnsupported},
      {"enable towards itself", 1, [] { return cudaDeviceEnablePeerAccess(1, 0); }, cudaErrorInvalidDevice},
      {"enable towards no device", 1, [] { return cudaDeviceEnablePeerAccess(3, 0); }, cudaErrorInvalidDevice},
      {"enable with flags", 1, [] { return cudaDeviceEnablePeerAccess(0, 1); }, cudaErrorInvalidValue},
      {"disable what was never enabled", 1, [] { return cudaDeviceDisablePeerAccess(0); },
       cudaErrorPeerAccessNotEnabled},
      {"query of no device", 0, [&] { return cudaDeviceCanAccessPeer(&can, 0, 7); }, cudaErrorInvalidDevice},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(cudaSetDevice(c.current), cudaSuccess);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(cudaGetLastError(), c.expected) << c.what;
  }
}

TEST_F(DeviceTest, KernelsMayTouchPinnedMemoryButNotPageableMemoryOrOtherDevicesTextures) {
  DeviceArray<float> pinned(64, true);
  std::vector<float> pageable(64, 3.0f);
  DeviceArray<float> out(64);
  EXPECT_EQ(qv::launch(copyPlane, dim3(1), dim3(64), pinned.get(), out.get(), 64), cudaSuccess);
  EXPECT_EQ(qv::launch(copyPlane, dim3(1), dim3(64), pageable.data(), out.get(), 64), cudaErrorIllegalAddress);
  EXPECT_EQ(qv::launch(copyPlane, dim3(1), dim3(64), out.get(), out.get() + 64, 0), cudaSuccess)
      << "a pointer to the end of an allocation is the allocation's";

  cudaResourceDesc resource{};
  resource.resType = cudaResourceTypeLinear;
  resource.res.linear.devPtr = out.get();
  resource.res.linear.desc = cudaCreateChannelDesc<float>();
  resource.res.linear.sizeInBytes = out.bytes();
  const cudaTextureDesc desc{};
  cudaTextureObject_t tex = 0;
  ASSERT_EQ(cudaCreateTextureObject(&tex, &resource, &desc, nullptr), cudaSuccess);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  DeviceArray<float> result(1);
  ASSERT_EQ(cudaDeviceEnablePeerAccess(0, 0), cudaSuccess);
  EXPECT_EQ(qv::launch(readTexture, dim3(1), dim3(1), tex, result.get()), cudaErrorIllegalAddress)
      << "texture objects belong to their device, peers or not";
  EXPECT_EQ(qv::cpu::counters(1).accessViolations, 1);
  ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
  EXPECT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
  EXPECT_EQ(qv::cpu::counters(0).accessViolations, 1);
  cudaGetLastError();
}

TEST_F(DeviceTest, ASecondDeviceFillsItsArrayStraightFromThePrimarysPlane) {
  const int w = 8, h = 4;
  std::vector<float> plane(w * h);
  for (int i = 0; i < w * h; ++i) plane[i] = static_cast<float>(i);
  DeviceArray<float> primary(w * h);
  primary.upload(plane);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  ASSERT_EQ(cudaDeviceEnablePeerAccess(0, 0), cudaSuccess);
  const cudaChannelFormatDesc format = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
  cudaArray_t band = nullptr;
  ASSERT_EQ(cudaMallocArray(&band, &format, w, 2, 0), cudaSuccess);
  qv::cpu::resetCounters();
  ASSERT_EQ(cudaMemcpy2DToArray(band, 0, 0, primary.get() + 2 * w, w * 4, w * 4, 2, cudaMemcpyDefault), cudaSuccess);
  EXPECT_EQ(qv::cpu::counters(0).bytesPeer, w * 2 * 4) << "rows of device 0 into device 1's array";
  ASSERT_EQ(cudaFreeArray(band), cudaSuccess);
}

}  // namespace
