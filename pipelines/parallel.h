#pragma once
// The one helper through which the CPU runs loops in parallel, so that the
// thread cap and the tiling live in one place.
#include <tbb/blocked_range2d.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

namespace qv {

using TileRange = tbb::blocked_range2d<unsigned, unsigned>;

// Runs body(range) over tiles that cover rows [0, rows) x columns
// [0, columns) (range.rows() and range.cols()), splitting down to tiles of at
// most rowGrain x columnGrain. At most `threads` threads (the calling thread
// included) work until the call returns: the cap is TBB's process-wide
// max_allowed_parallelism, so while several capped calls overlap the
// smallest cap holds. An empty area runs no tile. An exception thrown by a
// tile cancels the others and leaves this call.
template <class Body>
void parallelTiles(unsigned threads, unsigned rows, unsigned rowGrain, unsigned columns, unsigned columnGrain,
                   const Body& body) {
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads > 0 ? threads : 1);
  if (rows == 0 || columns == 0) return;
  tbb::parallel_for(TileRange(0, rows, rowGrain > 0 ? rowGrain : 1, 0, columns, columnGrain > 0 ? columnGrain : 1),
                    body, tbb::auto_partitioner());
}

}  // namespace qv
