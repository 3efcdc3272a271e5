#pragma once
// The OFX multithread suite: the host's SMP threads and recursive mutexes.
#include "ofx/ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMultiThreadSuite "OfxMultiThreadSuite"

typedef struct OfxMutex* OfxMutexHandle;

typedef void(OfxThreadFunctionV1)(unsigned int threadIndex, unsigned int threadMax, void* customArg);

typedef struct OfxMultiThreadSuiteV1 {
  OfxStatus (*multiThread)(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg);
  OfxStatus (*multiThreadNumCPUs)(unsigned int* nCPUs);
  OfxStatus (*multiThreadIndex)(unsigned int* threadIndex);
  int (*multiThreadIsSpawnedThread)(void);
  OfxStatus (*mutexCreate)(OfxMutexHandle* mutex, int lockCount);
  OfxStatus (*mutexDestroy)(const OfxMutexHandle mutex);
  OfxStatus (*mutexLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexUnLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexTryLock)(const OfxMutexHandle mutex);
} OfxMultiThreadSuiteV1;

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(OfxMultiThreadSuiteV1) == 72, "OfxMultiThreadSuiteV1 size");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread) == 24 &&
                  offsetof(OfxMultiThreadSuiteV1, mutexCreate) == 32 &&
                  offsetof(OfxMultiThreadSuiteV1, mutexTryLock) == 64,
              "OfxMultiThreadSuiteV1 member offsets");
#endif
