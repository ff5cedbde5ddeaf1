// The Exif collector on files exiftool wrote and on hand-made bad sources.
#include "Exif.h"
#include "ShellCommand.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace NimbalCore;
using lumora::test::RunCommand;

namespace {

// Runs the Exif collector on two kinds of input: TIFFs written by libtiff and tagged by exiftool,
// and byte arrays laid out by hand to reach cases the tools would not produce. MakeSource makes
// the former; LittleTiff and BigEntry help to build the latter, whose offsets are worked out by
// hand and shift when an entry is added. The flow is read, collect, then look up by tag, and a
// status of 0 means success throughout. Errors found in the header or the JPEG segments come from
// the read, an overlong directory from the collection.
uint32_t Host32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A TIFF made by libtiff, with Exif and GPS tags set by exiftool, in the
// folder.
std::string MakeSource(const lumora::test::TempFolder& folder, const std::string& order, const std::string& tags) {
    const std::string stem = folder.file(order);
    // One byte for each of the 8 x 8 pixels that raw2tiff is told to expect.
    std::ofstream(stem + ".raw", std::ios::binary) << std::string(64, '\x80');
    RunCommand("raw2tiff -w 8 -l 8 -b 1 " + stem + ".raw " + stem + ".tif 2>&1");
    std::remove((stem + ".raw").c_str());
    if (order == "MM")
        RunCommand("tiffcp -B " + stem + ".tif " + stem + "b.tif && mv " + stem + "b.tif " + stem + ".tif");
    RunCommand("exiftool -q -overwrite_original " + tags + " " + stem + ".tif 2>&1");
    return stem + ".tif";
}

// Puts the little-endian header in front, with IFD0 at offset 8. The argument's first byte
// therefore lies at file offset 8, and offsets written inside it must count these eight bytes.
std::vector<uint8_t> LittleTiff(std::vector<uint8_t> ifd0AndMore) {
    std::vector<uint8_t> b = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    b.insert(b.end(), ifd0AndMore.begin(), ifd0AndMore.end());
    return b;
}

// One big-endian 12-byte directory entry appended to b.
void BigEntry(std::vector<uint8_t>& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    // The value is written as one 32-bit number. Text held in the entry thus has its first
    // character in the highest byte: 0x41424344 is "ABCD".
    const uint8_t e[12] = {uint8_t(tag >> 8),    uint8_t(tag),         uint8_t(type >> 8),  uint8_t(type),
                           uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count),
                           uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    b.insert(b.end(), e, e + 12);
}

} // namespace

TEST(ExifTest, CollectsWhatExiftoolWroteInBothByteOrders) {
    if (RunCommand("command -v exiftool").empty() || RunCommand("command -v raw2tiff").empty()) GTEST_SKIP();
    const std::string tags =
        "-ExposureTime=0.008 -FNumber=5.6 -ExposureIndex=200 -ISO=200 -Make=Orvex -Model=ZYNM01 "
        "-GPSLatitude=59.9 -GPSLatitudeRef=N -GPSAltitude=12.5 -DateTimeOriginal='2026:12:10 18:30:00'";
    const lumora::test::TempFolder folder;
    for (const std::string order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        const std::string path = MakeSource(folder, order, tags);
        Exif exif;
        ASSERT_EQ(exif.ReadFromFile(path), 0);
        char magic[2] = {};
        // Confirms that the source really has the byte order this round is meant to test;
        // otherwise both rounds could pass on the same order.
        std::ifstream(path, std::ios::binary).read(magic, 2);
        EXPECT_EQ(std::string(magic, 2), order);
        const std::vector<ExifEntry>* list = nullptr;
        // Fetches a list and clears the entries before the real collection, so that the checks
        // below also show that collecting works after ClearEntries.
        exif.GetEntriesForIFD(int(Exif::KindExif), &list);
        exif.ClearEntries();
        ASSERT_EQ(exif.CollectEntries(0x7F), 0);
        std::string make;
        EXPECT_EQ(exif.GetString(271, make), 0);
        EXPECT_EQ(make, "Orvex");
        ExifEntry e;
        ASSERT_EQ(exif.GetEntry(33434, &e), 0);
        // Exact comparison holds here: 1/125 divided in double gives the same nearest value as the
        // literal 0.008.
        EXPECT_EQ(double(Host32(e.data)) / Host32(e.data + 4), 0.008);
        ASSERT_EQ(exif.GetEntry(34855, &e), 0);
        // ISO is a single SHORT, small enough to be in the entry itself, so it is read from value
        // and not through data.
        EXPECT_EQ(e.value, 200u);
        std::string date;
        EXPECT_EQ(exif.GetString(36867, date), 0);
        EXPECT_EQ(date, "2026:12:10 18:30:00");
        exif.GetEntriesForIFD(Exif::KindGPS, &list);
        // Starts false, so a missing altitude fails just as a wrong one does. 12.5 is exact in
        // binary and can be compared directly.
        bool altitude = false;
        for (const ExifEntry& g : *list)
            if (g.tag == 6) altitude = double(Host32(g.data)) / Host32(g.data + 4) == 12.5;
        EXPECT_TRUE(altitude);
        EXPECT_TRUE(exif.IsGPSValid());
        // APEX from t = 1/125, N = 5.6, EI = 200.
        ASSERT_EQ(exif.GetEntry(37377, &e), 0);
        EXPECT_EQ(int32_t(Host32(e.data)), 7132);
        ASSERT_EQ(exif.GetEntry(37378, &e), 0);
        EXPECT_EQ(Host32(e.data), 5090u);
    }
}

TEST(ExifTest, BadSourcesAnswerTheirStatus) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    };
    // The count is stored low byte first: E9 03 is 0x03E9 = 1001.
    std::vector<uint8_t> many = LittleTiff({0xE9, 0x03}); // 1001 entries
    // Room for 1001 entries of 12 bytes and the 4-byte link to the next directory, so the
    // directory lies fully within the bytes and its length is what gets refused.
    many.resize(many.size() + 12 * 1001 + 4, 0);
    // Entries start at 10, after the header and the count. Each gets tag 0x010F (Make) and type 2
    // (ASCII); its count and value stay 0.
    for (size_t i = 0; i < 1001; ++i) many[10 + 12 * i] = 0x0F, many[11 + 12 * i] = 0x01, many[12 + 12 * i] = 2;
    // The two statuses differ in how far the reader came: 2203 where no usable TIFF header or IFD0
    // offset is found, 2117 where a JPEG reaches its quantization tables (DQT) without an Exif
    // block.
    const std::vector<Case> cases = {
        {"empty", {}, 2203},
        {"IFD0 at 0", {'I', 'I', 0x2A, 0, 0, 0, 0, 0}, 2203},
        {"IFD0 past the bytes", {'I', 'I', 0x2A, 0, 0xFF, 0, 0, 0}, 2203},
        {"DQT before APP1", {0xFF, 0xD8, 0xFF, 0xDB, 0, 4, 0, 0, 0, 0}, 2117},
        {"APP1 without Exif then DQT",
         {0xFF, 0xD8, 0xFF, 0xE1, 0, 6, 'X', 'M', 'P', 0, 0xFF, 0xDB, 0, 4, 0, 0, 0},
         2117},
        {"not an image", {1, 2, 3, 4, 5, 6, 7, 8}, 2203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exif exif;
        EXPECT_EQ(exif.ReadFromBytes(ByteView(c.bytes.data(), c.bytes.size())), c.status);
    }
    Exif exif;
    // The read accepts the oversized directory, because it is the collection that answers for the
    // number of entries.
    ASSERT_EQ(exif.ReadFromBytes(ByteView(many.data(), many.size())), 0);
    EXPECT_EQ(exif.CollectEntries(Exif::CollectIFD0), 2205);
}

TEST(ExifTest, JpegSegmentsAndTheIfd0Offset) {
    // APP1 "Exif" NUL NUL, then a big-endian TIFF header whose IFD0 holds one
    // SHORT (Orientation 6).
    auto exifApp1 = [](uint32_t ifd0) {
        // 28 bytes in all: 8 of header, 2 of count, 12 for the entry, 4 for the next link and 2
        // spare. The IFD0 offset is a parameter, while the directory itself stays at 8, so other
        // values point away from it.
        std::vector<uint8_t> tiff = {'M',
                                     'M',
                                     0,
                                     0x2A,
                                     uint8_t(ifd0 >> 24),
                                     uint8_t(ifd0 >> 16),
                                     uint8_t(ifd0 >> 8),
                                     uint8_t(ifd0),
                                     0,
                                     1,
                                     0x01,
                                     0x12,
                                     0,
                                     3,
                                     0,
                                     0,
                                     0,
                                     1,
                                     0,
                                     6,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0};
        // A segment length counts its own two bytes but not the marker: 2 + 6 + 28 = 36, written
        // high byte first.
        const size_t length = 2 + 6 + tiff.size();
        std::vector<uint8_t> seg = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
        seg.insert(seg.end(), tiff.begin(), tiff.end());
        return seg;
    };
    auto jpeg = [](std::vector<std::vector<uint8_t>> segments) {
        std::vector<uint8_t> b = {0xFF, 0xD8};
        for (const auto& s : segments) b.insert(b.end(), s.begin(), s.end());
        // A table segment closes the part of the file in which Exif is looked for; the end marker
        // follows.
        b.insert(b.end(), {0xFF, 0xDB, 0, 4, 0, 0, 0xFF, 0xD9});
        return b;
    };
    // Length 6 is the two length bytes and four of content, so the next segment begins right after
    // the last letter.
    const std::vector<uint8_t> xmp = {0xFF, 0xE1, 0, 6, 'h', 't', 't', 'p'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
        bool orientation;
    } cases[] = {
        {"Exif APP1", jpeg({exifApp1(8)}), 0, true},
        {"another APP1 first is skipped", jpeg({xmp, exifApp1(8)}), 0, true},
        // 40 is below the file's 48 bytes, but 40 after the Exif header is not.
        {"IFD0 below the file size, past the bytes", jpeg({exifApp1(40)}), 2203, false},
        {"IFD0 at 0", jpeg({exifApp1(0)}), 2203, false},
        {"no Exif before the tables", jpeg({xmp}), 2117, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exif exif;
        EXPECT_EQ(exif.ReadFromBytes(ByteView(c.bytes.data(), c.bytes.size())), c.status);
        // Also called after a failed read, to show that no orientation turns up from a refused
        // source.
        exif.CollectEntries(Exif::CollectExifSlot | Exif::CollectIFD0);
        ExifEntry e;
        // The value is looked at after GetEntry has succeeded, thanks to the short circuit. It
        // must be 6: the SHORT fills the first two of the four value bytes, and reading all four
        // would give 0x00060000.
        EXPECT_EQ(exif.GetEntry(274, &e) == 0 && e.value == 6, c.orientation);
    }
}

TEST(ExifTest, GpsDirectoryWithAZeroDenominator) {
    // IFD0 points at a GPS directory whose altitude is 0/0 and whose
    // latitude reference is fine.
    std::vector<uint8_t> b =
        LittleTiff({1, 0, 0x25, 0x88, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
                    // GPS IFD at 26: two entries
                    2, 0, 1, 0, 2, 0, 2, 0, 0, 0, 'N', 0, 0, 0, 6, 0, 5, 0, 1, 0, 0, 0, 56, 0, 0, 0, 0, 0, 0, 0,
                    // 56: altitude 0/0
                    0, 0, 0, 0, 0, 0, 0, 0});
    Exif exif;
    ASSERT_EQ(exif.ReadFromBytes(ByteView(b.data(), b.size())), 0);
    // Validity is asked before anything is collected, so the answer must come from the source
    // itself and not from collected entries.
    EXPECT_FALSE(exif.IsGPSValid());
    ASSERT_EQ(exif.CollectEntries(Exif::CollectGPS), 0);
    EXPECT_TRUE(exif.HasTag(1));
    // Just the entry with the zero denominator is dropped; its sound neighbour stays.
    EXPECT_FALSE(exif.HasTag(6));
    // The same directory with the altitude 125/10 is valid.
    b[b.size() - 8] = 125;
    b[b.size() - 4] = 10;
    Exif fixed;
    ASSERT_EQ(fixed.ReadFromBytes(ByteView(b.data(), b.size())), 0);
    EXPECT_TRUE(fixed.IsGPSValid());
}

TEST(ExifTest, SharedValuesZeroDenominatorsAndInlineText) {
    // Big-endian IFD0: Make and Model point at the same 6 bytes; XResolution
    // has a zero denominator; Software is a 4-byte inline text without NUL.
    std::vector<uint8_t> b = {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 4};
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        BigEntry(b, tag, type, count, value);
    };
    entry(271, 2, 6, 62);
    entry(272, 2, 6, 62);
    entry(282, 5, 1, 68);
    entry(305, 2, 4, 0x41424344);
    b.insert(b.end(), {0, 0, 0, 0});
    b.insert(b.end(), {'O', 'r', 'v', 'e', 'x', 0, 0, 0, 0, 72, 0, 0, 0, 0});
    // A copy to prove that collecting leaves the caller's buffer as it was, even where values need
    // their bytes turned.
    const std::vector<uint8_t> before = b;
    Exif exif;
    ASSERT_EQ(exif.ReadFromBytes(ByteView(b.data(), b.size())), 0);
    ASSERT_EQ(exif.CollectEntries(Exif::CollectIFD0), 0);
    std::string make, model, software;
    EXPECT_EQ(exif.GetString(271, make), 0);
    EXPECT_EQ(exif.GetString(272, model), 0);
    EXPECT_EQ(make, "Orvex");
    EXPECT_EQ(model, "Orvex");
    EXPECT_FALSE(exif.HasTag(282));
    EXPECT_EQ(exif.GetString(305, software), 0);
    // Four characters without a terminator lose the last one, "ABCD" becoming "ABC", so that the
    // text always ends in NUL.
    EXPECT_EQ(software, "ABC");
    EXPECT_EQ(b, before);
    // None of the exposure tags is in this source, so there is nothing to compute from.
    EXPECT_EQ(exif.ComputeApexValues(), 2109);
}

TEST(ExifTest, ZeroExposureTimeHasNoApexValues) {
    Exif exif;
    // Rationals in host order, low byte first: 0/125 for the time, 56/10 for the aperture, 200/1
    // for the exposure index. The logarithm of a zero time is not finite, hence the refusal,
    // although the other two values are good.
    const uint8_t zero[8] = {0, 0, 0, 0, 125, 0, 0, 0}, fn[8] = {56, 0, 0, 0, 10, 0, 0, 0},
                  ei[8] = {200, 0, 0, 0, 1, 0, 0, 0};
    exif.SetEntry(ExifEntry{33434, 5, 1, 0, zero});
    exif.SetEntry(ExifEntry{33437, 5, 1, 0, fn});
    exif.SetEntry(ExifEntry{41493, 5, 1, 0, ei});
    EXPECT_EQ(exif.ComputeApexValues(), 2109);
    EXPECT_FALSE(exif.HasTag(37377));
}

TEST(ExifTest, FloatEntriesOfACameraFileAreReadAtFourBytes) {
    // Big-endian IFD0: XResolution as one FLOAT held in the entry itself, and
    // YCbCrPositioning (a kept tag) as two FLOATs at offset 38. Read at the
    // builder's eight bytes, the lone value would be taken for an offset.
    std::vector<uint8_t> b = {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 2};
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        BigEntry(b, tag, type, count, value);
    };
    // Copies the bit pattern; a cast would convert 300.0 to the integer 300.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    entry(282, 11, 1, bits(300.0f));
    entry(531, 11, 2, 38);
    b.insert(b.end(), {0, 0, 0, 0});
    for (float f : {1.5f, -2.25f})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(bits(f) >> shift));
    Exif exif;
    ASSERT_EQ(exif.ReadFromBytes(ByteView(b.data(), b.size())), 0);
    ASSERT_EQ(exif.CollectEntries(Exif::CollectIFD0), 0);
    ExifEntry lone{}, pair{};
    ASSERT_EQ(exif.GetEntry(282, &lone), 0);
    EXPECT_EQ(lone.type, 11);
    EXPECT_EQ(lone.count, 1u);
    // One 4-byte FLOAT fits in the entry, so there is no data pointer and the bit pattern is in
    // value.
    EXPECT_EQ(lone.data, nullptr);
    EXPECT_EQ(lone.value, bits(300.0f));
    ASSERT_EQ(exif.GetEntry(531, &pair), 0);
    ASSERT_NE(pair.data, nullptr);
    float values[2];
    // data is a byte pointer without promised alignment, so the floats are copied out before use.
    std::memcpy(values, pair.data, sizeof values);
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(values[1], -2.25f);
}
