#pragma once
// The OFX memory suite: host-managed allocations.
#include "ofx/ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(OfxMemorySuiteV1) == 16 && offsetof(OfxMemorySuiteV1, memoryFree) == 8,
              "OfxMemorySuiteV1 layout");
#endif
