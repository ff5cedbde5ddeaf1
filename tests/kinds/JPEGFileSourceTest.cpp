// The libjpeg source over a file: what it costs to refuse a file cut inside
// a segment whose length runs far past the end, counted in the bytes it
// stores and hands out, and that a whole file read through a buffer much
// smaller than its segments still decodes as through one buffer.
#include "JPEGFileSource.h"
#include "JpegFixture.h"

#include "File.h"
#include "SdkJpegErrorManager.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <vector>

using namespace NimbalCore;

namespace {

struct Outcome {
    bool headerRead = false;
    bool decoded = false;
    std::vector<uint8_t> pixels;
    JPEGFileSource::Work work;
};

// Reads the file through the source with a buffer of bufferSize bytes: the
// header, then every row when the header was read.
Outcome ReadThroughSource(const std::string& path, int64_t bufferSize) {
    File file{FilePathSpec(path)};
    file.Open(File::ReadBinary);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    JPEGFileSource source;
    jpeg_decompress_struct decompressor{};
    SdkJpegError error{};
    decompressor.err = SdkInitJpegErrorManager(&error);
    jpeg_create_decompress(&decompressor);
    source.Attach(&decompressor, &file, buffer.data(), bufferSize);
    Outcome out;
    // Only plain data lives between setjmp and the end of the libjpeg calls.
    std::vector<uint8_t>& pixels = out.pixels;
    volatile bool headerRead = false, decoded = false;
    if (setjmp(error.returnPoint) == 0) {
        jpeg_read_header(&decompressor, TRUE);
        headerRead = true;
        jpeg_start_decompress(&decompressor);
        const size_t row = size_t(decompressor.output_width) * size_t(decompressor.output_components);
        pixels.resize(row * decompressor.output_height);
        while (decompressor.output_scanline < decompressor.output_height) {
            JSAMPROW at = pixels.data() + row * decompressor.output_scanline;
            jpeg_read_scanlines(&decompressor, &at, 1);
        }
        jpeg_finish_decompress(&decompressor);
        decoded = decompressor.err->num_warnings == 0;
    }
    jpeg_destroy_decompress(&decompressor);
    out.headerRead = headerRead;
    out.decoded = decoded;
    out.work = source.work;
    return out;
}

// SOI, an Exif APP1, `fillers` maker segments of 60000 bytes each, then the
// rest of a small JPEG picture.
std::vector<uint8_t> CameraLikeFile(int fillers) {
    const std::vector<uint8_t> picture = JpegFixture::Encode(JpegFixture::Pattern(48, 32, 3, 21), 85);
    std::vector<uint8_t> exif{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> file{0xFF, 0xD8};
    const std::vector<uint8_t> app1 = JpegFixture::Segment(0xE1, exif);
    file.insert(file.end(), app1.begin(), app1.end());
    for (int i = 0; i < fillers; ++i) {
        const std::vector<uint8_t> filler =
            JpegFixture::Segment(uint8_t(0xE4 + i % 8), std::vector<uint8_t>(60000, 0x5A));
        file.insert(file.end(), filler.begin(), filler.end());
    }
    file.insert(file.end(), picture.begin() + 2, picture.end());
    return file;
}

} // namespace

TEST(JPEGFileSourceTest, ACutFileEndsAtItsEndWhateverTheSegmentLengthSays) {
    lumora::test::TempFolder folder;
    const std::string path = (folder.path() / "cut.jpg").string();
    const std::vector<uint8_t> whole = CameraLikeFile(3);
    // Cut 100 bytes into the second maker segment: libjpeg is asked to skip
    // 60000 bytes of which the file holds 100.
    const size_t cut = 2 + 24 + 60004 + 100;
    JpegFixture::WriteFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    const uint64_t size = cut;
    // The image's buffer (the whole file) and buffers far smaller than a
    // segment, down to the two bytes of an end marker.
    for (const int64_t bufferSize : {int64_t(size), int64_t(4096), int64_t(2)}) {
        SCOPED_TRACE(bufferSize);
        const Outcome out = ReadThroughSource(path, bufferSize);
        EXPECT_FALSE(out.headerRead);
        // Each byte of the file is stored once, plus the end markers of the
        // last fills; never once per byte of the skip.
        EXPECT_LE(out.work.bytesStored, 2 * size + 2 * uint64_t(bufferSize) + 16) << out.work.fills << " fills";
        EXPECT_LE(out.work.bytesHanded, size + 16);
        EXPECT_LE(out.work.fills, size / uint64_t(bufferSize) + 4);
    }
}

TEST(JPEGFileSourceTest, SkipsAcrossSmallBuffersDecodeAsOneBufferDoes) {
    lumora::test::TempFolder folder;
    const std::string path = (folder.path() / "whole.jpg").string();
    const std::vector<uint8_t> bytes = CameraLikeFile(3);
    JpegFixture::WriteFile(path, bytes);
    const Outcome once = ReadThroughSource(path, int64_t(bytes.size()));
    ASSERT_TRUE(once.decoded);
    ASSERT_EQ(once.pixels.size(), size_t(48 * 32 * 3));
    for (const int64_t bufferSize : {int64_t(4096), int64_t(61), int64_t(2)}) {
        SCOPED_TRACE(bufferSize);
        const Outcome out = ReadThroughSource(path, bufferSize);
        EXPECT_TRUE(out.decoded);
        EXPECT_EQ(out.pixels, once.pixels);
        EXPECT_LE(out.work.bytesHanded, bytes.size() + 16);
    }
}
