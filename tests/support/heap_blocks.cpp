// The C library's allocation functions replaced for one test executable,
// with a count of the blocks one loaded object asks for (heap_blocks.h).
#include "tests/support/heap_blocks.h"

#include "tests/support/sanitizer.h"

#if !QV_UNDER_ASAN

#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The C library's own allocation functions (glibc exports them under these
// names), which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
void* __libc_memalign(std::size_t alignment, std::size_t bytes);
}

namespace {

enum class Owner : unsigned char { Counted, NotCounted };

struct Range {
  std::uintptr_t begin, end;
  Owner owner;
};

constexpr int kMaxRanges = 64;
Range gRanges[kMaxRanges];
std::atomic<int> gRangeCount{0};

std::atomic<bool> gCounting{false};
std::size_t gMinBytes = 0;
std::atomic<long long> gCount{0};
constexpr int kKeptSizes = 32;
std::atomic<std::size_t> gSizes[kKeptSizes];

// A block asked for while this thread is already counting one (the stack
// walk's own) is passed over.
thread_local bool tInside = false;

bool ownerOf(std::uintptr_t address, Owner& owner) {
  const int n = gRangeCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (address >= gRanges[i].begin && address < gRanges[i].end) {
      owner = gRanges[i].owner;
      return true;
    }
  return false;
}

__attribute__((noinline)) void note(std::size_t bytes) {
  if (!gCounting.load(std::memory_order_relaxed) || bytes < gMinBytes || tInside) return;
  tInside = true;
  void* frames[64];
  const int depth = backtrace(frames, 64);
  // frames[0] lies in note, frames[1] in the replaced function; the caller's
  // frames follow. A return address points after its call: one byte back
  // lies in the calling function.
  for (int i = 2; i < depth; ++i) {
    Owner owner;
    if (!ownerOf(reinterpret_cast<std::uintptr_t>(frames[i]) - 1, owner)) continue;
    if (owner == Owner::Counted) {
      const long long k = gCount.fetch_add(1, std::memory_order_relaxed);
      if (k < kKeptSizes) gSizes[k].store(bytes, std::memory_order_relaxed);
    }
    break;
  }
  tInside = false;
}

const char* fileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

struct Search {
  std::string object;
  const std::vector<std::string>* notCounted;
  bool found = false;
  int ranges = 0;
};

int addObject(dl_phdr_info* info, std::size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  Owner owner = Owner::NotCounted;
  if (name[0] == '\0') {
    owner = Owner::NotCounted;  // the executable: the host's code
  } else if (search.object == name || std::strcmp(fileName(search.object.c_str()), fileName(name)) == 0) {
    owner = Owner::Counted;
    search.found = true;
  } else {
    bool named = false;
    for (const std::string& n : *search.notCounted) named = named || std::strstr(name, n.c_str()) != nullptr;
    if (!named) return 0;
  }
  for (int i = 0; i < info->dlpi_phnum && search.ranges < kMaxRanges; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    gRanges[search.ranges++] = Range{begin, begin + segment.p_memsz, owner};
  }
  return 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t bytes) noexcept {
  note(bytes);
  return __libc_malloc(bytes);
}

void* calloc(std::size_t count, std::size_t bytes) noexcept {
  note(count * bytes);
  return __libc_calloc(count, bytes);
}

void* realloc(void* block, std::size_t bytes) noexcept {
  note(bytes);
  return __libc_realloc(block, bytes);
}

void* aligned_alloc(std::size_t alignment, std::size_t bytes) noexcept {
  note(bytes);
  return __libc_memalign(alignment, bytes);
}

void* memalign(std::size_t alignment, std::size_t bytes) noexcept {
  note(bytes);
  return __libc_memalign(alignment, bytes);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t bytes) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  note(bytes);
  void* made = __libc_memalign(alignment, bytes);
  if (!made && bytes != 0) return ENOMEM;
  *block = made;
  return 0;
}

}  // extern "C"

namespace qv::test {

bool heapBlocksCounted() { return true; }

HeapBlockCount::HeapBlockCount(const std::string& objectPath, std::size_t minBytes,
                               const std::vector<std::string>& notCounted) {
  void* frames[4];
  backtrace(frames, 4);  // the unwinder loaded before any count
  gCounting.store(false);
  gRangeCount.store(0);
  Search search{objectPath, &notCounted};
  dl_iterate_phdr(addObject, &search);
  found_ = search.found;
  gRangeCount.store(search.ranges, std::memory_order_release);
  gMinBytes = minBytes;
  gCount.store(0);
  for (auto& size : gSizes) size.store(0);
  gCounting.store(true);
}

HeapBlockCount::~HeapBlockCount() { gCounting.store(false); }

long long HeapBlockCount::count() const { return gCount.load(); }

std::vector<std::size_t> HeapBlockCount::sizes() const {
  std::vector<std::size_t> sizes;
  const long long n = std::min<long long>(gCount.load(), kKeptSizes);
  for (long long i = 0; i < n; ++i) sizes.push_back(gSizes[i].load());
  return sizes;
}

}  // namespace qv::test

#else  // QV_UNDER_ASAN

namespace qv::test {

bool heapBlocksCounted() { return false; }
HeapBlockCount::HeapBlockCount(const std::string&, std::size_t, const std::vector<std::string>&) {}
HeapBlockCount::~HeapBlockCount() = default;
long long HeapBlockCount::count() const { return 0; }
std::vector<std::size_t> HeapBlockCount::sizes() const { return {}; }

}  // namespace qv::test

#endif
