#pragma once
// KESTRA_AVX2_CLONES: a function compiled for AVX2 and for any x86-64, the
// loader choosing by the processor. Both give the same bits. A
// ThreadSanitizer build compiles the plain version alone: the loader runs
// the choosing function before the sanitizer's runtime has started, and an
// instrumented one crashes there.
#if defined(__SANITIZE_THREAD__)
#define KESTRA_AVX2_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRA_AVX2_CLONES
#endif
#endif
#ifndef KESTRA_AVX2_CLONES
#define KESTRA_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
