// The exported JPEG file's header segments byte by byte: the Photoshop block
// with its IPTC resource (odd and large records), resolution and quality; the
// camera-settings text with its pad byte and its rewritten size; the ICC
// profile in numbered chunks; the preview and Exif limits.
#include "ExportJPEGImage.h"
#include "ExportTestSupport.h"
#include "IPTCNAARecord2.h"
#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace NimbalCore;
using namespace jpegtest;

namespace {

// A record whose datasets are the version and keywords of 64 bytes, to
// about the given length, built by adding datasets (the buffer doubles).
IPTCNAARecord2 RecordOf(uint32_t datasetBytes) {
    IPTCNAARecord2 r;
    r.Reset();
    int keywords = 0;
    // This is EXPECT and not ASSERT because googletest's ASSERT macros return without a value and
    // cannot be used in a function that returns a record.
    EXPECT_TRUE(IPTCNAARecord2::FindDatasetIndex(25, &keywords));
    const std::string word(64, 'k');
    // A keyword takes 5 + 64 = 69 bytes, so one is added only while it still fits below the limit.
    // The break on a refused add keeps the loop from running forever.
    while (r.GetLength() + 69 <= datasetBytes)
        if (!r.AddDataset(keywords, reinterpret_cast<const uint8_t*>(word.data()), uint32_t(word.size()))) break;
    return r;
}

// Gives the size of the buffer, not the length of the datasets in it. The difference matters
// because the Photoshop block normally carries the whole buffer, unused bytes included.
uint32_t Capacity(const IPTCNAARecord2& r) {
    const uint8_t* start = nullptr;
    uint32_t capacity = 0;
    r.GetBuffer(&start, &capacity);
    return capacity;
}

// The values that Parse found in one segment. A resource that is absent leaves its fields at zero,
// so a missing one shows up in the comparisons.
struct Photoshop {
    uint32_t total = 0;
    uint32_t iptcSize = 0; // 0 when the resource is absent
    std::vector<uint8_t> iptc;
    // Fixed-point numbers with 16 bits after the point: 300 is stored as 300 * 65536.
    uint32_t hRes = 0, vRes = 0;
    // In file order: the horizontal resolution's unit, the width's, the vertical resolution's and
    // the height's.
    uint16_t units[4] = {};
    uint16_t quality = 0;
};

// Reads the segment back by its resources; fails the test on any misplaced byte.
Photoshop Parse(const std::vector<uint8_t>& s) {
    Photoshop p;
    EXPECT_EQ(s[0], 0xFF);
    EXPECT_EQ(s[1], 0xED);
    p.total = uint32_t(s.size());
    // The length field counts itself but not the two marker bytes before it.
    EXPECT_EQ(Big16(s, 2), s.size() - 2);
    // The count of 14 is given because the name ends in a zero byte, at which a plain C string
    // would stop.
    EXPECT_EQ(std::string(s.begin() + 4, s.begin() + 18), std::string("Photoshop 3.0\0", 14));
    // The first resource follows 2 bytes of marker, 2 of length and the 14-byte name.
    uint64_t r = 18;
    // A resource header takes 12 bytes: the signature, a two-byte id, an empty name padded to two
    // bytes, and a four-byte size.
    while (r + 12 <= s.size()) {
        EXPECT_EQ(std::string(s.begin() + int64_t(r), s.begin() + int64_t(r) + 4), "8BIM") << r;
        EXPECT_EQ(r % 2, 0u);
        const uint16_t id = Big16(s, r + 4);
        EXPECT_EQ(Big16(s, r + 6), 0); // empty name
        const uint32_t size = Big32(s, r + 8);
        const uint64_t data = r + 12;
        if (id == 0x0404) {
            p.iptcSize = size;
            p.iptc.assign(s.begin() + int64_t(data), s.begin() + int64_t(data + size));
        } else if (id == 0x03ED) {
            EXPECT_EQ(size, 16u);
            p.hRes = Big32(s, data);
            p.units[0] = Big16(s, data + 4);
            p.units[1] = Big16(s, data + 6);
            p.vRes = Big32(s, data + 8);
            p.units[2] = Big16(s, data + 12);
            p.units[3] = Big16(s, data + 14);
        } else if (id == 0x0406) {
            EXPECT_EQ(size, 7u);
            p.quality = Big16(s, data);
            // The resource states 7 bytes, of which the quality takes two. Six are compared here,
            // the last being the pad byte that follows an odd size.
            EXPECT_EQ(std::vector<uint8_t>(s.begin() + int64_t(data) + 2, s.begin() + int64_t(data) + 8),
                      (std::vector<uint8_t>{0, 0, 0, 1, 1, 0}));
        }
        // Data of odd size is followed by one pad byte that the size does not count. Data of 4907
        // bytes moves the position by 4908, which keeps the next signature on an even offset.
        r = data + size + (size & 1);
    }
    // The walk must end exactly at the end of the segment. A wrong size or a missing pad byte
    // would make it stop short or overshoot.
    EXPECT_EQ(r, s.size());
    return p;
}

} // namespace

TEST(ExportJPEGSegmentsTest, ThePhotoshopBlockKeepsItsResourcesAligned) {
    exporttest::TempFolder folder;
    // A record read from a file has room for one byte more: the version
    // dataset and 71 keywords make 4906 bytes and an odd capacity.
    std::vector<uint8_t> file = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
    // Each keyword adds 5 + 64 = 69 bytes, so the file has 7 + 71 * 69 = 4906 bytes.
    for (int i = 0; i < 71; ++i) {
        for (int b : {0x1C, 0x02, 25, 0x00, 64}) file.push_back(uint8_t(b));
        file.insert(file.end(), 64, 'w');
    }
    const std::string ipt = folder / "odd.ipt";
    std::ofstream(ipt, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    IPTCNAARecord2 odd;
    ASSERT_TRUE(odd.ReadFromFile(FilePathSpec(ipt)));
    // Guards the premise of the second case: with an even capacity it would pass without ever
    // needing a pad byte.
    ASSERT_EQ(Capacity(odd) % 2, 1u);

    const IPTCNAARecord2 plain;                   // 4096 bytes, all zero
    const IPTCNAARecord2 grown = RecordOf(40000); // capacity 65,536
    ASSERT_EQ(Capacity(grown), 65536u);
    const IPTCNAARecord2 full = RecordOf(65500); // datasets alone too large

    const struct {
        const char* name;
        const IPTCNAARecord2* record;
        int32_t resolution, units;
        int quality;
        // Normally the whole capacity is written. A buffer of 65,536 bytes cannot fit a segment
        // with a 16-bit length, so that case expects only the datasets, rounded up to an even
        // number: 39,999 would become 40,000.
        uint32_t iptcSize;
        // The stored value is per inch whatever the unit. In the third case 100 per centimetre is
        // 254 per inch, and 254 * 65536 = 16,646,144.
        uint32_t hRes;
        // Unit 1 stands for inches and 2 for centimetres, one above the option's own 0 and 1.
        // Quality codes 0, 1 and 2 become 10, 8 and 6, and a code such as 5 gives the value of 0.
        uint16_t unit, qualityValue;
    } cases[] = {
        {"the empty record", &plain, 300, 0, 0, 4096, 300u * 65536, 1, 10},
        {"an odd capacity", &odd, 72, 0, 1, Capacity(odd), 72u * 65536, 1, 8},
        {"a capacity of 64 KiB", &grown, 100, 1, 2, (grown.GetLength() + 1) & ~1u, 16646144, 2, 6},
        {"a code that counts as 0", &plain, 300, 0, 5, 4096, 300u * 65536, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> s =
            ExportJPEGImage::BuildPhotoshopSegment(*c.record, c.resolution, c.units, c.quality);
        ASSERT_FALSE(s.empty());
        const Photoshop p = Parse(s);
        // The fixed part is 18 bytes of segment head, 12 + 16 for the resolution and 12 + 8 for
        // the quality with its pad byte, 66 in all. The IPTC resource adds a header of 12, its
        // data and a pad byte if the size is odd.
        EXPECT_EQ(p.total, 66 + 12 + c.iptcSize + (c.iptcSize & 1));
        EXPECT_EQ(p.iptcSize, c.iptcSize);
        const uint8_t* start = nullptr;
        uint32_t capacity = 0;
        c.record->GetBuffer(&start, &capacity);
        // The empty record is compared as well, so its 4096 zero bytes are expected in the file
        // rather than being left out.
        EXPECT_TRUE(std::equal(p.iptc.begin(), p.iptc.end(), start));
        EXPECT_EQ(p.hRes, c.hRes);
        EXPECT_EQ(p.vRes, c.hRes);
        for (uint16_t u : p.units) EXPECT_EQ(u, c.unit);
        EXPECT_EQ(p.quality, c.qualityValue);
    }
    // Datasets that cannot fit leave the block out.
    EXPECT_TRUE(ExportJPEGImage::BuildPhotoshopSegment(full, 300, 0, 0).empty());
}

TEST(ExportJPEGSegmentsTest, TheCameraSettingsTextIsAOneEntryTIFF) {
    // Each word is its own test case: "odd" has three letters and "even" four.
    for (const std::string text : {"odd", "even"}) {
        SCOPED_TRACE(text);
        const std::vector<uint8_t> s = ExportJPEGImage::BuildCameraSettingsSegment(text);
        const uint32_t L = uint32_t(text.size());
        // Before the text come 4 bytes of marker and length, 6 of name, 8 of TIFF header and 18 of
        // directory, 36 in all. Two zeros and a possible pad byte follow it, so "odd" gives 38 + 3
        // + 1 = 42.
        ASSERT_EQ(s.size(), 38 + L + (L & 1));
        // The count in the entry is the bare text length, without the closing zeros. The text's
        // offset of 26 is counted from the "MM" of the TIFF header: 8 bytes of header and 18 of
        // directory.
        std::vector<uint8_t> head = {0xFF, 0xE5, 0,   uint8_t(36 + L + (L & 1)),
                                     'Z',  'E',  'L', 'T',
                                     '1',  0,    'M', 'M',
                                     0,    42,   0,   0,
                                     0,    8,    0,   1,
                                     0x03, 0xF1, 0,   2,
                                     0,    0,    0,   uint8_t(L),
                                     0,    0,    0,   26,
                                     0,    0,    0,   0};
        EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 36), head);
        EXPECT_EQ(std::string(s.begin() + 36, s.begin() + 36 + L), text);
        // The text ends in zeros: two, and the pad byte of an odd text.
        EXPECT_EQ(std::vector<uint8_t>(s.begin() + 36 + L, s.end()), std::vector<uint8_t>(2 + (L & 1), 0));
    }
    EXPECT_TRUE(ExportJPEGImage::BuildCameraSettingsSegment("").empty());
    // The longest text that fits: 38 + 65,498 = 65,536 bytes, with a length field of 65,534.
    EXPECT_EQ(ExportJPEGImage::BuildCameraSettingsSegment(std::string(65498, 'x')).size(), 65536u);
    // One letter more is odd and also needs the pad byte. The segment would have 65,538 bytes and
    // a length of 65,536, one more than the field can hold.
    EXPECT_TRUE(ExportJPEGImage::BuildCameraSettingsSegment(std::string(65499, 'x')).empty());
}

TEST(ExportJPEGSegmentsTest, TheSizeInTheTextFollowsTheExport) {
    // Besides the plain rewrite, the rows cover numbers that gain or lose digits, which shifts the
    // text behind them, and either order of the two names. In the second row the width already
    // matches, and the text is expected unchanged although its height of 2000 differs from 1000. A
    // text lacking a usable number for either size is left alone as a whole.
    const struct {
        const char* text;
        int width, height;
        const char* expected;
    } cases[] = {
        {"Width: 3000\nHeight: 2000\n", 1500, 1000, "Width: 1500\nHeight: 1000\n"},
        {"Width: 3000\nHeight: 2000\n", 3000, 1000, "Width: 3000\nHeight: 2000\n"},
        {"Width: 999\nHeight: 500\n", 1000, 600, "Width: 1000\nHeight: 600\n"},
        {"Height: 500\nLens: 50\nWidth: 999\n", 1000, 600, "Height: 600\nLens: 50\nWidth: 1000\n"},
        {"Width: 1000\nHeight: 20\n", 999, 6, "Width: 999\nHeight: 6\n"},
        // Digits that do not fit an int are a different number, never wrapped
        // (4294968296 would wrap to 1000).
        {"Width: 4294968296\nHeight: 99999999999999999999\n", 1000, 600, "Width: 1000\nHeight: 600\n"},
        {"Width: 3000\nHeight: 2000", 10, 20, "Width: 3000\nHeight: 2000"}, // no end to the height
        {"Width: 3000\nDepth: 8\n", 10, 20, "Width: 3000\nDepth: 8\n"},     // no height
        {"Width: x\nHeight: y\n", 10, 20, "Width: x\nHeight: y\n"},         // no digits
        {"Width:Height: 77 ", 5, 6, "Width:Height: 6"},                     // one run for both
    };
    for (const auto& c : cases) {
        // The function changes its argument in place, so each row works on a copy and the failure
        // message can still show the original.
        std::string text = c.text;
        RewriteDimensionsInText(text, c.width, c.height);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(ExportJPEGSegmentsTest, AProfileGoesInNumberedChunks) {
    std::vector<uint8_t> profile(70000);
    // A changing pattern, so that bytes lost or moved inside a chunk show up when the joined
    // chunks are compared with the source.
    for (size_t i = 0; i < profile.size(); ++i) profile[i] = uint8_t(i * 7);
    const auto segments = ExportJPEGImage::BuildICCProfileSegments(profile.data(), profile.size());
    ASSERT_EQ(segments.size(), 3u);
    std::vector<uint8_t> joined;
    const size_t sizes[] = {32000, 32000, 6000};
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<uint8_t>& s = segments[k];
        EXPECT_EQ(s[1], 0xE2);
        // The stated length covers the length field itself, the 12-byte name, and the chunk's
        // number and total: 16 bytes besides the data. The marker adds two more, hence the 18
        // below.
        EXPECT_EQ(Big16(s, 2), sizes[k] + 16);
        EXPECT_EQ(std::string(s.begin() + 4, s.begin() + 16), std::string("ICC_PROFILE\0", 12));
        EXPECT_EQ(s[16], k + 1);
        EXPECT_EQ(s[17], 3);
        EXPECT_EQ(s.size(), sizes[k] + 18);
        joined.insert(joined.end(), s.begin() + 18, s.end());
    }
    EXPECT_EQ(joined, profile);
    // Chunk numbers are one byte: 255 chunks at most.
    std::vector<uint8_t> large(255u * 32000 + 1);
    // With 8,160,001 bytes the profile would need a 256th chunk. The result is then empty rather
    // than a partial set of chunks.
    EXPECT_TRUE(ExportJPEGImage::BuildICCProfileSegments(large.data(), large.size()).empty());
    EXPECT_EQ(ExportJPEGImage::BuildICCProfileSegments(large.data(), large.size() - 1).size(), 255u);
    // A length of zero gives no segments at all, not one empty chunk.
    EXPECT_TRUE(ExportJPEGImage::BuildICCProfileSegments(large.data(), 0).empty());
}

TEST(ExportJPEGSegmentsTest, SegmentsPastTheirLengthAreLeftOut) {
    std::vector<uint8_t> stream(65515, 0xAB);
    // The largest stream that fits: 22 header bytes and 65,515 of data make 65,537, which is the
    // marker plus the highest possible length of 65,535.
    const std::vector<uint8_t> preview = ExportJPEGImage::BuildPreviewSegment(375, 250, stream.data(), stream.size());
    ASSERT_EQ(preview.size(), 65537u);
    EXPECT_EQ(Big16(preview, 2), 65535);
    // The size is stored as two big-endian bytes each: 375 is 0x0177 and 250 is 0x00FA.
    EXPECT_EQ(std::vector<uint8_t>(preview.begin(), preview.begin() + 22),
              (std::vector<uint8_t>{0xFF, 0xE4, 0xFF, 0xFF, 'L', 'M',  'B',  'i',  'g',  'T', 'N',
                                    0,    0,    0,    0,    0,   0x01, 0x77, 0x00, 0xFA, 0,   1}));
    // One byte more would need a length of 65,536, which does not fit the two-byte field.
    stream.push_back(0xAB);
    EXPECT_TRUE(ExportJPEGImage::BuildPreviewSegment(375, 250, stream.data(), stream.size()).empty());

    std::vector<uint8_t> block(60000, 1), thumb(5524, 2);
    // Four bytes of marker and length and six of name come before the data: 10 + 60,000 + 5,524 =
    // 65,534, with a length field of 65,532.
    const std::vector<uint8_t> exif = ExportJPEGImage::BuildExifSegment(block.data(), 60000, thumb.data(), 5524);
    ASSERT_EQ(exif.size(), 65534u);
    EXPECT_EQ(Big16(exif, 2), 65532);
    EXPECT_EQ(std::string(exif.begin() + 4, exif.begin() + 10), std::string("Exif\0\0", 6));
    // This limit lies below that of the field. One more thumbnail byte would give a length of
    // 65,533, which two bytes can hold, yet the segment is refused.
    EXPECT_TRUE(ExportJPEGImage::BuildExifSegment(block.data(), 60000, thumb.data(), 5525).empty());
}
