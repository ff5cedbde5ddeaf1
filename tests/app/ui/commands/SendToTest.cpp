// Send To in real windows: the editor started with the written file as its
// one argument, the desktop's association when no editor is set, the batch's
// progress window over slow images with the user-interface thread kept
// responsive and Cancel heard, and the replace question's Cancel.
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "CSlideMountView.h"
#include "SheetSlides.h"
#include "CPreviewDoc.h"
#include "CProgressDlg.h"
#include "CSaveMsgDlg.h"
#include "CSendImageHandler.h"
#include "GioProgramLauncher.h"
#include "GuiTest.h"
#include "ColorEngine.h"
#include "ImagePool.h"
#include "InstalledImageKinds.h"
#include "LumoraDocManager.h"
#include "SendToMenuItem.h"
#include "WxCommandId.h"
#include "LocalizedText.h"
#include "ProfileItemManager.h"
#include "SendToFakes.h"
#include "ShellCommand.h"
#include "StringIds.h"
#include "Watchdog.h"
#include "WxSendImageUI.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace NimbalCore;
using namespace sendtest;

// Binary mode keeps every byte as written. A file that can't be opened gives an empty string and
// no exception, so a lost record shows up as a failed comparison.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program that writes how many arguments it got and each on a line.
fs::path WriteRecordingEditor(const fs::path& folder, const fs::path& record) {
    // The space in the script's name means that starting it also proves a program path with spaces
    // isn't split.
    const fs::path script = folder / "record editor.sh";
    // The script writes to a ".part" name and renames it when done, so the record appears under
    // its own name only once it is complete. Callers can therefore poll for existence and read at
    // once. The paths stand in single quotes inside the script, so the folder must not contain a
    // quote character.
    std::ofstream(script) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << record.string()
                          << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// A hidden progress window doesn't count. Null thus means that none is visible, which is what the
// tests check once a batch is over.
CProgressDlg* ShownProgressWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<CProgressDlg*>(window); progress && progress->IsShown()) return progress;
    return nullptr;
}

class SendToWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        // Spaces and a percent sign are in the folder name because every expected path runs
        // through it: splitting at a space or treating the path as a format string would change
        // the result.
        sendTo_ = settings_.Dir() / "Send To 100% sure";
        fs::create_directories(sendTo_);
        fs::create_directories(settings_.Dir() / "photos");
        ProfileItemManager pm;
        pm.SetString(PI_SEND_TO_FOLDER, sendTo_.string());
        pm.SetInt(PI_WORKING_SPACE_OUTPUT_MODE, 1);
    }
    // Only the path is built here; nothing is written to the photos folder. The tests pass on raw
    // pointers to the slide's rendering, so the returned owner has to outlive the sending.
    std::unique_ptr<Slide> MakeSlide(const std::string& name) {
        return std::make_unique<Slide>((settings_.Dir() / "photos" / name).string());
    }
    // The name a sent image must end up with: "beach final.zyr" becomes "beach final.tif" in the
    // Send To folder.
    std::string Target(const std::string& base) const { return (sendTo_ / (base + ".tif")).string(); }

    gui::TempSettings settings_;
    TargetKinds kinds_;
    fs::path sendTo_;
};

TEST_F(SendToWindowTest, EditorReceivesTheFullPathAsItsOneArgument) {
    const fs::path record = settings_.Dir() / "arguments";
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, WriteRecordingEditor(settings_.Dir(), record).string());
    auto slide = MakeSlide("beach final.zyr");
    WxSendImageUI ui;
    CSendImageHandler handler(ui);
    handler.SendImage(slide->rendering.get());
    ASSERT_EQ(handler.Succeeded(), 1);
    // The editor is a process of its own and may still be running when SendImage returns, so its
    // record is polled for, up to ten seconds.
    ASSERT_TRUE(gui::WaitFor([&] { return fs::exists(record); }, 10000));
    // The leading 1 is the script's argument count. Split at its spaces, ".../Send To 100%
    // sure/beach final.tif" would arrive as at least five arguments.
    EXPECT_EQ(ReadText(record), "1\n" + Target("beach final") + "\n");

    // An editor that is gone is reported, naming the file and the editor.
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, (settings_.Dir() / "no such editor").string());
    EXPECT_FALSE(ProgramLauncher::Current().StartProgram((settings_.Dir() / "no such editor").string(), {"x"}));
}

// The desktop's association is read from the user's data and configuration
// folders, which GIO takes once per process: a child run of this program
// with folders of the test's own opens the file.
TEST_F(SendToWindowTest, WithoutAnEditorTheDesktopAssociationOpensTheFile) {
    // This body runs twice. In the child the variable is set and holds the file to open, and the
    // return below keeps the child from starting another child in turn.
    if (const char* child = std::getenv("LUMORA_SEND_ASSOCIATION_FILE")) {
        EXPECT_TRUE(GioProgramLauncher().OpenWithAssociatedProgram(child));
        EXPECT_FALSE(GioProgramLauncher().OpenWithAssociatedProgram("relative/name.tif"));
        return;
    }
    const fs::path record = settings_.Dir() / "arguments";
    const fs::path editor = WriteRecordingEditor(settings_.Dir(), record);
    const fs::path data = settings_.Dir() / "data", config = settings_.Dir() / "config";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    // Exec is quoted because the script's name has a space, and %f stands for a single file. The
    // entry's file name must match the one given in mimeapps.list below, or the default points to
    // nothing.
    std::ofstream(data / "applications" / "lumora-test-editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recording editor\nExec=\"" << editor.string()
        << "\" %f\nMimeType=image/tiff;\nNoDisplay=true\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\nimage/tiff=lumora-test-editor.desktop\n";
    const std::string file = Target("sent");
    std::ofstream(file) << "II*";
    // The process number is spelled out because /proc/self would name the shell or env that reads
    // it, not this test program. The filter limits the child to this one test, and the child's
    // output goes to a log that is shown if it fails.
    const std::string command = "env XDG_DATA_HOME='" + data.string() + "' XDG_CONFIG_HOME='" + config.string() +
                                "' LUMORA_SEND_ASSOCIATION_FILE='" + file + "' /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=SendToWindowTest.WithoutAnEditorTheDesktopAssociationOpensTheFile"
                                " > '" +
                                (settings_.Dir() / "child.log").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(settings_.Dir() / "child.log");
    // The child's exit only tells that the launch was accepted. The editor it started can finish
    // later, so the record is waited for here in the parent.
    ASSERT_TRUE(gui::WaitFor([&] { return fs::exists(record); }, 10000));
    EXPECT_EQ(ReadText(record), "1\n" + file + "\n");
}

TEST_F(SendToWindowTest, SlowBatchShowsProgressStaysResponsiveAndCancelEndsAfterTheCurrentImage) {
    // The launcher isn't handed to anyone: while it exists, started programs land in its calls
    // list. It has to be constructed before the batch is sent.
    RecordingLauncher launcher;
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, "/usr/bin/true");
    // The slides own the images and the selection only borrows their renderings, so both vectors
    // must live until SendImages has returned.
    std::vector<std::unique_ptr<Slide>> slides;
    std::vector<ImageRendering*> selection;
    bool progressSeen = false;
    std::string caption;
    for (int i = 1; i <= 5; ++i) {
        slides.push_back(MakeSlide(std::to_string(i) + ".zyr"));
        selection.push_back(slides.back()->rendering.get());
        // About 400 ms of real time per image on purpose, with progress
        // now and then: the window must stay responsive meanwhile.
        slides.back()->image->beforeRender = [&, i](ProgressCB* progress) {
            if (CProgressDlg* window = ShownProgressWindow()) {
                progressSeen = true;
                caption = window->GetTitle().utf8_string();
                // The user presses Cancel while the second image is written.
                if (i == 2) {
                    wxWindow* cancel = window->FindWindow(wxID_CANCEL);
                    wxUIActionSimulator sim;
                    // A real pointer click at the centre of the button, so that Cancel takes the
                    // same way through the display as a user's press.
                    sim.MouseMove(cancel->GetScreenRect().GetPosition() +
                                  wxPoint(cancel->GetSize().x / 2, cancel->GetSize().y / 2));
                    sim.MouseClick();
                    // Handled while this image is written, as the user's press.
                    gui::Delivered();
                }
            }
            // Ten steps of 40 ms give the 400 ms, with progress reported as 0, 10 and so on up to
            // 90. The image goes on rendering after Cancel was pressed, which is why the second
            // file is still expected to be complete.
            for (int step = 0; step < 10; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                if (progress) progress->Progress(step * 10);
            }
        };
    }
    // The first settling lets earlier work drain before the watchdog starts measuring; the one
    // after it gives the watchdog a quiet stretch before the batch.
    gui::Settle(100);
    gui::Watchdog watchdog;
    gui::Settle(250);
    {
        WxSendImageUI ui;
        CSendImageHandler handler(ui);
        handler.SendImages(&selection);
    }
    // The handler and its interface object are destroyed by now, so the closing of the progress
    // window still falls within the measured time.
    gui::Settle(250);
    watchdog.Stop();
    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(caption, LoadTranslatedString(IDS_SENDING_FILES));
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    EXPECT_LT(watchdog.longest, gui::kLongestGap)
        << std::chrono::duration_cast<std::chrono::milliseconds>(watchdog.longest).count() << " ms";
    // The image written when Cancel came is complete and was sent; no later
    // one was begun.
    ASSERT_EQ(launcher.calls.size(), 2u);
    EXPECT_EQ(launcher.calls[1].arguments, std::vector<std::string>{Target("2")});
    // Targets 1 and 2 must exist and 3 to 5 must not, since Cancel came during the second image.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(fs::exists(Target(std::to_string(i))), i <= 2) << i;
    // Starting from -1 means a command that never sets the status can't pass for a success. An
    // outside TIFF reader then has to accept the file written while Cancel was pressed.
    int status = -1;
    const std::string info = lumora::test::RunCommand("tiffinfo '" + Target("2") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sendTo_)) names.push_back(e.path().filename().string());
    // Counting all names, not just the expected ones, also catches partial or temporary files left
    // in the folder.
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(SendToWindowTest, ReplaceQuestionOffersCancelWhichKeepsTheFileAndTheSettings) {
    RecordingLauncher launcher;
    auto a = MakeSlide("a.zyr"), b = MakeSlide("b.zyr");
    // Only the first target exists beforehand, so the question comes up for "a" while "b" has not
    // been reached.
    std::ofstream(Target("a")) << "old";
    const std::string settingsBefore = settings_.Read();
    std::vector<std::string> buttons;
    wxString message;
    // Runs while the question is open. The labels are collected in the order of the dialog's
    // children, which the comparison below relies on. The button with the "No" identifier is the
    // one that reads Cancel here.
    gui::ModalScenario scenario([&](wxDialog* dialog) {
        for (wxWindow* child : dialog->GetChildren())
            if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button->GetLabel().utf8_string());
        if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(kSaveMsgText))) message = text->GetLabel();
        gui::Click(dialog->FindWindow(kSaveQuestionNo));
    });
    std::vector<ImageRendering*> selection{a->rendering.get(), b->rendering.get()};
    WxSendImageUI ui;
    CSendImageHandler handler(ui);
    handler.SendImages(&selection);
    EXPECT_EQ(buttons, (std::vector<std::string>{"&Yes", "Yes to &All", "Cancel"}));
    EXPECT_NE(message.utf8_string().find(Target("a")), std::string::npos) << message;
    EXPECT_EQ(handler.Succeeded(), 0);
    EXPECT_EQ(ReadText(Target("a")), "old");
    // Nothing stood in the way of "b", so its absence shows that Cancel ends the whole batch and
    // doesn't just skip the one file.
    EXPECT_FALSE(fs::exists(Target("b")));
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    EXPECT_EQ(settings_.Read(), settingsBefore);
}

using gui::CollectSlides;

// The menu command reaches the active document: the preview's image, then
// the contact sheet's selection (an empty entry skipped). Finished JPEG
// files need no rendering and go to the editor as their own files.
TEST(SendToCommand, PreviewAndContactSheetSendTheirImagesToTheEditor) {
    gui::TempSettings settings;
    settings.Install();
    RecordingLauncher launcher;
    const fs::path folder = settings.Dir() / "harbour";
    fs::create_directories(folder);
    const fs::path jpeg = folder / "harbour at dawn.jpg", second = folder / "quay.jpg";
    // The picture is made with ImageMagick's convert, which must be installed on the machine
    // running the tests.
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue '" + jpeg.string() + "'").c_str()), 0);
    fs::copy_file(jpeg, second);
    ProfileItemManager().SetString(PI_SEND_FILES_TO_PATH, "/opt/editor/edit");
    ProfileItemManager().SetString(PI_SEND_TO_FOLDER, settings.Dir().string());
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, false, 100);
    ASSERT_NE(frame, nullptr);
    wxDocument* doc = manager->CreateDocument(wxString::FromUTF8(jpeg.string()), wxDOC_SILENT);
    ASSERT_NE(dynamic_cast<CPreviewDoc*>(doc), nullptr);
    gui::Settle(200);
    wxCommandEvent send(wxEVT_MENU, ToWxId(kSendToCommand));
    // The event is given to the frame, as a menu choice would be, and the frame has to find the
    // document it applies to.
    frame->ProcessWindowEvent(send);
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].program, "/opt/editor/edit");
    EXPECT_EQ(launcher.calls[0].arguments, std::vector<std::string>{jpeg.string()});
    // In wxWidgets, deleting a document's last view deletes the document too, so doc must not be
    // used after this. It also leaves the contact sheet opened next as the document the command
    // should reach.
    doc->DeleteAllViews();
    gui::Settle(100);

    launcher.calls.clear();
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    std::vector<CSlideMountView*> slides = gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 2);
    gui::Settle(100);
    ASSERT_EQ(slides.size(), 2u);
    // Selected in reverse, with a null between, so the check below can tell the order of selection
    // from the order on the sheet.
    sheet->Sheet().SelectSlide(slides[1]->Slide());
    sheet->Sheet().SelectSlide(nullptr);
    sheet->Sheet().SelectSlide(slides[0]->Slide());
    frame->ProcessWindowEvent(send);
    std::vector<std::string> sent;
    for (const auto& call : launcher.calls) sent.push_back(call.arguments.at(0));
    std::vector<std::string> expected{slides[1]->GetRendering()->GetImage()->Get()->GetFilePathSpec().GetPath(),
                                      slides[0]->GetRendering()->GetImage()->Get()->GetFilePathSpec().GetPath()};
    EXPECT_EQ(sent, expected);
    // The order has been checked by now. Sorting makes the paths comparable with the two files on
    // disk, "harbour at dawn.jpg" before "quay.jpg".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, (std::vector<std::string>{jpeg.string(), second.string()}));
    gui::EndProgramFrame(frame, manager);
}

} // namespace
