// The TIFF basics every reader of TIFF structures shares: type sizes, the
// header's byte order, and directories read only inside the bytes held.
#include "TiffDirectory.h"
#include "TiffHeader.h"
#include "TiffType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace lumora;
using namespace lumora::tiff;

namespace {

// A structure in either byte order: header, then whatever follows at offset 8.
struct TiffBytes {
    // The mark and the 42 are stored in the structure's own order, so the bytes appended through
    // u16() and u32() afterwards agree with the header.
    explicit TiffBytes(ByteOrder order) : order(order) {
        if (order == ByteOrder::Big)
            b = {'M', 'M', 0, 42};
        else
            b = {'I', 'I', 42, 0};
        // This is the offset of the first directory. It completes the 8-byte header, so the next
        // thing a test appends lands at offset 8, where the tests tell the readers to start.
        u32(8);
    }
    ByteOrder order;
    std::vector<uint8_t> b;
    void u16(uint16_t v) {
        if (order == ByteOrder::Big)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void u32(uint32_t v) {
        if (order == ByteOrder::Big)
            b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    // Writes 12 bytes: tag, type, count and a 32-bit word. The word suits a LONG, a FLOAT's bits
    // or an offset, but not a SHORT, which shortEntry() writes.
    void entry(uint16_t tag, TiffType type, uint32_t count, uint32_t word) {
        u16(tag);
        u16(TypeNumber(type));
        u32(count);
        u32(word);
    }
    // An entry whose one SHORT value sits in the value field's first two
    // bytes, as a file stores it; the other two are padding.
    void shortEntry(uint16_t tag, uint16_t value) {
        u16(tag);
        u16(TypeNumber(TiffType::Short));
        u32(1);
        // In big-endian order 6 becomes 00 06 00 00. Through entry() it would be 00 00 00 06, and
        // a reader of the first two bytes would get 0.
        u16(value);
        u16(0);
    }
    // The length is the one at the moment of the call, so tests finish appending before they take
    // a view.
    ByteView view() const { return ByteView(b.data(), b.size()); }
};

constexpr ByteOrder kOrders[] = {ByteOrder::Little, ByteOrder::Big};

const char* Name(ByteOrder order) { return order == ByteOrder::Big ? "big-endian" : "little-endian"; }

} // namespace

TEST(TiffType, SizesAreTheFilesOwnFloatIncluded) {
    // The index is the type number. Numbers 0 and 13 lie outside the twelve types of TIFF 6.0 and
    // have size 0, as has 0xFFFF below, far past any table.
    const uint32_t expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};
    for (uint16_t t = 0; t < 14; ++t) EXPECT_EQ(TypeSize(t), expected[t]) << "type " << t;
    EXPECT_EQ(TypeSize(TiffType::Float), 4u);
    EXPECT_EQ(TypeSize(uint16_t(0xFFFF)), 0u);
}

TEST(TiffHeader, ByteOrderFromEitherMarkOnly) {
    const uint8_t big[] = {'M', 'M', 0, 42}, little[] = {'I', 'I', 42, 0}, mixed[] = {'M', 'M', 42, 0},
                  shifted[] = {0, 'I', 'I', 42, 0};
    EXPECT_EQ(HeaderOrder(ByteView(big, 4)), ByteOrder::Big);
    EXPECT_EQ(HeaderOrder(ByteView(little, 4)), ByteOrder::Little);
    EXPECT_EQ(HeaderOrder(ByteView(mixed, 4)), std::nullopt);
    // The mark is right, but the fourth byte of the header start is not there to be read.
    EXPECT_EQ(HeaderOrder(ByteView(big, 3)), std::nullopt);
    EXPECT_EQ(HeaderOrder(ByteView(shifted, 5), 1), ByteOrder::Little);
    // Adding 4 to this offset wraps round to 3, which would look as if it were inside the 5 bytes,
    // so the bounds check must not depend on that sum.
    EXPECT_EQ(HeaderOrder(ByteView(shifted, 5), std::numeric_limits<uint64_t>::max()), std::nullopt);
}

TEST(TiffDirectory, EntriesAndTheirDataInEitherByteOrder) {
    for (ByteOrder order : kOrders) {
        SCOPED_TRACE(Name(order));
        TiffBytes t(order);
        // The count sits at 8, the entries at 10, 22, 34 and 46, and the link at 58, which makes
        // 62 bytes in all.
        t.u16(4);
        t.entry(256, TiffType::Long, 1, 640);
        t.entry(282, TiffType::Float, 1, 0x43960000); // 300.0 in the entry itself
        // Two floats take 8 bytes and the value field holds 4, so the word is an offset here. 100
        // lies past the 62 bytes; the test checks only the number and reads nothing there.
        t.entry(283, TiffType::Float, 2, 100);
        t.shortEntry(274, 6);
        t.u32(0);
        ASSERT_EQ(HeaderOrder(t.view()), order);
        const auto d = TiffDirectory::At(t.view(), order, 8);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Order(), order);
        EXPECT_EQ(d->Count(), 4);
        const auto width = d->Find(256);
        ASSERT_TRUE(width);
        EXPECT_EQ(width->type, TypeNumber(TiffType::Long));
        EXPECT_EQ(width->count, 1u);
        EXPECT_EQ(width->word, 640u);
        const auto lone = d->Find(282);
        ASSERT_TRUE(lone);
        EXPECT_EQ(lone->word, 0x43960000u);
        EXPECT_EQ(lone->ByteSize(), 4u);
        EXPECT_TRUE(lone->IsInline());
        // Offset 30: the directory at 8, its 2 count bytes, the first entry's 12 and the 8 bytes
        // before this entry's value field. Inline data is thus addressed like any other, by an
        // offset into the whole file.
        EXPECT_EQ(lone->DataOffset(), 8u + 2 + 12 + 8);
        const auto pair = d->Find(283);
        ASSERT_TRUE(pair);
        EXPECT_FALSE(pair->IsInline());
        EXPECT_EQ(pair->DataOffset(), 100u);
        // A short value is read where the file keeps it, not from the word.
        const auto orientation = d->Find(274);
        ASSERT_TRUE(orientation);
        EXPECT_TRUE(orientation->IsInline());
        uint16_t value = 0;
        ASSERT_TRUE(t.view().u16(orientation->DataOffset(), order, value));
        EXPECT_EQ(value, 6);
        // A link of 0 is still an answer: it was read and says that no directory follows. A link
        // that can't be read gives an empty optional instead, as the malformed cases show.
        EXPECT_EQ(d->Next(), 0u);
        EXPECT_FALSE(d->Find(999));
        // Read in the other order, the same bytes are another directory.
        const ByteOrder other = order == ByteOrder::Big ? ByteOrder::Little : ByteOrder::Big;
        const auto swapped = TiffDirectory::At(t.view(), other, 8);
        ASSERT_TRUE(swapped);
        // The count bytes of 4 read the other way round give 1024. The directory opens although
        // 1024 entries would not fit, since opening doesn't depend on the stated count fitting.
        EXPECT_EQ(swapped->Count(), 0x0400);
    }
}

TEST(TiffDirectory, MalformedDirectoriesStayInsideTheBytes) {
    struct Case {
        const char* what;
        // 0 stands for the last byte of the finished structure, whose length is known only once it
        // is built.
        uint64_t offset;
        uint16_t count;   // stated entry count
        uint32_t written; // entries actually written
        bool writeLink;
        bool opens;
        uint32_t readable; // entries Entry() answers
        bool hasNext;
    };
    // A directory opens when its two count bytes can be read; entries and link are then judged one
    // by one. In the wrapping case the offset plus those 2 bytes gives 0 in 64 bits, which a check
    // by plain addition would accept.
    const Case cases[] = {
        {"offset past the end", 4096, 1, 1, true, false, 0, false},
        {"offset at the last byte", 0, 0, 0, false, false, 0, false},
        {"offset that wraps in 64 bits", std::numeric_limits<uint64_t>::max() - 1, 1, 1, true, false, 0, false},
        {"offset near 4 GiB", 0xFFFFFFFEu, 1, 1, true, false, 0, false},
        {"count promising more than the bytes", 8, 0xFFFF, 2, false, true, 2, false},
        {"count of zero", 8, 0, 0, true, true, 0, true},
        {"last entry cut short", 8, 2, 1, false, true, 1, false},
        {"whole directory, link cut short", 8, 2, 2, false, true, 2, false},
    };
    for (ByteOrder order : kOrders)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(order)) + ", " + c.what);
            TiffBytes t(order);
            t.u16(c.count);
            for (uint32_t i = 0; i < c.written; ++i) t.entry(uint16_t(300 + i), TiffType::Long, 1, i);
            if (c.writeLink) t.u32(0);
            // The label selects the extra bytes, so rewording it in the table changes the case.
            // The second entry starts at 22 and needs bytes up to 34, but the structure ends at
            // 27.
            if (std::string(c.what) == "last entry cut short") t.b.insert(t.b.end(), {1, 2, 3, 4, 5});
            // With two whole entries the link starts at 34 and needs bytes up to 38; these two end
            // the structure at 36.
            if (std::string(c.what) == "whole directory, link cut short") t.b.insert(t.b.end(), {0, 0});
            // For the last-byte case the structure is 10 bytes long, so the offset is 9 and only
            // half of the count can be read.
            const uint64_t offset = c.offset == 0 ? t.b.size() - 1 : c.offset;
            const auto d = TiffDirectory::At(t.view(), order, offset);
            ASSERT_EQ(d.has_value(), c.opens);
            if (!d) continue;
            uint32_t readable = 0;
            // Runs over the stated count, up to 65535, and not over the entries written, so that
            // the indices past the bytes are tried too.
            for (uint32_t i = 0; i < d->Count(); ++i)
                if (d->Entry(i)) ++readable;
            EXPECT_EQ(readable, c.readable);
            EXPECT_FALSE(d->Entry(d->Count()));
            EXPECT_EQ(d->Next().has_value(), c.hasNext);
            // Tags run from 300 to 299 plus the entries written, so this is the tag the next entry
            // would have had.
            EXPECT_FALSE(d->Find(300 + c.written)) << "no entry past the bytes is read";
        }
}

TEST(DirectoryChain, StopsAtLoopsTheEndAndTheCapInEitherByteOrder) {
    for (ByteOrder order : kOrders) {
        SCOPED_TRACE(Name(order));
        // Three one-entry directories at 8, 26 and 44; the third links back to
        // the first, or past the end, or to itself.
        auto chain = [order](uint32_t lastLink) {
            TiffBytes t(order);
            // Each directory is 18 bytes, 2 for the count, 12 for the entry and 4 for the link,
            // which gives the starts 8, 26 and 44 and the end at 62.
            const uint32_t links[] = {26, 44, lastLink};
            for (uint32_t link : links) {
                t.u16(1);
                t.entry(256, TiffType::Long, 1, 0);
                t.u32(link);
            }
            return t;
        };
        auto walk = [order](const TiffBytes& t, uint32_t cap) {
            std::vector<uint64_t> seen;
            DirectoryChain c(t.view(), order, 8, cap);
            while (auto d = c.Next()) seen.push_back(d->Offset());
            return seen;
        };
        const std::vector<uint64_t> all = {8, 26, 44};
        EXPECT_EQ(walk(chain(0), 100), all);
        EXPECT_EQ(walk(chain(8), 100), all) << "a link back to the first directory";
        EXPECT_EQ(walk(chain(44), 100), all) << "a directory linking to itself";
        EXPECT_EQ(walk(chain(0xFFFFFFF0u), 100), all) << "a link past the end";
        // The cap counts directories. Here it ends the walk after two, before the loop could be
        // met.
        EXPECT_EQ(walk(chain(8), 2), std::vector<uint64_t>({8, 26}));
        // The bare header points to offset 8, which is its own end, so there is no count to read
        // and the chain gives nothing.
        TiffBytes empty(order);
        EXPECT_TRUE(walk(empty, 100).empty());
    }
}
