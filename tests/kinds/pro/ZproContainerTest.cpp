// The stand-in drivers' container reader: every offset, size and count is
// checked against the file before anything is used.
#include "ZproContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The container's numbers are little-endian 32-bit words.
void AppendWords(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
    // The low byte goes out first whatever the host's own byte order: 0x0102 becomes 02 01 00 00.
    for (uint32_t v : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Four magic bytes and six words make the 28-byte header. Nothing is checked here, so a case can
// put any wrong value in any field.
std::vector<uint8_t> Header(uint32_t w, uint32_t h, uint32_t pixels, uint32_t table, uint32_t count,
                            uint32_t version = 1, const char* magic = "ZPRO") {
    // Takes exactly four characters and no terminator, so magic must hold at least four.
    std::vector<uint8_t> out(magic, magic + 4);
    AppendWords(out, {version, w, h, pixels, table, count});
    return out;
}

// A valid header cut after the pixel offset (4 + 4 x 4 = 20 bytes): the table offset and the entry
// count are missing.
std::vector<uint8_t> ShortHeader() {
    std::vector<uint8_t> h = Header(2, 2, 28, 52, 0);
    h.resize(20);
    return h;
}

// The file size is passed apart from the header's bytes, so no case needs real pixels. The valid
// sizes add up as 28 + 2 x 2 x 3 samples x 2 bytes = 52, and one table entry needs at least its
// 16-byte head, hence 68 passes with a count of 1 and 67 does not.
TEST(ZproContainer, HeaderChecksEveryFieldAgainstTheFileSize) {
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        uint64_t fileSize;
        bool ok;
    };
    // A 2 x 2 image: 24 pixel bytes after the 28-byte header.
    const Case cases[] = {
        {"valid", Header(2, 2, 28, 52, 0), 52, true},
        {"valid with room for one entry", Header(2, 2, 28, 52, 1), 68, true},
        {"wrong magic", Header(2, 2, 28, 52, 0, 1, "ZPRX"), 52, false},
        {"version 2", Header(2, 2, 28, 52, 0, 2), 52, false},
        {"zero width", Header(0, 2, 28, 52, 0), 52, false},
        {"zero height", Header(2, 0, 28, 52, 0), 52, false},
        {"pixels inside the header", Header(2, 2, 20, 52, 0), 52, false},
        {"pixels past the end", Header(2, 2, 28, 52, 0), 51, false},
        {"table before the pixels end", Header(2, 2, 28, 51, 0), 52, false},
        {"table past the end", Header(2, 2, 28, 60, 0), 52, false},
        {"count larger than the table", Header(2, 2, 28, 52, 1), 67, false},
        {"huge sides wrap in 32 bits", Header(0xFFFF, 0xFFFF, 28, 28, 0), 100, false},
        {"short header", ShortHeader(), 52, false},
    };
    for (const Case& c : cases) {
        zyn::ZproHeader h;
        EXPECT_EQ(zyn::ParseZproHeader(lumora::ByteView(c.header.data(), c.header.size()), c.fileSize, h), c.ok)
            << c.what;
    }
}

// A 16-byte head followed by the bytes as given. Neither the length nor the padding is worked out
// from them, so the caller writes the padding itself and can make the head disagree with its
// value.
std::vector<uint8_t> Entry(uint32_t id, uint32_t type, uint32_t count, uint32_t length, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out;
    AppendWords(out, {id, type, count, length});
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

TEST(ZproContainer, AttributeTableChecksLengthsTypesAndPadding) {
    struct Case {
        const char* what;
        std::vector<uint8_t> table;
        uint32_t count;
        bool ok;
    };
    // A length must be the count times the type's element size: one element of type 2 is 4 bytes,
    // so 8 is refused. In the last case 0x80000000 x 4 wraps to 0 in 32 bits and would agree with
    // the length of 0.
    const Case cases[] = {
        {"int", Entry(532, 2, 1, 4, {0, 8, 0, 0}), 1, true},
        {"text padded to 4", Entry(501, 3, 3, 3, {'A', 'B', 0, 0}), 1, true},
        {"rect counts 16 bytes", Entry(1923, 18, 1, 16, std::vector<uint8_t>(16)), 1, true},
        {"text without its padding", Entry(501, 3, 3, 3, {'A', 'B', 0}), 1, false},
        {"length disagrees with the count", Entry(532, 2, 1, 8, std::vector<uint8_t>(8)), 1, false},
        {"unknown type", Entry(532, 4, 1, 4, {0, 0, 0, 0}), 1, false},
        {"bytes past the table", Entry(1900, 5, 64, 64, std::vector<uint8_t>(8)), 1, false},
        {"count above the entries held", Entry(532, 2, 1, 4, {0, 8, 0, 0}), 2, false},
        {"negative count", Entry(532, 2, 0x80000000u, 0, {}), 1, false},
    };
    for (const Case& c : cases) {
        // A new map for each case, so no entry carries over from the one before.
        std::map<int32_t, zyn::ZproAttribute> out;
        EXPECT_EQ(zyn::ParseZproAttributes(lumora::ByteView(c.table.data(), c.table.size()), c.count, out), c.ok)
            << c.what;
    }
}

// A table read from a file entry by entry: only the entries' bytes are
// asked for, never what follows the last one, and a value longer than any
// attribute holds is refused from its head, before it is read or allocated,
// however far the file goes on.
TEST(ZproContainer, TablesAreReadEntryByEntry) {
    // Both entries take 16 + 4 bytes, 40 in all.
    const std::vector<uint8_t> two = [] {
        std::vector<uint8_t> t = Entry(532, 2, 1, 4, {0, 8, 0, 0});
        const std::vector<uint8_t> text = Entry(501, 3, 3, 3, {'A', 'B', 0, 0});
        t.insert(t.end(), text.begin(), text.end());
        return t;
    }();
    // The size the reader is told, 2 GiB, gives it no reason to stop after the 40 bytes. The cast
    // comes before the shift because 2 << 30 does not fit a 32-bit int.
    const uint64_t kFarLongerTable = uint64_t(2) << 30;
    uint64_t furthest = 0;
    const zyn::ZproTableRead fromTwo = [&](uint64_t offset, void* out, uint64_t size) {
        // Noted before the copy, so a request that fails counts too.
        furthest = std::max(furthest, offset + size);
        return lumora::ByteView(two.data(), two.size()).copy(offset, out, size);
    };
    std::map<int32_t, zyn::ZproAttribute> out;
    ASSERT_TRUE(zyn::ReadZproAttributes(fromTwo, kFarLongerTable, 2, out));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_LE(furthest, two.size()) << "read past the last entry";

    // Count and length agree, so only the limit on a value's size is left to refuse the entry.
    const uint32_t claimed = uint32_t(zyn::kZproMostValueBytes) + 4;
    const std::vector<uint8_t> huge = Entry(1900, 5, claimed, claimed, {});
    furthest = 0;
    const zyn::ZproTableRead fromHuge = [&](uint64_t offset, void* into, uint64_t size) {
        furthest = std::max(furthest, offset + size);
        // Past the 16-byte head nothing is copied, yet the read still succeeds: a reader that went
        // on to the value would meet no error, and only furthest would show it.
        if (offset + size <= huge.size()) std::memcpy(into, huge.data() + offset, size_t(size));
        return true; // the rest of a large file, whatever it holds
    };
    EXPECT_FALSE(zyn::ReadZproAttributes(fromHuge, kFarLongerTable, 1, out));
    EXPECT_EQ(furthest, huge.size()) << "the value was read";
}

// The five-byte text makes the writer pad, while the count and bytes read back must still be five.
TEST(ZproContainer, SerializedTableReadsBack) {
    std::map<int32_t, zyn::ZproAttribute> in;
    in[525] = zyn::ZproAttribute{3, 5, {'2', '0', '2', '4', 0}};
    in[1800] = zyn::ZproAttribute{10, 1, {0, 0, 0x80, 0x3F}};
    in[1923] = zyn::ZproAttribute{18, 1, std::vector<uint8_t>(16, 7)};
    const std::vector<uint8_t> bytes = zyn::SerializeZproAttributes(in);
    EXPECT_EQ(bytes.size() % 4, 0u);
    std::map<int32_t, zyn::ZproAttribute> out;
    ASSERT_TRUE(zyn::ParseZproAttributes(lumora::ByteView(bytes.data(), bytes.size()), 3, out));
    ASSERT_EQ(out.size(), 3u);
    for (const auto& [id, a] : in) {
        // A missing id would be inserted here as an empty attribute and fail the comparisons.
        EXPECT_EQ(out[id].type, a.type) << id;
        EXPECT_EQ(out[id].count, a.count) << id;
        EXPECT_EQ(out[id].bytes, a.bytes) << id;
    }
}

} // namespace
