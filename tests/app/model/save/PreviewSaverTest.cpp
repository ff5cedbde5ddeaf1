// The preview's saving headless: the names Save As proposes and writes, the
// order of its questions, an existing file kept until its replacement is
// complete (also when the Linear warning is cancelled or the write fails),
// the copy with settings and sound files, Save and the question before the
// window closes, and the Save As dialog's Open With box.
#include "PreviewSaver.h"

#include "FakeShell.h"
#include "ImageWerks.h"
#include "PreviewSaveDialogPresenter.h"
#include "ProfileItemManager.h"
#include "SaveFakes.h"
#include "SaveSelectedPresenter.h"
#include "ShellCommand.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace NimbalCore;
using sendtest::FakeSendUI;

// A file that cannot be opened reads as an empty string, just like an empty file. Where the
// difference matters, the tests also compare the folder's list from Written().
std::string PreviewBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are on hand
// for the next line. An existing file is replaced, and a failed write is not reported.
void PreviewWrite(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The preview document and its Save As dialog, answered from the test.
class FakePreviewHost : public PreviewSaveHost {
public:
    ImageRendering* Rendering() override { return rendering; }
    bool IsModified() override { return modified; }
    void SetModified(bool value) override { modified = value; }
    std::string Title() override { return "frame.zyr"; }
    bool RunSaveAsDialog(const std::string& folder, const std::string& proposedName, int& type,
                         std::string& path) override {
        // The type goes both ways: it comes in as the proposal and leaves as the choice. The
        // proposal is therefore recorded before chosenType overwrites it, and a cancelled dialog
        // leaves type and path as they were.
        shownFolder = folder;
        shownName = proposedName;
        shownType = type;
        ++dialogs;
        if (!confirm) return false;
        type = chosenType;
        path = chosenPath;
        return true;
    }
    void DiscardChanges() override { ++discarded; }

    ImageRendering* rendering = nullptr;
    bool modified = false;
    int discarded = 0;
    bool confirm = true;
    int chosenType = 1;
    std::string chosenPath;
    std::string shownFolder, shownName;
    int shownType = 0;
    int dialogs = 0;
};

class PreviewSaverTest : public ::testing::Test {
protected:
    // Starts each test from the same three output settings and a source file holding "raw frame",
    // the bytes later compared to see whether the original was touched. The file is written before
    // the slide is built on its path.
    void SetUp() override {
        fs::create_directories(folder_.path() / "photos");
        fs::create_directories(folder_.path() / "out");
        ProfileItemManager pm;
        pm.SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 1);
        pm.SetInt(PI_TIFF_16_BIT, 0);
        pm.SetInt(PI_EMBED_PROFILE_TIFF, 0);
        PreviewWrite(Source("frame.zyr"), "raw frame");
        slide = std::make_unique<savetest::BatchSlide>(Source("frame.zyr"));
        host.rendering = slide->rendering.get();
    }
    void TearDown() override {
        // Two of the tests take the write permission away and may stop before giving it back. The
        // error_code form keeps a missing file from throwing during the clean-up.
        std::error_code ec;
        fs::permissions(folder_.path() / "photos" / "frame.zyr", fs::perms::owner_all, fs::perm_options::add, ec);
    }
    std::string Source(const std::string& name) const { return (folder_.path() / "photos" / name).string(); }
    std::string Out(const std::string& name) const { return (folder_.path() / "out" / name).string(); }
    // The directory order is unspecified, so the names are sorted before comparing. The list holds
    // everything in the folder, so an exact match also shows that no temporary or half-written
    // file was left behind.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_.path() / "out"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the folder goes last, after everything that may
    // still use its files. The saver comes at the end because it keeps working with the host and
    // ui handed to it.
    lumora::test::TempFolder folder_;
    FakeProfileStore store;
    sendtest::ScriptedBoxes boxes;
    sendtest::RecordingLauncher launcher;
    savetest::BatchKinds kinds;
    FakeSendUI ui;
    FakePreviewHost host;
    std::unique_ptr<savetest::BatchSlide> slide;
    PreviewSaver saver{host, ui};
};

TEST(PreviewSaverNames, ProposedAndWrittenNames) {
    // The name is cut at its last dot, so "a.b.zyr" keeps "a.b". A name without a dot gives an
    // empty proposal, not the name itself.
    EXPECT_EQ(PreviewSaver::ProposedName("frame.zyr"), "frame");
    EXPECT_EQ(PreviewSaver::ProposedName("a.b.zyr"), "a.b");
    EXPECT_EQ(PreviewSaver::ProposedName("README"), "");
    // Type 1 wants .tif, type 2 .jpg and type 3 the source's own extension, compared without
    // regard to case. A different extension is kept and the right one added: "shot.jpeg" as type 1
    // becomes "shot.jpeg.tif".
    const struct {
        const char* chosen;
        int type;
        const char* source;
        const char* target;
    } rows[] = {
        {"/o/shot.TIF", 1, "frame.zyr", "/o/shot.TIF"},     {"/o/shot.jpeg", 1, "frame.zyr", "/o/shot.jpeg.tif"},
        {"/o/shot", 1, "frame.zyr", "/o/shot.tif"},         {"/o/shot.tif", 1, "frame.zyr", "/o/shot.tif"},
        {"/o/shot.JPG", 2, "frame.zyr", "/o/shot.JPG"},     {"/o/shot.tif", 2, "frame.zyr", "/o/shot.tif.jpg"},
        {"/o/copy.ZYR", 3, "frame.zyr", "/o/copy.ZYR"},     {"/o/copy", 3, "frame.zyr", "/o/copy.zyr"},
        {"/o/copy.tif", 3, "frame.zyr", "/o/copy.tif.zyr"}, {"/o/copy", 3, "README", "/o/copy"},
        {"/o.d/copy", 1, "frame.zyr", "/o.d/copy.tif"},     {"/o/copy", 4, "frame.zyr", ""},
    };
    // The later rows hold the edge cases: a source without an extension adds none, the dot in the
    // folder "/o.d" is not taken for one, and an unknown type gives an empty path.
    for (const auto& r : rows)
        EXPECT_EQ(PreviewSaver::TargetFor(r.chosen, r.type, r.source), r.target) << r.chosen << " " << r.type;
}

TEST_F(PreviewSaverTest, SaveAsProposesTheNameAndRemembersFolderAndType) {
    // Out("") ends in a slash, while the folder stored after the save is expected without one.
    ProfileItemManager().SetString(PI_LAST_FILE_SAVE_AS_PATH, Out(""));
    ProfileItemManager().SetInt(PI_SAVE_AS_FILE_TYPE, 9); // out of range: TIFF
    host.chosenPath = Out("shot");
    host.chosenType = 2;
    saver.SaveAs();
    EXPECT_EQ(host.shownName, "frame");
    EXPECT_EQ(host.shownType, 1);
    EXPECT_EQ(saver.saveOutcome, 1);
    EXPECT_EQ(saver.saveAsType, 2);
    // The chosen name "shot" had no extension, so type 2 added .jpg. One entry in the folder also
    // means that the intermediate file, if any, is gone.
    EXPECT_EQ(Written(), std::vector<std::string>{"shot.jpg"});
    EXPECT_EQ(ui.log, (std::vector<std::string>{"progress 59505 0..0", "close"}));
    int type = 0;
    std::string folder;
    ProfileItemManager().GetInt(PI_SAVE_AS_FILE_TYPE, type);
    ProfileItemManager().GetString(PI_LAST_FILE_SAVE_AS_PATH, folder);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(folder, (folder_.path() / "out").string());
    // The decoder reads the file to its end and so finds a damaged or cut-off JPEG that the name
    // alone would not show. Without the tool this step is skipped; status starts at -1 so an unset
    // result fails.
    if (lumora::test::HaveTool("djpeg")) {
        int status = -1;
        lumora::test::RunCommand("djpeg '" + Out("shot.jpg") + "' > /dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
    }

    // A cancelled dialog counts as not saved and resets the outcome of 1 left by the first save.
    // The type it was offered is now 2, the one stored by that save.
    host.confirm = false;
    saver.SaveAs();
    EXPECT_EQ(saver.saveOutcome, 0);
    EXPECT_EQ(host.shownType, 2);
}

TEST_F(PreviewSaverTest, ReplacingATargetOpenInAnotherWindowFailsAndKeepsIt) {
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        const std::string target = Out(type == 1 ? "open.tif" : "open.jpg");
        PreviewWrite(target, "old");
        // This reference keeps the target open as an image while the save runs, which is what
        // makes the replacement fail. It is released at the end of the loop's pass.
        ImageRef shown;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(target), shown), 0);
        boxes.shown.clear();
        boxes.answers = {MessageBoxService::kAnswerYes};
        type == 1 ? saver.SaveAsTIFF(target) : saver.SaveAsJPEG(target);
        // The first box is the question and the second the failure message, so answering Yes was
        // not enough to lose the old file.
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text, TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {target}));
        EXPECT_EQ(boxes.shown[1].text,
                  TranslatedText(type == 1 ? IDS_SEND_TO_SAVE_FAILED : IDS_SAVE_JPEG_FAILED, {"frame.zyr", target}));
        EXPECT_EQ(PreviewBytes(target), "old");
        EXPECT_EQ(saver.saveOutcome, 0);
    }
    // No keeps the file without a message.
    boxes.shown.clear();
    boxes.answers = {MessageBoxService::kAnswerNo};
    // The image is no longer held open here, so the refusal comes from the answer No alone.
    saver.SaveAsTIFF(Out("open.tif"));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(PreviewBytes(Out("open.tif")), "old");
    EXPECT_EQ(Written(), (std::vector<std::string>{"open.jpg", "open.tif"}));
}

TEST_F(PreviewSaverTest, LinearWarningCancelledKeepsTheOldFileAndTheCloseStillAsks) {
    // Output mode 0, together with the colour modes set below, brings up the Linear warning that
    // the fixture's mode 1 avoids.
    ProfileItemManager().SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 0);
    slide->image->colorModes = {NimbalCore::ImageProcessParam::ColorModeColor,
                                NimbalCore::ImageProcessParam::ColorModeGrayscale};
    host.modified = true;
    PreviewWrite(Out("shot.tif"), "old shot");
    // The answers are used in order: Yes to replacing the file, then Cancel at the Linear warning.
    // The old file has to survive although its replacement was already agreed to.
    boxes.answers = {MessageBoxService::kAnswerYes, MessageBoxService::kAnswerCancel};
    saver.SaveAsTIFF(Out("shot.tif"));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {Out("shot.tif")}),
                                                       LoadTranslatedString(IDS_LINEAR_NOT_POSSIBLE)}));
    EXPECT_EQ(PreviewBytes(Out("shot.tif")), "old shot");
    EXPECT_EQ(Written(), std::vector<std::string>{"shot.tif"});
    // The warning comes before any rendering, so no progress window was opened.
    EXPECT_TRUE(ui.log.empty());
    EXPECT_EQ(saver.saveOutcome, 0);

    boxes.shown.clear();
    boxes.answers = {MessageBoxService::kAnswerCancel};
    // The cancelled save left the document modified, so closing still asks, and Cancel there
    // returns false to keep the window open.
    EXPECT_FALSE(saver.SaveModified());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TranslatedText(IDS_SAVE_CHANGES_TO, {Source("frame.zyr")})});
}

TEST_F(PreviewSaverTest, CancelInTheProgressWindowLeavesNoFileAndNoMessage) {
    ui.cancelAtPercent = 50;
    // The render reports its progress in steps of ten and throws the cancel error as soon as the
    // callback returns false. A render may also come without a callback, hence the null check.
    slide->image->beforeRender = [](ProgressCB* progress) {
        for (int percent = 0; percent <= 100; percent += 10)
            if (progress && !progress->Progress(percent)) YLM_THROW("Test::Render", NbErrRenderCancelled);
    };
    PreviewWrite(Out("kept.tif"), "old");
    // The two saves cover both cases: a new target, which must not appear, and an existing one,
    // which must keep its content. No answer is scripted for the second save's question; the two
    // closes below show that it got past it.
    saver.SaveAsTIFF(Out("new.tif"));
    saver.SaveAsTIFF(Out("kept.tif"));
    EXPECT_EQ(Written(), std::vector<std::string>{"kept.tif"});
    EXPECT_EQ(PreviewBytes(Out("kept.tif")), "old");
    EXPECT_EQ(boxes.shown.size(), 1u); // only the replace question
    // Both progress windows were closed even though the render left by an exception.
    EXPECT_EQ(ui.Count("close"), 2u);
    EXPECT_EQ(saver.saveOutcome, 0);
}

TEST_F(PreviewSaverTest, OpenWithStartsTheApplicationAndReportsOneThatCannotStart) {
    ProfileItemManager().SetInt(PI_TIFF_OPEN_WITH, 1);
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, "/opt/viewer");
    saver.SaveAsTIFF(Out("a.tif"));
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].arguments, std::vector<std::string>{Out("a.tif")});
    EXPECT_TRUE(boxes.shown.empty());
    // The file is written before the application is started, so a failed start is reported in a
    // message but the outcome stays 1.
    launcher.starts = false;
    saver.SaveAsTIFF(Out("b.tif"));
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{TranslatedText(IDS_SEND_TO_CANNOT_OPEN, {Out("b.tif"), "/opt/viewer"})});
    EXPECT_EQ(saver.saveOutcome, 1);
}

TEST_F(PreviewSaverTest, WriteStoppedByTheFileSizeLimitSaysSoAndLeavesTheOldFile) {
    // The message names the limit as the cause, not a file in use: the same
    // save will fail again however often it is tried.
    const struct {
        // Both writers take the same path through the checks; the member pointer lets one loop run
        // them.
        const char* name;
        void (PreviewSaver::*save)(const std::string&);
    } writers[] = {{"big.tif", &PreviewSaver::SaveAsTIFF}, {"big.jpg", &PreviewSaver::SaveAsJPEG}};
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        PreviewWrite(Out(w.name), "old target");
        // The limit holds for a whole process and its lowered hard value cannot normally be raised
        // again, so it is set in a child. The parent keeps its own limits and looks at the files
        // afterwards.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process at the first write past the limit. Ignored,
            // it lets the write fail with an error that the saver can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{2048, 2048};
            // The child leaves through _exit throughout: a normal exit from the test would run the
            // fixture's destructors there and remove the folder the parent still needs. Test
            // assertions in the child would not reach the parent either, so numbers carry the
            // result.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
            boxes.answers = {MessageBoxService::kAnswerYes};
            (saver.*w.save)(Out(w.name));
            if (boxes.shown.size() != 2) ::_exit(91);
            const std::string failed = std::string(w.name) == "big.tif" ? "Unable to save frame.zyr to TIFF file "
                                                                        : "Unable to save frame.zyr to JPEG file ";
            if (boxes.shown[1].text != failed + Out(w.name) +
                                           "\nThe file would be larger than the file-size limit Lumora runs under "
                                           "or the file system allows.") {
                std::fprintf(stderr, "told: %s\n", boxes.shown[1].text.c_str());
                ::_exit(92);
            }
            ::_exit(saver.saveOutcome == 0 ? 0 : 93);
        }
        int status = 0;
        // The child must have ended before the parent reads its exit code and compares the files.
        // A child killed by a signal has no exit code, which the next check catches.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "90 no limit, 91 not one message after the question, 92 another "
                                             "text, 93 reported as saved";
        EXPECT_EQ(PreviewBytes(Out(w.name)), "old target");
    }
    // Both targets are still there and nothing else is, so the part written up to the limit was
    // removed.
    EXPECT_EQ(Written(), (std::vector<std::string>{"big.jpg", "big.tif"}));
}

TEST_F(PreviewSaverTest, CopyWithSettingsIsPlainWithoutChangesAndCarriesThemWith) {
    PreviewWrite(Source("frame.wav"), "voice");
    // The image's sound files go along with the copy into the same folder. They keep their own
    // names: copy.zyr is accompanied by frame.wav.
    slide->image->GetSounds()->push_back(FilePathSpec(Source("frame.wav")));
    saver.SaveAsZyntif(Out("copy.zyr"));
    EXPECT_EQ(saver.saveOutcome, 1);
    EXPECT_EQ(Written(), (std::vector<std::string>{"copy.zyr", "frame.wav"}));
    EXPECT_EQ(PreviewBytes(Out("copy.zyr")), "raw frame");
    EXPECT_EQ(PreviewBytes(Out("frame.wav")), "voice");
    // A copy shows the wait state, not the progress window used for TIFF and JPEG, since nothing
    // is rendered.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"wait", "end"}));

    // With changes, the copy gets the original bytes and then the current settings, which the fake
    // image writes as a "|meta" tail. The source must stay at "raw frame".
    host.modified = true;
    slide->rendering->GetProcessParamPtr()->exposureCompensation = 1.0f;
    slide->image->annotation = "pier";
    boxes.answers = {MessageBoxService::kAnswerYes, MessageBoxService::kAnswerNo};
    saver.SaveAsZyntif(Out("copy.zyr"));
    EXPECT_EQ(PreviewBytes(Out("copy.zyr")), "raw frame|meta exposure=1 tagged=0 note=pier");
    // No on the sound file's question ends there, keeping it.
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {Out("copy.zyr")}),
                                        TranslatedText(IDS_ALREADY_EXISTS_REPLACE, {Out("frame.wav")})}));
    // The image was already copied when the sound file was refused, yet the whole save counts as
    // not done.
    EXPECT_EQ(saver.saveOutcome, 0);
    EXPECT_EQ(PreviewBytes(Source("frame.zyr")), "raw frame");
}

TEST_F(PreviewSaverTest, TheSourceIsNeverItsOwnTarget) {
    // The copy into its own folder under its own name, and a sound file.
    PreviewWrite(Source("frame.wav"), "voice");
    slide->image->GetSounds()->push_back(FilePathSpec(Source("frame.wav")));
    // A Yes is ready, but no question may use it: with source and target the same file, replacing
    // would destroy the original, so the failure message comes at once.
    boxes.answers = {MessageBoxService::kAnswerYes};
    saver.SaveAsZyntif(Source("frame.zyr"));
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{TranslatedText(IDS_SAVE_COPY_FAILED, {"frame.zyr", Source("frame.zyr")})});
    EXPECT_EQ(PreviewBytes(Source("frame.zyr")), "raw frame");

    boxes.shown.clear();
    // The image's target is a new name this time, but the sound file would land on itself in the
    // same folder and is refused in the same way.
    saver.SaveAsZyntif(Source("other.zyr"));
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{TranslatedText(IDS_SAVE_COPY_FAILED, {"frame.wav", Source("frame.wav")})});
    EXPECT_EQ(PreviewBytes(Source("frame.wav")), "voice");
    EXPECT_EQ(saver.saveOutcome, 0);
}

TEST_F(PreviewSaverTest, SaveWritesTheOwnFileAndReportsAFailure) {
    host.modified = true;
    // Save writes the settings into the source file itself and clears the modified mark after the
    // write has succeeded.
    saver.Save();
    EXPECT_EQ(slide->image->metadataWrites, 1);
    EXPECT_FALSE(host.modified);
    EXPECT_EQ(saver.saveOutcome, 1);

    host.modified = true;
    slide->image->failWrite = true;
    saver.Save();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TranslatedText(IDS_UNABLE_TO_SAVE, {Source("frame.zyr")})});
    // The mark stays set after a failure, so the question at closing still protects the changes.
    EXPECT_TRUE(host.modified);
    EXPECT_EQ(saver.saveOutcome, 0);

    // A file another program changed since it was read says so.
    boxes.shown.clear();
    // The error code chooses the message. The plain text is checked as well, because comparing two
    // lookups of the same string would pass even if it were empty.
    slide->image->failCode = NbErrFileChangedOutside;
    saver.Save();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TranslatedText(IDS_FILE_CHANGED_OUTSIDE, {Source("frame.zyr")})});
    EXPECT_NE(boxes.Texts().front().find("another program changed the file"), std::string::npos);
    EXPECT_TRUE(host.modified);
    EXPECT_EQ(saver.saveOutcome, 0);

    // A kind that cannot store its settings (a finished file, tagged) is
    // told the same, and nothing is asked of it.
    boxes.shown.clear();
    slide->image->failWrite = false;
    slide->image->storesSettings = false;
    // The counter is reset so that zero below proves the saver refused before attempting a write.
    slide->image->metadataWrites = 0;
    saver.Save();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TranslatedText(IDS_NO_PLACE_IN_FILE, {Source("frame.zyr")})});
    EXPECT_EQ(slide->image->metadataWrites, 0);
    EXPECT_TRUE(host.modified);
    EXPECT_EQ(saver.saveOutcome, 0);
    // Storing is allowed again so that the next failure comes from the write and its error code,
    // not from the earlier refusal.
    slide->image->storesSettings = true;
    slide->image->failWrite = true;

    // So does a change the file has no place for.
    boxes.shown.clear();
    slide->image->failCode = NbErrNoPlaceInFile;
    saver.Save();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to save \"" + Source("frame.zyr") +
                                                      "\": the file has no place for a tag, IPTC record or setting "
                                                      "that was changed, and nothing was written into it"});
    EXPECT_TRUE(host.modified);
    EXPECT_EQ(saver.saveOutcome, 0);
}

// Save is offered when there is a rendering, the document is modified and the source file can be
// written. The rule is worked out anew at each call, so the changes between the checks take effect
// at once.
TEST_F(PreviewSaverTest, SaveRuleNeedsChangesAndAWritableFile) {
    EXPECT_FALSE(saver.CanSave());
    host.modified = true;
    EXPECT_TRUE(saver.CanSave());
    // A kind that cannot store its settings is offered Save, which says why
    // it writes nothing.
    slide->image->storesSettings = false;
    EXPECT_TRUE(saver.CanSave());
    slide->image->storesSettings = true;
    fs::permissions(Source("frame.zyr"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(saver.CanSave());
    host.rendering = nullptr;
    EXPECT_FALSE(saver.CanSave());
}

TEST_F(PreviewSaverTest, CloseQuestionAnswers) {
    // Without changes the window may close right away; true means that closing goes on.
    EXPECT_TRUE(saver.SaveModified()); // nothing changed: no question
    EXPECT_TRUE(boxes.shown.empty());
    host.modified = true;
    const std::string noPlace = TranslatedText(IDS_NO_PLACE_IN_FILE, {Source("frame.zyr")});
    const std::string readOnly = "The file " + Source("frame.zyr") +
                                 " is read-only, so the changes cannot be saved into it. Choose where to save a copy "
                                 "of it.";
    // Each row gives the answer and the state of the file, then what must follow: whether the
    // window closes, how often settings are written, how often Save As opens and which message
    // comes after the question.
    const struct {
        int answer;
        bool storesSettings;
        bool writable;
        bool closes;
        int writes;
        int dialogs;
        const char* told; // after the question
    } rows[] = {
        {MessageBoxService::kAnswerCancel, true, true, false, 0, 0, nullptr},
        {MessageBoxService::kAnswerNo, true, true, true, 0, 0, nullptr},
        {MessageBoxService::kAnswerYes, true, true, true, 1, 0, nullptr},
        // A file with no place for the changes (a tag on a finished file):
        // told as Save tells it, and the window stays open; no Save As,
        // whose copy would not keep the tag either.
        {MessageBoxService::kAnswerYes, false, true, false, 0, 0, "no place"},
        {MessageBoxService::kAnswerNo, false, true, true, 0, 0, nullptr},
        // A read-only file: told why, then Save As, here not confirmed.
        {MessageBoxService::kAnswerYes, true, false, false, 0, 1, "read-only"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.answer << (r.storesSettings ? " stores" : " no place")
                                        << (r.writable ? " writable" : " read-only"));
        // The fixture is shared by all rows, so everything a row may have changed is set back
        // here, and the counters start from zero.
        host.modified = true;
        host.confirm = false;
        host.dialogs = 0;
        host.discarded = 0;
        slide->image->metadataWrites = 0;
        slide->image->storesSettings = r.storesSettings;
        fs::permissions(Source("frame.zyr"), fs::perms::owner_write,
                        r.writable ? fs::perm_options::add : fs::perm_options::remove);
        boxes.shown.clear();
        boxes.answers = {r.answer};
        EXPECT_EQ(saver.SaveModified(), r.closes);
        EXPECT_EQ(boxes.shown.at(0).text, TranslatedText(IDS_SAVE_CHANGES_TO, {Source("frame.zyr")}));
        EXPECT_EQ(boxes.shown.at(0).buttons, MessageBoxService::kYesNoCancel);
        // A message after the question makes two boxes. This check stops the test before shown[1]
        // is read when it is missing.
        ASSERT_EQ(boxes.shown.size(), r.told ? 2u : 1u);
        if (r.told) {
            EXPECT_EQ(boxes.shown[1].text, std::string(r.told) == "read-only" ? readOnly : noPlace);
        }
        EXPECT_EQ(slide->image->metadataWrites, r.writes);
        EXPECT_EQ(host.dialogs, r.dialogs);
        // Just a completed save clears the mark. With Cancel or a failed save the window stays
        // open and the mark stays; with No it closes while the mark is still set, and
        // DiscardChanges deals with the changes.
        EXPECT_EQ(host.modified, !r.closes || r.answer == MessageBoxService::kAnswerNo);
        // No lets the changes go; nothing else does.
        EXPECT_EQ(host.discarded, r.answer == MessageBoxService::kAnswerNo ? 1 : 0);
    }
    fs::permissions(Source("frame.zyr"), fs::perms::owner_write, fs::perm_options::add);
    // One tail after the original bytes: of all the rows, the one with Yes on a writable file that
    // stores settings wrote into it, once.
    EXPECT_EQ(PreviewBytes(Source("frame.zyr")), "raw frame|meta exposure=0 tagged=0 note=");
    // Without a rendering there is nothing to save from, and the answer is false even though the
    // host is still marked modified.
    host.rendering = nullptr;
    EXPECT_FALSE(saver.SaveModified());
}

// Answers with a fixed default application and notes the file types it was asked about. An empty
// viewer stands for a system that knows none.
class DefaultViewerLauncher : public sendtest::RecordingLauncher {
public:
    std::string DefaultApplicationFor(const std::string& type) override {
        asked.push_back(type);
        return viewer;
    }
    std::vector<std::string> asked;
    std::string viewer = "/usr/bin/photoview";
};

TEST(PreviewSaveDialog, OpenWithIsHiddenForAsIsAndShownAgainAsItWas) {
    FakeProfileStore settings;
    DefaultViewerLauncher launcher;
    ProfileItemManager().SetInt(PI_TIFF_OPEN_WITH, 1);
    // With no application path stored, the dialog falls back on the system's default for the file
    // type. The caption shows the last part of its path, "photoview".
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, "");
    FakeDialogView view;
    PreviewSaveDialogPresenter presenter(view);
    presenter.InitDialog(kFileTypeTIFF);
    EXPECT_EQ(launcher.asked, std::vector<std::string>{"image/tiff"});
    EXPECT_EQ(view.controls[kSaveOpenWithBox].text, SaveSelectedPresenter::OpenWithCaption("photoview"));
    EXPECT_EQ(view.controls[kSaveOpenWithBox].check, 1);
    // As Is switches the box off and disables it, but the user's choice is kept aside: changing to
    // JPEG brings the tick back.
    presenter.TypeChanged(kFileTypeAsIs);
    EXPECT_EQ(view.controls[kSaveOpenWithBox].check, 0);
    EXPECT_FALSE(view.controls[kSaveOpenWithBox].enabled);
    EXPECT_FALSE(view.controls[kSaveOptionsButton].enabled);
    EXPECT_EQ(PreviewSaveDialogPresenter::currentType, kFileTypeAsIs);
    presenter.TypeChanged(kFileTypeJPEG);
    EXPECT_EQ(view.controls[kSaveOpenWithBox].check, 1);
    EXPECT_TRUE(view.controls[kSaveOpenWithBox].enabled);
    EXPECT_TRUE(view.controls[kSaveOptionsButton].enabled);
    // Unticked: remembered in the settings and shown so after As Is.
    view.controls[kSaveOpenWithBox].check = 0;
    // The fake box does not report changes by itself, so the test sets the check and then calls
    // the handler, as a click would.
    presenter.OpenWithClicked();
    presenter.TypeChanged(kFileTypeAsIs);
    presenter.TypeChanged(kFileTypeTIFF);
    EXPECT_EQ(view.controls[kSaveOpenWithBox].check, 0);
    // Starts at -1 so that a setting that was not stored cannot be mistaken for the expected 0.
    int stored = -1;
    ProfileItemManager().GetInt(PI_TIFF_OPEN_WITH, stored);
    EXPECT_EQ(stored, 0);

    // No application known: the box is off and disabled.
    launcher.viewer.clear();
    // A second dialog is built because the application is looked up while the dialog is
    // initialised, so the first would not notice the change.
    FakeDialogView bare;
    PreviewSaveDialogPresenter none(bare);
    none.InitDialog(kFileTypeTIFF);
    EXPECT_FALSE(bare.controls[kSaveOpenWithBox].enabled);
    EXPECT_EQ(PreviewSaveDialogPresenter::openWith, 0);
}

} // namespace
