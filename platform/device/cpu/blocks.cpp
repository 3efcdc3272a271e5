// The memory behind device allocations, page-locked host memory and arrays.
//
// Large blocks are mapped from the system directly, so that a freed block
// goes back to it instead of staying in the C library's heap: frames of a
// few tens of megabytes fall under the heap's dynamic mapping threshold, and
// a sequence of them freed and allocated again grows the heap by about a
// frame each time. A freed large block is kept in the memory pool it came
// from, as the CUDA runtime's pools keep memory between frames: a device's
// default pool for its device memory and arrays, the host's for page-locked
// memory. It is handed out again to the next request of its size from the
// same pool: a sequence of frames reuses the same pages and takes no page
// faults. The pools together hold a bounded number of bytes and blocks, the
// least recently freed leaving first; trimming a pool gives its blocks back
// to the system.
//
// Under AddressSanitizer every block comes from the heap, whose red zones
// catch a kernel that runs past the end of its memory.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <mutex>
#include <unordered_map>

#include "internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace qv::cpu::detail {
namespace {

// Blocks from this size on are mapped (the C library's own initial threshold).
constexpr std::size_t kMappedFrom = 128 * 1024;
// What the pools may hold together once blocks are freed.
constexpr std::size_t kCacheBytes = std::size_t(1) << 30;
constexpr std::size_t kCacheBlocks = 64;
// Blocks of this size on ask for transparent huge pages.
constexpr std::size_t kHugeFrom = 4 * 1024 * 1024;

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

struct Cached {
  void* address;
  std::size_t bytes;
  int pool;
};

struct Live {
  std::size_t bytes;
  int pool;
};

class Blocks {
 public:
  void* take(std::size_t bytes, std::size_t alignment, int pool) {
    if (!mapped(bytes)) return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    const std::size_t length = roundToPages(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    // The pool's most recently freed block of the size: its pages are the
    // likeliest to be in the processor's caches.
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
      if (it->bytes != length || it->pool != pool) continue;
      void* p = it->address;
      cachedBytes_ -= length;
      cache_.erase(std::next(it).base());
      live_[p] = Live{length, pool};
      return p;
    }
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      // Memory held for reuse is no use now: give it back and try once more.
      trimLocked();
      p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return nullptr;
    }
#ifdef MADV_HUGEPAGE
    if (length >= kHugeFrom) madvise(p, length, MADV_HUGEPAGE);
#endif
    live_[p] = Live{length, pool};
    return p;
  }

  void give(void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(p);
    if (it == live_.end()) {
      std::free(p);
      return;
    }
    const Live block = it->second;
    const std::size_t length = block.bytes;
    live_.erase(it);
    if (length > kCacheBytes) {
      munmap(p, length);
      return;
    }
    cache_.push_back(Cached{p, length, block.pool});
    cachedBytes_ += length;
    while (cachedBytes_ > kCacheBytes || cache_.size() > kCacheBlocks) {
      munmap(cache_.front().address, cache_.front().bytes);
      cachedBytes_ -= cache_.front().bytes;
      cache_.pop_front();
    }
  }

  void trim() {
    std::lock_guard<std::mutex> lock(mutex_);
    trimLocked();
  }

  // Unmaps the pool's blocks, the least recently freed first, as long as
  // what stays in the pool is `keep` bytes or more.
  void trim(int pool, std::size_t keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t held = cachedLocked(pool);
    for (auto it = cache_.begin(); it != cache_.end() && held > keep;) {
      if (it->pool != pool || held - it->bytes < keep) {
        ++it;
        continue;
      }
      munmap(it->address, it->bytes);
      held -= it->bytes;
      cachedBytes_ -= it->bytes;
      it = cache_.erase(it);
    }
  }

  std::size_t cached() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cachedBytes_;
  }

  std::size_t cached(int pool) {
    std::lock_guard<std::mutex> lock(mutex_);
    return cachedLocked(pool);
  }

 private:
  static bool mapped(std::size_t bytes) {
#if QV_BLOCKS_FROM_HEAP
    (void)bytes;
    return false;
#else
    return bytes >= kMappedFrom;
#endif
  }
  static std::size_t roundToPages(std::size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

  std::size_t cachedLocked(int pool) const {
    std::size_t bytes = 0;
    for (const Cached& c : cache_)
      if (c.pool == pool) bytes += c.bytes;
    return bytes;
  }

  void trimLocked() {
    for (const Cached& c : cache_) munmap(c.address, c.bytes);
    cache_.clear();
    cachedBytes_ = 0;
  }

  std::mutex mutex_;
  std::unordered_map<void*, Live> live_;  // mapped blocks in use, by address
  std::list<Cached> cache_;               // freed mapped blocks of every pool, least recently freed first
  std::size_t cachedBytes_ = 0;
};

Blocks& blocks() {
  static Blocks* b = new Blocks();  // never destroyed, as the runtime itself
  return *b;
}
}  // namespace

void* takeBlock(std::size_t bytes, std::size_t alignment, int pool) {
  if (bytes > SIZE_MAX - pageSize() - alignment) return nullptr;
  return blocks().take(std::max<std::size_t>(bytes, 1), alignment, pool);
}

void giveBlock(void* p) { blocks().give(p); }

void trimBlocks() { blocks().trim(); }

void trimBlocks(int pool, std::size_t keep) { blocks().trim(pool, keep); }

std::size_t cachedBlockBytes() { return blocks().cached(); }

std::size_t cachedBlockBytes(int pool) { return blocks().cached(pool); }

}  // namespace qv::cpu::detail
