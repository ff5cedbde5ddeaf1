// The JPEG exporter from the in-memory image kind: the file's segments in
// their order, the compressed stream against cjpeg with the same tables on
// the same pixels, grey and monochrome layouts, resized exports with their
// white margins, every strip written, and the reader of finished JPEG files
// opening what was written.
#include "FinishedJPEGImage.h"
#include "JpegExportSupport.h"
#include "WorkerPool.h"

#include <fstream>

using namespace NimbalCore;
using namespace jpegtest;
using exporttest::HaveTool;
using exporttest::ReadBytes;
using exporttest::ResizeOptions;
using exporttest::RunCommand;

namespace {

// This TIFF tag describes how chroma samples are placed, so it belongs in the Exif block of a
// colour file and not in that of a one-component file.
constexpr uint16_t kYCbCrPositioning = 531;

class ExportJPEGImageTest : public JpegExportTest {
protected:
    // The pixels the exporter renders, as a binary PPM (or PGM).
    std::string WritePixels(coretest::FakeImage* fake, const JpegSetup& s, int channels, const std::string& name) {
        // The rendering is built from the same Params as the export, so cjpeg receives the very
        // pixels the exporter compresses. A separate array leaves the fixture's own untouched.
        ImageRendering rendering(hold_, Params(fake, s));
        ExportImageArray array;
        array.SetPixelType(channels == 1 ? PixelArray::Gray : PixelArray::RGB);
        array.SetChannels(channels);
        array.SetBytesPerSample(1);
        array.RenderFromRendering(&rendering, nullptr, 1);
        // The bounds are read after the render, which sets the array's size. For a 301 by 203
        // image the header becomes P6, 301 203, 255. Rows are then written one by one through
        // their own address, since the array may pad them: a row here has 903 bytes of samples,
        // and padding must not reach the file.
        const NbRect b = array.GetBounds();
        const std::string path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        out << (channels == 1 ? "P5\n" : "P6\n") << b.Width() << " " << b.Height() << "\n255\n";
        for (int32_t y = 0; y < b.Height(); ++y)
            out.write(reinterpret_cast<const char*>(array.GetPixelAddress(0, y)),
                      std::streamsize(b.Width() * channels));
        return path;
    }
};

// Writes the strips as one of 50 rows per strip, the last one a single row.
class ShortLastStrip : public ExportJPEGImage {
public:
    using ExportJPEGImage::ExportJPEGImage;
    // The answer does not depend on the image, so it fits only heights from 101 to 150. The tests
    // use 101 rows, which split into 50, 50 and 1.
    void ComputeStrips(int32_t* count, int32_t* rows) override {
        *count = 3;
        *rows = 50;
    }
};

} // namespace

// Checks the file in two halves: the segments by their order, and everything from the first
// quantization table on by comparison with cjpeg, byte for byte.
TEST_F(ExportJPEGImageTest, TheFileIsItsSegmentsThenTheStreamThatCjpegWrites) {
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "cjpeg or djpeg missing";
    // Neither side is a multiple of 8 (301 is 37 * 8 + 5, 203 is 25 * 8 + 3), so the way
    // incomplete blocks at the right and bottom edges are filled is compared as well.
    PresetImage* fake = MakeImage(301, 203);
    fake->cameraSettingsBlock_ = "Exposure: 1/60\nWidth: 301\nHeight: 203\n";
    const std::string pixels = WritePixels(fake, JpegSetup(), 3, "pixels.ppm");
    for (int code : {0, 1, 2}) {
        SCOPED_TRACE(code);
        JpegSetup s;
        s.quality = code;
        const std::string out = folder_ / "out.jpg";
        ASSERT_EQ(Export(fake, out, s).code, 0);
        const std::vector<uint8_t> file = ReadBytes(out);

        // SOI, Exif, Photoshop, camera settings, preview, then the stream's
        // own tables: no JFIF and no Adobe marker anywhere.
        const std::vector<Segment> segments = WalkMarkers(file);
        std::vector<std::string> order;
        for (const Segment& seg : segments) {
            // 0xDB is a quantization table, the start of the compressor's own part. The list
            // therefore ends with the last segment the exporter put in front of it.
            if (seg.marker == 0xDB) break;
            char head[8];
            std::snprintf(head, sizeof head, "%02X", seg.marker);
            // Application segments carry an identifying name in their data, while D8 is a bare
            // marker without any.
            order.push_back(head + (seg.marker >= 0xE0 ? " " + seg.Name(file) : std::string()));
        }
        EXPECT_EQ(order, (std::vector<std::string>{"D8", "E1 Exif", "ED Photoshop 3.0", "E5 ZELT1", "E4 LMBigTN"}));
        // The order above stops at the first table, so these two searches cover the rest of the
        // file too.
        EXPECT_EQ(Find(segments, 0xE0), nullptr);
        EXPECT_EQ(Find(segments, 0xEE), nullptr);
        // A second start marker would mean that a complete JPEG had been appended behind the
        // segments rather than its tables and data alone.
        EXPECT_EQ(std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == 0xD8; }),
                  1);

        int status = -1;
        // The picture goes to /dev/null and the error output is captured, so any text that comes
        // back is a warning or an error from the decoder.
        const std::string decoded = RunCommand("djpeg -outfile /dev/null '" + out + "' 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(decoded, "");

        // The same pixels through cjpeg with the preset's tables.
        int luma[64], chroma[64], quality = 0;
        // The second argument selects the chroma table. Both calls fill quality, and the value of
        // the second one is what cjpeg gets.
        GetJpegQuantTable(0, false, 0, code, luma, &quality);
        GetJpegQuantTable(0, true, 0, code, chroma, &quality);
        const std::string tables = folder_ / "tables.txt";
        {
            std::ofstream t(tables);
            // cjpeg numbers the tables in the order it reads them, so luma must come first. The
            // slots 0,1 then give table 0 to the first component and table 1 to the other two. The
            // -quality value scales these tables.
            for (const int* table : {luma, chroma})
                for (int i = 0; i < 64; ++i) t << table[i] << (i % 8 == 7 ? "\n" : " ");
        }
        const std::string peer = folder_ / "peer.jpg";
        RunCommand("cjpeg -baseline -quality " + std::to_string(quality) + " -qtables '" + tables +
                   "' -qslots 0,1 -outfile '" + peer + "' '" + pixels + "'");
        // What comes before the first table differs by design, as cjpeg writes a JFIF header and
        // none of the exporter's segments.
        const std::vector<uint8_t> ours = FromFirstDQT(file), theirs = FromFirstDQT(ReadBytes(peer));
        // Without this check a cjpeg that failed to write its file would show up only as a
        // puzzling size difference.
        ASSERT_FALSE(theirs.empty());
        EXPECT_TRUE(ours == theirs) << ours.size() << " vs " << theirs.size();
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok);
        // The finest setting is known value by value: 63 entries of the luma table are 1 and the
        // remaining one is 2.
        if (code == 0) {
            EXPECT_EQ(std::count(d.luma.begin(), d.luma.end(), 1), 63);
            EXPECT_EQ(*std::max_element(d.luma.begin(), d.luma.end()), 2);
        }
    }
    EXPECT_GT(fake->tableCalls, 0);
}

// Walks the Exif block from directory to directory by the offsets stored in it, and checks that
// each one lies where the sizes of those before it put it.
TEST_F(ExportJPEGImageTest, TheExifBlockHoldsItsFiveDirectoriesAndTheSmallThumbnail) {
    PresetImage* fake = MakeImage(640, 480);
    // With make and model empty the exporter has to fall back on a text of its own, checked below.
    fake->cameraMake_.clear();
    fake->cameraModel_.clear();
    fake->serialNumber_ = "SN-0042";
    fake->imageNumber_ = 1234;
    const std::string out = folder_ / "out.jpg";
    JpegSetup s;
    s.size.resolution = 240;
    s.size.units = 1;
    ASSERT_EQ(Export(fake, out, s).code, 0);
    const std::vector<uint8_t> file = ReadBytes(out);
    uint64_t start = 0;
    // start receives the block's offset in the file, which is needed to reach the segment's length
    // field in front of it.
    const BigEndianTiff t = ExifBlock(file, &start);
    ASSERT_TRUE(t.Valid());
    // The first directory follows directly on the TIFF header of 8 bytes.
    const TiffDirectory ifd0 = t.Directory(8);
    EXPECT_EQ(ifd0.order, (std::vector<uint16_t>{271, 272, 274, 282, 283, 296, 305, 306, 531, 33405, 34665, 37393}));
    const exporttest::TiffField make = ifd0.fields.at(271);
    // The count includes the terminating zero: seven letters and one more. Eight bytes do not fit
    // the entry's four-byte value field, so word holds an offset to the text. The expected string
    // is built with length 8 to include that zero.
    ASSERT_EQ(make.count, 8u);
    EXPECT_EQ(std::string(t.Bytes().begin() + make.word, t.Bytes().begin() + make.word + 8), std::string("Unknown", 8));
    EXPECT_EQ(t.Value(ifd0.fields.at(296)), 3u); // centimetres
    EXPECT_EQ(t.Value(ifd0.fields.at(37393)), 1234u);
    EXPECT_EQ(ifd0.fields.at(282).type, 5);
    // A rational is two 32-bit numbers, numerator first, stored at the offset in word. 24000 over
    // 100 gives the 240 that was asked for.
    EXPECT_EQ(t.U32(ifd0.fields.at(282).word), 24000u); // 240 in hundredths
    EXPECT_EQ(t.U32(ifd0.fields.at(282).word + 4), 100u);
    const TiffDirectory ifd1 = t.Directory(ifd0.next);
    // A zero link ends the chain, so the block has no third directory in the main list.
    EXPECT_EQ(ifd1.next, 0u);
    EXPECT_EQ(ifd1.order, (std::vector<uint16_t>{259, 274, 282, 283, 296, 513, 514, 531}));
    EXPECT_EQ(t.Value(ifd1.fields.at(259)), 6u);
    // The thumbnail follows the block: T is the block's size.
    const uint32_t T = t.Value(ifd1.fields.at(513)), S = t.Value(ifd1.fields.at(514));
    // Offset plus length must reach exactly the end of the block: the thumbnail comes last, with
    // nothing behind it.
    EXPECT_EQ(T, t.Bytes().size() - S);
    // The length field sits 8 bytes before the block, followed by the six bytes of the Exif
    // identifier. It counts itself and the identifier, 2 + 6, on top of the T + S bytes of the
    // block.
    EXPECT_EQ(Big16(file, start - 8), T + S + 8);
    const Decoded small = Decode(ExifThumbnail(file));
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.width, 160);
    EXPECT_EQ(small.height, 120);
    EXPECT_EQ(small.components, 3);

    const TiffDirectory exif = t.Directory(ifd0.fields.at(34665).word);
    // A directory takes 2 bytes for its count, 12 for each entry and 4 for the link to the next.
    // With eight entries in the second one that is 2 + 96 + 4 = 102 bytes, and the Exif directory
    // starts right there.
    EXPECT_EQ(exif.offset, ifd1.offset + 2 + 12 * ifd1.order.size() + 4);
    ASSERT_TRUE(exif.fields.count(40965));
    const TiffDirectory interop = t.Directory(exif.fields.at(40965).word);
    EXPECT_EQ(interop.offset, exif.offset + 2 + 12 * exif.order.size() + 4);
    EXPECT_EQ(interop.order, (std::vector<uint16_t>{1, 2}));
    // Values of up to four bytes are stored in the entry itself, from the left. In big-endian
    // order R98 and its terminating zero read as 0x52393800.
    EXPECT_EQ(interop.fields.at(1).word, uint32_t('R') << 24 | uint32_t('9') << 16 | uint32_t('8') << 8);
    EXPECT_EQ(interop.fields.at(2).type, 7);
    // The version is four characters without a terminator, hence the undefined type 7 and a full
    // word.
    EXPECT_EQ(interop.fields.at(2).word, uint32_t('0') << 24 | uint32_t('1') << 16 | uint32_t('0') << 8 | '0');
    EXPECT_EQ(ifd0.fields.count(34853), 0u); // no GPS in the source
}

TEST_F(ExportJPEGImageTest, GreyAndMonochromeLayouts) {
    // modes lists what the image can render and colorMode what is asked for. Only the camera
    // without ColorModeColor gives a one-component file; asking a colour camera for grayscale
    // still gives three components, with a grey preview.
    const struct {
        const char* name;
        P::ImageColorMode colorMode;
        std::vector<P::ImageColorMode> modes;
        int components;
        bool positioning;
        int previewComponents;
    } cases[] = {
        {"colour", P::ColorModeLinear, {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale}, 3, true, 3},
        {"grayscale parameter set",
         P::ColorModeGrayscale,
         {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         3,
         true,
         1},
        {"monochrome camera", P::ColorModeLinear, {P::ColorModeLinear, P::ColorModeGrayscale}, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetImage* fake = MakeImage(200, 150);
        JpegSetup s;
        s.colorMode = c.colorMode;
        s.colorModes = c.modes;
        const std::string out = folder_ / "out.jpg";
        array_.SetPixelType(PixelArray::RGB);
        array_.SetBytesPerSample(2);
        ASSERT_EQ(Export(fake, out, s).code, 0);
        // The caller's array comes back as it was handed over.
        EXPECT_EQ(array_.GetChannels(), 3);
        EXPECT_EQ(array_.GetBytesPerSample(), 2);
        array_.SetBytesPerSample(1);
        const std::vector<uint8_t> file = ReadBytes(out);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.components, c.components);
        EXPECT_EQ(d.width, 200);
        // Three components with grey content must decode to equal red, green and blue. A grid of
        // every 7th row and 3rd column is compared, not each pixel.
        if (c.colorMode == ImageProcessParam::ColorModeGrayscale) {
            int unequal = 0;
            for (int y = 0; y < d.height; y += 7)
                for (int x = 0; x < d.width; x += 3)
                    unequal += d.At(x, y, 0) != d.At(x, y, 1) || d.At(x, y, 0) != d.At(x, y, 2);
            EXPECT_EQ(unequal, 0);
        }
        const TiffDirectory ifd0 = ExifBlock(file).Directory(8);
        EXPECT_EQ(ifd0.fields.count(kYCbCrPositioning), c.positioning ? 1u : 0u);
        // The small thumbnail is always RGB; the preview has the picture's samples.
        EXPECT_EQ(Decode(ExifThumbnail(file)).components, 3);
        EXPECT_EQ(Decode(PreviewStream(file)).components, c.previewComponents);
    }
}

TEST_F(ExportJPEGImageTest, ResizedExportsHaveTheirSizeAndWhiteMargins) {
    // Rectangles include their last row and column, so 100 to 1099 is 1000 wide. The 3000 by 2000
    // image fits 1000 by 1000 as 1000 by 666, and padding leaves (1000 - 666) / 2 = 167 rows above
    // and below. The square crop fits 1000 by 600 as 600 by 600, with (1000 - 600) / 2 = 200
    // columns on either side. Half of 1000 by 700 is 500 by 350.
    const struct {
        const char* name;
        NbRect crop;
        ExportSizeOptions size;
        int W, H, top, bottom, left, right; // white rows and columns
    } cases[] = {
        {"fit", NbRect(), ResizeOptions(ResizeToFit, 0, 1000, 1000), 1000, 666, 0, 0, 0, 0},
        {"pad above and below", NbRect(), ResizeOptions(ResizeToFitAndPad, 0, 1000, 1000), 1000, 1000, 167, 167, 0, 0},
        {"pad at the sides", NbRect(0, 0, 999, 999), ResizeOptions(ResizeToFitAndPad, 0, 1000, 600), 1000, 600, 0, 0,
         200, 200},
        {"percent", NbRect(100, 100, 1099, 799), ResizeOptions(ResizeByPercent, 50, 0, 0), 500, 350, 0, 0, 0, 0},
    };
    PresetImage* fake = MakeImage(3000, 2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSetup s;
        s.crop = c.crop;
        s.size = c.size;
        const std::string out = folder_ / "resized.jpg";
        ASSERT_EQ(Export(fake, out, s).code, 0);
        const std::vector<uint8_t> file = ReadBytes(out);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.W);
        EXPECT_EQ(d.height, c.H);
        // Lossy but white: the margins stay above 250 away from the picture's edge.
        auto white = [&](int x, int y) { return d.At(x, y, 0) > 250 && d.At(x, y, 1) > 250 && d.At(x, y, 2) > 250; };
        std::vector<std::pair<int, int>> margins;
        // Points are taken at the outer edge and three pixels short of the picture, because
        // compression spreads the picture's edge into the margin. With 167 rows on top these are
        // rows 0, 83 and 164; below, rows 999 and 836.
        if (c.top > 3) margins.insert(margins.end(), {{c.W / 3, 0}, {c.W / 3, c.top / 2}, {c.W / 3, c.top - 3}});
        if (c.bottom > 3) margins.insert(margins.end(), {{c.W / 2, c.H - 1}, {c.W / 2, c.H - c.bottom + 3}});
        if (c.left > 3) margins.insert(margins.end(), {{0, c.H / 2}, {c.left - 3, c.H / 2}});
        if (c.right > 3) margins.insert(margins.end(), {{c.W - 1, c.H / 3}, {c.W - c.right + 3, c.H / 3}});
        for (auto [x, y] : margins) EXPECT_TRUE(white(x, y)) << x << "," << y;
        // The counterpart to the margin checks: five pixels inside the corner there must be
        // picture, so margins that are too wide fail as well.
        EXPECT_FALSE(white(c.left + 5, c.top + 5));
        // Both thumbnails are of the written picture.
        int pw = 0, ph = 0;
        // The preview segment states a size of its own, and the stream inside it has to decode to
        // that size.
        const Decoded preview = Decode(PreviewStream(file, &pw, &ph));
        ASSERT_TRUE(preview.ok);
        EXPECT_EQ(preview.width, pw);
        EXPECT_EQ(preview.height, ph);
        EXPECT_EQ(std::max(pw, ph), 156);
        // The short side is rounded to whole pixels, so the proportions match only approximately.
        EXPECT_NEAR(double(pw) / ph, double(c.W) / c.H, 0.02);
        if (c.top > 3) {
            // The limit is lower than for the full picture, since the preview's margin is scaled
            // down and compressed once more.
            EXPECT_GT(preview.At(pw / 2, 0, 1), 240);
            EXPECT_GT(preview.At(pw / 2, ph - 1, 1), 240);
        }
        if (c.left > 3) {
            EXPECT_GT(preview.At(0, ph / 2, 1), 240);
        }
    }
}

TEST_F(ExportJPEGImageTest, AStripOfOneRowIsWrittenToo) {
    // With strips of 50 rows, 101 rows leave a single row for the third strip, which is the case
    // under test.
    PresetImage* fake = MakeImage(120, 101);
    // Samples have 16 bits here, and their upper byte is what is expected in the file: 0x2000
    // becomes 0x20 and 0xF000 becomes 0xF0. The bright part starts at sample 100 * 120 * 3 =
    // 36000.
    for (size_t i = 0; i < fake->pixels.size(); ++i) fake->pixels[i] = 0x2000;
    // The last row alone is bright.
    for (size_t i = size_t(100) * 120 * 3; i < fake->pixels.size(); ++i) fake->pixels[i] = 0xF000;
    JpegSetup s;
    ImageRendering rendering(hold_, Params(fake, s));
    const std::string out = folder_ / "out.jpg";
    ShortLastStrip e(rendering, FilePathSpec(out), &array_);
    ASSERT_EQ(Run(e, s).code, 0);
    // The image is new, so its count started at zero: one render for each strip and none extra for
    // the thumbnails.
    EXPECT_EQ(fake->renders, 3);
    const Decoded d = Decode(ReadBytes(out));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.height, 101);
    // The decoder warns when the data ends early, so a lost last strip would be noticed here too.
    EXPECT_EQ(d.warnings, 0);
    EXPECT_NEAR(d.At(60, 100, 0), 0xF0, 6);
    // Row 90 is compared rather than row 99 because rows 96 to 100 share a block with the bright
    // row, and compression blends the two.
    EXPECT_NEAR(d.At(60, 90, 0), 0x20, 6);
}

// On several lanes the strips render into two arrays in turn and a strip is
// compressed from its array while the next one renders: the file is the same
// byte for byte as on one lane, short last strip included, for rows the
// arrays pad to whole words and rows back to back, grey and colour.
TEST_F(ExportJPEGImageTest, EveryLaneCountWritesTheSameFile) {
    struct Case {
        const char* name;
        int32_t width, height;
        P::ImageColorMode colorMode;
    };
    // A row of 120 pixels in three channels has 360 bytes, a multiple of 4 and of 8, and needs no
    // padding. With 121 pixels it has 363 and does.
    const Case cases[] = {
        {"colour, rows back to back", 120, 101, P::ColorModeLinear},
        {"colour, padded rows", 121, 101, P::ColorModeLinear},
        {"grey, padded rows", 121, 101, P::ColorModeGrayscale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetImage* fake = MakeImage(c.width, c.height);
        JpegSetup s;
        s.colorMode = c.colorMode;
        std::vector<uint8_t> oneLane;
        // One lane has to come first, since its file is the reference for the other counts.
        for (unsigned lanes : {1u, 2u, 4u}) {
            SCOPED_TRACE(lanes);
            lumora::WorkerPool::Shared().SetLanes(lanes);
            ImageRendering rendering(hold_, Params(fake, s));
            const std::string out = folder_ / ("lanes" + std::to_string(lanes) + ".jpg");
            ShortLastStrip e(rendering, FilePathSpec(out), &array_);
            const int rendersBefore = fake->renders;
            const int code = Run(e, s).code;
            // The pool is shared by the whole process, so its lanes are restored before the
            // assertion, which would leave the test at once on failure.
            lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
            ASSERT_EQ(code, 0);
            // The difference is taken because the same image serves all lane counts. Three renders
            // mean that no strip is skipped or rendered twice when arrays alternate.
            EXPECT_EQ(fake->renders - rendersBefore, 3);
            const std::vector<uint8_t> bytes = ReadBytes(out);
            if (lanes == 1)
                oneLane = bytes;
            else
                EXPECT_TRUE(bytes == oneLane);
        }
        // One decode is enough, as the other files were found equal to this one.
        const Decoded d = Decode(oneLane);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.warnings, 0);
    }
}

TEST_F(ExportJPEGImageTest, ACropOfOnePixelExportsTheWholeImageAndTheLabelDrawsNothing) {
    PresetImage* fake = MakeImage(90, 60);
    fake->gpsText_ = "N 59 54.6 E 10 45.1";
    JpegSetup s;
    // One column wide and 31 rows high. Such a crop counts as no crop, so the export has the full
    // 90 by 60.
    s.crop = NbRect(10, 10, 10, 40);
    ASSERT_EQ(Export(fake, folder_ / "one.jpg", s).code, 0);
    const Decoded d = Decode(ReadBytes(folder_ / "one.jpg"));
    EXPECT_EQ(d.width, 90);
    EXPECT_EQ(d.height, 60);
    // The empty rectangle selects the whole image again. The next two exports then differ in the
    // label flag alone, and equal bytes show that it has no effect.
    s.crop = NbRect();
    ASSERT_EQ(Export(fake, folder_ / "plain.jpg", s).code, 0);
    s.label = true;
    ASSERT_EQ(Export(fake, folder_ / "label.jpg", s).code, 0);
    EXPECT_EQ(ReadBytes(folder_ / "label.jpg"), ReadBytes(folder_ / "plain.jpg"));
}

TEST_F(ExportJPEGImageTest, TheFinishedJPEGKindOpensTheExport) {
    PresetImage* fake = MakeImage(800, 600);
    fake->cameraModel_ = "Corvid 2";
    fake->cameraSettingsBlock_ = "Exposure: 1/60\nAperture: f/8\nWidth: 800\nHeight: 600\n";
    const std::string keyword = "harbour";
    int keywords = 0;
    // AddDataset takes an index into the table of known datasets and not the number 25 itself, so
    // the index is looked up first.
    ASSERT_TRUE(IPTCNAARecord2::FindDatasetIndex(25, &keywords));
    // The record is emptied so that the keyword is its sole content and the comparison after
    // reopening covers just that.
    fake->GetIPTCRecord()->Reset();
    ASSERT_TRUE(fake->GetIPTCRecord()->AddDataset(keywords, reinterpret_cast<const uint8_t*>(keyword.data()),
                                                  uint32_t(keyword.size())));
    const std::string out = folder_ / "out.jpg";
    ASSERT_EQ(Export(fake, out, JpegSetup()).code, 0);

    auto* finished = new FinishedJPEGImage(FilePathSpec(out));
    ImageRef image(finished);
    ASSERT_EQ(finished->Open(), 0);
    // The test does not set the date, so this value comes from the image the fixture makes and has
    // travelled through the file.
    EXPECT_EQ(finished->GetDateTimeString(), "2024:03:05 14:07:09");
    EXPECT_TRUE(finished->GetIPTCRecord()->IsEqual(*fake->GetIPTCRecord()));
    EXPECT_NE(finished->GetCameraSettingsBlock().find("Aperture: f/8"), std::string::npos)
        << finished->GetCameraSettingsBlock();
    // The thumbnail is the preview: a "Corvid" model gets 375 pixels.
    EXPECT_EQ(finished->GetThumbnailKind(), FinishedJPEGImage::ThumbnailLarge);
    int pw = 0, ph = 0;
    PreviewStream(ReadBytes(out), &pw, &ph);
    EXPECT_EQ(pw, 375);
    // Corners are inclusive, so a preview 375 pixels wide ends at column 374. In the same way the
    // 800 by 600 picture ends at 799 and 599.
    EXPECT_EQ(finished->GetNativeThumbnailRect(), NbRect(0, 0, pw - 1, ph - 1));
    const NbRect r = finished->GetNativeImageRect();
    EXPECT_EQ(r, NbRect(0, 0, 799, 599));
}
