#include "ZynImageLocks.h"

#include "HeldLocks.h"

namespace NimbalCore {

namespace {

// How deep this thread is in stretches of calls: only the outermost one
// takes the table (a reader that took it twice could wait behind a writer
// that waits for its first hold).
thread_local int tCallDepth = 0;

constexpr const char* kTableName = "the camera interface's table of images";

} // namespace

std::shared_mutex& ZynImageLocks::Table() {
    static std::shared_mutex table;
    return table;
}

void ZynImageLocks::EnterCalls() {
    if (tCallDepth++ > 0) return;
    Table().lock_shared();
    lumora::HeldLocks::Taken(kTableName);
}

void ZynImageLocks::LeaveCalls() {
    if (--tCallDepth > 0) return;
    lumora::HeldLocks::Released(kTableName);
    Table().unlock_shared();
}

bool ZynImageLocks::CallsWouldGoAhead() {
    if (tCallDepth > 0 || !Table().try_lock_shared()) return tCallDepth > 0;
    Table().unlock_shared();
    return true;
}

bool ZynImageLocks::ChangeWouldGoAhead() {
    if (tCallDepth > 0 || !Table().try_lock()) return tCallDepth > 0;
    Table().unlock();
    return true;
}

ZynImageLocks::TableChange::TableChange() {
    if (tCallDepth > 0) return;
    Table().lock();
    lumora::HeldLocks::Taken(kTableName);
    held_ = true;
}

ZynImageLocks::TableChange::~TableChange() {
    if (!held_) return;
    lumora::HeldLocks::Released(kTableName);
    Table().unlock();
}

} // namespace NimbalCore
