#pragma once
// The OFX message suites: messages to the user, and (version 2) messages
// that stay on an instance until cleared.
#include "ofx/ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMessageSuite "OfxMessageSuite"

#define kOfxMessageFatal "OfxMessageFatal"
#define kOfxMessageError "OfxMessageError"
#define kOfxMessageWarning "OfxMessageWarning"
#define kOfxMessageMessage "OfxMessageMessage"
#define kOfxMessageLog "OfxMessageLog"
#define kOfxMessageQuestion "OfxMessageQuestion"

typedef struct OfxMessageSuiteV1 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
} OfxMessageSuiteV1;

typedef struct OfxMessageSuiteV2 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
  OfxStatus (*setPersistentMessage)(void* handle, const char* messageType, const char* messageId,
                                    const char* format, ...);
  OfxStatus (*clearPersistentMessage)(void* handle);
} OfxMessageSuiteV2;

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(OfxMessageSuiteV1) == 8, "OfxMessageSuiteV1 size");
static_assert(sizeof(OfxMessageSuiteV2) == 24 && offsetof(OfxMessageSuiteV2, setPersistentMessage) == 8 &&
                  offsetof(OfxMessageSuiteV2, clearPersistentMessage) == 16,
              "OfxMessageSuiteV2 layout");
#endif
