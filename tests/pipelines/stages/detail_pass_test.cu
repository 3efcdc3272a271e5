// The detail pass on the cpu back-end: its tables, the row window, the pass
// against a double-precision evaluation of its formulas, the symmetry of its
// two axes, the launches and waits of both schedules (the same image bit for
// bit, also in deferred mode) and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/common/buffers.h"
#include "pipelines/stages/detail_pass.h"
#include "tests/gpu/detail/luma_detail_reference.h"
#include "tests/gpu/device_buffer.h"
#include "tests/pipelines/stages/detail_fixtures.h"

namespace {

using qv::test::productTable;
using qv::test::randomImage;
using qv::stage::AlphaRule;
using qv::stage::AxisTable;
using qv::stage::ColumnBlend;
using qv::stage::DetailPass;
using qv::stage::HostImage;
using qv::stage::PassReport;
using qv::stage::RowKernel;
using qv::stage::RowTexture;
using qv::stage::Schedule;
using qv::test::sameBits;

AxisTable detail(int from, int to, float gain) { return qv::stage::detailTable(from, to, gain, productTable().data()); }

// ---- Tables ----

struct TableCase {
  int n;  // n + 1 samples onto n
  std::vector<int> steps;
  std::vector<float> fractions;
  std::vector<int> products;  // the product-table value of each weight
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << "N = " << c.n; }

class EnlargedAxisTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(EnlargedAxisTable, HasTheStepsFractionsAndWeights) {
  const TableCase& t = GetParam();
  const float gain = 1.6f;
  const AxisTable table = detail(t.n + 1, t.n, gain);
  ASSERT_EQ(table.size(), std::size_t(t.n));
  for (int i = 0; i < t.n; ++i) {
    EXPECT_EQ(table.step[i], t.steps[i]) << i;
    EXPECT_EQ(table.fraction[i], t.fractions[i]) << i;
    EXPECT_EQ(table.weight[i], static_cast<float>(t.products[i]) * (gain * (1.0f / 255.0f))) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(DetailTables, EnlargedAxisTable,
                         ::testing::Values(TableCase{4, {1, 1, 1, 2}, {0.25f, 0.5f, 0.75f, 0.0f}, {47, 64, 48, 0}},
                                           TableCase{5,
                                                     {1, 1, 1, 1, 2},
                                                     {1 / 5.0f, 2 / 5.0f, 3 / 5.0f, 4 / 5.0f, 0.0f},
                                                     {41, 61, 61, 41, 0}}));

// After k entries the base and the accumulator place sample k exactly:
// base x n_dst + remainder = k x n_src, whichever way and whatever the ratio.
TEST(DetailTables, BaseAndAccumulatorPlaceEverySampleExactly) {
  struct Ratio {
    int from, to;
  };
  std::vector<Ratio> ratios;
  for (int n : {3, 4, 5, 1080}) ratios.insert(ratios.end(), {Ratio{n + 1, n}, Ratio{n, n + 1}});
  ratios.insert(ratios.end(), {Ratio{2, 3}, Ratio{1, 2}, Ratio{7, 7}});
  for (const Ratio r : ratios) {
    const AxisTable t = qv::stage::linearTable(r.from, r.to);
    ASSERT_EQ(t.size(), std::size_t(r.to));
    long long base = 0;
    for (int k = 1; k <= r.to; ++k) {
      base += t.step[k - 1];
      const int rem = t.remainder[k - 1];
      ASSERT_EQ(base * r.to + rem, static_cast<long long>(k) * r.from) << r.from << " onto " << r.to << " at " << k;
      ASSERT_TRUE(rem >= 0 && rem < r.to);
      ASSERT_EQ(t.fraction[k - 1], static_cast<float>(rem) / static_cast<float>(r.to));
      ASSERT_EQ(t.weight[k - 1], 0.0f);
    }
  }
  EXPECT_THROW(qv::stage::linearTable(0, 4), std::invalid_argument);
  EXPECT_THROW(detail(4, 0, 1.0f), std::invalid_argument);
}

TEST(DetailTables, RowWindowHoldsItsNeighboursInsideTheSource) {
  struct Case {
    int base, rows;
    qv::stage::RowWindow want;
  };
  const Case cases[] = {
      {3, 8, {2, 3, 4, 5}}, {0, 8, {0, 0, 1, 2}}, {6, 8, {5, 6, 7, 7}}, {7, 8, {7, 7, 7, 7}},
      {0, 2, {0, 0, 1, 1}}, {0, 1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const qv::stage::RowWindow w = qv::stage::rowWindow(c.base, c.rows);
    EXPECT_TRUE(w.row0 == c.want.row0 && w.row1 == c.want.row1 && w.row2 == c.want.row2 && w.row3 == c.want.row3)
        << "base " << c.base << " of " << c.rows << ": " << w.row0 << " " << w.row1 << " " << w.row2 << " " << w.row3;
  }
}

// ---- Running the pass ----

struct Options {
  RowKernel rowKernel = RowKernel::LumaDetail;
  ColumnBlend columnBlend = ColumnBlend::LumaDetail;
  AlphaRule alpha = AlphaRule::Detail;
  Schedule schedule = Schedule::RowSerial;
  int rowsPerLaunch = 0;
  unsigned threads = 0;
  int room = 0;  // GPU rows the caller's page-locked room holds (0: no room, the pass makes its own)
};

struct Result {
  std::vector<float> image;
  PassReport report;
  long long launches = 0;
  long long allocations = 0;  // made by the pass
  // Synchronising calls other than the release of the pass's own buffers
  // (each release runs the device's queue, and is counted as a wait).
  long long synchronisations = 0;
};

// The pass over `source` (sw x sh of c, copied into page-locked memory) into
// a dw x dh destination, with the device's counts of launches and waits
// taken from the pass alone.
Result runPass(const std::vector<float>& source, int sw, int sh, int c, int dw, int dh, const AxisTable& rows,
               const AxisTable& columns, const Options& o = {}) {
  qv::PinnedMemory<float> pinned(source.size());
  std::copy(source.begin(), source.end(), pinned.get());
  Result r;
  r.image.assign(std::size_t(dw) * dh * c, qv::test::kNaN);
  RowTexture texture(sw * c, sh);
  DetailPass pass;
  pass.source = HostImage{pinned.get(), sw, sh, c};
  texture.upload(pass.source);
  pass.destination = HostImage{r.image.data(), dw, dh, c};
  pass.rows = &rows;
  pass.columns = &columns;
  pass.rowKernel = o.rowKernel;
  pass.columnBlend = o.columnBlend;
  pass.alpha = o.alpha;
  pass.schedule = o.schedule;
  pass.rowsPerLaunch = o.rowsPerLaunch;
  pass.threads = o.threads;
  qv::Carving carving;
  const qv::stage::RowStagingParts parts = qv::stage::addRowStaging(carving, std::size_t(o.room), std::size_t(sw) * c);
  const qv::PinnedBlock room(carving);
  if (o.room > 0) pass.staging = qv::stage::rowStaging(room, parts);
  const int kept = o.room > 0 ? 4 : 3;  // the source, array, texture, and the room
  qv::cpu::resetCounters();
  r.report = qv::stage::runDetailPass(pass, texture);
  const qv::cpu::DeviceCounters counters = qv::cpu::counters(0);
  r.launches = counters.launches;
  r.allocations = counters.allocations;
  EXPECT_EQ(qv::cpu::liveAllocations(), kept) << "the pass left buffers of its own";
  r.synchronisations = counters.synchronisations - counters.allocations;
  return r;
}

std::vector<float> transpose(const std::vector<float>& v, int w, int h, int c) {
  std::vector<float> t(v.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < c; ++k) t[(std::size_t(x) * h + y) * c + k] = v[(std::size_t(y) * w + x) * c + k];
  return t;
}

// ---- Against the formulas in double precision ----

// One resampled sample along an axis from the samples s(i) (held at both
// ends): the linear value, the curvature 0.5 ((s1 - s0) + (s2 - s3)) and
// the largest of the four samples.
struct Along {
  double lin, curv, top;
};
template <class S>
Along along(const S& s, int base, int count, double f) {
  auto at = [&](int i) { return s(std::clamp(i, 0, count - 1)); };
  return Along{at(base) + f * (at(base + 1) - at(base)),
               0.5 * ((at(base) - at(base - 1)) + (at(base + 1) - at(base + 2))),
               std::max({at(base - 1), at(base), at(base + 1), at(base + 2)})};
}

// A pixel with the luma detail (lumaDetailAdded) added to each colour
// channel.
void lumaPixel(const Along (&a)[3], double w, double* out) {
  const double L[3] = {a[0].lin, a[1].lin, a[2].lin}, q[3] = {a[0].curv, a[1].curv, a[2].curv};
  const double added = qv::test::lumaDetailAdded(L, q, w, std::max({a[0].top, a[1].top, a[2].top}));
  for (int k = 0; k < 3; ++k) out[k] = a[k].lin + added;
}

// The pass as its formulas say: rows first (row 0 and rows of fraction 0
// copied; the fourth channel of the base row; a base on the last row reads
// it four times), then each row along its columns (pixel 0 copied; beyond
// the row's end the last pixel repeats; the fourth channel with its own
// detail). Bases and fractions as k x n_src / n_dst.
std::vector<double> reference(const std::vector<float>& src, int sw, int sh, int c, int dw, int dh, double gainV,
                              double gainH) {
  const std::vector<unsigned char>& m = productTable();
  auto weightOf = [&](double f, double gain) {
    const int e = static_cast<int>(f * 255.0);
    return m[e * 256 + 255 - e] * gain / 255.0;
  };
  std::vector<double> out(std::size_t(dw) * dh * c);
  for (int y = 0; y < dh; ++y) {
    std::vector<double> row(std::size_t(sw) * c);
    const int base = sh == dh ? y : int(std::int64_t(y) * sh / dh);
    const double f = sh == dh ? 0.0 : double(std::int64_t(y) * sh % dh) / dh;
    for (int x = 0; x < sw; ++x) {
      double* o = &row[std::size_t(x) * c];
      auto column = [&](int k) { return [&, k](int r) { return double(src[(std::size_t(r) * sw + x) * c + k]); }; };
      if (f == 0.0) {
        for (int k = 0; k < c; ++k) o[k] = column(k)(base);
        continue;
      }
      Along a[3];
      for (int k = 0; k < 3; ++k)
        a[k] = base == sh - 1 ? Along{column(k)(base), 0.0, column(k)(base)} : along(column(k), base, sh, f);
      lumaPixel(a, weightOf(f, gainV), o);
      if (c == 4) o[3] = column(3)(base);
    }
    for (int x = 0; x < dw; ++x) {
      const int p = sw == dw ? x : int(std::int64_t(x) * sw / dw);
      const double g = sw == dw ? 0.0 : double(std::int64_t(x) * sw % dw) / dw;
      double* o = &out[(std::size_t(y) * dw + x) * c];
      auto pixel = [&](int k) { return [&, k](int i) { return row[std::size_t(i) * c + k]; }; };
      if (g == 0.0) {
        for (int k = 0; k < c; ++k) o[k] = pixel(k)(p);
        continue;
      }
      Along a[3];
      for (int k = 0; k < 3; ++k) a[k] = along(pixel(k), p, sw, g);
      const double w = weightOf(g, gainH);
      lumaPixel(a, w, o);
      if (c == 4) {
        const Along alpha = along(pixel(3), p, sw, g);
        o[3] = alpha.lin + w * alpha.curv;
      }
    }
  }
  return out;
}

struct ReferenceCase {
  int w, h, c;
  float gainV, gainH;
};
void PrintTo(const ReferenceCase& c, std::ostream* os) {
  *os << c.w << "x" << c.h << " of " << c.c << ", gains " << c.gainV << " / " << c.gainH;
}

class DetailPassReference : public ::testing::TestWithParam<ReferenceCase> {};

// An axis with a gain is enlarged by one sample and brought back; an axis
// without one is not resampled. Both schedules.
TEST_P(DetailPassReference, FollowsTheFormulas) {
  const ReferenceCase& t = GetParam();
  const int sw = t.w + (t.gainH != 0.0f), sh = t.h + (t.gainV != 0.0f);
  const std::vector<float> src = randomImage(sw, sh, t.c, 17);
  const AxisTable rows = t.gainV != 0.0f ? detail(sh, t.h, t.gainV) : AxisTable::identity();
  const AxisTable columns = t.gainH != 0.0f ? detail(sw, t.w, t.gainH) : AxisTable::identity();
  const std::vector<double> want = reference(src, sw, sh, t.c, t.w, t.h, t.gainV, t.gainH);
  for (Schedule schedule : {Schedule::RowSerial, Schedule::Batched}) {
    Options o;
    o.schedule = schedule;
    const Result got = runPass(src, sw, sh, t.c, t.w, t.h, rows, columns, o);
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_NEAR(got.image[i], want[i], 1e-5) << "float " << i << (schedule == Schedule::Batched ? " batched" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(DetailPass, DetailPassReference,
                         ::testing::Values(ReferenceCase{7, 5, 3, 0.7f, 0.0f}, ReferenceCase{7, 5, 4, 0.0f, 0.7f},
                                           ReferenceCase{16, 3, 4, 0.7f, 0.9f}, ReferenceCase{40, 33, 3, 0.7f, 0.9f},
                                           ReferenceCase{1, 4, 4, 0.9f, 0.5f}, ReferenceCase{6, 1, 3, 0.9f, 0.5f}));

// A base on the last row (an axis shrunk from n to n - 1 samples and
// reaching its end, or enlarged from n to n + 1) reads that row four times:
// the row itself, through the colour round trip.
TEST(DetailPass, RowsBasedOnTheLastSourceRowCarryNoDetail) {
  const int w = 5, sh = 4, dh = 5, c = 4;
  const std::vector<float> src = randomImage(w, sh, c, 3);
  const AxisTable rows = detail(sh, dh, 0.9f);  // output row 4 has base 3 at fraction 1/5
  const Result r = runPass(src, w, sh, c, w, dh, rows, AxisTable::identity());
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < c; ++k) {
      const float want = src[(std::size_t(sh - 1) * w + x) * c + k];
      EXPECT_NEAR(r.image[(std::size_t(dh - 1) * w + x) * c + k], want, 4e-7f) << x << " " << k;
    }
}

// ---- The two axes ----

// The host pass along a row and the GPU rows are one formula: the horizontal
// pass on I is the transpose of the vertical pass on the transpose of I.
TEST(DetailPass, HorizontalPassIsTheVerticalPassTransposed) {
  const int n = 16, m = 9, c = 3;  // I: n + 1 wide, m tall
  const std::vector<float> image = randomImage(n + 1, m, c, 23);
  const AxisTable table = detail(n + 1, n, 0.9f);
  const Result across = runPass(image, n + 1, m, c, n, m, AxisTable::identity(), table);
  const Result down = runPass(transpose(image, n + 1, m, c), m, n + 1, c, m, n, table, AxisTable::identity());
  const std::vector<float> back = transpose(down.image, m, n, c);
  for (std::size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(across.image[i], back[i], 1e-5) << i;
  EXPECT_EQ(across.report.launches, 0);
  EXPECT_EQ(down.report.launches, n - 1);
}

// ---- Launches and waits ----

struct ScheduleCase {
  const char* name;
  int sw, sh, dw, dh;
  RowKernel kernel;
  ColumnBlend blend;
  AlphaRule alpha;
  bool linearRows;  // rows by linearTable (fractions 0 among them), else detail
  int gpuRows;      // rows the GPU makes
};
void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class DetailPassSchedules : public ::testing::TestWithParam<ScheduleCase> {};

// Row by row: one launch and one wait a GPU row. Batched, in any grouping,
// with any number of host threads, in eager or deferred execution: the
// same image bit for bit, with the launches and waits it reports.
TEST_P(DetailPassSchedules, GiveTheSameImageWithTheirLaunchesAndWaits) {
  const ScheduleCase& t = GetParam();
  const int c = 4;
  const std::vector<float> src = randomImage(t.sw, t.sh, c, 31);
  const AxisTable rows = t.linearRows ? qv::stage::linearTable(t.sh, t.dh) : detail(t.sh, t.dh, 0.8f);
  const AxisTable columns = detail(t.sw, t.dw, 0.6f);
  Options o;
  o.rowKernel = t.kernel, o.columnBlend = t.blend, o.alpha = t.alpha;
  const Result serial = runPass(src, t.sw, t.sh, c, t.dw, t.dh, rows, columns, o);
  EXPECT_EQ(serial.report.launches, t.gpuRows);
  EXPECT_EQ(serial.report.waits, t.gpuRows);
  EXPECT_EQ(serial.launches, t.gpuRows);
  EXPECT_EQ(serial.synchronisations, t.gpuRows);
  for (const float v : serial.image) ASSERT_FALSE(std::isnan(v));

  // With room of the caller's, a batch holds no more rows than the room
  // does, and the pass allocates nothing.
  struct Batch {
    int rowsPerLaunch;
    unsigned threads;
    bool deferred;
    int room;
  };
  for (const Batch b : {Batch{0, 0, false, 0}, Batch{0, 1, true, 0}, Batch{3, 4, false, 0}, Batch{1, 2, true, 0},
                        Batch{0, 0, false, t.gpuRows}, Batch{0, 3, true, 4}, Batch{3, 0, false, 2}}) {
    SCOPED_TRACE(testing::Message() << "rows a launch " << b.rowsPerLaunch << ", threads " << b.threads
                                    << (b.deferred ? ", deferred" : "") << ", room " << b.room);
    qv::test::ExecutionMode mode(b.deferred);
    o.schedule = Schedule::Batched, o.rowsPerLaunch = b.rowsPerLaunch, o.threads = b.threads, o.room = b.room;
    const Result batched = runPass(src, t.sw, t.sh, c, t.dw, t.dh, rows, columns, o);
    int group = b.rowsPerLaunch > 0 ? b.rowsPerLaunch : t.gpuRows;
    if (b.room > 0) group = std::min(group, b.room);
    const long long groups = t.gpuRows == 0 ? 0 : (t.gpuRows + group - 1) / group;
    if (b.room > 0) EXPECT_EQ(batched.allocations, 0);
    EXPECT_EQ(batched.report.launches, groups);
    EXPECT_EQ(batched.report.waits, groups);
    EXPECT_EQ(batched.launches, batched.report.launches);
    EXPECT_EQ(batched.synchronisations, batched.report.waits);
    for (std::size_t i = 0; i < serial.image.size(); ++i)
      ASSERT_TRUE(sameBits(batched.image[i], serial.image[i])) << "float " << i;

    o.schedule = Schedule::RowSerial;
    const Result deferredSerial = runPass(src, t.sw, t.sh, c, t.dw, t.dh, rows, columns, o);
    if (b.room > 0) EXPECT_EQ(deferredSerial.allocations, 0);
    for (std::size_t i = 0; i < serial.image.size(); ++i)
      ASSERT_TRUE(sameBits(deferredSerial.image[i], serial.image[i])) << "row by row, float " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    DetailPass, DetailPassSchedules,
    ::testing::Values(
        // T_h rows from T_h + 1: every row but row 0 on the GPU.
        ScheduleCase{"Enlarged", 13, 12, 12, 11, RowKernel::LumaDetail, ColumnBlend::LumaDetail, AlphaRule::Detail,
                     false, 10},
        // One output row: nothing launched.
        ScheduleCase{"OneRow", 9, 2, 8, 1, RowKernel::LumaDetail, ColumnBlend::LumaDetail, AlphaRule::Detail, false,
                     0},
        // 2 rows onto 3, period 3: rows 3, 6, 9 have fraction 0 and are copied.
        ScheduleCase{"RatioWithCopiedRows", 7, 8, 10, 12, RowKernel::Linear, ColumnBlend::Linear, AlphaRule::Linear,
                     true, 8},
        ScheduleCase{"ReturnKernel", 7, 13, 6, 12, RowKernel::LinearReturn, ColumnBlend::Linear, AlphaRule::Linear,
                     true, 11}),
    [](const ::testing::TestParamInfo<ScheduleCase>& i) { return std::string(i.param.name); });

// ---- Failures ----

// Each allocation of the texture and the pass failing in turn: the pass
// throws std::bad_alloc and leaves nothing allocated.
TEST(DetailPass, AFailedAllocationThrowsAndLeavesNothing) {
  const int sw = 9, sh = 8, c = 3;
  const std::vector<float> src = randomImage(sw, sh, c, 5);
  const AxisTable rows = detail(sh, sh - 1, 0.8f), columns = detail(sw, sw - 1, 0.8f);
  for (Schedule schedule : {Schedule::RowSerial, Schedule::Batched}) {
    const int allocations = 3;  // source, array, then the row or the jobs and rows in one block
    for (int k = 1; k <= allocations; ++k) {
      Options o;
      o.schedule = schedule;
      qv::cpu::failAllocation(k);
      EXPECT_THROW(runPass(src, sw, sh, c, sw - 1, sh - 1, rows, columns, o), std::bad_alloc) << k;
      qv::cpu::failAllocation(0);
      EXPECT_EQ(qv::cpu::liveAllocations(), 0) << k;
    }
    qv::cpu::failAllocation(allocations + 1);
    EXPECT_NO_THROW(runPass(src, sw, sh, c, sw - 1, sh - 1, rows, columns, Options{}));
    qv::cpu::failAllocation(0);
  }
}

// Tables or images that do not fit each other are refused before anything
// is launched.
TEST(DetailPass, RefusesTablesThatReadPastTheSource) {
  const int w = 6, h = 5, c = 3;
  const std::vector<float> src = randomImage(w, h, c, 9);
  struct Case {
    const char* name;
    AxisTable rows, columns;
    int dw, dh;
  };
  const Case cases[] = {
      {"rows enlarged past the source", qv::stage::linearTable(h, h + 1), AxisTable::identity(), w, h + 2},
      {"columns enlarged past the source", AxisTable::identity(), qv::stage::linearTable(w, w + 1), w + 2, h},
      {"identity rows onto more rows", AxisTable::identity(), AxisTable::identity(), w, h + 1},
      {"identity columns onto more columns", AxisTable::identity(), AxisTable::identity(), w + 1, h},
  };
  for (const Case& t : cases) {
    EXPECT_THROW(runPass(src, w, h, c, t.dw, t.dh, t.rows, t.columns), std::invalid_argument) << t.name;
    EXPECT_EQ(qv::cpu::liveAllocations(), 0) << t.name;
  }
}

}  // namespace
