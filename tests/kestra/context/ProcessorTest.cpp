// The processor's objects and contexts: sizes of the padded kernel layout,
// the evaluation-kind table, threads, the gain table and the status mapping.
#include "FpContext.h"
#include "FpEvalKinds.h"
#include "KestraTestSupport.h"
#include "PsfStatus.h"

#include <thread>

using namespace kestratest;
using namespace kestra;

// Pins the rounding-up logarithm first, because the padded sample counts below follow from it: 5
// gives 3, since 8 is the first power of two that holds it. Zero and negative arguments give 0.
TEST(KestraProcessor, CeilLog2AndPaddedSampleCounts) {
    const int64_t n[] = {0, 1, 2, 5, 7, 32, 64, -3, 65, 0x7FFFFFFF};
    const int32_t log[] = {0, 0, 1, 3, 3, 5, 6, 0, 7, 31};
    for (size_t i = 0; i < std::size(n); ++i) EXPECT_EQ(FpCeilLog2(n[i]), log[i]) << n[i];

    const struct {
        int32_t taps, variants, levels;
        uint32_t count;
    } tables[] = {{5, 64, 4, 2048}, {32, 64, 18, 65536}, {1, 256, 1, 256}, {7, 3, 3, 128}};
    // Each dimension is padded to a power of two by itself before they are multiplied. 5 taps, 64
    // variants and 4 levels give 8 x 64 x 4 = 2048; 7, 3 and 3 give 8 x 4 x 4 = 128. The
    // live-block count taken here is compared at the end, so a table or buffer left behind fails
    // the test.
    const uint64_t before = lumora::MovableMemory::liveBlocks();
    for (const auto& c : tables) {
        Handle h = 0;
        ASSERT_EQ(FpNewKernelTable(h), FpOk);
        FpKernelTable* t = FpLockKernelTable(h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->headerWord, 48u);
        t->taps = c.taps;
        t->variants = c.variants;
        t->levels = c.levels;
        t->bytesPerSample = 2;
        t->secondTable = 1;
        ASSERT_EQ(FpAllocKernelSamples(t), FpOk);
        EXPECT_EQ(t->sampleCount, c.count);
        EXPECT_EQ(lumora::MovableMemory::size(t->sampleHandle), uint64_t(c.count) * 2);
        // The second table is not padded: it takes 4 bytes for each pair of level and variant, so
        // 3 levels of 3 variants need 36 bytes although the samples are padded to 4 x 4.
        EXPECT_EQ(lumora::MovableMemory::size(t->secondHandle), uint64_t(c.levels) * uint64_t(c.variants) * 4);
        // The padding stays zero; the last real sample sits where the layout says.
        const auto* s = static_cast<const int16_t*>(t->samples);
        EXPECT_EQ(s[c.count - 1], 0);
        EXPECT_LT(FpSampleIndex(*t, c.levels - 1, c.variants - 1, c.taps - 1), c.count);
        FpFreeKernelTable(t);
    }
    // Sizes the layout cannot hold are refused before any allocation.
    Handle h = 0;
    ASSERT_EQ(FpNewKernelTable(h), FpOk);
    FpKernelTable* t = FpLockKernelTable(h);
    // These sizes ask for 2^16 x 2^16 x 2 = 2^33 samples, which would wrap to 0 in 32 bits.
    t->taps = 1 << 16;
    t->variants = 1 << 16;
    t->levels = 2;
    t->bytesPerSample = 2;
    EXPECT_EQ(FpAllocKernelSamples(t), FpNoMemory);
    // Zero taps must be refused as such. The logarithm of 0 is 0, so padding alone would count one
    // tap and arrive at 65536 x 2 = 131072 samples, a size that fits.
    t->taps = 0;
    EXPECT_EQ(FpAllocKernelSamples(t), FpNoMemory);
    FpFreeKernelTable(t);
    EXPECT_EQ(lumora::MovableMemory::liveBlocks(), before);
}

TEST(KestraProcessor, EvaluationKindTable) {
    FpEvalKind table[kEvalKindSlots];
    FpClearEvalKinds(table);
    EXPECT_EQ(FpRegisterEvalKind(5, table), FpOk);
    EXPECT_EQ(FpRegisterEvalKind(5, table), FpOk); // again: one more user, no new slot
    EXPECT_EQ(table[0].kind, 5u);
    EXPECT_EQ(table[0].users, 2u);
    EXPECT_EQ(table[1].kind, 0u);
    // Nine more kinds, 10 to 18, join kind 5 and fill ten slots, so that the next new kind finds
    // no room.
    for (uint32_t kind = 10; kind < 19; ++kind) EXPECT_EQ(FpRegisterEvalKind(kind, table), FpOk);
    EXPECT_EQ(FpRegisterEvalKind(99, table), FpEvalKindTable); // the eleventh kind
    EXPECT_EQ(FpRegisterEvalKind(12, table), FpOk);            // a known one still counts
    // Kind 0 marks an empty slot, as table[1] showed above, and so cannot be registered itself.
    EXPECT_EQ(FpRegisterEvalKind(0, table), FpEvalKindTable);
    int32_t slot = -1;
    EXPECT_EQ(FpFindEvalKind(12, slot, table), FpOk);
    // Slots are filled in order of first registration: 5 in slot 0, 10 in 1, 11 in 2 and 12 in 3.
    // The repeated registrations did not move them.
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(FpFindEvalKind(3, slot, table), FpEvalKindTable);

    // With only the separable engine, every request runs it.
    FpClearEvalKinds(table);
    FpRegisterEvalKind(5, table);
    // Kinds 3 and 4 are not in the table and 0 names no kind, yet the choice succeeds and falls
    // back to 5.
    for (uint32_t requested : {0u, 3u, 4u, 5u}) {
        uint32_t kind = 0;
        EXPECT_EQ(FpChooseEvalKind(requested, kind, table, 5), FpOk);
        EXPECT_EQ(kind, 5u) << requested;
    }
    // With kind 3 registered, small kernels go to it and long ones to 5.
    FpRegisterEvalKind(3, table);
    // The switch lies between 16 and 17: a length of 16 still goes to kind 3, 17 to kind 5, even
    // though the second call asks for 4.
    uint32_t kind = 0;
    FpChooseEvalKind(0, kind, table, 16);
    EXPECT_EQ(kind, 3u);
    FpChooseEvalKind(4, kind, table, 17);
    EXPECT_EQ(kind, 5u);
}

// Attachment belongs to a thread: the fixture's set-up serves the test's own thread, and a new
// thread must attach before the processor accepts its calls.
TEST_F(KestraTest, ThreadsAttachAndTheProcessorAnswersUnattachedThreads) {
    int32_t count = 0;
    FpEvalKind kinds[kEvalKindSlots];
    ASSERT_EQ(FpGetEvalKinds(count, kinds), FpOk);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kinds[0].kind, kSeparableKind);
    EXPECT_EQ(FpSharedRecord()->options, 0u);

    const PSFFilter f = load(sharpeningSpec());
    PsfFilterRecord* r = PsfLockFilterRecord(f);
    // The processor's handle is copied while the record is locked, so the worker can call the
    // processor directly as well as through the interface.
    const Handle fp = r->filter;
    PsfUnlockFilterRecord(f);

    // The worker stores its results here and they are checked after join, which orders its writes
    // before these reads.
    FpStatus unattached = 0, attached = 0, afterDetach = 0, detachTwice = 0;
    PSFStatus viaInterface = 0;
    // The same call is made before attaching, while attached and after detaching, so that the
    // thread's state alone explains the different answers. The last detach has nothing left to
    // undo and fails.
    std::thread worker([&] {
        EXPECT_EQ(FpEnterThread(), nullptr);
        unattached = FpSetThreshold(fp, 3);
        PSFAttributeValue v{};
        viaInterface = PSFGetFilterAttribute(f, PSFAttrTaps, &v);
        EXPECT_EQ(PSFInitThread(0), PSFSuccess);
        attached = FpSetThreshold(fp, 3);
        EXPECT_EQ(PSFTermThread(0), PSFSuccess);
        afterDetach = FpSetThreshold(fp, 3);
        detachTwice = FpDetachThread();
    });
    worker.join();
    EXPECT_EQ(unattached, FpNoThreadContext);
    EXPECT_EQ(viaInterface, PSFErrNoThreadMemory);
    EXPECT_EQ(attached, FpOk);
    EXPECT_EQ(afterDetach, FpNoThreadContext);
    EXPECT_EQ(detachTwice, FpFailed);

    // Attaching the initialising thread again only counts a use.
    EXPECT_EQ(PSFInitThread(0), PSFSuccess);
    EXPECT_EQ(PSFTermThread(0), PSFSuccess);
    // The extra attach and its release must leave the original attachment in place, so entering
    // still yields a context; FpLeaveThread pairs with that entry.
    EXPECT_NE(FpEnterThread(), nullptr);
    FpLeaveThread();
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}

TEST_F(KestraTest, KernelSetServicesGainTableThresholdAndTaps) {
    const PSFFilter f = load(sharpeningSpec(2, 4, 7));
    PsfFilterRecord* r = PsfLockFilterRecord(f);
    const Handle fp = r->filter;
    PsfUnlockFilterRecord(f);
    Handle set = 0;
    ASSERT_EQ(FpFilterKernels(fp, set), FpHasKernels);

    Handle gain = 0, gainAgain = 0;
    // The gain table is built on the first request. The second returns the same handle, so callers
    // share one block, which the filter owns and frees.
    ASSERT_EQ(FpGetGainTable(fp, gain), FpOk);
    EXPECT_EQ(lumora::MovableMemory::size(gain), 256u);
    EXPECT_EQ(FpGetGainTable(fp, gainAgain), FpOk);
    EXPECT_EQ(gainAgain, gain); // made once
    {
        // The braces end the lock before the next processor call on this filter. The 256 variants
        // of one byte each agree with the block size of 256 checked above.
        FpLockedKernelSet s(set);
        FpKernelTable* g = s->slot(kSlotGain).table;
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(std::string(g->kindName), "alt");
        EXPECT_EQ(g->variants, 256);
        EXPECT_EQ(g->bytesPerSample, 1);
    }
    EXPECT_EQ(FpSetThreshold(fp, 12), FpOk);
    {
        // Reads the threshold back from the kernel set, which shows that a call given the filter's
        // handle stores it there.
        Locked<FpKernelSet> s(set);
        EXPECT_EQ(s->threshold, 12u);
    }
    int32_t taps = 0;
    EXPECT_EQ(FpKernelTaps(set, taps), FpOk);
    EXPECT_EQ(taps, 7);
    EXPECT_EQ(FpKernelTaps(0, taps), FpNoKernelTable);
    EXPECT_EQ(FpFilterState(0), FpBadFilterHandle);
    // The gain table and the kernels go with the filter.
    EXPECT_EQ(PSFFreeFilter(f), PSFSuccess);
}

// Several processor codes share one interface status, for example 547 alone gives 1041 while 553
// and 600 both give 1025. Codes such as 126, 504 and -1 pass through with their own value, so a
// caller can receive a raw processor code.
TEST(KestraStatus, ProcessorCodesMapToInterfaceStatuses) {
    const struct {
        FpStatus code;
        int32_t status;
    } rows[] = {{1, 1},      {100, 1026}, {143, 1026}, {581, 1026}, {101, 1035}, {123, 1035}, {102, 1027},
                {107, 1036}, {108, 1037}, {110, 1046}, {114, 1031}, {305, 1042}, {510, 1047}, {562, 1047},
                {547, 1041}, {553, 1025}, {600, 1025}, {558, 1029}, {575, 1029}, {590, 1048}, {126, 126},
                {161, 161},  {145, 145},  {148, 148},  {504, 504},  {514, 514},  {-1, -1},    {0, 0}};
    for (const auto& r : rows) EXPECT_EQ(PsfMapStatus(r.code), r.status) << r.code;
}
