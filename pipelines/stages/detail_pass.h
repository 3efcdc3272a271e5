#pragma once
// The detail pass: an image resampled along each axis by per-axis position
// tables, rows on the GPU (a row kernel over a texture of the source) and
// columns on the host, with an optional luma detail term on either axis.
// The pipelines that enlarge or shrink a frame by a pixel per axis, or
// resample it by a ratio, build their tables and run this pass.
//
// Tables. A table maps source samples onto output samples with an integer
// accumulator (no drift): entry k holds the base step, the remainder, the
// fraction remainder / n_dst in single precision and the detail weight.
// Output sample 0 is source sample 0; output sample k >= 1 lies at base
// step[0] + ... + step[k-1] (entries taken modulo the table's size, so a
// table of one period serves a whole axis) with the fraction and weight of
// entry (k - 1) mod size. A sample whose fraction is 0 is a plain copy of
// its base sample; an axis that is not resampled (no gain, the same size)
// takes AxisTable::identity() and is copied.
//
// Rows (the vertical pass): a row of fraction 0 is the source row at its
// base; any other row is made on the GPU from the texture of the source:
//   RowKernel::LumaDetail   four rows (base - 1, base, base + 1, base + 2)
//                           with the luma detail; a fourth channel is the
//                           base row's, neither interpolated nor detailed;
//   RowKernel::Linear, ::LinearReturn
//                           two rows (base, base + 1), every float alike.
// Neighbours are held at the first and the last source row; a base on the
// last row reads the last row four times (no detail there).
//
// Columns (the horizontal pass, on the host): per output pixel, from the
// row's pixels v and their differences d(p) = v(p) - v(p-1), with d(0) = 0
// and d(p) = 0 from the row's end on (the last pixel repeats):
//   ColumnBlend::LumaDetail  R, G, B as the kernel does with
//                            L = v(p) + f d(p+1), q = 0.5 (d(p) - d(p+2));
//   ColumnBlend::Linear      every channel v(p) towards v(p+1) by f.
// The fourth channel follows AlphaRule: Detail (its own L + w q, not
// weighted by its value) or Linear (L alone).
//
// Schedules, which give bit-identical images:
//   Schedule::RowSerial  one launch and one device wait per GPU row, each
//                        row finished on the host before the next launch;
//   Schedule::Batched    the GPU rows in groups (all of them, or
//                        rowsPerLaunch a launch), one launch and one wait a
//                        group into one page-locked image, then the host
//                        pass over the group's rows in parallel.
//
// Failures follow the stages' policy (status.h): every allocation is an
// owner of gpu/common/buffers.h, a refused launch or a failed wait throws,
// and everything the pass allocated is released on the way out. Tables or
// images that do not fit each other throw std::invalid_argument before
// anything is allocated.
#include <cstddef>
#include <vector>

#include "gpu/common/buffers.h"

namespace qv::splash {
struct RowJob;
}

namespace qv::stage {

struct AxisTable {
  std::vector<int> step;
  std::vector<int> remainder;   // the accumulator after the entry, 0 <= r < n_dst
  std::vector<float> fraction;  // remainder / n_dst
  std::vector<float> weight;    // detail weight; 0 in linear tables

  std::size_t size() const { return step.size(); }
  // One entry of step 1 and fraction 0: the axis is not resampled.
  static AxisTable identity();
  bool isIdentity() const;
  // Makes this table the identity, in the memory it holds.
  void makeIdentity();
};

// n_dst entries mapping `sourceSamples` onto `outputSamples` (n_src, n_dst
// >= 1): step = (n_src + r) div n_dst and r = (n_src + r) mod n_dst from
// r = 0. The weight of each entry is productTable[e * 256 + (255 - e)] x
// (gain x (1/255)), e = trunc(fraction x 255): about gain f (1 - f),
// largest half way between two samples and 0 on them. `productTable` is the
// 256 x 256 table of rounded products a b / 255.
AxisTable detailTable(int sourceSamples, int outputSamples, float gain, const unsigned char* productTable);
// The same positions with every weight 0 (linear resampling).
AxisTable linearTable(int sourceSamples, int outputSamples);
// The same tables written into `table`, in the memory it already holds when
// that is enough: a stage that keeps its tables from frame to frame makes
// them again without allocating.
void makeDetailTable(AxisTable& table, int sourceSamples, int outputSamples, float gain,
                     const unsigned char* productTable);
void makeLinearTable(AxisTable& table, int sourceSamples, int outputSamples);

// Source row indices of a GPU row at `base` in a source of `rows` rows.
struct RowWindow {
  int row0, row1, row2, row3;
};
RowWindow rowWindow(int base, int rows);

// A packed host image: width x height pixels of `channels` floats.
struct HostImage {
  float* data = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;

  float* row(int y) const { return data + std::size_t(y) * std::size_t(width) * std::size_t(channels); }
};

// The source as the GPU rows read it: a one-channel float CUDA array of
// `floats` x `rows` elements on the current device and a texture over it
// (zero texture description: point filtering, unnormalised coordinates).
// It may be larger than the image uploaded into it, so that one array
// serves passes of different sizes.
class RowTexture {
 public:
  RowTexture(int floats, int rows);
  // Copies `image` (packed) into the array's top-left corner with one
  // blocking copy. Throws std::invalid_argument when it does not fit.
  void upload(const HostImage& image);
  cudaTextureObject_t get() const { return texture_.get(); }
  int floats() const { return floats_; }
  int rows() const { return rows_; }

 private:
  int floats_, rows_;
  CudaArray array_;
  TextureObject texture_;  // after the array: destroyed first
};

// Page-locked room for the rows a pass makes on the GPU, in memory the
// caller owns (a part of a block that also holds its pictures): `floats`
// floats of rows, and `jobCount` row jobs for the batched form. A pass with
// no room allocates its own; a batched pass whose room holds fewer rows than
// it makes runs them in groups that fit (the same image).
struct RowStaging {
  float* rows = nullptr;
  std::size_t floats = 0;
  splash::RowJob* jobs = nullptr;
  std::size_t jobCount = 0;
};

// The parts of a carving that hold room for `rows` GPU rows of `rowFloats`
// floats: addRowStaging adds them, rowStaging finds them in the block made
// from the carving.
struct RowStagingParts {
  std::size_t rowsPart = 0, jobsPart = 0;
  std::size_t floats = 0, jobCount = 0;
};
RowStagingParts addRowStaging(Carving& carving, std::size_t rows, std::size_t rowFloats);
RowStaging rowStaging(const PinnedBlock& block, const RowStagingParts& parts);

// How many output rows a pass with this row table makes on the GPU (those
// of a fraction other than 0, row 0 never): the room its batched form needs.
std::size_t gpuRowCount(const AxisTable& rows, int outputRows);

enum class RowKernel { LumaDetail, Linear, LinearReturn };
enum class ColumnBlend { LumaDetail, Linear };
enum class AlphaRule { Detail, Linear };
enum class Schedule { RowSerial, Batched };

// The host memory a pass works in besides its images: the plan of its rows
// and one zero-edged scratch row of differences for each host thread of the
// column pass. A pass given one reuses it (grown when a frame needs more,
// never shrunk), so that a stage that keeps it from frame to frame takes no
// heap memory a frame; a pass given none makes its own.
struct PassWork {
  std::vector<int> rowBase;   // the base source row of each output row
  std::vector<int> gpuRows;   // output rows made on the GPU, top to bottom
  std::vector<int> copyRows;  // output rows copied from their base row
  std::vector<float> differences;  // `slots` rows of `slotFloats` floats
  std::size_t slots = 0;
  std::size_t slotFloats = 0;
};

struct DetailPass {
  // The source image (page-locked: the host reads copied rows from it) and
  // the destination (any host memory), with the same channels (3 or 4).
  // The texture must hold the source at its top-left corner.
  HostImage source;
  HostImage destination;
  const AxisTable* rows = nullptr;     // destination.height outputs from source.height
  const AxisTable* columns = nullptr;  // destination.width outputs from source.width
  RowKernel rowKernel = RowKernel::LumaDetail;
  ColumnBlend columnBlend = ColumnBlend::LumaDetail;
  AlphaRule alpha = AlphaRule::Detail;
  Schedule schedule = Schedule::RowSerial;
  int rowsPerLaunch = 0;  // Batched: GPU rows a launch (0 or more than a launch holds: the most)
  unsigned threads = 0;   // Batched: host threads of the column pass (0: all the arena allows)
  RowStaging staging;     // the caller's room for the GPU rows (none: the pass makes its own)
  PassWork* work = nullptr;  // the caller's work memory (none: the pass makes its own)
};

// What the pass asked of the device.
struct PassReport {
  long long launches = 0;
  long long waits = 0;
};

// Runs the pass on the current device. The source must be complete (the
// caller waits for kernels that write it) and already in `texture`.
PassReport runDetailPass(const DetailPass& pass, const RowTexture& texture);

// ---- The detail of a frame at its own size ----
//
// The frame (page-locked, packed, 3 or 4 channels) is enlarged by one
// sample along each axis whose gain is not 0, with the luma detail of that
// gain (detailTable(n, n + 1)), and then brought back onto its own grid by
// linear interpolation (linearTable(n + 1, n)), in place. An axis of gain 0
// is copied both ways. Both halves read their source through one texture of
// (w + 1) c floats x (h + 1) rows: the frame first, then the enlarged image
// (page-locked, made by the pass in one block with the room for both
// halves' GPU rows). The alpha of an RGBA frame is carried
// from the base row by the enlarging rows, interpolated with its own detail
// term along the enlarging columns and interpolated linearly on the way
// back. Output pixel (0, 0) is the frame's pixel (0, 0); the last enlarged
// row is the frame's last row, while the last enlarged column carries the
// detail of its left neighbour. A frame of fewer than three rows reads its
// last row in place of the rows it lacks.
struct FrameDetail {
  HostImage frame;              // page-locked; rewritten in place
  float verticalGain = 0.0f;    // the row axis
  float horizontalGain = 0.0f;  // the column axis
  const unsigned char* productTable = nullptr;
  Schedule schedule = Schedule::Batched;
  int rowsPerLaunch = 0;  // Batched, as DetailPass
  unsigned threads = 0;   // Batched, as DetailPass
};

// The texture a frame's detail needs: (w + 1) c floats x (h + 1) rows.
RowTexture frameDetailTexture(const HostImage& frame);

// Waits for the device (kernels may still be writing the frame), then runs
// both halves; makes the one texture itself, or uses `texture` (at least
// frameDetailTexture's size), which it overwrites. Its tables and pass work
// are the kept work memory of the resampling stages (work.h). The report
// counts the first wait too.
PassReport gpu_detail_pass(const FrameDetail& detail);
PassReport gpu_detail_pass(const FrameDetail& detail, RowTexture& texture);

// The horizontal pass of one row: `in` of `inWidth` pixels into `out` of
// `outWidth` pixels. `differences` is a zero-filled scratch row of
// differenceFloats(inWidth, channels) floats (only its inner part is
// rewritten, so it serves row after row).
void columnPass(const float* in, int inWidth, float* out, int outWidth, int channels, const AxisTable& columns,
                ColumnBlend blend, AlphaRule alpha, float* differences);
std::size_t differenceFloats(int inWidth, int channels);

}  // namespace qv::stage
