#include "HeldLocks.h"

namespace {

// The calling thread's holds, in the order they were taken. Plain data: a
// lock may be taken or let go in a destructor that runs after the
// thread's other thread-local objects are gone (at a thread's or the
// process's end), and the holds must still be there then.
constexpr int kNamedHolds = 64;
thread_local const char* tNames[kNamedHolds];
thread_local int tCount = 0;

} // namespace

namespace lumora::HeldLocks {

void Taken(const char* name) {
    // Past the named ones a hold is counted alone.
    if (tCount < kNamedHolds) tNames[tCount] = name;
    ++tCount;
}

void Released(const char* name) {
    if (tCount == 0) return;
    // Holds usually end in the reverse order of their start, but guards
    // moved around (unique_lock) may end them in any order.
    const int named = tCount < kNamedHolds ? tCount : kNamedHolds;
    if (tCount <= kNamedHolds) {
        for (int i = named - 1; i >= 0; --i) {
            if (tNames[i] != name) continue;
            for (int j = i; j + 1 < named; ++j) tNames[j] = tNames[j + 1];
            break;
        }
    }
    --tCount;
}

int Count() { return tCount; }

std::string Names() {
    std::string text;
    const int named = tCount < kNamedHolds ? tCount : kNamedHolds;
    for (int i = 0; i < named; ++i) {
        if (!text.empty()) text += ", ";
        text += tNames[i];
    }
    if (tCount > named) text += ", and more";
    return text;
}

} // namespace lumora::HeldLocks
