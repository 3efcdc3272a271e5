// Resize and ResizeTBB through the calling order the pipelines use: IPP
// images from the Lanczos layer, the sizes written into the fields, init,
// resize, delete. Tiling over threads must not change a bit; failures leave
// as exceptions with nothing left allocated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "lanczos/control.h"
#include "lanczos/ipp.h"
#include "pipelines/Resize.h"

namespace {

using qv::lanczos::Site;

// A quiet NaN survives multiplication even by a zero weight, so one padding sample drawn into a
// filter sum turns the output sample into NaN.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An image from ippiMalloc_32f_C3/C4: rows padded to 64 bytes, the padding
// filled with NaN so that a resize that read it would show it.
class Frame {
 public:
  // The allocator writes the row stride in bytes to m_step. A throw here skips the destructor,
  // which is fine because no image exists yet.
  Frame(int width, int height, int channels) : m_width(width), m_height(height), m_channels(channels) {
    m_pixels = channels == 4 ? ippiMalloc_32f_C4(width, height, &m_step) : ippiMalloc_32f_C3(width, height, &m_step);
    if (!m_pixels) throw std::bad_alloc();
    // This covers whole rows, pixels included, so a destination pixel that no tile writes stays
    // NaN. With 33 pixels of 3 channels a row holds 99 floats (396 bytes); padded to 448 bytes it
    // has room for 112, leaving 13 floats of padding.
    std::vector<float> nan(static_cast<std::size_t>(m_step) / sizeof(float) * height, kNaN);
    std::memcpy(m_pixels, nan.data(), nan.size() * sizeof(float));
  }
  ~Frame() { ippiFree(m_pixels); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  Ipp32f* data() const { return m_pixels; }
  int step() const { return m_step; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  int channels() const { return m_channels; }
  // The step counts bytes, so the offset is added to a byte pointer. Widening y first keeps the
  // product out of int.
  float* row(int y) const { return reinterpret_cast<float*>(reinterpret_cast<Ipp8u*>(m_pixels) + static_cast<std::size_t>(y) * m_step); }
  int rowFloats() const { return m_width * m_channels; }

  // Xorshift noise that repeats for a given seed. The + 1 gives seed 0 a nonzero start, as a zero
  // state would stay zero. The upper 24 bits fit a float exactly, so the values are multiples of 1
  // / 2^24 in [0, 1).
  void fillNoise(unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < m_height; ++y)
      for (int i = 0; i < rowFloats(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        row(y)[i] = static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
      }
  }
  // Compares bit patterns, so 0 and -0 differ while equal NaN patterns match. Padding is left out,
  // and both frames must have the same size because only this one's dimensions are used.
  bool sameAs(const Frame& other) const {
    for (int y = 0; y < m_height; ++y)
      if (std::memcmp(row(y), other.row(y), sizeof(float) * rowFloats()) != 0) return false;
    return true;
  }
  bool paddingIsNaN() const {
    for (int y = 0; y < m_height; ++y)
      for (int i = rowFloats(); i < m_step / static_cast<int>(sizeof(float)); ++i)
        if (!std::isnan(row(y)[i])) return false;
    return true;
  }

 private:
  int m_width;
  int m_height;
  int m_channels;
  int m_step = 0;
  Ipp32f* m_pixels = nullptr;
};

// Step 2 of the calling order: the fields that the pipelines write.
void describe(Resize& r, const Frame& src, const Frame& dst) {
  r.m_interpolation = ippLanczos;
  r.m_numLobes = 3;
  r.m_srcWidth = src.width();
  r.m_srcHeight = src.height();
  r.m_dstWidth = dst.width();
  r.m_dstHeight = dst.height();
  r.m_srcSize = {src.width(), src.height()};
  r.m_dstSize = {dst.width(), dst.height()};
  r.m_channels = static_cast<std::uint8_t>(src.channels());
  r.m_srcStep = src.step();
  r.m_dstStep = dst.step();
}

// The reference: the whole destination as one tile on this thread.
void resizeOnOneTile(const Frame& src, Frame& dst) {
  Resize r;
  describe(r, src, dst);
  r.init(src.data(), dst.data());
  EXPECT_EQ(r.resize(src.data(), dst.data()), 0);
}

// Threads and tile sizes must be set before init, which replaces a 0 with a value it derives.
void resizeTBB(const Frame& src, Frame& dst, std::uint32_t threads, std::uint32_t tileWidth = 0,
               std::uint32_t tileHeight = 0) {
  auto r = std::make_unique<ResizeTBB>();
  r->m_numThreads = threads;
  r->m_tileWidth = tileWidth;
  r->m_tileHeight = tileHeight;
  describe(*r, src, dst);
  EXPECT_EQ(r->init(src.data(), dst.data()), 0);
  EXPECT_EQ(r->resize(src.data(), dst.data()), 0);
}

class ResizeTest : public testing::Test {
 protected:
  // Armed faults and call counts live outside the fixture; clearing them on both sides keeps one
  // test's faults from reaching the next.
  void SetUp() override { qv::lanczos::clearFaults(); }
  void TearDown() override { qv::lanczos::clearFaults(); }
};

TEST_F(ResizeTest, SameSizeIsTheIdentityAndNeverReadsRowPadding) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    // A width of 33 leaves padding after each row for both channel counts.
    Frame src(33, 17, channels);
    src.fillNoise(1);
    Frame dst(33, 17, channels);
    resizeTBB(src, dst, 0);
    for (int y = 0; y < 17; ++y)
      for (int i = 0; i < src.rowFloats(); ++i) ASSERT_NEAR(dst.row(y)[i], src.row(y)[i], 1e-6) << y << ", " << i;
    EXPECT_TRUE(dst.paddingIsNaN());
  }
}

TEST_F(ResizeTest, TilingOverThreadsChangesNoBit) {
  struct Case {
    // One reduction to about a third, then enlargements by a single pixel, where the sampling
    // position shifts slightly from each column and row to the next.
    int sw, sh, dw, dh, channels;
  } const cases[] = {{1001, 617, 333, 211, 4}, {640, 360, 641, 361, 4}, {640, 360, 641, 361, 3}};
  struct Tiles {
    std::uint32_t width, height;
  } const tilings[] = {{0, 0}, {7, 5}, {1, 13}, {64, 1}};
  // {0, 0} lets init choose; the others give tiles that do not divide the image evenly, or that
  // are one pixel wide or high.
  for (const Case& c : cases) {
    Frame src(c.sw, c.sh, c.channels);
    src.fillNoise(static_cast<unsigned>(c.dw));
    Frame reference(c.dw, c.dh, c.channels);
    resizeOnOneTile(src, reference);
    for (std::uint32_t threads : {0u, 1u, 2u, 8u}) {
      for (const Tiles& t : tilings) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " C" << c.channels
                                        << ", " << threads << " threads, tiles " << t.width << "x" << t.height);
        Frame dst(c.dw, c.dh, c.channels);
        // Counted once dst exists, so a difference can only come from the ResizeTBB object.
        const long long blocks = qv::lanczos::liveBlocks();
        resizeTBB(src, dst, threads, t.width, t.height);
        EXPECT_TRUE(dst.sameAs(reference));
        EXPECT_TRUE(dst.paddingIsNaN());
        EXPECT_EQ(qv::lanczos::liveBlocks(), blocks);  // the pool gave back its blocks
      }
    }
  }
}

TEST_F(ResizeTest, InitDerivesThreadsAndTilesOnceAndRebuildsTheSpecification) {
  Frame src(90, 50, 4);
  src.fillNoise(3);
  Frame first(31, 20, 4);
  Frame second(120, 77, 4);
  ResizeTBB r;
  describe(r, src, first);
  r.init(src.data(), first.data());
  const auto arena = static_cast<std::uint32_t>(tbb::this_task_arena::max_concurrency());
  EXPECT_EQ(r.m_numThreads, arena);
  // The width is divided by the thread count and rounded up: with 8 threads, (31 + 7) / 8 = 4
  // columns and (20 + 7) / 8 = 3 rows.
  EXPECT_EQ(r.m_tileWidth, (31 + arena - 1) / arena);
  EXPECT_EQ(r.m_tileHeight, (20 + arena - 1) / arena);
  r.resize(src.data(), first.data());

  // New sizes: the specification follows them; threads and tiles stay.
  const long long blocks = qv::lanczos::liveBlocks();
  // With 8 threads this stays 4; deriving it again for 120 columns would give 15.
  const std::uint32_t tileWidth = r.m_tileWidth;
  describe(r, src, second);
  r.init(src.data(), second.data());
  EXPECT_EQ(qv::lanczos::liveBlocks(), blocks);  // the old specification was freed
  EXPECT_EQ(r.m_numThreads, arena);
  EXPECT_EQ(r.m_tileWidth, tileWidth);
  r.resize(src.data(), second.data());

  Frame expected(120, 77, 4);
  resizeOnOneTile(src, expected);
  EXPECT_TRUE(second.sameAs(expected));
}

TEST_F(ResizeTest, AnEmptyDestinationRunsNoTile) {
  Frame src(40, 30, 4);
  src.fillNoise(4);
  const struct {
    int width, height;
  } sizes[] = {{0, 10}, {10, 0}, {0, 0}};
  for (const auto& size : sizes) {
    for (std::uint32_t threads : {0u, 1u, 8u}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", " << threads << " threads");
      qv::lanczos::clearFaults();
      ResizeTBB r;
      r.m_numThreads = threads;
      // The source doubles as the destination pointer, since no tile should write through it; only
      // the destination sizes are then overridden.
      describe(r, src, src);
      r.m_dstWidth = size.width;
      r.m_dstHeight = size.height;
      r.m_dstSize = {size.width, size.height};
      EXPECT_EQ(r.init(src.data(), src.data()), 0);
      EXPECT_EQ(r.resize(src.data(), src.data()), 0);
      EXPECT_EQ(qv::lanczos::calls(Site::PoolBlock), 0);  // no tile asked its pool for a buffer
      EXPECT_EQ(qv::lanczos::calls(Site::Malloc), 1);     // the specification only
    }
  }
}

// ---- failures ---------------------------------------------------------------

TEST_F(ResizeTest, APoolThatCannotBeCreatedThrowsAndLeavesNothing) {
  const long long before = qv::lanczos::liveBlocks();
  // Only the first pool request fails, which is why the construction at the end of the test
  // succeeds.
  qv::lanczos::failAt(Site::PoolCreate, 1);
  try {
    auto r = std::make_unique<ResizeTBB>();
    FAIL() << "constructed without a pool";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Can't create pool");
  }
  EXPECT_EQ(qv::lanczos::liveBlocks(), before);
  // The pool is requested before any layer memory, so a failed constructor has nothing to free.
  EXPECT_EQ(qv::lanczos::calls(Site::Malloc), 0);
  EXPECT_NO_THROW(ResizeTBB());  // the next object gets its pool
}

TEST_F(ResizeTest, TilesWithoutAPoolBufferUseTheirOwnAndChangeNoBit) {
  Frame src(300, 170, 4);
  src.fillNoise(5);
  Frame reference(211, 333, 4);
  resizeOnOneTile(src, reference);
  const long long before = qv::lanczos::liveBlocks();
  for (std::uint32_t threads : {1u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    qv::lanczos::clearFaults();
    // A count of -1 keeps every request from the first onward failing, so no tile gets a pool
    // buffer.
    qv::lanczos::failAt(Site::PoolBlock, 1, -1);
    Frame dst(211, 333, 4);
    resizeTBB(src, dst, threads, 16, 16);
    EXPECT_TRUE(dst.sameAs(reference));
    // The image, the IppiResizeSpec_32f, then one buffer of its own per tile.
    // How far TBB divides the area depends on the processors it has (some
    // 60 tiles on one, 130 on two, over 200 on eight): many tiles either way.
    EXPECT_GT(qv::lanczos::calls(Site::Malloc), 2 + 32);
    EXPECT_EQ(qv::lanczos::liveBlocks(), before + 1);  // dst only: every tile's buffer was returned
  }
}

TEST_F(ResizeTest, FailedAllocationsLeaveAsBadAllocWithNothingLeft) {
  Frame src(120, 90, 4);
  src.fillNoise(6);
  Frame dst(77, 301, 4);
  const long long before = qv::lanczos::liveBlocks();
  // Allocations are numbered from clearFaults, after both images exist: 1 is the specification, 2
  // the first tile buffer. Starting at 5 lets three tile buffers succeed before one fails.
  struct Case {
    const char* name;
    long long poolFirst;    // first failing pool block (0: none)
    long long mallocFirst;  // first failing layer allocation
    long long mallocCount;
  } const cases[] = {
      {"the specification", 0, 1, 1},
      {"every tile's own buffer", 1, 2, -1},
      {"one tile's own buffer among many", 1, 5, 1},
  };
  for (const Case& c : cases) {
    for (std::uint32_t threads : {1u, 8u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
      qv::lanczos::clearFaults();
      if (c.poolFirst) qv::lanczos::failAt(Site::PoolBlock, c.poolFirst, -1);
      qv::lanczos::failAt(Site::Malloc, c.mallocFirst, c.mallocCount);
      auto r = std::make_unique<ResizeTBB>();
      r->m_numThreads = threads;
      // Small tiles over 77 x 301 pixels make enough buffer requests for the fifth allocation to
      // be reached.
      r->m_tileWidth = 8;
      r->m_tileHeight = 8;
      describe(*r, src, dst);
      // The specification fails inside init, the tile buffers inside resize; TBB carries an
      // exception from a worker thread back to the caller.
      EXPECT_THROW(
          {
            r->init(src.data(), dst.data());
            r->resize(src.data(), dst.data());
          },
          std::bad_alloc);
      // The object still owns its pool and any specification after the throw, so it must go before
      // the blocks are counted.
      r.reset();
      EXPECT_EQ(qv::lanczos::liveBlocks(), before);
    }
  }
}

TEST_F(ResizeTest, StepsTheLayerRejectsAreReportedNotIgnored) {
  Frame src(64, 32, 4);
  src.fillNoise(7);
  Frame dst(32, 16, 4);
  ResizeTBB r;
  describe(r, src, dst);
  // A full row needs 64 pixels x 4 channels x 4 bytes = 1024 bytes.
  r.m_srcStep = 64;  // shorter than a row of the source region
  r.init(src.data(), dst.data());
  EXPECT_THROW(r.resize(src.data(), dst.data()), std::runtime_error);
}

}  // namespace
