/*
 * Checks that large blocks are kept once their Block lets go and are handed out again for a
 * similar size, while small or oversized ones are not kept. The tests allocate, release, then
 * compare pointers or KeptBytes. What is kept outlives the Block and would carry over between
 * tests, so the fixture drops it before and after each.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "EngineBlock.h"
#include "WorkerPool.h"

namespace lumora::engine {
namespace {

constexpr uint64_t kBig = BlockLease::kKeptFrom * 4;

class BlockLeaseTest : public ::testing::Test {
protected:
    void SetUp() override { BlockLease::Drop(); }
    void TearDown() override {
        BlockLease::Drop();
        WorkerPool::Shared().SetLanes(ProcessorCount());
    }
};

TEST_F(BlockLeaseTest, LargeBlockLetGoIsHandedOutAgainForTheSameSize) {
    uint8_t* first = nullptr;
    {
        Block<uint8_t> block = Allocate<uint8_t>(kBig);
        ASSERT_TRUE(block);
        first = block.get();
        std::memset(first, 0x5a, size_t(kBig)); // the whole block is usable
    }
    EXPECT_GE(BlockLease::KeptBytes(), kBig);
    // A request a few lines shorter still finds it; a very different size does not.
    Block<uint8_t> other = Allocate<uint8_t>(kBig * 3);
    Block<uint8_t> again = Allocate<uint8_t>(kBig - 100);
    EXPECT_EQ(again.get(), first);
    EXPECT_NE(other.get(), first);
    EXPECT_EQ(BlockLease::KeptBytes(), 0u);
}

TEST_F(BlockLeaseTest, SmallBlocksAreNotKeptAndBlocksKeepMallocAlignment) {
    // The last count is kBig + 6 bytes at two bytes a sample, so a block large enough to be kept
    // is checked for alignment too.
    for (uint64_t count : {uint64_t(1), uint64_t(1000), kBig / 2 + 3}) {
        Block<int16_t> block = Allocate<int16_t>(count);
        ASSERT_TRUE(block);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % alignof(std::max_align_t), 0u) << count;
    }
    // Empties what the large block above left behind, or the zero expected below would not speak
    // for the small one.
    BlockLease::Drop();
    Block<uint8_t> small = Allocate<uint8_t>(BlockLease::kKeptFrom - 1);
    small.reset();
    EXPECT_EQ(BlockLease::KeptBytes(), 0u);
    EXPECT_FALSE(Allocate<int16_t>(uint64_t(1) << 40)); // beyond any image: refused
}

TEST_F(BlockLeaseTest, KeepsAtMostItsShareOfTheLanesDroppingTheOldest) {
    WorkerPool::Shared().SetLanes(1);
    const uint64_t limit = BlockLease::kKeptPerLane;
    // Four blocks of a third exceed the limit, so they cannot all stay.
    const uint64_t each = limit / 3;
    Block<uint8_t> blocks[4];
    for (auto& b : blocks) b = Allocate<uint8_t>(each);
    uint8_t* const newest = blocks[3].get();
    // Released in index order, which makes blocks[3] the newest.
    for (auto& b : blocks) b.reset();
    EXPECT_LE(BlockLease::KeptBytes(), limit);
    EXPECT_GT(BlockLease::KeptBytes(), 0u);
    Block<uint8_t> again = Allocate<uint8_t>(each);
    EXPECT_EQ(again.get(), newest);
    // One block larger than the whole share goes straight back.
    Block<uint8_t> huge = Allocate<uint8_t>(limit + BlockLease::kKeptFrom);
    ASSERT_TRUE(huge);
    const uint64_t before = BlockLease::KeptBytes();
    huge.reset();
    EXPECT_EQ(BlockLease::KeptBytes(), before);
}

} // namespace
} // namespace lumora::engine
