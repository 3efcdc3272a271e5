// qv::parallelSpans and qv::parallelTiles cover the range once, in pieces no
// larger than the grain, and never run on more threads than the cap allows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel/parallel.h"

namespace {

// The sizes leave uneven remainders on purpose: 211 rows at grain 27 make seven full steps and 22
// rows over, and 333 columns at 42 make seven and 39 over. The last case has a row grain of 200
// for 97 rows, larger than the range itself.
TEST(ParallelTiles, CoversTheAreaOnceInTilesWithinTheGrain) {
  struct Case {
    unsigned rows, rowGrain, columns, columnGrain;
  } const cases[] = {{211, 27, 333, 42}, {7, 1, 5, 1}, {1, 1, 1000, 64}, {97, 200, 13, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
    // One counter for each cell, atomic because tiles may run on several threads at once. The cast
    // widens the product before it is formed.
    std::vector<std::atomic<int>> hits(static_cast<std::size_t>(c.rows) * c.columns);
    std::atomic<bool> oversized{false};
    qv::parallelTiles(8, c.rows, c.rowGrain, c.columns, c.columnGrain, [&](const qv::TileRange& r) {
      if (r.rows().size() > c.rowGrain || r.cols().size() > c.columnGrain) oversized = true;
      for (unsigned y = r.rows().begin(); y < r.rows().end(); ++y)
        for (unsigned x = r.cols().begin(); x < r.cols().end(); ++x) ++hits[static_cast<std::size_t>(y) * c.columns + x];
    });
    EXPECT_FALSE(oversized);
    // Exactly 1 rules out both faults: 0 is a gap, 2 an overlap between tiles.
    for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
  }
  // An empty side in either direction leaves no cells, so the body must not be called even once.
  bool ran = false;
  qv::parallelTiles(4, 0, 1, 10, 1, [&](const qv::TileRange&) { ran = true; });
  qv::parallelTiles(4, 10, 1, 0, 1, [&](const qv::TileRange&) { ran = true; });
  EXPECT_FALSE(ran);
}

TEST(ParallelSpans, CoversTheRangeOnce) {
  struct Case {
    // A count of 0 must touch nothing, and a grain of 0 must still cover all 4099 items.
    unsigned count, grain;
  } const cases[] = {{0, 4}, {1, 1}, {1000, 64}, {97, 200}, {4099, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " by " << c.grain);
    std::vector<std::atomic<int>> hits(c.count);
    qv::parallelSpans(8, c.count, c.grain, [&](const qv::SpanRange& r) {
      for (unsigned i = r.begin(); i < r.end(); ++i) ++hits[i];
    });
    for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
  }
}

TEST(ParallelTiles, RunsOnNoMoreThreadsThanTheCap) {
  for (unsigned cap : {1u, 2u, 3u}) {
    SCOPED_TRACE(cap);
    std::mutex lock;
    std::set<std::thread::id> threads;
    // Slow tiles, so that every thread allowed in has time to join.
    qv::parallelTiles(cap, 64, 1, 1, 1, [&](const qv::TileRange&) {
      {
        // The guard's scope ends before the sleep. Held through it, the lock would make the tiles
        // wait for one another.
        std::lock_guard<std::mutex> guard(lock);
        threads.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_LE(threads.size(), cap);
    // With a cap of 1 the set holds at most one id, so finding the caller's there shows that every
    // tile ran on the calling thread.
    if (cap == 1) EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
  }
}

TEST(ParallelTiles, AnExceptionFromATileLeavesTheCall) {
  // A row grain of 1 gives each row its own tile, so one tile begins at 57. Its exception must
  // reach the caller with its type intact, whichever thread ran it.
  EXPECT_THROW(qv::parallelTiles(4, 100, 1, 1, 1,
                                 [](const qv::TileRange& r) {
                                   if (r.rows().begin() == 57) throw std::runtime_error("tile 57");
                                 }),
               std::runtime_error);
}

}  // namespace
