// The detail pass: tables, the texture of the source, the GPU rows (row by
// row or batched) and the host pass along each row.
#include "pipelines/stages/detail_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <tbb/task_arena.h>

#include "gpu/detail/splash.h"
#include "gpu/detail/splash_launch.h"
#include "parallel/parallel.h"
#include "pipelines/stages/status.h"
#include "pipelines/stages/work.h"

namespace qv::stage {
namespace {

constexpr int kProductSide = 256;

void requireArgument(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("detail pass: ") + what);
}

// The positions of `outputSamples` samples from `sourceSamples`, written
// into `t` (weights 0), in the memory it holds when that is enough.
void positions(AxisTable& t, int sourceSamples, int outputSamples) {
  requireArgument(sourceSamples >= 1 && outputSamples >= 1, "a table needs at least one sample each side");
  const auto n = static_cast<std::size_t>(outputSamples);
  t.step.resize(n);
  t.remainder.resize(n);
  t.fraction.resize(n);
  t.weight.assign(n, 0.0f);
  long long r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const long long v = sourceSamples + r;
    t.step[i] = static_cast<int>(v / outputSamples);
    r = v % outputSamples;
    t.remainder[i] = static_cast<int>(r);
    t.fraction[i] = static_cast<float>(r) / static_cast<float>(outputSamples);
  }
}

// Output sample (count - 1)'s base, with the table's entries repeating.
long long lastBase(const AxisTable& t, int count) {
  long long base = 0;
  for (int k = 1; k < count; ++k) base += t.step[static_cast<std::size_t>(k - 1) % t.size()];
  return base;
}

float fractionOf(const AxisTable& t, int k) { return t.fraction[static_cast<std::size_t>(k - 1) % t.size()]; }
float weightOf(const AxisTable& t, int k) { return t.weight[static_cast<std::size_t>(k - 1) % t.size()]; }

void checkTable(const AxisTable* t, int sourceSamples, int outputSamples, const char* axis) {
  requireArgument(t != nullptr && t->size() > 0, axis);
  requireArgument(t->fraction.size() == t->size() && t->weight.size() == t->size(), axis);
  for (int s : t->step) requireArgument(s >= 0, axis);
  // Bases never decrease; the last one must lie in the source.
  if (outputSamples > 0) requireArgument(lastBase(*t, outputSamples) < sourceSamples, axis);
}

void checkImage(const HostImage& image, const char* what) {
  requireArgument(image.data != nullptr && image.width >= 1 && image.height >= 1, what);
  requireArgument(image.channels == 3 || image.channels == 4, what);
}

}  // namespace

// ---- Tables ----

AxisTable AxisTable::identity() {
  AxisTable t;
  t.makeIdentity();
  return t;
}

void AxisTable::makeIdentity() {
  step.assign(1, 1);
  remainder.assign(1, 0);
  fraction.assign(1, 0.0f);
  weight.assign(1, 0.0f);
}

bool AxisTable::isIdentity() const { return size() == 1 && step[0] == 1 && fraction[0] == 0.0f; }

void makeDetailTable(AxisTable& t, int sourceSamples, int outputSamples, float gain,
                     const unsigned char* productTable) {
  requireArgument(productTable != nullptr, "no product table");
  positions(t, sourceSamples, outputSamples);
  const float scale = gain * (1.0f / 255.0f);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const int e = static_cast<int>(static_cast<double>(t.fraction[i]) * 255.0);
    t.weight[i] = static_cast<float>(productTable[e * kProductSide + (255 - e)]) * scale;
  }
}

void makeLinearTable(AxisTable& t, int sourceSamples, int outputSamples) {
  positions(t, sourceSamples, outputSamples);
}

AxisTable detailTable(int sourceSamples, int outputSamples, float gain, const unsigned char* productTable) {
  AxisTable t;
  makeDetailTable(t, sourceSamples, outputSamples, gain, productTable);
  return t;
}

AxisTable linearTable(int sourceSamples, int outputSamples) {
  AxisTable t;
  makeLinearTable(t, sourceSamples, outputSamples);
  return t;
}

RowWindow rowWindow(int base, int rows) {
  const int last = rows - 1;
  if (base >= last) return RowWindow{last, last, last, last};
  return RowWindow{std::max(base - 1, 0), base, std::min(base + 1, last), std::min(base + 2, last)};
}

// ---- Texture ----

RowTexture::RowTexture(int floats, int rows) : floats_(floats), rows_(rows) {
  requireArgument(floats >= 1 && rows >= 1, "an empty texture");
  array_ = CudaArray(cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat), std::size_t(floats),
                     std::size_t(rows));
  texture_ = TextureObject::overArray(array_);
}

void RowTexture::upload(const HostImage& image) {
  checkImage(image, "the uploaded image is empty");
  const std::size_t rowBytes = std::size_t(image.width) * std::size_t(image.channels) * sizeof(float);
  requireArgument(std::size_t(image.width) * std::size_t(image.channels) <= std::size_t(floats_) &&
                      image.height <= rows_,
                  "the image does not fit the texture");
  require(cudaMemcpy2DToArray(array_.get(), 0, 0, image.data, rowBytes, rowBytes, std::size_t(image.height),
                              cudaMemcpyDefault),
          "cudaMemcpy2DToArray (detail pass)");
}

// ---- Room for the GPU rows ----

std::size_t gpuRowCount(const AxisTable& rows, int outputRows) {
  if (rows.size() == 0) return 0;
  std::size_t count = 0;
  for (int k = 1; k < outputRows; ++k) count += fractionOf(rows, k) != 0.0f;
  return count;
}

RowStagingParts addRowStaging(Carving& carving, std::size_t rows, std::size_t rowFloats) {
  RowStagingParts parts;
  if (rows > 0 && rowFloats > SIZE_MAX / sizeof(float) / rows) throw std::bad_alloc();
  parts.floats = rows * rowFloats;
  parts.jobCount = rows;
  parts.rowsPart = carving.add<float>(parts.floats);
  parts.jobsPart = carving.add<splash::RowJob>(parts.jobCount);
  return parts;
}

RowStaging rowStaging(const PinnedBlock& block, const RowStagingParts& parts) {
  RowStaging staging;
  staging.rows = block.part<float>(parts.rowsPart);
  staging.floats = staging.rows ? parts.floats : 0;
  staging.jobs = block.part<splash::RowJob>(parts.jobsPart);
  staging.jobCount = staging.jobs ? parts.jobCount : 0;
  return staging;
}

// ---- Columns ----

std::size_t differenceFloats(int inWidth, int channels) {
  return (std::size_t(std::max(inWidth, 0)) + 2) * std::size_t(channels);
}

void columnPass(const float* in, int inWidth, float* out, int outWidth, int channels, const AxisTable& columns,
                ColumnBlend blend, AlphaRule alpha, float* differences) {
  const std::size_t c = std::size_t(channels);
  if (outWidth <= 0) return;
  requireArgument(inWidth >= 1 && (channels == 3 || channels == 4) && columns.size() > 0, "an empty row");
  if (columns.isIdentity()) {
    requireArgument(outWidth <= inWidth, "the column table reads past the row");
    std::memcpy(out, in, std::size_t(outWidth) * c * sizeof(float));
    return;
  }
  const bool detail = blend == ColumnBlend::LumaDetail || alpha == AlphaRule::Detail;
  if (detail) {
    // d(p) at differences[p * c]: d(0) and d(p >= inWidth) keep their zeros.
    for (std::size_t i = c; i < std::size_t(inWidth) * c; ++i) differences[i] = in[i] - in[i - c];
  }
  std::memcpy(out, in, c * sizeof(float));
  const int last = inWidth - 1;
  int p = 0;
  for (int x = 1; x < outWidth; ++x) {
    p += columns.step[std::size_t(x - 1) % columns.size()];
    requireArgument(p <= last, "the column table reads past the row");
    const float f = fractionOf(columns, x);
    const float* v = in + std::size_t(p) * c;
    float* o = out + std::size_t(x) * c;
    if (f == 0.0f) {
      std::memcpy(o, v, c * sizeof(float));
      continue;
    }
    const float* next = in + std::size_t(std::min(p + 1, last)) * c;
    const float w = weightOf(columns, x);
    const float* d = differences + std::size_t(p) * c;  // d(p), then d(p+1) at + c, d(p+2) at + 2c
    if (blend == ColumnBlend::LumaDetail) {
      // The samples the term reads: p - 1 to p + 2, the row's ends repeated.
      const float* before = in + std::size_t(std::max(p - 1, 0)) * c;
      const float* after = in + std::size_t(std::min(p + 2, last)) * c;
      float lin[3], curv[3], top = 0.0f;
      for (int k = 0; k < 3; ++k) {
        lin[k] = fmadd(f, d[c + k], v[k]);
        curv[k] = 0.5f * (d[k] - d[2 * c + k]);
        top = splash::largest(top, before[k], v[k], next[k], after[k]);
      }
      splash::lumaDetail(lin, curv, w, top, o);
    } else {
      for (int k = 0; k < 3; ++k) o[k] = splash::linearSample(v[k], next[k], f);
    }
    if (channels == 4) {
      o[3] = alpha == AlphaRule::Detail ? fmadd(w, 0.5f * (d[3] - d[2 * c + 3]), fmadd(f, d[c + 3], v[3]))
                                        : splash::linearSample(v[3], next[3], f);
    }
  }
}

// ---- The pass ----

namespace {

// The rows' plan and one zeroed scratch row of differences for each thread
// that may run the column pass, in `work`'s memory.
void planRows(const DetailPass& pass, PassWork& work) {
  const int height = pass.destination.height;
  const auto rows = static_cast<std::size_t>(height);
  work.rowBase.resize(rows);
  work.gpuRows.clear();
  work.copyRows.clear();
  work.gpuRows.reserve(rows);
  work.copyRows.reserve(rows);
  work.rowBase[0] = 0;
  work.copyRows.push_back(0);
  for (int k = 1; k < height; ++k) {
    const int step = pass.rows->step[std::size_t(k - 1) % pass.rows->size()];
    work.rowBase[std::size_t(k)] = work.rowBase[std::size_t(k - 1)] + step;
    (fractionOf(*pass.rows, k) == 0.0f ? work.copyRows : work.gpuRows).push_back(k);
  }
  work.slots = std::size_t(std::max(tbb::this_task_arena::max_concurrency(), 1));
  work.slotFloats = differenceFloats(pass.source.width, pass.source.channels);
  work.differences.assign(work.slots * work.slotFloats, 0.0f);
}

splash::RowJob jobOf(const DetailPass& pass, const PassWork& plan, int k) {
  const int base = plan.rowBase[std::size_t(k)];
  splash::RowJob job{weightOf(*pass.rows, k), fractionOf(*pass.rows, k), 0, 0, 0, 0};
  if (pass.rowKernel == RowKernel::LumaDetail) {
    const RowWindow w = rowWindow(base, pass.source.height);
    job.row0 = w.row0, job.row1 = w.row1, job.row2 = w.row2, job.row3 = w.row3;
  } else {
    job.row0 = base;
    job.row1 = std::min(base + 1, pass.source.height - 1);
  }
  return job;
}

int rowFloats(const HostImage& image) { return image.width * image.channels; }

// The column pass of rows on one thread, with that thread's scratch row of
// the plan's (`slot`; one of its own when the thread has no slot there).
class ColumnWork {
 public:
  ColumnWork(const DetailPass& pass, PassWork& work, int slot) : pass_(pass) {
    if (slot >= 0 && std::size_t(slot) < work.slots) {
      differences_ = work.differences.data() + std::size_t(slot) * work.slotFloats;
    } else {
      own_.assign(differenceFloats(pass.source.width, pass.source.channels), 0.0f);
      differences_ = own_.data();
    }
  }
  void row(const float* in, int k) {
    columnPass(in, pass_.source.width, pass_.destination.row(k), pass_.destination.width, pass_.source.channels,
               *pass_.columns, pass_.columnBlend, pass_.alpha, differences_);
  }

 private:
  const DetailPass& pass_;
  float* differences_ = nullptr;
  std::vector<float> own_;
};

void launchRow(const DetailPass& pass, const RowTexture& texture, float* out, const splash::RowJob& j) {
  const cudaError_t status =
      pass.rowKernel == RowKernel::LumaDetail
          ? splash::launchLumaDetailRow(texture.get(), out, j.weight, j.fraction, pass.source.width,
                                        pass.source.channels, j.row0, j.row1, j.row2, j.row3)
          : splash::launchLinearRow(texture.get(), out, j.fraction, rowFloats(pass.source), j.row0, j.row1,
                                    pass.rowKernel == RowKernel::LinearReturn);
  require(status, "detail row launch");
}

void launchRows(const DetailPass& pass, const RowTexture& texture, float* out, const splash::RowJob* jobs, int count) {
  const cudaError_t status =
      pass.rowKernel == RowKernel::LumaDetail
          ? splash::launchLumaDetailRows(texture.get(), out, rowFloats(pass.source), jobs, count, pass.source.width,
                                         pass.source.channels)
          : splash::launchLinearRows(texture.get(), out, rowFloats(pass.source), jobs, count, rowFloats(pass.source));
  require(status, "detail rows launch");
}

void wait(PassReport& report) {
  ++report.waits;
  require(cudaDeviceSynchronize(), "cudaDeviceSynchronize (detail pass)");
}

PassReport rowSerial(const DetailPass& pass, const RowTexture& texture, PassWork& plan) {
  PassReport report;
  ColumnWork columns(pass, plan, 0);  // the calling thread alone
  columns.row(pass.source.row(0), 0);
  const std::size_t floats = std::size_t(rowFloats(pass.source));
  PinnedMemory<float> ownRow;
  float* row = pass.staging.floats >= floats ? pass.staging.rows : nullptr;
  if (!plan.gpuRows.empty() && row == nullptr) {
    ownRow = PinnedMemory<float>(floats);
    row = ownRow.get();
  }
  for (int k = 1; k < pass.destination.height; ++k) {
    const float* in = pass.source.row(plan.rowBase[std::size_t(k)]);
    if (fractionOf(*pass.rows, k) != 0.0f) {
      ++report.launches;
      launchRow(pass, texture, row, jobOf(pass, plan, k));
      wait(report);
      in = row;
    }
    columns.row(in, k);
  }
  return report;
}

unsigned hostThreads(unsigned threads) {
  return threads > 0 ? threads : static_cast<unsigned>(std::max(tbb::this_task_arena::max_concurrency(), 1));
}

// Runs the column pass over rows `rows[first, first + count)`, reading row i
// from in(i). Each span takes the scratch row of the thread that runs it: a
// thread runs one span at a time, and a span starts no parallel work.
template <class Input>
void columnRows(const DetailPass& pass, PassWork& plan, const std::vector<int>& rows, std::size_t first,
                std::size_t count, const Input& in) {
  parallelSpans(hostThreads(pass.threads), static_cast<unsigned>(count), 1, [&](const SpanRange& span) {
    ColumnWork columns(pass, plan, tbb::this_task_arena::current_thread_index());
    for (unsigned i = span.begin(); i != span.end(); ++i) columns.row(in(first + i), rows[first + i]);
  });
}

// The GPU rows a pass holds at once: one row by row, else up to a launch's worth.
std::size_t rowsHeld(Schedule schedule, int rowsPerLaunch, std::size_t gpuRows) {
  if (schedule == Schedule::RowSerial) return std::min<std::size_t>(gpuRows, 1);
  const int group = rowsPerLaunch > 0 ? std::min(rowsPerLaunch, splash::kMaxRowsPerLaunch) : splash::kMaxRowsPerLaunch;
  return std::min(std::size_t(group), gpuRows);
}

PassReport batched(const DetailPass& pass, const RowTexture& texture, PassWork& plan) {
  PassReport report;
  const std::size_t gpuRows = plan.gpuRows.size();
  std::size_t group = std::size_t(
      pass.rowsPerLaunch > 0 ? std::min(pass.rowsPerLaunch, splash::kMaxRowsPerLaunch) : splash::kMaxRowsPerLaunch);
  const std::size_t floats = std::size_t(rowFloats(pass.source));
  // The rows and their jobs: in the caller's room, or in one block of the
  // pass's own when the caller has none.
  RowStaging room = pass.staging;
  PinnedBlock own;
  if (gpuRows > 0) {
    if (room.floats < floats || room.jobCount == 0) {
      Carving carving;
      const std::size_t rows = rowsHeld(pass.schedule, pass.rowsPerLaunch, gpuRows);
      const RowStagingParts parts = addRowStaging(carving, rows, floats);
      own = PinnedBlock(carving);
      room = rowStaging(own, parts);
    }
    group = std::min({group, room.floats / floats, room.jobCount});
  }
  auto copied = [&](std::size_t i) { return pass.source.row(plan.rowBase[std::size_t(plan.copyRows[i])]); };
  for (std::size_t first = 0; first < gpuRows || first == 0; first += group) {
    const std::size_t count = std::min(group, gpuRows - first);
    if (count > 0) {
      for (std::size_t i = 0; i < count; ++i) room.jobs[i] = jobOf(pass, plan, plan.gpuRows[first + i]);
      ++report.launches;
      launchRows(pass, texture, room.rows, room.jobs, static_cast<int>(count));
    }
    // The copied rows need no GPU: they are finished while the first group runs.
    if (first == 0) columnRows(pass, plan, plan.copyRows, 0, plan.copyRows.size(), copied);
    if (count == 0) break;
    wait(report);
    columnRows(pass, plan, plan.gpuRows, first, count,
               [&](std::size_t i) { return room.rows + (i - first) * floats; });
  }
  return report;
}

}  // namespace

PassReport runDetailPass(const DetailPass& pass, const RowTexture& texture) {
  checkImage(pass.source, "the source is empty or not of 3 or 4 channels");
  checkImage(pass.destination, "the destination is empty or not of 3 or 4 channels");
  requireArgument(pass.source.channels == pass.destination.channels, "source and destination channels differ");
  requireArgument(pass.source.width * pass.source.channels <= texture.floats() && pass.source.height <= texture.rows(),
                  "the source does not fit the texture");
  checkTable(pass.rows, pass.source.height, pass.destination.height, "the row table does not fit the images");
  checkTable(pass.columns, pass.source.width, pass.destination.width, "the column table does not fit the images");
  PassWork own;
  PassWork& plan = pass.work ? *pass.work : own;
  planRows(pass, plan);
  return pass.schedule == Schedule::RowSerial ? rowSerial(pass, texture, plan) : batched(pass, texture, plan);
}

// ---- The detail of a frame ----

RowTexture frameDetailTexture(const HostImage& frame) {
  checkImage(frame, "the frame is empty or not of 3 or 4 channels");
  return RowTexture((frame.width + 1) * frame.channels, frame.height + 1);
}

PassReport gpu_detail_pass(const FrameDetail& detail) {
  RowTexture texture = frameDetailTexture(detail.frame);
  return gpu_detail_pass(detail, texture);
}

PassReport gpu_detail_pass(const FrameDetail& detail, RowTexture& texture) {
  const HostImage& frame = detail.frame;
  checkImage(frame, "the frame is empty or not of 3 or 4 channels");
  requireArgument(detail.productTable != nullptr, "no product table");
  requireArgument((frame.width + 1) * frame.channels <= texture.floats() && frame.height + 1 <= texture.rows(),
                  "the frame's detail does not fit the texture");
  const int w = frame.width, h = frame.height;
  const bool rows = detail.verticalGain != 0.0f;
  const bool columns = detail.horizontalGain != 0.0f;
  KeptWork work;
  AxisTable& enlargeRows = work->tables[0];
  AxisTable& enlargeColumns = work->tables[1];
  AxisTable& returnRows = work->tables[2];
  AxisTable& returnColumns = work->tables[3];
  if (rows) {
    makeDetailTable(enlargeRows, h, h + 1, detail.verticalGain, detail.productTable);
    makeLinearTable(returnRows, h + 1, h);
  } else {
    enlargeRows.makeIdentity();
    returnRows.makeIdentity();
  }
  if (columns) {
    makeDetailTable(enlargeColumns, w, w + 1, detail.horizontalGain, detail.productTable);
    makeLinearTable(returnColumns, w + 1, w);
  } else {
    enlargeColumns.makeIdentity();
    returnColumns.makeIdentity();
  }

  HostImage enlarged{nullptr, columns ? w + 1 : w, rows ? h + 1 : h, frame.channels};
  // The enlarged image and the room for either half's GPU rows, in one block.
  const std::size_t held =
      std::max(rowsHeld(detail.schedule, detail.rowsPerLaunch, gpuRowCount(enlargeRows, enlarged.height)),
               rowsHeld(detail.schedule, detail.rowsPerLaunch, gpuRowCount(returnRows, h)));
  Carving carving;
  const std::size_t enlargedPart = carving.add<float>(std::size_t(enlarged.width) * std::size_t(enlarged.height) *
                                                      std::size_t(enlarged.channels));
  const RowStagingParts stagingParts = addRowStaging(carving, held, std::size_t(rowFloats(enlarged)));
  const PinnedBlock block(carving);
  enlarged.data = block.part<float>(enlargedPart);
  const RowStaging staging = rowStaging(block, stagingParts);

  PassReport report;
  wait(report);  // the frame's writers (the front end's kernels) finish before the host reads it
  auto run = [&](const HostImage& source, const HostImage& destination, const AxisTable& rowTable,
                 const AxisTable& columnTable, bool enlarging) {
    DetailPass pass;
    pass.source = source;
    pass.destination = destination;
    pass.rows = &rowTable;
    pass.columns = &columnTable;
    pass.rowKernel = enlarging ? RowKernel::LumaDetail : RowKernel::LinearReturn;
    pass.columnBlend = enlarging ? ColumnBlend::LumaDetail : ColumnBlend::Linear;
    pass.alpha = enlarging ? AlphaRule::Detail : AlphaRule::Linear;
    pass.schedule = detail.schedule;
    pass.rowsPerLaunch = detail.rowsPerLaunch;
    pass.threads = detail.threads;
    pass.staging = staging;
    pass.work = &work->pass;
    texture.upload(source);
    const PassReport half = runDetailPass(pass, texture);
    report.launches += half.launches;
    report.waits += half.waits;
  };
  run(frame, enlarged, enlargeRows, enlargeColumns, true);
  run(enlarged, frame, returnRows, returnColumns, false);
  return report;
}

}  // namespace qv::stage
