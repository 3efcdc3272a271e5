/*
 * Enlarges a page-locked RGBA region to the target size in one or two row-and-column passes, then
 * copies the result to the device. The path decides the tables, the buffer sizes and where the
 * finished picture lies: in a new pinned block on path 1, in the region's own buffer on path 2. On
 * path 2 the region is the first pass's source and the second pass's destination, so that order is
 * fixed. Tables and scratch are borrowed from a KeptWork and given back before the final copy.
 */
#include "pipelines/stages/upscale_resample.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "pipelines/stages/status.h"
#include "pipelines/stages/work.h"

namespace qv::stage {

namespace {

void requireSizes(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("upscale resampling: ") + what);
}

// Widening before the first product keeps large pictures out of int overflow: 32768 x 16384 x 4 is
// already 2^31.
std::size_t pixelFloats(int width, int height) { return std::size_t(width) * std::size_t(height) * 4; }

// Rows: the detail kernel (alpha of the base row) with an amount, plain
// linear rows without. Columns: the detail blend with alpha's own detail
// term with an amount, plain linear columns without.
void detailRules(DetailPass& pass, const UpscaleAmounts& a) {
  // The vertical amount rules the rows because they step through the height; the test matches the
  // one that picks the table in makeUpscaleTable.
  pass.rowKernel = amountApplied(a.vertical) ? RowKernel::LumaDetail : RowKernel::Linear;
  const bool columnDetail = amountApplied(a.horizontal);
  pass.columnBlend = columnDetail ? ColumnBlend::LumaDetail : ColumnBlend::Linear;
  pass.alpha = columnDetail ? AlphaRule::Detail : AlphaRule::Linear;
}

// For the way back on path 2: the detail term went in on the first pass, and using it here would
// apply it twice.
void linearRules(DetailPass& pass) {
  pass.rowKernel = RowKernel::LinearReturn;
  pass.columnBlend = ColumnBlend::Linear;
  pass.alpha = AlphaRule::Linear;
}

void add(PassReport& total, const PassReport& part) {
  total.launches += part.launches;
  total.waits += part.waits;
}

// The finished picture on the device, with one copy.
void upload(const float* picture, const ImageView& frame) {
  // The length comes from the frame, so the picture must hold as many floats, in rows without
  // padding.
  const std::size_t floats = pixelFloats(frame.width, frame.height);
  require(cudaMemcpy(frame.data, picture, floats * sizeof(float), cudaMemcpyDefault), "cudaMemcpy (target frame)");
}

}  // namespace

UpscaleAmounts upscaleAmounts(const RenderSettings& s) {
  return UpscaleAmounts{s.enhanceHorizontal * 1.15f, s.enhanceVertical * 1.15f};
}

ReducedRatio reduceRatio(int source, int target) {
  if (source < 1 || target < 1) throw std::invalid_argument("upscale resampling: a ratio of an empty size");
  // Euclid's algorithm leaves the divisor in a. For 1280 to 1920 the pairs run (1920, 1280),
  // (1280, 640), (640, 0), giving 2 / 3.
  int a = source, b = target;
  while (b != 0) {
    const int r = a % b;
    a = b;
    b = r;
  }
  return ReducedRatio{source / a, target / a};
}

void makeUpscaleTable(AxisTable& table, int source, int target, float amount, const unsigned char* productTable) {
  const ReducedRatio r = reduceRatio(source, target);
  // Only equal sizes reduce to equal terms. This test comes first, so a kept axis is copied
  // whatever its amount; path 2 gets its detail by asking for n + 1 instead.
  if (r.source == r.target) {
    table.makeIdentity();
  } else if (amountApplied(amount)) {
    makeDetailTable(table, r.source, r.target, amount, productTable);
  } else {
    makeLinearTable(table, r.source, r.target);
  }
}

AxisTable upscaleTable(int source, int target, float amount, const unsigned char* productTable) {
  AxisTable table;
  makeUpscaleTable(table, source, target, amount, productTable);
  return table;
}

int upscalePath(const RenderSettings& s, const UpscaleAmounts& a) {
  const bool widthKept = s.sourceWidth == s.targetWidth;
  const bool heightKept = s.sourceHeight == s.targetHeight;
  if (!widthKept && !heightKept) return 1;
  // An axis that changes size passes its half of the test. 1920x1080 to 1920x2160 gives 2 with a
  // horizontal amount of 0.5, and 1 with 0.
  const bool keptHaveAmounts =
      (!widthKept || amountApplied(a.horizontal)) && (!heightKept || amountApplied(a.vertical));
  return keptHaveAmounts ? 2 : 1;
}

UpscaleResult resampleUpscaleDetails(PinnedMemory<float>& region, const RenderSettings& s, const UpscaleAmounts& a,
                                     const ImageView& targetFrame, Schedule schedule) {
  const int w = s.sourceWidth, h = s.sourceHeight, tw = s.targetWidth, th = s.targetHeight;
  requireSizes(w >= 1 && h >= 1 && w <= tw && h <= th, "the target must hold the source");
  requireSizes(s.m_table != nullptr, "no product table");
  requireSizes(targetFrame.data != nullptr && targetFrame.width == tw && targetFrame.height == th &&
                   targetFrame.channels == 4,
               "the target frame is not the target's size in RGBA");
  const int path = upscalePath(s, a);
  requireSizes(region.size() >= (path == 1 ? pixelFloats(w, h) : pixelFloats(tw, th)),
               "the region buffer is smaller than the stage needs");
  // The front end's kernels may still be writing the region, which is read from here on.
  require(cudaDeviceSynchronize(), "wait for the front end");

  UpscaleResult result;
  const HostImage source{region.get(), w, h, 4};
  // Path 1 goes straight to the target; path 2 to the stretched picture.
  const int iw = path == 1 ? tw : stretchedSize(w, tw, a.horizontal);
  // With that 2 case the intermediate picture is 1921x2160; the way back then shrinks the columns
  // to 1920 and copies the rows.
  const int ih = path == 1 ? th : stretchedSize(h, th, a.vertical);
  {
    // The tables and the passes' work memory, kept from frame to frame.
    KeptWork work;
    AxisTable& rows = work->tables[0];
    AxisTable& columns = work->tables[1];
    AxisTable& backRows = work->tables[2];
    AxisTable& backColumns = work->tables[3];
    makeUpscaleTable(rows, h, ih, a.vertical, s.m_table);
    makeUpscaleTable(columns, w, iw, a.horizontal, s.m_table);
    if (path == 1) {
      // Kept tables can still hold an earlier frame's values, so all four are rewritten on either
      // path.
      backRows.makeIdentity();
      backColumns.makeIdentity();
    } else {
      makeUpscaleTable(backRows, ih, th, 0.0f, s.m_table);
      makeUpscaleTable(backColumns, iw, tw, 0.0f, s.m_table);
    }
    // The picture the first pass makes (the target, or the stretched
    // picture) and the room for either pass's GPU rows, in one block.
    const std::size_t held = path == 1 ? gpuRowCount(rows, ih)
                                       : std::max(gpuRowCount(rows, ih), gpuRowCount(backRows, th));
    // GPU rows are made before the columns are widened, so path 1 needs only the source width. On
    // path 2 iw covers both passes.
    const std::size_t rowFloats = std::size_t(path == 1 ? w : iw) * 4;
    Carving carving;
    // Added first because the path 1 upload reads the picture at offset 0.
    const std::size_t picture = carving.add<float>(pixelFloats(iw, ih));
    // The serial schedule needs room for one row at most, and still none when no row is made on
    // the GPU.
    const std::size_t heldAtOnce = schedule == Schedule::RowSerial ? std::min<std::size_t>(held, 1) : held;
    const RowStagingParts stagingParts = addRowStaging(carving, heldAtOnce, rowFloats);
    result.targetHost = PinnedBlock(carving);
    const RowStaging staging = rowStaging(result.targetHost, stagingParts);
    // One array for both passes: the stretched picture is the larger.
    RowTexture texture(iw * 4, ih);
    texture.upload(source);
    DetailPass pass;
    pass.source = source;
    pass.destination = HostImage{result.targetHost.part<float>(picture), iw, ih, 4};
    pass.rows = &rows;
    pass.columns = &columns;
    pass.schedule = schedule;
    pass.staging = staging;
    pass.work = &work->pass;
    detailRules(pass, a);
    add(result.report, runDetailPass(pass, texture));
    if (path == 2) {
      // Back from n + 1 to n by plain linear interpolation, into the
      // region's buffer (it holds the target size on this path).
      DetailPass back;
      back.source = pass.destination;
      back.destination = HostImage{region.get(), tw, th, 4};
      back.rows = &backRows;
      back.columns = &backColumns;
      back.schedule = schedule;
      back.staging = staging;
      back.work = &work->pass;
      linearRules(back);
      // Replaces the region in the texture, so the first pass must be done with it.
      texture.upload(back.source);
      add(result.report, runDetailPass(back, texture));
      result.targetHost.reset();
    }
  }
  if (path == 1) {
    // Here the region is spent before the copy; on path 2 it holds the picture and must outlive
    // it.
    region.reset();
    upload(result.targetHost.part<float>(0), targetFrame);
  } else {
    upload(region.get(), targetFrame);
    region.reset();
  }
  endOfStage("upscale resampling");
  return result;
}

}  // namespace qv::stage
