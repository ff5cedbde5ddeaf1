// What a JPEG export carries, read back by exiftool and djpeg: Exif, GPS and
// IPTC from a finished TIFF source with the copyright merge, the
// Interoperability directory, the Photoshop resolution and quality, the
// working-space profile in its chunks, both thumbnails; and exiftool's
// validation of the layout, also with odd and 64 KiB IPTC records.
#include "ColorEngine.h"
#include "ColorProfile.h"
#include "ExportTIFFImage.h"
#include "FinishedTIFFImage.h"
#include "IPTCNAARecord2.h"
#include "JpegExportSupport.h"
#include "StaticProfileTable.h"

#include <lcms2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace NimbalCore;
using namespace jpegtest;
using exporttest::Exiftool;
using exporttest::ExiftoolField;
using exporttest::HaveTool;
using exporttest::ReadBytes;
using exporttest::RunCommand;

namespace {

// Fixture for exports that are read back with outside tools. MakeSource writes a TIFF for a test
// to attach metadata to, ExportImageAs runs one export and gives its error code, and
// UnexpectedWarnings turns exiftool's verdict on the result into a list that should be empty. The
// base class supplies the temporary folder and the image helpers. The colour engine and the
// profile table are static state shared by the tests of one process, so TearDown clears them after
// each test.
class ExportJPEGMetadataTest : public JpegExportTest {
protected:
    // The base SetUp runs before the skip because googletest calls TearDown for a skipped test
    // too, and the base TearDown must find its state set up.
    void SetUp() override {
        JpegExportTest::SetUp();
        if (!HaveTool("exiftool") || !HaveTool("djpeg")) GTEST_SKIP() << "exiftool or djpeg missing";
    }
    void TearDown() override {
        // The engine may hold a profile that a test added, such as "Test Large RGB". Without this
        // call a later test in the same process could still find it by name.
        ColorEngine::DeleteInstance();
        StaticProfileTable::Clear();
        ::unsetenv("LUMORA_SYSTEM_DIR");
        JpegExportTest::TearDown();
    }

    // Returns 0 on success, or the code of a YlmErrp thrown by SaveFile; other exceptions pass
    // through and fail the test. The parameters are taken by value, so filling in the crop below
    // does not change the caller's copy.
    int ExportImageAs(const ImageRef& image, const std::string& target, ImageProcessParam p, int quality = 0,
                      bool embed = true) {
        // A null crop means the whole image. Tests that leave the crop unset therefore get an
        // output of the image's own size, such as 96 x 64 for MakeSource.
        if (p.crop.IsNull()) p.crop = image->GetImageRect();
        ImageRendering rendering(image, p);
        ExportJPEGImage e(rendering, FilePathSpec(target), &array_);
        e.SetEmbedProfile(embed);
        e.SetQualityCode(quality);
        ExportSizeOptions size;
        // Only the resolution differs from the default options. Resizing stays off, so the pixel
        // size is kept, and the tests look for this 300 in both the Exif and the Photoshop data.
        size.resolution = 300;
        e.SetSizeOptions(size);
        try {
            e.SaveFile();
        } catch (const YlmErrp& err) {
            return err.GetCode();
        }
        return 0;
    }

    // A plain 8-bit RGB TIFF of ours to hang metadata on.
    std::string MakeSource(const std::string& name) {
        // The reference made on the next line holds the image. The raw pointer is kept only to
        // reach the members of the fake that the reference does not offer.
        auto* fake = new coretest::FakeImage(folder_ / (name + ".pattern"), 96, 64);
        ImageRef image(fake);
        fake->FillPattern();
        // The colour mode in this list makes the picture a three-component one. With only linear
        // and grayscale it would count as one-component, as a case of the profile test below
        // shows.
        fake->colorModes = {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale};
        ImageProcessParam p;
        p.colorMode = ImageProcessParam::ColorModeLinear;
        p.crop = fake->GetImageRect();
        ImageRendering rendering(image, p);
        const std::string path = folder_ / name;
        // The TIFF has to be complete on disk when this method returns, because the callers let
        // exiftool rewrite it in place before opening it.
        ExportTIFFImage e(rendering, FilePathSpec(path), &array_);
        e.SaveFile();
        return path;
    }

    // exiftool's warnings less those the layout gives by design.
    std::vector<std::string> UnexpectedWarnings(const std::string& path) {
        // With -a exiftool also prints repeated tags, so a second warning is not hidden behind the
        // first one of the same name.
        const std::string out = Exiftool("-validate -warning -a -s '" + path + "'");
        std::vector<std::string> bad;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            // A line is accepted when it is empty or contains one of the allowed texts anywhere.
            // The summary line passes through the word "Validate" whatever it reports, so the
            // single warning lines decide the result.
            bool ok = line.empty();
            for (const char* allowed : {"Validate", "Unknown APP5 'ZELT1' segment", "Unknown APP4 'LMBigTN' segment",
                                        "Non-standard IFD0 tag 0x827d", "Non-standard IFD0 tag 0x9211"})
                ok = ok || line.find(allowed) != std::string::npos;
            if (!ok) bad.push_back(line);
        }
        // The lines themselves are returned rather than a count, so that a failed comparison with
        // an empty vector prints the offending warnings.
        return bad;
    }
};

// An sRGB-like profile padded with a private tag to exactly the given size.
std::vector<uint8_t> ProfileOfSize(const char* description, uint32_t wanted) {
    // Works by trial: build the profile, measure it, correct the padding by the difference and
    // build again. After eight rounds without an exact hit the result is empty, which the caller's
    // check of the size catches.
    std::vector<uint8_t> bytes;
    int64_t pad = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Each round starts from a fresh profile, so the padding tag of the round before does not
        // add to the measured size.
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", description);
        cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
        if (pad > 0) {
            // The bytes go out of scope before the profile is saved. That works because lcms2
            // keeps its own copy of a raw tag, as it does of the description freed above.
            std::vector<uint8_t> raw(size_t(pad), 0x5A);
            cmsWriteRawTag(p, cmsTagSignature(0x7A7A7A7A), raw.data(), cmsUInt32Number(raw.size()));
        }
        cmsUInt32Number size = 0;
        // Called with a null buffer, lcms2 only reports the size needed; the second call below
        // then fills a buffer of that size.
        cmsSaveProfileToMem(p, nullptr, &size);
        bytes.assign(size, 0);
        cmsSaveProfileToMem(p, bytes.data(), &size);
        cmsCloseProfile(p);
        if (size == wanted) return bytes;
        // The first padding also brings a new entry of 12 bytes into the tag table, so it is taken
        // off once. If the bare profile had 3,000 bytes, 70,000 wanted would give a padding of
        // 70,000 - 3,000 - 12 = 66,988. Later rounds only correct what alignment leaves over.
        pad += int64_t(wanted) - int64_t(size) - (pad == 0 ? 12 : 0);
    }
    return {};
}

} // namespace

TEST_F(ExportJPEGMetadataTest, ExifGPSAndIPTCRoundTripThroughAFinishedTIFF) {
    // A.WAV, its sound, carries its name.
    const std::string source = MakeSource("A.tif");
    Exiftool("-q -overwrite_original -Make=Orvex -Model=X200 -ExposureTime=1/125 -FNumber=8 -ExposureIndex=400 "
             "-ISO= -CreateDate= '-DateTimeOriginal=2023:07:01 10:20:30' '-Copyright=(c) Someone' "
             "-GPSLatitude=59.9 -GPSLatitudeRef=N -GPSLongitude=10.75 -GPSLongitudeRef=E -GPSAltitude=12.5 "
             "-GPSAltitudeRef=0 -GPSTimeStamp=10:20:30 -GPSDateStamp=2023:07:01 "
             "-IPTC:ObjectName=Harbour -IPTC:Keywords=alpha -IPTC:Keywords=beta "
             "-IPTC:City=Bergen '" +
             source + "'");
    auto* finished = new FinishedTIFFImage(FilePathSpec(source));
    ImageRef image(finished);
    // Opening follows the exiftool call because the metadata has to be in the file by the time it
    // is read.
    ASSERT_EQ(finished->Open(), 0);
    // This test creates no such sound file. Only the bare name is expected in the export, without
    // the folder.
    finished->AddSound(FilePathSpec(folder_ / "A.WAV"));
    const std::string out = folder_ / "out.jpg";
    ImageProcessParam p;
    p.colorMode = ImageProcessParam::ColorModeLinear;
    ASSERT_EQ(ExportImageAs(image, out, p, 2), 0);

    // The -n switch gives plain numbers, so 1/125 s reads 0.008 and the latitude 59.9. The -G0
    // switch puts the group before the tag, which keeps the Exif and Photoshop values of
    // XResolution apart in the lookups below.
    const std::string read = Exiftool("-s -s -n -a -G0 '" + out + "'");
    // Some values differ from what was written to the source: the model gains the maker's name,
    // and quality code 2 appears as Photoshop quality 6. Compression 6 is the TIFF code for
    // old-style JPEG and belongs to the thumbnail.
    const struct {
        const char* tag;
        const char* value;
    } expected[] = {
        {"[EXIF] Make", "Orvex"},
        {"[EXIF] Model", "Orvex X200"},
        {"[EXIF] ExposureTime", "0.008"},
        {"[EXIF] FNumber", "8"},
        {"[EXIF] ISO", "400"},
        {"[EXIF] DateTimeOriginal", "2023:07:01 10:20:30"},
        {"[EXIF] CreateDate", "2023:07:01 10:20:30"},
        {"[EXIF] Copyright", "(c) Someone"},
        {"[EXIF] GPSLatitude", "59.9"},
        {"[EXIF] GPSLongitude", "10.75"},
        {"[EXIF] GPSAltitude", "12.5"},
        {"[EXIF] RelatedSoundFile", "A.WAV"},
        {"[EXIF] Software", "ORVEX PROFESSIONAL ZYN Lumora 4.3.0.8 W"},
        {"[EXIF] InteropIndex", "R98"},
        {"[EXIF] InteropVersion", "0100"},
        {"[EXIF] Orientation", "1"},
        {"[EXIF] XResolution", "300"},
        {"[EXIF] ExifImageWidth", "96"},
        {"[EXIF] Compression", "6"},
        {"[IPTC] ObjectName", "Harbour"},
        {"[IPTC] Keywords", "alpha, beta"},
        {"[IPTC] City", "Bergen"},
        {"[IPTC] CopyrightNotice", "(c) Someone"},
        {"[Photoshop] XResolution", "300"},
        {"[Photoshop] YResolution", "300"},
        {"[Photoshop] PhotoshopQuality", "6"},
    };
    for (const auto& e : expected) EXPECT_EQ(ExiftoolField(read, e.tag), e.value) << e.tag << "\n" << read;
    EXPECT_EQ(UnexpectedWarnings(out), std::vector<std::string>());

    // Both thumbnails decode: the small one at most 160 x 120 in colour, the
    // preview at the size its header gives.
    const std::string small = folder_ / "small.jpg", ppm = folder_ / "small.ppm";
    RunCommand("exiftool -b -ThumbnailImage '" + out + "' > '" + small + "'");
    // Starts at a value that is not success, so the check below cannot pass unless RunCommand has
    // stored a status.
    int status = -1;
    // The picture goes to a file and the error output is merged into the returned text. Even a
    // warning that leaves the exit status at 0 then makes the text non-empty and fails the test.
    const std::string decoded = RunCommand("djpeg -outfile '" + ppm + "' '" + small + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decoded, "");
    const std::vector<uint8_t> ppmBytes = ReadBytes(ppm);
    // Twenty bytes are enough for the header, since "P6", "96 64" and "255" with their line ends
    // take 13. The minimum keeps the range inside a shorter file, where the fields stay empty or
    // zero and the checks fail.
    std::istringstream head(std::string(ppmBytes.begin(), ppmBytes.begin() + std::min<int64_t>(20, ppmBytes.size())));
    std::string magic;
    int tw = 0, th = 0;
    head >> magic >> tw >> th;
    EXPECT_EQ(magic, "P6"); // three components
    EXPECT_EQ(tw, 96);      // a source smaller than 160 x 120 keeps its size
    EXPECT_EQ(th, 64);
    int pw = 0, ph = 0;
    // The width and height come from the preview segment's own header, not from the JPEG stream
    // inside it. They are compared with djpeg's result below.
    const std::vector<uint8_t> preview = PreviewStream(ReadBytes(out), &pw, &ph);
    const std::string previewFile = folder_ / "preview.jpg", previewPixels = folder_ / "preview.ppm";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // djpeg opens the file.
    std::ofstream(previewFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(preview.data()), std::streamsize(preview.size()));
    EXPECT_EQ(RunCommand("djpeg -outfile '" + previewPixels + "' '" + previewFile + "' 2>&1", &status), "");
    EXPECT_EQ(status, 0);
    const std::vector<uint8_t> pixels = ReadBytes(previewPixels);
    // Builds the start of the file djpeg must have written if the segment header tells the truth,
    // for example "P6", a line end, "96 64" and a line end.
    const std::string header = "P6\n" + std::to_string(pw) + " " + std::to_string(ph) + "\n";
    EXPECT_EQ(std::string(pixels.begin(), pixels.begin() + int64_t(header.size())), header);
    EXPECT_EQ(pw, 96);
}

TEST_F(ExportJPEGMetadataTest, IPTCCopyrightWithoutExifBecomesTheFileCopyright) {
    const std::string source = MakeSource("source.tif");
    Exiftool("-q -overwrite_original '-IPTC:CopyrightNotice=(c) From IPTC' '" + source + "'");
    auto* finished = new FinishedTIFFImage(FilePathSpec(source));
    ImageRef image(finished);
    ASSERT_EQ(finished->Open(), 0);
    const std::string out = folder_ / "out.jpg";
    ImageProcessParam p;
    p.colorMode = ImageProcessParam::ColorModeLinear;
    ASSERT_EQ(ExportImageAs(image, out, p), 0);
    const std::string read = Exiftool("-s -s -n -a -G0 '" + out + "'");
    EXPECT_EQ(ExiftoolField(read, "[EXIF] Copyright"), "(c) From IPTC") << read;
    EXPECT_EQ(ExiftoolField(read, "[IPTC] CopyrightNotice"), "(c) From IPTC") << read;
    // The source has no position, so the export must not make one up. The text is what
    // ExiftoolField gives for a tag that the output lacks.
    EXPECT_EQ(ExiftoolField(read, "[EXIF] GPSLatitude"), "<missing>");
}

TEST_F(ExportJPEGMetadataTest, OddAndLargeIPTCRecordsValidate) {
    const std::string caption = "the last dataset, whole to its final byte";
    int keywords = 0, captionIndex = 0;
    // AddDataset takes a position in the class's own table, not the IPTC dataset number. Numbers
    // 25, the keywords, and 120, the caption, are therefore translated first.
    ASSERT_TRUE(IPTCNAARecord2::FindDatasetIndex(25, &keywords));
    ASSERT_TRUE(IPTCNAARecord2::FindDatasetIndex(120, &captionIndex));
    // A file of 4906 bytes: capacity 4907.
    std::vector<uint8_t> file = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
    // Each round adds 69 bytes: the marker 0x1C, record 2, dataset 25, a two-byte length of 64,
    // and 64 letters. With the 7 bytes of the version dataset this makes 7 + 71 * 69 = 4906.
    for (int i = 0; i < 71; ++i) {
        for (int b : {0x1C, 0x02, 25, 0x00, 64}) file.push_back(uint8_t(b));
        file.insert(file.end(), 64, 'w');
    }
    const std::string ipt = folder_ / "odd.ipt";
    std::ofstream(ipt, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    IPTCNAARecord2 odd;
    ASSERT_TRUE(odd.ReadFromFile(FilePathSpec(ipt)));
    // Keywords past 32 KiB: the buffer has doubled to 65,536 bytes.
    IPTCNAARecord2 large;
    large.Reset();
    const std::string word(64, 'k');
    // Every pass adds 5 + 64 = 69 bytes. An add that fails ends the test through the assertion, so
    // the loop cannot run on without growing.
    while (large.GetLength() < 40000)
        ASSERT_TRUE(large.AddDataset(keywords, reinterpret_cast<const uint8_t*>(word.data()), uint32_t(word.size())));
    // The caption goes in last on purpose. If the export cut the record short, this is the dataset
    // that would be damaged, and comparing its full text below shows it.
    ASSERT_TRUE(
        large.AddDataset(captionIndex, reinterpret_cast<const uint8_t*>(caption.data()), uint32_t(caption.size())));
    const struct {
        const char* name;
        IPTCNAARecord2* record;
    } cases[] = {{"odd capacity", &odd}, {"capacity of 64 KiB", &large}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetImage* fake = MakeImage(120, 80);
        fake->serialNumber_ = "SN-0042";
        fake->imageNumber_ = 77;
        // The text names the same size as the image, 120 x 80, so the export has no reason to
        // change the numbers in it.
        fake->cameraSettingsBlock_ = "Lens: 80mm\nWidth: 120\nHeight: 80\n";
        ASSERT_TRUE(fake->SetIPTCRecord(*c.record));
        const std::string out = folder_ / "out.jpg";
        // The default setup stands for quality code 0 and a resolution of 100, read back below as
        // Photoshop quality 10 and XResolution 100.
        ASSERT_EQ(Export(fake, out, JpegSetup()).code, 0);
        EXPECT_EQ(UnexpectedWarnings(out), std::vector<std::string>());
        const std::string read = Exiftool("-s -s -n -a -G0 '" + out + "'");
        EXPECT_EQ(ExiftoolField(read, "[Photoshop] PhotoshopQuality"), "10") << read;
        EXPECT_EQ(ExiftoolField(read, "[Photoshop] XResolution"), "100") << read;
        // The odd record holds keywords only, so there is no caption to compare in that case.
        if (c.record == &large) {
            EXPECT_EQ(ExiftoolField(read, "[IPTC] Caption-Abstract"), caption) << read;
        }
        EXPECT_EQ(ExiftoolField(read, "[EXIF] Model2"), "SN-0042") << read; // exiftool's name of 33405 in IFD0
    }
}

TEST_F(ExportJPEGMetadataTest, TheWorkingSpaceProfileIsEmbeddedInItsChunks) {
    ::setenv("LUMORA_SYSTEM_DIR", LUMORA_TEST_SYSTEM_DIR, 1);
    // The system folder is set before the engine is first asked for. TearDown deletes this
    // instance and unsets the variable again.
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    ASSERT_NE(engine, nullptr);
    // A working space is chosen by the description inside the profile, not by its file name, so
    // the description is looked up here.
    const std::string zynRGB = StaticProfileTable::Description("ZynRGB.icm");
    // An empty name is a case of its own below and expects no profile. Without this check a failed
    // lookup would turn the ZynRGB case into that one.
    ASSERT_FALSE(zynRGB.empty());
    // At 32,000 bytes to a chunk, 70,000 bytes need three: two full ones and one of 6,000.
    const std::vector<uint8_t> big = ProfileOfSize("Test Large RGB", 70000);
    ASSERT_EQ(big.size(), 70000u);
    ASSERT_TRUE(engine->AddProfile(YlmRefPtr<ColorSpaceDesc>(new ColorProfile(big.data(), uint32_t(big.size())))));
    const std::vector<uint8_t> zynBytes = ReadBytes(std::string(LUMORA_TEST_COLOR_FOLDER) + "/ZynRGB.icm");
    // Only the first two cases expect a profile. Each of the others changes one condition: the
    // switch, the rendering's mode, the picture's components, or the name. In those the export
    // must still succeed, just without chunks.
    const struct {
        const char* name;
        P::ImageColorMode colorMode;
        std::vector<P::ImageColorMode> modes;
        std::string workingSpace;
        bool embed;
        const std::vector<uint8_t>* profile; // expected in the file, or null
        size_t chunks;
    } cases[] = {
        {"ZynRGB",
         P::ColorModeColor,
         {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         zynRGB,
         true,
         &zynBytes,
         1},
        {"a profile of 70,000 bytes",
         P::ColorModeColor,
         {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         "Test Large RGB",
         true,
         &big,
         3},
        {"embedding off",
         P::ColorModeColor,
         {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         zynRGB,
         false,
         nullptr,
         0},
        {"a grayscale rendering",
         P::ColorModeGrayscale,
         {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         zynRGB,
         true,
         nullptr,
         0},
        {"a one-component picture",
         P::ColorModeLinear,
         {P::ColorModeLinear, P::ColorModeGrayscale},
         zynRGB,
         true,
         nullptr,
         0},
        {"no working space",
         P::ColorModeColor,
         {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         "",
         true,
         nullptr,
         0},
        {"a name the engine does not know",
         P::ColorModeColor,
         {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         "Nobody's RGB",
         true,
         nullptr,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetImage* fake = MakeImage(64, 48);
        fake->colorModes = c.modes;
        ImageProcessParam p;
        p.colorMode = c.colorMode;
        p.workingSpaceName = c.workingSpace;
        const std::string out = folder_ / "out.jpg";
        // The reference hold_ is passed because ExportImageAs takes an ImageRef; the raw pointer
        // only served to set the colour modes.
        ASSERT_EQ(ExportImageAs(hold_, out, p, 0, c.embed), 0);
        const std::vector<uint8_t> file = ReadBytes(out);
        std::vector<Segment> app2;
        for (const Segment& s : WalkMarkers(file))
            if (s.marker == 0xE2) app2.push_back(s);
        // Must be an assertion that ends the test. With the count confirmed, a case without a
        // profile does not enter the loop below, which reads through the profile pointer.
        ASSERT_EQ(app2.size(), c.chunks);
        for (size_t k = 0; k < app2.size(); ++k) {
            // From the start of the marker, 2 bytes of marker, 2 of length and 12 of "ICC_PROFILE"
            // with its zero come first. The chunk's number, counted from 1, is therefore at 16 and
            // the total at 17.
            EXPECT_EQ(file[app2[k].at + 16], k + 1);
            EXPECT_EQ(file[app2[k].at + 17], c.chunks);
            // The length field counts itself, the 12-byte name and the two number bytes, 16 in
            // all. The last chunk of the large profile gives 70,000 - 64,000 + 16 = 6,016.
            EXPECT_EQ(app2[k].length, (k + 1 < c.chunks ? 32000u : uint32_t(c.profile->size() - 32000 * k)) + 16);
        }
        if (!c.profile) continue;
        // The chunks come after the Photoshop block and before the preview.
        const std::vector<Segment> all = WalkMarkers(file);
        // Both lookups are asserted because the comparisons after them read through the returned
        // pointers.
        ASSERT_NE(Find(all, 0xED), nullptr);
        ASSERT_NE(Find(all, 0xE4), nullptr);
        EXPECT_GT(app2.front().at, Find(all, 0xED)->at);
        EXPECT_LT(app2.back().at, Find(all, 0xE4)->at);
        const std::string icc = folder_ / "extracted.icc";
        // Here exiftool joins the chunks itself, so the comparison also shows that another reader
        // accepts their numbering and order.
        RunCommand("exiftool -b -ICC_Profile '" + out + "' > '" + icc + "'");
        EXPECT_EQ(ReadBytes(icc), *c.profile);
        EXPECT_EQ(UnexpectedWarnings(out), std::vector<std::string>());
    }
}

TEST_F(ExportJPEGMetadataTest, CoreclientExportsThroughTheExporterOfTheImagesKind) {
    const std::string source = MakeSource("source.tif");
    const std::string bin = std::getenv("LUMORA_PROGRAM_DIR");
    const std::string coreclient = bin + "/coreclient";
    const std::string raw = folder_ / "raw.zyr";
    int status = -1;
    RunCommand("'" + bin + "/zprowrite' '" + raw + "' --model 2048 --size 48x32", &status);
    ASSERT_EQ(status, 0);
    // A finished TIFF and a raw file of the newest models: each kind answers
    // the preset of quality code 2, T3 at 50, as cjpeg would scale it.
    const struct {
        std::string source;
        // The two sources differ in width, so a result made from the wrong picture would be
        // noticed.
        int width;
    } cases[] = {{source, 96}, {raw, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string out = folder_ / "out.jpg";
        // The error output is merged in and the whole text compared, so any message besides the
        // JSON line fails the case.
        EXPECT_EQ(RunCommand("'" + coreclient + "' export '" + c.source + "' '" + out +
                                 "' --jpeg --quality 2 --units cm --resolution 100 2>&1",
                             &status),
                  "{\"code\": 0}\n");
        EXPECT_EQ(status, 0);
        const Decoded d = Decode(ReadBytes(out));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.luma[0], 3);
        // The largest value that an 8-bit quantisation entry can hold, so the scaling has reached
        // its upper limit here.
        EXPECT_EQ(d.luma[63], 255);
        ASSERT_TRUE(d.hasChroma);
        EXPECT_EQ(d.chroma[0], 17);
        const std::string read = Exiftool("-s -s -n -a -G0 '" + out + "'");
        EXPECT_EQ(ExiftoolField(read, "[Photoshop] PhotoshopQuality"), "6") << read;
        // Centimetres have a different code in each place: 2 as Photoshop's display unit, but 3 as
        // the Exif resolution unit.
        EXPECT_EQ(ExiftoolField(read, "[Photoshop] DisplayedUnitsX"), "2") << read;
        EXPECT_EQ(ExiftoolField(read, "[EXIF] ResolutionUnit"), "3") << read;
        EXPECT_EQ(UnexpectedWarnings(out), std::vector<std::string>());
    }
    // Options of the TIFF export only, or a code out of range, are refused.
    for (const char* options : {"--jpeg --quality 3", "--jpeg --depth 16", "--tiff --quality 1"}) {
        RunCommand("'" + coreclient + "' export '" + source + "' '" + (folder_ / "refused.jpg") + "' " + options +
                       " 2>&1",
                   &status);
        // The status is the raw wait status, so the exit code has to be taken out of it. The
        // comparisons with 0 elsewhere need no such step, as a wait status of 0 already means a
        // normal exit with code 0.
        EXPECT_EQ(WEXITSTATUS(status), 2) << options;
    }
}

TEST_F(ExportJPEGMetadataTest, TheCamerasFurtherSettingsDataStaysOutOfTheExifBlock) {
    // Tag 1026 of the source's private directory, which a TIFF export
    // carries into its Exif directory, is left out of a JPEG's; the
    // Software text is the exporter's own, as in a TIFF.
    const struct {
        const char* name;
        // The two sources cover both ways a TIFF entry stores its data. Three bytes fit into the
        // entry's own four-byte value field, while ten lie elsewhere and the field holds their
        // offset.
        std::vector<uint8_t> source;
    } cases[] = {
        {"three bytes in the value word", exporttest::TiffWithFurtherSettings(7, 3, {'X', 'Y', 'Z'})},
        {"ten bytes after the directories",
         exporttest::TiffWithFurtherSettings(7, 10, {'s', 'e', 't', 't', 'i', 'n', 'g', 's', '=', '1'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exporttest::WriteBytes(folder_ / "source.tif", c.source);
        PresetImage* fake = MakeImage(64, 48);
        const std::string out = folder_ / "out.jpg";
        ASSERT_EQ(Export(fake, out, JpegSetup()).code, 0);
        const BigEndianTiff t = ExifBlock(ReadBytes(out));
        ASSERT_TRUE(t.Valid());
        // The first directory directly follows the 8-byte TIFF header.
        const TiffDirectory ifd0 = t.Directory(8);
        // Entry 34665 points to the Exif directory, and its value word is the offset used on the
        // next line. Without the entry, at() would throw instead of giving a readable failure.
        ASSERT_TRUE(ifd0.fields.count(34665));
        const TiffDirectory exif = t.Directory(ifd0.fields.at(34665).word);
        EXPECT_TRUE(exif.fields.count(36864)); // the export's own entries are there
        EXPECT_EQ(exif.fields.count(1026), 0u);
        // The -u switch makes exiftool list tags it has no name for, shown by their hexadecimal
        // number. Without it a leaked tag 1026, which is 0x0402, would not appear, and the search
        // below would prove nothing.
        const std::string read = Exiftool("-u -s -s -n -a -G1 '" + out + "'");
        EXPECT_EQ(ExiftoolField(read, "[IFD0] Software"), "ORVEX PROFESSIONAL ZYN Lumora 4.3.0.8 W") << read;
        // Searches the whole output, so the tag is also caught if it ends up in some directory
        // other than Exif.
        EXPECT_EQ(read.find("0x0402"), std::string::npos) << read;
        EXPECT_EQ(UnexpectedWarnings(out), std::vector<std::string>());
    }
}
