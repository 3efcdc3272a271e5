// Kernel execution on the CPU. A launch is validated as CUDA validates it,
// its pointer and texture arguments are checked against what the current
// device may touch, and then its blocks run on oneTBB.
//
// Each block starts its thread 0 as a fiber. When that thread ends without
// reaching __syncthreads(), no thread of the block synchronises (a barrier
// must be reached by the whole block or by none of it), and the other threads
// run one after another on the worker's own stack: the fast path. When thread
// 0 stops at a barrier, every thread of the block runs as a fiber, pass after
// pass, each pass taking every unfinished thread to its next barrier or its
// end, so the block crosses each barrier together.
//
// Fibers are made with Boost.Context's fcontext primitives and switch with
// its jump (or, on x86-64, a copy of it that leaves the floating-point control
// words alone), annotated for AddressSanitizer and ThreadSanitizer when the
// build uses them.
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <boost/context/detail/fcontext.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "device/cpu/launch.h"
#include "internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif
#if QV_ASAN
#include <sanitizer/common_interface_defs.h>
#endif
#if QV_TSAN
#include <sanitizer/tsan_interface.h>
#endif

__thread uint3 threadIdx QV_BUILTIN_TLS;
__thread uint3 blockIdx QV_BUILTIN_TLS;
__thread dim3 blockDim QV_BUILTIN_TLS;
__thread dim3 gridDim QV_BUILTIN_TLS;

namespace qv::cpu {
__thread unsigned long long blockEpoch QV_BUILTIN_TLS = 0;
}

namespace qv::cpu::detail {
namespace {

namespace fc = boost::context::detail;

std::atomic<long long> barrierBlocks{0};

// Thrown by __syncthreads() in a thread that does not run as a fiber.
struct BarrierOutsideFiber {};

// ---- Fiber stacks ---------------------------------------------------------
// Stacks are mapped lazily (only touched pages cost memory) with a guard page
// below, and cached per worker thread.
#if QV_ASAN || QV_TSAN
constexpr std::size_t kStackSize = 1024 * 1024;  // instrumented frames are larger
#else
constexpr std::size_t kStackSize = 256 * 1024;
#endif

struct Stack {
  char* bottom = nullptr;  // lowest usable address
  std::size_t size = 0;    // usable bytes
#if QV_TSAN
  void* tsanFiber = nullptr;  // ThreadSanitizer's fiber state, reused with the stack (costly to create)
#endif
};

class StackPool {
 public:
  Stack allocate() {
#if QV_TSAN
    std::lock_guard<std::mutex> lock(mutex_);
#endif
    if (!free_.empty()) {
      Stack s = free_.back();
      free_.pop_back();
      return s;
    }
    const std::size_t guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* base = mmap(nullptr, kStackSize + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                      -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    mprotect(base, guard, PROT_NONE);
    Stack s;
    s.bottom = static_cast<char*>(base) + guard;
    s.size = kStackSize;
#if QV_TSAN
    s.tsanFiber = __tsan_create_fiber(0);
#endif
    return s;
  }
  void release(Stack s) {
#if QV_TSAN
    std::lock_guard<std::mutex> lock(mutex_);
#endif
    free_.push_back(s);
  }
  ~StackPool() {
    const std::size_t guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const Stack& s : free_) {
      munmap(s.bottom - guard, s.size + guard);
#if QV_TSAN
      __tsan_destroy_fiber(s.tsanFiber);
#endif
    }
  }

 private:
  std::vector<Stack> free_;
#if QV_TSAN
  std::mutex mutex_;
#endif
};
#if QV_TSAN
StackPool stackPool;  // shared: the threads that run blocks live for one launch
#else
thread_local StackPool stackPool;
#endif

// ---- Fibers ----------------------------------------------------------------
// The switch between fibers. On x86-64 (without the sanitizers) a copy of
// fcontext's jump that keeps the callee-saved registers and leaves the
// floating-point control words (MXCSR, the x87 control word) alone: every
// fiber of a block runs on the same host thread under the same control words
// (the launch sets flush-to-zero for all of them), and loading them is most
// of the switch's cost. Frames made by make_fcontext have the same layout.
#if defined(__x86_64__) && defined(__ELF__) && !QV_ASAN && !QV_TSAN
extern "C" fc::transfer_t qv_cpu_jump_fcontext(fc::fcontext_t to, void* data);
asm(R"(
  .pushsection .text
  .p2align 4
  .globl qv_cpu_jump_fcontext
  .hidden qv_cpu_jump_fcontext
  .type qv_cpu_jump_fcontext, @function
qv_cpu_jump_fcontext:
  leaq -0x38(%rsp), %rsp
  movq %r12, 0x8(%rsp)
  movq %r13, 0x10(%rsp)
  movq %r14, 0x18(%rsp)
  movq %r15, 0x20(%rsp)
  movq %rbx, 0x28(%rsp)
  movq %rbp, 0x30(%rsp)
  movq %rsp, %rax
  movq %rdi, %rsp
  movq 0x38(%rsp), %r8
  movq 0x8(%rsp), %r12
  movq 0x10(%rsp), %r13
  movq 0x18(%rsp), %r14
  movq 0x20(%rsp), %r15
  movq 0x28(%rsp), %rbx
  movq 0x30(%rsp), %rbp
  leaq 0x40(%rsp), %rsp
  movq %rsi, %rdx
  movq %rax, %rdi
  jmp *%r8
  .size qv_cpu_jump_fcontext, .-qv_cpu_jump_fcontext
  .popsection
)");
inline fc::transfer_t jumpTo(fc::fcontext_t to, void* data) { return qv_cpu_jump_fcontext(to, data); }
#else
inline fc::transfer_t jumpTo(fc::fcontext_t to, void* data) { return fc::jump_fcontext(to, data); }
#endif

struct Scheduler;

struct Fiber {
  fc::fcontext_t context = nullptr;  // where the fiber resumes
  Stack stack;
  uint3 index{};
  bool done = false;
  bool failed = false;  // the thread ended by an exception
  Scheduler* scheduler = nullptr;
};

// The host side of one block's fibers.
struct Scheduler {
  const LaunchRequest* request = nullptr;
  StackPool* pool = nullptr;  // this worker's stacks (looked up once per block)
  fc::fcontext_t returnTo = nullptr;  // the host context while a fiber runs
  const void* hostStackBottom = nullptr;  // the host stack, for AddressSanitizer
  std::size_t hostStackSize = 0;
#if QV_TSAN
  void* tsanHost = nullptr;
#endif
};

__thread Fiber* currentFiber QV_BUILTIN_TLS = nullptr;

[[noreturn]] void fiberMain(fc::transfer_t from) {
  Fiber* self = static_cast<Fiber*>(from.data);
  Scheduler* s = self->scheduler;
  s->returnTo = from.fctx;
#if QV_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &s->hostStackBottom, &s->hostStackSize);
#endif
  try {
    s->request->runThread(s->request->bound.get());
  } catch (...) {
    self->failed = true;
  }
  self->done = true;
#if QV_ASAN
  __sanitizer_start_switch_fiber(nullptr, s->hostStackBottom, s->hostStackSize);  // this stack ends here
#endif
#if QV_TSAN
  __tsan_switch_to_fiber(s->tsanHost, 0);
#endif
  jumpTo(s->returnTo, nullptr);
  std::abort();  // a finished fiber is never resumed
}

// Where a fiber's stack starts below the top of its mapping. Every mapping
// starts on a page, so without an offset the hot top frames of a block's
// fibers would all fall into the same few sets of the data cache and evict
// one another at every barrier; the offsets spread them over a page.
//
// AddressSanitizer keeps the shadow of the frames a finished fiber leaves on
// its stack (a fiber never returns through them); a stack taken again at
// another offset would then meet those stale red zones in its own frames.
// Under it every fiber starts at the top.
#if QV_ASAN
std::size_t stackColour(unsigned) { return 0; }
#else
std::size_t stackColour(unsigned linear) { return (linear % 64u) * 64u; }
#endif

void startFiber(Fiber& f, Scheduler& s, unsigned linear, dim3 block) {
  f.scheduler = &s;
  f.index = uint3{linear % block.x, (linear / block.x) % block.y, linear / (block.x * block.y)};
  f.stack = s.pool->allocate();
  const std::size_t usable = f.stack.size - stackColour(linear);
  f.context = fc::make_fcontext(f.stack.bottom + usable, usable, &fiberMain);
}

void finishFiber(Fiber& f) {
  f.scheduler->pool->release(f.stack);
  f.stack = Stack{};
}

// Runs the fiber until it reaches a barrier or ends.
void resume(Fiber& f) {
  threadIdx = f.index;
  currentFiber = &f;
#if QV_ASAN
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, f.stack.bottom, f.stack.size);
#endif
#if QV_TSAN
  __tsan_switch_to_fiber(f.stack.tsanFiber, 0);
#endif
  fc::transfer_t back = jumpTo(f.context, &f);
  f.context = back.fctx;
#if QV_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  currentFiber = nullptr;
  if (f.done) finishFiber(f);
}

// Called by the fiber at a barrier: back to the host until the next pass.
void suspend(Fiber& f) {
  Scheduler* s = f.scheduler;
#if QV_ASAN
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, s->hostStackBottom, s->hostStackSize);
#endif
#if QV_TSAN
  __tsan_switch_to_fiber(s->tsanHost, 0);
#endif
  fc::transfer_t back = jumpTo(s->returnTo, nullptr);
  s->returnTo = back.fctx;
#if QV_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, &s->hostStackBottom, &s->hostStackSize);
#endif
}

// ---- Blocks ------------------------------------------------------------------
uint3 blockCoordinates(std::size_t linear, dim3 grid) {
  return uint3{static_cast<unsigned>(linear % grid.x), static_cast<unsigned>((linear / grid.x) % grid.y),
               static_cast<unsigned>(linear / (std::size_t(grid.x) * grid.y))};
}

// Runs one block; false when a thread ended by an exception.
bool runBlock(const LaunchRequest& r, std::size_t linear) {
  blockIdx = blockCoordinates(linear, r.grid);
  blockDim = r.block;
  gridDim = r.grid;
  ++blockEpoch;
  const unsigned count = r.block.x * r.block.y * r.block.z;

  Scheduler scheduler;
  scheduler.request = &r;
  scheduler.pool = &stackPool;
#if QV_TSAN
  scheduler.tsanHost = __tsan_get_current_fiber();
#endif
  Fiber first;
  startFiber(first, scheduler, 0, r.block);
  resume(first);
  if (first.done) {
    // No barrier on thread 0's path, so none on any thread's.
    if (first.failed) return false;
    if (count > 1) r.runThreads(r.bound.get(), 1);
    return true;
  }

  // The block synchronises: every thread becomes a fiber. (Fibers hold their
  // own address, so none may move once started.)
  barrierBlocks++;
  std::vector<Fiber> others(count - 1);
  for (unsigned i = 1; i < count; ++i) startFiber(others[i - 1], scheduler, i, r.block);
  // Thread 0 already waits at the first barrier: the others catch up first.
  for (bool pending = true, caughtUp = false; pending; caughtUp = true) {
    pending = false;
    if (caughtUp && !first.done) resume(first);
    pending |= !first.done;
    for (Fiber& f : others) {
      if (f.done) continue;
      resume(f);
      pending |= !f.done;
    }
  }
  if (first.failed) return false;
  for (const Fiber& f : others)
    if (f.failed) return false;
  return true;
}

struct FlushDenormals {
  unsigned saved = _mm_getcsr();
  FlushDenormals() { _mm_setcsr(saved | 0x8040); }  // FTZ and DAZ
  ~FlushDenormals() { _mm_setcsr(saved); }
};

bool validConfiguration(dim3 grid, dim3 block) {
  if (grid.x == 0 || grid.y == 0 || grid.z == 0 || block.x == 0 || block.y == 0 || block.z == 0) return false;
  if (grid.x > 2147483647u || grid.y > 65535 || grid.z > 65535) return false;
  if (block.x > 1024 || block.y > 1024 || block.z > 64) return false;
  return std::size_t(block.x) * block.y * block.z <= 1024;
}

// A kernel on `device` may touch its own memory, pinned host memory, the
// memory of peers it has enabled and its own texture objects; anything else
// is reported. Call with the runtime's mutex held.
bool accessAllowed(const LaunchRequest& r, int device) {
  auto& rt = Runtime::get();
  auto violation = [&](const char* what, const void* p) {
    std::fprintf(stderr, "quorvelin cpu device: kernel %p on device %d given %s %p\n", r.kernel, device, what, p);
    rt.devices[device].counters.accessViolations++;
    return false;
  };
  for (int i = 0; i < r.pointerCount; ++i) {
    const void* p = r.pointers[i];
    if (!p) continue;
    const Allocation* a = rt.find(p);
    if (!a) a = rt.find(static_cast<const char*>(p) - 1);  // the end of an allocation
    if (!a) return violation("an unregistered host pointer", p);
    if (a->kind == MemoryKind::Array) return violation("a pointer to a CUDA array", p);
    if (!rt.mayAccess(device, *a)) return violation("a pointer into another device's memory without peer access", p);
  }
  for (int i = 0; i < r.handleCount; ++i) {
    int owner = textureDevice(r.handles[i]);
    if (owner >= 0 && owner != device)
      return violation("a texture object of another device", reinterpret_cast<const void*>(r.handles[i]));
  }
  return true;
}

// Runs body(b) for every block b in parallel. On oneTBB, isolated so that a
// waiting thread takes up no unrelated TBB work (which could launch a kernel
// on this device) in the middle of this launch. Under ThreadSanitizer on
// plain threads instead: oneTBB's scheduler synchronises inside a library
// that ThreadSanitizer does not see, so every launch would be reported.
template <typename Body>
void forEachBlock(std::size_t blocks, const Body& body) {
#if QV_TSAN
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    FlushDenormals ftz;
    for (std::size_t b; (b = next++) < blocks;) body(b);
  };
  // Two threads: blocks still run concurrently, and a barrier kernel needs
  // no more than two blocks' worth of fibers (each costly to ThreadSanitizer).
  const std::size_t count = std::min<std::size_t>(blocks, 2);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < count; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
#else
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks), [&](const tbb::blocked_range<std::size_t>& range) {
      FlushDenormals ftz;
      for (std::size_t b = range.begin(); b != range.end(); ++b) body(b);
    });
  });
#endif
}
}  // namespace

cudaError_t runLaunch(const LaunchRequest& r, int device) {
  std::atomic<bool> failed{false};
  std::atomic<bool> barrierOutsideFiber{false};
  forEachBlock(std::size_t(r.grid.x) * r.grid.y * r.grid.z, [&](std::size_t b) {
    try {
      if (!runBlock(r, b)) failed = true;
    } catch (const BarrierOutsideFiber&) {
      barrierOutsideFiber = true;
      failed = true;
    } catch (...) {
      failed = true;
    }
  });
  if (barrierOutsideFiber) {
    std::fprintf(stderr,
                 "quorvelin cpu device: kernel %p on device %d: __syncthreads() reached by some threads of a block "
                 "but not by its thread 0\n",
                 r.kernel, device);
  }
  if (failed) {
    std::fprintf(stderr, "quorvelin cpu device: kernel %p on device %d failed\n", r.kernel, device);
    return cudaErrorLaunchFailure;
  }
  return cudaSuccess;
}

cudaError_t submit(const LaunchRequest& r) {
  auto& rt = Runtime::get();
  const int device = currentDevice();
  {
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    if (device >= rt.deviceCount()) return setError(cudaErrorNoDevice);
    DeviceCounters& counters = rt.devices[device].counters;
    if (!validConfiguration(r.grid, r.block)) {
      counters.rejectedLaunches++;
      return setError(cudaErrorInvalidConfiguration);
    }
    if (!accessAllowed(r, device)) {
      counters.rejectedLaunches++;
      return setError(cudaErrorIllegalAddress);
    }
    counters.launches++;
    if (rt.logging) rt.log.push_back(LoggedWork{r.kernel, r.grid, r.block, device});
  }
  LaunchRequest queued = r;
  queued.pointers = nullptr;  // they live on the caller's stack
  queued.pointerCount = 0;
  queued.handles = nullptr;
  queued.handleCount = 0;
  rt.enqueue(device, [queued, device] { return runLaunch(queued, device); });
  return cudaSuccess;
}

}  // namespace qv::cpu::detail

namespace qv::cpu {
void syncthreads() {
  detail::Fiber* self = detail::currentFiber;
  if (!self) throw detail::BarrierOutsideFiber{};
  detail::suspend(*self);
}

long long barrierBlocksRun() { return detail::barrierBlocks.load(); }
}  // namespace qv::cpu
