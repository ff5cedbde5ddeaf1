// The coded bytes of a JPEG stream are counted inside its scans alone: what
// pads a file (zeros after the end, comment and unknown segments, fill
// bytes, restart markers) counts nothing, wherever it lies.
#include "JpegCodedData.h"
#include "JpegFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

using lumora::ByteView;
using lumora::jpeg::CodedDataHoldsFrame;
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

// Whether the stream's coded data hold the frame its header claims, as the
// decoders ask before they start.
bool Holds(const std::vector<uint8_t>& stream) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, stream.data(), static_cast<unsigned long>(stream.size()));
    EXPECT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    const bool held = CodedDataHoldsFrame(d, ByteView(stream.data(), stream.size()));
    const bool heldRead = CodedDataHoldsFrame(d, [&](uint64_t position, uint8_t* buffer, uint64_t count) -> uint64_t {
        if (position >= stream.size()) return 0;
        const uint64_t n = std::min<uint64_t>(count, stream.size() - position);
        std::copy_n(stream.begin() + long(position), n, buffer);
        return n;
    });
    EXPECT_EQ(held, heldRead);
    jpeg_destroy_decompress(&d);
    return held;
}

Picture Flat(int width, int height, int channels, uint8_t r, uint8_t g, uint8_t b) {
    Picture p;
    p.width = width, p.height = height, p.channels = channels;
    p.pixels.resize(size_t(width) * size_t(height) * size_t(channels));
    const uint8_t colour[3] = {r, g, b};
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = colour[i % size_t(channels)];
    return p;
}

// A small picture whose frame claims a large one, its last scan filled up to
// a bit for every block the claim has: bytes that pad a scan code no block.
std::vector<uint8_t> ClaimedAndFilled(const std::vector<uint8_t>& small, int side, uint8_t filler) {
    const std::vector<uint8_t> claimed = JpegFixture::ClaimFrame(small, side, side);
    const uint64_t least = JpegFixture::FrameBlocks(claimed) / 8;
    const uint64_t coded = Count(claimed);
    return JpegFixture::FillLastScan(claimed, least > coded ? least - coded + 16 : 16, filler);
}

// Every block of a frame is coded in the first scan of its DC coefficients
// (in a sequential frame, every scan), by a Huffman code of a bit or more:
// those scans, and no others, must hold a bit for each block. A frame whose
// claim only filler in a later scan reaches is not held; a flat picture, whose
// blocks cost a bit each and whose later scans are next to empty, is.
TEST(JpegCodedData, AFrameIsHeldOnlyByTheScansThatCodeEachBlock) {
    const std::vector<uint8_t> progressive = JpegFixture::Encode(JpegFixture::Pattern(48, 32, 3, 7), 85, true);
    const std::vector<uint8_t> grey = JpegFixture::Encode(JpegFixture::Pattern(48, 32, 1, 8), 85, true);
    const struct {
        const char* what;
        std::vector<uint8_t> stream;
        bool held;
    } cases[] = {
        {"a progressive picture", progressive, true},
        {"a progressive picture with zeros in its last scan", JpegFixture::FillLastScan(progressive, 100000, 0), true},
        {"claiming 16384 x 16384, zeros in its last scan", ClaimedAndFilled(progressive, 16384, 0x00), false},
        {"claiming 28000 x 28000, zeros in its last scan", ClaimedAndFilled(progressive, 28000, 0x00), false},
        {"claiming 16384 x 16384, a byte pattern in its last scan", ClaimedAndFilled(progressive, 16384, 0x5A), false},
        {"grey, claiming 16384 x 16384", ClaimedAndFilled(grey, 16384, 0x00), false},
        {"a flat colour, progressive", JpegFixture::Encode(Flat(2048, 2048, 3, 200, 60, 30), 90, true), true},
        {"a flat mid grey, progressive", JpegFixture::Encode(Flat(2056, 1000, 1, 128, 128, 128), 75, true), true},
        {"a flat colour, sequential", JpegFixture::Encode(Flat(2000, 1000, 3, 10, 250, 90), 50), true},
        {"a flat colour with restarts", JpegFixture::Encode(Flat(1024, 1024, 3, 0, 0, 0), 90, false, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Holds(c.stream), c.held);
    }
}

} // namespace
