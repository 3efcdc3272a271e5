#pragma once
// Test controls of the Lanczos layer: fault injection at named allocation
// sites, call counts, and a ledger of live blocks, so that a test chooses
// exactly which allocation fails and checks that nothing is left behind.
// The resize objects built on the layer report their memory pool through
// the same sites.

namespace qv::lanczos {

enum class Site {
  Malloc,      // ippsMalloc_8u, ippiMalloc_32f_C3 and ippiMalloc_32f_C4
  PoolBlock,   // raw blocks that a resize object's memory pool asks for
  PoolCreate,  // creation of a resize object's memory pool
  Count,
};

// Calls first, first + 1, ..., first + count - 1 at `site` (1-based, counted
// from this call on) fail; a negative count makes every call from `first` on
// fail; first = 0 switches the site off.
void failAt(Site site, long long first, long long count = 1);
// Switches every site off and zeroes the call counts.
void clearFaults();
// Called by the allocating code before it allocates: true when this call is
// to fail. Every call is counted.
bool injectFault(Site site);
// Calls seen at `site` since the last clearFaults.
long long calls(Site site);

// Live blocks: the layer's own allocations and the raw blocks of resize pools
// (reported with noteBlocks). 0 when nothing is left allocated.
void noteBlocks(long long delta);
long long liveBlocks();

}  // namespace qv::lanczos
