// The detail of a frame at its own size (gpu_detail_pass) on the cpu
// back-end: against a host evaluation of the enlarging and the return pass
// written from their rules (accumulator tables, the counted row window, the
// difference row, the three alpha rules), the enlarged image's last row and
// last column read back from the texture, short frames, the weight at half a
// sample, the launches of both schedules, its one array and one texture, and
// deferred against eager execution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <utility>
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
using qv::stage::FrameDetail;
using qv::stage::HostImage;
using qv::stage::PassReport;
using qv::stage::Schedule;

// ---- The host evaluation ----

struct Table {
  std::vector<int> step;
  std::vector<float> fraction, weight;
};

// n_src samples onto n_dst with the integer accumulator; weights from the
// product table when `gain` is given.
Table table(int nSrc, int nDst, float gain, bool weighted) {
  Table t;
  int acc = 0;
  for (int k = 0; k < nDst; ++k) {
    const int v = nSrc + acc;
    t.step.push_back(v / nDst);
    acc = v % nDst;
    const float f = float(acc) / float(nDst);
    t.fraction.push_back(f);
    const int q = int(f * 255.0);
    t.weight.push_back(weighted ? float(productTable()[q * 256 + (255 - q)]) * (gain * (1.0f / 255.0f)) : 0.0f);
  }
  return t;
}
Table single() { return Table{{1}, {0.0f}, {0.0f}}; }
int stepOf(const Table& t, int k) { return k < int(t.step.size()) ? t.step[k] : t.step[0]; }

// The four-row window counted down the source: rows a, b, c, d and m rows
// left below; a frame of fewer than three rows reads its last row instead.
struct Window {
  int a, b, c, d, m;
  explicit Window(int b0, int rows) : b(b0) {
    if (b == 0) a = 0, c = 1, d = 2;
    else a = b - 1, c = b + 1, d = b + 2;
    m = (rows - 2) - b;
  }
  void advance(int s) {
    if (s <= 0) return;
    const int b2 = b + s, a2 = a == b ? b2 - 1 : a + s;
    m -= s;
    if (m > 0) a = a2, c += s, d += s;
    else if (m == 0) a = a2, c += s, d = c;
    else if (m == -1) a = a2 + s, c = b2, d = b2;
    else a = c = d = a2;
    b = m < -1 ? a2 : b2;
  }
};

// The detail formula of channels 0 to 2 from the samples A, B, C, D of each
// (the term itself as lumaDetailAdded gives it).
void detailFormula(const float (&A)[3], const float (&B)[3], const float (&C)[3], const float (&D)[3], float f,
                   float wt, float* out) {
  double L[3], S[3], top = 0.0;
  for (int i = 0; i < 3; ++i) {
    L[i] = B[i] + f * (C[i] - B[i]);
    S[i] = (B[i] + C[i] - A[i] - D[i]) / 2;
    top = std::max({top, double(A[i]), double(B[i]), double(C[i]), double(D[i])});
  }
  const double added = qv::test::lumaDetailAdded(L, S, wt, top);
  for (int i = 0; i < 3; ++i) out[i] = float(L[i] + added);
}

// From `in` (w pixels) into `out` (w + 1): the difference row's zeros
// beyond both ends make the samples there the end pixels.
void enlargeRow(const float* in, int w, int c, const Table& t, float* out) {
  auto at = [&](int pixel, int ch) { return in[std::clamp(pixel, 0, w - 1) * c + ch]; };
  std::copy(in, in + c, out);
  int p = 0;
  for (int j = 1; j <= w; ++j) {
    p += t.step[j - 1];
    const float f = t.fraction[j - 1], wt = t.weight[j - 1];
    float A[3], B[3], C[3], D[3];
    for (int ch = 0; ch < 3; ++ch) A[ch] = at(p - 1, ch), B[ch] = at(p, ch), C[ch] = at(p + 1, ch), D[ch] = at(p + 2, ch);
    detailFormula(A, B, C, D, f, wt, out + std::size_t(j) * c);
    if (c == 4) {
      const float a = at(p - 1, 3), b = at(p, 3), cc = at(p + 1, 3), d = at(p + 2, 3);
      out[std::size_t(j) * c + 3] = b + f * (cc - b) + wt * (b + cc - a - d) / 2;
    }
  }
}

void returnRow(const float* in, int wOut, int wIn, int c, const Table& t, float* out) {
  std::vector<float> D2(std::size_t(wIn + 13) * c, 0.0f);
  for (int x = c; x < wIn * c; ++x) D2[x] = in[x] - in[x - c];
  std::copy(in, in + c, out);
  int p = 0;
  for (int j = 1; j < wOut; ++j) {
    p += t.step[j - 1];
    for (int ch = 0; ch < c; ++ch) out[std::size_t(j) * c + ch] = in[p * c + ch] + t.fraction[j - 1] * D2[p * c + ch + c];
  }
}

float texel(const std::vector<float>& img, std::size_t stride, int x, int y) { return img[y * stride + x]; }

// The enlarging pass as written: W' x H' pixels (one more along each axis
// with a gain).
std::vector<float> enlarge(const std::vector<float>& frame, int w, int h, int c, float gV, float gH) {
  const int W = gH != 0.0f ? w + 1 : w, H = gV != 0.0f ? h + 1 : h;
  const std::size_t rowIn = std::size_t(w) * c, rowOut = std::size_t(W) * c;
  std::vector<float> enlarged(rowOut * H), row(rowOut);
  const Table rows = gV != 0.0f ? table(h, h + 1, gV, true) : single();
  const Table cols = gH != 0.0f ? table(w, w + 1, gH, true) : Table{};
  auto horizontal = [&](const float* in, float* out) {
    if (gH == 0.0f) std::copy(in, in + rowIn, out);
    else enlargeRow(in, w, c, cols, out);
  };
  horizontal(frame.data(), enlarged.data());
  Window win(rows.step[0], h);
  for (int k = 1; k < H; ++k) {
    const int last = h - 1;  // a short frame reads its last row in place of the rows it lacks
    const int a = std::min(win.a, last), b = std::min(win.b, last), cc = std::min(win.c, last), d = std::min(win.d, last);
    if (gV == 0.0f || rows.fraction[k - 1] == 0.0f) {
      std::copy(frame.begin() + std::size_t(b) * rowIn, frame.begin() + std::size_t(b + 1) * rowIn, row.begin());
    } else {
      for (int i = 0; i < w; ++i) {
        const int x = i * c;
        float A[3], B[3], C[3], D[3];
        for (int ch = 0; ch < 3; ++ch) {
          A[ch] = texel(frame, rowIn, x + ch, a), B[ch] = texel(frame, rowIn, x + ch, b);
          C[ch] = texel(frame, rowIn, x + ch, cc), D[ch] = texel(frame, rowIn, x + ch, d);
        }
        detailFormula(A, B, C, D, rows.fraction[k - 1], rows.weight[k - 1], &row[x]);
        if (c == 4) row[x + 3] = texel(frame, rowIn, x + 3, b);
      }
    }
    horizontal(row.data(), enlarged.data() + std::size_t(k) * rowOut);
    win.advance(stepOf(rows, k));
  }
  return enlarged;
}

// The frame's detail, the enlarging pass and the return pass, as written.
std::vector<float> reference(const std::vector<float>& frame, int w, int h, int c, float gV, float gH) {
  const int W = gH != 0.0f ? w + 1 : w, H = gV != 0.0f ? h + 1 : h;
  const std::size_t rowIn = std::size_t(w) * c, rowOut = std::size_t(W) * c;
  const std::vector<float> enlarged = enlarge(frame, w, h, c, gV, gH);
  std::vector<float> row(rowOut);
  std::vector<float> out(frame.size());
  const Table back = gV != 0.0f ? table(h + 1, h, 0.0f, false) : single();
  const Table backCols = gH != 0.0f ? table(w + 1, w, 0.0f, false) : Table{};
  auto horizontalBack = [&](const float* in, float* o) {
    if (gH == 0.0f) std::copy(in, in + rowIn, o);
    else returnRow(in, w, W, c, backCols, o);
  };
  horizontalBack(enlarged.data(), out.data());
  int b = back.step[0], cRow = b + 1, m = (H - 2) - b;
  for (int k = 1; k < h; ++k) {
    if (gV == 0.0f || back.fraction[k - 1] == 0.0f) {
      std::copy(enlarged.begin() + std::size_t(b) * rowOut, enlarged.begin() + std::size_t(b + 1) * rowOut, row.begin());
    } else {
      for (std::size_t i = 0; i < rowOut; ++i) {
        const float u = texel(enlarged, rowOut, int(i), b), v = texel(enlarged, rowOut, int(i), cRow);
        row[i] = v - u == 0.0f ? u : u + (v - u) * back.fraction[k - 1];
      }
    }
    horizontalBack(row.data(), out.data() + std::size_t(k) * rowIn);
    const int s = stepOf(back, k);
    if (s > 0) {
      b += s, m -= s;
      if (m >= 0) cRow += s;
      else if (m == -1) cRow = b;
    }
  }
  return out;
}

// ---- Running the pass ----

struct Rendered {
  std::vector<float> image;
  PassReport report;
  qv::cpu::DeviceCounters counters;
};

// The pass over `frame` in page-locked memory; `texture` optional.
Rendered runFrame(const std::vector<float>& frame, int w, int h, int c, float gV, float gH,
             Schedule schedule = Schedule::Batched, qv::stage::RowTexture* texture = nullptr) {
  qv::PinnedMemory<float> pinned(frame.size());
  std::copy(frame.begin(), frame.end(), pinned.get());
  FrameDetail d;
  d.frame = HostImage{pinned.get(), w, h, c};
  d.verticalGain = gV;
  d.horizontalGain = gH;
  d.productTable = productTable().data();
  d.schedule = schedule;
  Rendered r;
  qv::cpu::resetCounters();
  r.report = texture ? qv::stage::gpu_detail_pass(d, *texture) : qv::stage::gpu_detail_pass(d);
  r.counters = qv::cpu::counters(0);
  r.image.assign(pinned.get(), pinned.get() + frame.size());
  return r;
}

struct Case {
  int w, h, c;
  float gV, gH;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.w << "x" << c.h << "x" << c.c << " gains " << c.gV << ", " << c.gH;
}

class FrameDetailReference : public ::testing::TestWithParam<Case> {};

TEST_P(FrameDetailReference, FollowsTheRulesOfBothPasses) {
  const Case& k = GetParam();
  const std::vector<float> frame = randomImage(k.w, k.h, k.c, unsigned(k.w * 100 + k.h * 10 + k.c));
  const std::vector<float> want = reference(frame, k.w, k.h, k.c, k.gV, k.gH);
  for (Schedule s : {Schedule::RowSerial, Schedule::Batched}) {
    const Rendered r = runFrame(frame, k.w, k.h, k.c, k.gV, k.gH, s);
    double worst = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(double(r.image[i]) - want[i]));
    EXPECT_LE(worst, 1e-5) << (s == Schedule::RowSerial ? "row by row" : "batched");
    // Row 0 gets only the columns and column 0 only the rows: pixel (0, 0) is the frame's.
    for (int ch = 0; ch < k.c; ++ch) EXPECT_TRUE(qv::test::sameBits(r.image[ch], frame[ch])) << ch;
  }
}

std::vector<Case> referenceCases() {
  std::vector<Case> cases;
  for (const auto& size : {std::pair{7, 5}, std::pair{16, 3}, std::pair{40, 33}})
    for (int c : {3, 4})
      for (const auto& g : {std::pair{0.7f, 0.0f}, std::pair{0.0f, 0.7f}, std::pair{0.7f, 0.9f}})
        cases.push_back(Case{size.first, size.second, c, g.first, g.second});
  // Frames of one and two rows or columns.
  for (const Case& c : {Case{1, 1, 4, 0.7f, 0.9f}, Case{5, 1, 3, 0.7f, 0.9f}, Case{5, 2, 4, 0.7f, 0.9f},
                        Case{1, 6, 3, 0.7f, 0.9f}, Case{2, 4, 4, 0.0f, 0.9f}})
    cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(GpuDetailPass, FrameDetailReference, ::testing::ValuesIn(referenceCases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           const Case& c = i.param;
                           return std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.c) + "_v" +
                                  std::to_string(int(c.gV * 10)) + "_h" + std::to_string(int(c.gH * 10));
                         });

// The texture's array as the kernels read it: `floats` x `rows` elements.
__global__ void readTexels(cudaTextureObject_t texture, int floats, int rows, float* out) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x, y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x < floats && y < rows) out[std::size_t(y) * floats + x] = tex2D<float>(texture, x + 0.5f, y + 0.5f);
}

std::vector<float> readBack(const qv::stage::RowTexture& texture, int floats, int rows) {
  qv::test::DeviceBuffer out(std::size_t(floats) * rows);
  const dim3 block(32, 8), grid((floats + 31) / 32, (rows + 7) / 8);
  EXPECT_EQ(qv::launch(readTexels, grid, block, texture.get(), floats, rows, out.get()), cudaSuccess);
  return out.read();
}

// The return pass reads the enlarged image from the texture, which keeps it
// after the call. Its edges differ: the last enlarged row stands on the
// frame's last row alone (its window is that row four times), so it is that
// row with no vertical detail; the last enlarged column repeats the frame's
// last column with the detail of the curvature (B - A) / 2 towards its left
// neighbour, one luma term on R, G and B alike, and alpha's own term.
TEST(GpuDetailPass, LastEnlargedRowCarriesNoDetailAndLastColumnDoes) {
  const Case cases[] = {{7, 5, 3, 0.7f, 0.9f}, {7, 5, 4, 0.7f, 0.9f}, {16, 3, 4, 0.7f, 0.9f},
                        {40, 33, 3, 0.7f, 0.9f}, {7, 5, 4, 0.7f, 0.0f}, {7, 5, 3, 0.0f, 0.9f}};
  for (const Case& k : cases)
    for (Schedule s : {Schedule::RowSerial, Schedule::Batched}) {
      SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << "x" << k.c << " gains " << k.gV << ", " << k.gH
                                      << (s == Schedule::Batched ? ", batched" : ""));
      const int w = k.w, h = k.h, c = k.c;
      const int W = k.gH != 0.0f ? w + 1 : w, H = k.gV != 0.0f ? h + 1 : h;
      const std::vector<float> frame = randomImage(w, h, c, unsigned(w * 7 + h));
      qv::PinnedMemory<float> unused(1);
      qv::stage::RowTexture texture = qv::stage::frameDetailTexture(HostImage{unused.get(), w, h, c});
      runFrame(frame, w, h, c, k.gV, k.gH, s, &texture);
      const std::vector<float> texels = readBack(texture, texture.floats(), texture.rows());
      auto enlarged = [&](int x, int y, int ch) { return texels[std::size_t(y) * texture.floats() + x * c + ch]; };
      auto source = [&](int x, int y, int ch) { return frame[(std::size_t(y) * w + x) * c + ch]; };

      // The whole enlarged image is the enlarging pass as written.
      const std::vector<float> want = enlarge(frame, w, h, c, k.gV, k.gH);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          for (int ch = 0; ch < c; ++ch)
            ASSERT_NEAR(enlarged(x, y, ch), want[(std::size_t(y) * W + x) * c + ch], 1e-5) << x << "," << y;

      // The last row: the frame's last row, enlarged along its columns only.
      if (k.gV != 0.0f) {
        std::vector<float> lastRow(std::size_t(W) * c);
        const Table cols = k.gH != 0.0f ? table(w, w + 1, k.gH, true) : Table{};
        if (k.gH != 0.0f) enlargeRow(frame.data() + std::size_t(h - 1) * w * c, w, c, cols, lastRow.data());
        else std::copy(frame.end() - std::ptrdiff_t(w) * c, frame.end(), lastRow.begin());
        for (int x = 0; x < W; ++x)
          for (int ch = 0; ch < c; ++ch) EXPECT_NEAR(enlarged(x, h, ch), lastRow[std::size_t(x) * c + ch], 1e-6) << x;
      }

      // The last column of the rows that stand on a frame row alone (row 0,
      // the last row; every row without a vertical gain): the frame's last
      // pixel B plus the luma detail of L = B and S = (B - A) / 2.
      if (k.gH != 0.0f) {
        const Table cols = table(w, w + 1, k.gH, true);
        const double wt = cols.weight[w - 1];
        ASSERT_GT(wt, 0.0);
        std::vector<std::pair<int, int>> rows = {{0, 0}};  // enlarged row, frame row
        if (k.gV != 0.0f) rows.push_back({h, h - 1});
        else
          for (int y = 1; y < h; ++y) rows.push_back({y, y});
        for (const auto& [y, fy] : rows) {
          double L[3], S[3], top = 0.0;
          for (int ch = 0; ch < 3; ++ch) {
            const double B = source(w - 1, fy, ch), A = source(w - 2, fy, ch);
            L[ch] = B, S[ch] = (B - A) / 2, top = std::max({top, A, B});
          }
          const double added = qv::test::lumaDetailAdded(L, S, wt, top);
          EXPECT_GT(std::abs(added), 1e-4) << "row " << y << ": a frame whose detail shows";
          for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(enlarged(w, y, ch), source(w - 1, fy, ch) + added, 2e-6) << "row " << y << " ch " << ch;
          if (c == 4) {
            const double B = source(w - 1, fy, 3), A = source(w - 2, fy, 3);
            EXPECT_NEAR(enlarged(w, y, 3), B + wt * (B - A) / 2, 2e-6) << "row " << y << " alpha";
          }
        }
      }
    }
}

TEST(GpuDetailPass, UniformFramePassesUnchanged) {
  for (int c : {3, 4}) {
    std::vector<float> frame(std::size_t(9) * 6 * c);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0.2f + 0.3f * float(i % std::size_t(c));
    const Rendered r = runFrame(frame, 9, 6, c, 0.7f, 0.9f);
    for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_NEAR(r.image[i], frame[i], 1e-6) << i;
  }
}

// The texture is larger than a short frame: its rows past the frame must
// never be read. Filled with NaN beforehand, they would reach the output.
TEST(GpuDetailPass, ShortFramesReadOnlyTheRowsWritten) {
  const Case cases[] = {{1, 1, 4, 0.7f, 0.0f}, {5, 1, 3, 0.7f, 0.9f}, {5, 2, 4, 0.7f, 0.0f}, {5, 2, 3, 0.7f, 0.9f}};
  for (const Case& k : cases) {
    for (Schedule s : {Schedule::RowSerial, Schedule::Batched}) {
      const std::vector<float> frame = randomImage(k.w, k.h, k.c, 7u);
      std::vector<float> poison(std::size_t(k.w + 1) * (k.h + 1) * k.c, std::numeric_limits<float>::quiet_NaN());
      qv::PinnedMemory<float> pinnedPoison(poison.size());
      std::copy(poison.begin(), poison.end(), pinnedPoison.get());
      qv::stage::RowTexture texture = qv::stage::frameDetailTexture(HostImage{pinnedPoison.get(), k.w, k.h, k.c});
      texture.upload(HostImage{pinnedPoison.get(), k.w + 1, k.h + 1, k.c});
      const Rendered r = runFrame(frame, k.w, k.h, k.c, k.gV, k.gH, s, &texture);
      for (float v : r.image) ASSERT_TRUE(std::isfinite(v)) << k.w << "x" << k.h;
      const std::vector<float> want = reference(frame, k.w, k.h, k.c, k.gV, k.gH);
      for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(r.image[i], want[i], 1e-5) << k.w << "x" << k.h;
    }
  }
}

TEST(GpuDetailPass, HalfASampleWeighsSixtyFourTimesTheGain) {
  const float gain = 0.7f;
  const qv::stage::AxisTable t = qv::stage::detailTable(1, 2, gain, productTable().data());
  ASSERT_EQ(t.fraction[0], 0.5f);
  EXPECT_EQ(productTable()[127 * 256 + 128], 64);
  EXPECT_EQ(t.weight[0], 64.0f * (gain * (1.0f / 255.0f)));
  EXPECT_EQ(t.weight[1], 0.0f);  // fraction 0
}

// Row by row: one launch and one wait a GPU row of each half (H' - 1 and
// h - 1 at most), and the first wait; batched: one launch a half, the same
// image bit for bit. One array and one texture either way, none left.
TEST(GpuDetailPass, SchedulesLaunchAsDesignedWithOneArrayAndOneTexture) {
  struct Gains {
    float gV, gH;
    int launchesRowSerial;
  };
  const int w = 12, h = 9;
  for (const Gains g : {Gains{0.7f, 0.9f, h + (h - 1)}, Gains{0.0f, 0.9f, 0}, Gains{0.7f, 0.0f, h + (h - 1)}}) {
    const std::vector<float> frame = randomImage(w, h, 4, 3u);
    const int live = qv::cpu::liveAllocations();
    const Rendered serial = runFrame(frame, w, h, 4, g.gV, g.gH, Schedule::RowSerial);
    const Rendered batched = runFrame(frame, w, h, 4, g.gV, g.gH, Schedule::Batched);
    EXPECT_EQ(qv::cpu::liveAllocations(), live);
    EXPECT_EQ(serial.report.launches, g.launchesRowSerial);
    EXPECT_EQ(serial.counters.launches, serial.report.launches);
    EXPECT_EQ(serial.report.waits, g.launchesRowSerial + 1);
    EXPECT_EQ(batched.report.launches, g.gV != 0.0f ? 2 : 0);
    EXPECT_EQ(batched.report.waits, batched.report.launches + 1);
    for (const Rendered* r : {&serial, &batched}) {
      EXPECT_EQ(r->counters.arraysMade, 1);
      EXPECT_EQ(r->counters.texturesMade, 1);
    }
    ASSERT_EQ(serial.image.size(), batched.image.size());
    for (std::size_t i = 0; i < serial.image.size(); ++i)
      ASSERT_TRUE(qv::test::sameBits(serial.image[i], batched.image[i])) << i;
  }
}

TEST(GpuDetailPass, DeferredAndEagerGiveTheSameImage) {
  const std::vector<float> frame = randomImage(11, 7, 3, 5u);
  for (Schedule s : {Schedule::RowSerial, Schedule::Batched}) {
    const Rendered eager = runFrame(frame, 11, 7, 3, 0.7f, 0.9f, s);
    qv::cpu::setDeferred(true);
    const Rendered deferred = runFrame(frame, 11, 7, 3, 0.7f, 0.9f, s);
    qv::cpu::setDeferred(false);
    for (std::size_t i = 0; i < eager.image.size(); ++i)
      ASSERT_TRUE(qv::test::sameBits(eager.image[i], deferred.image[i])) << i;
  }
}

TEST(GpuDetailPass, AFailedAllocationThrowsAndLeavesNothing) {
  const std::vector<float> frame = randomImage(6, 5, 4, 9u);
  qv::PinnedMemory<float> pinned(frame.size());
  std::copy(frame.begin(), frame.end(), pinned.get());
  FrameDetail d;
  d.frame = HostImage{pinned.get(), 6, 5, 4};
  d.verticalGain = 0.7f;
  d.horizontalGain = 0.9f;
  d.productTable = productTable().data();
  const int live = qv::cpu::liveAllocations();
  for (Schedule s : {Schedule::RowSerial, Schedule::Batched}) {
    d.schedule = s;
    for (long long k = 1;; ++k) {
      qv::cpu::failAllocation(k);
      bool threw = false;
      try {
        qv::stage::gpu_detail_pass(d);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      qv::cpu::failAllocation(0);
      EXPECT_EQ(qv::cpu::liveAllocations(), live) << "allocation " << k;
      if (!threw) break;
    }
  }
}

}  // namespace
