#pragma once
// Compares hashes of renders with the values stored in a test's table, a
// row of which is found by the test's own key. A missing row prints the line
// to store; a changed hash prints the row as it would now read. Once all
// are checked, every stored row must have been rendered.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace lumora::test {

template <typename Row> class GoldenHashes {
public:
    template <size_t N> explicit GoldenHashes(const Row (&rows)[N]) : rows_(rows), count_(N) {}

    // `line` is the row as the table would store it with this hash.
    template <typename Match> void Check(Match matches, uint64_t hash, const std::string& line) {
        const Row* want = nullptr;
        for (size_t i = 0; i < count_; ++i)
            if (matches(rows_[i])) want = &rows_[i];
        if (!want) {
            ADD_FAILURE() << "no stored hash for " << line;
            return;
        }
        EXPECT_EQ(hash, want->hash) << "render changed: " << line;
        ++checked_;
    }
    void ExpectEveryRowChecked() const { EXPECT_EQ(checked_, count_) << "a stored hash was not rendered"; }

private:
    const Row* rows_;
    size_t count_;
    size_t checked_ = 0;
};

} // namespace lumora::test
