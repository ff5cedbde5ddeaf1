/*
 * Checks the raw file reader against heads built in memory, so every expected offset, count and
 * value is known in advance. The first tests read a full sample directory by directory, following
 * the offsets that the header and IFD0 give. The malformed heads then go through RawContainer,
 * which joins the main and private directory reads, and each must end in its own status. The
 * remaining tests take one rule at a time: typed values, duplicates, look data, the tag search,
 * sorting and the in-place description change. A reader needs its byte order from ReadHeader or
 * setOrder before it can decode a big-endian directory.
 */
#include "RawTiffReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RawContainer.h"
#include "RawFixtures.h"
#include "ZyrSample.h"
#include "ZyrWriter.h"

using lumora::ByteOrder;
using lumora::ByteView;

namespace {

ByteView view(const std::vector<uint8_t>& b) { return ByteView(b.data(), b.size()); }

// The parameter is the byte order of the built file, so one test body covers both layouts with the
// same expected numbers.
class BothOrders : public ::testing::TestWithParam<ByteOrder> {};

struct Parsed {
    VqStatus status = VQ_OK;
    RawIfdRecord main{};
    RawIfdRecord priv{};
};

// Runs the whole path from header to private directory in one call. The records come back with the
// status, so a test can check either; looks may stay null when no look data is wanted.
Parsed parseHead(const std::vector<uint8_t>& bytes, LookTable* looks = nullptr) {
    Parsed p;
    p.status = RawContainer::ReadMainAndPrivate(view(bytes), p.main, p.priv, looks);
    return p;
}

} // namespace

TEST_P(BothOrders, SampleDirectoriesReadAsWritten) {
    ZyrSampleOptions o;
    o.order = GetParam();
    o.version = 0x02010000;
    ZyrWriter w(o.order);
    ZyrSample::Fill(w, o);
    // Build reports where it put each directory and strip. Expected offsets come from here, so the
    // test holds when the sample's layout shifts.
    ZyrWriter::Layout layout;
    const auto bytes = w.Build(&layout);

    RawTiffReader r;
    uint32_t first = 0;
    ASSERT_EQ(r.ReadHeader(view(bytes), first), VQ_OK);
    EXPECT_EQ(first, layout.ifdOffsets[0]);
    EXPECT_EQ(r.bigEndian(), o.order == ByteOrder::Big);

    RawIfdRecord rec;
    // The last argument turns on the check of the link to the next directory;
    // NextLinkCheckIsOptional shows the difference it makes.
    ASSERT_EQ(r.ReadIfd(view(bytes), first, rec, nullptr, nullptr, true), VQ_OK);
    EXPECT_EQ(rec.width, 32u);
    EXPECT_EQ(rec.height, 24u);
    EXPECT_EQ(rec.samplesPerPixel, 3);
    EXPECT_EQ(rec.bitsPerSampleCount, 3u);
    EXPECT_EQ(rec.bitsPerSample[2], 8);
    EXPECT_STREQ(rec.model, "ZYNM11");
    EXPECT_EQ(rec.modelCount, 16u) << "the model text is the first 16 bytes of the field";
    EXPECT_STREQ(rec.description, "1 Lumora synthetic raw file");
    // The count includes the closing NUL: 27 characters and one more byte make 28.
    EXPECT_EQ(rec.descriptionCount, 28u);
    EXPECT_STREQ(rec.dateTime, "2024:05:17 10:30:00");
    EXPECT_EQ(rec.subIfdCount, 2u);
    // The layout lists directories in the order they were added: 0 is IFD0, 1 and 2 are the
    // SubIFDs, 3 is the private directory.
    EXPECT_EQ(rec.subIfds[0], layout.ifdOffsets[1]);
    EXPECT_EQ(rec.subIfds[1], layout.ifdOffsets[2]);
    EXPECT_EQ(rec.privateIfd, layout.ifdOffsets[3]);
    EXPECT_EQ(rec.exposureTime[0], 1);
    EXPECT_EQ(rec.exposureTime[1], 125);
    EXPECT_FLOAT_EQ(rec.fNumber, 8.0f);
    EXPECT_FLOAT_EQ(rec.exposureIndex, 100.0f);
    EXPECT_EQ(rec.exposureProgram, 2);
    EXPECT_EQ(rec.meteringMode, -9999) << "absent camera values keep their marker";
    EXPECT_FLOAT_EQ(rec.focalLength, -9999.0f);
    EXPECT_EQ(rec.outOfOrder, 0);

    ResolutionRecord res;
    // The same record is used again on purpose: values left over from IFD0 would show up in the
    // checks below.
    ASSERT_EQ(r.ReadIfd(view(bytes), rec.subIfds[1], rec, &res, nullptr, true), VQ_OK);
    EXPECT_EQ(rec.width, 64u);
    EXPECT_EQ(rec.stripOffsets[0], layout.strips[2][0]);
    EXPECT_EQ(rec.stripByteCounts[0], 64u * 48 * 2);
    EXPECT_EQ(rec.grayResponseCurve.count, 4096u);
    EXPECT_EQ(res.xNumerator, 300u);
    EXPECT_EQ(res.xDenominator, 1u);
    EXPECT_EQ(res.unit, 2);
    EXPECT_EQ(res.unitPresent, 1u);
    EXPECT_EQ(rec.meteringMode, -9999) << "the record starts afresh for every directory";

    ASSERT_EQ(r.ReadIfd(view(bytes), layout.ifdOffsets[3], rec, nullptr, nullptr, true), VQ_OK);
    EXPECT_EQ(rec.fileVersion, 0x02010000u);
    EXPECT_EQ(rec.activeWidth, 60u);
    EXPECT_EQ(rec.leftMargin, 2u);
    // Camera text is not copied into the record, which holds just its offset and count. The 24
    // bytes are 23 characters and the NUL.
    EXPECT_EQ(rec.cameraText.count, 24u);
    // This must stop the test on failure, because memcmp on the next line reads straight from the
    // buffer at that offset.
    ASSERT_TRUE(view(bytes).contains(rec.cameraText.offset, rec.cameraText.count));
    EXPECT_EQ(std::memcmp(bytes.data() + rec.cameraText.offset, "Lumora synthetic camera", 24), 0);
    EXPECT_EQ(rec.presetMatrices[4][0], 1u);
    EXPECT_EQ(rec.presetMatrices[4][1], 1u);
    EXPECT_EQ(rec.presetMatrices[4][3], 1u);
    EXPECT_EQ(rec.balanceTriples[2][5], 1u);
    EXPECT_EQ(rec.greyTestValue, 1);
    EXPECT_EQ(rec.greyTestRatio[0], 1u);
    EXPECT_EQ(rec.greyTestRatio[1], 2u);
    EXPECT_EQ(rec.storedSettings.count, 58u);
}

// TIFF left-justifies a short value in the four-byte value field. Read as one 32-bit word, 0x1234
// is 0x12340000 in a big-endian file and 0x00001234 in a little-endian one, so the reader has to
// pick the right half for each order.
TEST_P(BothOrders, ShortOfCountOneIsTheSameNumberInEitherOrder) {
    ZyrWriter w(GetParam());
    auto d = w.AddIfd();
    w.Shorts(d, 259, {0x1234});
    w.Shorts(d, 277, {3});
    w.Shorts(d, 258, {12, 14}); // two SHORTs sit in the value field
    // Filler brings the directory to nine entries, the lowest count that
    // EntryCountLimitsAreInclusive accepts.
    rawfixtures::fill(w, d, 9, 3);
    const auto bytes = w.Build();
    RawTiffReader r;
    uint32_t first = 0;
    ASSERT_EQ(r.ReadHeader(view(bytes), first), VQ_OK);
    RawIfdRecord rec;
    ASSERT_EQ(r.ReadIfd(view(bytes), first, rec, nullptr, nullptr, false), VQ_OK);
    EXPECT_EQ(rec.compression, 0x1234);
    EXPECT_EQ(rec.samplesPerPixel, 3);
    EXPECT_EQ(rec.bitsPerSampleCount, 2u);
    EXPECT_EQ(rec.bitsPerSample[0], 12);
    EXPECT_EQ(rec.bitsPerSample[1], 14);
}

INSTANTIATE_TEST_SUITE_P(RawTiffReader, BothOrders, ::testing::Values(ByteOrder::Big, ByteOrder::Little),
                         [](const auto& info) { return info.param == ByteOrder::Big ? "MM" : "II"; });

// ---------------------------------------------------------------------------
// Malformed heads: each gives its status and never reads outside the buffer
// (run under ASan to see the latter).

namespace {

// One broken input with the status that parseHead must return for it. The name goes into the
// failure trace.
struct BadHead {
    const char* name;
    std::vector<uint8_t> bytes;
    VqStatus expected;
};

// The tweak runs after the sample is filled and before Build, so it can swap single entries while
// the writer still lays out a consistent file around them. It is a plain function pointer, so the
// lambdas passed in can't capture anything.
std::vector<uint8_t> sampleWith(ByteOrder order, void (*tweak)(ZyrWriter&, const ZyrSample::Ifds&)) {
    ZyrSampleOptions o;
    o.order = order;
    ZyrWriter w(order);
    auto d = ZyrSample::Fill(w, o);
    tweak(w, d);
    return w.Build();
}

// The short heads written out byte by byte carry their own order mark and are the same on both
// passes; the built ones follow the order argument. Most offsets below are chosen so that offset
// plus size wraps in 32 bits to a small number, which a 32-bit range check would accept.
std::vector<BadHead> badHeads(ByteOrder order) {
    using W = ZyrWriter;
    using D = ZyrSample::Ifds;
    std::vector<BadHead> cases;
    ZyrSampleOptions so;
    so.order = order;
    const auto sample = ZyrSample::Make(so);
    cases.push_back({"empty", {}, VQ_ERR_NOT_TIFF});
    cases.push_back({"not a TIFF magic", {'I', 'I', 43, 0, 8, 0, 0, 0}, VQ_ERR_NOT_TIFF});
    // The mark and magic are complete but just one of the four offset bytes is there, so this
    // counts as a short read and not as a foreign file.
    cases.push_back({"magic without a directory offset", {'M', 'M', 0, 42, 0}, VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"first directory offset 0", {'M', 'M', 0, 42, 0, 0, 0, 0, 0, 0, 0, 0}, VQ_ERR_NOT_TIFF});
    // The little-endian offset is 0xFFFFFFF0. Adding the size of a directory to it in 32 bits
    // would wrap back to the start of the buffer.
    cases.push_back(
        {"first directory past the end", {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF}, VQ_ERR_READ_PAST_BUFFER});
    cases.push_back(
        {"truncated inside IFD0", std::vector<uint8_t>(sample.begin(), sample.begin() + 100), VQ_ERR_READ_PAST_BUFFER});
    {
        // IFD0's entries end exactly at the buffer's end; its link is missing.
        auto b = rawfixtures::minimal(order, 9);
        RawTiffReader r;
        uint32_t first = 0;
        r.ReadHeader(view(b), first);
        // Two count bytes and nine entries of 12 bytes make 110. With the directory at 12 the
        // buffer ends at 122, exactly where the four-byte link would begin.
        b.resize(first + 2 + 12 * 9);
        cases.push_back({"next link past the end", b, VQ_ERR_READ_PAST_BUFFER});
    }
    // These two counts lie one step outside the accepted range of 9 to 512.
    cases.push_back({"8 entries", rawfixtures::minimal(order, 8), VQ_ERR_BAD_FILE});
    cases.push_back({"513 entries", rawfixtures::minimal(order, 513), VQ_ERR_BAD_FILE});
    cases.push_back({"missing private directory", rawfixtures::minimal(order, 9, false), VQ_ERR_BAD_FILE});
    cases.push_back({"private directory past the end",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    // The sample's own entry goes first, so the bad one is the
                                    // only entry with this tag.
                                    w.Remove(d.main, 33424);
                                    w.RawEntry(d.main, 33424, 4, 1, 0x7FFFFFF0);
                                }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"text offset that wraps in 32 bits",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    w.Remove(d.main, 270);
                                    // 0xFFFFFFF0 + 0x40 wraps to 0x30, which looks like an end
                                    // well inside the buffer.
                                    w.RawEntry(d.main, 270, 2, 0x40, 0xFFFFFFF0);
                                }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"SHORT array offset that wraps",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    w.Remove(d.main, 258);
                                    // Three SHORTs take 6 bytes, too many for the value field, so
                                    // the last word is an offset. 0xFFFFFFFE + 6 wraps to 4.
                                    w.RawEntry(d.main, 258, 3, 3, 0xFFFFFFFE);
                                }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"LONG array offset that wraps",
                     sampleWith(order, [](W& w, const D& d) { w.RawEntry(d.main, 330, 4, 5, 0xFFFFFFFC); }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"rational offset that wraps",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    w.Remove(d.main, 33434);
                                    w.RawEntry(d.main, 33434, 5, 1, 0xFFFFFFFC);
                                }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"matrix offset that wraps",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    w.Remove(d.privateIfd, 2300);
                                    // Nine rationals of 8 bytes take 72, and 0xFFFFFFC0 + 72 wraps
                                    // to 8.
                                    w.RawEntry(d.privateIfd, 2300, 5, 9, 0xFFFFFFC0);
                                }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"camera text past the end",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    w.Remove(d.privateIfd, 1001);
                                    // The sum wraps to exactly 0. The range must be checked
                                    // although the text itself is not copied, since callers use
                                    // the recorded offset later.
                                    w.RawEntry(d.privateIfd, 1001, 2, 0x1000, 0xFFFFF000);
                                }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"look curve larger than the buffer",
                     sampleWith(order, [](W& w, const D& d) { w.RawEntry(d.privateIfd, 3612, 3, 0x80000000u, 16); }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"look names past the end",
                     sampleWith(order, [](W& w, const D& d) { w.RawEntry(d.privateIfd, 3660, 7, 0xFFFFFFFFu, 16); }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"look matrix past the end",
                     sampleWith(order, [](W& w, const D& d) { w.RawEntry(d.privateIfd, 3671, 5, 9, 0xFFFFFFFFu); }),
                     VQ_ERR_READ_PAST_BUFFER});
    cases.push_back({"zero denominator in a matrix",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    w.Remove(d.privateIfd, 2300);
                                    // The third element is 0/0. A zero numerator does not excuse
                                    // the zero denominator, and the whole read fails with it.
                                    w.Rationals(
                                        d.privateIfd, 2300,
                                        {{1, 1}, {0, 1}, {0, 0}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
                                }),
                     VQ_ERR_BAD_NUMBER});
    cases.push_back({"model of file version 4",
                     sampleWith(order,
                                [](W& w, const D& d) {
                                    w.Remove(d.main, 272);
                                    // Version 4 is the first one refused; ModelFileVersionMarker
                                    // shows that 3 still reads.
                                    w.Bytes(d.main, 272, 2, ZyrSample::ModelField("ZYNM11", 4));
                                }),
                     VQ_ERR_FILE_VERSION_TOO_NEW});
    return cases;
}

} // namespace

TEST(RawTiffReader, MalformedHeadsGiveTheirStatus) {
    for (ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        for (const auto& c : badHeads(order)) {
            SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::Big ? " (MM)" : " (II)"));
            // An exact-size copy so that ASan sees any read past the end.
            std::vector<uint8_t> exact(c.bytes);
            exact.shrink_to_fit();
            // A fresh table for each case keeps look data from carrying over. Passing one also
            // lets the cases for tags 3612, 3660 and 3671 reach the loading of look data.
            LookTable looks;
            EXPECT_EQ(parseHead(exact, &looks).status, c.expected);
        }
    }
}

// The counterpart of the 8 and 513 entry cases in badHeads: the same builder and the same path,
// one step further in at each end.
TEST(RawTiffReader, EntryCountLimitsAreInclusive) {
    for (int n : {9, 512}) {
        SCOPED_TRACE(n);
        const auto bytes = rawfixtures::minimal(ByteOrder::Big, n);
        auto p = parseHead(bytes);
        EXPECT_EQ(p.status, VQ_OK);
        EXPECT_EQ(p.main.entryCount, n);
    }
}

TEST(RawTiffReader, NextLinkCheckIsOptional) {
    ZyrWriter w(ByteOrder::Little);
    auto d = w.AddIfd();
    rawfixtures::fill(w, d, 9, 0);
    auto bytes = w.Build();
    // Point the link of the only directory far away.
    const uint32_t link = 12 + 2 + 12 * 9;
    // The link field itself is present and readable, but its target lies far past the buffer. That
    // gives VQ_ERR_BAD_FILE, while a link field cut off by the buffer's end gives
    // VQ_ERR_READ_PAST_BUFFER.
    const uint32_t far = 2000000;
    std::memcpy(bytes.data() + link, &far, 4); // little-endian host and file
    // Neither ReadHeader nor setOrder is called, so this test relies on a new reader starting out
    // little-endian.
    RawTiffReader r;
    RawIfdRecord rec;
    EXPECT_EQ(r.ReadIfd(view(bytes), 12, rec, nullptr, nullptr, true), VQ_ERR_BAD_FILE);
    EXPECT_EQ(r.ReadIfd(view(bytes), 12, rec, nullptr, nullptr, false), VQ_OK);
    // With the check off, the link is passed on as it stands in the file, and following it is up
    // to the caller.
    EXPECT_EQ(rec.nextIfd, far);
}

// The model field has two halves of 16 bytes: the model text, then an optional file version
// marker. Versions up to 3 read, higher ones are refused, and a field without a complete marker
// counts as having none.
TEST(RawTiffReader, ModelFileVersionMarker) {
    struct Case {
        std::vector<uint8_t> field;
        VqStatus expected;
    };
    // Writes the marker in lower case, which must be recognised too: "file version 4" takes bytes
    // 16 to 29 of the field.
    auto lower = [](int version) {
        auto f = ZyrSample::ModelField("ZYNM11", -1);
        const std::string marker = "file version " + std::to_string(version);
        std::memcpy(f.data() + 16, marker.data(), marker.size());
        return f;
    };
    // The field ends after the word FILE, at byte 20, so there is no version number to read.
    std::vector<uint8_t> shortField(20, 0);
    std::memcpy(shortField.data(), "ZYNM11", 6);
    std::memcpy(shortField.data() + 16, "FILE", 4);
    // Version 12 shows that the number is read whole: its first digit alone would pass as version
    // 1.
    const Case cases[] = {
        {lower(4), VQ_ERR_FILE_VERSION_TOO_NEW},
        {lower(3), VQ_OK},
        {ZyrSample::ModelField("ZYNM11", 12), VQ_ERR_FILE_VERSION_TOO_NEW},
        {ZyrSample::ModelField("ZYNM11", 0), VQ_OK},
        {ZyrSample::ModelField("ZYNM11", -1), VQ_OK},
        {shortField, VQ_OK},
    };
    for (const auto& c : cases) {
        ZyrWriter w(ByteOrder::Big);
        auto d = w.AddIfd();
        w.Bytes(d, 272, 2, c.field);
        rawfixtures::fill(w, d, 9, 1);
        const auto bytes = w.Build();
        RawTiffReader r;
        r.setOrder(ByteOrder::Big);
        r.setOrder(ByteOrder::Big);
        RawIfdRecord rec;
        EXPECT_EQ(r.ReadIfd(view(bytes), 12, rec, nullptr, nullptr, false), c.expected);
        // The model text is there even when the version is refused, so a caller can still name the
        // camera.
        EXPECT_STREQ(rec.model, "ZYNM11");
    }
    // A model field whose second half would lie past the loaded bytes is not looked at.
    constexpr uint32_t valueAt = 1000;
    ZyrWriter w(ByteOrder::Big);
    auto d = w.AddIfd();
    rawfixtures::fill(w, d, 9, 1);
    // The entry claims 32 bytes from 1000, up to 1032, but the buffer will end at 1018. The first
    // 16 bytes are there, and they are all the model text needs.
    w.RawEntry(d, 272, 2, 32, valueAt);
    auto head = w.Build();
    ASSERT_LT(head.size(), valueAt);
    // Padding up to 1000 makes the bytes appended next land exactly where the entry points.
    head.resize(valueAt, 0);
    const uint8_t partial[18] = {'Z', 'Y', 'N', 'M', '1', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'F', 'I'};
    head.insert(head.end(), partial, partial + sizeof partial);
    head.shrink_to_fit();
    RawTiffReader r;
    r.setOrder(ByteOrder::Big);
    RawIfdRecord rec;
    EXPECT_EQ(r.ReadIfd(view(head), 12, rec, nullptr, nullptr, false), VQ_OK);
    EXPECT_STREQ(rec.model, "ZYNM11");
}

TEST(RawTiffReader, TypedValuesFollowTheirRules) {
    ZyrWriter w(ByteOrder::Big);
    // The order of entries matters here: the rational that fails must come after the values
    // expected to be set and before those expected to be missing. Sorting by tag would move 1036
    // and 259 ahead of it.
    w.SetSorted(false);
    auto d = w.AddIfd();
    w.Ascii(d, 315, std::string(39, 'A'));             // Artist: 40 bytes, 32 kept
    w.Ascii(d, 33405, "ZYN");                          // short text from the value field
    w.Rationals(d, 33437, {{56, 10}, {1, 1}, {2, 1}}); // FNumber of count 3: one value
    w.Rationals(d, 33434, {{5, 0}});                   // zero denominator
    w.Longs(d, 37393, {7});
    w.Shorts(d, 1036, {10, 20, 30, 40}); // exactly three values
    w.Shorts(d, 2350, {5}, 8);           // presence only for a non-SHORT
    w.Longs(d, 3125, {9});
    w.Shorts(d, 259, {1}, 8); // wrong type: skipped
    const auto bytes = w.Build();
    RawTiffReader r;
    r.setOrder(ByteOrder::Big);
    RawIfdRecord rec;
    EXPECT_EQ(r.ReadIfd(view(bytes), 12, rec, nullptr, nullptr, false), VQ_ERR_BAD_NUMBER);
    // All 32 kept characters are text, so the record must hold a terminator beyond them.
    EXPECT_EQ(std::string(rec.artist), std::string(32, 'A'));
    EXPECT_EQ(rec.model2Count, 4u);
    EXPECT_STREQ(rec.model2, "ZYN");
    EXPECT_FLOAT_EQ(rec.fNumber, 5.6f);
    // The failing rational leaves the harmless fraction 0/1 and not the 5/0 from the file.
    EXPECT_EQ(rec.exposureTime[0], 0);
    EXPECT_EQ(rec.exposureTime[1], 1);
    // Tags after the failing one are not applied.
    EXPECT_EQ(rec.imageNumber, 0u);
    EXPECT_EQ(rec.compression, 0);

    // Without the bad rational the rest reads.
    ZyrWriter w2(ByteOrder::Big);
    auto d2 = w2.AddIfd();
    w2.Longs(d2, 37393, {7});
    w2.Shorts(d2, 1036, {10, 20, 30, 40});
    w2.Shorts(d2, 2350, {5}, 8);
    w2.Longs(d2, 3125, {9});
    w2.Shorts(d2, 259, {1}, 8);
    // The same count and offset fail with VQ_ERR_READ_PAST_BUFFER when the type is ASCII. An entry
    // skipped for its type does not have its offset checked.
    w2.RawEntry(d2, 1001, 7, 0x1000, 0xFFFFF000); // camera text must be ASCII: skipped
    rawfixtures::fill(w2, d2, 9, 6);
    const auto b2 = w2.Build();
    ASSERT_EQ(r.ReadIfd(view(b2), 12, rec, nullptr, nullptr, false), VQ_OK);
    EXPECT_EQ(rec.imageNumber, 7u);
    EXPECT_EQ(rec.cameraWhiteBalance[2], 30);
    // The entry's presence is noted although its value is not taken, so the value stays 0. The
    // pair tells a skipped value from a missing entry.
    EXPECT_EQ(rec.sharpenSelectPresent, 1u);
    EXPECT_EQ(rec.sharpenSelect, 0);
    EXPECT_EQ(rec.curveFlag, 1u);
    EXPECT_EQ(rec.compression, 0);
    EXPECT_EQ(rec.cameraText.count, 0u);
}

TEST(RawTiffReader, LaterEntriesWinAndDisorderIsNoted) {
    ZyrWriter w(ByteOrder::Little);
    w.SetSorted(false);
    auto d = w.AddIfd();
    // Tags 2341 and 3610 both feed toneCurve1. The one that comes later in the directory stays, so
    // the count ends at 4 and not 3.
    w.Shorts(d, 2341, {1, 2, 3});
    w.Shorts(d, 3610, {4, 5, 6, 7});
    rawfixtures::fill(w, d, 9, 2);
    w.Longs(d, 256, {100});
    w.Longs(d, 256, {200});
    const auto bytes = w.Build();
    RawTiffReader r;
    RawIfdRecord rec;
    ASSERT_EQ(r.ReadIfd(view(bytes), 12, rec, nullptr, nullptr, false), VQ_OK);
    EXPECT_EQ(rec.width, 200u);
    EXPECT_EQ(rec.toneCurve1.count, 4u);
    // The tags fall from 50008 back to 256. Disorder is recorded in the result but does not fail
    // the read.
    EXPECT_EQ(rec.outOfOrder, 1);
}

TEST(RawTiffReader, LookDataGoesToTheLookTable) {
    ZyrSampleOptions o;
    o.order = ByteOrder::Little;
    ZyrWriter w(o.order);
    auto d = ZyrSample::Fill(w, o);
    w.Shorts(d.privateIfd, 3610, {0, 100, 4095});
    w.Shorts(d.privateIfd, 3612, {0, 50});
    // This also needs the writer to keep equal tags in the order they were added when it sorts.
    w.Shorts(d.privateIfd, 3612, {0, 60, 4095}); // set twice: the later one stays
    w.Rationals(d.privateIfd, 3670, {{2, 1}, {0, 1}, {0, 1}, {0, 1}, {2, 1}, {0, 1}, {0, 1}, {0, 1}, {2, 1}});
    const char names[] = "Neutral\0Vivid\0Soft";
    // The array size includes the NUL that C++ adds to the literal: 8 + 6 + 5 = 19 bytes, so the
    // last name is terminated like the others.
    w.Bytes(d.privateIfd, 3660, 7, std::vector<uint8_t>(names, names + sizeof names));
    const auto bytes = w.Build();

    LookTable looks;
    auto p = parseHead(bytes, &looks);
    ASSERT_EQ(p.status, VQ_OK);
    uint32_t count = 0;
    const uint16_t* values = nullptr;
    // Tag 3612 fills curve 2 and tag 3610 fills curve 0. The count is checked before the values
    // are indexed.
    ASSERT_EQ(looks.GetCurve(2, count, values), VQ_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[1], 60);
    ASSERT_EQ(looks.GetCurve(0, count, values), VQ_OK);
    EXPECT_EQ(values[2], 4095);
    // Curve 3610 goes to both places: the look table and the private record.
    EXPECT_EQ(p.priv.toneCurve1.count, 3u);
    LookTable::Matrix m{};
    ASSERT_EQ(looks.GetMatrix(0, m), VQ_OK);
    EXPECT_EQ(m[0], 2u);
    EXPECT_EQ(looks.CountLooks(true, true), 1);
    EXPECT_EQ(looks.CountLooks(true, false), 2);
    LookTable::NameRecord name;
    // Looks are numbered from 0 in the order of the names: Neutral 0, Vivid 1, Soft 2.
    name.look = 2;
    ASSERT_EQ(looks.GetName(name, true, false), VQ_OK);
    EXPECT_STREQ(name.name, "Soft");
    EXPECT_EQ(name.usable, 1u);

    // Without a look table the same directory reads and only 3610/3611 are kept.
    auto plain = parseHead(bytes);
    EXPECT_EQ(plain.status, VQ_OK);
    EXPECT_EQ(plain.priv.toneCurve1.count, 3u);
}

// The two numbers after the tag are the first and last directory index to search, both included.
// The walk visits IFD0, then the private directory, then the SubIFDs, so the sample's four
// directories have the indexes 0 to 3.
TEST(RawTiffReader, FindTagWalksLinksPrivateAndSubIfds) {
    ZyrSampleOptions o;
    ZyrWriter w(o.order);
    auto d = ZyrSample::Fill(w, o);
    ZyrWriter::Layout layout;
    const auto bytes = w.Build(&layout);
    RawTiffReader r;
    uint32_t first = 0;
    ASSERT_EQ(r.ReadHeader(view(bytes), first), VQ_OK);
    RawTiffReader::Entry e;
    uint32_t pos = 0;

    ASSERT_EQ(r.FindTag(view(bytes), first, 272, 0, 0, e, pos), VQ_OK);
    EXPECT_EQ(e.type, lumora::tiff::TiffType::Ascii);
    EXPECT_EQ(e.count, 32u);
    EXPECT_GT(pos, first);

    // Private tags sit in the second directory visited.
    EXPECT_EQ(r.FindTag(view(bytes), first, 3502, 0, 0, e, pos), VQ_ERR_VALUE_ABSENT);
    ASSERT_EQ(r.FindTag(view(bytes), first, 3502, 0, 4, e, pos), VQ_OK);
    EXPECT_EQ(e.value, o.version);
    // Directory ids from the writer serve as indexes into the layout's offsets.
    EXPECT_GT(pos, layout.ifdOffsets[d.privateIfd]);

    // ImageWidth occurs in IFD0 (index 0), then the SubIFDs (index 2 and 3).
    ASSERT_EQ(r.FindTag(view(bytes), first, 256, 1, 4, e, pos), VQ_OK);
    EXPECT_EQ(e.value, 32u) << "the header image directory";
    ASSERT_EQ(r.FindTag(view(bytes), first, 256, 3, 4, e, pos), VQ_OK);
    EXPECT_EQ(e.value, 64u) << "the sensor data directory";
    // Index 4 is past the last directory, so the walk runs out before the range begins.
    EXPECT_EQ(r.FindTag(view(bytes), first, 256, 4, 10, e, pos), VQ_ERR_VALUE_ABSENT);
    // A start offset at the very end of the buffer has its own status here, not
    // VQ_ERR_READ_PAST_BUFFER.
    EXPECT_EQ(r.FindTag(view(bytes), uint32_t(bytes.size()), 256, 0, 1, e, pos), VQ_ERR_FILE_NO_MEMORY);

    // A directory linked to itself ends the walk rather than looping for ever.
    ZyrWriter loop(ByteOrder::Big);
    auto l = loop.AddIfd();
    rawfixtures::fill(loop, l, 9, 0);
    loop.NextIfd(l, l);
    const auto lb = loop.Build();
    // The upper index is the largest possible, so the range can't be what stops the walk.
    EXPECT_EQ(r.FindTag(view(lb), 12, 999, 0, 0xFFFFFFFFu, e, pos), VQ_ERR_VALUE_ABSENT);
}

// Sorting works in place on the raw directory bytes. Four entries with 256 twice become 256, 257
// and 33723, and the link has to move up with the shorter list, from byte 62 of the file to byte
// 50.
TEST(RawTiffReader, SortEntriesOrdersDropsDuplicatesAndKeepsTheLink) {
    ZyrWriter w(ByteOrder::Big);
    w.SetSorted(false);
    auto d = w.AddIfd();
    auto thumb = w.AddIfd();
    w.Longs(d, 33723, {1});
    w.Longs(d, 256, {10});
    w.Longs(d, 256, {11});
    w.Longs(d, 257, {20});
    rawfixtures::fill(w, thumb, 9, 0);
    w.NextIfd(d, thumb);
    ZyrWriter::Layout layout;
    auto bytes = w.Build(&layout);
    uint8_t* dir = bytes.data() + 12;
    RawTiffReader r;
    r.setOrder(ByteOrder::Big);
    bool changed = false;
    uint16_t count = 4;
    uint32_t pos = 0;
    // The size covers the count, four entries and the link: 2 + 48 + 4 = 54 bytes. The count is
    // updated in place, and pos receives where tag 33723 ended up.
    ASSERT_EQ(r.SortEntries(dir, 2 + 12 * 4 + 4, changed, count, 33723, pos), VQ_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(count, 3);
    // The position is relative to the directory, not the file: past the count and two entries, 2 +
    // 24 = 26.
    EXPECT_EQ(pos, 2u + 12 * 2);
    RawTiffReader check;
    check.setOrder(ByteOrder::Big);
    // The sorted directory still leads to the next one.
    RawTiffReader::Entry e;
    uint32_t at = 0;
    // Searching index 1 alone succeeds only if the moved link still leads to the second directory.
    ASSERT_EQ(check.FindTag(view(bytes), 12, 50000, 1, 1, e, at), VQ_OK);
    EXPECT_EQ(check.FindTag(view(bytes), 12, 256, 0, 0, e, at), VQ_OK);
    EXPECT_EQ(e.value, 10u) << "the first of equal tags stays";
    // The link now takes bytes 50 to 53, so 54 is the first of the 12 bytes freed by the dropped
    // entry.
    EXPECT_EQ(bytes[12 + 2 + 12 * 3 + 4], 0) << "the freed tail is zeroed";

    // Already in order: nothing changes.
    ASSERT_EQ(r.SortEntries(dir, 2 + 12 * 3 + 4, changed, count, 256, pos), VQ_OK);
    EXPECT_FALSE(changed);
    EXPECT_EQ(pos, 2u);
    // A count that runs past the bytes given is refused.
    uint16_t tooMany = 200;
    // 200 entries would need 2 + 2400 + 4 = 2406 bytes, but only 42 are given.
    EXPECT_EQ(r.SortEntries(dir, 2 + 12 * 3 + 4, changed, tooMany, 256, pos), VQ_ERR_READ_PAST_BUFFER);
}

// The new text is written inside the old field without moving anything, so offsets read beforehand
// stay valid. It is aligned to the field's end: 3 bytes in a field of 20 start at 20 - 3 = 17, and
// the bytes before them are left alone.
TEST(RawTiffReader, ReplaceDescriptionEndsWhereTheOldTextEnds) {
    ZyrWriter w(ByteOrder::Little);
    auto d = w.AddIfd();
    w.AsciiField(d, 270, "old description", 20);
    rawfixtures::fill(w, d, 9, 1);
    auto bytes = w.Build();
    RawTiffReader r;
    uint32_t first = 0;
    ASSERT_EQ(r.ReadHeader(view(bytes), first), VQ_OK);
    RawIfdRecord rec;
    ASSERT_EQ(r.ReadIfd(view(bytes), first, rec, nullptr, nullptr, false), VQ_OK);
    uint32_t oldCount = 0;
    ASSERT_EQ(r.ReplaceDescription(bytes.data(), bytes.size(), first, oldCount, "NEW", 3), VQ_OK);
    EXPECT_EQ(oldCount, 20u);
    EXPECT_EQ(std::memcmp(bytes.data() + rec.descriptionOffset + 17, "NEW", 3), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + rec.descriptionOffset, "old description", 15), 0);
    // One byte more than the field holds is refused, as there is no room to grow in place.
    EXPECT_EQ(r.ReplaceDescription(bytes.data(), bytes.size(), first, oldCount, std::string(21, 'x').c_str(), 21),
              VQ_ERR_DESCRIPTION_TOO_LONG);

    ZyrWriter none(ByteOrder::Little);
    auto n = none.AddIfd();
    rawfixtures::fill(none, n, 9, 0);
    auto nb = none.Build();
    // A directory without a description gets no new entry; the call reports the missing tag.
    EXPECT_EQ(r.ReplaceDescription(nb.data(), nb.size(), 12, oldCount, "x", 1), VQ_ERR_TAG_NOT_FOUND);
}
