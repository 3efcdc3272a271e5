// Kernel execution on the CPU. A launch is validated as CUDA validates it,
// its pointer arguments are checked against the memory the current device
// may touch, and then every block runs on oneTBB: threads one after another,
// or, for kernels that synchronise their block, each thread as a fiber that
// yields at __syncthreads() so that the block crosses the barrier together.
// Whether a kernel synchronises is learnt from its first block, which runs
// as fibers.
#include <xmmintrin.h>

#include <boost/context/fiber.hpp>
#include <boost/context/stack_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "device/cpu/launch.h"
#include "internal.h"

thread_local uint3 threadIdx;
thread_local uint3 blockIdx;
thread_local dim3 blockDim;
thread_local dim3 gridDim;

namespace qv::cpu {
thread_local unsigned long long blockEpoch = 0;
}

namespace qv::cpu::detail {
namespace {

namespace ctx = boost::context;

std::atomic<long long> barrierBlocks{0};

enum class KernelMode { Unknown, Plain, Barrier };
std::mutex modesMutex;
std::unordered_map<const void*, KernelMode> modes;

KernelMode modeOf(const void* kernel) {
  std::lock_guard<std::mutex> lock(modesMutex);
  auto it = modes.find(kernel);
  return it == modes.end() ? KernelMode::Unknown : it->second;
}

void setMode(const void* kernel, KernelMode mode) {
  std::lock_guard<std::mutex> lock(modesMutex);
  modes[kernel] = mode;
}

// Thrown by __syncthreads() in a thread that does not run as a fiber.
struct BarrierOutsideFiber {};

// Fiber stacks, cached per worker thread.
class StackPool {
 public:
  static constexpr std::size_t kSize = 256 * 1024;
  ctx::stack_context allocate() {
    void* base;
    if (free_.empty()) {
      base = std::aligned_alloc(64, kSize);
      if (!base) throw std::bad_alloc();
    } else {
      base = free_.back();
      free_.pop_back();
    }
    ctx::stack_context sc;
    sc.size = kSize;
    sc.sp = static_cast<char*>(base) + kSize;
    return sc;
  }
  void deallocate(ctx::stack_context& sc) { free_.push_back(static_cast<char*>(sc.sp) - sc.size); }
  ~StackPool() {
    for (void* p : free_) std::free(p);
  }

 private:
  std::vector<void*> free_;
};
thread_local StackPool stackPool;

struct PoolAllocator {
  ctx::stack_context allocate() { return stackPool.allocate(); }
  void deallocate(ctx::stack_context& sc) { stackPool.deallocate(sc); }
};

struct FiberThread {
  ctx::fiber fiber;
  ctx::fiber scheduler;  // where __syncthreads() returns to
  uint3 index{};
  bool done = false;
};
thread_local FiberThread* currentFiber = nullptr;
thread_local bool blockUsedBarrier = false;

uint3 blockCoordinates(std::size_t linear, dim3 grid) {
  return uint3{static_cast<unsigned>(linear % grid.x), static_cast<unsigned>((linear / grid.x) % grid.y),
               static_cast<unsigned>(linear / (std::size_t(grid.x) * grid.y))};
}

void runPlainBlock(const LaunchRequest& r) {
  for (unsigned z = 0; z < r.block.z; ++z)
    for (unsigned y = 0; y < r.block.y; ++y)
      for (unsigned x = 0; x < r.block.x; ++x) {
        threadIdx = uint3{x, y, z};
        r.thunk(r.bound.get());
      }
}

// Runs the block's threads as fibers, pass after pass: each pass resumes every
// unfinished thread until it reaches the next barrier or its end.
void runFiberBlock(const LaunchRequest& r) {
  const unsigned count = r.block.x * r.block.y * r.block.z;
  std::vector<FiberThread> threads(count);
  for (unsigned i = 0; i < count; ++i) {
    FiberThread& t = threads[i];
    t.index = uint3{i % r.block.x, (i / r.block.x) % r.block.y, i / (r.block.x * r.block.y)};
    t.fiber = ctx::fiber(std::allocator_arg, PoolAllocator(), [&t, &r](ctx::fiber&& scheduler) {
      t.scheduler = std::move(scheduler);
      r.thunk(r.bound.get());
      t.done = true;
      return std::move(t.scheduler);
    });
  }
  bool pending = true;
  while (pending) {
    pending = false;
    for (auto& t : threads) {
      if (t.done) continue;
      threadIdx = t.index;
      currentFiber = &t;
      t.fiber = std::move(t.fiber).resume();
      currentFiber = nullptr;
      if (!t.done) pending = true;
    }
  }
}

struct FlushDenormals {
  unsigned saved = _mm_getcsr();
  FlushDenormals() { _mm_setcsr(saved | 0x8040); }  // FTZ and DAZ
  ~FlushDenormals() { _mm_setcsr(saved); }
};

void runBlock(const LaunchRequest& r, std::size_t linear, bool fibers) {
  blockIdx = blockCoordinates(linear, r.grid);
  blockDim = r.block;
  gridDim = r.grid;
  ++qv::cpu::blockEpoch;
  if (fibers) {
    runFiberBlock(r);
    barrierBlocks++;
  } else {
    runPlainBlock(r);
  }
}

bool validConfiguration(dim3 grid, dim3 block) {
  if (grid.x == 0 || grid.y == 0 || grid.z == 0 || block.x == 0 || block.y == 0 || block.z == 0) return false;
  if (grid.y > 65535 || grid.z > 65535) return false;
  if (block.x > 1024 || block.y > 1024 || block.z > 64) return false;
  return std::size_t(block.x) * block.y * block.z <= 1024;
}

// A kernel on `device` may touch its own memory, pinned host memory and the
// memory of peers it has enabled; a pointer into anything else is a fault.
bool pointersAllowed(const LaunchRequest& r, int device) {
  auto& rt = Runtime::get();
  std::lock_guard<std::recursive_mutex> lock(rt.mutex);
  for (int i = 0; i < r.pointerCount; ++i) {
    const void* p = r.pointers[i];
    if (!p) continue;
    const Allocation* a = rt.find(p);
    bool ok = a && (a->kind == MemoryKind::Pinned ||
                    (a->kind == MemoryKind::Device &&
                     (a->device == device || rt.devices[device].peerEnabled[a->device])));
    if (!ok) {
      std::fprintf(stderr, "quorvelin cpu device: kernel on device %d given %s pointer %p\n", device,
                   !a ? "an unregistered host" : "another device's", p);
      rt.devices[device].counters.accessViolations++;
      return false;
    }
  }
  return true;
}
}  // namespace

void runLaunch(const LaunchRequest& r) {
  const std::size_t blocks = std::size_t(r.grid.x) * r.grid.y * r.grid.z;
  std::size_t first = 0;
  KernelMode mode = modeOf(r.kernel);
  if (mode == KernelMode::Unknown) {
    FlushDenormals ftz;
    blockUsedBarrier = false;
    runBlock(r, 0, true);
    mode = blockUsedBarrier ? KernelMode::Barrier : KernelMode::Plain;
    setMode(r.kernel, mode);
    first = 1;
  }
  const bool fibers = mode == KernelMode::Barrier;
  bool misdetected = false;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(first, blocks), [&](const tbb::blocked_range<std::size_t>& range) {
    FlushDenormals ftz;
    for (std::size_t b = range.begin(); b != range.end(); ++b) {
      try {
        runBlock(r, b, fibers);
      } catch (const BarrierOutsideFiber&) {
        misdetected = true;
      }
    }
  });
  if (misdetected) {
    // A barrier that the first block never reached: this launch is lost.
    setMode(r.kernel, KernelMode::Barrier);
    std::fprintf(stderr, "quorvelin cpu device: kernel reached __syncthreads() outside its first block's path\n");
    setError(cudaErrorLaunchFailure);
  }
}

cudaError_t submit(const LaunchRequest& r) {
  if (!validConfiguration(r.grid, r.block)) {
    auto& rt = Runtime::get();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    int device = currentDevice();
    if (device < static_cast<int>(rt.devices.size())) rt.devices[device].counters.rejectedLaunches++;
    return setError(cudaErrorInvalidConfiguration);
  }
  auto& rt = Runtime::get();
  int device = currentDevice();
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    if (device >= static_cast<int>(rt.devices.size())) return setError(cudaErrorNoDevice);
  }
  if (!pointersAllowed(r, device)) {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    rt.devices[device].counters.rejectedLaunches++;
    return setError(cudaErrorIllegalAddress);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    rt.devices[device].counters.launches++;
  }
  LaunchRequest queued{r.kernel, r.grid, r.block, nullptr, 0, r.bound, r.thunk};
  rt.enqueue(device, [queued] { runLaunch(queued); });
  return cudaSuccess;
}

}  // namespace qv::cpu::detail

namespace qv::cpu {
void syncthreads() {
  using namespace detail;
  FiberThread* self = currentFiber;
  if (!self) throw BarrierOutsideFiber{};
  blockUsedBarrier = true;
  self->scheduler = std::move(self->scheduler).resume();
}

long long barrierBlocksRun() { return detail::barrierBlocks.load(); }
}  // namespace qv::cpu
