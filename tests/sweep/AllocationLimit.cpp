// The program's allocation functions, in front of the C library's: the sweep
// watches every allocation of every library of its children, the C ones
// (libjpeg, the colour library) included. glibc keeps its allocator under
// the __libc_ names, so these only check the size and the answer.
#include "AllocationLimit.h"

#include "Sanitized.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace {

std::atomic<uint64_t> gLargest{0};

#ifndef LUMORA_SWEEP_ASAN

[[noreturn]] void ReportAllocation(const char* what, size_t size) {
    gLargest.store(0);
    char line[160];
    const int n = std::snprintf(line, sizeof line, "allocation limit: %s of %zu bytes\n", what, size);
    if (n > 0) (void)::write(STDERR_FILENO, line, size_t(n));
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    ::_exit(121);
}

void* CheckedAnswer(void* p, size_t size) {
    if (!p && size != 0 && gLargest.load(std::memory_order_relaxed) != 0) ReportAllocation("a failed allocation", size);
    return p;
}

void CheckSize(size_t size) {
    const uint64_t largest = gLargest.load(std::memory_order_relaxed);
    if (largest != 0 && size > largest) ReportAllocation("an allocation", size);
}

#endif

} // namespace

namespace sweep {

void LimitAllocations(uint64_t largest) {
    if (largest != 0) {
        // The first backtrace loads the unwinder, which allocates: not in
        // the middle of a report.
        void* frame[1];
        (void)::backtrace(frame, 1);
    }
    gLargest.store(kSanitized ? 0 : largest);
}

} // namespace sweep

#ifndef LUMORA_SWEEP_ASAN
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);

void* malloc(size_t size) {
    CheckSize(size);
    return CheckedAnswer(__libc_malloc(size), size);
}
void* calloc(size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
    CheckSize(total);
    return CheckedAnswer(__libc_calloc(count, size), total);
}
void* realloc(void* p, size_t size) {
    CheckSize(size);
    return CheckedAnswer(__libc_realloc(p, size), size);
}
void* memalign(size_t alignment, size_t size) {
    CheckSize(size);
    return CheckedAnswer(__libc_memalign(alignment, size), size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t size) {
    CheckSize(size);
    return CheckedAnswer(__libc_valloc(size), size);
}
void* pvalloc(size_t size) {
    CheckSize(size);
    return CheckedAnswer(__libc_pvalloc(size), size);
}
void* reallocarray(void* p, size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, total);
}
}
#endif
