/*
 * Checks that PagesChosen counts the distinct pages that the typed spans share with the printout's
 * first to last page.
 */
#include "PrintPageChoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PrintPageChoice, CountsThePagesOfTheRangesThatThePrintoutHas) {
    struct Row {
        const char* what;
        std::vector<PageSpan> spans;
        // A backwards span is not turned round: {3, 1} gives 1, not 3, and {7, 2} gives 0 although
        // page 2 exists.
        int firstPage, lastPage, chosen;
    } rows[] = {
        {"no range typed", {}, 1, 3, 0},
        {"every page", {{1, 3}}, 1, 3, 3},
        {"a page past the last", {{5, 5}}, 1, 3, 0},
        {"page 0", {{0, 0}}, 1, 3, 0},
        {"a range over the end", {{2, 9}}, 1, 3, 2},
        {"overlapping ranges", {{2, 4}, {3, 6}, {1, 1}}, 1, 5, 5},
        {"a range inside another", {{1, 5}, {2, 3}}, 1, 5, 5},
        {"backwards", {{3, 1}}, 1, 5, 1},
        {"backwards past the end", {{7, 2}}, 1, 5, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(PagesChosen(r.spans, r.firstPage, r.lastPage), r.chosen) << r.what;
}

} // namespace
