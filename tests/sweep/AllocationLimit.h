#pragma once
// The memory a child of the sweep may take for a file of a few dozen
// kilobytes. Any one allocation larger than the limit is a length the file
// claims but does not hold; so is an allocation that fails because the
// child's address space is used up. Either ends the child at once with a
// report and the calling stack on its standard error, before a kind could
// take the failure for a clear refusal. Under AddressSanitizer its own
// allocation limit does the same (the program sets it), and nothing here is
// armed.
#include <cstdint>

// Whether AddressSanitizer (whose allocator the functions here would stand
// in front of) is built in.
#if defined(__SANITIZE_ADDRESS__)
#define LUMORA_SWEEP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORA_SWEEP_ASAN 1
#endif
#endif

namespace sweep {

// From now on in this process; 0 disarms.
void LimitAllocations(uint64_t largest);

} // namespace sweep
