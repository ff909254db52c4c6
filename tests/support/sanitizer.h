// Whether this test program was built with AddressSanitizer, whose shadow
// memory and quarantine of freed blocks are most of what a process holds
// there: a test of memory does not measure it then.
#pragma once

namespace willasm::test {

#if defined(__SANITIZE_ADDRESS__)
#define WILLASM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WILLASM_UNDER_ASAN 1
#endif
#endif
#ifdef WILLASM_UNDER_ASAN
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

}  // namespace willasm::test
