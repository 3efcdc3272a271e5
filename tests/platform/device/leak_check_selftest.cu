// Run by CTest, which expects the leak check to report this test: it ends
// with one device allocation more than it started with.
#include <gtest/gtest.h>

#include "device/compat.h"

namespace {

void* leaked = nullptr;

// Released at exit, after the check has seen it, so that no leak checker
// of the host reports it too.
struct ReleaseAtExit {
  ~ReleaseAtExit() { cudaFree(leaked); }
} releaseAtExit;

TEST(DeviceLeakCheck, ATestThatLeavesAnAllocationLiveFails) { ASSERT_EQ(cudaMalloc(&leaked, 16), cudaSuccess); }

}  // namespace
