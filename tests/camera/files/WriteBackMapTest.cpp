// The map of where a write-back may land, over a small TIFF structure: the
// data of the entry written through is admitted, and so are bytes no
// structure holds; the header, a directory, another entry's data, a strip,
// a field that claims more than the file holds and anything past the end
// are not. A walk that cannot follow every directory admits nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ByteView.h"
#include "WriteBackMap.h"
#include "ZyrWriter.h"

namespace writebackmap {

using lumora::ByteOrder;
using lumora::vq::WriteBackMap;

// The numbers are TIFF tags. Each test names a field by its tag, both to find its entry and to say
// which field a write belongs to.
constexpr uint16_t kDescription = 270, kSetting = 1002, kIptc = 33723, kRecord = 1021;
// Bytes after the structure that nothing points at.
constexpr uint32_t kFreeTail = 64;

// The ids index layout.ifdOffsets and layout.strips, so a test can find where the writer put a
// directory or strip without following the file's own pointers.
struct Sample {
    std::vector<uint8_t> bytes;
    ZyrWriter::Layout layout;
    ZyrWriter::IfdId main = 0, child = 0;
};

// The child hangs off the main directory as a sub-IFD, and extra directories are chained one after
// another from the child, so the file holds 2 + extraDirectories of them.
Sample Make(ByteOrder order, uint32_t extraDirectories = 0) {
    ZyrWriter w(order);
    Sample s;
    s.main = w.AddIfd();
    s.child = w.AddIfd();
    w.Ascii(s.main, kDescription, std::string(31, 'd'));
    // One LONG takes four bytes, so it is kept in the entry's own value field; the 31-character
    // description does not fit there and lies elsewhere.
    w.Longs(s.main, kSetting, {5});
    w.Bytes(s.main, kIptc, 7, std::vector<uint8_t>(64, 0x1C));
    w.SubIfds(s.main, {s.child});
    w.Bytes(s.child, kRecord, 7, std::vector<uint8_t>(58, 3));
    w.Strip(s.child, std::vector<uint8_t>(100, 7), ZyrWriter::Placement::Sensor);
    ZyrWriter::IfdId last = s.child;
    for (uint32_t i = 0; i < extraDirectories; ++i) {
        const ZyrWriter::IfdId next = w.AddIfd();
        w.Longs(next, 254, {0});
        w.NextIfd(last, next);
        last = next;
    }
    s.bytes = w.Build(&s.layout);
    // Added after Build, so nothing in the layout covers these bytes.
    s.bytes.resize(s.bytes.size() + kFreeTail, 0);
    return s;
}

// word is the entry's last four bytes as read: the value itself when it fits there, otherwise the
// file offset of the data.
struct Entry {
    uint64_t position = 0;
    uint32_t count = 0, word = 0;
};

// Scans the 12-byte entries that follow the directory's two-byte count. A missing tag fails the
// test but still returns a zeroed Entry, so the caller carries on with position 0.
Entry Find(const Sample& s, ByteOrder order, ZyrWriter::IfdId ifd, uint16_t tag) {
    const lumora::ByteView view(s.bytes.data(), s.bytes.size());
    const uint32_t at = s.layout.ifdOffsets[size_t(ifd)];
    uint16_t count = 0;
    EXPECT_TRUE(view.u16(at, order, count));
    for (uint32_t i = 0; i < count; ++i) {
        // In a directory at 100, the third entry (i = 2) starts at 100 + 2 + 24 = 126.
        Entry e{at + 2 + 12 * uint64_t(i)};
        uint16_t t = 0;
        if (view.u16(e.position, order, t) && t == tag && view.u32(e.position + 4, order, e.count) &&
            view.u32(e.position + 8, order, e.word))
            return e;
    }
    ADD_FAILURE() << "no entry of tag " << tag;
    return {};
}

WriteBackMap Walk(const std::vector<uint8_t>& bytes) {
    WriteBackMap map;
    const auto read = [&](uint64_t at, uint32_t count, uint8_t* out) -> VqStatus {
        // Testing at first keeps the subtraction from wrapping. With 100 bytes in the file, 8
        // bytes at 96 exceed the 4 left and are refused.
        if (at > bytes.size() || count > bytes.size() - at) return VQ_ERR_READ_PAST_BUFFER;
        std::memcpy(out, bytes.data() + at, count);
        return 0;
    };
    // The walk is expected to succeed even over an overlong field or too many directories; those
    // show only in what the map refuses afterwards.
    EXPECT_EQ(WriteBackMap::Walk(read, 0, bytes.size(), map), 0u);
    return map;
}

TEST(WriteBackMapTest, AdmitsOnlyTheFieldsOwnBytesAndFreeOnes) {
    for (const ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        SCOPED_TRACE(order == ByteOrder::Big ? "big-endian" : "little-endian");
        const Sample s = Make(order);
        const WriteBackMap map = Walk(s.bytes);
        const Entry description = Find(s, order, s.main, kDescription);
        const Entry setting = Find(s, order, s.main, kSetting);
        const Entry record = Find(s, order, s.child, kRecord);
        const uint64_t ifd0 = s.layout.ifdOffsets[size_t(s.main)];
        const uint64_t strip = s.layout.strips[size_t(s.child)][0];
        const uint64_t free = s.bytes.size() - kFreeTail;
        // own lists the tags whose field is being written, so one range can be admitted under one
        // tag and refused under another. The description's value field holds an offset, and
        // writing there would redirect the entry; the setting's holds the value itself.
        struct Case {
            const char* what;
            uint64_t at, count;
            std::vector<uint16_t> own;
            bool admitted;
        } cases[] = {
            {"the description's own data", description.word, description.count, {kDescription}, true},
            {"the description's data written through another tag", description.word, 8, {kIptc}, false},
            {"bytes no structure holds", free, kFreeTail, {kDescription}, true},
            {"past the end", free, kFreeTail + 1, {kDescription}, false},
            {"the header", 0, 8, {kDescription}, false},
            {"IFD0's count", ifd0, 2, {kDescription}, false},
            {"a value kept in its own entry", setting.position + 8, 4, {kSetting}, true},
            {"a value kept in another tag's entry", setting.position + 8, 4, {kDescription}, false},
            {"the whole of its own entry", setting.position, 12, {kSetting}, true},
            {"part of its own entry", setting.position + 4, 8, {kSetting}, false},
            {"the value field of an entry whose data lies elsewhere",
             description.position + 8,
             4,
             {kDescription},
             false},
            {"from its data into the next", description.word, uint64_t(description.count) + 64, {kDescription}, false},
            {"another directory's entry's data", record.word, 58, {kDescription}, false},
            {"the sensor strip", strip, 16, {kRecord}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(map.AdmitValue(c.at, c.count, c.own), c.admitted ? 0u : VQ_ERR_BAD_FILE);
        }
        // A directory rewritten in place: exactly its own bytes.
        const uint64_t body = 2 + 12 * uint64_t(s.bytes[ifd0 + (order == ByteOrder::Big ? 1 : 0)]) + 4;
        // The body is a two-byte count, 12 bytes an entry and a four-byte next pointer, so four
        // entries make 2 + 48 + 4 = 54. The count is taken from its low byte alone, which is
        // enough below 256 entries.
        EXPECT_EQ(map.AdmitDirectory(ifd0, body, {}), 0u);
        EXPECT_EQ(map.AdmitDirectory(ifd0 + 2, body - 2, {}), VQ_ERR_BAD_FILE);
        // Free bytes may take a value but not a directory.
        EXPECT_EQ(map.AdmitDirectory(free, 16, {}), VQ_ERR_BAD_FILE);
    }
}

TEST(WriteBackMapTest, AFieldClaimingMoreThanTheFileHoldsIsNoPlaceToWrite) {
    const ByteOrder order = ByteOrder::Big;
    Sample s = Make(order);
    const Entry description = Find(s, order, s.main, kDescription);
    // description was read before this change, so its word still points at the real data. Only the
    // claimed count makes the write below refused.
    lumora::PutU32(s.bytes.data() + description.position + 4, order, 0xFFFFFFFFu);
    EXPECT_EQ(Walk(s.bytes).AdmitValue(description.word, 8, {kDescription}), VQ_ERR_BAD_FILE);
}

TEST(WriteBackMapTest, AWalkThatCannotFollowEveryDirectoryAdmitsNothing) {
    // The last directory of a chain the walk follows to its end is
    // protected, and the free bytes after it are not.
    const Sample followed = Make(ByteOrder::Big, WriteBackMap::kMaxDirectories - 2);
    // The main directory, the child and kMaxDirectories - 2 extra ones make exactly
    // kMaxDirectories.
    const WriteBackMap whole = Walk(followed.bytes);
    EXPECT_EQ(whole.AdmitValue(followed.layout.ifdOffsets.back(), 2, {}), VQ_ERR_BAD_FILE);
    EXPECT_EQ(whole.AdmitValue(followed.bytes.size() - kFreeTail, 8, {}), 0u);
    // Two directories more: the walk stops short of them.
    const Sample beyond = Make(ByteOrder::Big, WriteBackMap::kMaxDirectories);
    const WriteBackMap cut = Walk(beyond.bytes);
    EXPECT_EQ(cut.AdmitValue(beyond.layout.ifdOffsets.back(), 2, {}), VQ_ERR_BAD_FILE);
    // Free bytes like these were admitted above; here a directory left unread might point at them.
    EXPECT_EQ(cut.AdmitValue(beyond.bytes.size() - kFreeTail, 8, {}), VQ_ERR_BAD_FILE);
}

} // namespace writebackmap
