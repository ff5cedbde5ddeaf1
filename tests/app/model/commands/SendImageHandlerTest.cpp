// Send To headless: which file goes to the editor, the target's name, the
// colour mode a rendered image is written with, the batch's questions and
// progress, replacing and failing without losing the photographer's files,
// and the launch of the editor. Files are written by the real TIFF exporter
// and read back by tiffinfo and exiftool.
#include "CSendImageHandler.h"
#include "ExportRoad.h"

#include "ColorEngine.h"
#include "FakeShell.h"
#include "ImagePool.h"
#include "ImageWerks.h"
#include "LocalizedText.h"
#include "NbErrorCodes.h"
#include "ProfileItemManager.h"
#include "SendToFakes.h"
#include "ShellCommand.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"
#include "ScratchMount.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace NimbalCore;
using namespace sendtest;
using lumora::test::HaveTool;
using lumora::test::RunCommand;

// Stored as the editor setting and compared with the program of each recorded launch.
constexpr const char* kEditor = "/opt/editor/bin/edit";

// A file that cannot be opened gives an empty vector, the same as an empty file, so compare with
// known content when the file has to exist.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces what was there. The stream is a temporary, so the file is flushed and closed when the
// statement ends and the next line can read it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SendImageHandlerTest : public ::testing::Test {
protected:
    // The folder name has a space, so paths with spaces go through each test of the fixture.
    // Output mode 1 keeps the linear question out of the way; tests that want it set the mode to
    // 0. Bit depth and profile are switched off here and turned on where they matter.
    void SetUp() override {
        fs::create_directories(folder_.path() / "photos");
        fs::create_directories(folder_.path() / "send to");
        ProfileItemManager pm;
        pm.SetString(PI_SEND_TO_FOLDER, Folder());
        pm.SetString(PI_SEND_FILES_TO_PATH, kEditor);
        pm.SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 1);
        pm.SetInt(PI_TIFF_16_BIT, 0);
        pm.SetInt(PI_EMBED_PROFILE_TIFF, 0);
    }
    // Gives the owner full rights on the folder back, so its contents can be removed afterwards.
    // The error_code form keeps a failure here from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(folder_.path() / "send to", fs::perms::owner_all, fs::perm_options::add, ec);
    }

    std::string Folder() const { return (folder_.path() / "send to").string(); }
    // Spells out the expected target by itself instead of calling TargetPath, so an error in that
    // function cannot hide in the expected values.
    std::string Target(const std::string& base) const { return Folder() + "/" + base + ".tif"; }
    std::string Source(const std::string& name) const { return (folder_.path() / "photos" / name).string(); }
    std::unique_ptr<Slide> MakeSlide(const std::string& name, P::ImageColorMode colorMode = P::ColorModeColor) {
        return std::make_unique<Slide>(Source(name), colorMode);
    }
    // The files in the send-to folder, hidden ones too.
    std::vector<std::string> Written() const {
        // Directory order is unspecified, so the names are sorted before they are compared.
        // Temporary files show up here as well, which is how the failure tests notice leftovers.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_.path() / "send to"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Uses a new handler for each call, so an answer such as Yes to All cannot carry over from one
    // send to the next in a test.
    void SendAll(const std::vector<ImageRendering*>& selection) {
        CSendImageHandler handler(ui);
        handler.SendImages(&selection);
        succeeded = handler.Succeeded();
    }
    void SendOne(ImageRendering* rendering) {
        CSendImageHandler handler(ui);
        handler.SendImage(rendering);
        succeeded = handler.Succeeded();
    }
    // The file is the single argument of each launch. The check for an empty list stays because
    // EXPECT_EQ does not stop the test, and indexing an empty list would be undefined.
    std::vector<std::string> Launched() const {
        std::vector<std::string> files;
        for (const auto& call : launcher.calls) {
            EXPECT_EQ(call.arguments.size(), 1u);
            files.push_back(call.arguments.empty() ? "" : call.arguments[0]);
        }
        return files;
    }

    lumora::test::TempFolder folder_;
    // Of these fakes the handler is handed ui alone. The store, the boxes, the launcher and the
    // file kinds reach it without being passed, so they must exist before a handler runs.
    FakeProfileStore store;
    ScriptedBoxes boxes;
    RecordingLauncher launcher;
    TargetKinds kinds;
    FakeSendUI ui;
    // -1 until a send has run, so that neither 0 nor 1 can match by accident.
    int succeeded = -1;
};

TEST(SendImageHandler, TargetIsTheNameCutBeforeItsLastDotComposedLiterally) {
    const struct {
        const char* folder;
        const char* name;
        const char* target;
    } rows[] = {
        {"/out", "beach.final.zyr", "/out/beach.final.tif"},
        {"/out", "beach", "/out/beach.tif"},
        {"/out", "IMG_0001.TIF", "/out/IMG_0001.tif"},
        {"/my pics/100%d", "50%s off.zyr", "/my pics/100%d/50%s off.tif"},
    };
    // The name loses what follows its last dot, so beach.final.zyr keeps "final", and a name
    // without a dot is kept whole. The rows with percent signs would come out garbled if folder or
    // name were used as a format string.
    for (const auto& r : rows) EXPECT_EQ(CSendImageHandler::TargetPath(r.folder, r.name), r.target) << r.name;
}

TEST(SendImageHandler, ColourModeFollowsTheOutputModeAndWhatTheImageOffers) {
    using Mode = WorkingSpaceOutputMode;
    const struct {
        std::vector<P::ImageColorMode> offered;
        P::ImageColorMode slideMode;
        Mode outputMode;
        // The answer expected from LinearPossible. It depends on the image and the slide's mode
        // but not on the output mode: the row with a linear slide sent to the working space still
        // says true.
        bool linear;
        P::ImageColorMode written;
    } rows[] = {
        {{P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         P::ColorModeColor,
         Mode::LinearMode,
         true,
         P::ColorModeLinear}, // Linear Mode on an image that offers it
        {{P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         P::ColorModeGrayscale,
         Mode::LinearMode,
         false,
         P::ColorModeGrayscale}, // a grayscale slide of a colour image stays grayscale
        {{P::ColorModeColor, P::ColorModeGrayscale},
         P::ColorModeColor,
         Mode::LinearMode,
         false,
         P::ColorModeColor}, // no linear offered: standard colour
        {{P::ColorModeColor, P::ColorModeGrayscale},
         P::ColorModeFileProfile,
         Mode::LinearMode,
         false,
         P::ColorModeColor},
        {{P::ColorModeLinear},
         P::ColorModeGrayscale,
         Mode::LinearMode,
         true,
         P::ColorModeLinear}, // a linear-only image is not a colour image set to grey
        {{P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         P::ColorModeLinear,
         Mode::RenderToRgbWorkingSpace,
         true,
         P::ColorModeColor}, // working space: colour, grey stays grey
        {{P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         P::ColorModeGrayscale,
         Mode::RenderToRgbWorkingSpace,
         false,
         P::ColorModeGrayscale},
        {{P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         P::ColorModeColor,
         Mode::Unknown,
         true,
         P::ColorModeColor}, // an unknown output mode renders into the working space
        {{P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale},
         P::ColorModeColor,
         static_cast<Mode>(7),
         true,
         P::ColorModeColor}, // a number no mode has
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "slide " << static_cast<int>(r.slideMode) << ", output " << static_cast<int>(r.outputMode));
        coretest::FakeImage image("/p/a.zyr");
        image.colorModes = r.offered;
        ImageProcessParam p;
        p.colorMode = r.slideMode;
        // Starts from another value than the one expected below, so the last check proves that
        // ApplyOutputMode sets it. The working space name is filled in for linear output too.
        p.outputSpaceMode = ImageProcessParam::OutputSpaceDefault;
        EXPECT_EQ(ExportRoad::LinearPossible(&image, p), r.linear);
        ExportRoad::ApplyOutputMode(p, r.outputMode, r.linear, "Space");
        EXPECT_EQ(p.colorMode, r.written);
        EXPECT_EQ(p.workingSpaceName, "Space");
        EXPECT_EQ(p.outputSpaceMode, P::OutputSpaceWorking);
    }
}

TEST_F(SendImageHandlerTest, AMissingOrInvalidSendToFolderStopsBeforeAnything) {
    WriteFile((folder_.path() / "a file").string(), "x");
    const struct {
        std::string folder;
        int message;
    } rows[] = {
        {"", IDS_SEND_TO_FOLDER_MISSING},
        {(folder_.path() / "a file").string(), IDS_SEND_TO_FOLDER_INVALID},
        {(folder_.path() / "gone").string(), IDS_SEND_TO_FOLDER_INVALID}, // the folder test fails
    };
    auto slide = MakeSlide("a.zyr");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.folder);
        // Overrides the folder that SetUp stored. The rows cover no folder at all, a plain file in
        // its place, and a path that does not exist.
        ProfileItemManager().SetString(PI_SEND_TO_FOLDER, r.folder);
        boxes.shown.clear();
        SendAll({slide->rendering.get()});
        SendOne(slide->rendering.get());
        // One message from the batch and one from the single send, with the same text: both roads
        // test the folder themselves.
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>(2, TranslatedText(r.message)));
    }
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_TRUE(slide->image->exportTargets.empty());
    // Not even the wait cursor was logged, so the folder is tested before the sending begins.
    EXPECT_TRUE(ui.log.empty());
}

TEST_F(SendImageHandlerTest, EmptySelectionPausesAndEndsWithoutMessageOrFile) {
    SendAll({});
    // The pause and the end come even with nothing to send, and an empty list counts as a success.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"wait", "pause 500", "end"}));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(succeeded, 1);
    // A null list does nothing at all.
    CSendImageHandler handler(ui);
    handler.SendImages(nullptr);
    handler.SendImage(nullptr);
    // Still the three entries from the empty batch: a null pointer returns before the wait is
    // shown, unlike an empty list.
    EXPECT_EQ(ui.log.size(), 3u);
}

TEST_F(SendImageHandlerTest, OneEntryIsWrittenWithoutProgressWindowAndHandedToTheEditor) {
    auto slide = MakeSlide("beach.final.zyr");
    SendAll({slide->rendering.get()});
    // The same log as for an empty selection: with a single entry there is no progress, step or
    // close.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"wait", "pause 500", "end"}));
    EXPECT_EQ(Written(), std::vector<std::string>{"beach.final.tif"});
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].program, kEditor);
    EXPECT_EQ(launcher.calls[0].arguments, std::vector<std::string>{Target("beach.final")});
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SendImageHandlerTest, BatchShowsProgressPerEntryAndSkipsEmptyEntries) {
    auto a = MakeSlide("a.zyr"), b = MakeSlide("b");
    SendAll({a->rendering.get(), nullptr, b->rendering.get()});
    // The null entry still counts in the range 0..3 and takes its step, so the bar reaches its end
    // although two files are written.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"wait", "progress 1129 0..3", "step", "step", "step", "close",
                                                "pause 500", "end"}));
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_EQ(Launched(), (std::vector<std::string>{Target("a"), Target("b")}));
    EXPECT_GT(ui.pumps, 0); // the window stays responsive while an image is written
}

TEST_F(SendImageHandlerTest, AnImageThatNeedsNoRenderingIsSentAsItsOwnFile) {
    auto jpeg = MakeSlide("finished.jpg");
    jpeg->image->mustRender = false;
    // A file already lies where a rendered copy would go. Since this image is sent as its own
    // file, that target must be neither asked about nor touched.
    WriteFile(Target("finished"), "old");
    auto raw = MakeSlide("raw.zyr");
    SendAll({jpeg->rendering.get(), raw->rendering.get()});
    EXPECT_EQ(Launched(), (std::vector<std::string>{Source("finished.jpg"), Target("raw")}));
    EXPECT_TRUE(jpeg->image->exportTargets.empty());
    EXPECT_TRUE(ui.overwriteAsked.empty());
    EXPECT_EQ(Bytes(Target("finished")), std::vector<uint8_t>({'o', 'l', 'd'}));

    // The preview: no send-to folder needed for it.
    launcher.calls.clear();
    ProfileItemManager().SetString(PI_SEND_TO_FOLDER, "");
    SendOne(jpeg->rendering.get());
    EXPECT_EQ(Launched(), std::vector<std::string>{Source("finished.jpg")});
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SendImageHandlerTest, PreviewWritesTheTargetAndLaunchesIt) {
    auto slide = MakeSlide("beach");
    SendOne(slide->rendering.get());
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(Written(), std::vector<std::string>{"beach.tif"});
    EXPECT_EQ(Launched(), std::vector<std::string>{Target("beach")});
    // Unlike the batch, the single send makes no pause before the end.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"wait", "end"}));
}

TEST_F(SendImageHandlerTest, LinearModeAsksOnceBeforeAnyFileAndCancelWritesNothing) {
    // Mode 0 is the linear output mode, in which an image that cannot be written linear raises the
    // question.
    ProfileItemManager().SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 0);
    auto linear = MakeSlide("linear.zyr");
    auto noLinear1 = MakeSlide("colour1.zyr"), noLinear2 = MakeSlide("grey.zyr", P::ColorModeGrayscale);
    noLinear1->image->colorModes = {P::ColorModeColor, P::ColorModeGrayscale};
    noLinear2->image->colorModes = {P::ColorModeColor, P::ColorModeGrayscale};
    const std::vector<ImageRendering*> selection{linear->rendering.get(), noLinear1->rendering.get(),
                                                 noLinear2->rendering.get()};

    boxes.answers = {MessageBoxService::kAnswerCancel};
    SendAll(selection);
    // Two of the three images lack linear, yet there is one question. The image that could be
    // written linear comes first in the selection and is not written either, so the whole
    // selection is examined before the first export.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TranslatedText(IDS_LINEAR_NOT_POSSIBLE)});
    EXPECT_EQ(boxes.shown[0].buttons, MessageBoxService::kOkCancel);
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_EQ(succeeded, 0);

    // OK: one question, then every image, the ones without linear in
    // standard colour or grey.
    boxes.shown.clear();
    // No new answer is scripted, and the send goes through, so the scripted box falls back to an
    // answer that continues.
    SendAll(selection);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TranslatedText(IDS_LINEAR_NOT_POSSIBLE)});
    EXPECT_EQ(Written(), (std::vector<std::string>{"colour1.tif", "grey.tif", "linear.tif"}));
    // The cancelled run rendered nothing, so the first entry in each list belongs to this run. The
    // grey slide stays grey rather than becoming colour.
    EXPECT_EQ(linear->image->renderedColorModes.front(), P::ColorModeLinear);
    EXPECT_EQ(noLinear1->image->renderedColorModes.front(), P::ColorModeColor);
    EXPECT_EQ(noLinear2->image->renderedColorModes.front(), P::ColorModeGrayscale);
    std::string space;
    ProfileItemManager().GetString(PI_WORKING_SPACE_NAME, space);
    // The linear image is also given the name of the working space.
    EXPECT_EQ(linear->image->renderedWorkingSpaces.front(), space);
}

TEST_F(SendImageHandlerTest, GrayscaleSlideStaysGrayscaleInLinearMode) {
    ProfileItemManager().SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 0);
    auto grey = MakeSlide("grey.zyr", P::ColorModeGrayscale);
    SendOne(grey->rendering.get());
    // The slide is grey, so linear is ruled out even though its image was given no narrower list
    // of modes. The question therefore appears for it on the single send too.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TranslatedText(IDS_LINEAR_NOT_POSSIBLE)});
    ASSERT_FALSE(grey->image->renderedColorModes.empty());
    EXPECT_EQ(grey->image->renderedColorModes.front(), P::ColorModeGrayscale);
    // The slide itself keeps its settings.
    EXPECT_EQ(grey->rendering->GetProcessParam().colorMode, P::ColorModeGrayscale);
}

TEST_F(SendImageHandlerTest, OutputModeLeftUnknownRendersIntoTheWorkingSpaceOnBothRoads) {
    // Item 31 still -1 after a migration that found nothing to migrate.
    store.values.erase({"Last Used", "RGB Working Space Output Mode"});
    ProfileItemManager().SetInt(PI_WORKING_SPACE_OUTPUT_MODE, -1);
    store.Set("TIFF Output Mode", "5");
    auto a = MakeSlide("a.zyr"), b = MakeSlide("b.zyr");
    SendAll({a->rendering.get(), b->rendering.get()});
    EXPECT_TRUE(boxes.shown.empty());
    // Without this the single send would find the batch's file and ask whether to replace it, and
    // the check for no boxes would fail.
    fs::remove(Target("a"));
    SendOne(a->rendering.get());
    EXPECT_TRUE(boxes.shown.empty());
    // The first entry comes from the batch and the last from the single send. A slide with default
    // modes is rendered linear when the output mode is 0, so colour here shows that -1 is not
    // taken for linear.
    EXPECT_EQ(a->image->renderedColorModes.front(), P::ColorModeColor);
    EXPECT_EQ(b->image->renderedColorModes.front(), P::ColorModeColor);
    EXPECT_EQ(a->image->renderedColorModes.back(), P::ColorModeColor);
}

TEST_F(SendImageHandlerTest, WrittenTiffHas16BitsAndTheEmbeddedWorkingSpaceWhenSet) {
    for (const char* tool : {"tiffinfo", "exiftool"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    // The embedded profile and its name depend on the colour engine, which is created here and
    // deleted at the end of the test, so later tests start without it.
    ASSERT_NE(ColorEngine::Instance(0, 1), nullptr);
    std::string space;
    ProfileItemManager().GetString(PI_WORKING_SPACE_NAME, space);
    const struct {
        // item17 goes into PI_TIFF_16_BIT and item33 into PI_EMBED_PROFILE_TIFF. Sixteen bits need
        // both the setting and an image that supports them: the second row lacks the support, the
        // third the setting.
        int item17;
        bool supports16;
        int item33;
        const char* bits;
        bool profile;
    } rows[] = {
        {1, true, 1, "16 16 16", true},
        {1, false, 0, "8 8 8", false},
        {0, true, 1, "8 8 8", true},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(n);
        ProfileItemManager pm;
        pm.SetInt(PI_TIFF_16_BIT, r.item17);
        pm.SetInt(PI_EMBED_PROFILE_TIFF, r.item33);
        // The counter moves on inside this line, so the name built after the send uses n - 1: the
        // first round writes and reads shot0. A new name each time also avoids the replace
        // question.
        auto slide = MakeSlide("shot" + std::to_string(n++) + ".zyr");
        slide->image->sixteenBits = r.supports16;
        SendOne(slide->rendering.get());
        const std::string file = Target("shot" + std::to_string(n - 1));
        int status = -1;
        // Error output is merged into the text, because tiffinfo may complain there and the search
        // for "Error" has to see it.
        const std::string info = RunCommand("tiffinfo '" + file + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("Bits/Sample: ") + (r.bits[0] == '1' ? "16" : "8")), std::string::npos) << info;
        const std::string exif =
            RunCommand("exiftool -s -s -s -BitsPerSample -ICC_Profile:ProfileDescription '" + file + "'");
        // The bit depths are on the first line exiftool prints. The profile description follows if
        // there is one, so finding the name of the working space in the output tells whether the
        // profile was embedded.
        EXPECT_EQ(exif.substr(0, exif.find('\n')), r.bits);
        EXPECT_EQ(exif.find(space) != std::string::npos, r.profile) << exif;
    }
    ColorEngine::DeleteInstance();
}

TEST_F(SendImageHandlerTest, ReplaceQuestionNamesMetadataLossForAnExtendedRangeJpegTarget) {
    auto plain = MakeSlide("plain.zyr"), wide = MakeSlide("wide.zyr"), cancel = MakeSlide("cancel.zyr");
    for (const char* base : {"plain", "wide", "cancel"}) WriteFile(Target(base), std::string("old ") + base);
    // Of the three targets just this one is given a file type, and it is the one whose question
    // speaks of lost metadata.
    kinds.fileTypes[Target("wide")] = 3;
    // The answers are used in order, one for each target. Second is the other button, which here
    // cancels the batch.
    ui.overwriteAnswers = {FakeSendUI::Yes, FakeSendUI::Yes, FakeSendUI::Second};
    SendAll({plain->rendering.get(), wide->rendering.get(), cancel->rendering.get()});
    ASSERT_EQ(ui.overwriteAsked.size(), 3u);
    EXPECT_EQ(ui.overwriteAsked[0], TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {Target("plain")}));
    EXPECT_EQ(ui.overwriteAsked[1], TranslatedText(IDS_ALREADY_EXISTS_METADATA_LOST, {Target("wide")}));
    // Cancel ends the batch: the two replaced, the third kept, only the two
    // launched, and the progress window gone.
    EXPECT_EQ(Launched(), (std::vector<std::string>{Target("plain"), Target("wide")}));
    const std::string old = "old cancel";
    EXPECT_EQ(Bytes(Target("cancel")), std::vector<uint8_t>(old.begin(), old.end()));
    // "old plain" has 9 bytes, so another size shows that the file was really replaced.
    EXPECT_NE(Bytes(Target("plain")).size(), 9u);
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(ui.log.back(), "end");
    EXPECT_EQ(ui.Count("close"), 1u);
    // A cancelled batch skips the pause but still closes the progress window and logs its end.
    EXPECT_EQ(ui.Count("pause 500"), 0u);
    // The targets the question opened are not left in the pool.
    EXPECT_FALSE(ImagePool::Instance()->Contains(FilePathSpec(Target("plain"))));
}

TEST_F(SendImageHandlerTest, YesToAllReplacesLaterTargetsAndATargetOpenInTheProgramFails) {
    std::vector<std::unique_ptr<Slide>> slides;
    std::vector<ImageRendering*> selection;
    for (const char* name : {"a.zyr", "b.zyr", "open.zyr", "d.zyr"}) {
        slides.push_back(MakeSlide(name));
        selection.push_back(slides.back()->rendering.get());
        WriteFile(Target(fs::path(name).stem().string()), "old");
    }
    // The program shows open.tif in a window.
    ImageRef shown;
    // The reference keeps the image open for the rest of the test. If it went away early, the
    // target would no longer count as open and the replace would succeed.
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(Target("open")), shown), 0);
    // Given at the first target, it also answers for b, open and d. It does not force open.tif
    // through: that one fails and raises the failure question, whose Yes means to go on.
    ui.overwriteAnswers = {FakeSendUI::YesToAll};
    ui.failureAnswers = {FakeSendUI::Yes};
    SendAll(selection);
    EXPECT_EQ(ui.overwriteAsked.size(), 1u);
    ASSERT_EQ(ui.failureAsked.size(), 1u);
    EXPECT_EQ(ui.failureAsked[0], TranslatedText(IDS_SEND_TO_SAVE_FAILED, {"open.zyr", Target("open")}) +
                                      TranslatedText(IDS_CONTINUE_SAVING));
    EXPECT_EQ(Launched(), (std::vector<std::string>{Target("a"), Target("b"), Target("d")}));
    EXPECT_EQ(Bytes(Target("open")), std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_GT(Bytes(Target("d")).size(), 3u);
    // The failed entry takes its step as well, so the count equals the selection. The batch still
    // reports success, since the user chose to continue.
    EXPECT_EQ(ui.Count("step"), 4u);
    EXPECT_EQ(succeeded, 1);
}

TEST_F(SendImageHandlerTest, FailureQuestionNoEndsTheBatchAndYesToAllSilencesLaterFailures) {
    std::vector<std::unique_ptr<Slide>> slides;
    std::vector<ImageRendering*> selection;
    for (const char* name : {"f1.zyr", "f2.zyr", "ok.zyr", "f3.zyr"}) {
        slides.push_back(MakeSlide(name));
        selection.push_back(slides.back()->rendering.get());
        // The names that start with f fail while rendering, before any file is written; ok.zyr
        // renders normally.
        if (name[0] == 'f')
            slides.back()->image->beforeRender = [](ProgressCB*) { YLM_THROW("Test::Render", NbErrFileWriteFailed); };
    }
    ui.failureAnswers = {FakeSendUI::Second};
    SendAll(selection);
    // The batch stops at f1: f2 is never asked about, and ok.zyr, which would have worked, is not
    // launched.
    EXPECT_EQ(ui.failureAsked.size(), 1u);
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(ui.Count("close"), 1u);

    // Resets the log and the answers, so the counts below belong to the second run. The slides are
    // used again and fail in the same way.
    ui = FakeSendUI();
    ui.failureAnswers = {FakeSendUI::YesToAll};
    boxes.shown.clear();
    SendAll(selection);
    // Asked once, at f1. The failures of f2 and f3 pass in silence while ok.zyr between them is
    // still sent, which gives the 1 of 4 in the closing message.
    EXPECT_EQ(ui.failureAsked.size(), 1u);
    EXPECT_EQ(Launched(), std::vector<std::string>{Target("ok")});
    EXPECT_EQ(Written(), std::vector<std::string>{"ok.tif"});
    EXPECT_EQ(succeeded, 1);
    // The failures passed without a word: the end says what came of them.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"1 of 4 images were saved; 3 could not be saved."});
}

TEST_F(SendImageHandlerTest, CancelledRenderEndsTheBatchSilentlyAndKeepsTheOldFile) {
    auto a = MakeSlide("a.zyr"), b = MakeSlide("b.zyr"), c = MakeSlide("c.zyr");
    WriteFile(Target("b"), "old b");
    // The error code decides what follows: a cancelled render raises no failure question and ends
    // the batch, where a failed write would ask whether to continue.
    b->image->beforeRender = [](ProgressCB*) { YLM_THROW("Test::Render", NbErrRenderCancelled); };
    ui.overwriteAnswers = {FakeSendUI::Yes};
    SendAll({a->rendering.get(), b->rendering.get(), c->rendering.get()});
    EXPECT_TRUE(ui.failureAsked.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Launched(), std::vector<std::string>{Target("a")});
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.tif", "b.tif"}));
    // The user had agreed to replace this file, so its old bytes show that the target is left
    // alone until the new image is complete. c.zyr after it is never started.
    EXPECT_EQ(Bytes(Target("b")), std::vector<uint8_t>({'o', 'l', 'd', ' ', 'b'}));
    EXPECT_EQ(succeeded, 0);
}

TEST_F(SendImageHandlerTest, CancelInTheProgressWindowStopsBeforeTheNextImage) {
    std::vector<std::unique_ptr<Slide>> slides;
    std::vector<ImageRendering*> selection;
    for (const char* name : {"1.zyr", "2.zyr", "3.zyr", "4.zyr"}) {
        slides.push_back(MakeSlide(name));
        selection.push_back(slides.back()->rendering.get());
    }
    // Counted from 0: entries 0 and 1 are written, and the cancel is seen before the third. What
    // was already written stays and has been launched.
    ui.cancelBeforeEntry = 2;
    SendAll(selection);
    EXPECT_EQ(Written(), (std::vector<std::string>{"1.tif", "2.tif"}));
    EXPECT_EQ(Launched(), (std::vector<std::string>{Target("1"), Target("2")}));
    EXPECT_EQ(ui.Count("close"), 1u);
    EXPECT_EQ(ui.Count("pause 500"), 0u);
    EXPECT_EQ(ui.log.back(), "end");
}

TEST_F(SendImageHandlerTest, SlideDroppedDuringTheBatchIsStillSentFromItsCopy) {
    auto a = MakeSlide("a.zyr"), b = MakeSlide("b.zyr");
    std::vector<ImageRendering*> selection{a->rendering.get(), b->rendering.get()};
    // The contact sheet removes the second slide while the first is stepped.
    ui.onStep = [&] {
        // Runs at each step, so after the first one b is already null. The selection still holds
        // the pointer to the freed rendering, and the handler therefore must have copied what it
        // needs from each slide before the first step.
        if (b) b.reset();
    };
    SendAll(selection);
    EXPECT_EQ(Launched(), (std::vector<std::string>{Target("a"), Target("b")}));
}

TEST_F(SendImageHandlerTest, PreviewReplaceAnsweredYesThenCancelAtTheLinearQuestionKeepsTheOldBytes) {
    ProfileItemManager().SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 0);
    auto slide = MakeSlide("beach.zyr");
    slide->image->colorModes = {P::ColorModeColor, P::ColorModeGrayscale};
    const std::string old = "the photographer's earlier file";
    WriteFile(Target("beach"), old);
    // The single send asks about replacing first and about linear second. The answers follow that
    // order, and swapping them would test something else.
    boxes.answers = {MessageBoxService::kAnswerYes, MessageBoxService::kAnswerCancel};
    SendOne(slide->rendering.get());
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {Target("beach")}),
                                                       TranslatedText(IDS_LINEAR_NOT_POSSIBLE)}));
    EXPECT_EQ(boxes.shown[0].buttons, MessageBoxService::kYesNo);
    // Yes to the first question alone changes nothing on disk; the old file is still whole when
    // the second question is cancelled.
    EXPECT_EQ(Bytes(Target("beach")), std::vector<uint8_t>(old.begin(), old.end()));
    EXPECT_EQ(Written(), std::vector<std::string>{"beach.tif"});
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_EQ(succeeded, 0);

    // No at the replace question: nothing written, nothing launched.
    boxes.shown.clear();
    boxes.answers = {MessageBoxService::kAnswerNo};
    SendOne(slide->rendering.get());
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Bytes(Target("beach")), std::vector<uint8_t>(old.begin(), old.end()));
    EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(SendImageHandlerTest, PreviewFailuresReportOnceAndLeaveTheOldFile) {
    const struct {
        const char* name;
        int code;
        // Whether the failure is told to the user. A cancelled render ends without a message, as
        // it does in the batch.
        bool message;
    } rows[] = {
        {"failed.zyr", NbErrFileWriteFailed, true},
        {"cancelled.zyr", NbErrRenderCancelled, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        boxes.shown.clear();
        auto slide = MakeSlide(r.name);
        const std::string base = fs::path(r.name).stem().string();
        WriteFile(Target(base), "old");
        const int code = r.code;
        slide->image->beforeRender = [code](ProgressCB*) { YLM_THROW("Test::Render", code); };
        boxes.answers = {MessageBoxService::kAnswerYes};
        SendOne(slide->rendering.get());
        // The replace question comes in both rows because an old file was put there; the failure
        // message follows just for the failed write, and once.
        std::vector<std::string> expected{TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {Target(base)})};
        if (r.message) expected.push_back(TranslatedText(IDS_SEND_TO_SAVE_FAILED, {r.name, Target(base)}));
        EXPECT_EQ(boxes.Texts(), expected);
        EXPECT_EQ(Bytes(Target(base)), std::vector<uint8_t>({'o', 'l', 'd'}));
        EXPECT_TRUE(launcher.calls.empty());
        EXPECT_EQ(succeeded, 0);
    }
    // Only the old files: no temporary left behind.
    EXPECT_EQ(Written(), (std::vector<std::string>{"cancelled.tif", "failed.tif"}));
}

// An exporter that writes straight to its target and fails part-way.
class InPlaceFailingExport : public ExportTIFFImage {
public:
    using ExportTIFFImage::ExportTIFFImage;
    // Leaves a partial file under the final name before it throws, so nothing but the handler's
    // own clean-up can remove it.
    void SaveFile() override {
        WriteFile(target_.GetPath(), "partial");
        YLM_THROW("InPlaceFailingExport::SaveFile", NbErrFileWriteFailed);
    }
};

TEST_F(SendImageHandlerTest, AFailedExportRemovesOnlyWhatItWrote) {
    auto fresh = MakeSlide("fresh.zyr"), refused = MakeSlide("refused.zyr");
    for (Slide* s : {fresh.get(), refused.get()})
        s->image->makeExporter = [](ImageRendering& r, const FilePathSpec& t, ExportImageArray* a) -> ExportImage* {
            return new InPlaceFailingExport(r, t, a);
        };
    // The refused replace: the target is shown by the program.
    WriteFile(Target("refused"), "old");
    ImageRef shown;
    // Keeps the target open, so the replace is refused after the user says Yes and before an
    // exporter is made.
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(Target("refused")), shown), 0);
    ui.overwriteAnswers = {FakeSendUI::Yes};
    ui.failureAnswers = {FakeSendUI::Yes, FakeSendUI::Yes};
    SendAll({fresh->rendering.get(), refused->rendering.get()});
    EXPECT_EQ(ui.failureAsked.size(), 2u);
    // No export was started for the refused image, so there was nothing of its own to remove, and
    // the clean-up must not touch the file already there.
    EXPECT_TRUE(refused->image->exportTargets.empty());
    // The partial fresh.tif is gone. Deleting the target after each failure would also have
    // removed refused.tif, which this test guards against.
    EXPECT_EQ(Written(), std::vector<std::string>{"refused.tif"});
    EXPECT_EQ(Bytes(Target("refused")), std::vector<uint8_t>({'o', 'l', 'd'}));
}

// Real places refuse the sent file: a full disk, a read-only mount, a folder
// the user may not write, an old file made immutable or append-only, a disk
// that answers writes with an input/output error. The
// message keeps its first words and says the cause the system gave instead
// of guessing that the file is in use; an old file stays as it was.
TEST_F(SendImageHandlerTest, ARefusedSendSaysTheCauseTheSystemGave) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    using lumora::test::Scratch;
    const struct {
        const char* name;
        Scratch kind;
        const char* attribute; // chattr's, on the old file; none: no old file
        const char* cause;
    } places[] = {
        {"full disk", Scratch::Full, nullptr, "The disk is full"},
        {"read-only disk, over an old file", Scratch::ReadOnly, "", "The disk or folder is read-only"},
        {"no permission, over an old file", Scratch::NoPermission, "", "You have no permission to change files there"},
        {"immutable old file", Scratch::Attributes, "+i", "Operation not permitted"},
        {"append-only old file", Scratch::Attributes, "+a", "Operation not permitted"},
        {"disk reporting input/output errors, over an old file", Scratch::InputOutputError, "",
         "The disk reported an input/output error"},
    };
    const std::string old = "old target";
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        const bool withOld = p.attribute != nullptr;
        // For the attribute cases the old file is written later, inside the scratch mount, because
        // chattr has to act on a file of that file system.
        if (withOld && p.kind != Scratch::Attributes) WriteFile(Target("shot"), old);
        // Everything that goes wrong inside is gathered in the returned string, so an empty string
        // means the place behaved as expected.
        const std::string told = lumora::test::InScratch(
            Folder(), p.kind,
            [&]() -> std::string {
                // A disk that never filled would let the export succeed, so this is reported as
                // its own problem.
                if (p.kind == Scratch::Full && !lumora::test::FillUp(Folder())) return "the disk did not fill";
                if (p.kind == Scratch::Attributes) {
                    WriteFile(Target("shot"), old);
                    const std::string chattr = "chattr " + std::string(p.attribute) + " '" + Target("shot") + "'";
                    if (std::system(chattr.c_str()) != 0) return "chattr " + std::string(p.attribute) + " failed";
                }
                Slide shot(Source("shot.zyr"));
                boxes.answers = {MessageBoxService::kAnswerYes};
                SendOne(shot.rendering.get());
                // The exact list of boxes in order: the question if there is an old file, then one
                // message whose second line is the system's cause.
                std::vector<std::string> expected;
                if (withOld) expected.push_back(TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {Target("shot")}));
                expected.push_back("Unable to save shot.zyr to TIFF file " + Target("shot") + "\n" + p.cause + ".");
                std::string wrong;
                if (boxes.Texts() != expected)
                    wrong += "told: " + (boxes.shown.empty() ? std::string("nothing") : boxes.shown.back().text) + "; ";
                if (withOld && Bytes(Target("shot")) != std::vector<uint8_t>(old.begin(), old.end()))
                    wrong += "the old file changed; ";
                std::vector<std::string> kept;
                if (withOld) kept.push_back("shot.tif");
                // Files that the place itself brings along are expected too: the filler that used
                // up the space, and the lost+found folder of a new ext4 file system. Anything
                // beyond these was left by the send.
                if (p.kind == Scratch::Full) kept.push_back(".filler");
                if (p.kind == Scratch::Attributes) kept.push_back("lost+found");
                std::sort(kept.begin(), kept.end());
                if (Written() != kept) wrong += "left behind: " + std::to_string(Written().size()) + " files; ";
                if (succeeded != 0) wrong += "told as sent; ";
                return wrong;
            },
            p.kind == Scratch::Attributes ? 8u << 20 : 64u * 1024);
        // Just the two kinds that need an ext4 loop or a FUSE mount may be passed over. If another
        // place cannot be made, the text is not empty and the check below fails.
        if (told == lumora::test::kScratchNotMade &&
            (p.kind == Scratch::Attributes || p.kind == Scratch::InputOutputError)) {
            std::printf("no ext4 loop or FUSE mount here: %s not tried\n", p.name);
            continue;
        }
        EXPECT_EQ(told, "");
        // Removes the old file from the ordinary folder, so that the full-disk and other cases do
        // not see it. A file that is not there is no error.
        fs::remove(Target("shot"));
    }
}

// The export runs in a child process whose files may not grow past a few
// kilobytes: the write fails part-way, and the message names the limit.
TEST_F(SendImageHandlerTest, ExportStoppedByTheFileSizeLimitSaysSoAndLeavesNoFile) {
    const std::string old = "old target";
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing" : "new");
        if (existing) WriteFile(Target("big"), old);
        // The limit would last for the rest of the process and also strike later tests, so it is
        // set in a child. The child works on copies of the fakes, which is why it must judge the
        // result itself and hand it back as an exit code.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process when a write passes the limit. Ignored, it
            // lets the write fail with an error that the handler can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // Both the soft and the hard limit are 2048 bytes, less than the exported image needs.
            // Exit code 90 means the limit could not be set, 91 that the result was wrong.
            const rlimit limit{2048, 2048};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
            Slide big(Source("big.zyr"));
            CSendImageHandler handler(ui);
            handler.SendImage(big.rendering.get());
            // The child leaves through _exit, so no destructors run there and the folder it shares
            // with the parent is not cleaned up under it.
            const bool reported =
                !boxes.shown.empty() &&
                boxes.shown.back().text == "Unable to save big.zyr to TIFF file " + Target("big") +
                                               "\nThe file would be larger than the file-size limit Lumora runs "
                                               "under or the file system allows.";
            ::_exit(handler.Succeeded() == 0 && reported && launcher.calls.empty() ? 0 : 91);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Fails if a signal ended the child; the exit code has a meaning only after this check.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (existing) {
            // The old file alone is left, with its bytes unchanged. In the first round, without an
            // old file, the folder must be empty again.
            EXPECT_EQ(Written(), std::vector<std::string>{"big.tif"});
            EXPECT_EQ(Bytes(Target("big")), std::vector<uint8_t>(old.begin(), old.end()));
        } else {
            EXPECT_TRUE(Written().empty());
        }
    }
}

TEST_F(SendImageHandlerTest, EditorThatCannotStartIsReportedAndTheBatchGoesOn) {
    // Each launch is refused from here on, while rendering and writing work as usual.
    launcher.starts = false;
    auto a = MakeSlide("a.zyr"), b = MakeSlide("b.zyr");
    SendAll({a->rendering.get(), b->rendering.get()});
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{TranslatedText(IDS_SEND_TO_CANNOT_OPEN, {Target("a"), kEditor}),
                                        TranslatedText(IDS_SEND_TO_CANNOT_OPEN, {Target("b"), kEditor})}));
    EXPECT_EQ(boxes.shown[0].buttons, MessageBoxService::kOk);
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.tif", "b.tif"}));
    // A failed launch does not count as a failed send: both files stay on disk and the user is
    // told about each one.
    EXPECT_EQ(succeeded, 1);
}

TEST_F(SendImageHandlerTest, EmptyEditorSettingOpensEachFileWithItsAssociatedProgram) {
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, "");
    auto a = MakeSlide("a.zyr"), jpeg = MakeSlide("b.jpg");
    jpeg->image->mustRender = false;
    SendAll({a->rendering.get(), jpeg->rendering.get()});
    ASSERT_EQ(launcher.calls.size(), 2u);
    // The empty setting is passed on as an empty program name, for the rendered file and for the
    // image sent as its own file alike.
    for (const auto& call : launcher.calls) EXPECT_EQ(call.program, "");
    EXPECT_EQ(Launched(), (std::vector<std::string>{Target("a"), Source("b.jpg")}));
}

} // namespace
