// The TIFF exporter from the in-memory image kind: the file's layout read
// back byte by byte and by tiffinfo, tiffdump and exiftool, resized exports
// with their margins, the GPS label, and failures that must leave nothing
// behind and the photographer's existing file as it was.
#include "ColorEngine.h"
#include "ExportImageArray.h"
#include "ExportSizeOptions.h"
#include "ExportTIFFImage.h"
#include "ExportTestSupport.h"
#include "FakeImage.h"
#include "File.h"
#include "FinishedJPEGImage.h"
#include "FinishedTIFFImage.h"
#include "ImagePool.h"
#include "NbErrorCodes.h"
#include "NearestScaler.h"
#include "ProgressCB.h"
#include "ScalePlugIn.h"
#include "ScaledExportTest.h"
#include "StaticProfileTable.h"
#include "WorkerPool.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace NimbalCore;
using namespace exporttest;
using coretest::FakeImage;
using P = ImageProcessParam;

namespace {

// Field tags as the tests look them up in a parsed directory. kPrivate and kExif are followed as
// offsets of further directories; kDateTimeOriginal is there only to check that the main directory
// does not carry it.
constexpr uint16_t kStripOffsets = 273, kStripByteCounts = 279, kWidth = 256, kLength = 257, kBits = 258,
                   kPhotometric = 262, kSamples = 277, kPlanar = 284, kPrivate = 33424, kExif = 34665, kGPS = 34853,
                   kComponents = 37121, kColorSpace = 40961, kDateTimeOriginal = 36867;

// One export's settings. The defaults stand for an unscaled 8-bit RGB export of the whole picture:
// a null crop is replaced by the image's own rectangle in Export. The progress pointer is not
// owned, so the callback must live until Export returns.
struct ExportSetup {
    int bytes = 1;
    P::ImageColorMode colorMode = P::ColorModeLinear;
    // Goes into the fake image as the colour modes it offers, while colorMode is the one the
    // rendering asks for. The two may disagree on purpose, as in the case of a monochrome image
    // asked for ColorModeColor.
    std::vector<P::ImageColorMode> colorModes{P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale};
    NbRect crop;
    ExportSizeOptions size;
    bool label = false;
    ProgressCB* progress = nullptr;
};

// An exporter whose stream fails once a number of bytes were written.
class ShortStream : public File {
public:
    ShortStream(const FilePathSpec& path, uint64_t limit) : File(path), limit_(limit) {}
    size_t Write(const void* buffer, size_t size, size_t count) override {
        // Counts bytes handed over, whatever the size and count they come in; a write that ends
        // exactly on the limit still passes. With a limit of 150000 and 149000 written, a write of
        // 2000 single bytes puts 1000 in the file and returns 1000, a short count the exporter has
        // to notice.
        if (written_ + uint64_t(size) * count > limit_) {
            const size_t part = size_t(limit_ - written_);
            // The part that fits really reaches the file, so a half-written file exists when the
            // export fails and its removal is put to the test. With written_ then at the limit,
            // later writes of one byte or more put nothing in the file.
            File::Write(buffer, 1, part);
            written_ = limit_;
            return part / (size ? size : 1);
        }
        written_ += uint64_t(size) * count;
        return File::Write(buffer, size, count);
    }

private:
    uint64_t limit_, written_ = 0;
};

class ShortExport : public ExportTIFFImage {
public:
    ShortExport(ImageRendering& r, const FilePathSpec& t, ExportImageArray* a, uint64_t limit)
        : ExportTIFFImage(r, t, a), limit_(limit) {}

protected:
    // The exporter asks for its output through this method, so the failing stream takes the place
    // of the usual one under the path the exporter itself chose.
    std::unique_ptr<File> MakeOutputStream(const FilePathSpec& path) override {
        return std::unique_ptr<File>(new ShortStream(path, limit_));
    }

private:
    uint64_t limit_;
};

// Strips of a given height, so that a small picture comes in several, and
// optionally a stream that fails once a number of bytes were written.
class StripsOf : public ExportTIFFImage {
public:
    // UINT64_MAX means no limit: MakeOutputStream then hands out the base class's own stream, so
    // the tests without a failure write through the usual one.
    StripsOf(ImageRendering& r, const FilePathSpec& t, ExportImageArray* a, int32_t rows, uint64_t limit = UINT64_MAX)
        : ExportTIFFImage(r, t, a), rows_(rows), limit_(limit) {}
    // The count is rounded up so that a remainder gets a strip of its own: 203 rows in strips of
    // 50 give (203 + 49) / 50 = 5 strips, the last of 3 rows, and 80 rows in strips of 100 give
    // one.
    void ComputeStrips(int32_t* count, int32_t* rows) override {
        *rows = rows_;
        *count = int32_t((GetCropRect().Height() + rows_ - 1) / rows_);
    }

protected:
    std::unique_ptr<File> MakeOutputStream(const FilePathSpec& path) override {
        if (limit_ == UINT64_MAX) return ExportTIFFImage::MakeOutputStream(path);
        return std::unique_ptr<File>(new ShortStream(path, limit_));
    }

private:
    int32_t rows_;
    uint64_t limit_;
};

// Refuses to go on once the image's n-th render has started.
class CancelAtRender : public ProgressCB {
public:
    // The render number counts from the moment of construction, since the image's counter runs on
    // through a whole test. Built when 7 renders were made, with render 2, it says no as soon as
    // the counter reaches 9. Build it right before the export it is meant for.
    CancelAtRender(FakeImage* image, int render) : image_(image), render_(image->renders + render) {}
    bool Progress(int) override { return image_->renders < render_; }

private:
    FakeImage* image_;
    int render_;
};

class ExportTIFFImageTest : public ScaledExportTest {
protected:
    // Renderings are made from hold_, so the image made last is the one exported, and the returned
    // pointer is for setting up and looking into that same image. A test that builds its own
    // FakeImage has to set hold_ itself.
    FakeImage* MakeImage(int32_t w, int32_t h) {
        auto* fake = new FakeImage(folder_ / "source.tif", w, h);
        hold_ = ImageRef(fake);
        fake->FillPattern();
        fake->cameraModel_ = "X200";
        fake->cameraMake_ = "Orvex";
        fake->dateTimeString_ = "2024:03:05:14:07:09";
        return fake;
    }

    // With a custom exporter the target, crop and colour mode are those it was built with, and the
    // rendering made here goes unused; the sample size, colour modes, size options, label and
    // progress of the setup still apply. The image must be the one in hold_, as the crop comes
    // from the one and the rendering from the other.
    Outcome Export(FakeImage* fake, const std::string& target, const ExportSetup& s,
                   ExportTIFFImage* custom = nullptr) {
        fake->colorModes = s.colorModes;
        ImageProcessParam p;
        p.colorMode = s.colorMode;
        p.crop = s.crop.IsNull() ? fake->GetImageRect() : s.crop;
        ImageRendering rendering(hold_, p);
        // The array belongs to the fixture and is used again by each export, so its sample size is
        // set every time. A custom exporter gets the setting only if it was built on this same
        // array.
        array_.SetBytesPerSample(s.bytes);
        std::unique_ptr<ExportTIFFImage> own;
        ExportTIFFImage* e = custom;
        if (!e) {
            own.reset(new ExportTIFFImage(rendering, FilePathSpec(target), &array_));
            e = own.get();
        }
        e->SetSizeOptions(s.size);
        e->SetRenderGPSText(s.label);
        e->SetProgressCB(s.progress);
        return Save(*e);
    }
};

std::string Tiffinfo(const std::string& path, int* status) {
    // The error stream is joined to the output because the callers search the returned text for
    // "Error".
    return RunCommand("tiffinfo '" + path + "' 2>&1", status);
}

// The file's structure: T, main image and thumbnail where the layout puts
// them, directories in their order.
void CheckLayout(const BigEndianTiff& t, uint32_t W, uint32_t H, int S, int B, bool gps) {
    // A fatal check ends only this function, not the calling test. It stands here, and again for
    // the two sub-directory fields below, because the reads after it would otherwise follow
    // offsets that are not there.
    ASSERT_TRUE(t.Valid());
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory; 8 puts it straight
    // after the header.
    EXPECT_EQ(t.U32(4), 8u);
    const TiffDirectory main = t.Directory(8);
    const TiffDirectory thumb = t.Directory(main.next);
    ASSERT_TRUE(main.fields.count(kPrivate) && main.fields.count(kExif));
    const TiffDirectory priv = t.Directory(main.fields.at(kPrivate).word);
    const TiffDirectory exif = t.Directory(main.fields.at(kExif).word);
    // Directories one after the other in the order main, thumbnail, private, Exif (, GPS).
    EXPECT_EQ(thumb.offset, 8 + 2 + 12 * main.order.size() + 4);
    // A directory takes 2 bytes for its entry count, 12 for each entry and 4 for the link to the
    // next, so one of 10 entries is 126 bytes long. Equality here means that no gap and no field
    // value lies between two directories.
    EXPECT_EQ(priv.offset, thumb.offset + 2 + 12 * thumb.order.size() + 4);
    EXPECT_EQ(exif.offset, priv.offset + 2 + 12 * priv.order.size() + 4);
    // The thumbnail ends the chain of pages. The private and Exif directories hang on fields of
    // the main one instead, and their own links must be zero so that no reader takes what follows
    // for another page.
    EXPECT_EQ(thumb.next, 0u);
    EXPECT_EQ(priv.next, 0u);
    EXPECT_EQ(exif.next, 0u);
    EXPECT_EQ(main.fields.count(kGPS), gps ? 1u : 0u);
    EXPECT_EQ(main.fields.count(kDateTimeOriginal), 0u);
    // TIFF wants a directory's entries in ascending order of tag. The order list keeps them as
    // they stand in the file, which the lookup by tag in fields cannot show.
    for (const TiffDirectory* d : {&main, &thumb, &priv, &exif})
        EXPECT_TRUE(std::is_sorted(d->order.begin(), d->order.end())) << d->offset;

    EXPECT_EQ(t.Value(main.fields.at(kWidth)), W);
    EXPECT_EQ(t.Value(main.fields.at(kLength)), H);
    EXPECT_EQ(t.Value(main.fields.at(kSamples)), uint32_t(S));
    // BitsPerSample holds one value for each sample, so RGB has three and grey one.
    EXPECT_EQ(main.fields.at(kBits).count, S == 3 ? 3u : 1u);
    EXPECT_EQ(t.Value(main.fields.at(kBits)), B == 2 ? 16u : 8u);
    // Photometric 2 is RGB and 1 is grey with black as zero. In the Exif directory colour space 1
    // is sRGB and 65535 is uncalibrated, which is what a grey export must say.
    EXPECT_EQ(t.Value(main.fields.at(kPhotometric)), S == 3 ? 2u : 1u);
    EXPECT_EQ(main.fields.count(kPlanar), S == 3 ? 1u : 0u);
    EXPECT_EQ(exif.fields.count(kComponents), S == 3 ? 1u : 0u);
    EXPECT_EQ(t.Value(exif.fields.at(kColorSpace)), S == 3 ? 1u : 65535u);

    // T is where the pixels begin. The byte count below covers the whole picture, so the file
    // holds a single TIFF strip however many strips the exporter rendered it in; the tests can
    // therefore address any pixel from T alone.
    const uint32_t T = t.Value(main.fields.at(kStripOffsets));
    // Widened before the multiplication, so that the product is formed in 64 bits and not cut to
    // the 32 bits of W and H.
    const uint64_t mainBytes = uint64_t(W) * H * S * B;
    EXPECT_EQ(T % 16, 0u);
    EXPECT_EQ(t.Value(main.fields.at(kStripByteCounts)), mainBytes);
    EXPECT_EQ(t.Value(thumb.fields.at(kStripOffsets)), T + mainBytes);
    const uint32_t tw = t.Value(thumb.fields.at(kWidth)), th = t.Value(thumb.fields.at(kLength));
    EXPECT_LE(tw, 156u);
    EXPECT_LE(th, 156u);
    EXPECT_EQ(t.Value(thumb.fields.at(kBits)), 8u);
    // The thumbnail has one byte a sample even when the main image has two, so B plays no part
    // here.
    EXPECT_EQ(t.Value(thumb.fields.at(kStripByteCounts)), uint64_t(tw) * th * (S == 3 ? 3 : 1));
    // The thumbnail ends the file: bytes left over behind it, or pixels missing from it, both show
    // up as a wrong size.
    EXPECT_EQ(t.Bytes().size(), T + mainBytes + t.Value(thumb.fields.at(kStripByteCounts)));
}

// The written main image's samples as host values; its directory is read
// once, for tests that look at every sample of whole rows.
class MainSamples {
public:
    // Keeps a reference to the parsed file and copies only four numbers from its directory, so the
    // BigEndianTiff must outlive this object.
    explicit MainSamples(const BigEndianTiff& t) : t_(t) {
        const TiffDirectory main = t.Directory(8);
        T_ = t.Value(main.fields.at(kStripOffsets));
        W_ = t.Value(main.fields.at(kWidth));
        S_ = int(t.Value(main.fields.at(kSamples)));
        B_ = t.Value(main.fields.at(kBits)) == 16 ? 2 : 1;
    }
    // Sample k of pixel (x, y).
    uint32_t operator()(uint32_t x, uint32_t y, int k) const {
        // Rows lie back to back in the file, without the padding the render array may have. In a
        // 3000 pixel wide 16-bit RGB file, sample 1 of pixel (17, 1000) lies (1000 * 3000 + 17) *
        // 6 + 2 = 18000104 bytes past T.
        const uint64_t at = T_ + (uint64_t(y) * W_ + x) * S_ * B_ + uint64_t(k) * B_;
        return B_ == 2 ? t_.U16(at) : t_.Bytes()[at];
    }

private:
    const BigEndianTiff& t_;
    uint32_t T_ = 0, W_ = 0;
    int S_ = 0, B_ = 0;
};

// Sample k of pixel (x, y) of the written main image, as a host value.
uint32_t Sample(const BigEndianTiff& t, uint32_t x, uint32_t y, int k) { return MainSamples(t)(x, y, k); }

// Returns a copy of the second directory's pixels, so the result can be compared after the file it
// came from is overwritten. Relies on the thumbnail being one strip, as CheckLayout expects.
std::vector<uint8_t> ThumbnailBytes(const BigEndianTiff& t) {
    const TiffDirectory main = t.Directory(8);
    const TiffDirectory thumb = t.Directory(main.next);
    const uint32_t at = t.Value(thumb.fields.at(kStripOffsets));
    const uint32_t n = t.Value(thumb.fields.at(kStripByteCounts));
    return std::vector<uint8_t>(t.Bytes().begin() + at, t.Bytes().begin() + at + n);
}

} // namespace

TEST_F(ExportTIFFImageTest, A16BitExportInTwoStripsLaysOutTheFile) {
    FakeImage* fake = MakeImage(3000, 2000);
    ExportSetup s;
    s.bytes = 2;
    const std::string out = folder_ / "out.tif";
    ASSERT_EQ(Export(fake, out, s).code, 0);
    EXPECT_EQ(fake->renders, 2); // two strips of 1000 rows
    const BigEndianTiff t(ReadBytes(out));
    CheckLayout(t, 3000, 2000, 3, 2, false);
    EXPECT_EQ(t.Value(t.Directory(8).fields.at(kStripByteCounts)), 36000000u);
    // Besides the corners, the points sit on both sides of the edge between the strips: row 999 is
    // the last of the first strip and row 1000 the first of the second. A strip put in the wrong
    // place or left in host byte order fails here.
    for (auto [x, y] : {std::pair{0u, 0u}, {2999u, 999u}, {17u, 1000u}, {2999u, 1999u}})
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Sample(t, x, y, k), fake->Pixel(x, y)[k]) << x << "," << y;
    // The 8-bit thumbnail takes the high byte of each sample: it is the
    // thumbnail of the 8-bit export, resized or not.
    s.bytes = 1;
    ASSERT_EQ(Export(fake, folder_ / "out8.tif", s).code, 0);
    EXPECT_EQ(ThumbnailBytes(t), ThumbnailBytes(BigEndianTiff(ReadBytes(folder_ / "out8.tif"))));
    // Fitted into 900 x 900 the picture is 600 rows high, so there are white margins too, and they
    // have to come out alike from 16-bit and 8-bit samples.
    s.size = ResizeOptions(ResizeToFitAndPad, 0, 900, 900);
    ASSERT_EQ(Export(fake, folder_ / "small8.tif", s).code, 0);
    s.bytes = 2;
    ASSERT_EQ(Export(fake, folder_ / "small16.tif", s).code, 0);
    EXPECT_EQ(ThumbnailBytes(BigEndianTiff(ReadBytes(folder_ / "small16.tif"))),
              ThumbnailBytes(BigEndianTiff(ReadBytes(folder_ / "small8.tif"))));
}

// The lane counts a file is written on, one lane first: the others must
// write the same bytes. The ThreadSanitizer build is there for races, which
// the most lanes find beside one; the other builds write on every count.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned kWritingLanes[] = {1u, 4u};
constexpr unsigned kStripLanes[] = {1u, 8u};
#else
constexpr unsigned kWritingLanes[] = {1u, 2u, 4u};
constexpr unsigned kStripLanes[] = {1u, 2u, 3u, 8u};
#endif

// On several lanes the strips render into two arrays in turn, each strip put
// in the file's byte order in bands over the lanes and written on another
// lane while the next strip renders: the file is the same byte for byte as
// on one lane, for 16-bit samples and 8-bit ones.
TEST_F(ExportTIFFImageTest, EveryLaneCountWritesTheSameFile) {
    FakeImage* fake = MakeImage(3000, 2000);
    for (int bytes : {2, 1}) {
        ExportSetup s;
        s.bytes = bytes;
        // Filled on the pass with one lane and compared with on the later ones. This is why 1 has
        // to stay first in the list of lane counts: a count before it would be compared with an
        // empty vector.
        std::vector<uint8_t> oneLane;
        for (unsigned lanes : kWritingLanes) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, " << lanes << " lanes");
            // The lane count belongs to a pool shared by the whole process. It is put back before
            // the result is asserted, because a failed ASSERT leaves the test at once and the
            // tests after it would run on this pass's lanes.
            lumora::WorkerPool::Shared().SetLanes(lanes);
            const std::string out = folder_ / ("lanes" + std::to_string(lanes) + ".tif");
            const int code = Export(fake, out, s).code;
            lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
            ASSERT_EQ(code, 0);
            const std::vector<uint8_t> written = ReadBytes(out);
            if (lanes == 1)
                oneLane = written;
            else
                EXPECT_TRUE(written == oneLane);
            // Equality between lane counts alone would also hold for files that are all wrong in
            // the same way, so the 16-bit ones are compared with the source's samples as well.
            if (bytes == 2) {
                const BigEndianTiff t(written);
                for (auto [x, y] : {std::pair{0u, 0u}, {2999u, 999u}, {17u, 1000u}, {2999u, 1999u}})
                    for (int k = 0; k < 3; ++k) EXPECT_EQ(Sample(t, x, y, k), fake->Pixel(x, y)[k]) << x << "," << y;
            }
        }
    }
}

// Strips that divide the height or leave a short last one (of one row too),
// rows that the array pads to whole words and rows that lie back to back, one
// sample a pixel or three, the label in the first strip: every lane count
// writes the bytes one lane writes, and the rows on both sides of every
// strip's edge are the image's own.
TEST_F(ExportTIFFImageTest, StripsOfEveryShapeWriteTheSameFileOnEveryLaneCount) {
    struct Case {
        const char* name;
        int32_t width, height, rows;
        int bytes;
        P::ImageColorMode colorMode;
        bool label;
    };
    // Rows are padded when their length is no multiple of 4: 301 * 6 = 1806 and 301 bytes are not,
    // while 300 * 3 = 900, 122 * 2 = 244 and 120 * 6 = 720 are. The strips come out as 203 = 4 *
    // 50 + 3, 192 = 3 * 64, 129 = 2 * 64 + 1, 80 = 2 * 40, and 80 rows in a single strip of 100.
    const Case cases[] = {
        {"16-bit RGB, padded rows, a short last strip, the label", 301, 203, 50, 2, P::ColorModeLinear, true},
        {"8-bit RGB, rows back to back, strips that divide the height", 300, 192, 64, 1, P::ColorModeLinear, false},
        {"8-bit grey, padded rows, a last strip of one row", 301, 129, 64, 1, P::ColorModeGrayscale, false},
        {"16-bit grey in two strips", 122, 80, 40, 2, P::ColorModeGrayscale, false},
        {"16-bit RGB in one strip", 120, 80, 100, 2, P::ColorModeLinear, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImage* fake = MakeImage(c.width, c.height);
        // Set for every case, yet only the one that turns the label on draws it.
        fake->gpsText_ = "N 59 54.6 E 10 45.1";
        ExportSetup s;
        s.bytes = c.bytes;
        s.colorMode = c.colorMode;
        s.label = c.label;
        std::vector<uint8_t> oneLane;
        for (unsigned lanes : kStripLanes) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes");
            ImageProcessParam p;
            // The colour mode is given here as well as in the setup, because Export leaves a
            // custom exporter's rendering alone.
            p.colorMode = c.colorMode;
            p.crop = fake->GetImageRect();
            ImageRendering rendering(hold_, p);
            const std::string out = folder_ / ("lanes" + std::to_string(lanes) + ".tif");
            // Built on the fixture's array, where Export sets the sample size. Rendering and
            // exporter are new for each lane count, so nothing of the run before can carry over.
            StripsOf e(rendering, FilePathSpec(out), &array_, c.rows);
            lumora::WorkerPool::Shared().SetLanes(lanes);
            const int code = Export(fake, out, s, &e).code;
            lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
            ASSERT_EQ(code, 0);
            const std::vector<uint8_t> written = ReadBytes(out);
            if (lanes == 1)
                oneLane = written;
            else
                EXPECT_TRUE(written == oneLane);
        }
        // One file is enough to look into, as the others were found equal to it byte for byte.
        const BigEndianTiff t(oneLane);
        const int S = c.colorMode == ImageProcessParam::ColorModeGrayscale ? 1 : 3;
        // The label is drawn into the pixels and brings no GPS directory with it, so gps is false
        // for the labelled case too.
        CheckLayout(t, uint32_t(c.width), uint32_t(c.height), S, c.bytes, false);
        // The last row, then the rows on both sides of each inner edge: for 203 rows in strips of
        // 50 that is 202, 49, 50, 99, 100, 149, 150, 199 and 200. A picture of one strip leaves
        // only its last row. None of the rows touches the label, which is 16 rows high.
        std::vector<uint32_t> rows{uint32_t(c.height - 1)};
        for (int32_t edge = c.rows; edge < c.height; edge += c.rows)
            rows.insert(rows.end(), {uint32_t(edge - 1), uint32_t(edge)});
        for (uint32_t y : rows)
            for (uint32_t x : {0u, uint32_t(c.width / 2), uint32_t(c.width - 1)})
                for (int k = 0; k < S; ++k) {
                    const uint32_t v = fake->Pixel(x, y)[k];
                    // An 8-bit export keeps the high byte of the 16-bit source sample, without
                    // rounding: 0x12FF becomes 0x12.
                    EXPECT_EQ(Sample(t, x, y, k), c.bytes == 2 ? v : v >> 8) << x << "," << y << "," << k;
                }
    }
}

// A stream that fails in the middle of the strips (on the lane that writes
// while the next strip renders, with several) and a cancel of a later strip's
// render end the export with their own error, on one lane as on several, and
// leave the earlier file under the target's name and nothing else.
TEST_F(ExportTIFFImageTest, AFailureInTheMiddleOfTheStripsLeavesNothingOnEveryLaneCount) {
    FakeImage* fake = MakeImage(301, 203);
    const std::string previous = "the photographer's earlier file";
    const char* tmpBefore = std::getenv("TMPDIR");
    // Copied before setenv is called, since that may change or free the text getenv pointed to.
    const std::string tmpBeforeText = tmpBefore ? tmpBefore : "";
    // An empty folder of the test's own stands in for the temporary folder, so that anything the
    // export leaves there can be listed.
    TempFolder tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // Strips of 50 rows of 1806 bytes: the second strip's bytes end past
    // 150000, with the header before them.
    constexpr uint64_t kFailsInTheSecondStrip = 150000;
    // Gives each pass a folder of its own, so that the listing below shows what this pass left and
    // nothing from another.
    int index = 0;
    for (unsigned lanes : {1u, 4u}) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes, " << (cancel ? "a cancel" : "a failing stream"));
            const fs::path dir = folder_.path() / ("case" + std::to_string(index++));
            fs::create_directories(dir);
            const std::string target = (dir / "out.tif").string();
            std::ofstream(target, std::ios::binary) << previous;
            ExportSetup s;
            s.bytes = 2;
            // Made anew in each pass because it counts from the renders made so far. The third of
            // five strips is cancelled, so earlier strips have been rendered and others are still
            // to come.
            CancelAtRender third(fake, 3);
            if (cancel) s.progress = &third;
            ImageProcessParam p;
            p.colorMode = ImageProcessParam::ColorModeLinear;
            p.crop = fake->GetImageRect();
            ImageRendering rendering(hold_, p);
            StripsOf e(rendering, FilePathSpec(target), &array_, 50, cancel ? UINT64_MAX : kFailsInTheSecondStrip);
            lumora::WorkerPool::Shared().SetLanes(lanes);
            const Outcome o = Export(fake, target, s, &e);
            lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
            // A failed write on another lane must come back as the write error, and a cancel as
            // the cancel, whichever lane noticed it first.
            EXPECT_EQ(o.code, cancel ? NbErrRenderCancelled : NbErrFileWriteFailed);
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
            // The target's name alone: a temporary file left beside it would be a second entry,
            // and a target lost in the attempt would leave none.
            EXPECT_EQ(names, std::vector<std::string>{"out.tif"});
            const std::vector<uint8_t> now = ReadBytes(target);
            EXPECT_EQ(std::string(now.begin(), now.end()), previous);
            EXPECT_EQ(tmp.List(), std::vector<std::string>());
        }
    }
    // A variable that was not set before is removed again and not set to an empty text, which
    // programs may read differently.
    if (tmpBefore)
        ::setenv("TMPDIR", tmpBeforeText.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Files written by tools nobody here wrote, opened as the program opens them
// and exported: the layout, the outside readers, and the pixel bytes at T
// equal to the image's own render of the same rendering.
TEST_F(ExportTIFFImageTest, FinishedFilesOfOutsideWritersExportAsTheyRender) {
    for (const char* tool : {"raw2tiff", "tiffcp", "cjpeg", "tiffinfo", "tiffdump", "exiftool"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    ::setenv("LUMORA_SYSTEM_DIR", LUMORA_TEST_SYSTEM_DIR, 1);
    ASSERT_EQ(ColorEngine::Instance(0, 1)->GetStartupStatus(), 0);
    constexpr uint32_t W = 301, H = 203;
    // One picture, as little-endian 16-bit RGB, 8-bit RGB and 8-bit grey.
    std::vector<uint8_t> rgb16(size_t(W) * H * 6), rgb8(size_t(W) * H * 3), gray8(size_t(W) * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + x;
            // Three different slopes, so that swapped channels, rows or columns change the values.
            // Some products pass 65535 and wrap: at (300, 202) the first is 65706 and is stored as
            // 170. That does no harm, as the wrapped number is the one written to the source
            // files.
            const uint16_t v[3] = {uint16_t(x * 217 + y * 3), uint16_t(y * 320 + x), uint16_t((x ^ y) * 199 + 11)};
            for (int k = 0; k < 3; ++k) {
                // The low byte is written first by hand, so the raw file is little-endian whatever
                // machine builds it.
                rgb16[i * 6 + 2 * k] = uint8_t(v[k]);
                rgb16[i * 6 + 2 * k + 1] = uint8_t(v[k] >> 8);
                rgb8[i * 3 + k] = uint8_t(v[k] >> 8);
            }
            gray8[i] = uint8_t(v[1] >> 8);
        }
    auto write = [&](const std::string& name, const std::string& header, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder_ / name, std::ios::binary);
        out << header;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("rgb16.raw", "", rgb16);
    write("rgb8.raw", "", rgb8);
    write("gray8.raw", "", gray8);
    // The headers repeat W and H as text, as do the raw2tiff and tiffcp options below. A change of
    // the picture's size has to be made in all of them.
    write("rgb.ppm", "P6\n301 203\n255\n", rgb8);
    write("gray.pgm", "P5\n301 203\n255\n", gray8);
    // A flat grey picture of 8 x 6 pixels at 3 bytes, the size and sample count raw2tiff is told
    // below.
    write("thumb.raw", "", std::vector<uint8_t>(8 * 6 * 3, 0x80));
    // A finished TIFF as the kinds read it: the main image and a thumbnail
    // joined by tiffcp (in the given byte order), the maker's software text and
    // an Exif directory by exiftool.
    auto tiff = [&](const std::string& name, const std::string& layout, const std::string& order) {
        const std::string main = folder_ / (name + ".main.tif"), thumb = folder_ / "thumb.tif";
        return "raw2tiff -w 8 -l 6 -b 3 -d byte -p rgb -c none '" + folder_ / "thumb.raw" + "' '" + thumb + "' && " +
               "raw2tiff -w 301 -l 203 -c none " + layout + " '" + folder_ / (name + ".raw") + "' '" + main + "' && " +
               "tiffcp " + order + " -f msb2lsb -c none -r 203 '" + main + "' '" + thumb + "' '" +
               folder_ / (name + ".tif") +
               "' && exiftool -q -overwrite_original '-Software=ORVEX PROFESSIONAL ZYN Lumora' "
               "'-DateTimeOriginal=2024:01:02 03:04:05' '" +
               folder_ / (name + ".tif") + "'";
    };
    for (const std::string& command :
         {tiff("rgb16", "-b 3 -d short -p rgb", "-B"), tiff("rgb8", "-b 3 -d byte -p rgb", "-L"),
          tiff("gray8", "-b 1 -d byte -p minisblack", "-L"),
          "cjpeg -outfile '" + folder_ / "rgb.jpg" + "' '" + folder_ / "rgb.ppm" + "'",
          "cjpeg -grayscale -outfile '" + folder_ / "gray.jpg" + "' '" + folder_ / "gray.pgm" + "'"}) {
        // Starts as a failure, so a command that never gets to set the status does not pass for a
        // success.
        int status = -1;
        RunCommand(command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << command;
    }
    const struct {
        const char* name;
        const char* source;
        int bytes;
        std::optional<P::ImageColorMode> colorMode; // none: as the image opens
        int samples;
    } cases[] = {
        {"TIFF, 8-bit RGB", "rgb8.tif", 1, std::nullopt, 3},
        {"TIFF, 16-bit big-endian RGB", "rgb16.tif", 2, std::nullopt, 3},
        {"TIFF, 16-bit big-endian RGB to 8 bits", "rgb16.tif", 1, std::nullopt, 3},
        {"TIFF, grey without colour mode 0", "gray8.tif", 2, std::nullopt, 1},
        {"JPEG, colour", "rgb.jpg", 1, std::nullopt, 3},
        {"JPEG, colour rendered grey", "rgb.jpg", 2, P::ColorModeGrayscale, 1},
        {"JPEG, grey", "gray.jpg", 1, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = folder_ / c.source;
        Image* opened = std::string(c.source).find(".jpg") != std::string::npos
                            ? static_cast<Image*>(new FinishedJPEGImage(FilePathSpec(source)))
                            : static_cast<Image*>(new FinishedTIFFImage(FilePathSpec(source)));
        ImageRef image(opened);
        ASSERT_EQ(opened->Open(), 0);
        // A copy of the parameters the image opened with, so that the export shows the file as the
        // program would, and only the colour mode is changed where a case asks for it.
        ImageProcessParam p = *opened->GetProcessParams();
        if (c.colorMode) p.colorMode = *c.colorMode;
        const std::string out = folder_ / "out.tif";
        {
            ImageRendering rendering(image, p);
            ExportImageArray array;
            array.SetBytesPerSample(c.bytes);
            ExportTIFFImage exporter(rendering, FilePathSpec(out), &array);
            // SaveFile is called directly here, without the fixture's Save, and tells of a failure
            // by throwing.
            ASSERT_NO_THROW(exporter.SaveFile());
        }
        const BigEndianTiff t(ReadBytes(out));
        CheckLayout(t, W, H, c.samples, c.bytes, false);

        // The image's own render of the same rendering, row for row.
        ImageRendering again(image, p);
        // Takes in the whole picture, so that the reference comes from one render into one array,
        // against which the exporter's strips are measured.
        again.SetCrop(again.GetImageBounds());
        ExportImageArray reference;
        reference.SetBytesPerSample(c.bytes);
        reference.SetChannels(c.samples);
        reference.RenderFromRendering(&again, nullptr, 1);
        // Checked for the last pixel before any row is read: the loop below takes plain pointers
        // from the array and would run into a null one.
        ASSERT_NE(reference.GetPixelAddress(int32_t(W - 1), int32_t(H - 1)), nullptr);
        const uint32_t T = t.Value(t.Directory(8).fields.at(kStripOffsets));
        const size_t rowBytes = size_t(W) * c.samples * c.bytes;
        size_t differing = 0;
        for (uint32_t y = 0; y < H; ++y) {
            // Each row's address is asked for anew, because the array may pad its rows, while the
            // file's rows follow each other every rowBytes.
            std::vector<uint8_t> want(reference.GetPixelAddress(0, int32_t(y)),
                                      reference.GetPixelAddress(0, int32_t(y)) + rowBytes);
            // The array holds samples in the machine's order and the file is big-endian, so the
            // two bytes of each sample change places before the comparison. This takes a
            // little-endian machine for granted.
            if (c.bytes == 2)
                for (size_t i = 0; i < rowBytes; i += 2) std::swap(want[i], want[i + 1]);
            // Adds one for each row that differs, so a bad export gives one message with a number
            // in it and not hundreds of them.
            differing += std::memcmp(want.data(), t.Bytes().data() + T + y * rowBytes, rowBytes) != 0;
        }
        EXPECT_EQ(differing, 0u);
        // A TIFF renders as stored: the 16-bit export is the source's samples.
        if (std::string(c.source) == "rgb16.tif" && c.bytes == 2)
            for (auto [x, y] : {std::pair{0u, 0u}, {300u, 202u}, {123u, 77u}})
                for (int k = 0; k < 3; ++k) {
                    // Index of the sample's low byte in the little-endian source; the high byte
                    // follows it and is shifted up to rebuild the value.
                    const size_t i = (size_t(y) * W + x) * 6 + 2 * k;
                    EXPECT_EQ(Sample(t, x, y, k), uint32_t(rgb16[i] | rgb16[i + 1] << 8)) << x << "," << y;
                }

        int status = -1;
        const std::string info = Tiffinfo(out, &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        const std::string dump = RunCommand("tiffdump '" + out + "'");
        // 0x4d4d is "MM", the big-endian mark, and 0x2a the 42 of every classic TIFF. It must be
        // there for the little-endian sources and the JPEGs too: the export does not take over the
        // byte order of its source.
        EXPECT_NE(dump.find("Magic: 0x4d4d <big-endian> Version: 0x2a"), std::string::npos) << dump;
        EXPECT_EQ(UnexpectedWarnings(out), std::vector<std::string>());
    }
    ColorEngine::DeleteInstance();
    StaticProfileTable::Clear();
    ::unsetenv("LUMORA_SYSTEM_DIR");
}

TEST_F(ExportTIFFImageTest, EveryLayoutPassesTheOutsideReaders) {
    if (!HaveTool("tiffinfo") || !HaveTool("tiffdump") || !HaveTool("exiftool"))
        GTEST_SKIP() << "libtiff tools or exiftool missing";
    // In the last case the image does not offer the colour mode that is asked for, and the export
    // must come out with one sample a pixel instead of failing or writing three.
    const struct {
        const char* name;
        int bytes;
        P::ImageColorMode colorMode;
        std::vector<P::ImageColorMode> modes;
        int samples;
    } cases[] = {
        {"rgb8", 1, P::ColorModeLinear, {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale}, 3},
        {"rgb16", 2, P::ColorModeLinear, {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale}, 3},
        {"gray8", 1, P::ColorModeGrayscale, {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale}, 1},
        {"gray16", 2, P::ColorModeGrayscale, {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale}, 1},
        {"monochrome without colour mode 0", 1, P::ColorModeColor, {P::ColorModeGrayscale}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImage* fake = MakeImage(301, 203);
        ExportSetup s;
        s.bytes = c.bytes;
        s.colorMode = c.colorMode;
        s.colorModes = c.modes;
        // Cut to six characters, which leaves the short names whole and turns the long one into
        // "monoch.tif", a file name without spaces.
        const std::string out = folder_ / (std::string(c.name).substr(0, 6) + ".tif");
        ASSERT_EQ(Export(fake, out, s).code, 0);
        const BigEndianTiff t(ReadBytes(out));
        CheckLayout(t, 301, 203, c.samples, c.bytes, false);
        for (auto [x, y] : {std::pair{0u, 0u}, {300u, 202u}, {150u, 77u}}) {
            // The first channel serves grey layouts as well, since the fake image's grey render
            // carries that channel.
            const uint32_t want = fake->Pixel(x, y)[0];
            EXPECT_EQ(Sample(t, x, y, 0), c.bytes == 2 ? want : want >> 8);
        }
        int status = -1;
        const std::string info = Tiffinfo(out, &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 301 Image Length: 203"), std::string::npos) << info;
        const std::string dump = RunCommand("tiffdump '" + out + "'");
        EXPECT_NE(dump.find("Magic: 0x4d4d <big-endian> Version: 0x2a"), std::string::npos) << dump;
        EXPECT_NE(dump.find("Directory 0: offset 8 (0x8)"), std::string::npos) << dump;
        EXPECT_EQ(UnexpectedWarnings(out), std::vector<std::string>());
    }
}

TEST_F(ExportTIFFImageTest, ResizedExportsHaveTheirSizeAndMargins) {
    // Source 3000 x 2000. Fitting into 1000 x 1000 gives 666 rows, cut from 666.67; padding adds
    // the other 334 as 167 + 167, and for 1001 rows the odd one goes to the bottom. In the band,
    // 1515 x 1010 passes the asked width by 1 %, whereas padding keeps 1500 x 1010 with 1000 rows
    // of picture. Crop edges are inclusive: 100 to 1099 is 1000 columns, halved to 500.
    const struct {
        const char* name;
        NbRect crop;
        ExportSizeOptions size;
        uint32_t W, H;
        int top, bottom; // white rows
    } cases[] = {
        {"fit", NbRect(), ResizeOptions(ResizeToFit, 0, 1000, 1000), 1000, 666, 0, 0},
        {"fit in the 2 % band", NbRect(), ResizeOptions(ResizeToFit, 0, 1500, 1010), 1515, 1010, 0, 0},
        {"pad", NbRect(), ResizeOptions(ResizeToFitAndPad, 0, 1000, 1000), 1000, 1000, 167, 167},
        {"pad odd", NbRect(), ResizeOptions(ResizeToFitAndPad, 0, 1000, 1001), 1000, 1001, 167, 168},
        {"pad in the 2 % band", NbRect(), ResizeOptions(ResizeToFitAndPad, 0, 1500, 1010), 1500, 1010, 5, 5},
        {"percent", NbRect(100, 100, 1099, 799), ResizeOptions(ResizeByPercent, 50, 0, 0), 500, 350, 0, 0},
    };
    FakeImage* fake = MakeImage(3000, 2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all exports of the process, so without a reset the strip count
        // below would add up over the cases.
        NearestScalerLog::Reset();
        ExportSetup s;
        s.crop = c.crop;
        s.size = c.size;
        const std::string out = folder_ / "resized.tif";
        ASSERT_EQ(Export(fake, out, s).code, 0);
        EXPECT_EQ(NearestScalerLog::stripBegins, 1); // one strip bracket per export
        const BigEndianTiff t(ReadBytes(out));
        CheckLayout(t, c.W, c.H, 3, 1, false);
        const MainSamples sample(t);
        auto whiteRow = [&](uint32_t y) {
            for (uint32_t x = 0; x < c.W; ++x)
                for (int k = 0; k < 3; ++k)
                    if (sample(x, y, k) != 0xFF) return false;
            return true;
        };
        for (int y = 0; y < c.top; ++y) EXPECT_TRUE(whiteRow(uint32_t(y))) << y;
        // The rows next to the margins must not be white, which fixes the margins' size from both
        // sides. Without margins these are the first and last row of the file.
        EXPECT_FALSE(whiteRow(uint32_t(c.top)));
        EXPECT_FALSE(whiteRow(c.H - 1 - uint32_t(c.bottom)));
        for (int y = 0; y < c.bottom; ++y) EXPECT_TRUE(whiteRow(c.H - 1 - uint32_t(y))) << y;
        if (c.size.resizeMode == ResizeByPercent) {
            // Output (x, y) is source (100 + 2x, 100 + 2y).
            for (auto [x, y] : {std::pair{0u, 0u}, {499u, 349u}, {123u, 45u}})
                EXPECT_EQ(Sample(t, x, y, 1), uint32_t(fake->Pixel(100 + 2 * x, 100 + 2 * y)[1] >> 8));
        }
        // Margins of 5 rows in 1010 are too thin to look for: in a thumbnail of at most 156 rows,
        // one row stands for more than six.
        if (c.top > 100) {
            // The thumbnail shows the white bands.
            const std::vector<uint8_t> thumb = ThumbnailBytes(t);
            EXPECT_EQ(thumb[0], 0xFF);
            EXPECT_EQ(thumb[thumb.size() - 1], 0xFF);
        }
    }
    // A width past what is accepted and a width of zero are refused alike, with the same code.
    for (auto [w, code] : {std::pair{20000, int(NbErrExportTooLarge)}, {0, int(NbErrExportTooLarge)}}) {
        ExportSetup s;
        s.size = ResizeOptions(ResizeToFill, 0, w, 1000);
        const Outcome o = Export(fake, folder_ / "refused.tif", s);
        EXPECT_EQ(o.code, code) << w;
        EXPECT_EQ(o.operation, "ExportTIFFImage::SaveFile");
    }
    // Each accepted case wrote over the same name, so one file is left; a refused export must not
    // have made its own.
    EXPECT_EQ(std::vector<std::string>{"resized.tif"}, folder_.List());
}

TEST_F(ExportTIFFImageTest, TheGPSLabelIsInTheFirstStripOnly) {
    FakeImage* fake = MakeImage(3000, 2000);
    fake->gpsText_ = "N 59 54.6 E 10 45.1";
    // Uses EXPECT and not ASSERT for the result because a fatal check can only return from a
    // function without a value.
    auto exportTo = [&](const std::string& name, bool label, int bytes, const ExportSizeOptions& size) {
        ExportSetup s;
        s.bytes = bytes;
        s.label = label;
        s.size = size;
        EXPECT_EQ(Export(fake, folder_ / name, s).code, 0);
        return BigEndianTiff(ReadBytes(folder_ / name));
    };
    // Unscaled, 16 bits, two strips: 0x0000/0xFFFF in the corner of the
    // first strip; the second strip and the thumbnail as without a label.
    const BigEndianTiff plain = exportTo("plain.tif", false, 2, ExportSizeOptions());
    const BigEndianTiff labelled = exportTo("label.tif", true, 2, ExportSizeOptions());
    // Counts the 16 x 40 corner of the label. Both colours must occur and nothing else, which
    // shows that the box covers the corner completely and that the text is drawn without shades in
    // between.
    int black = 0, white = 0, other = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = Sample(labelled, x, y, k);
                (v == 0 ? black : v == 0xFFFF ? white : other)++;
            }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(other, 0);
    // Row 16 is the first below the label. Rows 1000 and 1010 lie at the top of the second strip,
    // where the label would turn up again if it were drawn once for each strip.
    for (uint32_t y : {16u, 1000u, 1010u})
        for (uint32_t x : {0u, 8u, 30u}) EXPECT_EQ(Sample(labelled, x, y, 0), Sample(plain, x, y, 0)) << x << "," << y;
    EXPECT_EQ(ThumbnailBytes(labelled), ThumbnailBytes(plain));

    // Resized: the label is scaled with the picture (16 rows become 8) and
    // shows in the thumbnail.
    const BigEndianTiff small = exportTo("small.tif", true, 1, ResizeOptions(ResizeByPercent, 50, 0, 0));
    const BigEndianTiff smallPlain = exportTo("smallplain.tif", false, 1, ResizeOptions(ResizeByPercent, 50, 0, 0));
    bool labelRows = true;
    // Row 7 is the last of the label's 8 rows after halving, and 20 columns are the 40 looked at
    // above. Row 8, checked next, must already be the picture again.
    for (uint32_t x = 0; x < 20; ++x) labelRows &= Sample(small, x, 7, 0) == 0 || Sample(small, x, 7, 0) == 0xFF;
    EXPECT_TRUE(labelRows);
    EXPECT_EQ(Sample(small, 5, 8, 0), Sample(smallPlain, 5, 8, 0));
    EXPECT_NE(ThumbnailBytes(small), ThumbnailBytes(smallPlain));

    // An empty text leaves the pixels untouched.
    fake->gpsText_.clear();
    // The label is asked for here, so the equality of the whole files shows that the empty text
    // alone keeps it out.
    const BigEndianTiff empty = exportTo("empty.tif", true, 1, ExportSizeOptions());
    const BigEndianTiff emptyPlain = exportTo("emptyplain.tif", false, 1, ExportSizeOptions());
    EXPECT_EQ(empty.Bytes(), emptyPlain.Bytes());
}

TEST_F(ExportTIFFImageTest, FailuresLeaveNothingAndKeepTheExistingTarget) {
    const bool root = ::geteuid() == 0;
    // rendersNothing marks the failures that have to be found before the first render, so that
    // nobody waits for a picture that cannot be written.
    struct Case {
        const char* name;
        int code;
        bool rendersNothing;
        bool needsNonRoot;
    };
    // The names are more than labels: the loop compares them as text to choose each case's set-up,
    // so renaming one here without its comparison below takes its failure away.
    const Case cases[] = {
        {"cancel in the first strip", NbErrRenderCancelled, false, false},
        {"cancel in the second strip", NbErrRenderCancelled, false, false},
        {"a stream that fails half-way", NbErrFileWriteFailed, false, false},
        {"a file-size limit", NbErrFileTooLarge, false, false},
        {"a scaler that fails", NbErrScalerProcessFailed, false, false},
        {"a folder that cannot be written", NbErrFileOpenFailed, true, true},
        {"a read-only target", NbErrFileOpenFailed, true, true},
        {"a missing folder", NbErrFileOpenFailed, true, false},
        {"a folder as the target", NbErrFileOpenFailed, true, false},
    };
    FakeImage* fake = MakeImage(3000, 2000);
    const std::string previous = "the photographer's earlier file";
    const char* tmpBefore = std::getenv("TMPDIR");
    const std::string tmpBeforeText = tmpBefore ? tmpBefore : "";
    TempFolder tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && root) continue; // the superuser may write anywhere
        const fs::path dirPath = folder_.path() / ("case" + std::to_string(index++));
        fs::create_directories(dirPath);
        auto list = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dirPath)) names.push_back(e.path().filename().string());
            return names;
        };
        std::string target = (dirPath / "out.tif").string();
        const bool existing =
            std::string(c.name) != "a missing folder" && std::string(c.name) != "a folder as the target";
        if (existing) {
            std::ofstream(target, std::ios::binary) << previous;
            ::chmod(target.c_str(), 0640);
        }
        // The folder "gone" is not created, so only the exporter could make it, and the listing
        // afterwards expects that it did not.
        if (std::string(c.name) == "a missing folder") target = (dirPath / "gone/out.tif").string();
        if (std::string(c.name) == "a folder as the target") fs::create_directory(target);
        if (std::string(c.name) == "a read-only target") ::chmod(target.c_str(), 0444);
        // Taken after the last change of the target's mode, so that the comparison at the end of
        // the loop expects 0444 for the read-only file and 0640 for the others.
        struct stat before {};
        ::stat(target.c_str(), &before);

        ExportSetup s;
        s.bytes = 2;
        // Both count from the same moment, before this case's export. The second strip's render is
        // the last one of this picture, so the later cancel falls after a full strip has been
        // handed on.
        CancelAtRender first(fake, 1), second(fake, 2);
        const int rendersBefore = fake->renders;
        std::unique_ptr<ExportTIFFImage> custom;
        ImageProcessParam p;
        p.colorMode = ImageProcessParam::ColorModeLinear;
        p.crop = fake->GetImageRect();
        ImageRendering rendering(hold_, p);
        rlimit oldLimit{};
        const std::string name = c.name;
        if (name == "cancel in the first strip") s.progress = &first;
        if (name == "cancel in the second strip") s.progress = &second;
        // One strip is 3000 * 1000 * 6 = 18000000 bytes, so a limit of 20000000 lets the first
        // strip through and stops inside the second.
        if (name == "a stream that fails half-way")
            custom.reset(new ShortExport(rendering, FilePathSpec(target), &array_, 20000000));
        if (name == "a scaler that fails") {
            s.bytes = 1;
            s.size = ResizeOptions(ResizeByPercent, 50, 0, 0);
            NearestScalerLog::failProcess = NbErrScalerProcessFailed;
        }
        // Takes away the right to create entries in the folder. It is given back after the export,
        // as the folder must be cleared away at the end of the test.
        if (name == "a folder that cannot be written") ::chmod(dirPath.c_str(), 0555);
        // Writing past the limit raises SIGXFSZ, which ends the process unless it is ignored;
        // ignored, the write fails with an error the exporter can report. Only the soft limit is
        // lowered, because an ordinary process may raise that again up to the hard one. 5000000
        // bytes end inside the first strip.
        if (name == "a file-size limit") {
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &oldLimit);
            rlimit small = oldLimit;
            small.rlim_cur = 5000000;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        const Outcome o = Export(fake, target, s, custom.get());
        // Put back before anything else is written, as the limit holds for every file of the
        // process, the test's own report included.
        if (name == "a file-size limit") ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        // The scaler's log is shared, so a failure left switched on would break the resized
        // exports that come later.
        NearestScalerLog::failProcess = 0;
        ::chmod(dirPath.c_str(), 0755);

        EXPECT_EQ(o.code, c.code);
        if (c.rendersNothing) {
            EXPECT_EQ(fake->renders, rendersBefore);
        }
        // Exactly two renders: the cancel did not strike before the second strip had begun, and
        // nothing was rendered after it.
        if (name == "cancel in the second strip") {
            EXPECT_EQ(fake->renders - rendersBefore, 2);
        }
        // Nothing of the export is left, here or in the temporary folder.
        std::vector<std::string> expected;
        if (existing || name == "a folder as the target") expected = {"out.tif"};
        if (name == "a missing folder") expected = {};
        EXPECT_EQ(list(), expected);
        EXPECT_EQ(tmp.List(), std::vector<std::string>());
        if (existing) {
            const std::vector<uint8_t> now = ReadBytes(target);
            EXPECT_EQ(std::string(now.begin(), now.end()), previous);
            struct stat after {};
            ::stat(target.c_str(), &after);
            // The mode shows what the content cannot: a file removed and written again with the
            // same text would likely have lost its 0640 or 0444.
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
    if (tmpBefore)
        ::setenv("TMPDIR", tmpBeforeText.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    // A successful export replaces an existing file and has the mode of a
    // plain create.
    TempFolder dir;
    const std::string target = dir / "out.tif";
    std::ofstream(target, std::ios::binary) << previous;
    ::chmod(target.c_str(), 0600);
    ExportSetup s;
    ASSERT_EQ(Export(fake, target, s).code, 0);
    struct stat st {};
    ::stat(target.c_str(), &st);
    // 0644 is what a plain create with 0666 gives under a umask of 022. The 0600 of the old file
    // is not carried over, so this check depends on the umask the tests run with.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(BigEndianTiff(ReadBytes(target)).Valid());
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.tif"});
}

TEST_F(ExportTIFFImageTest, AFilePastThirtyTwoBitOffsetsIsRefusedBeforeItIsMade) {
    // 40000 x 20000 at 16 bits is 4.8 GB; nothing is rendered, so the
    // picture needs no pixels.
    auto* fake = new FakeImage(folder_ / "huge.tif", 40000, 20000);
    // MakeImage is left out because it fills in a pattern, and hold_ is therefore set by hand.
    hold_ = ImageRef(fake);
    ExportSetup s;
    s.bytes = 2;
    const Outcome o = Export(fake, folder_ / "huge-out.tif", s);
    // 40000 * 20000 * 6 = 4800000000 is more than the 4294967295 a 32-bit offset can reach. The
    // size is known from the dimensions alone, which is why no render and no file may come before
    // the refusal.
    EXPECT_EQ(o.code, NbErrExportTooLarge);
    EXPECT_EQ(o.operation, "ExportTIFFImage::SaveFile");
    EXPECT_EQ(fake->renders, 0);
    EXPECT_EQ(folder_.List(), std::vector<std::string>());
}

// The real scaler: the pool brings up the TalpScale plug-in and installs the
// kinds' scaler for the exporters. A flat picture stays flat at any size.
TEST_F(ExportTIFFImageTest, ResizedThroughTheScalePlugIn) {
    // Takes away the scaler factory set before, so that the exporters get theirs from the plug-in.
    // The binding is installed before the pool is first asked for, since the pool's start is what
    // makes use of it.
    SetExportScalerFactory(nullptr);
    ScalePlugIn::InstallPoolBinding();
    ImagePool::Instance();
    FakeImage* fake = MakeImage(600, 400);
    // Each channel gets its own value, so mixed-up channels show. In the 8-bit export the high
    // bytes 0x40, 0x80 and 0xC0 are left, and an interpolating scaler has no edges here that could
    // alter them.
    for (size_t i = 0; i < fake->pixels.size(); i += 3) {
        fake->pixels[i] = 0x4000;
        fake->pixels[i + 1] = 0x8000;
        fake->pixels[i + 2] = 0xC000;
    }
    const struct {
        const char* name;
        ExportSizeOptions size;
        uint32_t W, H;
    } cases[] = {
        {"half", ResizeOptions(ResizeByPercent, 50, 0, 0), 300, 200},
        {"larger", ResizeOptions(ResizeToFit, 0, 1500, 1500), 1500, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSetup s;
        s.size = c.size;
        const std::string out = folder_ / "scaled.tif";
        ASSERT_EQ(Export(fake, out, s).code, 0);
        const BigEndianTiff t(ReadBytes(out));
        CheckLayout(t, c.W, c.H, 3, 1, false);
        // The two far corners are where a scaler that reads past the picture's edge would bring in
        // foreign values; the third point lies inside.
        for (auto [x, y] : {std::pair{0u, 0u}, {c.W - 1, c.H - 1}, {c.W / 2, c.H / 3}}) {
            EXPECT_EQ(Sample(t, x, y, 0), 0x40u);
            EXPECT_EQ(Sample(t, x, y, 1), 0x80u);
            EXPECT_EQ(Sample(t, x, y, 2), 0xC0u);
        }
    }
    // The image is let go while the pool still exists, then the pool is deleted, and the binding
    // goes last, so that the next test does not find the plug-in's scaler in place.
    hold_ = ImageRef(nullptr);
    ImagePool::DeleteInstance();
    Image::SetScalePlugInBinding(nullptr, nullptr);
}
