// The shared tables: the product table's every entry, the plane sizes by
// grain depth as the device back-end counts them, a plane that cannot be
// allocated, and the tables existing once per process (reused while they
// fit, freed with the last instance, kept for a render that still holds them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/gpu/InstanceSetup.h"
#include "tests/plugin/instance/pinned.h"

namespace {

using qv::GrainTables;
using qv::TableSetup;
using qv::test::livePinned;
using qv::test::livePinnedBytes;

// Construction's table step followed by its adoption under the guard.
TableSetup construct(int depth, bool ready = true) {
  TableSetup setup = qv::prepareGrainTables(depth, ready);
  GrainTables replaced;
  {
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    replaced = qv::adoptGrainTables(setup.tables);
  }
  return setup;
}

class SharedTables : public testing::Test {
 protected:
  void SetUp() override { qv::cpu::failAllocation(0); }
  void TearDown() override {
    qv::cpu::failAllocation(0);
    while (instances_-- > 0) qv::releaseGrainTables();
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  }
  TableSetup instance(int depth, bool ready = true) {
    ++instances_;
    return construct(depth, ready);
  }
  void destroy() {
    --instances_;
    qv::releaseGrainTables();
  }
  int instances_ = 0;
};

TEST(ProductTable, EveryEntryIsTheRoundedProductOver255) {
  std::vector<unsigned char> table(qv::kProductTableBytes, 0xEE);
  qv::fillProductTable(table.data());
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      // Integer rounding of a * b / 255: never halfway, since 255 is odd.
      const int expected = (2 * a * b + 255) / 510;
      ASSERT_EQ(table[a * 256 + b], expected) << "a=" << a << " b=" << b;
    }
  EXPECT_EQ(table[255 * 256 + 255], 255);
  EXPECT_EQ(table[128 * 256 + 128], 64);
  EXPECT_EQ(table[1 * 256 + 127], 0);
  EXPECT_EQ(table[1 * 256 + 128], 1);
  EXPECT_EQ(table[3 * 256 + 85], 1);
  EXPECT_EQ(table[51 * 256 + 5], 1);
}

TEST(GrainTableLength, FollowsTheGrainDepth) {
  EXPECT_EQ(qv::grainTableLength(0), 2048u);
  EXPECT_EQ(qv::grainTableMask(0), 2047);
  EXPECT_EQ(qv::grainTableLength(3), 131072u);
  EXPECT_EQ(qv::grainTableLength(7), 33554432u);
  EXPECT_EQ(qv::grainTableMask(7), 33554431);
}

TEST_F(SharedTables, SixPinnedPlanesOfTheDepthsLength) {
  for (int depth : {0, 7}) {
    SCOPED_TRACE(depth);
    ASSERT_EQ(livePinned(), 0);
    {
      TableSetup setup = instance(depth);
      EXPECT_TRUE(setup.gpuReady);
      EXPECT_TRUE(setup.messages.empty());
      EXPECT_EQ(livePinned(), 6);
      EXPECT_EQ(livePinnedBytes(), 6 * qv::grainTableLength(depth) * sizeof(float));
      std::lock_guard<std::mutex> lock(qv::gRenderGuard);
      for (int k = 0; k < qv::kGrainPlaneCount; ++k) {
        EXPECT_NE(qv::gGrainPlanes.plane[k], nullptr);
        EXPECT_EQ(qv::gGrainPlanes.plane[k], setup.tables.planes->plane(k));
      }
      EXPECT_EQ(qv::gRenderSettings.m_table, setup.tables.table->data());
    }
    destroy();
  }
}

TEST_F(SharedTables, APlaneThatCannotBeAllocatedStopsTheRest) {
  qv::cpu::failAllocation(3);  // "Green-P"
  TableSetup setup = instance(2);
  EXPECT_FALSE(setup.gpuReady);
  ASSERT_EQ(setup.messages.size(), 1u);
  EXPECT_EQ(setup.messages[0],
            "Quorvelin : Insufficient RAM to allocate Green-P. PLACING QUORVELIN ON A NODE TREE / TIMELINE MAY CRASH "
            "NATRON. Instead, try reducing Film Grain Resolution through Quorvelin 'Manage' tab");
  EXPECT_EQ(livePinned(), 2);
  {
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    EXPECT_NE(qv::gGrainPlanes.plane[qv::kRedPositive], nullptr);
    EXPECT_NE(qv::gGrainPlanes.plane[qv::kRedNegative], nullptr);
    for (int k = qv::kGreenPositive; k < qv::kGrainPlaneCount; ++k) EXPECT_EQ(qv::gGrainPlanes.plane[k], nullptr);
  }
  // The next construction does not take the incomplete set.
  TableSetup next = instance(2);
  EXPECT_TRUE(next.gpuReady);
  EXPECT_NE(next.tables.planes, setup.tables.planes);
  setup = TableSetup();
  EXPECT_EQ(livePinned(), 6);
}

TEST_F(SharedTables, NoPlaneWithoutAReadyGpu) {
  TableSetup setup = instance(3, false);
  EXPECT_FALSE(setup.gpuReady);
  EXPECT_TRUE(setup.messages.empty());
  EXPECT_NE(setup.tables.table, nullptr);
  EXPECT_EQ(setup.tables.planes, nullptr);
  EXPECT_EQ(livePinned(), 0);
}

TEST_F(SharedTables, ReusedWhileTheSizeHoldsReplacedWhenItChanges) {
  TableSetup first = instance(2);
  TableSetup second = instance(2);
  EXPECT_EQ(second.tables.planes, first.tables.planes);
  EXPECT_EQ(second.tables.table, first.tables.table);
  EXPECT_EQ(livePinned(), 6);

  const auto* firstPlanes = first.tables.planes.get();
  first = TableSetup();
  second = TableSetup();
  TableSetup third = instance(4);
  EXPECT_NE(third.tables.planes.get(), firstPlanes);
  EXPECT_EQ(livePinned(), 6) << "the replaced set is freed";
  EXPECT_EQ(livePinnedBytes(), 6 * qv::grainTableLength(4) * sizeof(float));
}

TEST_F(SharedTables, TwentyInstancesCreatedAndDestroyedLeaveOneSetAtMost) {
  for (int i = 0; i < 20; ++i) {
    instance(5);
    EXPECT_LE(livePinned(), 6);
    if (i % 3 == 2) destroy();  // some overlap, some not
  }
  EXPECT_EQ(livePinned(), 6);
  while (instances_ > 0) destroy();
  EXPECT_EQ(livePinned(), 0);
  std::lock_guard<std::mutex> lock(qv::gRenderGuard);
  EXPECT_EQ(qv::gRenderSettings.m_table, nullptr);
  for (float* p : qv::gGrainPlanes.plane) EXPECT_EQ(p, nullptr);
}

TEST_F(SharedTables, ARenderKeepsTheTablesItTookUntilItLetsGo) {
  instance(1);
  GrainTables held;
  {
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    held = qv::currentGrainTables();
  }
  instance(2);  // replaces the planes while the render still uploads them
  EXPECT_EQ(livePinned(), 12);
  held.planes->plane(qv::kBlueNegative)[qv::grainTableLength(1) - 1] = 1.0f;  // still valid
  held = GrainTables();
  EXPECT_EQ(livePinned(), 6);
}

}  // namespace
