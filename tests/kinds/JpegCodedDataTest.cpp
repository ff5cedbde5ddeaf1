// The coded bytes of a JPEG stream are counted inside its scans alone: what
// pads a file (zeros after the end, comment and unknown segments, fill
// bytes, restart markers) counts nothing, wherever it lies.
#include "JpegCodedData.h"
#include "JpegFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using lumora::ByteView;
using lumora::jpeg::CountCodedBytes;

constexpr uint64_t kAll = ~uint64_t(0);

uint64_t Count(const std::vector<uint8_t>& bytes, uint64_t enough = kAll) {
    return CountCodedBytes(ByteView(bytes.data(), bytes.size()), enough);
}

// The same count read piece by piece from a "file", as a stream that is not
// in memory is read.
uint64_t CountRead(const std::vector<uint8_t>& bytes, uint64_t enough = kAll) {
    return CountCodedBytes(
        [&](uint64_t position, uint8_t* buffer, uint64_t count) -> uint64_t {
            if (position >= bytes.size()) return 0;
            const uint64_t n = std::min<uint64_t>(count, bytes.size() - position);
            std::copy_n(bytes.begin() + long(position), n, buffer);
            return n;
        },
        enough);
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<uint8_t> kSoi = {0xFF, 0xD8}, kEoi = {0xFF, 0xD9};
// A scan header of no components: only its length matters here.
const std::vector<uint8_t> kScan = {0xFF, 0xDA, 0x00, 0x02};

TEST(JpegCodedData, OnlyTheScansCodedBytesCount) {
    const struct {
        const char* what;
        std::vector<uint8_t> stream;
        uint64_t coded;
    } cases[] = {
        {"plain bytes", Concat({kSoi, kScan, {0x12, 0x34, 0x56}, kEoi}), 3},
        {"a stuffed zero is the one byte it codes; restarts and fill bytes nothing",
         Concat({kSoi, kScan, {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF, 0xD9}}), 4},
        {"two scans with a table segment between",
         Concat({kSoi, kScan, {0xAA, 0xBB}, {0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00}, kScan, {0xCC}, kEoi}), 3},
        {"zeros after the end", Concat({kSoi, kScan, {0x12, 0x34, 0x56}, kEoi, std::vector<uint8_t>(4096, 0)}), 3},
        {"a comment segment of marker-like bytes before the scan",
         Concat({kSoi, {0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xDA, 0xFF, 0x00}, kScan, {0x12}, kEoi}), 1},
        {"no start of image", Concat({kScan, {0x12, 0x34}, kEoi}), 0},
        {"a segment shorter than its own length field", Concat({kSoi, {0xFF, 0xFE, 0x00, 0x01}, kScan, {0x12}}), 0},
        {"data cut inside the scan", Concat({kSoi, kScan, {0x12, 0x34}}), 2},
        {"a segment claiming more than the stream holds", Concat({kSoi, {0xFF, 0xE1, 0xFF, 0xFF, 0x00}}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Count(c.stream), c.coded);
        EXPECT_EQ(CountRead(c.stream), c.coded);
    }
    // The count stops once it has what it was asked for.
    EXPECT_EQ(Count(cases[0].stream, 2), 2u);
    EXPECT_EQ(Count(cases[0].stream, 0), 0u);
}

TEST(JpegCodedData, AnEncodedPictureCountsAlikeHoweverItsFileIsGrown) {
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<uint8_t> plain =
            JpegFixture::Encode(JpegFixture::Pattern(96, 64, 3, 5), 85, progressive, progressive ? 0 : 1);
        const uint64_t coded = Count(plain);
        // Far more than the headers, less than the whole file.
        EXPECT_GT(coded, plain.size() / 2);
        EXPECT_LT(coded, plain.size());
        std::vector<uint8_t> grown = plain;
        for (const uint8_t marker : {0xFE, 0xEB, 0xFE})
            grown =
                JpegFixture::InsertAfterSoi(grown, JpegFixture::Segment(marker, std::vector<uint8_t>(0xFFF0, 0xFF)));
        grown.resize(grown.size() + 100000, 0);
        EXPECT_EQ(Count(grown), coded);
        EXPECT_EQ(CountRead(grown), coded);
    }
}

} // namespace
