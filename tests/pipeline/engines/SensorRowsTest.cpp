// Strips on other threads waiting for the rows a decode publishes: each
// returns once its own rows are there, whatever order they wait in; a failed
// decode answers every waiter and waits for the strips still copying.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "SensorRows.h"
#include "WaitUntil.h"

using namespace lumora;
using lumora::test::WaitUntil;

TEST(SensorRowsTest, EachWaiterReturnsOnceItsOwnRowsArePublished) {
    SensorRows rows;
    const std::vector<int32_t> ends = {96, 32, 64, 3000, 32};
    std::vector<std::atomic<int>> done(ends.size());
    std::vector<std::thread> strips;
    for (size_t i = 0; i < ends.size(); ++i)
        strips.emplace_back([&, i] {
            ASSERT_EQ(rows.Take(ends[i]), VQ_OK);
            done[i] = 1;
            rows.Release();
        });
    // Every strip asleep before the first rows come.
    EXPECT_TRUE(WaitUntil([&] { return rows.Waiting() == ends.size(); }));
    for (auto& d : done) EXPECT_EQ(d.load(), 0);
    rows.Publish(64);
    // The strips whose rows are not all there still sleep.
    EXPECT_EQ(rows.Waiting(), 2u);
    for (size_t i = 0; i < ends.size(); ++i) {
        if (ends[i] > 64) continue;
        EXPECT_TRUE(WaitUntil([&] { return done[i].load() != 0; })) << ends[i];
    }
    EXPECT_EQ(done[0].load(), 0); // 96
    EXPECT_EQ(done[3].load(), 0); // 3000
    rows.Publish(32);             // never back
    rows.Publish(100);
    EXPECT_EQ(rows.Waiting(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return done[0].load() != 0; }));
    EXPECT_EQ(done[3].load(), 0);
    rows.Finish();
    for (auto& s : strips) s.join();
    for (auto& d : done) EXPECT_EQ(d.load(), 1);
    // Rows already there are taken without waiting.
    EXPECT_EQ(rows.Take(5000), VQ_OK);
    rows.Release();
}

TEST(SensorRowsTest, AFailureAnswersEveryWaiterAndWaitsForTheHolders) {
    SensorRows rows;
    rows.Publish(64);
    ASSERT_EQ(rows.Take(64), VQ_OK); // a strip still copying its rows
    std::atomic<int> answered{0};
    std::vector<std::thread> waiting;
    for (int32_t end : {128, 256})
        waiting.emplace_back([&, end] {
            EXPECT_EQ(rows.Take(end), VQ_ERR_LJPEG_FORMAT);
            ++answered;
        });
    EXPECT_TRUE(WaitUntil([&] { return rows.Waiting() == 2; }));
    std::atomic<bool> drained{false};
    std::thread decode([&] {
        rows.FailAndDrain(VQ_ERR_LJPEG_FORMAT);
        drained = true;
    });
    for (auto& w : waiting) w.join();
    EXPECT_EQ(answered.load(), 2);
    // The decode holds the lock from its failure until it waits for the
    // holder, so the answered waiters show it waiting. Nothing shows that it
    // goes on waiting but time: a decode that returned early had 20 ms to
    // say so.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(drained.load()); // the holder has not let go yet
    rows.Release();
    decode.join();
    EXPECT_TRUE(drained.load());
    // Later takes get the failure, rows or not; a status of OK still fails.
    EXPECT_EQ(rows.Take(1), VQ_ERR_LJPEG_FORMAT);
    SensorRows other;
    other.FailAndDrain(VQ_OK);
    EXPECT_EQ(other.Take(1), VQ_ERR_BAD_FILE);
}
