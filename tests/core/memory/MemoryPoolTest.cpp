/*
 * Exercises the block memory pool through its public calls: which blocks a flush or a budget purge
 * frees and in what order, how pins and exception disablers change that, and how a single block is
 * made, filled, resized and refused. The tests work on the pool that Instance hands out, so the
 * fixture puts its budget and throw setting back before each one. Block counts and pooled bytes
 * are compared as absolute figures, which holds only while no block from an earlier test or case
 * is left. Where purge order matters the tests set the ages by hand, so the clock has no say in
 * the result.
 */
#include "BlockOMemory.h"
#include "BlockOMemoryLock.h"
#include "BlockOMemoryPool.h"
#include "CoreTestSupport.h"
#include "NbErrorCodes.h"
#include "StBlockOMemoryPoolExceptionDisabler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace NimbalCore;
using coretest::CodeOf;

namespace {

constexpr uint64_t MB = 1 << 20;

// A heap block whose age the test sets (a fake clock).
class AgedBlock : public BlockOMemory {
public:
    AgedBlock(int32_t priority, time_t age) : BlockOMemory(priority), age_(age) {}
    // Stays the same whatever Create or a lock does to the block, so the order in which a test
    // creates its blocks cannot change which one is oldest.
    time_t GetLastUseTime() const override { return age_; }

private:
    time_t age_;
};

struct BlockShape {
    uint64_t size;
    // Only 2 and 1 can be purged, 2 before 1 when several blocks are needed; blocks at 0, 3 and -1
    // are left alone.
    int32_t priority;
    // Works as a time of last use: the smaller number is the older block.
    time_t age;
};

class MemoryPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = BlockOMemoryPool::Instance(true);
        // With the largest possible budget, Create has no reason to purge, so only a test that
        // sets its own limit sees blocks go.
        pool->SetMemoryBudget(~uint64_t(0));
        pool->SetThrowOnFailure(1);
    }
    BlockOMemoryPool* pool = nullptr;
};

} // namespace

TEST_F(MemoryPoolTest, PurgeOrder) {
    // Entry i of purged belongs to entry i of blocks, and freed is what Flush returns. A single
    // block that covers the request wins over several older ones: for 5 MB, the 10 MB block of age
    // 200 goes and the 1 MB block of age 100 stays. Without such a block they go oldest first: for
    // 3 MB out of ages 5, 1, 4, 2, 3, those aged 1, 2 and 3 go.
    struct Case {
        const char* what;
        std::vector<BlockShape> blocks;
        uint64_t request;
        uint64_t freed;
        std::vector<bool> purged;
        bool throws;
    } cases[] = {
        {"one old block that is big enough",
         {{10 * MB, 2, 200}, {1 * MB, 2, 100}},
         5 * MB,
         10 * MB,
         {true, false},
         false},
        {"the oldest until enough",
         {{MB, 2, 5}, {MB, 2, 1}, {MB, 2, 4}, {MB, 2, 2}, {MB, 2, 3}},
         3 * MB,
         3 * MB,
         {false, true, false, true, true},
         false},
        {"first fit by age, not the smallest", {{8 * MB, 2, 1}, {2 * MB, 2, 2}}, 2 * MB, 8 * MB, {true, false}, false},
        {"one priority-1 block before many priority-2 ones",
         {{MB, 2, 1}, {8 * MB, 1, 2}},
         5 * MB,
         8 * MB,
         {false, true},
         false},
        {"priority 2 before priority 1",
         {{MB, 1, 1}, {MB, 2, 9}, {MB, 2, 8}},
         2 * MB,
         2 * MB,
         {false, true, true},
         false},
        {"then priority 1", {{MB, 1, 1}, {MB, 2, 9}, {MB, 1, 0}}, 2 * MB + 1, 3 * MB, {true, true, true}, false},
        {"zero bytes: the oldest priority-2 block",
         {{MB, 1, 1}, {2 * MB, 2, 5}, {3 * MB, 2, 3}},
         0,
         3 * MB,
         {false, false, true},
         false},
        {"zero bytes without priority 2", {{MB, 1, 4}, {2 * MB, 1, 2}}, 0, 2 * MB, {false, true}, false},
        {"zero bytes, nothing purgeable", {{MB, 0, 1}}, 0, 0, {false}, false},
        {"equal ages: registration order", {{MB, 2, 5}, {MB, 2, 5}}, 1, MB, {true, false}, false},
        {"more than there is",
         {{MB, 2, 1}, {MB, 1, 2}, {MB, 0, 0}, {MB, 3, 0}, {MB, -1, 0}},
         10 * MB,
         2 * MB,
         {true, true, false, false, false},
         true},
    };
    for (const Case& c : cases) {
        // A disabler changes only whether a shortfall throws; the same blocks must go either way.
        for (bool disabled : {false, true}) {
            std::vector<std::unique_ptr<AgedBlock>> blocks;
            for (const BlockShape& s : c.blocks) {
                blocks.push_back(std::make_unique<AgedBlock>(s.priority, s.age));
                blocks.back()->Create(s.size);
            }
            // Fails if the blocks of the previous pass did not leave the register when their
            // vector was destroyed.
            ASSERT_EQ(pool->GetBlockCount(), blocks.size()) << c.what;
            uint64_t freed = 0;
            int code = 0;
            {
                std::unique_ptr<StBlockOMemoryPoolExceptionDisabler> disabler;
                if (disabled) disabler = std::make_unique<StBlockOMemoryPoolExceptionDisabler>();
                code = CodeOf([&] { freed = pool->Flush(c.request); });
            }
            if (c.throws && !disabled) {
                EXPECT_EQ(code, NbErrOutOfMemory) << c.what;
            } else {
                EXPECT_EQ(code, 0) << c.what;
                // Under a disabler a shortfall shows only in the result: 10 MB asked, 2 MB
                // returned.
                EXPECT_EQ(freed, c.freed) << c.what << (disabled ? " (disabled)" : "");
            }
            for (size_t i = 0; i < blocks.size(); ++i) {
                EXPECT_EQ(!blocks[i]->IsAllocated(), c.purged[i]) << c.what << ", block " << i;
                if (c.purged[i]) {
                    // Holds also for blocks that began at priority 1, because freeing puts the
                    // priority back to 2.
                    EXPECT_EQ(blocks[i]->GetPurgePriority(), 2) << c.what;
                }
            }
        }
        EXPECT_EQ(pool->GetBlockCount(), 0u);
        EXPECT_EQ(pool->GetPooledBytes(), 0u);
    }
    EXPECT_EQ(pool->GetThrowOnFailure(), 1);
}

TEST_F(MemoryPoolTest, DisablersNest) {
    {
        StBlockOMemoryPoolExceptionDisabler outer;
        EXPECT_EQ(pool->GetThrowOnFailure(), 0);
        {
            StBlockOMemoryPoolExceptionDisabler inner;
            EXPECT_EQ(pool->GetThrowOnFailure(), 0);
        }
        EXPECT_EQ(pool->GetThrowOnFailure(), 0);
    }
    EXPECT_EQ(pool->GetThrowOnFailure(), 1);

    // Two threads' disablers end in the order their calls finish, not in
    // reverse: the pool stays quiet while either lives.
    auto first = std::make_unique<StBlockOMemoryPoolExceptionDisabler>();
    auto second = std::make_unique<StBlockOMemoryPoolExceptionDisabler>();
    // If each disabler merely saved and restored the setting, this one would put back 1 while the
    // second still lives.
    first.reset();
    EXPECT_EQ(pool->GetThrowOnFailure(), 0) << "the second disabler still lives";
    second.reset();
    EXPECT_EQ(pool->GetThrowOnFailure(), 1);
}

TEST_F(MemoryPoolTest, BlocksCreateFreeAndFill) {
    BlockOMemory block;
    EXPECT_FALSE(block.IsAllocated());
    EXPECT_EQ(block.GetPurgePriority(), 2);
    block.Create(5);
    EXPECT_TRUE(block.IsAllocated());
    EXPECT_EQ(block.GetSize(), 5);
    EXPECT_NE(block.GetLastUseTime(), 0);
    EXPECT_EQ(pool->GetPooledBytes(), 5u);
    void* data = block.GetData();
    block.Create(100); // already allocated: nothing
    EXPECT_EQ(block.GetData(), data);
    EXPECT_EQ(block.GetSize(), 5);

    block.Fill8(0x11);
    block.Fill16(0xABCD);
    // Good only while the block keeps its memory: still valid after EnsureSize(3), no longer after
    // EnsureSize(64).
    const uint8_t* p = static_cast<const uint8_t*>(block.GetData());
    // Five bytes hold two whole 16-bit words, low byte first; the odd last byte keeps its 0x11.
    const uint8_t after16[] = {0xCD, 0xAB, 0xCD, 0xAB, 0x11};
    EXPECT_EQ(std::memcmp(p, after16, 5), 0);
    block.Fill32(0x01020304);
    const uint8_t after32[] = {0x04, 0x03, 0x02, 0x01, 0x11};
    EXPECT_EQ(std::memcmp(p, after32, 5), 0);

    block.EnsureSize(3); // smaller: kept with its contents
    EXPECT_EQ(block.GetData(), data);
    EXPECT_EQ(p[0], 0x04);
    // Moved off the default so that the 2 read after growing shows the reset.
    block.SetPurgePriority(1);
    block.EnsureSize(64);
    EXPECT_EQ(block.GetSize(), 64);
    EXPECT_EQ(block.GetPurgePriority(), 2); // freed and made again
    block.Free();
    EXPECT_FALSE(block.IsAllocated());
    EXPECT_EQ(block.GetSize(), 0);
    EXPECT_EQ(block.GetLastUseTime(), 0);
    EXPECT_EQ(pool->GetBlockCount(), 0u);
    block.Free(); // nothing

    BlockOMemory small;
    small.Create(3);
    small.Fill8(7);
    small.Fill32(-1); // too small for one word
    EXPECT_EQ(static_cast<const uint8_t*>(small.GetData())[0], 7);
    BlockOMemory one;
    one.Create(1);
    one.Fill8(9);
    one.Fill16(0xFFFF);
    EXPECT_EQ(static_cast<const uint8_t*>(one.GetData())[0], 9);
    // A block never created has no memory, so the fills must return without writing.
    BlockOMemory empty;
    empty.Fill8(1);
    empty.Fill16(1);
    empty.Fill32(1);
}

TEST_F(MemoryPoolTest, UnpooledBlocksStayOutOfTheRegister) {
    BlockOMemory block;
    block.SetNotPooled(true);
    block.Create(100);
    EXPECT_EQ(pool->GetBlockCount(), 0u);
    EXPECT_EQ(pool->Flush(0), 0u);
    EXPECT_TRUE(block.IsAllocated());
}

TEST_F(MemoryPoolTest, SizesBeyondABlockAreRefused) {
    BlockOMemory block;
    // 40000 x 30000 pixels of three 16-bit samples: far beyond what one block holds.
    const uint64_t bytes = uint64_t(40000) * 30000 * 3 * 2;
    EXPECT_EQ(CodeOf([&] { block.Create(bytes); }), NbErrAllocFailed);
    EXPECT_EQ(CodeOf([&] { block.Create(BlockOMemoryBase::kMaxSize + 1); }), NbErrAllocFailed);
    EXPECT_FALSE(block.IsAllocated());
    EXPECT_EQ(block.GetSize(), 0);
    EXPECT_EQ(block.GetData(), nullptr);
}

TEST_F(MemoryPoolTest, PinsKeepBlocksAndCountAsUse) {
    // Older and of higher purge rank than the other block, so without the pin Flush(0) would take
    // this one.
    AgedBlock old(2, 1);
    old.Create(MB);
    BlockOMemory fresh(1);
    fresh.Create(MB);
    {
        BlockOMemoryLock pin(&old);
        EXPECT_EQ(old.GetPurgePriority(), 0);
        {
            BlockOMemoryLock again(&old);
            EXPECT_EQ(old.GetPurgePriority(), 0);
        }
        // The end of the inner pin must not bring the 2 back; that waits for the last pin.
        EXPECT_EQ(old.GetPurgePriority(), 0);
        EXPECT_EQ(pool->Flush(0), MB);
        EXPECT_TRUE(old.IsAllocated());
        EXPECT_FALSE(fresh.IsAllocated());
    }
    EXPECT_EQ(old.GetPurgePriority(), 2);
    BlockOMemory touched;
    touched.Create(10);
    const time_t before = touched.GetLastUseTime();
    { BlockOMemoryLock pin(&touched); }
    // Not strictly greater, since both readings can fall on the same clock tick.
    EXPECT_GE(touched.GetLastUseTime(), before);
}

TEST_F(MemoryPoolTest, BudgetPurgesOldBlocksBeforeGrowing) {
    pool->SetMemoryBudget(10 * MB);
    AgedBlock a(2, 1), b(2, 2), c(2, 3), d(2, 4);
    a.Create(3 * MB);
    b.Create(3 * MB);
    c.Create(3 * MB);
    EXPECT_EQ(pool->GetPooledBytes(), 9 * MB);
    // 9 MB held plus 3 MB is over 10 MB, so the oldest block, a, goes and the total is 9 MB again.
    d.Create(3 * MB);
    EXPECT_FALSE(a.IsAllocated());
    EXPECT_TRUE(b.IsAllocated() && c.IsAllocated() && d.IsAllocated());
    EXPECT_EQ(pool->GetPooledBytes(), 9 * MB);
    {
        BlockOMemoryLock pin(&b);
        // The pin shields b, aged 2, so c, aged 3, makes room.
        a.Create(3 * MB); // the oldest unpinned one goes
    }
    EXPECT_TRUE(b.IsAllocated());
    EXPECT_FALSE(c.IsAllocated());
    EXPECT_LE(pool->GetPooledBytes(), 10 * MB);

    // More than the budget can ever hold: 1500, or under a disabler the
    // block is made all the same.
    AgedBlock huge(2, 9);
    EXPECT_EQ(CodeOf([&] { huge.Create(11 * MB); }), NbErrOutOfMemory);
    EXPECT_FALSE(huge.IsAllocated());
    {
        StBlockOMemoryPoolExceptionDisabler disabler;
        huge.Create(11 * MB);
    }
    EXPECT_TRUE(huge.IsAllocated());
}
