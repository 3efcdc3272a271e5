#pragma once
// The one helper through which the CPU runs loops in parallel (the Lanczos
// resize, table fills), so that the thread cap and the tiling live in one
// place. Two forms: spans of one index range, and tiles of a rows x columns
// area.
//
// At most `threads` threads (the calling thread included) work until a call
// returns: the cap is TBB's process-wide max_allowed_parallelism, so while
// several capped calls overlap the smallest cap holds. An empty range runs
// no body. An exception thrown by a body cancels the others and leaves the
// call.
#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

namespace qv {

using SpanRange = tbb::blocked_range<unsigned>;
using TileRange = tbb::blocked_range2d<unsigned, unsigned>;

namespace detail {
inline unsigned atLeastOne(unsigned n) { return n > 0 ? n : 1; }
}  // namespace detail

// Runs body(range) over spans that cover [0, count) (range.begin() and
// range.end()); a span of `grain` indices or fewer is never split.
template <class Body>
void parallelSpans(unsigned threads, unsigned count, unsigned grain, const Body& body) {
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism, detail::atLeastOne(threads));
  if (count == 0) return;
  tbb::parallel_for(SpanRange(0, count, detail::atLeastOne(grain)), body, tbb::auto_partitioner());
}

// Runs body(range) over tiles that cover rows [0, rows) x columns
// [0, columns) (range.rows() and range.cols()), splitting down to tiles of at
// most rowGrain x columnGrain.
template <class Body>
void parallelTiles(unsigned threads, unsigned rows, unsigned rowGrain, unsigned columns, unsigned columnGrain,
                   const Body& body) {
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism, detail::atLeastOne(threads));
  if (rows == 0 || columns == 0) return;
  tbb::parallel_for(TileRange(0, rows, detail::atLeastOne(rowGrain), 0, columns, detail::atLeastOne(columnGrain)),
                    body, tbb::auto_partitioner());
}

}  // namespace qv
