// The contact sheet's batch saves headless: the names of the copies, the
// order of the questions and of the progress window, replacing without ever
// destroying what the batch reads, stopping and failing without partial
// files, and the copies as they are with their sound files. Rendered files
// come from the real TIFF and JPEG exporters and are read back by tiffinfo,
// exiftool and djpeg.
#include "SheetBatchSaver.h"

#include "BatchSaveNames.h"
#include "ColorEngine.h"
#include "FakeShell.h"
#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "ProfileItemManager.h"
#include "SaveSelectedPresenter.h"
#include "SaveFakes.h"
#include "ShellCommand.h"
#include "SheetSlide.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"
#include "ScratchMount.h"
#include "TempFolder.h"
#include "UnansweredPipe.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace NimbalCore;
using sendtest::FakeSendUI;
using savetest::BatchImage;
using savetest::BatchKinds;
using savetest::BatchSlide;
using lumora::test::HaveTool;
using lumora::test::RunCommand;

// A file that cannot be opened reads as an empty string, so a comparison with known old bytes also
// notices when the file has gone.
std::string BatchBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whatever the file held is replaced. The temporary stream is closed at the end of the statement,
// so the bytes are on file before the next line runs.
void BatchWrite(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives each test a temporary folder with sources in "photos" and targets in "out", and fakes that
// play the user. A test adds images, scripts the answers, calls Run and then reads the fakes'
// records, the output folder and the result.
class SheetBatchSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.path() / "photos");
        fs::create_directories(folder_.path() / "out");
        // These are the plain starting values: 8 bits, no embedded profile, and an output mode
        // that does not bring up the linear question. A test that needs another value sets it
        // through a ProfileItemManager of its own, since all of them see the same settings.
        ProfileItemManager pm;
        pm.SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 1);
        pm.SetInt(PI_TIFF_16_BIT, 0);
        pm.SetInt(PI_EMBED_PROFILE_TIFF, 0);
        pm.SetInt(PI_EMBED_PROFILE_JPEG, 0);
        choice.folder = Out();
        choice.documentTitle = "photos";
    }

    std::string Out() const { return (folder_.path() / "out").string(); }
    std::string OutFile(const std::string& name) const { return (folder_.path() / "out" / name).string(); }
    std::string Source(const std::string& name) const { return (folder_.path() / "photos" / name).string(); }
    // The slide is owned by slides, and entries gets its rendering, so a test that starts over has
    // to clear both. The returned reference stays good while more are added, because the vector
    // moves only the pointers and not the slides.
    BatchSlide& Add(const std::string& name, const std::string& bytes = "source bytes") {
        BatchWrite(Source(name), bytes);
        slides.push_back(std::make_unique<BatchSlide>(Source(name)));
        entries.push_back(slides.back()->rendering);
        return *slides.back();
    }
    // Every file of the output folder, hidden ones too.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        // Temporary files with a leading dot are listed as well, so an exact comparison of names
        // also proves that no partial file was left.
        for (const auto& e : fs::directory_iterator(folder_.path() / "out"))
            names.push_back(e.path().filename().string());
        // The directory iterator gives no fixed order. Capitals sort before small letters here,
        // which the expected lists follow.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each run has a saver of its own, while ui, choice and result carry over. A second run
    // therefore adds to the fake's records unless the test puts a fresh one in its place. Any type
    // other than the two named is saved as TIFF.
    void Run(int type) {
        SheetBatchSaver saver(ui, choice, result);
        if (type == kFileTypeJPEG)
            saver.SaveAsJPEG(entries);
        else if (type == kFileTypeAsIs)
            saver.SaveAsIs(entries);
        else
            saver.SaveAsTIFF(entries);
    }
    // The failure question as it reads when the system gave no cause: the road's full text with
    // its names filled in, then the ending that asks whether to continue.
    std::string Continue(int text, const std::string& name, const std::string& target) const {
        return TranslatedText(text, {name, target}) + LoadTranslatedString(IDS_CONTINUE_SAVING);
    }

    // Declared first and so destroyed last, after the slides and fakes that may still refer to
    // files in it.
    lumora::test::TempFolder folder_;
    FakeProfileStore store;
    // Run passes neither the boxes nor the launcher to the saver, and still their records fill up.
    // It is enough that they exist while the batch runs, so they have to stay members of the
    // fixture.
    sendtest::ScriptedBoxes boxes;
    sendtest::RecordingLauncher launcher;
    BatchKinds kinds;
    FakeSendUI ui;
    BatchSaveChoice choice;
    std::vector<std::unique_ptr<BatchSlide>> slides;
    SheetBatchSaver::Entries entries;
    // A value the batches here do not set: they end with 1 when they ran through and 0 when they
    // were stopped. If -7 is still there, the batch never started.
    int result = -7;
};

TEST(BatchSaveNames, NumbersOwnNamesAndExtensions) {
    const struct {
        bool numbering;
        const char* base;
        // The digits are a least width, filled with zeros: 9 in two digits gives 09, and 12345 in
        // one digit stays whole. The count matters as well, because a single image takes the base
        // name without any number.
        int digits, count, number;
        const char* source;
        const char* extension;
        const char* target;
    } rows[] = {
        {true, "Trip", 2, 3, 9, "a.zyr", ".tif", "/out/Trip09.tif"},
        {true, "Trip", 2, 3, 11, "a.zyr", ".jpg", "/out/Trip11.jpg"},
        {true, "X*Y", 3, 2, 1, "a.zyr", ".tif", "/out/X001Y.tif"},
        {true, "X*Y*Z", 3, 2, 1, "a.zyr", ".tif", "/out/X001Y*Z.tif"}, // only the first '*' is the number
        {true, "Trip", 2, 1, 9, "a.zyr", ".tif", "/out/Trip.tif"},     // one image: the base name alone
        {true, "a*b", 2, 1, 9, "a.zyr", ".tif", "/out/a*b.tif"},
        {true, "1234", 1, 2, 12345, "a.zyr", ".tif", "/out/123412345.tif"}, // the number is never cut
        {false, "Trip", 2, 3, 9, "IMG_0001.ZYR", ".tif", "/out/IMG_0001.tif"},
        {false, "Trip", 2, 3, 9, "beach.final.zyr", ".jpg", "/out/beach.final.jpg"},
        {true, "Job", 3, 2, 1, "IMG_0001.ZYR", "", "/out/Job001.ZYR"}, // as is: the source's extension
        {true, "Job", 3, 2, 1, "README", "", "/out/Job001"},
        {false, "Job", 3, 2, 1, "IMG_0001.ZYR", "", "/out/IMG_0001.ZYR"},
        {false, "Job", 3, 2, 1, "noext", ".tif", "/out/noext.tif"},
        // Percent signs are plain characters of the names.
        {true, "50%off", 2, 2, 3, "a.zyr", ".tif", "/out/50%off03.tif"},
        {true, "%s%n%d*%x", 2, 2, 3, "a.zyr", ".tif", "/out/%s%n%d03%x.tif"},
        {false, "", 2, 2, 3, "100%d %s.zyr", ".tif", "/out/100%d %s.tif"},
    };
    for (const auto& r : rows) {
        const BatchSaveNames names("/out", r.numbering, r.base, r.digits, r.count);
        EXPECT_EQ(names.Target(r.number, r.source, r.extension), r.target) << r.base << " " << r.source;
    }
    // The folder is joined to the name as plain text too, so its percent sign is kept, and 7 in
    // three digits becomes 007.
    const BatchSaveNames percent("/my pics/100% crops", true, "50%off", 3, 2);
    EXPECT_EQ(percent.Target(7, "a.zyr", ".tif"), "/my pics/100% crops/50%off007.tif");

    // Refused looks at a finished target and judges what follows the names object's own folder. A
    // further slash would lead into another folder, and "/out/" alone leaves no name at all, so
    // both are refused along with the reserved characters.
    const BatchSaveNames names("/out", true, "x", 1, 2);
    for (const char* refused : {"/out/X001Y*Z.tif", "/out/a*b.tif", "/out/a?.tif", "/out/a:b.tif", "/out/a\\b.tif",
                                "/out/a|b.tif", "/out/a\"b.tif", "/out/<a>.tif", "/out/sub/a.tif", "/out/"})
        EXPECT_TRUE(names.Refused(refused)) << refused;
    // Spaces, percent signs and a leading dot are no reason to refuse a name.
    for (const char* fine : {"/out/X001Y.tif", "/out/50%off.tif", "/out/a b.ZYR", "/out/.x"})
        EXPECT_FALSE(names.Refused(fine)) << fine;
}

TEST_F(SheetBatchSaverTest, NumberedTiffBatchCountsImagesAndWritesReadableFiles) {
    for (const char* name : {"a.zyr", "b.zyr", "c.jpg"}) Add(name);
    // A quarter turn on the second slide only. Its 40 by 30 picture must come out as 30 by 40,
    // while the first slide's file keeps its sides.
    slides[1]->rendering->GetProcessParamPtr()->rotation = 90;
    slides[0]->image->cameraMake_ = "Orvex";
    slides[0]->image->cameraModel_ = "X200";
    slides[0]->image->dateTimeString_ = "2024:03:05 14:07:09";
    entries.insert(entries.begin() + 1, nullptr); // an empty entry takes no number and no step
    choice.numbering = true;
    choice.baseName = "Trip";
    choice.digits = 2;
    // Starting at 9 takes the three images across the change from one digit to two: 09, 10, 11.
    choice.start = 9;
    Run(kFileTypeTIFF);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Written(), (std::vector<std::string>{"Trip09.tif", "Trip10.tif", "Trip11.tif"}));
    // The range runs to 4 because it counts the entries, the empty one included, yet only the
    // three real images make a step. The pause comes before the window closes.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"progress 59513 0..4", "step", "step", "step", "pause 500", "close"}));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(launcher.calls.empty()); // Open With off

    // The skip stands after the checks that need no tools, so names, log and result are tested on
    // every machine.
    if (!HaveTool("tiffinfo") || !HaveTool("exiftool")) GTEST_SKIP() << "tiffinfo or exiftool missing";
    for (const char* name : {"Trip09.tif", "Trip10.tif", "Trip11.tif"}) {
        int status = -1;
        const std::string info = RunCommand("tiffinfo '" + OutFile(name) + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        // Leaving out the first letter finds both "Error" and "error".
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        // The one warning allowed is the exporter's own private tag.
        std::istringstream lines(info);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Warning") != std::string::npos) {
                EXPECT_NE(line.find("33424"), std::string::npos) << line;
            }
        }
    }
    // Three times -s prints the bare values, one to a line in the order asked for. The model line
    // reads "Orvex X200" because the exporter puts the make before the model "X200".
    EXPECT_EQ(RunCommand("exiftool -s -s -s -ImageWidth -ImageHeight -BitsPerSample -Make -Model "
                         "-DateTimeOriginal '" +
                         OutFile("Trip09.tif") + "'"),
              "40\n30\n8 8 8\nOrvex\nOrvex X200\n2024:03:05 14:07:09\n");
    // The turned slide's file has its sides swapped.
    EXPECT_EQ(RunCommand("exiftool -s -s -s -ImageWidth -ImageHeight '" + OutFile("Trip10.tif") + "'"), "30\n40\n");
}

TEST_F(SheetBatchSaverTest, JpegBatchWritesDecodableFilesWithTheQualitySetting) {
    Add("a.zyr");
    Add("b.zyr");
    ProfileItemManager().SetInt(PI_JPEG_IMAGE_QUALITY, 2);
    // Set against the format on purpose: the check for one byte per sample below would fail if the
    // JPEG road read this setting.
    ProfileItemManager().SetInt(PI_TIFF_16_BIT, 1); // TIFF only
    choice.numbering = true;
    choice.baseName = "Trip";
    choice.digits = 2;
    choice.start = 9;
    Run(kFileTypeJPEG);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Written(), (std::vector<std::string>{"Trip09.jpg", "Trip10.jpg"}));
    EXPECT_EQ(ui.log.front(), "progress 59505 0..2");
    // The list has one item for each export, so this also says that the image was exported just
    // once.
    EXPECT_EQ(slides[0]->image->exportBytesPerSample, std::vector<int>{1});
    // Calling front on an empty vector is undefined, so the test has to stop here if nothing was
    // recorded.
    ASSERT_FALSE(slides[0]->image->qualityCodes.empty());
    EXPECT_EQ(slides[0]->image->qualityCodes.front(), 2);
    if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg missing";
    for (const char* name : {"Trip09.jpg", "Trip10.jpg"}) {
        int status = -1;
        RunCommand("djpeg '" + OutFile(name) + "' > /dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << name;
    }
}

TEST_F(SheetBatchSaverTest, SixteenBitsOnlyWithTheSettingAndTheImagesSupport) {
    // The third row has an image that could give 16 bits with the setting off, and the second has
    // the setting on with an image that could not. Both must fall back to one byte, so neither
    // condition is enough alone.
    const struct {
        int setting;
        bool supported;
        int bytes;
        const char* bits;
    } rows[] = {{1, true, 2, "16 16 16\n"}, {1, false, 1, "8 8 8\n"}, {0, true, 1, "8 8 8\n"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.setting << " " << r.supported);
        // The source has the same name in each round. Without an empty folder the second round
        // would meet the first one's a.tif and ask about replacing it.
        fs::remove_all(folder_.path() / "out");
        fs::create_directories(folder_.path() / "out");
        // The new slide starts with an empty export list, so slides[0] below holds this round's
        // export and no other.
        slides.clear();
        entries.clear();
        Add("a.zyr").image->sixteenBits = r.supported;
        ProfileItemManager().SetInt(PI_TIFF_16_BIT, r.setting);
        Run(kFileTypeTIFF);
        EXPECT_EQ(slides[0]->image->exportBytesPerSample, std::vector<int>{r.bytes});
        if (HaveTool("exiftool")) {
            EXPECT_EQ(RunCommand("exiftool -s -s -s -BitsPerSample '" + OutFile("a.tif") + "'"), r.bits);
        }
    }
}

TEST_F(SheetBatchSaverTest, WorkingSpaceProfileIsEmbeddedByTheFormatsOwnSetting) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
    ASSERT_NE(ColorEngine::Instance(0, 1), nullptr);
    std::string space;
    ProfileItemManager().GetString(PI_WORKING_SPACE_NAME, space);
    // Every text contains the empty string, so an empty name would make the search below succeed
    // on any profile.
    ASSERT_FALSE(space.empty());
    // Each row sets the two items against each other. If a format read the other one's item, its
    // result would turn round and the row would fail.
    const struct {
        int type;
        int tiffItem, jpegItem;
        bool embedded;
    } rows[] = {
        {kFileTypeTIFF, 1, 0, true},
        {kFileTypeTIFF, 0, 1, false},
        {kFileTypeJPEG, 0, 1, true},
        {kFileTypeJPEG, 1, 0, false},
    };
    // One source serves all four rows, as exporting does not use it up. Only the output folder is
    // emptied between them.
    Add("a.zyr");
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.type << " " << r.embedded);
        fs::remove_all(folder_.path() / "out");
        fs::create_directories(folder_.path() / "out");
        ProfileItemManager pm;
        pm.SetInt(PI_EMBED_PROFILE_TIFF, r.tiffItem);
        pm.SetInt(PI_EMBED_PROFILE_JPEG, r.jpegItem);
        Run(r.type);
        const std::string file = OutFile(r.type == kFileTypeTIFF ? "a.tif" : "a.jpg");
        const std::string description = RunCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription '" + file + "'");
        // Without a profile exiftool prints nothing, which counts as not embedded. With one, its
        // description has to name the working space.
        EXPECT_EQ(!description.empty() && description.find(space) != std::string::npos, r.embedded) << description;
    }
    // The engine is a single shared instance, so it is taken down here and not left for the tests
    // that follow.
    ColorEngine::DeleteInstance();
}

TEST_F(SheetBatchSaverTest, NamesThePickerRefusesFailThroughTheErrorQuestion) {
    // Several images: only the first '*' is the number.
    Add("a.zyr");
    Add("b.zyr");
    choice.numbering = true;
    choice.baseName = "X*Y*Z";
    choice.digits = 3;
    choice.start = 1;
    // Yes carries on after one failure only, so the second image asks its own question and needs
    // its own answer.
    ui.failureAnswers = {FakeSendUI::Yes, FakeSendUI::Yes};
    Run(kFileTypeTIFF);
    EXPECT_EQ(ui.failureAsked,
              (std::vector<std::string>{Continue(IDS_SEND_TO_SAVE_FAILED, "a.zyr", OutFile("X001Y*Z.tif")),
                                        Continue(IDS_SEND_TO_SAVE_FAILED, "b.zyr", OutFile("X002Y*Z.tif"))}));
    EXPECT_TRUE(Written().empty());
    // Both images failed, but the user chose to go on each time. The result tells whether the
    // batch reached its end, not whether anything was saved.
    EXPECT_EQ(result, 1);

    // One image: a '*' stays in the name.
    entries.pop_back();
    choice.baseName = "a*b";
    // A fresh fake drops the questions of the first half, so the list below holds those of this
    // run alone.
    ui = FakeSendUI();
    // The second button stops the batch, which turns the result to 0.
    ui.failureAnswers = {FakeSendUI::Second};
    Run(kFileTypeJPEG);
    EXPECT_EQ(ui.failureAsked, std::vector<std::string>{Continue(IDS_SAVE_JPEG_FAILED, "a.zyr", OutFile("a*b.jpg"))});
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(result, 0);
}

TEST_F(SheetBatchSaverTest, PercentSignsInFolderAndBaseNameStayAsTyped) {
    fs::create_directories(folder_.path() / "out" / "100% crops");
    Add("a.zyr");
    Add("b.zyr");
    choice.folder = OutFile("100% crops");
    choice.numbering = true;
    // There is no '*' in this name, so the number goes to the end. The %s and %n would be taken as
    // instructions if the name ever went through a printf format.
    choice.baseName = "50%off%s%n";
    choice.digits = 2;
    choice.start = 1;
    Run(kFileTypeTIFF);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(fs::exists(folder_.path() / "out" / "100% crops" / "50%off%s%n01.tif"));
    EXPECT_TRUE(fs::exists(folder_.path() / "out" / "100% crops" / "50%off%s%n02.tif"));
    EXPECT_TRUE(ui.failureAsked.empty());
}

TEST_F(SheetBatchSaverTest, ReplaceQuestionCancelStopsTheBatchAndKeepsEveryFile) {
    for (const char* name : {"a.zyr", "b.zyr", "c.zyr"}) Add(name);
    // Only b and c are there beforehand. The first image is written without a question, and the
    // batch stops at the second.
    BatchWrite(OutFile("b.tif"), "old b");
    BatchWrite(OutFile("c.tif"), "old c");
    ui.overwriteAnswers = {FakeSendUI::Second};
    Run(kFileTypeTIFF);
    EXPECT_EQ(ui.overwriteAsked,
              std::vector<std::string>{TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {OutFile("b.tif")})});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.tif", "b.tif", "c.tif"}));
    EXPECT_EQ(BatchBytes(OutFile("b.tif")), "old b");
    EXPECT_EQ(BatchBytes(OutFile("c.tif")), "old c");
    // The third image was never handed to the exporter, so the answer ended the whole batch and
    // did not just pass over one file.
    EXPECT_TRUE(slides[2]->image->exportTargets.empty());
    EXPECT_EQ(ui.Count("close"), 1u);
    // The pause belongs to a batch that reached its end. A stopped one closes its window at once.
    EXPECT_EQ(ui.Count("pause 500"), 0u);
}

TEST_F(SheetBatchSaverTest, ExtendedRangeJpegTargetWarnsOfItsMetadata) {
    Add("a.zyr");
    BatchWrite(OutFile("a.jpg"), "old");
    // The existing file opens as an extended-range JPEG.
    class WqxKinds : public BatchKinds {
    public:
        // The saver opens the existing target to learn what replacing it would lose. This image
        // answers with the file type that brings the metadata warning in place of the plain
        // replace question.
        Image* NewFinishedTIFFImage(const FilePathSpec& path) override {
            auto* image = new BatchImage(path.GetPath());
            image->fileType = 3;
            return image;
        }
    };
    // Nothing is passed to the saver: it is enough that this object is alive during Run, and it
    // goes before the fixture's own kinds does.
    WqxKinds wqx;
    ui.overwriteAnswers = {FakeSendUI::Yes};
    Run(kFileTypeJPEG);
    EXPECT_EQ(ui.overwriteAsked,
              std::vector<std::string>{TranslatedText(IDS_ALREADY_EXISTS_METADATA_LOST, {OutFile("a.jpg")})});
    EXPECT_NE(BatchBytes(OutFile("a.jpg")), "old");
    EXPECT_EQ(result, 1);
}

TEST_F(SheetBatchSaverTest, YesToAllReplacesButATargetOpenInTheProgramFailsWith1804) {
    for (const char* name : {"a.zyr", "open.zyr", "c.zyr"}) {
        Add(name);
        BatchWrite(OutFile(fs::path(name).stem().string() + ".tif"), "old");
    }
    // This reference keeps the target open for the whole run. Were it to go out of scope earlier,
    // open.tif would be replaced like the others.
    ImageRef shown;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(OutFile("open.tif")), shown), 0);
    // A single answer covers three existing files, and the size check below proves that no second
    // question came. It does not cover the open file, which fails with a question of its own.
    ui.overwriteAnswers = {FakeSendUI::YesToAll};
    ui.failureAnswers = {FakeSendUI::Yes};
    Run(kFileTypeTIFF);
    EXPECT_EQ(ui.overwriteAsked.size(), 1u);
    EXPECT_EQ(ui.failureAsked,
              std::vector<std::string>{Continue(IDS_SEND_TO_SAVE_FAILED, "open.zyr", OutFile("open.tif"))});
    EXPECT_EQ(BatchBytes(OutFile("open.tif")), "old");
    EXPECT_NE(BatchBytes(OutFile("a.tif")), "old");
    EXPECT_NE(BatchBytes(OutFile("c.tif")), "old");
    // The image that failed makes its step too, so the progress still reaches its end.
    EXPECT_EQ(ui.Count("step"), 3u);
    EXPECT_EQ(result, 1);
}

TEST_F(SheetBatchSaverTest, LinearWarningOnceBeforeTheProgressAndCancelWritesNothing) {
    // This mode asks for linear output, which the first image can give and the two colour ones
    // cannot. Two of them are needed to show that the warning comes once for the batch and not
    // once for each image.
    ProfileItemManager().SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 0);
    Add("linear.zyr");
    Add("colour.zyr").image->colorModes = {NimbalCore::ImageProcessParam::ColorModeColor,
                                           NimbalCore::ImageProcessParam::ColorModeGrayscale};
    Add("colour2.zyr").image->colorModes = {NimbalCore::ImageProcessParam::ColorModeColor,
                                            NimbalCore::ImageProcessParam::ColorModeGrayscale};
    boxes.answers = {MessageBoxService::kAnswerCancel};
    Run(kFileTypeTIFF);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{LoadTranslatedString(IDS_LINEAR_NOT_POSSIBLE)});
    // An empty log means that the progress window was never opened: the question comes first, and
    // Cancel leaves nothing to close.
    EXPECT_TRUE(ui.log.empty());
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(result, -7); // refused before it started: the last result stays

    boxes.shown.clear();
    // The cancel answer served the first run. This one has none scripted, and the batch goes on
    // after the warning.
    Run(kFileTypeTIFF);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Written().size(), 3u);
    // Going on does not bring all images down to one mode. The first is still rendered linear, and
    // only those that cannot be fall back to colour.
    EXPECT_EQ(slides[0]->image->renderedColorModes.front(), NimbalCore::ImageProcessParam::ColorModeLinear);
    EXPECT_EQ(slides[1]->image->renderedColorModes.front(), NimbalCore::ImageProcessParam::ColorModeColor);
    EXPECT_EQ(result, 1);

    // JPEG never asks.
    boxes.shown.clear();
    fs::remove_all(folder_.path() / "out");
    fs::create_directories(folder_.path() / "out");
    Run(kFileTypeJPEG);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SheetBatchSaverTest, CancelWhileTheOneImageRendersLeavesNoFileAndNoMessage) {
    Add("big.zyr");
    // A file that has nothing to do with the batch. It must be all that is left, so cleaning up
    // after the cancel may take the batch's own file only.
    BatchWrite(OutFile("kept.tif"), "x");
    ui.cancelAtPercent = 50;
    // Reports 0, 10, 20 and so on. At 50 the fake answers false, and the render throws the
    // cancelled error from inside the exporter. The batch must take that error as the user's stop
    // and not as a failure to ask about.
    slides[0]->image->beforeRender = [](ProgressCB* progress) {
        // The exporter's strips report through the progress window.
        for (int percent = 0; percent <= 100; percent += 10)
            if (progress && !progress->Progress(percent)) YLM_THROW("Test::Render", NbErrRenderCancelled);
    };
    Run(kFileTypeTIFF);
    // A single image gets an empty range, since one step would show nothing. The percentages of
    // its render move the window instead.
    EXPECT_EQ(ui.log.front(), "progress 59513 0..0");
    EXPECT_FALSE(ui.percents.empty());
    EXPECT_EQ(Written(), std::vector<std::string>{"kept.tif"});
    EXPECT_TRUE(ui.failureAsked.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ui.Count("close"), 1u);
    EXPECT_EQ(result, 0);
}

TEST_F(SheetBatchSaverTest, CancelBetweenImagesStopsBeforeTheNext) {
    for (const char* name : {"1.zyr", "2.zyr", "3.zyr"}) Add(name);
    // Entries count from 0, so the cancel comes before the third image: files 1 and 2 are finished
    // and stay, and 3 is never begun.
    ui.cancelBeforeEntry = 2;
    Run(kFileTypeTIFF);
    EXPECT_EQ(Written(), (std::vector<std::string>{"1.tif", "2.tif"}));
    EXPECT_EQ(ui.Count("close"), 1u);
    EXPECT_EQ(ui.Count("pause 500"), 0u);
    EXPECT_EQ(result, 0);
}

TEST_F(SheetBatchSaverTest, OpenWithFailureAsksWhetherToGoOn) {
    for (const char* name : {"a.zyr", "b.zyr", "c.zyr"}) Add(name);
    choice.openWith = true;
    choice.openWithApp = "/opt/viewer";
    // The files are saved properly and only the program will not start, so each finished image
    // brings a failure question.
    launcher.starts = false;
    // Yes after a.tif goes on to b.tif, and the second button there stops the batch before c.zyr
    // is touched.
    ui.failureAnswers = {FakeSendUI::Yes, FakeSendUI::Second};
    Run(kFileTypeTIFF);
    const std::string message = TranslatedText(IDS_SEND_TO_CANNOT_OPEN, {OutFile("b.tif"), "/opt/viewer"}) +
                                LoadTranslatedString(IDS_CONTINUE_SAVING);
    // The test stops here if a question is missing, because the next line reads the second one.
    ASSERT_EQ(ui.failureAsked.size(), 2u);
    EXPECT_EQ(ui.failureAsked[1], message);
    EXPECT_EQ(launcher.calls.size(), 2u);
    EXPECT_EQ(launcher.calls[0].program, "/opt/viewer");
    // The program is started after the file is in place, so b.tif stays although its question
    // ended the batch.
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_EQ(result, 0);
}

TEST_F(SheetBatchSaverTest, EmptyListPausesAndEndsWithResultOne) {
    Run(kFileTypeTIFF);
    // An empty list still opens the window, pauses and closes it, with no step between.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"progress 59513 0..0", "pause 500", "close"}));
    EXPECT_EQ(result, 1);
    // Put back so that the 1 below has to come from the second run and cannot be left over from
    // the first.
    result = -7;
    Run(kFileTypeAsIs);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Written().empty());
}

TEST_F(SheetBatchSaverTest, AsIsCopiesBytesSoundsAndTheChangedSettings) {
    BatchSlide& plain = Add("IMG_0001.ZYR", "raw one");
    BatchSlide& changed = Add("IMG_0002.ZYR", "raw two");
    BatchWrite(Source("IMG_0001.WAV"), "sound one");
    // The sound belongs to the image through this list. The file written beside it would not be
    // enough to show that the batch follows the list.
    plain.image->GetSounds()->push_back(FilePathSpec(Source("IMG_0001.WAV")));
    changed.rendering->GetProcessParamPtr()->exposureCompensation = 1.0f;
    // The second image is marked as changed and the first is not, so only the copy of the second
    // gets settings written into it.
    changed.image->MarkModified();
    changed.image->SetTagged(true);
    changed.image->annotation = "harbour";
    choice.numbering = true;
    choice.baseName = "Job";
    choice.digits = 3;
    choice.start = 1;
    Run(kFileTypeAsIs);
    EXPECT_EQ(result, 1);
    // The photographs take the job's name and numbers, while the sound keeps the name it had.
    EXPECT_EQ(Written(), (std::vector<std::string>{"IMG_0001.WAV", "Job001.ZYR", "Job002.ZYR"}));
    EXPECT_EQ(ui.log, (std::vector<std::string>{"progress 59511 0..2", "step", "step", "pause 500", "close"}));
    EXPECT_EQ(BatchBytes(OutFile("Job001.ZYR")), "raw one");
    EXPECT_EQ(BatchBytes(OutFile("IMG_0001.WAV")), "sound one");
    // The copy is the source's bytes with the fake's record of the changed settings behind them.
    // The source itself, checked next, must not have received them.
    EXPECT_EQ(BatchBytes(OutFile("Job002.ZYR")), "raw two|meta exposure=1 tagged=1 note=harbour");
    EXPECT_EQ(BatchBytes(Source("IMG_0002.ZYR")), "raw two");
    // The copy can be written even when the source is read-only.
    EXPECT_TRUE((fs::status(OutFile("Job001.ZYR")).permissions() & fs::perms::owner_write) != fs::perms::none);
}

TEST_F(SheetBatchSaverTest, AsIsReplacesThroughTheQuestionAndKeepsOwnNames) {
    Add("IMG_0001.ZYR", "new");
    BatchWrite(Source("IMG_0001.WAV"), "new sound");
    slides[0]->image->GetSounds()->push_back(FilePathSpec(Source("IMG_0001.WAV")));
    BatchWrite(OutFile("IMG_0001.ZYR"), "old");
    BatchWrite(OutFile("IMG_0001.WAV"), "old sound");
    // The photograph asks first and its sound second. Yes replaces the photograph, then the second
    // button stops the batch with the old sound still in place.
    ui.overwriteAnswers = {FakeSendUI::Yes, FakeSendUI::Second};
    Run(kFileTypeAsIs);
    EXPECT_EQ(ui.overwriteAsked,
              (std::vector<std::string>{TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {OutFile("IMG_0001.ZYR")}),
                                        TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {OutFile("IMG_0001.WAV")})}));
    EXPECT_EQ(BatchBytes(OutFile("IMG_0001.ZYR")), "new");
    EXPECT_EQ(BatchBytes(OutFile("IMG_0001.WAV")), "old sound");
    // A stop at the sound file ends the batch with 0, although the photograph was already
    // replaced.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Written(), (std::vector<std::string>{"IMG_0001.WAV", "IMG_0001.ZYR"})); // no temporary left
}

TEST_F(SheetBatchSaverTest, TheSourceIsNeverItsOwnTarget) {
    // Into the source's own folder without numbering: the copy, a sound file
    // and a TIFF source saved as TIFF would name the very files being read.
    const struct {
        int type;
        const char* source;
        int failedText;
        const char* shownTarget;
    } rows[] = {
        {kFileTypeAsIs, "IMG_0001.ZYR", IDS_SAVE_COPY_FAILED, "IMG_0001.ZYR"},
        {kFileTypeTIFF, "shot.tif", IDS_SEND_TO_SAVE_FAILED, "shot.tif"},
        {kFileTypeJPEG, "shot.jpg", IDS_SAVE_JPEG_FAILED, "shot.jpg"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.source);
        slides.clear();
        entries.clear();
        Add(r.source, "the photograph");
        choice.folder = (folder_.path() / "photos").string();
        ui = FakeSendUI();
        // Yes to All is ready, so a batch that asked would go on to replace the file. The empty
        // list below shows that the source is recognised before any replace question.
        ui.overwriteAnswers = {FakeSendUI::YesToAll};
        ui.failureAnswers = {FakeSendUI::Yes};
        Run(r.type);
        EXPECT_TRUE(ui.overwriteAsked.empty());
        // The refusal comes from the program and not from the system, so the question has the
        // road's own words without a cause line.
        EXPECT_EQ(ui.failureAsked, std::vector<std::string>{Continue(r.failedText, r.source, Source(r.shownTarget))});
        EXPECT_EQ(BatchBytes(Source(r.source)), "the photograph");
    }
    // A sound file of a numbered copy keeps its name, so it is its own target.
    slides.clear();
    entries.clear();
    Add("IMG_0001.ZYR", "raw");
    Add("IMG_0002.ZYR", "raw 2");
    BatchWrite(Source("IMG_0001.WAV"), "voice");
    slides[0]->image->GetSounds()->push_back(FilePathSpec(Source("IMG_0001.WAV")));
    // The folder is still "photos" from the last row. Numbering now keeps the photographs apart
    // from their sources, but the sound would land on itself.
    choice.numbering = true;
    choice.baseName = "Job";
    choice.digits = 3;
    ui = FakeSendUI();
    ui.overwriteAnswers = {FakeSendUI::YesToAll};
    ui.failureAnswers = {FakeSendUI::Yes};
    Run(kFileTypeAsIs);
    // The question names the sound's title without an extension. Yes passes over the sound alone:
    // its photograph is copied, and so is the next one.
    EXPECT_EQ(ui.failureAsked,
              std::vector<std::string>{Continue(IDS_SAVE_COPY_FAILED, "IMG_0001", Source("IMG_0001.WAV"))});
    EXPECT_EQ(BatchBytes(Source("IMG_0001.WAV")), "voice");
    EXPECT_EQ(BatchBytes(Source("Job001.ZYR")), "raw");
    EXPECT_EQ(BatchBytes(Source("Job002.ZYR")), "raw 2");
}

// The write runs in a child process whose files may not grow past a few
// kilobytes: it fails part-way, and the question names the limit.
TEST_F(SheetBatchSaverTest, WriteStoppedByTheFileSizeLimitSaysSoAndLeavesTheOldFileAndNothingElse) {
    BatchWrite(OutFile("big.tif"), "old target");
    BatchWrite(OutFile("big.jpg"), "old target");
    for (int type : {kFileTypeTIFF, kFileTypeJPEG}) {
        SCOPED_TRACE(type);
        // A lowered hard limit cannot be raised again by an ordinary process, and it would hold
        // for all later tests. The child takes it instead, with its own copy of the fixture's
        // memory but the same files on disk.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process. Once it is ignored, the write that passes
            // the limit returns EFBIG, which is the cause the question has to name.
            std::signal(SIGXFSZ, SIG_IGN);
            // A limit of 2048 bytes leaves room for the 12 bytes of the source written next, while
            // the picture's 40 by 30 pixels of three bytes make 3600 bytes of samples.
            const rlimit limit{2048, 2048};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
            Add("big.zyr");
            ui.overwriteAnswers = {FakeSendUI::Yes};
            ui.failureAnswers = {FakeSendUI::Yes};
            Run(type);
            const std::string target = OutFile(type == kFileTypeTIFF ? "big.tif" : "big.jpg");
            const std::string failed =
                type == kFileTypeTIFF ? "Unable to save big.zyr to TIFF file " : "Unable to save big.zyr to JPEG file ";
            // The whole question is compared, so a cause that was lost on its way from the
            // exporter would fail here.
            const bool toldTheCause =
                ui.failureAsked ==
                std::vector<std::string>{failed + target +
                                         "\nThe file would be larger than the file-size limit Lumora runs under or "
                                         "the file system allows" +
                                         LoadTranslatedString(IDS_CONTINUE_SAVING)};
            ::_exit(toldTheCause && result == 1 ? 0 : 91);
        }
        // The child's own expectations would not reach this process, so it answers with its exit
        // code: 0 when all was right, 90 when the limit could not be set, 91 for a wrong question
        // or result. It leaves through _exit, which runs no destructors and so cannot clean up the
        // folder the parent still needs.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Read by the parent after both children have ended. Any temporary left by a write that failed
    // part-way would be a third name.
    EXPECT_EQ(Written(), (std::vector<std::string>{"big.jpg", "big.tif"}));
    EXPECT_EQ(BatchBytes(OutFile("big.tif")), "old target");
    EXPECT_EQ(BatchBytes(OutFile("big.jpg")), "old target");
}

TEST_F(SheetBatchSaverTest, SlidesDroppedDuringTheBatchAreStillSavedFromTheirCopies) {
    SheetLock lock;
    std::vector<std::shared_ptr<SheetSlide>> sheet;
    for (const char* name : {"a.zyr", "b.zyr", "c.zyr"}) {
        BatchSlide& s = Add(name);
        sheet.push_back(std::make_shared<SheetSlide>(*s.rendering));
    }
    sheet.insert(sheet.begin() + 1, nullptr);
    // Makes the batch's own entries from the slides while the lock is at hand. The empty place
    // stays as a null entry, so four slides give four entries.
    entries = SheetBatchSaver::TakeEntries(sheet, lock);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1], nullptr);
    // The watcher takes every slide away (and the test its own images)
    // while the first image is written.
    ui.onStep = [&] {
        // After this, the batch's entries are all that is left of the images. If they only
        // referred to the slides, the second and third save would read freed memory.
        sheet.clear();
        slides.clear();
    };
    Run(kFileTypeTIFF);
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.tif", "b.tif", "c.tif"}));
    EXPECT_EQ(result, 1);
}

} // namespace

namespace {

// The names in a folder as the child sees it, hidden ones too.
std::vector<std::string> BatchNamesIn(const fs::path& folder) {
    // Takes the folder as an argument, where Written is bound to the fixture's own, and is called
    // inside the scratch place before that goes away.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Real file systems refuse the batch's files: a full disk, a read-only
// mount, a folder the user may not write (with or without an old file of
// the target's name), a disk that answers writes with an input/output
// error, a pipe where the file would go. The question keeps
// its first words and says the cause the system gave where the words would
// guess at one; Yes to All passes the later failures, and the batch ends by
// saying how many of its images were saved. Nothing is left behind, and an
// old file stays.
TEST_F(SheetBatchSaverTest, EachRefusalSaysItsCauseAndYesToAllEndsWithACount) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    Add("a.zyr");
    Add("b.zyr");
    // Both images fail, so 0 and 2 make the total. The count is the same for each disk and file
    // type.
    const std::string count = "0 of 2 images were saved; 2 could not be saved.";
    const struct {
        int type;
        const char* failed; // the question's first words, before the target's path
        const char* target; // the first image's
    } types[] = {
        {kFileTypeTIFF, "Unable to save a.zyr to TIFF file ", "a.tif"},
        {kFileTypeJPEG, "Unable to save a.zyr to JPEG file ", "a.jpg"},
        {kFileTypeAsIs, "Unable to save a.zyr to ", "a.zyr"},
    };
    using lumora::test::Scratch;
    const struct {
        const char* name;
        Scratch kind;
        // Old files show that a refused replacement keeps the bytes that were there. Without them,
        // the round shows that nothing new is left.
        bool oldFiles; // the targets are there before the batch
        const char* cause;
    } disks[] = {
        {"full disk", Scratch::Full, false, "The disk is full"},
        {"read-only disk", Scratch::ReadOnly, false, "The disk or folder is read-only"},
        {"no permission", Scratch::NoPermission, false, "You have no permission to change files there"},
        {"no permission, over old files", Scratch::NoPermission, true, "You have no permission to change files there"},
        {"disk reporting input/output errors, over old files", Scratch::InputOutputError, true,
         "The disk reported an input/output error"},
    };
    for (const auto& d : disks) {
        for (const auto& t : types) {
            SCOPED_TRACE(std::string(d.name) + " " + t.target);
            std::vector<std::string> old;
            if (d.oldFiles) {
                // Adding 1 to the pointer skips the first letter, so "a.tif" gives ".tif" and then
                // "b.tif" for the second image.
                old = {t.target, std::string("b") + (t.target + 1)};
                // Written before the scratch place is set up, since inside it the user could no
                // longer write them.
                for (const std::string& name : old) BatchWrite(OutFile(name), "old " + name);
            }
            // The work is done in a child, so ui and boxes start each round unused and their
            // changes do not come back. What went wrong has to be returned as text, empty if
            // nothing did.
            const std::string told = lumora::test::InScratch(Out(), d.kind, [&]() -> std::string {
                // The disk must be full before the batch begins, or the small files would still
                // fit and nothing would be refused.
                if (d.kind == Scratch::Full && !lumora::test::FillUp(Out())) return "the disk did not fill";
                ui.overwriteAnswers = {FakeSendUI::YesToAll};
                ui.failureAnswers = {FakeSendUI::YesToAll};
                Run(t.type);
                // One question for two failures: Yes to All at the first image passes the second
                // without asking, and the count in the message box then speaks for both.
                const std::vector<std::string> asked{t.failed + OutFile(t.target) + "\n" + d.cause +
                                                     LoadTranslatedString(IDS_CONTINUE_SAVING)};
                std::string wrong;
                if (ui.failureAsked != asked)
                    wrong += "asked: " + (ui.failureAsked.empty() ? std::string("nothing") : ui.failureAsked[0]) + "; ";
                if (boxes.Texts() != std::vector<std::string>{count})
                    wrong += "then: " + (boxes.shown.empty() ? std::string("nothing") : boxes.shown[0].text) + "; ";
                // What may be there at the end: the old files, and on the full disk also the
                // filler that took up its room. Both lists are sorted, so they can be compared
                // directly.
                std::vector<std::string> kept = old;
                if (d.kind == Scratch::Full) kept.push_back(".filler");
                std::sort(kept.begin(), kept.end());
                const std::vector<std::string> left = BatchNamesIn(Out());
                if (left != kept) wrong += "left behind: " + std::to_string(left.size()) + " files; ";
                for (const std::string& name : old)
                    if (BatchBytes(OutFile(name)) != "old " + name) wrong += name + " changed; ";
                return wrong;
            });
            if (told == lumora::test::kScratchNotMade && d.kind == Scratch::InputOutputError) {
                std::printf("no FUSE mount here: %s not tried\n", d.name);
                break;
            }
            EXPECT_EQ(told, "");
            // Taken away before the next file type, so that its round meets only the old files it
            // wrote itself.
            for (const std::string& name : old) fs::remove(OutFile(name));
        }
    }
    EXPECT_TRUE(Written().empty());

    // A pipe of the first target's name: the batch neither waits on it nor
    // replaces it, and says why.
    for (const auto& t : types) {
        SCOPED_TRACE(t.target);
        // Opening a pipe for writing normally waits for a reader, and none comes here. A batch
        // that simply opened the target would hang.
        const lumora::test::UnansweredPipe pipe(OutFile(t.target));
        // These rounds share one fake and one set of boxes, so both are emptied to keep earlier
        // questions out of the comparison.
        ui = FakeSendUI();
        ui.overwriteAnswers = {FakeSendUI::Yes};
        // One Yes is enough, as only the first image meets the pipe. The second has a free name
        // and asks nothing.
        ui.failureAnswers = {FakeSendUI::Yes};
        boxes.shown.clear();
        EXPECT_TRUE(pipe.ReturnsUnanswered([&] { Run(t.type); }));
        EXPECT_EQ(ui.failureAsked,
                  std::vector<std::string>{t.failed + OutFile(t.target) +
                                           "\nIt is not a regular file (a folder, pipe or device has that name)" +
                                           LoadTranslatedString(IDS_CONTINUE_SAVING)});
        EXPECT_TRUE(boxes.shown.empty()) << "no count without Yes to All";
        // The pipe and the second image's file are cleared away, so the next type starts with an
        // empty folder.
        fs::remove_all(Out());
        fs::create_directories(Out());
    }
}
