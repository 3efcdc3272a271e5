#pragma once
// Threads and mutexes through the multithread suite in use: the host's, the
// support layer's own, or the host's threads with the layer's own locks
// (chosen by checkHostSuite at load).
#include "ofx/ofxsCore.h"

namespace OFX {
namespace MultiThread {

// Chooses the suite the layer uses from the host's multithread suite and
// name:
//  1. no host suite, one of its four thread functions missing, or a host
//     name beginning with "DaVinciResolve": the layer's own complete suite;
//  2. then, when the suite in use lacks one of its five lock functions or
//     the host name begins with "com.sony.Catalyst.Edit": the suite's four
//     thread functions with the layer's own lock functions;
//  3. otherwise the host's suite.
// A name begins with a text when its first characters equal all of it.
void checkHostSuite();
// Forgets the choice (the host's suites are gone after the last unload).
void resetSuite();
// The suite in use: never null, every member set.
const OfxMultiThreadSuiteV1* suite();
// The layer's own suite (complete).
const OfxMultiThreadSuiteV1* ownSuite();

unsigned int getNumCPUs();
unsigned int getThreadIndex();
bool isSpawnedThread();

// Runs function(threadIndex, threadMax) on nThreads threads of the suite in
// use and waits for them. The suite may run fewer threads than asked (even
// one call with threadMax 1): the work must be split by threadMax.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) = 0;
  void multiThread(unsigned int nThreads = 0);  // 0: one per CPU
};

// A recursive mutex of the suite in use (whose handles may be null).
class Mutex {
 public:
  explicit Mutex(int lockCount = 0);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();
  bool tryLock();

 private:
  const OfxMultiThreadSuiteV1* suite_;
  OfxMutexHandle handle_ = nullptr;
};

class AutoMutex {
 public:
  explicit AutoMutex(Mutex& m) : m_(m) { m_.lock(); }
  ~AutoMutex() { m_.unlock(); }
  AutoMutex(const AutoMutex&) = delete;
  AutoMutex& operator=(const AutoMutex&) = delete;

 private:
  Mutex& m_;
};

}  // namespace MultiThread
}  // namespace OFX
