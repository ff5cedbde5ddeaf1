/*
 * Writes JPEG files into a temporary folder, opens them as FinishedJPEGImage and checks the open
 * code, the metadata, the choice of thumbnail and the rendered pixels. A Picture is encoded by
 * JpegFixture, rendered into a Rendered buffer and compared by ExpectSamePixels with djpeg's
 * output or with another render. Files from cjpeg and exiftool cover well-formed input, and tests
 * that need those tools skip themselves where they are absent; segments and directories put
 * together by hand cover odd and damaged input. Open reports failure by its return code, while the
 * render calls throw YlmErrp, so the two are checked in different ways.
 */
#include "FinishedJPEGImage.h"
#include "JpegFixture.h"

#include "BlockOMemoryLock.h"
#include "BlockOMemoryPool.h"
#include "ExportImageArray.h"
#include "ProgressCB.h"
#include "StBlockOMemoryPoolExceptionDisabler.h"
#include "YlmErrp.h"
#include "YlmError.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace NimbalCore;
namespace fs = std::filesystem;

namespace {

// GoogleTest makes a new fixture for each test, so each gets a folder of its own and a name such
// as t.jpg can recur from test to test. Within one test a later write replaces the earlier file.
class FinishedJPEGImageTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
    // The outside tools the checks compare with.
    static bool HaveTools() {
        // Asks for the three tools together, even for a test that uses fewer, so a machine without
        // them runs a smaller set of tests and reports no failures for it.
        return JpegFixture::HaveTool("cjpeg") && JpegFixture::HaveTool("djpeg") && JpegFixture::HaveTool("exiftool");
    }
    // What djpeg decodes with the fast transform, at 1/scale.
    Picture Djpeg(const std::string& jpeg, int scale = 1) {
        // The output name is fixed, so the picture is read back before another call can overwrite
        // it. The fast transform is asked for because the checks compare bytes exactly, and
        // another transform rounds differently.
        const std::string out = Path("djpeg.pnm");
        EXPECT_TRUE(JpegFixture::Run("djpeg -dct fast -pnm -scale 1/" + std::to_string(scale) + " -outfile " + out +
                                     " " + jpeg));
        return JpegFixture::ReadPNM(out);
    }
    // Returns the path so that a caller can write and open in one go. Encoding loses detail, so a
    // render is not expected to equal p; the tests compare with djpeg or with another render.
    std::string WriteJpeg(const std::string& name, const Picture& p, int quality = 90) {
        JpegFixture::WriteFile(Path(name), JpegFixture::Encode(p, quality));
        return Path(name);
    }

    lumora::test::TempFolder folder_;
};

// An 8-bit destination whose rows are packed without padding, so a test can copy it from Row(0) as
// one run of width x height x channels bytes.
struct Rendered {
    ExportImageArray array;
    Rendered(int w, int h, int type) {
        array.SetPixelType(type);
        array.SetBytesPerSample(1);
        // Bounds are inclusive: 67 columns are 0 to 66.
        array.SetBounds(NbRect(0, 0, w - 1, h - 1));
        array.SetRowBytes(w * array.GetChannels());
        array.Create(uint64_t(h) * uint64_t(array.GetRowBytes()));
    }
    // The offset is worked out in 64 bits. y is not checked and must lie within the height given
    // to the constructor.
    const uint8_t* Row(int y) const {
        return static_cast<uint8_t*>(array.GetData()) + int64_t(y) * array.GetRowBytes();
    }
    int Channels() const { return array.GetChannels(); }
};

// Keeps each percentage in the order it came. It answers true because false asks the render to
// stop, which the cancel case further down makes use of.
struct Recorder : ProgressCB {
    std::vector<int> seen;
    bool Progress(int percent) override {
        seen.push_back(percent);
        return true;
    }
};

// Every pixel of the render equals the picture's, rows and columns from an
// origin of the picture.
void ExpectSamePixels(const Rendered& r, const Picture& p, int top = 0, int left = 0) {
    // The render's bounds set the area compared, so the picture must hold top + height rows and
    // left + width columns. A failed ASSERT leaves this helper only; the calling test goes on.
    const NbRect b = r.array.GetBounds();
    ASSERT_EQ(r.Channels(), p.channels);
    for (int y = 0; y < b.Height(); ++y) {
        const int n = int(b.Width()) * p.channels;
        const uint8_t* want = p.Row(y + top) + left * p.channels;
        const uint8_t* got = r.Row(y);
        for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << "row " << y << " byte " << i;
    }
}

// For files where the open code is the whole question; the image is gone on return.
int OpenCode(const std::string& path) {
    FinishedJPEGImage image{FilePathSpec(path)};
    return image.Open();
}

} // namespace

TEST_F(FinishedJPEGImageTest, OutsideWritersDecodeLikeDjpeg) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or exiftool missing";
    // 67 and 45 are no multiples of 8 or 16, so the last blocks on the right and at the bottom are
    // only partly used, with and without 2x2 subsampling.
    const Picture rgb = JpegFixture::Pattern(67, 45, 3, 1);
    const Picture gray = JpegFixture::Pattern(67, 45, 1, 2);
    JpegFixture::WritePNM(Path("rgb.ppm"), rgb);
    JpegFixture::WritePNM(Path("gray.pgm"), gray);
    struct Case {
        const char* name;
        const char* options;
        bool gray;
    };
    for (const Case c :
         {Case{"baseline", "-quality 85", false}, Case{"progressive", "-progressive", false},
          Case{"restart", "-restart 1", false}, Case{"rgb", "-rgb", false}, Case{"gray", "-grayscale", false},
          Case{"graysource", "", true}, Case{"subsampled", "-sample 2x2 -quality 60", false}}) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = Path(std::string(c.name) + ".jpg");
        ASSERT_TRUE(JpegFixture::Run(std::string("cjpeg ") + c.options + " -outfile " + jpeg + " " +
                                     Path(c.gray ? "gray.pgm" : "rgb.ppm")));
        // Djpeg supplies the expected number of channels as well as the pixels. The -grayscale
        // case, made from a colour source, comes back with one channel, and the buffer and the
        // colour modes below follow from that.
        const Picture want = Djpeg(jpeg);
        FinishedJPEGImage image{FilePathSpec(jpeg)};
        ASSERT_EQ(image.Open(), 0);
        EXPECT_FALSE(image.HasExif());
        EXPECT_EQ(image.GetNativeImageRect().Width(), 67);
        EXPECT_EQ(image.GetNativeImageRect().Height(), 45);
        EXPECT_EQ(image.GetSamplesPerPixel(), want.channels);
        using Modes = std::vector<ImageProcessParam::ImageColorMode>;
        EXPECT_EQ(image.GetSupportedColorModes(),
                  (want.channels == 3 ? Modes{ImageProcessParam::ColorModeColor, ImageProcessParam::ColorModeGrayscale}
                                      : Modes{ImageProcessParam::ColorModeGrayscale}));
        Rendered out(67, 45, want.channels == 3 ? PixelArray::RGB : PixelArray::Gray);
        image.RenderImage(ImageProcessParam{}, out.array, false, nullptr, 1);
        ExpectSamePixels(out, want);
        // A closed image opens again on the next render.
        image.Close();
        // A new buffer, so pixels left from the first render cannot pass for those of the second.
        Rendered again(67, 45, want.channels == 3 ? PixelArray::RGB : PixelArray::Gray);
        image.RenderImage(ImageProcessParam{}, again.array, false, nullptr, 1);
        ExpectSamePixels(again, want);
    }
}

TEST_F(FinishedJPEGImageTest, ReadsExifIptcAndMultiChunkProfileWrittenByExiftool) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or exiftool missing";
    const std::string jpeg = WriteJpeg("meta.jpg", JpegFixture::Pattern(40, 30, 3, 3));
    // A profile too long for one segment: exiftool splits it into chunks.
    std::vector<uint8_t> profile(150000);
    // The i >> 9 term moves the pattern on by one every 512 bytes: byte 1024 is 2 and byte 1536 is
    // 3. Chunks joined in the wrong order would therefore not give the same profile.
    for (size_t i = 0; i < profile.size(); ++i) profile[i] = uint8_t(i * 7 + (i >> 9));
    // An ICC profile starts with its own length, high byte first: 150000 is 0x000249F0, stored as
    // 00 02 49 F0.
    const uint32_t size = uint32_t(profile.size());
    profile[0] = uint8_t(size >> 24), profile[1] = uint8_t(size >> 16), profile[2] = uint8_t(size >> 8),
    profile[3] = uint8_t(size);
    // Enough of a profile header for exiftool to take it.
    std::memcpy(&profile[8], "\x02\x10\x00\x00mntrRGB XYZ ", 16);
    // The signature that an ICC header carries at byte 36.
    std::memcpy(&profile[36], "acsp", 4);
    JpegFixture::WriteFile(Path("big.icc"), profile);
    ASSERT_TRUE(
        JpegFixture::Run("exiftool -overwrite_original -Make=Orvex '-Model=Zyn CorvidN' "
                         "'-Software=orvex professional zyn lumora 2.1' '-DateTimeOriginal=2024:05:06 07:08:09' "
                         "-Orientation#=6 -Copyright=Someone -IPTC:Keywords=alpha -IPTC:City=Oslo "
                         "'-ICC_Profile<=" +
                         Path("big.icc") + "' " + jpeg));
    const Picture want = Djpeg(jpeg);
    FinishedJPEGImage image{FilePathSpec(jpeg)};
    ASSERT_EQ(image.Open(), 0);
    EXPECT_TRUE(image.HasExif());
    EXPECT_TRUE(image.IsFinishedZynImage());
    EXPECT_EQ(image.GetCameraMake(), "Orvex");
    // The tag was written with a capital N at the end; the getter answers in a spelling of its
    // own, not with the raw text.
    EXPECT_EQ(image.GetCameraModel(), "Zyn Corvidn");
    EXPECT_EQ(image.GetFirmwareVersion(), "orvex professional zyn lumora 2.1");
    EXPECT_EQ(image.GetDateTimeString(), "2024:05:06 07:08:09");
    EXPECT_EQ(image.GetProcessParams()->rotation, 90.0f);
    EXPECT_TRUE(image.ProfileComplete());
    // A segment's length field stops at 65535 and counts its own two bytes. With the 14 bytes of
    // the chunk header at most 65519 bytes of profile fit in one segment, so 150000 need three.
    EXPECT_GE(image.GetProfileChunkCount(), 3);
    EXPECT_EQ(image.GetEmbeddedProfile(), profile);
    const IPTCNAARecord2* iptc = image.GetIPTCRecord();
    ASSERT_NE(iptc, nullptr);
    EXPECT_GT(iptc->GetLength(), 0u);
    // Pixels are unchanged by the metadata.
    Rendered out(40, 30, PixelArray::RGB);
    // Default parameters hold no turn, so the picture comes out as it is stored although the
    // orientation was read as 90 degrees above. The turn reaches a render through the parameters
    // it is given.
    ImageProcessParam upright;
    image.RenderImage(upright, out.array, false, nullptr, 1);
    ExpectSamePixels(out, want);
}

TEST_F(FinishedJPEGImageTest, RotatedAndCroppedRendersTakeTheirPixels) {
    const Picture p = JpegFixture::Pattern(30, 20, 3, 4);
    const std::string jpeg = WriteJpeg("r.jpg", p);
    FinishedJPEGImage image{FilePathSpec(jpeg)};
    ASSERT_EQ(image.Open(), 0);
    // This upright render is the reference for the turned and cropped ones, not p itself, so the
    // losses of the encoding drop out and pixels can be compared exactly.
    Rendered upright(30, 20, PixelArray::RGB);
    image.RenderImage(ImageProcessParam{}, upright.array, false, nullptr, 1);
    for (int angle : {90, 180, 270}) {
        SCOPED_TRACE(angle);
        const bool turned = angle != 180;
        Rendered out(turned ? 20 : 30, turned ? 30 : 20, PixelArray::RGB);
        ImageProcessParam params;
        params.rotation = float(angle);
        image.RenderImage(params, out.array, false, nullptr, 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // Where a stored pixel lands after a clockwise turn. The top left one, x 0 and y
                // 0, goes to column 19 of row 0 at 90 degrees, to column 29 of row 19 at 180 and
                // to column 0 of row 29 at 270.
                int tx = x, ty = y;
                if (angle == 90) tx = 19 - y, ty = x;
                if (angle == 180) tx = 29 - x, ty = 19 - y;
                if (angle == 270) tx = y, ty = 29 - x;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(out.Row(ty)[tx * 3 + k], upright.Row(y)[x * 3 + k]) << x << "," << y;
            }
    }
    // A crop from row 5, column 3: the rows above are decoded and dropped.
    ImageProcessParam crop;
    // Left, top, right and bottom, both ends included: 20 - 3 + 1 = 18 columns and 16 - 5 + 1 = 12
    // rows, the size of the buffer below.
    crop.crop = NbRect(3, 5, 20, 16);
    Rendered part(18, 12, PixelArray::RGB);
    image.RenderImage(crop, part.array, true, nullptr, 1);
    Picture whole{30, 20, 3, {}};
    whole.pixels.assign(upright.Row(0), upright.Row(0) + 30 * 20 * 3);
    ExpectSamePixels(part, whole, 5, 3);
    // A crop outside the image is refused.
    ImageProcessParam outside;
    // The last row of the picture is 19, so a bottom of 20 is one row too far.
    outside.crop = NbRect(0, 10, 29, 20);
    try {
        image.RenderImage(outside, part.array, true, nullptr, 1);
        FAIL() << "rendered rows that are not there";
    } catch (const YlmErrp& e) {
        EXPECT_EQ(e.GetCode(), NbErrRenderFailed);
    }
}

// A flat picture codes each block in a bit or two, and its progressive
// scans after the first are next to empty: weighed against its coded data it
// is whole, and opens, gives its thumbnail and renders its colour.
TEST_F(FinishedJPEGImageTest, AFlatProgressivePictureOpensAndRenders) {
    Picture flat{2400, 1600, 3, {}};
    flat.pixels.resize(size_t(flat.width) * size_t(flat.height) * 3);
    for (size_t i = 0; i < flat.pixels.size(); i += 3)
        flat.pixels[i] = 200, flat.pixels[i + 1] = 60, flat.pixels[i + 2] = 30;
    const std::vector<uint8_t> bytes = JpegFixture::Encode(flat, 90, true);
    // 2400 x 1600 / 64 is 60000, one byte for each block of 8 x 8. A larger file would pass the
    // open without showing that sparse data are accepted.
    ASSERT_LT(bytes.size(), size_t(flat.width) * flat.height / 64) << "not the small file a flat picture makes";
    JpegFixture::WriteFile(Path("flat.jpg"), bytes);
    FinishedJPEGImage image{FilePathSpec(Path("flat.jpg"))};
    ASSERT_EQ(image.Open(), 0);
    const NbRect t = image.GetNativeThumbnailRect();
    Rendered thumbnail(int(t.Width()), int(t.Height()), PixelArray::RGB);
    image.RenderThumbnail(ImageProcessParam{}, thumbnail.array);
    ImageProcessParam crop;
    // 100 x 100 pixels from the middle, so the decoder has to get past 700 rows before the first
    // one it hands out.
    crop.crop = NbRect(1000, 700, 1099, 799);
    Rendered part(100, 100, PixelArray::RGB);
    image.RenderImage(crop, part.array, true, nullptr, 1);
    // Thumbnail and crop are held against the one colour of the picture; 3 steps either way leave
    // room for the rounding of quantisation and colour conversion.
    for (const Rendered* r : {&thumbnail, &part})
        for (int y = 0; y < r->array.GetBounds().Height(); ++y)
            for (int x = 0; x < r->array.GetBounds().Width(); ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(r->Row(y)[x * 3 + k], flat.pixels[size_t(k)], 3) << x << "," << y;
}

// Strips rendered one after another carry on with the decoder the strip
// above left; every order of strips, a gap, a step back up, a close in
// between or another render between them must still give the picture's rows.
TEST_F(FinishedJPEGImageTest, StripsInAnyOrderGiveTheWholeRendersRows) {
    const Picture p = JpegFixture::Pattern(40, 300, 3, 7);
    const std::string jpeg = WriteJpeg("strips.jpg", p);
    FinishedJPEGImage image{FilePathSpec(jpeg)};
    ASSERT_EQ(image.Open(), 0);
    Rendered whole(40, 300, PixelArray::RGB);
    image.RenderImage(ImageProcessParam{}, whole.array, false, nullptr, 1);
    // A copy, because the WholeFirst steps render into the same buffer again and the reference
    // must not depend on how that turns out.
    Picture want{40, 300, 3, {}};
    want.pixels.assign(whole.Row(0), whole.Row(0) + 40 * 300 * 3);

    struct Step {
        int top, rows;
        // What comes before the strip: nothing, a close and a new open, or a render of the whole
        // picture. Each leaves the decoder in a different position.
        enum { Render, CloseFirst, WholeFirst } how;
    };
    // In turn: strips that follow on from each other, the last of 44 rows because 300 is no
    // multiple of 64; a gap, a step back to row 10 and a strip that carries on at 30; a close and
    // a whole render in between; the last row first and then the 299 above it.
    const std::vector<std::vector<Step>> orders = {
        {{0, 64, Step::Render},
         {64, 64, Step::Render},
         {128, 64, Step::Render},
         {192, 64, Step::Render},
         {256, 44, Step::Render}},
        {{0, 64, Step::Render}, {128, 64, Step::Render}, {10, 20, Step::Render}, {30, 1, Step::Render}},
        {{0, 100, Step::Render}, {100, 100, Step::CloseFirst}, {200, 50, Step::WholeFirst}, {250, 50, Step::Render}},
        {{299, 1, Step::Render}, {0, 299, Step::Render}},
    };
    for (size_t o = 0; o < orders.size(); ++o) {
        for (const Step& step : orders[o]) {
            SCOPED_TRACE(testing::Message() << "order " << o << " top " << step.top);
            if (step.how == Step::CloseFirst) {
                image.Close();
                ASSERT_EQ(image.Open(), 0);
            } else if (step.how == Step::WholeFirst) {
                image.RenderImage(ImageProcessParam{}, whole.array, false, nullptr, 1);
            }
            ImageProcessParam strip;
            // The bottom is inclusive, hence the - 1: 64 rows from 128 are rows 128 to 191.
            strip.crop = NbRect(0, step.top, 39, step.top + step.rows - 1);
            Rendered out(40, step.rows, PixelArray::RGB);
            image.RenderImage(strip, out.array, true, nullptr, 1);
            ExpectSamePixels(out, want, step.top, 0);
        }
    }
}

TEST_F(FinishedJPEGImageTest, ProgressByStripsAndCancel) {
    struct Case {
        int height;
        std::vector<int> seen;
    };
    // The reports are compared in full, repeats included: 0 comes twice before the first rise, a
    // picture of 100 rows goes straight to 100, and one of 512 rows goes from 33 to 100 without a
    // 66.
    for (const Case& c : {Case{600, {0, 0, 33, 66, 100}}, Case{512, {0, 0, 33, 100}}, Case{100, {0, 0, 100}}}) {
        SCOPED_TRACE(c.height);
        const std::string jpeg = WriteJpeg("p.jpg", JpegFixture::Pattern(16, c.height, 1, 5));
        FinishedJPEGImage image{FilePathSpec(jpeg)};
        ASSERT_EQ(image.Open(), 0);
        Rendered out(16, c.height, PixelArray::Gray);
        Recorder progress;
        image.RenderImage(ImageProcessParam{}, out.array, false, &progress, 1);
        EXPECT_EQ(progress.seen, c.seen);
    }
    struct Cancel : ProgressCB {
        int calls = 0;
        // True for the first report and false for the second, so the render is stopped at its
        // second report.
        bool Progress(int) override { return ++calls < 2; }
    } cancel;
    // Opens the file that the loop wrote last, the one of 100 rows, which is why the buffer is 16
    // x 100.
    FinishedJPEGImage image{FilePathSpec(Path("p.jpg"))};
    ASSERT_EQ(image.Open(), 0);
    Rendered out(16, 100, PixelArray::Gray);
    try {
        image.RenderImage(ImageProcessParam{}, out.array, false, &cancel, 1);
        FAIL() << "not cancelled";
    } catch (const YlmErrp& e) {
        EXPECT_EQ(e.GetCode(), NbErrRenderCancelled);
    }
    // The exception leaves the render part way through. The mark that a render is running has to
    // be taken back on that path too, or the image would stay unclosable.
    EXPECT_FALSE(image.IsRendering());
    EXPECT_TRUE(image.IsClosable());
}

TEST_F(FinishedJPEGImageTest, ThumbnailFromTheMainImageAtTheRightScale) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or exiftool missing";
    struct Case {
        int width, height, denominator;
        bool resampled;
        int thumbWidth, thumbHeight;
    };
    // The decoder's scale comes first, then a resample where the result is still too large: 3000 x
    // 2000 at 1/8 is 375 x 250 and is brought to 156 x 104, while 300 x 200 at 1/2 is 150 x 100
    // and is taken as it is. Proportions are kept: for 1100 x 600 the height is 600 x 156 / 1100,
    // about 85.
    for (const Case c :
         {Case{3000, 2000, 8, true, 156, 104}, Case{300, 200, 2, false, 150, 100}, Case{200, 150, 2, false, 100, 75},
          Case{1100, 600, 4, true, 156, 85}, Case{400, 100, 1, true, 156, 39}, Case{120, 90, 1, false, 120, 90}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string jpeg = WriteJpeg("t.jpg", JpegFixture::Pattern(c.width, c.height, 3, 6), 80);
        FinishedJPEGImage image{FilePathSpec(jpeg)};
        ASSERT_EQ(image.Open(), 0);
        EXPECT_EQ(image.GetThumbnailKind(), FinishedJPEGImage::ThumbnailFromMainImage);
        EXPECT_EQ(image.GetThumbnailScaleDenominator(), c.denominator);
        EXPECT_EQ(image.ThumbnailNeedsResampling(), c.resampled);
        const NbRect t = image.GetNativeThumbnailRect();
        EXPECT_EQ(t.Width(), c.thumbWidth);
        EXPECT_EQ(t.Height(), c.thumbHeight);
        Rendered out(int(t.Width()), int(t.Height()), PixelArray::RGB);
        image.RenderThumbnail(ImageProcessParam{}, out.array);
        // djpeg can decode at the same denominator, so the cases without a resample have an
        // outside picture to compare with. For the others the size is checked and the render must
        // not throw.
        if (!c.resampled) ExpectSamePixels(out, Djpeg(jpeg, c.denominator));
    }
}

// Memory runs short while a thumbnail is built from the main picture: every
// block made meanwhile (the decoded picture, the thumbnail, a worker's) makes
// the pool purge every other block it may take, as a worker's purge on
// another thread may do at any moment. The blocks the build writes and reads
// stay its own: the thumbnail is the one an ample memory gives.
TEST_F(FinishedJPEGImageTest, AThumbnailBuiltWhileMemoryRunsShortKeepsItsBlocks) {
    BlockOMemoryPool* pool = BlockOMemoryPool::Instance(true);
    // The pool is shared, so a budget changed here would reach whatever runs later. The old value
    // is kept and put back after each build.
    const uint64_t budget = pool->GetMemoryBudget();
    // Sizes from the table of the test above that take different paths: scaled and resampled,
    // scaled only, resampled only.
    for (const auto& [width, height] : {std::pair{3000, 2000}, std::pair{300, 200}, std::pair{400, 100}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string jpeg = WriteJpeg("short.jpg", JpegFixture::Pattern(width, height, 3, 6), 80);
        const auto thumbnail = [&](uint64_t memory) {
            // The image is opened and its buffer made before the budget changes, so it is the
            // build of the thumbnail that runs under the tight limit.
            FinishedJPEGImage image{FilePathSpec(jpeg)};
            EXPECT_EQ(image.Open(), 0);
            const NbRect t = image.GetNativeThumbnailRect();
            auto out = std::make_unique<Rendered>(int(t.Width()), int(t.Height()), PixelArray::RGB);
            // The destination is pinned, as the program's callers pin it.
            const BlockOMemoryLock pin(&out->array);
            const StBlockOMemoryPoolExceptionDisabler noThrow;
            pool->SetMemoryBudget(memory);
            int code = 0;
            try {
                image.RenderThumbnail(ImageProcessParam{}, out->array);
            } catch (const YlmErrp& e) {
                code = e.GetCode();
            }
            // Put back before the code is checked, and reached after a YlmErrp as well, since the
            // catch above only notes the code.
            pool->SetMemoryBudget(budget);
            EXPECT_EQ(code, 0);
            // Copied out, since the buffer and its block go when the lambda returns.
            return std::vector<uint8_t>(out->Row(0), out->Row(0) + out->array.GetSize());
        };
        // The largest 64-bit budget gives the expected bytes; the same build with a budget of 0
        // must then give them again.
        const std::vector<uint8_t> ample = thumbnail(~uint64_t(0));
        EXPECT_EQ(thumbnail(0), ample);
    }
}

TEST_F(FinishedJPEGImageTest, EmbeddedJpegThumbnailsDecodeLikeDjpeg) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or exiftool missing";
    // exiftool puts this small file into the main one, so djpeg's decode of it alone is the
    // thumbnail to expect.
    const std::string small = WriteJpeg("small.jpg", JpegFixture::Pattern(80, 60, 3, 7));
    const Picture want = Djpeg(small);
    struct Case {
        const char* tag;
        int kind;
    };
    for (const Case c : {Case{"ThumbnailImage", FinishedJPEGImage::ThumbnailJpegIFD1},
                         Case{"PhotoshopThumbnail", FinishedJPEGImage::ThumbnailPhotoshop}}) {
        SCOPED_TRACE(c.tag);
        // Written anew in each round, so the thumbnail of the case before is no longer inside and
        // cannot be the one that is found.
        const std::string jpeg = WriteJpeg("main.jpg", JpegFixture::Pattern(640, 480, 3, 8));
        ASSERT_TRUE(JpegFixture::Run(std::string("exiftool -overwrite_original -Software=Other '-") + c.tag +
                                     "<=" + small + "' " + jpeg));
        FinishedJPEGImage image{FilePathSpec(jpeg)};
        ASSERT_EQ(image.Open(), 0);
        EXPECT_EQ(image.GetThumbnailKind(), c.kind);
        EXPECT_EQ(image.GetNativeThumbnailRect(), NbRect(0, 0, 79, 59));
        Rendered out(80, 60, PixelArray::RGB);
        image.RenderThumbnail(ImageProcessParam{}, out.array);
        ExpectSamePixels(out, want);
    }
    // Photoshop's own 64 x 64 placeholder is no thumbnail.
    const std::string placeholder = WriteJpeg("ph.jpg", JpegFixture::Pattern(64, 64, 3, 9));
    const std::string jpeg = WriteJpeg("main.jpg", JpegFixture::Pattern(640, 480, 3, 8));
    // The file does get a thumbnail, so the fall back to the main image comes from turning that
    // one down and not from finding none.
    ASSERT_TRUE(JpegFixture::Run("exiftool -overwrite_original '-PhotoshopThumbnail<=" + placeholder + "' " + jpeg));
    FinishedJPEGImage image{FilePathSpec(jpeg)};
    ASSERT_EQ(image.Open(), 0);
    EXPECT_EQ(image.GetThumbnailKind(), FinishedJPEGImage::ThumbnailFromMainImage);
}

TEST_F(FinishedJPEGImageTest, LargeThumbnailSegment) {
    const Picture small = JpegFixture::Pattern(48, 32, 3, 10);
    const std::vector<uint8_t> stream = JpegFixture::Encode(small, 90);
    const std::vector<uint8_t> main = JpegFixture::Encode(JpegFixture::Pattern(320, 240, 3, 11), 80);
    // Builds the segment: the name with its NUL, four zero bytes, width and height high byte
    // first, two more zero bytes, then the JPEG stream. That is 18 bytes before the stream, and 48
    // x 32 is written 00 30 00 20. With cut the stream loses its last byte, which breaks the end
    // marker.
    auto withSegment = [&](uint16_t w, uint16_t h, bool cut) {
        std::vector<uint8_t> body{
            'L',        'M', 'B', 'i', 'g', 'T', 'N', 0, 0, 0, 0, 0, uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8),
            uint8_t(h), 0,   0};
        body.insert(body.end(), stream.begin(), stream.end() - (cut ? 1 : 0));
        return JpegFixture::InsertAfterSoi(main, JpegFixture::Segment(0xE4, body));
    };
    JpegFixture::WriteFile(Path("big.jpg"), withSegment(48, 32, false));
    FinishedJPEGImage image{FilePathSpec(Path("big.jpg"))};
    ASSERT_EQ(image.Open(), 0);
    EXPECT_EQ(image.GetThumbnailKind(), FinishedJPEGImage::ThumbnailLarge);
    Rendered out(48, 32, PixelArray::RGB);
    image.RenderThumbnail(ImageProcessParam{}, out.array);
    // Decoded by the same library as the fixture: within the rounding of
    // the fast transform.
    JpegFixture::WriteFile(Path("small.jpg"), stream);
    // Rendering the stream as a file of its own gives the reference here, so this test runs
    // without djpeg.
    FinishedJPEGImage alone{FilePathSpec(Path("small.jpg"))};
    ASSERT_EQ(alone.Open(), 0);
    Rendered direct(48, 32, PixelArray::RGB);
    alone.RenderImage(ImageProcessParam{}, direct.array, false, nullptr, 1);
    Picture p{48, 32, 3, {}};
    p.pixels.assign(direct.Row(0), direct.Row(0) + 48 * 32 * 3);
    ExpectSamePixels(out, p);
    // Too wide, not ending with an end-of-image marker, or larger than the
    // image itself: ignored.
    std::vector<uint8_t> overSmallImage = withSegment(48, 32, false);
    const std::vector<uint8_t> small16 = JpegFixture::Encode(JpegFixture::Pattern(16, 16, 3, 11), 80);
    // Takes off main's bytes after its SOI, which leaves the SOI and the thumbnail segment. The 16
    // x 16 picture, without its own SOI, then takes their place, so a thumbnail of 48 x 32 sits in
    // a smaller image.
    overSmallImage.resize(overSmallImage.size() - (main.size() - 2));
    overSmallImage.insert(overSmallImage.end(), small16.begin() + 2, small16.end());
    for (auto bytes : {withSegment(501, 32, false), withSegment(48, 32, true), overSmallImage}) {
        JpegFixture::WriteFile(Path("bad.jpg"), bytes);
        FinishedJPEGImage bad{FilePathSpec(Path("bad.jpg"))};
        ASSERT_EQ(bad.Open(), 0);
        EXPECT_EQ(bad.GetThumbnailKind(), FinishedJPEGImage::ThumbnailFromMainImage);
    }
}

// An Exif block by hand: IFD0 with the software tag, an empty Exif
// directory and IFD1 with an uncompressed thumbnail strip at a given offset.
std::vector<uint8_t> ExifWithStripThumbnail(uint32_t stripOffset, const std::vector<uint8_t>& strip) {
    // The offsets in the directories count from this header, not from the Exif name put in front
    // of it at the end. The strip follows the last directory inside the same block.
    std::vector<uint8_t> t{'M', 'M', 0, 42, 0, 0, 0, 8};
    auto u16 = [&](uint16_t v) { t.push_back(uint8_t(v >> 8)), t.push_back(uint8_t(v)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag), u16(type), u32(count);
        // A two-byte value is left-justified in the four-byte field, so it comes first and zeros
        // follow. Written as a 32-bit word, a width of 4 would read back as 0.
        if (type == 3 && count == 1)
            u16(uint16_t(value)), u16(0);
        else
            u32(value);
    };
    // IFD0 at 8: two entries (software inline "Abc", Exif pointer).
    u16(2);
    // Three letters and a NUL fit in the field, so the value is the text itself, 41 62 63 00, and
    // not an offset.
    entry(305, 2, 4, 0x41626300);
    // IFD0 ends at 8 + 2 + 24 + 4 = 38, where the Exif directory starts. Its count and link take 6
    // bytes, so IFD1 starts at 44. An entry added to IFD0 would move both offsets by 12.
    entry(34665, 4, 1, 38);
    u32(44); // IFD1
    // Exif IFD at 38: no entries.
    u16(0), u32(0);
    // IFD1 at 44: 4 entries.
    u16(5);
    // Width 4, height 3, no compression, the offset of the strip and three samples a pixel. These
    // five entries take 2 + 60 + 4 = 66 bytes, so the directory ends at 44 + 66 = 110.
    entry(256, 3, 1, 4);
    entry(257, 3, 1, 3);
    entry(259, 3, 1, 1);
    entry(273, 4, 1, stripOffset);
    entry(277, 3, 1, 3);
    u32(0);
    std::vector<uint8_t> body{'E', 'x', 'i', 'f', 0, 0};
    body.insert(body.end(), t.begin(), t.end());
    body.insert(body.end(), strip.begin(), strip.end());
    return body;
}

TEST_F(FinishedJPEGImageTest, UncompressedExifThumbnailAndItsFallback) {
    const std::vector<uint8_t> main = JpegFixture::Encode(JpegFixture::Pattern(200, 150, 3, 12), 80);
    std::vector<uint8_t> strip(4 * 3 * 3);
    // 36 values from 10 to 185, no two alike, so a swapped channel or a shifted row would show.
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(10 + i * 5);
    // The strip right after the directories: 8 + 30 + 6 + 66 = 110 bytes from the header.
    JpegFixture::WriteFile(Path("s.jpg"), JpegFixture::InsertAfterSoi(
                                              main, JpegFixture::Segment(0xE1, ExifWithStripThumbnail(110, strip))));
    FinishedJPEGImage image{FilePathSpec(Path("s.jpg"))};
    ASSERT_EQ(image.Open(), 0);
    ASSERT_TRUE(image.HasExif());
    EXPECT_EQ(image.GetFirmwareVersion(), "Abc");
    ASSERT_EQ(image.GetThumbnailKind(), FinishedJPEGImage::ThumbnailUncompressedIFD1);
    Rendered out(4, 3, PixelArray::RGB);
    image.RenderThumbnail(ImageProcessParam{}, out.array);
    // Uncompressed samples must come back exactly, so the strip itself is the expected picture.
    Picture want{4, 3, 3, strip};
    ExpectSamePixels(out, want);
    // The file cut inside the strip after opening: an error, and no
    // thumbnail of unread pixels is kept for the next call.
    {
        FinishedJPEGImage cut{FilePathSpec(Path("s.jpg"))};
        ASSERT_EQ(cut.Open(), 0);
        // SOI and the marker and length of the segment take 6 bytes and the Exif name another 6,
        // so the strip starts at 12 + 110 = 122. A file of 126 bytes keeps 4 of its 36. The cut
        // comes after the open, which would otherwise see the shorter file.
        fs::resize_file(Path("s.jpg"), 2 + 4 + 110 + 10);
        Rendered none(4, 3, PixelArray::RGB);
        // Twice, because a thumbnail buffer kept after its read had failed would make the second
        // call succeed with it.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                cut.RenderThumbnail(ImageProcessParam{}, none.array);
                ADD_FAILURE() << "a thumbnail from a cut strip, attempt " << attempt;
            } catch (const YlmErrp& e) {
                EXPECT_EQ(e.GetCode(), NbErrThumbnailReadFailed);
                EXPECT_TRUE(e.IsPassedStatus());
            }
        }
    }
    // A strip that lies past the end of the file: the main image instead.
    JpegFixture::WriteFile(
        Path("far.jpg"),
        JpegFixture::InsertAfterSoi(main, JpegFixture::Segment(0xE1, ExifWithStripThumbnail(0x7FFFFF00, strip))));
    FinishedJPEGImage far{FilePathSpec(Path("far.jpg"))};
    ASSERT_EQ(far.Open(), 0);
    EXPECT_EQ(far.GetThumbnailKind(), FinishedJPEGImage::ThumbnailFromMainImage);
    // 200 x 150 at half size is 100 x 75. The pixels are not compared; the render just must not
    // throw.
    Rendered reduced(100, 75, PixelArray::RGB);
    far.RenderThumbnail(ImageProcessParam{}, reduced.array);
}

TEST_F(FinishedJPEGImageTest, MarkerWalkCases) {
    const std::vector<uint8_t> main = JpegFixture::Encode(JpegFixture::Pattern(24, 16, 3, 13), 80);
    const std::vector<uint8_t> icc(40, 0x5A);
    // The sequence number counts from 1, and the total is repeated in each chunk. Each one carries
    // 40 bytes of profile, so three of them add up to 120.
    auto iccChunk = [&](uint8_t sequence, uint8_t total) {
        std::vector<uint8_t> body{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, sequence, total};
        body.insert(body.end(), icc.begin(), icc.end());
        return JpegFixture::Segment(0xE2, body);
    };
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<uint8_t> soi(main.begin(), main.begin() + 2), rest(main.begin() + 2, main.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int open;
        size_t profileBytes;
    };
    std::vector<uint8_t> wrongStart = main;
    // Turns the start marker at the head of the file into an end marker.
    wrongStart[1] = 0xD9;
    std::vector<uint8_t> longFirst = main;
    // Byte 4 is the high half of the first segment's length, after SOI and the segment's marker,
    // so the length becomes at least 0xFF00.
    longFirst[4] = 0xFF; // the first segment longer than the file
    // A profile that lacks one of its chunks is dropped as a whole and the image still opens.
    // Extra 0xFF bytes before a marker are fill and are passed over. The last two cases differ in
    // their code: a walk that breaks off with no APP1 is refused as an image file, while one that
    // has met an APP1 fails later, when the JPEG header is read.
    const std::vector<Case> cases{
        {"plain", main, 0, 0},
        {"three chunks", join({soi, iccChunk(1, 3), iccChunk(2, 3), iccChunk(3, 3), rest}), 0, 120},
        {"chunks 1 and 3", join({soi, iccChunk(1, 3), iccChunk(3, 3), rest}), 0, 0},
        {"fill bytes", join({soi, {0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xFF, 0xFF}, iccChunk(1, 1), rest}), 0, 40},
        {"not a JPEG", wrongStart, NbErrImageFileOpenFailed, 0},
        {"empty", {}, NbErrImageFileOpenFailed, 0},
        {"first segment too long", longFirst, NbErrImageFileOpenFailed, 0},
        {"unknown marker", join({soi, {0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0x01, 0, 4, 0, 0}, rest}),
         NbErrImageFileOpenFailed, 0},
        // An APP segment running past the end of the file and no APP1.
        {"cut segment", join({soi, {0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xE2, 0x7F, 0xFF, 'I', 'C', 'C'}}),
         NbErrImageFileOpenFailed, 0},
        {"no image", join({soi, {0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xE1, 0, 8, 'M', 'M', 0, 42, 0, 0, 0, 8}}),
         NbErrJPEGHeaderFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegFixture::WriteFile(Path("m.jpg"), c.bytes);
        FinishedJPEGImage image{FilePathSpec(Path("m.jpg"))};
        ASSERT_EQ(image.Open(), c.open);
        // Also asked after a failed open, where the profile has to be empty.
        EXPECT_EQ(image.GetEmbeddedProfile().size(), c.profileBytes);
        EXPECT_EQ(image.IsOpen(), c.open == 0);
    }
}

TEST_F(FinishedJPEGImageTest, CameraFilesCutInsideASegmentAreRefusedAtTheCostOfTheirSize) {
    // As a camera writes it: SOI, JFIF APP0, Exif APP1 (a portrait's
    // orientation), three maker segments of 30000 bytes, then the picture.
    const std::vector<uint8_t> picture = JpegFixture::Encode(JpegFixture::Pattern(64, 48, 3, 22), 85);
    const std::vector<uint8_t> app0 = JpegFixture::Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0});
    // The directory has one entry: tag 0x0112, type 3, count 1, value 6. The whole file is checked
    // below to give a rotation of 90 from it.
    const std::vector<uint8_t> app1 =
        JpegFixture::Segment(0xE1, {'E', 'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                    1,   0x12, 0,   3,   0, 0, 0,   1,   0, 6,  0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> file{0xFF, 0xD8};
    // Appends a part, leaving out its first from bytes, and returns the offset where it starts.
    // The cuts below are worked out from these offsets.
    auto add = [&file](const std::vector<uint8_t>& part, size_t from = 0) {
        const size_t at = file.size();
        file.insert(file.end(), part.begin() + ptrdiff_t(from), part.end());
        return at;
    };
    const size_t atApp0 = add(app0), atApp1 = add(app1);
    size_t atFiller[3];
    for (int i = 0; i < 3; ++i)
        atFiller[i] = add(JpegFixture::Segment(uint8_t(0xE4 + i), std::vector<uint8_t>(30000, uint8_t(0x11 * i))));
    // Leaves out the picture's own SOI, since the file already begins with one.
    const size_t atPicture = add(picture, 2);
    // Walks the picture's segments, two marker bytes plus the stated length at a time, to the
    // first 0xFFDB, a quantisation table. The bound keeps the four bytes looked at inside the
    // file, and the ASSERT below stops the test if no table was met.
    size_t atTables = atPicture;
    while (atTables + 4 < file.size() && !(file[atTables] == 0xFF && file[atTables + 1] == 0xDB))
        atTables += 2 + (size_t(file[atTables + 2]) << 8 | file[atTables + 3]);
    ASSERT_LT(atTables + 4, file.size());
    {
        JpegFixture::WriteFile(Path("whole.jpg"), file);
        FinishedJPEGImage whole{FilePathSpec(Path("whole.jpg"))};
        ASSERT_EQ(whole.Open(), 0);
        EXPECT_EQ(whole.GetProcessParams()->rotation, 90.0f);
    }
    struct Cut {
        const char* where;
        size_t size;
        int open;
    };
    // The code depends on how far the file reaches: cut before the Exif segment is complete it is
    // refused as an image file, cut later it fails when the JPEG header is read. atApp1 + 3 keeps
    // the marker and one of the two length bytes.
    const Cut cuts[] = {
        {"inside SOI", 1, NbErrImageFileOpenFailed},
        {"inside APP0", atApp0 + 9, NbErrImageFileOpenFailed},
        {"inside APP1's length", atApp1 + 3, NbErrImageFileOpenFailed},
        {"inside the first maker segment", atFiller[0] + 100, NbErrJPEGHeaderFailed},
        {"inside a middle maker segment", atFiller[1] + 4, NbErrJPEGHeaderFailed},
        {"inside the last segment before the picture", atPicture - 1, NbErrJPEGHeaderFailed},
        {"inside the picture's tables", atTables + 20, NbErrJPEGHeaderFailed},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.where);
        JpegFixture::WriteFile(Path("cut.jpg"), std::vector<uint8_t>(file.begin(), file.begin() + ptrdiff_t(c.size)));
        FinishedJPEGImage image{FilePathSpec(Path("cut.jpg"))};
        EXPECT_EQ(image.Open(), c.open);
        EXPECT_FALSE(image.IsOpen());
        // Each byte of the file read once, and end markers past its end for
        // at most the rest of one segment that libjpeg reads byte by byte
        // (a table); a skip over a cut segment never costs once per byte it
        // says it still holds.
        const uint64_t oneSegment = 0xFFFF + 2;
        // The counters can still be read after a failed open. For the file of 1 byte the limits
        // come to 2 + 65537 bytes stored and 1 + 65537 handed on, 65537 being the longest segment
        // with its marker.
        const JPEGFileSource::Work& work = image.GetSourceWork();
        EXPECT_LE(work.bytesStored, 2 * uint64_t(c.size) + oneSegment) << work.fills << " fills";
        EXPECT_LE(work.bytesHanded, uint64_t(c.size) + oneSegment);
    }
}

TEST_F(FinishedJPEGImageTest, ExifFollowedByXmpKeepsTheExifDirectories) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or exiftool missing";
    const std::string jpeg = WriteJpeg("x.jpg", JpegFixture::Pattern(32, 32, 3, 14));
    // XMP goes into an APP1 segment as well, under a name of its own. A reader that took whichever
    // APP1 came last for Exif would lose the make.
    ASSERT_TRUE(JpegFixture::Run("exiftool -overwrite_original -Make=Orvex -XMP:Title=Sea " + jpeg));
    ASSERT_TRUE(JpegFixture::Run("exiftool -q -validate -XMP:Title " + jpeg));
    FinishedJPEGImage image{FilePathSpec(jpeg)};
    ASSERT_EQ(image.Open(), 0);
    EXPECT_TRUE(image.HasExif());
    EXPECT_EQ(image.GetCameraMake(), "Orvex");
}

TEST_F(FinishedJPEGImageTest, FourComponentFilesAreRefused) {
    // 16 x 16 opens with three components elsewhere in these tests, so it is the fourth component
    // that is refused here.
    JpegFixture::WriteFile(Path("cmyk.jpg"), JpegFixture::Encode(JpegFixture::Pattern(16, 16, 4, 15), 90));
    EXPECT_EQ(OpenCode(Path("cmyk.jpg")), NbErrJPEGHeaderFailed);
    // Below 8 pixels.
    JpegFixture::WriteFile(Path("tiny.jpg"), JpegFixture::Encode(JpegFixture::Pattern(7, 16, 3, 15), 90));
    EXPECT_EQ(OpenCode(Path("tiny.jpg")), NbErrJPEGHeaderFailed);
}

// The code of the YlmErrp the call throws; 0 when it throws none.
template <class Call> int ThrownCode(Call&& call) {
    try {
        // A YlmErrp is the one exception turned into a code; another type passes through and fails
        // the test.
        call();
    } catch (const YlmErrp& e) {
        return e.GetCode();
    }
    return 0;
}

TEST_F(FinishedJPEGImageTest, DataThatEndBeforeThePictureFailTheRenderWithoutReadingPastTheFile) {
    // libjpeg makes up the rows after the coded data end (grey, or the last
    // row's colours) and says so only in a warning: a cut file, and a frame
    // that names more rows or columns than its data hold, fail the render
    // and the thumbnail built from it, where the whole file's top rows still
    // render.
    const struct {
        const char* what;
        bool progressive;
        bool cut;
        uint16_t width, height;
    } cases[] = {
        {"baseline cut in half", false, true, 64, 64},
        {"progressive cut in half", true, true, 64, 64},
        {"baseline whose frame names twice its rows and columns", false, false, 128, 128},
        {"progressive whose frame names twice its rows", true, false, 64, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = JpegFixture::Encode(JpegFixture::Pattern(64, 64, 3, 16), 90, c.progressive);
        if (c.cut) bytes.resize(bytes.size() / 2);
        // For the cut files this names the size they already have. For the others the frame grows
        // while the coded data stay those of 64 x 64.
        bytes = JpegFixture::ClaimFrame(bytes, c.width, c.height);
        JpegFixture::WriteFile(Path("short.jpg"), bytes);
        FinishedJPEGImage image{FilePathSpec(Path("short.jpg"))};
        // The open has to succeed: these frames are close enough to their data to be let in, and
        // the shortage comes out when the rows are decoded.
        ASSERT_EQ(image.Open(), 0);
        Rendered out(c.width, c.height, PixelArray::RGB);
        EXPECT_EQ(ThrownCode([&] { image.RenderImage(ImageProcessParam{}, out.array, false, nullptr, 1); }),
                  NbErrJPEGReadFailed);
        Rendered thumb(c.width, c.height, PixelArray::RGB);
        // Asks for some failure and not for a given code, unlike the render of the image above.
        EXPECT_NE(ThrownCode([&] { image.RenderThumbnail(ImageProcessParam{}, thumb.array); }), 0);
    }
    // The whole file, and its first rows alone, render.
    const Picture p = JpegFixture::Pattern(64, 64, 3, 16);
    FinishedJPEGImage whole{FilePathSpec(WriteJpeg("whole.jpg", p))};
    ASSERT_EQ(whole.Open(), 0);
    Rendered all(64, 64, PixelArray::RGB);
    // The counterpart to the failures above: the same pattern with its data complete must render
    // without an exception.
    EXPECT_EQ(ThrownCode([&] { whole.RenderImage(ImageProcessParam{}, all.array, false, nullptr, 1); }), 0);
}

TEST_F(FinishedJPEGImageTest, AFrameFarLargerThanItsFileIsRefusedAtTheOpen) {
    // A small file whose frame names a picture its bytes cannot hold: a
    // progressive decoder would reserve every coefficient block first, and
    // every caller sizes its picture by the frame (1.2 GB at 20000 x 20000)
    // and would get one made up from a few kilobytes. Sides each within the
    // 16 bits of the frame; the file holds well under a bit a block.
    const struct {
        const char* what;
        bool progressive;
        int channels;
        uint16_t side;
    } cases[] = {
        {"progressive grey", true, 1, 16000},
        {"baseline colour", false, 3, 20000},
        {"baseline colour at the side tried on the exports", false, 3, 32768},
        {"baseline grey", false, 1, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> small =
            JpegFixture::Encode(JpegFixture::Pattern(64, 64, c.channels, 17), 90, c.progressive);
        std::vector<uint8_t> bytes = small;
        // Walks the segments after SOI to the frame header, 0xC0 for baseline or 0xC2 for
        // progressive, adding each stated length to the two marker bytes.
        size_t sof = 2;
        while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && (bytes[sof + 1] == 0xC0 || bytes[sof + 1] == 0xC2)))
            sof += 2 + (size_t(bytes[sof + 2]) << 8 | bytes[sof + 3]);
        ASSERT_LT(sof + 9, bytes.size());
        // After the marker, the length and one byte of precision come height and width, two bytes
        // each. 16000 is 0x3E80 and is written 3E 80 in both places, while the coded data stay
        // those of a 64 x 64 picture.
        bytes[sof + 5] = uint8_t(c.side >> 8), bytes[sof + 6] = uint8_t(c.side & 0xFF);
        bytes[sof + 7] = uint8_t(c.side >> 8), bytes[sof + 8] = uint8_t(c.side & 0xFF);
        JpegFixture::WriteFile(Path("huge.jpg"), bytes);
        EXPECT_EQ(OpenCode(Path("huge.jpg")), NbErrJPEGHeaderFailed);

        // The same file at its own size, and cut in half, still decode.
        const int layout = c.channels == 1 ? PixelArray::Gray : PixelArray::RGB;
        JpegFixture::WriteFile(Path("small.jpg"), small);
        FinishedJPEGImage whole{FilePathSpec(Path("small.jpg"))};
        ASSERT_EQ(whole.Open(), 0);
        Rendered all(64, 64, layout);
        whole.RenderImage(ImageProcessParam{}, all.array, false, nullptr, 1);
        bytes = small;
        // Half the data under its true frame is still enough to open, so a cut file is told apart
        // from a false frame: here it is the render that fails.
        bytes.resize(bytes.size() / 2);
        JpegFixture::WriteFile(Path("half.jpg"), bytes);
        FinishedJPEGImage half{FilePathSpec(Path("half.jpg"))};
        ASSERT_EQ(half.Open(), 0);
        Rendered cut(64, 64, layout);
        EXPECT_EQ(ThrownCode([&] { half.RenderImage(ImageProcessParam{}, cut.array, false, nullptr, 1); }),
                  NbErrJPEGReadFailed);
    }
}

TEST_F(FinishedJPEGImageTest, PaddingGrowsNoFrameItsCodedDataCannotHold) {
    // A file grown to 100,000 bytes by bytes that hold no picture (zeros
    // after the end of the image, comment segments, unknown application
    // segments) with a frame of sides each within 16 bits that a bit a block
    // (an eighth of that for a progressive stream) of the whole file would
    // admit: refused at the open, before any decode reserves a block. The
    // same file at its own frame opens and renders its picture whatever the
    // padding.
    constexpr size_t kGrownTo = 100000;
    enum class Padding { ZerosAfterTheEnd, Comments, UnknownSegments };
    const struct {
        const char* what;
        bool progressive;
        int channels;
        uint16_t side;
        Padding padding;
    } cases[] = {
        {"progressive colour, zeros after the end", true, 3, 16000, Padding::ZerosAfterTheEnd},
        {"progressive colour, comment segments", true, 3, 16000, Padding::Comments},
        {"baseline grey, unknown application segments", false, 1, 7000, Padding::UnknownSegments},
        {"baseline colour with restart markers, zeros after the end", false, 3, 5000, Padding::ZerosAfterTheEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = JpegFixture::Pattern(160, 120, c.channels, 23);
        const std::vector<uint8_t> small = JpegFixture::Encode(p, 90, c.progressive, c.progressive ? 0 : 2);
        std::vector<uint8_t> grown = small;
        if (c.padding == Padding::ZerosAfterTheEnd) {
            grown.resize(kGrownTo, 0);
        } else {
            // 0xFE is the comment marker; 0xEB is one of the application markers.
            const uint8_t marker = c.padding == Padding::Comments ? 0xFE : 0xEB;
            while (grown.size() + 4 < kGrownTo) {
                // A length field holds at most 65535 and counts its own two bytes, which leaves
                // 0xFFFD for the body; the 4 are marker and length. The last segment takes just
                // the rest, so the file stops at 100,000 bytes.
                const size_t body = std::min<size_t>(0xFFFD, kGrownTo - grown.size() - 4);
                grown = JpegFixture::InsertAfterSoi(grown, JpegFixture::Segment(marker, std::vector<uint8_t>(body, 0)));
            }
        }
        JpegFixture::WriteFile(Path("grown.jpg"), grown);
        {
            // The padded file is opened and rendered at its true frame first, so the refusal below
            // can be put down to the sides written by ClaimFrame and not to the padding.
            FinishedJPEGImage image{FilePathSpec(Path("grown.jpg"))};
            ASSERT_EQ(image.Open(), 0);
            const int layout = c.channels == 1 ? PixelArray::Gray : PixelArray::RGB;
            Rendered out(160, 120, layout);
            EXPECT_EQ(ThrownCode([&] { image.RenderImage(ImageProcessParam{}, out.array, false, nullptr, 1); }), 0);
        }
        grown = JpegFixture::ClaimFrame(grown, c.side, c.side);
        JpegFixture::WriteFile(Path("grown.jpg"), grown);
        EXPECT_EQ(OpenCode(Path("grown.jpg")), NbErrJPEGHeaderFailed);
    }
}

TEST_F(FinishedJPEGImageTest, PrivateDirectoryGivesSettingsTextAndDate) {
    // IFD0: software, Exif pointer, private pointer; an empty Exif IFD; the
    // private IFD with its settings text.
    auto exif = [](const std::string& text) {
        // Three directories at fixed offsets: IFD0 ends at 8 + 2 + 36 + 4 = 50, the empty Exif
        // directory takes 6 bytes up to 56, and the private one 18 bytes up to 74, where the text
        // starts. One more entry in a directory would move the offsets after it by 12.
        std::vector<uint8_t> t{'M', 'M', 0, 42, 0, 0, 0, 8};
        auto u16 = [&](uint16_t v) { t.push_back(uint8_t(v >> 8)), t.push_back(uint8_t(v)); };
        auto u32 = [&](uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); };
        u16(3);
        // The entries stand in ascending order of their tags, as TIFF asks.
        u16(305), u16(2), u32(4), u32(0x41626300);
        u16(33424), u16(4), u32(1), u32(56);
        u16(34665), u16(4), u32(1), u32(50);
        u32(0);
        u16(0), u32(0); // Exif IFD at 50
        u16(1);         // private IFD at 56
        // The count includes the NUL. The text must be longer than three characters, since a value
        // of four bytes or fewer belongs in the entry itself and not at an offset.
        u16(1009), u16(2), u32(uint32_t(text.size() + 1)), u32(74);
        u32(0);
        t.insert(t.end(), text.begin(), text.end()); // at 74
        t.push_back(0);
        std::vector<uint8_t> body{'E', 'x', 'i', 'f', 0, 0};
        body.insert(body.end(), t.begin(), t.end());
        return JpegFixture::Segment(0xE1, body);
    };
    const std::vector<uint8_t> main = JpegFixture::Encode(JpegFixture::Pattern(16, 16, 3, 17), 80);
    struct Case {
        std::string text, date;
    };
    // Without a date that parses the file's own time stays.
    for (const Case& c : {Case{"Camera: Z\nDate: 05/06/2024\nTime: 07:08:09\n", "2024:05:06:07:08:09"},
                          Case{"Camera: Z\nDate: 05/06\n", ""}, Case{"Date: 05/06/1980\nTime: 07:08:09\n", ""}}) {
        SCOPED_TRACE(c.text);
        JpegFixture::WriteFile(Path("p.jpg"), JpegFixture::InsertAfterSoi(main, exif(c.text)));
        FinishedJPEGImage image{FilePathSpec(Path("p.jpg"))};
        ASSERT_EQ(image.Open(), 0);
        // The settings text is kept whole whether or not a date could be taken from it. 05/06/2024
        // is read as month, day and year; a date without its year or one in 1980 is not taken.
        EXPECT_EQ(image.GetCameraSettingsBlock(), c.text);
        // Where no date is taken the image answers with the file's own time, which differs from
        // run to run, so the check can only rule out the 1980 date.
        if (!c.date.empty())
            EXPECT_EQ(image.GetDateTimeString(), c.date);
        else
            EXPECT_NE(image.GetDateTimeString().substr(0, 10), "1980:05:06");
    }
}
