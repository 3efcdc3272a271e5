// The multithread suite in use, the layer's own suite (std::thread and
// recursive mutexes), thread spreading and the image processor.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "ofx/ofxsMultiThread.h"
#include "ofx/ofxsProcessing.h"

namespace OFX {
namespace MultiThread {

namespace {

thread_local unsigned int tThreadIndex = 0;
thread_local bool tSpawned = false;

// Marks the current thread as thread `index` of a spread for its lifetime.
struct SpawnedScope {
  unsigned int savedIndex = tThreadIndex;
  bool savedSpawned = tSpawned;
  explicit SpawnedScope(unsigned int index) {
    tThreadIndex = index;
    tSpawned = true;
  }
  ~SpawnedScope() {
    tThreadIndex = savedIndex;
    tSpawned = savedSpawned;
  }
};

OfxStatus ownMultiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg) {
  if (!func) return kOfxStatFailed;
  if (tSpawned) return kOfxStatErrExists;  // the suite cannot be called from its own threads
  if (nThreads == 0) nThreads = 1;
  std::vector<std::thread> threads;
  unsigned int started = 1;
  try {
    threads.reserve(nThreads - 1);
    for (; started < nThreads; ++started)
      threads.emplace_back([=] {
        SpawnedScope scope(started);
        func(started, nThreads, customArg);
      });
  } catch (const std::system_error&) {
    // Fewer threads than asked: the indices not started run below.
  } catch (const std::bad_alloc&) {
  }
  {
    SpawnedScope scope(0);
    func(0, nThreads, customArg);
    for (unsigned int i = started; i < nThreads; ++i) {
      tThreadIndex = i;
      func(i, nThreads, customArg);
    }
  }
  for (auto& t : threads) t.join();
  return kOfxStatOK;
}

OfxStatus ownNumCPUs(unsigned int* n) {
  if (!n) return kOfxStatFailed;
  *n = std::max(1u, std::thread::hardware_concurrency());
  return kOfxStatOK;
}

OfxStatus ownIndex(unsigned int* index) {
  if (!index) return kOfxStatFailed;
  *index = tSpawned ? tThreadIndex : 0;
  return kOfxStatOK;
}

int ownIsSpawned() { return tSpawned ? 1 : 0; }

std::recursive_mutex* asMutex(OfxMutexHandle h) { return reinterpret_cast<std::recursive_mutex*>(h); }

OfxStatus ownMutexCreate(OfxMutexHandle* mutex, int lockCount) {
  if (!mutex) return kOfxStatFailed;
  auto* m = new (std::nothrow) std::recursive_mutex;
  if (!m) return kOfxStatErrMemory;
  for (int i = 0; i < lockCount; ++i) m->lock();
  *mutex = reinterpret_cast<OfxMutexHandle>(m);
  return kOfxStatOK;
}

OfxStatus ownMutexDestroy(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  delete asMutex(mutex);
  return kOfxStatOK;
}

OfxStatus ownMutexLock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  asMutex(mutex)->lock();
  return kOfxStatOK;
}

OfxStatus ownMutexUnLock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  asMutex(mutex)->unlock();
  return kOfxStatOK;
}

OfxStatus ownMutexTryLock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  return asMutex(mutex)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}

// Constant-initialised: usable before any static constructor has run.
constexpr OfxMultiThreadSuiteV1 kOwnSuite = {ownMultiThread, ownNumCPUs,     ownIndex,       ownIsSpawned,
                                             ownMutexCreate, ownMutexDestroy, ownMutexLock, ownMutexUnLock,
                                             ownMutexTryLock};

OfxMultiThreadSuiteV1 gCombined = kOwnSuite;
std::atomic<const OfxMultiThreadSuiteV1*> gChosen{nullptr};

bool hasThreads(const OfxMultiThreadSuiteV1* s) {
  return s && s->multiThread && s->multiThreadNumCPUs && s->multiThreadIndex && s->multiThreadIsSpawnedThread;
}

bool hasLocks(const OfxMultiThreadSuiteV1* s) {
  return s && s->mutexCreate && s->mutexDestroy && s->mutexLock && s->mutexUnLock && s->mutexTryLock;
}

bool beginsWith(const std::string& name, const std::string& prefix) {
  return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void checkHostSuite() {
  const OfxMultiThreadSuiteV1* host = Private::gThreadSuite;
  const ImageEffectHostDescription* description = getImageEffectHostDescription();
  const std::string name = description ? description->hostName : std::string();

  const OfxMultiThreadSuiteV1* inUse = host;
  if (!hasThreads(host) || beginsWith(name, "DaVinciResolve")) inUse = &kOwnSuite;
  if (!hasLocks(inUse) || beginsWith(name, "com.sony.Catalyst.Edit")) {
    gCombined = kOwnSuite;
    gCombined.multiThread = inUse->multiThread;
    gCombined.multiThreadNumCPUs = inUse->multiThreadNumCPUs;
    gCombined.multiThreadIndex = inUse->multiThreadIndex;
    gCombined.multiThreadIsSpawnedThread = inUse->multiThreadIsSpawnedThread;
    inUse = &gCombined;
  }
  gChosen.store(inUse);
}

void resetSuite() { gChosen.store(nullptr); }

const OfxMultiThreadSuiteV1* suite() {
  if (const OfxMultiThreadSuiteV1* chosen = gChosen.load()) return chosen;
  const OfxMultiThreadSuiteV1* host = Private::gThreadSuite;
  return hasThreads(host) && hasLocks(host) ? host : &kOwnSuite;
}

const OfxMultiThreadSuiteV1* ownSuite() { return &kOwnSuite; }

unsigned int getNumCPUs() {
  unsigned int n = 0;
  if (suite()->multiThreadNumCPUs(&n) != kOfxStatOK || n == 0) n = 1;
  return n;
}

unsigned int getThreadIndex() {
  unsigned int index = 0;
  if (suite()->multiThreadIndex(&index) != kOfxStatOK) index = 0;
  return index;
}

bool isSpawnedThread() { return suite()->multiThreadIsSpawnedThread() != 0; }

namespace {
struct Spread {
  Processor* processor;
  std::mutex mutex;
  std::exception_ptr error;
};

// Called by the suite on each of its threads: nothing may escape into it.
void spreadFunction(unsigned int threadIndex, unsigned int threadMax, void* arg) {
  auto* spread = static_cast<Spread*>(arg);
  try {
    spread->processor->multiThreadFunction(threadIndex, threadMax);
  } catch (...) {
    std::lock_guard<std::mutex> lock(spread->mutex);
    if (!spread->error) spread->error = std::current_exception();
  }
}
}  // namespace

void Processor::multiThread(unsigned int nThreads) {
  if (nThreads == 0) nThreads = getNumCPUs();
  if (nThreads <= 1) {
    multiThreadFunction(0, 1);
    return;
  }
  Spread spread{this, {}, nullptr};
  if (suite()->multiThread(spreadFunction, nThreads, &spread) != kOfxStatOK) {
    // The suite could not spread the work (for instance when called from one
    // of its own threads): do all of it here.
    if (!spread.error) multiThreadFunction(0, 1);
  }
  if (spread.error) std::rethrow_exception(spread.error);
}

Mutex::Mutex(int lockCount) : suite_(suite()) {
  if (suite_->mutexCreate(&handle_, lockCount) != kOfxStatOK) handle_ = nullptr;
}

Mutex::~Mutex() {
  if (handle_) suite_->mutexDestroy(handle_);
}

void Mutex::lock() { suite_->mutexLock(handle_); }
void Mutex::unlock() { suite_->mutexUnLock(handle_); }
bool Mutex::tryLock() { return suite_->mutexTryLock(handle_) == kOfxStatOK; }

}  // namespace MultiThread

// ------------------------------------------------------------ image processor

void ImageProcessor::process() {
  if (!dstImg_) return;
  const OfxRectI& b = dstImg_->getBounds();
  window_ = {std::max(renderWindow_.x1, b.x1), std::max(renderWindow_.y1, b.y1), std::min(renderWindow_.x2, b.x2),
             std::min(renderWindow_.y2, b.y2)};
  if (window_.x2 <= window_.x1 || window_.y2 <= window_.y1) return;
  const unsigned int rows = unsigned(window_.y2 - window_.y1);
  multiThread(std::min(MultiThread::getNumCPUs(), rows));
}

void ImageProcessor::multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) {
  if (threadMax == 0) threadMax = 1;
  if (threadIndex >= threadMax) return;
  const std::int64_t rows = window_.y2 - window_.y1;
  OfxRectI band = window_;
  band.y1 = window_.y1 + int(rows * threadIndex / threadMax);
  band.y2 = window_.y1 + int(rows * (threadIndex + 1) / threadMax);
  if (band.y2 > band.y1) multiThreadProcessImages(band);
}

}  // namespace OFX
