#pragma once
// A contact sheet's locks (its document lock and its scan lock): recursive,
// and counted while held, so that no nested loop begins with one held.
#include "HeldLocks.h"

#include <mutex>

class SheetLock : public lumora::CountedLock<std::recursive_mutex> {
public:
    // name: the lock, as a report of a hold names it; a literal.
    explicit SheetLock(const char* name = "a sheet's lock") : CountedLock(name) {}
};
