// A question the caller must not wait on: its answer within the bound, or
// nothing, and a question held past the bound is let go and ends by itself.
#include "AnswerWithin.h"

#include "HeldGate.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

TEST(AnswerWithin, AnAnswerInTimeIsGivenAndAHeldQuestionIsLetGo) {
    EXPECT_EQ(lumora::AnswerWithin(std::chrono::seconds(30), [] { return 7; }), std::optional<int>(7));

    auto gate = std::make_shared<lumora::test::HeldGate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const std::optional<int> held = lumora::AnswerWithin(std::chrono::milliseconds(50), [gate, ended] {
        gate->Hold();
        *ended = true;
        return 1;
    });
    EXPECT_FALSE(held) << "an answer from a question still held";
    EXPECT_TRUE(lumora::test::WaitUntil([&] { return gate->Entered(); }));
    gate->Release();
    EXPECT_TRUE(lumora::test::WaitUntil([&] { return ended->load(); })) << "the let-go question did not end";
}

TEST(AnswerWithin, AQuestionThatThrowsThrowsToTheCaller) {
    EXPECT_THROW(lumora::AnswerWithin(std::chrono::seconds(30), []() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
}

} // namespace
