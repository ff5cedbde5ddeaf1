// The memory pool when the process runs out of address space: a failing
// allocation purges and retries, and what cannot be had fails with the pool's
// code or the allocator's own. The cap on the address space leaves no room
// for a sanitizer's shadow memory, so these run in the tree built without one.
#include "BlockOMemory.h"
#include "BlockOMemoryPool.h"
#include "CoreTestSupport.h"
#include "NbErrorCodes.h"
#include "Sanitized.h"
#include "StBlockOMemoryPoolExceptionDisabler.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace NimbalCore;

namespace {

constexpr uint64_t MB = 1 << 20;

// The pool as the program has it: no budget of its own, failures thrown.
void UseFreshPool() {
    BlockOMemoryPool* pool = BlockOMemoryPool::Instance(true);
    pool->SetMemoryBudget(~uint64_t(0));
    pool->SetThrowOnFailure(1);
}

// Keeps the compiler from leaving out an allocation whose memory is unused.
char* Escape(char* p) {
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

uint64_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// Runs body in a child process; answers its exit status.
int InCappedChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        int result = 99;
        try {
            result = body();
        } catch (...) {
            result = 98;
        }
        _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Caps the address space 32 MB above what is in use.
bool Cap() {
    const rlimit limit{AddressSpaceInUse() + 32 * MB, RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace

TEST(MemoryPoolCapTest, FailingMallocPurgesAndRetries) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need the address space a cap takes away";
    UseFreshPool();
    // A purgeable block makes room for an allocation that would not fit.
    EXPECT_EQ(InCappedChild([] {
                  BlockOMemory cache;
                  cache.Create(96 * MB);
                  if (!Cap()) return 2;
                  std::unique_ptr<char[]> big(Escape(new char[80 * MB]));
                  return cache.IsAllocated() ? 3 : 0;
              }),
              0);
    // Nothing to purge: the pool's 1500 comes out of the allocation ...
    EXPECT_EQ(InCappedChild([] {
                  if (!Cap()) return 2;
                  try {
                      std::unique_ptr<char[]> big(Escape(new char[200 * MB]));
                  } catch (const YlmErrp& e) {
                      return e.GetCode() == NbErrOutOfMemory ? 0 : 4;
                  }
                  return 3;
              }),
              0);
    // ... and under a disabler the allocator's own failure.
    EXPECT_EQ(InCappedChild([] {
                  StBlockOMemoryPoolExceptionDisabler disabler;
                  if (!Cap()) return 2;
                  try {
                      std::unique_ptr<char[]> big(Escape(new char[200 * MB]));
                  } catch (const std::bad_alloc&) {
                      char* none = Escape(new (std::nothrow) char[200 * MB]);
                      return none == nullptr ? 0 : 5;
                  }
                  return 3;
              }),
              0);
}
