// Launch geometry: block counts and the grids built from them.
#include <gtest/gtest.h>

#include "gpu/common/geometry.h"

namespace {

TEST(LaunchGeometry, BlockCountsAreTheCeilingAndNeverNegative) {
  struct Case { int size, block, blocks; };
  const Case cases[] = {{0, 32, 0},       {1, 32, 1},        {32, 32, 1},      {33, 32, 2},
                        {3840, 32, 120},  {2160, 32, 68},    {1024, 1024, 1},  {1025, 1024, 2},
                        {-5, 32, 0},      {-70, 32, 0},      {-1025, 1024, 0}};
  for (const Case& c : cases) EXPECT_EQ(qv::blocksFor(c.size, c.block), c.blocks) << c.size << " / " << c.block;
}

TEST(LaunchGeometry, GridsCoverTheImageInTheirBlockShapes) {
  const dim3 pixel = qv::pixelGrid(33, 7), pixelBlock = qv::pixelBlock();
  EXPECT_EQ(pixel.x, 2u);
  EXPECT_EQ(pixel.y, 1u);
  EXPECT_EQ(pixel.z, 1u);
  EXPECT_EQ(pixelBlock.x * pixelBlock.y * pixelBlock.z, 1024u);
  EXPECT_EQ(pixelBlock.x, 32u);

  const dim3 line = qv::lineGrid(3840), lineBlock = qv::lineBlock();
  EXPECT_EQ(line.x, 4u);
  EXPECT_EQ(line.y * line.z, 1u);
  EXPECT_EQ(lineBlock.x, 1024u);

  const dim3 row = qv::rowGrid(1025, 9);
  EXPECT_EQ(row.x, 2u);
  EXPECT_EQ(row.y, 9u);
  EXPECT_EQ(qv::rowBlock().x, 1024u);

  // Empty and negative sizes give empty grids, which launches reject.
  EXPECT_EQ(qv::pixelGrid(0, 64).x, 0u);
  EXPECT_EQ(qv::pixelGrid(64, -3).y, 0u);
  EXPECT_EQ(qv::rowGrid(64, -3).y, 0u);
}

}  // namespace
