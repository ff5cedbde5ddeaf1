/*
 * Keeps count of who uses the engine and creates or frees its contexts to match. Each thread
 * context counts its own nested uses, the process context counts the threads that joined through
 * initialisation, and gLiveInitialisations counts the process contexts, the last of which takes
 * the shared record with it. Other code enters through FpEnterThread, which locks the thread's and
 * the process's context, and must call FpLeaveThread after each successful entry.
 */
#include "FpContext.h"

#include "FpEvalKinds.h"

#include <cstring>

namespace kestra {

namespace {

// Key of the two processor contexts in thread memory (one per scope).
const char gContextKey = 0;
// Process-wide state, changed only by start-up and shut-down, which callers
// must not run at the same time.
int32_t gLiveInitialisations = 0;
// Created by the first initialisation and freed when gLiveInitialisations falls back to 0; process
// contexts only borrow it.
FpShared* gShared = nullptr;

// A context that is found comes back locked, so each successful find needs its matching unlock.
FpThreadContext* findThread() { return static_cast<FpThreadContext*>(VxThreadMemFind(&gContextKey, VxScopeThread)); }
FpProcessContext* findProcess() {
    return static_cast<FpProcessContext*>(VxThreadMemFind(&gContextKey, VxScopeProcess));
}
void unlockThread() { VxThreadMemUnlock(&gContextKey, VxScopeThread); }
void unlockProcess() { VxThreadMemUnlock(&gContextKey, VxScopeProcess); }

// A new thread context with one use, left locked.
FpThreadContext* createThread(FpProcessContext* process) {
    auto* t = static_cast<FpThreadContext*>(VxThreadMemCreate(&gContextKey, VxScopeThread, sizeof(FpThreadContext)));
    if (!t) return nullptr;
    std::memset(t, 0, sizeof *t);
    // May be null, as for a thread that only attaches; FpEnterThread fills it in on each entry.
    t->process = process;
    t->useCount = 1;
    return t;
}

FpShared* makeShared(const FpInitOptionsRecord* options) {
    auto* shared = static_cast<FpShared*>(allocSysBufferPtr(sizeof(FpShared)));
    if (!shared) return nullptr;
    std::memset(shared, 0, sizeof *shared);
    shared->module = VxGetModuleHandle("Kestra.dll");
    shared->moduleAgain = shared->module;
    // Options count only when the shared record is made. A later initialisation that finds the
    // record already there does not apply its own.
    shared->options = options ? options->options : 0;
    FpClearEvalKinds(shared->kinds);
    // The separable engine is registered from the start, as FpChooseEvalKind falls back on it.
    FpRegisterEvalKind(kSeparableKind, shared->kinds);
    return shared;
}

} // namespace

FpShared* FpSharedRecord() { return gShared; }

FpStatus FpInitialize() { return FpInitializeWithOptions(nullptr); }

// Takes the shortest of three ways: a thread that already has a context adds a use, a new thread
// joins an existing process context, and otherwise the shared record, thread context and process
// context are made as needed.
FpStatus FpInitializeWithOptions(const FpInitOptionsRecord* options) {
    if (gLiveInitialisations > 0) {
        if (FpThreadContext* t = findThread()) {
            ++t->useCount;
            unlockThread();
            return FpOk;
        }
        if (FpProcessContext* p = findProcess()) {
            FpThreadContext* t = createThread(p);
            if (!t) {
                unlockProcess();
                return FpNoThreadContext;
            }
            // users counts threads, not calls: a thread that initialises three times adds 1 here
            // and has a useCount of 3.
            ++p->users;
            unlockThread();
            unlockProcess();
            return FpOk;
        }
    }
    bool madeShared = false;
    if (!gShared) {
        gShared = makeShared(options);
        if (!gShared) return FpNoSharedMemory;
        madeShared = true;
    }
    // Undoes only what this call made, so a failure does not free a shared record that others
    // still use.
    auto undoShared = [&] {
        if (madeShared) {
            freeSysBufferPtr(gShared);
            gShared = nullptr;
        }
    };
    bool madeThread = false;
    FpThreadContext* t = findThread();
    if (!t) {
        t = createThread(nullptr);
        if (!t) {
            undoShared();
            return FpNoThreadContext;
        }
        madeThread = true;
    }
    auto* p = static_cast<FpProcessContext*>(VxThreadMemCreate(&gContextKey, VxScopeProcess, sizeof(FpProcessContext)));
    if (!p) {
        unlockThread();
        // A thread context that was there before this call is kept; one made above is destroyed,
        // after its lock has been released.
        if (madeThread) VxThreadMemDestroy(&gContextKey, VxScopeThread);
        undoShared();
        return FpNoThreadContext;
    }
    std::memset(p, 0, sizeof *p);
    p->users = 1;
    VxInitializeCriticalSection(&p->lock);
    p->shared = gShared;
    t->process = p;
    unlockProcess();
    unlockThread();
    ++gLiveInitialisations;
    return FpOk;
}

FpStatus FpTerminate() {
    FpThreadContext* t = FpEnterThread();
    if (!t) return FpNoThreadContext;
    // Uses beyond the first only lower the thread's own count. The last one gives up the thread's
    // place in the process context.
    if (t->useCount > 1) {
        --t->useCount;
        FpLeaveThread();
        return FpOk;
    }
    FpProcessContext* p = t->process;
    --p->users;
    if (p->users > 0) {
        FpLeaveThread();
        VxThreadMemDestroy(&gContextKey, VxScopeThread);
        return FpOk;
    }
    if (--gLiveInitialisations <= 0) {
        gLiveInitialisations = 0;
        freeSysBufferPtr(gShared);
        gShared = nullptr;
    }
    // Reached by the last thread only. The critical section lies inside the process context, so it
    // is deleted before that memory is unlocked and destroyed.
    VxDeleteCriticalSection(&p->lock);
    FpLeaveThread();
    VxThreadMemDestroy(&gContextKey, VxScopeThread);
    VxThreadMemDestroy(&gContextKey, VxScopeProcess);
    return FpOk;
}

// Gives the thread a context without touching the process's user count, so it neither needs a
// started engine nor keeps one alive.
FpStatus FpAttachThread() {
    if (FpThreadContext* t = findThread()) {
        ++t->useCount;
        unlockThread();
        return FpOk;
    }
    if (!createThread(nullptr)) return FpNoThreadContext;
    unlockThread();
    return FpOk;
}

FpStatus FpDetachThread() {
    FpThreadContext* t = findThread();
    if (!t) return FpFailed;
    // The result is noted while the context is still locked, because the count must not be read
    // after the unlock.
    const bool last = --t->useCount == 0;
    unlockThread();
    if (last) VxThreadMemDestroy(&gContextKey, VxScopeThread);
    return FpOk;
}

FpThreadContext* FpEnterThread() {
    FpThreadContext* t = findThread();
    if (!t) return nullptr;
    FpProcessContext* p = findProcess();
    if (!p) {
        // Without a process context the entry fails as a whole, so the thread lock just taken is
        // released and the caller has nothing to leave.
        unlockThread();
        return nullptr;
    }
    t->process = p;
    return t;
}

void FpLeaveThread() {
    unlockProcess();
    unlockThread();
}

} // namespace kestra
