/*
 * Builds in memory the small files that the sweep feeds to the program's readers, each held with a
 * label, a file name and a group. Most bytes come straight from the writer classes. Where a
 * writer, the program or exiftool works on a path instead, the file is made in a temporary folder
 * and read back before the function returns. ProgramFiles runs the program itself in a child
 * process, once for each call of RawFixtures and of FinishedFixtures. Failures reach the caller as
 * a filled failure string beside a shortened list, or as a std::runtime_error from DriverFixtures
 * and RecordFixtures.
 */
#include "SweepFixtures.h"

#include "ChildProcesses.h"

#include "FilterBufferWriter.h"
#include "FinishedTiffWriter.h"
#include "JpegFixture.h"
#include "MakerBlockWriter.h"
#include "TempFolder.h"
#include "ZproWriter.h"
#include "ZyrCameraFile.h"
#include "ZyrOldestSample.h"
#include "ZyrSample.h"

#include "IPTCNAARecord2.h"
#include "Image.h"
#include "ImagePool.h"
#include "ImageWerks.h"

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace sweep {

namespace {

using lumora::ByteOrder;

// A path that cannot be opened gives an empty vector and no error, so callers that must know
// whether the file was made check that before they read it.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The roads default to Image; the IPTC record and the filter files have to name their own, or they
// would be run through the image readers.
SweepFixture Fixture(std::string name, std::string fileName, std::string group, std::vector<uint8_t> bytes,
                     FileRoads roads = FileRoads::Image) {
    SweepFixture f;
    f.name = std::move(name);
    f.fileName = std::move(fileName);
    f.group = std::move(group);
    f.bytes = std::move(bytes);
    f.roads = roads;
    return f;
}

// One IPTC dataset: the marker 0x1C, record 2, dataset 120, a big-endian length of 0, 7 and the
// seven letters of "caption". A change of the text needs the length changed with it.
const std::vector<uint8_t> kCaption = [] {
    std::vector<uint8_t> iptc = {0x1C, 2, 120, 0, 7, 'c', 'a', 'p', 't', 'i', 'o', 'n'};
    // The dataset takes 5 + 7 = 12 bytes; the other 52 are zero padding after it.
    iptc.resize(64, 0);
    return iptc;
}();

// A raw file of the family with every switch of the writer that can go with
// the others: the camera-settings text, IPTC, the tag word, the sensing
// method, row and column offsets, the gain map, the first tone curve.
ZyrSampleOptions Rich(const std::string& model) {
    ZyrSampleOptions o;
    o.model = model;
    o.settingsData = true;
    o.iptc = true;
    o.tagWord = 1;
    o.sensingMethod = true;
    o.rowOffsets = o.columnOffsets = true;
    o.gainMap = true;
    o.toneCurve1 = true;
    return o;
}

// The folder is the one SetUpAsTheProgram hands to the program as LUMORA_SYSTEM_DIR, so fixtures
// and program take their profiles from the same place.
std::string ProfilePath(const std::string& name) {
    return std::string(LUMORA_TEST_SYSTEM_DIR) + "/spool/drivers/color/" + name;
}

} // namespace

// The first entry has to stay a file of family 1: ProgramFiles takes front() as the raw file it
// exports and saves into, and RawFixtures lists the result under that group.
std::vector<SweepFixture> WrittenRawFixtures() {
    std::vector<SweepFixture> out;
    // One file per family and per switch that adds a structure, each with
    // every other switch that can go with it.
    const struct {
        const char* name;
        const char* fileName;
        const char* group;
        const char* model;
        std::function<void(ZyrSampleOptions&)> edit;
    } families[] = {
        {"family 1", "F1.ZYR", "family 1", "ZYNM11", [](ZyrSampleOptions& o) { o.colourCurves = 3601; }},
        {"family 1, little-endian, lossless sensor", "F1L.ZYR", "family 1", "ZYNM11",
         [](ZyrSampleOptions& o) {
             o.order = ByteOrder::Little;
             o.ljpegSensor = true;
             o.colourCurves = 3602;
             o.mainTable = 1;
         }},
        {"family 1, monochrome", "FM.ZYR", "monochrome", "ZYNM11", [](ZyrSampleOptions& o) { o.colour = false; }},
        {"family 2, old format", "F2.ZYR", "family 2", "ZYNM13", [](ZyrSampleOptions& o) { o.version = 0x01000000; }},
        {"family 2, new format", "F2N.ZYR", "family 2", "ZYNM18", [](ZyrSampleOptions&) {}},
        {"family 3, lossless sensor", "F3.ZYR", "family 3", "ZYNM16",
         [](ZyrSampleOptions& o) { o.ljpegSensor = true; }},
        {"version 3", "V3.ZYR", "version 3", "ZYNM16",
         [](ZyrSampleOptions& o) {
             o.version = 0x03000000;
             o.measuredBalance = true;
             o.badColumns = {5, 9};
             o.chromaLayout = 1;
         }},
    };
    // The edit runs after Rich, so a family can overrule a common switch as well as add its own.
    // Order counts within a group: a field already met in an earlier file of the group counts as
    // swept there.
    for (const auto& f : families) {
        ZyrSampleOptions o = Rich(f.model);
        f.edit(o);
        out.push_back(Fixture(f.name, f.fileName, f.group, ZyrSample::Make(o)));
    }

    // A settings block as the camera stores it, so that a changed field is
    // the only thing wrong with it.
    ZyrOldestOptions oldest;
    oldest.sensorWidth = 128;
    oldest.sensorHeight = 96;
    oldest.iptc = true;
    oldest.resolution = true;
    oldest.storedBlock = ZyrOldestSample::StoredBlock(6, 5, {200, 210, 220}, 90, {8, 8, 96, 64}, 1);
    out.push_back(Fixture("oldest models", "O.ZYR", "oldest", ZyrOldestSample::Make(oldest)));

    // Copied once the colour file is complete, so size, IPTC, resolution and stored block carry
    // over and only the three fields below differ.
    ZyrOldestOptions oldestMono = oldest;
    oldestMono.colour = false;
    oldestMono.block = ZyrOldestOptions::Block::Tag1021;
    oldestMono.classicHead = true;
    out.push_back(
        Fixture("oldest models, monochrome, block of its own", "OM.ZYR", "oldest", ZyrOldestSample::Make(oldestMono)));

    ZyrCameraFileOptions camera;
    camera.iptc = kCaption;
    camera.app8 = true;
    camera.settingsData = true;
    camera.tagWord = 1;
    out.push_back(Fixture("camera JPEG", "C.JPG", "camera JPEG", ZyrCameraFile::Make(camera)));

    // Starts from fresh options, not from a copy of the camera JPEG's, so app8 and tagWord keep
    // their defaults here.
    ZyrCameraFileOptions rgb;
    rgb.rgbTiff = true;
    rgb.width = 520;
    rgb.height = 16;
    rgb.iptc = kCaption;
    rgb.settingsData = true;
    out.push_back(Fixture("RGB TIFF", "R.TIF", "RGB TIFF", ZyrCameraFile::Make(rgb)));
    return out;
}

std::vector<SweepFixture> DriverFixtures() {
    std::vector<SweepFixture> out;
    lumora::test::TempFolder folder;
    // Code 2048 stands twice: the second entry differs only in its extension, which is also what
    // adds "plug-in's extension" to its label.
    const struct {
        int32_t code;
        bool mono;
        const char* fileName;
    } files[] = {{1824, false, "N1824.ZYR"}, {1825, false, "N1825.ZYR"},  {1888, false, "N1888.ZYR"},
                 {1889, false, "N1889.ZYR"}, {2048, false, "N2048.ZYR"},  {2049, false, "N2049.ZYR"},
                 {2050, false, "N2050.ZYR"}, {16384, true, "N16384.ZYR"}, {16385, false, "N16385.ZYR"},
                 {2048, false, "P2048.zpx"}};
    for (const auto& f : files) {
        ZproSpec spec;
        spec.modelCode = f.code;
        spec.width = 32;
        spec.height = 24;
        spec.mono = f.mono;
        spec.SetDefaults();
        const std::string path = folder.file(f.fileName);
        // There is no failure string to fill here, and ReadFile would turn a missing file into an
        // empty fixture, so a failed write throws.
        if (!WriteZproFile(path, spec)) throw std::runtime_error("cannot write " + path);
        out.push_back(
            Fixture("newest models, code " + std::to_string(f.code) + (f.mono ? ", monochrome" : "") +
                        (std::string(f.fileName).find(".zpx") != std::string::npos ? ", plug-in's extension" : ""),
                    f.fileName, "newest models", ReadFile(path)));
    }
    return out;
}

namespace {

// The program's own files, made in a child process (opening, exporting and
// saving start threads): the TIFF and JPEG exports of the first raw file,
// and that raw file with settings the program saved into it (turned, cut).
bool ProgramFiles(std::vector<uint8_t>& tiff, std::vector<uint8_t>& jpeg, std::vector<uint8_t>& saved,
                  std::string& failure) {
    lumora::test::TempFolder folder;
    const std::string raw = folder.file("SAVED.ZYR");
    JpegFixture::WriteFile(raw, WrittenRawFixtures().front().bytes);
    bool made = false;
    ChildProcesses child(1, 120, [&](size_t, const ChildOutcome& o) {
        // Starts false and turns true only on a normal exit with status 0; a signal or another
        // status leaves the child's log in failure.
        made = o.end == ChildOutcome::End::Exited && o.code == 0;
        if (!made)
            failure = "the program's own files could not be made (" +
                      std::string(o.end == ChildOutcome::End::Exited ? "status " : "signal ") + std::to_string(o.code) +
                      "):\n" + o.log;
    });
    // Variables the child changes do not come back to this process, so its results travel as files
    // in the folder. Its exit status tells the step that failed: 2 when the raw file did not open,
    // 3 when an export was not made.
    child.Start(0, folder.file("exports.log"), [&] {
        using namespace NimbalCore;
        // Must come before the open: it sets the environment and installs the image kinds. Done in
        // the child, it leaves the parent's environment and image pool alone.
        SetUpAsTheProgram();
        ImageRef image;
        if (ImageWerks().OpenImage(FilePathSpec(raw), image) != 0) ::_exit(2);
        // Exported before the parameters change, so both exports show the picture neither turned
        // nor cut by the settings below.
        if (!ExportAsTheProgram(image, folder.file("EXPORT.TIF"), false) ||
            !ExportAsTheProgram(image, folder.file("EXPORT.JPG"), true))
            ::_exit(3);
        ImageProcessParam params = *image->GetProcessParams();
        params.rotation = 90.0f;
        // Right and bottom are inclusive, so this crop is 41 - 4 + 1 = 38 wide and 31 - 2 + 1 = 30
        // high.
        params.crop = NbRect(4, 2, 41, 31);
        image->SetProcessParams(params);
        // Writes into the raw file itself, which is why the parent reads that same path back as
        // the saved fixture.
        image->WriteProcessParamsToFile();
        // _exit runs no static destructors, so the pool is taken down by hand first.
        ImagePool::DeleteInstance();
        ::_exit(0);
    });
    // The outcome and the three files may be read only after this; on failure the output vectors
    // stay as the caller passed them.
    child.Finish();
    if (!made) return false;
    tiff = ReadFile(folder.file("EXPORT.TIF"));
    jpeg = ReadFile(folder.file("EXPORT.JPG"));
    saved = ReadFile(raw);
    return true;
}

} // namespace

std::vector<SweepFixture> RawFixtures(std::string& failure) {
    std::vector<SweepFixture> out;
    // The file the program saved first: its settings record is then swept
    // as the program writes it, not as the writer leaves it empty.
    std::vector<uint8_t> tiff, jpeg, saved;
    // A failed child does not end the list: the written files still follow, and only a filled
    // failure tells that the saved one is absent.
    if (ProgramFiles(tiff, jpeg, saved, failure))
        out.push_back(Fixture("family 1, settings saved by the program", "SAVED.ZYR", "family 1", saved));
    for (SweepFixture& f : WrittenRawFixtures()) out.push_back(std::move(f));
    return out;
}

std::vector<SweepFixture> FinishedFixtures(std::string& failure) {
    std::vector<SweepFixture> out;
    lumora::test::TempFolder folder;

    std::vector<uint8_t> exportedTiff, exportedJpeg, saved;
    // Without the program's exports the list comes back empty; the later failures return the four
    // fixtures finished by then.
    if (!ProgramFiles(exportedTiff, exportedJpeg, saved, failure)) return out;
    out.push_back(Fixture("the program's TIFF export", "EXPORT.TIF", "TIFF export", exportedTiff));
    out.push_back(Fixture("the program's JPEG export", "EXPORT.JPG", "JPEG export", exportedJpeg));

    // A finished TIFF with a profile, a thumbnail directory and a private
    // directory.
    FinishedTiffSpec tiff;
    tiff.width = 24;
    tiff.height = 16;
    tiff.icc = ReadFile(ProfilePath("ORVEX_sRGB.icm"));
    tiff.withPrivate = true;
    out.push_back(Fixture("finished TIFF", "FINISHED.TIF", "finished TIFF", FinishedTiffWriter::Build(tiff)));

    // A JPEG with the maker's blocks: processing data, the extended range's
    // description, a preview in data segments and a large thumbnail.
    MakerBlockSpec maker;
    // The declared sizes must match the pictures beside them: 32 by 16 for the preview, 16 by 8
    // for the large thumbnail.
    maker.previewWidth = 32;
    maker.previewHeight = 16;
    maker.preview = MakerBlockWriter::PreviewPattern(32, 16, 3);
    maker.largeThumbnail = JpegFixture::Encode(JpegFixture::Pattern(16, 8, 3, 4), 80);
    maker.largeWidth = 16;
    maker.largeHeight = 8;
    out.push_back(
        Fixture("JPEG with the maker's blocks", "MAKER.JPG", "maker blocks",
                MakerBlockWriter::Insert(JpegFixture::Encode(JpegFixture::Pattern(48, 32, 3, 5), 85), maker)));

    // A camera's JPEG as other programs leave it: Exif with GPS and a
    // thumbnail, IPTC, an ICC profile and XMP, written by exiftool.
    // Set-up installs exiftool: without it the sweep would pass having
    // left these structures out.
    if (!JpegFixture::HaveTool("exiftool")) {
        failure = "exiftool is missing: no camera JPEG with Exif, GPS, IPTC, ICC and XMP";
        return out;
    }
    const std::string jpeg = folder.file("CAMERA.JPG"), thumb = folder.file("thumb.jpg");
    JpegFixture::WriteFile(jpeg, JpegFixture::Encode(JpegFixture::Pattern(48, 32, 3, 6), 85));
    JpegFixture::WriteFile(thumb, JpegFixture::Encode(JpegFixture::Pattern(16, 12, 3, 7), 75));
    // In exiftool's syntax "<=" loads a tag's value from a file, and the quotes keep the shell
    // from taking it as a redirection. The "#" writes the orientation as a bare number.
    if (!JpegFixture::Run("exiftool -q -overwrite_original -Make=Orvex -Model=ZYNM11 -Orientation#=1 "
                          "'-DateTimeOriginal=2024:05:06 07:08:09' -GPSLatitude=59.9 -GPSLatitudeRef=N "
                          "-GPSLongitude=10.7 -GPSLongitudeRef=E -IPTC:Keywords=alpha -IPTC:City=Oslo "
                          "-XMP:Title=Sea '-ThumbnailImage<=" +
                          thumb + "' '-ICC_Profile<=" + ProfilePath("ORVEX_sRGB.icm") + "' " + jpeg)) {
        failure = "exiftool could not write the camera JPEG";
        return out;
    }
    out.push_back(Fixture("camera JPEG from another program", "CAMERA.JPG", "finished JPEG", ReadFile(jpeg)));
    return out;
}

std::vector<SweepFixture> RecordFixtures() {
    std::vector<SweepFixture> out;
    lumora::test::TempFolder folder;
    NimbalCore::IPTCNAARecord2 record;
    record.Reset();
    // Dataset 25 comes twice on purpose of the format: IPTC keywords repeat, one dataset for each
    // word, so the file holds a repeated dataset.
    const struct {
        uint8_t dataset;
        std::string text;
    } fields[] = {{120, "A caption"}, {25, "alpha"}, {25, "beta"}, {90, "Oslo"}, {116, "Someone"}};
    for (const auto& f : fields) {
        int index = 0;
        // AddDataset takes an index, not the dataset's number, hence the lookup; a number it does
        // not find is left out of the record without an error.
        if (NimbalCore::IPTCNAARecord2::FindDatasetIndex(f.dataset, &index))
            record.AddDataset(index, reinterpret_cast<const uint8_t*>(f.text.data()), uint32_t(f.text.size()));
    }
    const std::string ipt = folder.file("RECORD.ipt");
    if (!record.WriteToFile(NimbalCore::FilePathSpec(ipt))) throw std::runtime_error("cannot write " + ipt);
    out.push_back(Fixture("IPTC record file", "RECORD.ipt", "IPTC record file", ReadFile(ipt), FileRoads::IptcRecords));

    filtertool::FilterSpec sharpening;
    // The text is made from the spec's own levels, variants and taps, so set those before this
    // line if they are ever changed.
    sharpening.text = filtertool::SharpeningText(sharpening.levels, sharpening.variants, sharpening.taps);
    out.push_back(Fixture("sharpening filter file", "SHARP.flt", "filter file",
                          filtertool::WriteFilterBuffer(sharpening), FileRoads::FilterFile));
    // Keeps the text and sizes of the first filter; only the byte order and the second table's
    // flag differ.
    filtertool::FilterSpec big = sharpening;
    big.bigEndian = true;
    big.secondFlag = 0;
    out.push_back(Fixture("sharpening filter file, big-endian, no second table", "SHARPBIG.flt", "filter file",
                          filtertool::WriteFilterBuffer(big), FileRoads::FilterFile));
    return out;
}

} // namespace sweep
