// VqGetThumbnail writes the pixels at the destination it is given, and a
// destination of the size the header names (the record's fullBytes) is never
// overrun, whatever the file says about its thumbnail.
#include "VqSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kUntouched = 0xA5;
constexpr size_t kGuard = 1 << 16;

struct Case {
    const char* what;
    uint32_t thumbWidth, thumbHeight;
    float rotation;
    uint32_t status;
};

} // namespace

TEST(ThumbnailDestination, WritesAtTheDestinationAndNeverBeyondFullBytes) {
    const Case cases[] = {
        {"thumbnail smaller than the sensor", 32, 24, 0.0f, 0},
        {"the same, turned", 32, 24, 90.0f, 0},
        {"thumbnail as large as the sensor", 64, 48, 0.0f, 0},
        {"thumbnail wider than the sensor", 128, 48, 0.0f, VQ_ERR_BAD_FILE},
        {"thumbnail taller than the sensor, turned", 64, 96, 270.0f, VQ_ERR_BAD_FILE},
    };
    VqSession session;
    lumora::test::TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZyrSampleOptions o;
        o.version = 0x01000000;
        o.thumbWidth = c.thumbWidth;
        o.thumbHeight = c.thumbHeight;
        const std::string path = WriteFile(dir, std::string(c.what) + ".tif", ZyrSample::Make(o));
        ImageInfoRecord info = EmptyRecord();
        ASSERT_EQ(VqOpenImageFile(path.c_str(), &info), 0u);
        ASSERT_EQ(VqSetRotateType(&info, c.rotation), 0u);
        ASSERT_GT(info.geometry.fullBytes, 0);

        // A caller sizes the destination from the record, as the header says.
        const size_t size = size_t(info.geometry.fullBytes);
        std::vector<uint8_t> destination(size + kGuard, kUntouched);
        EXPECT_EQ(VqGetThumbnail(&info, destination.data()), c.status);
        EXPECT_TRUE(std::all_of(destination.begin() + std::ptrdiff_t(size), destination.end(),
                                [](uint8_t b) { return b == kUntouched; }));
        if (c.status == 0) {
            const size_t thumbBytes = size_t(c.thumbWidth) * c.thumbHeight * size_t(info.geometry.channels) *
                                      size_t(info.geometry.bytesPerSample);
            EXPECT_LT(std::count(destination.begin(), destination.begin() + std::ptrdiff_t(thumbBytes), kUntouched),
                      std::ptrdiff_t(thumbBytes / 8))
                << "the thumbnail's pixels are at the destination";
        }
        EXPECT_EQ(VqCloseImage(&info), 0u);
    }
}

// The record's full size is the picture the main directory stores (the header
// image), and VqGetThumbnail writes every byte of it: a destination filled
// with 0x00 and one filled with 0xFF come back equal.
TEST(ThumbnailDestination, FillsTheStoredPictureSizeWhole) {
    struct ThumbCase {
        const char* what;
        bool colour;
        uint32_t type;
        float rotation;
        uint32_t status;
    };
    const ThumbCase cases[] = {
        {"colour", true, VQ_TYPE_RGB8, 0.0f, 0},
        {"colour, turned", true, VQ_TYPE_RGB16, 90.0f, 0},
        {"grey", false, VQ_TYPE_GRAY8, 0.0f, 0},
        {"grey, turned", false, VQ_TYPE_GRAY16, 270.0f, 0},
    };
    VqSession session;
    lumora::test::TempFolder dir;
    for (const ThumbCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZyrSampleOptions o;
        o.sensorWidth = 320;
        o.sensorHeight = 240;
        o.thumbWidth = 40;
        o.thumbHeight = 30;
        o.colour = c.colour;
        const std::string path = WriteFile(dir, std::string(c.what) + ".tif", ZyrSample::Make(o));
        ImageInfoRecord info = EmptyRecord();
        ASSERT_EQ(VqOpenImageFile(path.c_str(), &info), 0u);
        ASSERT_EQ(VqSetImageType(&info, c.type), 0u);
        ASSERT_EQ(VqSetRotateType(&info, c.rotation), 0u);
        const bool turned = c.rotation == 90.0f || c.rotation == 270.0f;
        EXPECT_EQ(info.geometry.fullWidth, turned ? 30 : 40);
        EXPECT_EQ(info.geometry.fullHeight, turned ? 40 : 30);
        const size_t size = size_t(40 * 30) * size_t(info.geometry.channels) * size_t(info.geometry.bytesPerSample);
        ASSERT_EQ(size_t(info.geometry.fullBytes), size);

        std::vector<uint8_t> got[2];
        for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
            std::vector<uint8_t> destination(size + kGuard, fill);
            EXPECT_EQ(VqGetThumbnail(&info, destination.data()), c.status);
            EXPECT_TRUE(std::all_of(destination.begin() + std::ptrdiff_t(size), destination.end(),
                                    [fill](uint8_t b) { return b == fill; }));
            if (c.status != 0) {
                EXPECT_TRUE(
                    std::all_of(destination.begin(), destination.end(), [fill](uint8_t b) { return b == fill; }));
            }
            got[fill ? 1 : 0].assign(destination.begin(), destination.begin() + std::ptrdiff_t(size));
        }
        if (c.status == 0) {
            EXPECT_TRUE(got[0] == got[1]) << "a byte of the destination was left as it was";
        }
        EXPECT_EQ(VqCloseImage(&info), 0u);
    }
}

// A file whose main directory names the sensor and whose thumbnail directory
// the small picture is well-formed: VqGetThumbnail writes the thumbnail at its
// own size (turned with the picture) and not a byte more, and output type 0
// has no thumbnail. A thumbnail larger than the main directory's picture in
// either direction would overrun a destination sized from the record: refused,
// nothing written.
TEST(ThumbnailDestination, AThumbnailSmallerThanTheMainPictureIsWrittenAtItsOwnSize) {
    struct SizeCase {
        const char* what;
        uint32_t thumbDirectoryWidth, thumbDirectoryHeight;
        uint32_t type;
        float rotation;
        uint32_t status;
        size_t written;
    };
    constexpr uint32_t kMainWidth = 256, kMainHeight = 192, kThumbWidth = 160, kThumbHeight = 119;
    const size_t thumbBytes = size_t(kThumbWidth) * kThumbHeight * 3;
    const SizeCase cases[] = {
        {"RGB8", kThumbWidth, kThumbHeight, VQ_TYPE_RGB8, 0.0f, 0, thumbBytes},
        {"RGB8, turned", kThumbWidth, kThumbHeight, VQ_TYPE_RGB8, 90.0f, 0, thumbBytes},
        {"sensor data", kThumbWidth, kThumbHeight, VQ_TYPE_RAW, 0.0f, VQ_ERR_BAD_IMAGE_TYPE, 0},
        {"as large as the main picture", kMainWidth, kMainHeight, VQ_TYPE_RGB8, 0.0f, 0, 0},
        {"wider than the main picture", kMainWidth + 2, kThumbHeight, VQ_TYPE_RGB8, 0.0f, VQ_ERR_BAD_FILE, 0},
        {"taller than the main picture", kThumbWidth, kMainHeight + 2, VQ_TYPE_RGB8, 0.0f, VQ_ERR_BAD_FILE, 0},
    };
    VqSession session;
    lumora::test::TempFolder dir;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZyrSampleOptions o;
        o.sensorWidth = kMainWidth;
        o.sensorHeight = kMainHeight;
        o.thumbWidth = c.thumbDirectoryWidth;
        o.thumbHeight = c.thumbDirectoryHeight;
        ZyrWriter w(o.order);
        const ZyrSample::Ifds d = ZyrSample::Fill(w, o);
        // The main directory names the sensor, as other writers' files do.
        w.Remove(d.main, 256);
        w.Remove(d.main, 257);
        w.Longs(d.main, 256, {kMainWidth});
        w.Longs(d.main, 257, {kMainHeight});
        const std::string path = WriteFile(dir, std::string(c.what) + ".tif", w.Build());
        ImageInfoRecord info = EmptyRecord();
        ASSERT_EQ(VqOpenImageFile(path.c_str(), &info), 0u);
        ASSERT_EQ(VqSetImageType(&info, c.type), 0u);
        ASSERT_EQ(VqSetRotateType(&info, c.rotation), 0u);
        const size_t recordBytes = size_t(std::max(info.geometry.fullBytes, 0));
        const size_t written = c.written ? c.written : c.status == 0 ? recordBytes : 0;

        std::vector<uint8_t> got[2];
        for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
            std::vector<uint8_t> destination(recordBytes + kGuard, fill);
            EXPECT_EQ(VqGetThumbnail(&info, destination.data()), c.status);
            EXPECT_TRUE(std::all_of(destination.begin() + std::ptrdiff_t(written), destination.end(),
                                    [fill](uint8_t b) { return b == fill; }))
                << "written beyond the thumbnail's " << written << " bytes";
            got[fill ? 1 : 0].assign(destination.begin(), destination.begin() + std::ptrdiff_t(written));
        }
        EXPECT_TRUE(got[0] == got[1]) << "a byte of the thumbnail was left as it was";
        EXPECT_EQ(VqCloseImage(&info), 0u);
    }
}
