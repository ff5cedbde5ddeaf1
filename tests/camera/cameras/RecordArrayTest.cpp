/*
 * Drives an array of fixed-size records, whose positions count from 1, through growth, editing,
 * sorting and searching, and compares the contents after the steps. Two helpers carry much of the
 * work: one fills an array from a list of integers, the other reads it back through Get as a
 * vector that can be compared whole. Cursors are tested against the same edits, since they must
 * follow their record while others come and go. Some tests make the memory block move at each
 * unlock, so that a pointer kept too long gives wrong bytes.
 */
#include "IntRecordComparator.h"
#include "MovableMemory.h"
#include "RecordArray.h"
#include "RecordComparator.h"
#include "RecordCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Switches the moving of blocks on for one scope. The destructor restores the earlier setting,
// also when an ASSERT leaves the test early. Declared ahead of the array, it outlives it.
struct DebugMoves {
    // Initialised before the constructor body runs, so it holds the setting from before the
    // switch.
    bool was = lumora::MovableMemory::debugMoves();
    DebugMoves() { lumora::MovableMemory::setDebugMoves(true); }
    ~DebugMoves() { lumora::MovableMemory::setDebugMoves(was); }
};

// Reads through Get rather than through a raw pointer, so it holds no address that a moving block
// could make stale. For arrays of 4-byte records, since Get writes a whole record into x.
std::vector<int32_t> ints(RecordArray& a) {
    std::vector<int32_t> v;
    for (uint32_t i = 1; i <= a.count(); ++i) {
        int32_t x = 0;
        EXPECT_EQ(a.Get(int32_t(i), &x), 1u);
        v.push_back(x);
    }
    return v;
}

// Passes the length 4, so the array's records should be 4 bytes. An array that keeps itself sorted
// puts the values in order in spite of kLast.
void append(RecordArray& a, std::initializer_list<int32_t> values) {
    for (int32_t v : values) a.Insert(1, RecordArray::kLast, &v, 4);
}

// Counts the comparisons, to see which gaps the sort uses.
class CountingComparator : public IntRecordComparator {
public:
    // Mutable because Compare is const, yet has to count.
    mutable int calls = 0;
    int32_t Compare(const void* a, const void* b, uint32_t la, uint32_t lb) const override {
        ++calls;
        return IntRecordComparator::Compare(a, b, la, lb);
    }
};

} // namespace

// Growth allocates what is needed plus one record: 3 records of 8 bytes take 24, so 32 are
// allocated. The fourth insertion fills the 32, and the fifth needs 40 and gets 48.
TEST(RecordArray, InsertGrowsByOneSpareRecord) {
    DebugMoves moves; // every unlock moves the block: stale pointers show
    RecordArray a(8, nullptr, 0);
    EXPECT_TRUE(a.sorted());
    const uint8_t r[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The arguments are count, position, record and length. One record is given for three copies,
    // and the length 0 stands for the full record size.
    a.Insert(3, 1, r, 0);
    EXPECT_EQ(a.count(), 3u);
    EXPECT_EQ(a.usedBytes(), 24u);
    EXPECT_EQ(a.allocatedBytes(), 32u);
    EXPECT_FALSE(a.sorted());
    for (int i = 1; i <= 3; ++i) {
        uint8_t out[8] = {};
        ASSERT_EQ(a.Get(i, out), 1u);
        EXPECT_EQ(std::memcmp(out, r, 8), 0);
    }
    a.Insert(1, 4, r, 0);
    EXPECT_EQ(a.allocatedBytes(), 32u) << "the spare record is used first";
    a.Insert(1, 5, r, 0);
    EXPECT_EQ(a.allocatedBytes(), 48u);
    // A null record gives zero records; a record longer than the size is cut.
    a.Insert(1, 1, nullptr, 0);
    uint8_t out[8] = {9};
    a.Get(1, out);
    for (uint8_t b : out) EXPECT_EQ(b, 0);
    // The first eight bytes are 0xEE and the ninth is 0x11, so a record cut at its size ends in
    // 0xEE.
    const uint8_t longer[32] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x11};
    a.Insert(1, RecordArray::kLast, longer, sizeof longer);
    EXPECT_EQ(a.count(), 7u);
    a.Get(RecordArray::kLast, out);
    EXPECT_EQ(out[7], 0xEE);
}

TEST(RecordArray, PositionsClampAndLastMeansCount) {
    RecordArray a(4, nullptr, 0);
    append(a, {1, 2});
    int32_t v = 10;
    a.Insert(1, 0, &v, 4); // position 0 inserts at 1
    v = 20;
    a.Insert(1, 99, &v, 4); // beyond count appends
    v = 30;
    a.Insert(1, RecordArray::kLast, &v, 4);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{10, 1, 2, 20, 30}));
    int32_t out = 0;
    EXPECT_EQ(a.Get(RecordArray::kLast, &out), 1u);
    EXPECT_EQ(out, 30);
    // Reading does not clamp as inserting does: 0, count + 1 and negative positions other than
    // kLast return 0 records.
    EXPECT_EQ(a.Get(0, &out), 0u);
    EXPECT_EQ(a.Get(6, &out), 0u);
    EXPECT_EQ(a.Get(-1, &out), 0u);
    uint32_t size = 0;
    EXPECT_EQ(a.GetWithSize(2, &out, &size), 1u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(out, 1);
}

// Edits with a position or count out of range leave the array as it was, apart from a deletion
// that starts inside and runs past the end, which is cut to the records there are.
TEST(RecordArray, DeleteReplaceSwapMove) {
    RecordArray a(4, nullptr, 0);
    append(a, {1, 2, 3, 4});
    a.Delete(5, 2); // more than there are: removes 2..4
    EXPECT_EQ(ints(a), (std::vector<int32_t>{1}));
    EXPECT_EQ(a.allocatedBytes(), 4u) << "16 bytes shrink by the 12 removed";
    // Position 0, then a count of 0 with no position, then a position beyond the single record:
    // none of the three removes anything.
    a.Delete(1, 0);
    a.Delete(0, 1);
    a.Delete(1, 2);
    EXPECT_EQ(a.count(), 1u);
    a.Delete(1, RecordArray::kLast);
    EXPECT_EQ(a.count(), 0u);

    append(a, {1, 2, 3, 4, 5});
    const int32_t nine = 9;
    // Overwrites two records from position 4 with the same value; the count stays 5.
    a.Replace(2, 4, &nine, 0);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{1, 2, 3, 9, 9}));
    // Position 0, a count of 0 and a null record are each ignored. Unlike Insert, Replace does not
    // turn a null record into zeros.
    a.Replace(1, 0, &nine, 0);
    a.Replace(0, 1, &nine, 0);
    a.Replace(1, 1, nullptr, 0);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{1, 2, 3, 9, 9}));
    a.Swap(1, RecordArray::kLast);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{9, 2, 3, 9, 1}));
    a.Swap(1, 6);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{9, 2, 3, 9, 1}));
    // The records between close up: the leading 9 goes behind 2 and 3, which each move one place
    // forward.
    a.Move(1, 3);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{2, 3, 9, 9, 1}));
    a.Move(5, 1);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{1, 2, 3, 9, 9}));
    // Two records equal 9 and one of them remains, so a call deletes a single match.
    a.FindAndDelete(&nine, 0);
    EXPECT_EQ(ints(a), (std::vector<int32_t>{1, 2, 3, 9}));
}

// Counts comparisons to tell the gap sequence from the outside. Each pass with gap g over n
// records makes at least n - g comparisons, so gaps 13, 4 and 1 over 100 records need at least 87
// + 96 + 99 = 282.
TEST(RecordArray, ShellSortUsesKnuthGaps) {
    auto* cmp = new CountingComparator;
    RecordArray a(4, cmp, 0);
    // A fixed seed gives the same values, and so the same count of comparisons, on each run.
    std::mt19937 rng(7);
    std::vector<int32_t> values(100);
    for (auto& v : values) v = int32_t(rng() % 1000) - 500;
    for (int32_t v : values) a.Insert(1, RecordArray::kLast, &v, 4);
    EXPECT_FALSE(a.sorted());
    a.Sort();
    EXPECT_TRUE(a.sorted());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(ints(a), values);
    // Gaps 13, 4, 1 for 100 records: gap 40 would not have been reached
    // (40 >= 100 / 9), and a gap-1 pass alone over random data would need far
    // more comparisons than this bound.
    EXPECT_GT(cmp->calls, 87 + 96 + 99 - 1);
    const int before = cmp->calls;
    a.Sort();
    EXPECT_EQ(cmp->calls, before) << "an array marked sorted is left alone";
}

TEST(RecordArray, SortsBytesWithTheDefaultComparator) {
    DebugMoves moves;
    RecordArray a(3, nullptr, 0);
    // Exactly three bytes are stored, without the terminator, which is why the read below builds
    // its string with an explicit length.
    for (const char* s : {"cab", "abc", "bca", "abb", "aaa"}) a.Insert(1, RecordArray::kLast, s, 3);
    a.Sort();
    const char* expect[] = {"aaa", "abb", "abc", "bca", "cab"};
    for (int i = 0; i < 5; ++i) {
        char out[3];
        a.Get(i + 1, out);
        EXPECT_EQ(std::string(out, 3), expect[i]);
    }
    EXPECT_EQ(a.Find("bca", 0), 4);
    EXPECT_EQ(a.Find("zzz", 0), 0);
}

TEST(RecordArray, FindLinearAndByBisection) {
    RecordArray unsorted(4, nullptr, 0);
    append(unsorted, {7, 9, 9});
    int32_t key = 9;
    // Of equal records the first is found: 9 stands at positions 2 and 3.
    EXPECT_EQ(unsorted.Find(&key, 4), 2);
    key = 5;
    EXPECT_EQ(unsorted.Find(&key, 4), 0);
    // Without an order to keep, a new record belongs at the end whatever its key.
    EXPECT_EQ(unsorted.FindInsertPosition(&key, 4), RecordArray::kLast);

    RecordArray sorted(4, nullptr, 1);
    append(sorted, {30, 10, 20});
    EXPECT_EQ(ints(sorted), (std::vector<int32_t>{10, 20, 30}));
    // A missing key gets the position of the first larger record: 25 goes before 30, at 3. A key
    // already there gets the position of its equal, and 35 gets count + 1.
    const struct {
        int32_t key;
        int32_t insertAt;
        int32_t found;
    } cases[] = {
        {25, 3, 0}, {20, 2, 2}, {35, 4, 0}, {5, 1, 0}, {10, 1, 1}, {30, 3, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted.FindInsertPosition(&c.key, 4), c.insertAt) << c.key;
        EXPECT_EQ(sorted.Find(&c.key, 4), c.found) << c.key;
    }
    RecordArray empty(4, nullptr, 1);
    EXPECT_EQ(empty.FindInsertPosition(&key, 4), 1);
    EXPECT_EQ(empty.Find(&key, 4), 0);
    // The default comparators have no key comparison.
    EXPECT_EQ(sorted.FindByKey(&key), 0);
    EXPECT_EQ(unsorted.FindByKey(&key), 0);
    // keepSorted arrays refuse Swap and Move.
    sorted.Swap(1, 3);
    sorted.Move(1, 3);
    EXPECT_EQ(ints(sorted), (std::vector<int32_t>{10, 20, 30}));
}

// A cursor remembers a record, not a number: edits before it shift its position, and asking for
// the next position does not advance it.
TEST(RecordArray, CursorsFollowInsertionsAndDeletions) {
    RecordArray a(4, nullptr, 0);
    append(a, {1, 2, 3, 4, 5});
    RecordCursor c(a, 3);
    EXPECT_EQ(c.next(), 4);
    // Two records put in front move the cursor from 3 to 5. Had next() above advanced it, this
    // would give 6.
    a.Insert(2, 1, nullptr, 0);
    EXPECT_EQ(c.current(), 5);
    EXPECT_EQ(c.next(), 6);
    a.Delete(1, 5);
    EXPECT_EQ(c.current(), RecordCursor::kDeleted);
    // The record after the deleted one slid into its place, so the next position is the deleted
    // one's own, 5.
    EXPECT_EQ(c.next(), 5);

    RecordArray b(4, nullptr, 0);
    append(b, {1, 2, 3, 4, 5});
    RecordCursor atEnd(b, 5);
    EXPECT_EQ(atEnd.next(), RecordCursor::kPastEnd);
    b.Delete(1, 5);
    EXPECT_EQ(atEnd.current(), RecordCursor::kDeleted);
    EXPECT_EQ(atEnd.next(), RecordCursor::kPastEnd) << "fewer than 5 records are left";

    RecordCursor before(b, 4);
    // Removing positions 1 and 2 of four takes the cursor from 4 to 2, which is now the last
    // place.
    b.Delete(2, 1);
    EXPECT_EQ(before.current(), 2);
    EXPECT_EQ(before.next(), RecordCursor::kPastEnd);
    b.Insert(1, 3, nullptr, 0);
    EXPECT_EQ(before.current(), 2);
    EXPECT_EQ(before.next(), 3);

    // On the heap so that the array can go before its cursor, which must then notice this instead
    // of reading freed memory.
    auto* gone = new RecordArray(4, nullptr, 0);
    append(*gone, {1});
    RecordCursor orphan(*gone, 1);
    delete gone;
    EXPECT_EQ(orphan.current(), RecordCursor::kArrayGone);
    EXPECT_EQ(orphan.next(), RecordCursor::kArrayGone);
}

TEST(RecordArray, ComparatorTables) {
    RecordComparator bytes;
    EXPECT_LT(bytes.Compare("ab", "ac", 2, 2), 0);
    // Bytes compare as unsigned and the result is their difference, 255 - 1 = 254. Signed bytes
    // would put 0xFF first.
    EXPECT_EQ(bytes.Compare("\xFF", "\x01", 1, 1), 0xFF - 1);
    EXPECT_EQ(bytes.Compare("ab", "abc", 2, 3), -1);
    EXPECT_EQ(bytes.Equal("ab", "ab", 2, 2), 1);
    // The base class answers "different" even for identical text, so a search by key finds nothing
    // until a derived comparator provides the comparison.
    EXPECT_EQ(bytes.CompareKey("ab", 2, "ab"), 1);
    EXPECT_EQ(bytes.EqualKey("ab", 2, "ab"), 0);

    IntRecordComparator ints;
    const int32_t a[2] = {5, 100}, b[2] = {7, -100};
    // Only the first integer of each record counts: 5 - 7 = -2, whatever the second ones hold.
    EXPECT_EQ(ints.Compare(a, b, 8, 8), -2);
    EXPECT_EQ(ints.Equal(a, a, 8, 1), 1);
    const int32_t lo = INT32_MIN, one = 1;
    EXPECT_EQ(ints.Compare(&lo, &one, 4, 4), INT32_MAX) << "wraps without undefined behaviour";
}

TEST(RecordArray, ReserveAndRecordPointers) {
    DebugMoves moves;
    RecordArray a(4, nullptr, 0);
    // Reserving gives exactly ten records of 4 bytes, with no spare one, and leaves the count at
    // 0. The three records added next fit without another allocation.
    a.Reserve(10);
    EXPECT_EQ(a.allocatedBytes(), 40u);
    EXPECT_EQ(a.count(), 0u);
    append(a, {1, 2, 3});
    EXPECT_EQ(a.allocatedBytes(), 40u);
    int32_t v;
    std::memcpy(&v, a.RecordPtr(2), 4);
    EXPECT_EQ(v, 2);
    // Good until the next resizing operation, also with debug moves on.
    std::memcpy(&v, a.RecordPtr(3), 4);
    EXPECT_EQ(v, 3);
    // Two calls of RecordPtr leave one lock, not two. That lock keeps the block from moving under
    // the returned pointers.
    EXPECT_EQ(lumora::MovableMemory::lockCount(a.block()), 1u);
}
