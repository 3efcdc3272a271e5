#pragma once
// QV_UNDER_ASAN is 1 in a build with AddressSanitizer: its allocator holds
// freed memory in a quarantine of its own (the resident set and the C
// library's heap then measure the sanitizer), and the cpu back-end's blocks
// come from its heap, never from pools.
#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif
