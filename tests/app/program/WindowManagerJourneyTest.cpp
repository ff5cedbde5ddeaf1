// The program under a window manager (openbox), as a user's desktop runs it,
// against files that change on disk while it works: a preview whose file
// went while its render tells so, a quit after previews and sheets were
// opened, closed and half-closed, a folder a later start hands over while
// the quit's question is up, a finished file's tag that Save cannot
// store, a double-click that reaches a busy program and the voice note of
// the image beside the one it opened, a newest-model raw file opened from
// the sheet with its Exposure and Tone dialog, the Review dialog ended by
// Esc, slides dragged out of a sheet (onto another program, onto another
// sheet beside it, and a quit asked during the drag), and a seeded run of random input (keys, menus, the mouse, printing
// to a file, the frame resized and maximised, and files changed, removed or
// overwritten with noise from outside). Each fails on an
// unexpected exit, a sanitizer's report (in the sanitizer tree, where these
// run), a program that no longer quits or, in the random run, one that stops
// answering the window manager's pings.
//
// Screenshots (tests/output/program/<test>/):
//   file-gone-render-box.png     the render's "Unable to render image." box
//                                over the preview of a file removed on disk
//   file-gone-after-box.png      the box answered: the preview closed, the
//                                sheet shows the folder as it is now
//   quit-with-half-closed.png    a turned preview whose close was cancelled,
//                                before the quit
//   handed-over-during-quit.png  the second sheet's question at Exit, the
//                                folder a later start handed over behind it
//   save-unstorable-question.png Save of a tagged JPEG: "Unable to save" with
//                                the question to go on
//   busy-double-click.png        the open preview in front after a
//                                double-click that reached a held program
//   busy-own-sound.png           IMG01 focused after its preview closed:
//                                no sound in the Image Info bar
//   busy-delete-question.png     the question to delete IMG01
//   busy-deleted.png             the sheet of IMG02 alone
//   zpx-preview-open.png         the newest-model raw file's preview
//   exposure-tone-zpx.png        its Exposure and Tone dialog, filled
//   review-opened.png            the Review dialog over both pictures,
//                                rendered, before its Esc
//   review-after-next.png        the same after Next, before its Esc
//   drag-over-other-program.png  two slides dragged over the window of
//                                another program that takes files
//   sheets-side-by-side.png      the notebook split: Source left, Target
//                                right
//   drag-over-other-sheet.png    IMG03 dragged over Target
//   moved-to-other-sheet.png     IMG03 in Target, Source without it
//   name-clash-message.png       the message of IMG01's name clash
//   close-during-drag.png        the frame closed by the window manager
//                                during a drag: the sheet still up
//
// A random run prints its seed; LUMORA_JOURNEY_SEED=N runs that seed alone
// (LUMORA_JOURNEY_ACTIONS sets the number of actions).
#include "HeldSource.h"
#include "JourneyStepsCommands.h"
#include "JourneyStepsDrag.h"

#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <random>

namespace {

// What a sanitizer writes when it finds a fault.
bool HasSanitizerReport(const std::string& text) {
    return text.find("AddressSanitizer") != std::string::npos || text.find("runtime error:") != std::string::npos ||
           text.find("LeakSanitizer") != std::string::npos;
}

// A JPEG picture, whatever the file's name says (a raw file rewritten).
void WriteJpeg(const fs::path& file, int seed) {
    const char* pictures[] = {"plasma:red-blue", "gradient:orange-navy", "plasma:green-yellow"};
    const std::string command = "convert -size 320x240 -seed " + std::to_string(seed) + " " + pictures[seed % 3] +
                                " -quality 85 'JPEG:" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class WindowManagerJourney : public journey::SheetsJourney {
protected:
    // The program started on a folder of two JPEG pictures (IMG01.JPG,
    // IMG02.JPG), once both slides show; the frame, empty on a failure.
    std::string StartOnTwoPictures(const std::string& name) {
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        WriteJpeg(folder / "IMG01.JPG", 1);
        WriteJpeg(folder / "IMG02.JPG", 2);
        const std::string frame = StartOn(folder);
        if (!frame.empty() && !WaitForSlides(2)) {
            ADD_FAILURE() << "no two slides: " << ReadFile(texts_);
            return "";
        }
        return frame;
    }

    static void DoubleClick(int x, int y) {
        DesktopPointer::DoubleClick(x, y);
        std::this_thread::sleep_for(kInputPause);
    }

    std::string Menu(const std::string& prefix) const { return WindowText(texts_, "menu " + prefix); }
    // Whether the menu item is listed and enabled (a texts file caught while
    // it is written lists nothing, which is no answer either way).
    bool MenuEnabled(const std::string& item) const {
        const std::string text = Menu(item);
        return !text.empty() && text.find("(disabled)") == std::string::npos;
    }

    // Closes the frame as the window manager's close button does and
    // answers No to every question (anything else that is up is left with
    // Escape): the exit status, -1 when the program did not end.
    int QuitAnsweringNo(const std::string& frame, std::chrono::seconds limit = 90s) {
        RestoreIfIconic(frame);
        std::system((BinDir() / "wmdelete").string().append(" " + frame + " >/dev/null 2>&1").c_str());
        const auto end = std::chrono::steady_clock::now() + limit;
        std::string lastQuestion;
        for (int round = 1; std::chrono::steady_clock::now() < end; ++round) {
            const int status = WaitExit(proc_, 500ms);
            if (status != -1) return status;
            const std::string question =
                Capture("xdotool search --onlyvisible --name '^Zyn Lumora$' 2>/dev/null | head -1");
            if (!question.empty()) {
                // The close question's No by its key; the save question's
                // No is its Escape.
                KeysTo(question, question == lastQuestion ? "key Escape" : "key alt+n");
                lastQuestion = question;
                continue;
            }
            lastQuestion.clear();
            // A dialog or menu left open takes Escape; the frame is asked
            // again now and then.
            RestoreIfIconic(frame);
            Keys("key Escape");
            if (round % 4 == 0)
                std::system((BinDir() / "wmdelete").string().append(" " + frame + " >/dev/null 2>&1").c_str());
        }
        return -1;
    }

    // The window manager iconifies the frame with its dialogs when a click
    // lands on a title bar's iconify button (the floating bars' too, which
    // are transient for the frame); a user brings it back from the task bar
    // to answer what it asks. Whether it was iconic.
    static bool RestoreIfIconic(const std::string& frame) {
        if (Capture("xprop -id " + frame + " WM_STATE 2>/dev/null").find("Iconic") == std::string::npos) return false;
        std::system(("xdotool windowactivate " + frame + " >/dev/null 2>&1").c_str());
        WaitUntil(
            [&] { return Capture("xprop -id " + frame + " WM_STATE 2>/dev/null").find("Iconic") == std::string::npos; },
            10s);
        return true;
    }

    void ExpectCleanEnd(int status) {
        const std::string err = ReadFile(proc_.stderrFile);
        EXPECT_EQ(status, 0) << err;
        EXPECT_FALSE(HasSanitizerReport(err)) << err;
    }
};

void WriteRaw(const fs::path& file) {
    const std::string command =
        (BinDir() / "zyrwrite").string() + " --sample '" + file.string() + "' --settings-data >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A raw file whose tag a save can store.
void WriteTaggableRaw(const fs::path& file) {
    const std::string command =
        (BinDir() / "zyrwrite").string() + " --sample '" + file.string() + "' --settings-data --tag-word 0 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void WriteNewestRaw(const fs::path& file) {
    const std::string command = (BinDir() / "zprowrite").string() + " '" + file.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace

TEST_F(WindowManagerJourney, AFileRemovedWhileItsPreviewRendersClosesThePreviewAfterTheBox) {
    const std::string frame = StartOnTwoPictures("Gone");
    ASSERT_FALSE(frame.empty());
    const fs::path folder = root_ / "Gone";
    const auto [x, y] = SlidePoint(frame, 0);
    // The file goes and its slide is opened at once: the image the sheet
    // holds opens, its render finds no file and says so.
    fs::remove(folder / "IMG01.JPG");
    DoubleClick(x, y);
    const std::string box = FindWindow("^Zyn Lumora$", 60);
    ASSERT_FALSE(box.empty()) << "no message; " << ReadFile(proc_.stderrFile);
    Shoot(out_ / "file-gone-render-box.png", 300ms);
    KeysTo(box, "key Return");
    // More boxes of the same failure may follow: each is answered.
    for (int i = 0; i < 5; ++i) {
        const std::string next = FindWindow("^Zyn Lumora$", 3);
        if (next.empty()) break;
        KeysTo(next, "key Return");
    }
    EXPECT_TRUE(WaitUntil([&] { return WindowName(frame) == "Zyn Lumora - Gone"; }, 30s)) << WindowName(frame);
    EXPECT_TRUE(WaitUntil([&] { return TabCount() == 1; }, 30s)) << ReadFile(texts_);
    // The folder's rescan, every 3 s on its own, noticed the file gone; the
    // counts pane is the active document's, so the sheet says so once it is
    // in front again (while the preview was, the pane was the preview's).
    EXPECT_TRUE(WaitForSlides(1)) << ReadFile(texts_);
    Shoot(out_ / "file-gone-after-box.png", 300ms);
    EXPECT_EQ(WaitExit(proc_, 0ms), -1) << ReadFile(proc_.stderrFile);
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

TEST_F(WindowManagerJourney, QuittingAfterPreviewsOpenedClosedAndHalfClosedIsClean) {
    const fs::path folder = root_ / "Quit";
    fs::create_directories(folder);
    WriteJpeg(folder / "A.JPG", 1);
    WriteJpeg(folder / "B.JPG", 2);
    WriteRaw(folder / "C.ZYR");
    const std::string frame = StartOn(folder);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSlides(3)) << ReadFile(texts_);
    // Two previews through Open Selected Images and a tag on the sheet; the
    // active preview is turned and its close cancelled at the question.
    const auto [ax, ay] = SlidePoint(frame, 0);
    const auto [cx, cy] = SlidePoint(frame, 2);
    Click(ax, ay);
    ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
    Click(cx, cy, "ctrl");
    ASSERT_TRUE(WaitForSelected(2)) << ReadFile(texts_);
    KeysTo(frame, "key ctrl+f");
    KeysTo(frame, "key ctrl+shift+o");
    ASSERT_TRUE(WaitUntil([&] { return TabCount() == 3; }, 90s)) << ReadFile(texts_);
    KeysTo(frame, "key ctrl+r");
    ASSERT_TRUE(CloseFromFileMenu(frame)) << "File > Close did not go through the File menu";
    std::string question = FindWindow("^Zyn Lumora$", 30);
    ASSERT_FALSE(question.empty()) << "no save question";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(texts_).find("\nmessage ") != std::string::npos; }))
        << ReadFile(texts_);
    const std::string asking = ReadFile(texts_);
    KeysTo(question, "key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Zyn Lumora$"); }, 30s));
    // The same close asked again, the way a busy machine meets it: the
    // question has left the display, while the program, short of processor
    // time, has not yet written its texts without it. The second question,
    // word for word the first, is what the close does, not what was there.
    {
        const fs::path stale = texts_.string() + ".stale";
        std::ofstream(stale, std::ios::binary) << asking;
        fs::rename(stale, texts_);
    }
    ASSERT_TRUE(CloseFromFileMenu(frame)) << "a close asked again while the texts still showed the first question";
    question = FindWindow("^Zyn Lumora$", 30);
    ASSERT_FALSE(question.empty()) << "no save question the second time";
    KeysTo(question, "key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Zyn Lumora$"); }, 30s));
    Shoot(out_ / "quit-with-half-closed.png", 300ms);
    EXPECT_EQ(WaitExit(proc_, 0ms), -1) << ReadFile(proc_.stderrFile);
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

// A later start (a double-click in a file manager) while Exit's question
// about a changed sheet is up: the folder it hands over opens behind the
// question, and whatever the answer the program goes on showing it; the
// quit ends there. With two changed sheets the folder comes at the second
// one's question.
TEST_F(WindowManagerJourney, AFolderHandedOverDuringTheQuitsQuestionStaysShown) {
    struct Row {
        const char* name;
        const char* answer; // the keys of the last question's answer
        bool twoChanged;    // a second changed sheet, asked after the first
    };
    const Row rows[] = {{"No", "key alt+n", false}, {"Yes", "key alt+y", false}, {"LastOfTwo", "key alt+n", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = root_ / (std::string("Quit") + row.name);
        fs::create_directories(folder);
        WriteTaggableRaw(folder / "A.ZYR");
        const std::string before = ReadFile(folder / "A.ZYR");
        const std::string frame = StartOn(folder);
        ASSERT_FALSE(frame.empty());
        // Tags the slide of the sheet in front.
        const auto tagSlide = [&] {
            ASSERT_TRUE(WaitForSlides(1)) << ReadFile(texts_);
            const auto [x, y] = SlidePoint(frame, 0);
            Click(x, y);
            ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
            KeysTo(frame, "key ctrl+f");
            ASSERT_TRUE(WaitUntil([&] { return MenuEnabled("File | &Save"); }, 30s)) << ReadFile(texts_);
        };
        tagSlide();
        if (row.twoChanged) {
            const fs::path second = root_ / (std::string("Second") + row.name);
            fs::create_directories(second);
            WriteTaggableRaw(second / "C.ZYR");
            Process later = Start({second.string()});
            ASSERT_EQ(WaitExit(later, kHandOver), 0) << ReadFile(later.stderrFile);
            ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - " + second.filename().string(), 60));
            tagSlide();
        }

        // File > Exit, up to its first question (a press that reached the
        // frame before the menu had the keyboard is made again).
        ASSERT_TRUE(OpenMenu(frame, "key alt+f", "File"));
        std::string question;
        for (int press = 0; press < 3 && question.empty(); ++press) {
            Keys("key x");
            question = FindWindow("^Zyn Lumora$", 5);
        }
        ASSERT_FALSE(question.empty()) << "Exit asked nothing";
        if (row.twoChanged) {
            KeysTo(question, "key alt+n");
            std::string next;
            ASSERT_TRUE(
                WaitUntil([&] { return !(next = FirstVisible("^Zyn Lumora$")).empty() && next != question; }, 30s))
                << "the second sheet was not asked; " << ReadFile(proc_.stderrFile);
            question = next;
        }

        const fs::path handed = root_ / (std::string("Handed") + row.name);
        fs::create_directories(handed);
        WriteJpeg(handed / "B.JPG", 3);
        Process later = Start({handed.string()});
        const int status = WaitExit(later, kHandOver);
        EXPECT_EQ(status, 0) << "the later start: " << ReadFile(later.stderrFile);
        if (row.twoChanged) Shoot(out_ / "handed-over-during-quit.png", 300ms);
        KeysTo(question, row.answer);

        // The folder handed over is shown and the program goes on. The
        // frame takes its title when the folder opens behind the question,
        // so the answer counts as taken only once the question has gone and
        // the texts hold the handed folder's tab alone: a single tab seen
        // before then may be the asked sheet's, with its answer still to
        // come (a busy machine, the save not yet made).
        EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - " + handed.filename().string(), 60))
            << "the program: " << ReadFile(proc_.stderrFile);
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Zyn Lumora$"); }, 30s)) << "the question stays up";
        const auto handedAlone = [&] {
            const std::string name = handed.filename().string(), tab = WindowText(texts_, "tab 0 | ");
            return TabCount() == 1 && (tab == name || tab.rfind(name + " (", 0) == 0);
        };
        EXPECT_TRUE(WaitUntil(handedAlone, 30s)) << ReadFile(texts_);
        const int ended = WaitExit(proc_, 0ms);
        ASSERT_EQ(ended, -1) << "the program ended with " << ended << ": " << ReadFile(proc_.stderrFile);
        const bool saved = ReadFile(folder / "A.ZYR") != before;
        EXPECT_EQ(saved, std::string(row.name) == "Yes") << "the answer " << row.answer;
        ExpectCleanEnd(QuitAnsweringNo(frame));
    }
}

TEST_F(WindowManagerJourney, SavingATagAJpegFileCannotHoldAsksAndTheSheetStaysChanged) {
    const fs::path folder = root_ / "Tags";
    fs::create_directories(folder);
    WriteJpeg(folder / "A.JPG", 1);
    const std::string before = ReadFile(folder / "A.JPG");
    const std::string frame = StartOn(folder);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSlides(1)) << ReadFile(texts_);
    const auto [x, y] = SlidePoint(frame, 0);
    Click(x, y);
    ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
    KeysTo(frame, "key ctrl+f");
    ASSERT_TRUE(WaitUntil([&] { return MenuEnabled("File | &Save"); }, 30s)) << ReadFile(texts_);
    KeysTo(frame, "key ctrl+s");
    const std::string question = FindWindow("^Zyn Lumora$", 30);
    if (question.empty()) Shoot(out_ / "save-said-nothing.png");
    ASSERT_FALSE(question.empty()) << "Save said nothing; windows up: "
                                   << Capture("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null");
    Shoot(out_ / "save-unstorable-question.png", 300ms);
    // No (its Escape) stops the save.
    KeysTo(question, "key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Zyn Lumora$"); }, 30s));
    EXPECT_TRUE(WaitUntil([&] { return !Menu("File | &Save").empty(); }, 30s));
    EXPECT_TRUE(MenuEnabled("File | &Save")) << "the sheet no longer shows the change";
    EXPECT_EQ(ReadFile(folder / "A.JPG"), before) << "the JPEG file was rewritten";
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

// On a loaded machine the clicks of a double-click reach the program in one
// batch, after it was busy elsewhere. The click hands the keys back to the
// sheet once the queued events have run; the double-click on a slide whose
// preview is open must still leave that preview in front. Holding the
// program while the double-click is made gives it the clicks in one batch.
// The folder holds IMG02's voice note: the preview of IMG01, which looks for
// sounds in the folder, leaves it with IMG02, so Delete of IMG01 sends IMG01
// alone to the trash.
TEST_F(WindowManagerJourney, ADoubleClickReachingABusyProgramBringsTheOpenPreviewForward) {
    const fs::path folder = root_ / "Busy";
    fs::create_directories(folder);
    std::ofstream(folder / "IMG02.WAV", std::ios::binary) << "RIFF....WAVE";
    const std::string frame = StartOnTwoPictures("Busy");
    ASSERT_FALSE(frame.empty());
    const auto [x, y] = SlidePoint(frame, 0);
    DoubleClick(x, y);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - IMG01.JPG", 90)) << WindowName(frame);
    // Back to the sheet by the Window menu's Next. The new preview's window
    // may still be taking the keyboard when the first Alt+W comes: the menu
    // is asked again, as a user would, until the sheet is in front.
    bool sheetInFront = false;
    for (int tries = 0; tries < 3 && !sheetInFront; ++tries) {
        KeysTo(frame, "key alt+w");
        Keys("key n");
        sheetInFront = WaitForName(frame, "Zyn Lumora - Busy", 10);
        if (!sheetInFront) Keys("key Escape");
    }
    ASSERT_TRUE(sheetInFront) << WindowName(frame);
    ASSERT_EQ(kill(proc_.pid, SIGSTOP), 0);
    DoubleClick(x, y);
    ASSERT_EQ(kill(proc_.pid, SIGCONT), 0);
    EXPECT_TRUE(WaitForName(frame, "Zyn Lumora - IMG01.JPG", 60)) << WindowName(frame);
    Shoot(out_ / "busy-double-click.png", 300ms);
    EXPECT_EQ(TabCount(), 2) << ReadFile(texts_);

    // The preview closed, the Image Info bar lists IMG02's note for IMG02
    // and none for IMG01.
    ASSERT_TRUE(CloseFromFileMenu(frame)) << "File > Close did not go through the File menu";
    ASSERT_TRUE(WaitUntil([&] { return TabCount() == 1; }, 30s)) << ReadFile(texts_);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Busy", 30)) << WindowName(frame);
    const auto listedSound = [&] { return WindowText(texts_, "control Image Info | 1051 | "); };
    const auto [secondX, secondY] = SlidePoint(frame, 1);
    Click(secondX, secondY);
    EXPECT_TRUE(WaitUntil([&] { return listedSound().rfind("IMG02.WAV | ", 0) == 0; }, 30s)) << ReadFile(texts_);
    Click(x, y);
    EXPECT_TRUE(WaitUntil([&] { return listedSound().empty(); }, 30s)) << "IMG01 lists " << listedSound();
    Shoot(out_ / "busy-own-sound.png", 300ms);
    KeysTo(frame, "key Delete");
    const std::string question = FindWindow("^Zyn Lumora$", 30);
    ASSERT_FALSE(question.empty()) << "no delete question";
    Shoot(out_ / "busy-delete-question.png", 300ms);
    KeysTo(question, "key alt+y");
    EXPECT_TRUE(WaitForSlides(1)) << ReadFile(texts_);
    Shoot(out_ / "busy-deleted.png", 300ms);
    EXPECT_FALSE(fs::exists(folder / "IMG01.JPG"));
    EXPECT_TRUE(fs::exists(root_ / "data" / "Trash" / "files" / "IMG01.JPG"));
    EXPECT_TRUE(fs::exists(folder / "IMG02.WAV")) << "IMG02's voice note went with IMG01";
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

TEST_F(WindowManagerJourney, ANewestModelRawFileOpensAndItsExposureAndToneDialogFills) {
    const fs::path folder = root_ / "Newest";
    fs::create_directories(folder);
    WriteNewestRaw(folder / "NEW01.ZPX");
    const std::string frame = StartOn(folder);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSlides(1)) << ReadFile(texts_);
    const auto [x, y] = SlidePoint(frame, 0);
    DoubleClick(x, y);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - NEW01.ZPX", 90))
        << WindowName(frame) << " " << Capture("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null");
    Shoot(out_ / "zpx-preview-open.png", 300ms);
    ASSERT_TRUE(OpenMenu(frame, "key alt+i", "Image"));
    Keys("key o");
    const std::string dialog = FindWindow("^Exposure and Tone$", 60);
    ASSERT_FALSE(dialog.empty()) << "no dialog; boxes: "
                                 << Capture("xdotool search --onlyvisible --name '^Zyn Lumora$' 2>/dev/null");
    Shoot(out_ / "exposure-tone-zpx.png", 300ms);
    EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "a failure box came with the dialog";
    // OK, the top button of the right-hand column.
    ClickAt(dialog, -61, 20);
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Exposure and Tone$"); }, 30s));
    EXPECT_FALSE(IsVisible("^Zyn Lumora$")) << "OK ended in a failure box";
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

// The Review dialog over the whole sheet ends on Esc after its renders
// took the keyboard through the buttons they disable: at opening, and
// after Next was clicked.
TEST_F(WindowManagerJourney, TheReviewDialogEndsOnEscAfterItsRenders) {
    const std::string frame = StartOnTwoPictures("Review");
    ASSERT_FALSE(frame.empty());
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "after Next" : "at opening");
        KeysTo(frame, "key ctrl+a");
        ASSERT_TRUE(WaitForSelected(2)) << ReadFile(texts_);
        KeysTo(frame, "key ctrl+h");
        const std::string review = FindWindow("^Review of Image ", 60);
        ASSERT_FALSE(review.empty()) << ReadFile(proc_.stderrFile);
        std::string title = WindowName(review);
        // Rendered: the buttons it disabled while it ran are back.
        const auto enabled = [&](const std::string& label) {
            return WaitUntil(
                [&] {
                    bool on = false;
                    return ControlBox(texts_, title, label, &on) && on;
                },
                60s);
        };
        ASSERT_TRUE(enabled("Next >")) << ReadFile(texts_);
        if (stepped) {
            // The texts may show the new dialog's Next before its first
            // render has taken the buttons and given them back, which drops
            // a key sent meanwhile: pressed again until the next image shows
            // (a press too many at the last image does nothing).
            bool moved = false;
            for (int press = 0; press < 5 && !moved; ++press) {
                KeysTo(review, "key alt+n");
                moved = WaitUntil([&] { return WindowName(review) != title; }, 10s);
            }
            ASSERT_TRUE(moved);
            title = WindowName(review);
            ASSERT_TRUE(enabled("< Prev")) << ReadFile(texts_);
        }
        Shoot(out_ / (stepped ? "review-after-next.png" : "review-opened.png"), 300ms);
        KeysTo(review, "key Escape");
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Review of Image "); }, 30s)) << "Esc left the dialog up";
        if (IsVisible("^Review of Image ")) {
            Shoot(out_ / "review-left-up.png");
            break;
        }
        // The next dialog has the same title: its buttons are read only once
        // the texts no longer hold this one's.
        EXPECT_TRUE(WaitUntil([&] { return !ControlBox(texts_, "Review of Image ", "Done"); }, 30s));
    }
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

// ---- Dragging slides out of a sheet -----------------------------------------

// Slides dragged from the sheet onto another program's window that takes
// files: it is offered the images' paths as a list of files, each image
// followed by its voice notes.
TEST_F(WindowManagerJourney, SlidesDraggedOntoAnotherProgramAreOfferedWithTheirSounds) {
    // A space in the folder's name, as many a photographer's has.
    const fs::path folder = root_ / "Out Going";
    fs::create_directories(folder);
    WriteJpeg(folder / "IMG01.JPG", 1);
    WriteJpeg(folder / "IMG02.JPG", 2);
    // Made after the pictures: IMG02's note.
    std::ofstream(folder / "IMG02.WAV", std::ios::binary) << "RIFF....WAVE";
    const std::string frame = StartOn(folder);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSlides(2)) << ReadFile(texts_);
    // The frame on the left of the screen, the other program's window on
    // the right below the floating bars: a click on the frame raises it
    // over nothing.
    std::system(("xdotool windowsize --sync " + frame + " 1100 900 windowmove --sync " + frame + " 0 0 >/dev/null 2>&1")
                    .c_str());
    const fs::path received = out_ / "received.txt";
    Process sink = Start({"Drop Sink", received.string()}, {}, {}, BinDir() / "dropsink");
    const std::string sinkWindow = FindWindow("^Drop Sink$", 60);
    ASSERT_FALSE(sinkWindow.empty()) << ReadFile(sink.stderrFile);
    std::system(("xdotool windowmove --sync " + sinkWindow + " 1150 760 >/dev/null 2>&1").c_str());
    const std::optional<WindowBox> sinkBox = WindowGeometry(sinkWindow);
    ASSERT_TRUE(sinkBox);
    ASSERT_GE(sinkBox->x, 1100) << "the window took the frame's place";

    const auto [x1, y1] = SlidePoint(frame, 0);
    const auto [x2, y2] = SlidePoint(frame, 1);
    Click(x1, y1);
    ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
    Click(x2, y2, "ctrl");
    ASSERT_TRUE(WaitForSelected(2)) << ReadFile(texts_);

    // A drop the other program missed (the pointer let go before it said
    // it takes the files) is made again, as a user would.
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
        const bool started = StartDrag(x2, y2);
        if (!started) DesktopPointer::Release(x2 + 48, y2 + 32);
        ASSERT_TRUE(started) << "the drag of the selection offered nothing";
        const int sx = sinkBox->x + sinkBox->width / 2, sy = sinkBox->y + sinkBox->height / 2;
        for (const int off : {400, 200}) {
            DesktopPointer::MoveTo(sx - off, sy);
            std::this_thread::sleep_for(kInputPause);
        }
        if (attempt == 0) {
            DesktopPointer::MoveTo(sx - 10, sy);
            Shoot(out_ / "drag-over-other-program.png", 300ms);
        }
        DropAt(sx, sy);
        EXPECT_TRUE(WaitUntil([] { return !DragRuns(); }, 30s)) << "the drag did not end";
        dropped = WaitUntil([&] { return fs::exists(received); }, 10s);
    }
    ASSERT_TRUE(dropped) << "the other program received nothing";
    const auto uri = [&](const std::string& name) {
        std::string path;
        for (const char c : (folder / name).string()) path += c == ' ' ? std::string("%20") : std::string(1, c);
        return "file://" + path + "\r\n";
    };
    // Each image with its sound files after it, in the order of selection
    // (the toolkit ends the list with a zero byte).
    std::string list = ReadFile(received);
    while (!list.empty() && list.back() == '\0') list.pop_back();
    EXPECT_EQ(list, uri("IMG01.JPG") + uri("IMG02.JPG") + uri("IMG02.WAV"));
    // The other program only copies: everything stays.
    EXPECT_TRUE(WaitForSlides(2)) << ReadFile(texts_);
    for (const char* name : {"IMG01.JPG", "IMG02.JPG", "IMG02.WAV"}) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(WaitExit(proc_, 0ms), -1) << ReadFile(proc_.stderrFile);
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

// Two sheets side by side (the second sheet's tab dragged to the right edge
// of the document area): a slide dragged from one onto the other moves its
// file and its voice note into the other's folder; two with Ctrl held are
// copied; a slide whose name the other folder holds is not dropped, and the
// message names it.
TEST_F(WindowManagerJourney, SlidesDragOntoASheetBesideIt) {
    const fs::path source = root_ / "Source", target = root_ / "Target";
    fs::create_directories(source);
    fs::create_directories(target);
    WriteJpeg(source / "IMG01.JPG", 1);
    WriteJpeg(source / "IMG02.JPG", 2);
    WriteJpeg(source / "IMG03.JPG", 4);
    // Made after the pictures: IMG03's note.
    std::ofstream(source / "IMG03.WAV", std::ios::binary) << "RIFF....WAVE";
    WriteJpeg(source / "IMG04.JPG", 5);
    WriteJpeg(target / "IMG01.JPG", 3);
    const std::string targetBytes = ReadFile(target / "IMG01.JPG");
    const std::string frame = StartOn(source);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForSlides(4)) << ReadFile(texts_);
    // The target folder handed over by a later start, as a file manager's
    // double-click does.
    HandOver(target);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Target", 60)) << WindowName(frame);
    ASSERT_TRUE(WaitUntil([&] { return TabCount() == 2; }, 30s)) << ReadFile(texts_);

    // The Target tab to the right edge: the notebook splits.
    ASSERT_TRUE(SplitBesideEachOther(frame)) << "the sheets are not side by side: " << ReadFile(texts_);
    const PagePlace from = *Page(0), onto = *Page(1);
    Shoot(out_ / "sheets-side-by-side.png", 300ms);

    // IMG03 moved (no key held) into Target's folder, with its note.
    const auto [x3, y3] = SlideIn(from.window, 2);
    Click(x3, y3);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Source", 30)) << WindowName(frame);
    ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
    const int dx = onto.window.x + onto.window.width / 2, dy = onto.window.y + onto.window.height * 2 / 3;
    bool moved = false;
    for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
        const bool started = StartDrag(x3, y3);
        if (!started) DesktopPointer::Release(x3 + 48, y3 + 32);
        ASSERT_TRUE(started) << "the drag of the selection offered nothing";
        if (attempt == 0) {
            DesktopPointer::MoveTo(dx - 20, dy);
            Shoot(out_ / "drag-over-other-sheet.png", 300ms);
        }
        DropAt(dx, dy);
        EXPECT_TRUE(WaitUntil([] { return !DragRuns(); }, 30s)) << "the drag did not end";
        moved = WaitUntil([&] { return fs::exists(target / "IMG03.JPG") && !fs::exists(source / "IMG03.JPG"); }, 20s);
    }
    EXPECT_TRUE(moved) << "IMG03 was not moved";
    EXPECT_TRUE(fs::exists(target / "IMG03.WAV"));
    EXPECT_FALSE(fs::exists(source / "IMG03.WAV"));
    EXPECT_TRUE(WaitForSlides(3)) << "Source still shows IMG03: " << ReadFile(texts_);
    Shoot(out_ / "moved-to-other-sheet.png", 300ms);

    // IMG02 and IMG04 copied: Ctrl held over Target.
    const auto [x2, y2] = SlideIn(from.window, 1);
    const auto [x4, y4] = SlideIn(from.window, 2);
    Click(x2, y2);
    ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
    Click(x4, y4, "ctrl");
    ASSERT_TRUE(WaitForSelected(2)) << ReadFile(texts_);
    bool copied = false;
    for (int attempt = 0; attempt < 3 && !copied; ++attempt) {
        const bool started = StartDrag(x2, y2);
        if (!started) DesktopPointer::Release(x2 + 48, y2 + 32);
        ASSERT_TRUE(started) << "the drag of the selection offered nothing";
        Keys("keydown ctrl");
        DropAt(dx, dy);
        Keys("keyup ctrl");
        EXPECT_TRUE(WaitUntil([] { return !DragRuns(); }, 30s)) << "the drag did not end";
        copied = WaitUntil([&] { return fs::exists(target / "IMG02.JPG") && fs::exists(target / "IMG04.JPG"); }, 20s);
    }
    EXPECT_TRUE(copied) << "IMG02 and IMG04 were not copied";
    for (const char* name : {"IMG02.JPG", "IMG04.JPG"}) EXPECT_TRUE(fs::exists(source / name)) << name << " was moved";

    // IMG01: Target holds a file of that name; nothing moves, the message
    // names it.
    const auto [x1, y1] = SlideIn(from.window, 0);
    Click(x1, y1);
    ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
    const bool started = StartDrag(x1, y1);
    if (!started) DesktopPointer::Release(x1 + 48, y1 + 32);
    ASSERT_TRUE(started) << "the drag of the selection offered nothing";
    DropAt(dx, dy);
    const std::string box = FindWindow("^Zyn Lumora$", 60);
    ASSERT_FALSE(box.empty()) << "no message of the clash";
    EXPECT_TRUE(WaitUntil([&] {
        return WindowText(texts_, "message ").find("\"IMG01.JPG\" already exists in the destination folder") !=
               std::string::npos;
    })) << ReadFile(texts_);
    Shoot(out_ / "name-clash-message.png", 300ms);
    KeysTo(box, "key Return");
    EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Zyn Lumora$"); }, 30s));
    EXPECT_TRUE(fs::exists(source / "IMG01.JPG"));
    EXPECT_EQ(ReadFile(target / "IMG01.JPG"), targetBytes) << "Target's own IMG01 was replaced";
    EXPECT_EQ(WaitExit(proc_, 0ms), -1) << ReadFile(proc_.stderrFile);
    ExpectCleanEnd(QuitAnsweringNo(frame));
}

// The window manager's close of the frame while a slide is being dragged:
// the program keeps its sheet until the drag ends, then quits cleanly by
// itself, the close it held going on.
TEST_F(WindowManagerJourney, AQuitAskedDuringADragWaitsForItsEnd) {
    const std::string frame = StartOnTwoPictures("Held");
    ASSERT_FALSE(frame.empty());
    const auto [x, y] = SlidePoint(frame, 0);
    Click(x, y);
    ASSERT_TRUE(WaitForSelected(1)) << ReadFile(texts_);
    const bool started = StartDrag(x, y);
    if (!started) DesktopPointer::Release(x + 48, y + 32);
    ASSERT_TRUE(started) << "the drag of the selection offered nothing";
    std::system((BinDir() / "wmdelete").string().append(" " + frame + " >/dev/null 2>&1").c_str());
    // A ping sent after the close is answered once the program has read
    // the close.
    const std::string pings = Capture((BinDir() / "wmping").string() + " " + frame + " 1 2>/dev/null");
    EXPECT_EQ(pings.find("answered 0"), std::string::npos) << pings;
    Shoot(out_ / "close-during-drag.png", 300ms);
    EXPECT_TRUE(DragRuns()) << "the close ended the drag";
    EXPECT_EQ(WaitExit(proc_, 0ms), -1) << "the program ended during the drag: " << ReadFile(proc_.stderrFile);
    EXPECT_EQ(TabCount(), 1) << ReadFile(texts_);
    // Let go over the sheet it came from, which takes nothing of its own.
    DropAt(x + 200, y + 150);
    EXPECT_TRUE(WaitUntil([] { return !DragRuns(); }, 30s)) << "the drag did not end";
    // The held close goes on by itself once the drag is over: nothing was
    // changed, so nothing is asked, and the program ends with no other
    // close asked of it.
    ExpectCleanEnd(WaitExit(proc_, 30s));
    EXPECT_TRUE(fs::exists(root_ / "Held" / "IMG01.JPG"));
}

// ---- Random input ----------------------------------------------------------

namespace {

// One seeded run: the actions it did, in order, for the report.
class RandomRun {
public:
    RandomRun(uint64_t seed, const fs::path& folder) : random_(seed), folder_(folder) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <class T, size_t N> const T& PickOf(const T (&items)[N]) { return items[size_t(Pick(int(N)))]; }

    // What Act answers for a print: the run itself waits for the print
    // dialog, which only the fixture can look for.
    static constexpr const char* kPrint = "print";

    // One action against the frame (its area, its size) or the folder; its
    // description.
    std::string Act(const WindowBox& box, const std::string& frame) {
        static const char* const keys[] = {"ctrl+a",       "ctrl+d",       "ctrl+b", "ctrl+f", "ctrl+g", "ctrl+r",
                                           "ctrl+shift+r", "ctrl+z",       "ctrl+y", "ctrl+u", "ctrl+t", "ctrl+h",
                                           "ctrl+c",       "ctrl+v",       "ctrl+s", "Delete", "Return", "Escape",
                                           "Tab",          "Left",         "Right",  "Up",     "Down",   "Page_Down",
                                           "ctrl+o",       "ctrl+shift+o", "space",  "alt+n",  "alt+y"};
        // The menus by key, each with how far down the walk may go (the
        // File menu's items up to Save Selected As: Send To and Open With
        // would start other programs).
        static const std::pair<const char*, int> menus[] = {{"alt+f", 6}, {"alt+e", 9}, {"alt+v", 9}, {"alt+i", 9}};
        const auto point = [&] {
            return std::to_string(box.x + Pick(std::max(box.width, 1))) + " " +
                   std::to_string(box.y + Pick(std::max(box.height, 1)));
        };
        const int kind = Pick(100);
        std::string action;
        if (kind < 23) {
            action = "key " + std::string(PickOf(keys));
        } else if (kind < 34) {
            const auto& [menu, depth] = PickOf(menus);
            action = "key " + std::string(menu);
            for (int i = Pick(depth); i > 0; --i) action += " Down";
            action += Pick(4) == 0 ? " Right Return" : " Return";
        } else if (kind < 52) {
            const int button = Pick(5) == 0 ? 3 : 1;
            action = "mousemove " + point() + " click " + std::to_string(button);
        } else if (kind < 59) {
            action = "mousemove " + point() + " click --repeat 2 1";
        } else if (kind < 65) {
            action = "mousemove " + point() + " mousedown 1 mousemove " + point() + " mouseup 1";
        } else if (kind < 72) {
            action = "mousemove " + point() + " click --repeat " + std::to_string(1 + Pick(3)) + " " +
                     std::to_string(Pick(2) == 0 ? 4 : 5);
        } else if (kind < 77) {
            action = "mousemove " + point();
        } else if (kind < 80) {
            return kPrint;
        } else if (kind < 86) {
            action = Resize(box, frame);
        } else {
            return ChangeFiles();
        }
        std::system(("xdotool " + action + " >/dev/null 2>&1").c_str());
        return action;
    }

private:
    // The frame made tiny, of any size, as large as the screen, or
    // maximised and restored by a double-click on its title bar.
    std::string Resize(const WindowBox& box, const std::string& frame) {
        switch (Pick(4)) {
        case 0: return "windowsize " + frame + " " + std::to_string(1 + Pick(60)) + " " + std::to_string(1 + Pick(40));
        case 1:
            return "windowsize " + frame + " " + std::to_string(200 + Pick(1400)) + " " +
                   std::to_string(150 + Pick(1050));
        case 2: return "windowsize " + frame + " 100% 100%";
        default:
            return "mousemove " + std::to_string(box.x + box.width / 2) + " " + std::to_string(std::max(0, box.y - 8)) +
                   " click --repeat 2 1";
        }
    }

    // Files changed, truncated, removed or added from outside.
    std::string ChangeFiles() {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        const int kind = Pick(5);
        if (files.empty() || kind == 0) {
            const fs::path added = folder_ / ("NEW" + std::to_string(Pick(1000)) + ".JPG");
            WriteJpeg(added, Pick(100));
            return "added " + added.filename().string();
        }
        const fs::path file = files[size_t(Pick(int(files.size())))];
        switch (kind) {
        case 1: {
            const auto size = fs::file_size(file, ec);
            const uintmax_t to = ec ? 0 : uintmax_t(Pick(int(std::min<uintmax_t>(size + 1, 1 << 20))));
            fs::resize_file(file, to, ec);
            return "truncated " + file.filename().string() + " to " + std::to_string(to);
        }
        case 2: fs::remove(file, ec); return "removed " + file.filename().string();
        case 3: {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            for (int i = Pick(4096); i > 0; --i) out.put(char(Pick(256)));
            return "overwrote " + file.filename().string() + " with noise";
        }
        default: {
            // Another picture under the same name (a changed file).
            WriteJpeg(file, Pick(100));
            return "rewrote " + file.filename().string();
        }
        }
    }

    std::mt19937_64 random_;
    fs::path folder_;
};

// Pings the window followed, as the window manager does, in runs of a
// second, and keeps when the program last answered: its user-interface
// thread answers even under a message box, so a long silence is a hang.
class PingWatch {
public:
    PingWatch()
        : thread_([this] {
              while (!stop_) {
                  const std::string window = Window();
                  if (window.empty()) {
                      std::this_thread::sleep_for(100ms);
                      continue;
                  }
                  const auto started = std::chrono::steady_clock::now();
                  const std::string out = Capture((BinDir() / "wmping").string() + " " + window + " 1 2>/dev/null");
                  long sent = 0, answered = 0;
                  double longest = 0;
                  if (std::sscanf(out.c_str(), "pings %ld answered %ld longest-ms %lf", &sent, &answered, &longest) !=
                          3 ||
                      answered == 0)
                      continue;
                  const std::lock_guard<std::mutex> lock(mutex_);
                  // A run that ended on an unanswered ping was answered
                  // until about its start.
                  if (window == window_) lastAnswer_ = answered == sent ? std::chrono::steady_clock::now() : started;
              }
          }) {}
    ~PingWatch() {
        stop_ = true;
        thread_.join();
    }
    // Follows another window (the program started again) from now on.
    void Follow(const std::string& window) {
        const std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
        lastAnswer_ = std::chrono::steady_clock::now();
    }
    std::chrono::seconds Silence() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - lastAnswer_);
    }

private:
    std::string Window() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return window_;
    }

    std::mutex mutex_;
    std::string window_;
    std::chrono::steady_clock::time_point lastAnswer_ = std::chrono::steady_clock::now();
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

TEST_F(WindowManagerJourney, RandomInputNeverCrashesOrHangsTheProgram) {
    std::vector<uint64_t> seeds;
    if (const std::string given = Env("LUMORA_JOURNEY_SEED"); !given.empty()) {
        seeds.push_back(std::stoull(given));
    } else {
        // New seeds every run: each run tries other paths; the failing seed
        // is printed for its replay.
        const uint64_t base = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        for (uint64_t i = 0; i < 3; ++i) seeds.push_back((base + i * 7919) % 1000000007ull);
    }
    const std::string actionsText = Env("LUMORA_JOURNEY_ACTIONS");
    const int actions = actionsText.empty() ? 64 : std::atoi(actionsText.c_str());

    for (const uint64_t seed : seeds) {
        std::printf("random journey seed %llu (%d actions)\n", static_cast<unsigned long long>(seed), actions);
        std::fflush(stdout);
        // The print dialog's printers: the toolkit's file printer alone
        // (without a print server its other back end waits for ever).
        std::ofstream(root_ / "config" / "gtk-3.0" / "settings.ini")
            << "[Settings]\ngtk-cursor-blink=false\ngtk-print-backends=file\n";
        const fs::path folder = root_ / ("Random" + std::to_string(seed));
        fs::create_directories(folder);
        for (int i = 1; i <= 5; ++i) WriteJpeg(folder / ("IMG0" + std::to_string(i) + ".JPG"), i);
        WriteRaw(folder / "RAW01.ZYR");
        WriteNewestRaw(folder / "NEW01.ZPX");
        RandomRun run(seed, folder);
        std::vector<std::string> log;
        const auto report = [&](const std::string& what) {
            std::string text = "seed " + std::to_string(seed) + ": " + what + "\nactions:\n";
            for (size_t i = 0; i < log.size(); ++i) text += "  " + std::to_string(i + 1) + " " + log[i] + "\n";
            return text + "stderr:\n" + ReadFile(proc_.stderrFile);
        };

        std::string frame = StartOn(folder);
        ASSERT_FALSE(frame.empty());
        PingWatch pings;
        pings.Follow(frame);
        // Long past any render or message box of these small files.
        const auto hang = std::chrono::duration_cast<std::chrono::seconds>(Scaled(60s));
        bool failed = false;
        for (int i = 0; i < actions && !failed; ++i) {
            std::optional<WindowBox> box = WindowGeometry(frame);
            if (!box) box = WindowBox{0, 0, 1600, 1200};
            log.push_back(run.Act(*box, frame));
            if (log.back() == RandomRun::kPrint) {
                // File > Print, and the dialog's Print where it comes (no
                // sheet or preview in front offers none): the toolkit's
                // file printer writes the pages. Typed as the other random
                // keys are, whatever is up: a wait for no progress window
                // would wait on what only later random input may end (a
                // rename's question over its progress window).
                std::system(("xdotool windowfocus --sync " + frame + " key ctrl+p >/dev/null 2>&1").c_str());
                const bool dialog =
                    WaitUntil([] { return IsVisible("^Print$"); }, 5s, [] { return std::string("no print dialog"); });
                if (dialog) {
                    // Its one printer, the first row of the list, then Print.
                    const std::string print = FirstVisible("^Print$");
                    std::system(("xdotool mousemove --window " + print + " 80 84 click 1 >/dev/null 2>&1").c_str());
                    KeysTo(print, "key alt+p");
                }
                log.back() += dialog ? " (to file)" : " (no dialog)";
            }
            std::this_thread::sleep_for(kInputPause);
            if (RestoreIfIconic(frame)) log.push_back("(the frame was iconified; restored)");
            const int status = WaitExit(proc_, 0ms);
            const std::string err = ReadFile(proc_.stderrFile);
            if (HasSanitizerReport(err)) {
                ADD_FAILURE() << report("a sanitizer report");
                failed = true;
            } else if (status == -1 && pings.Silence() > hang) {
                ADD_FAILURE() << report("the program hangs: no answer to a ping for " +
                                        std::to_string(pings.Silence().count()) + " s");
                kill(proc_.pid, SIGKILL);
                waitpid(proc_.pid, nullptr, 0);
                proc_.pid = -1;
                failed = true;
            } else if (status != -1) {
                // File > Exit chosen at random ends the program cleanly: it
                // starts again and the run goes on.
                if (status != 0) {
                    ADD_FAILURE() << report("exit status " + std::to_string(status));
                    failed = true;
                } else {
                    log.push_back("(the program quit; started again)");
                    frame = StartOn(folder);
                    if (frame.empty()) failed = true;
                    pings.Follow(frame);
                }
            }
        }
        if (failed) continue;
        // Whatever is up is left, then the program must still quit. The
        // keyboard may be on a bar beside a dialog (a review, a question):
        // each window but the frame is given an Escape of its own, twice
        // round, then whatever has the focus.
        for (int round = 0; round < 2; ++round) {
            std::istringstream ids(Capture("xdotool search --onlyvisible --name . 2>/dev/null"));
            for (std::string id; ids >> id;)
                if (id != frame && WindowName(id).rfind("Zyn Lumora - ", 0) != 0) KeysTo(id, "key Escape");
        }
        for (int i = 0; i < 2; ++i) Keys("key Escape");
        const int status = QuitAnsweringNo(frame, 120s);
        const std::string err = ReadFile(proc_.stderrFile);
        if (status == -1) {
            // What is up when the quit did not take: its windows and a picture.
            Shoot(out_ / ("hang-" + std::to_string(seed) + ".png"));
            ADD_FAILURE() << report("the program hangs: it did not quit\nwindows up:\n" +
                                    Capture("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null") +
                                    "frame state: " + Capture("xprop -id " + frame + " _NET_WM_STATE WM_STATE 2>&1") +
                                    "threads:\n" +
                                    Capture("gdb -p " + std::to_string(proc_.pid) +
                                            " -batch -ex 'thread apply all bt 30' 2>/dev/null | grep '^#\\|^Thread'"));
        }
        if (status > 0) ADD_FAILURE() << report("exit status " + std::to_string(status) + " at the quit");
        if (HasSanitizerReport(err)) ADD_FAILURE() << report("a sanitizer report at the quit");
        if (status == -1 && proc_.pid > 0) {
            kill(proc_.pid, SIGKILL);
            waitpid(proc_.pid, nullptr, 0);
            proc_.pid = -1;
        }
    }
}

// The random input again, its folder on a source that stops answering and
// answers again at random (a share that drops now and then), every call
// the program's window thread sends to it refused and told. The window
// answers every ping within a quarter of a second throughout, its thread
// asks nothing of the source, and once the source answers the program
// still quits. The folder's files change from outside on the source's own
// side (its backing folder), as another machine changes a share's files.
TEST_F(WindowManagerJourney, RandomInputOverAHeldSourceKeepsTheWindowAnswering) {
    uint64_t seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
    if (const std::string given = Env("LUMORA_JOURNEY_SEED"); !given.empty()) seed = std::stoull(given);
    const std::string actionsText = Env("LUMORA_JOURNEY_ACTIONS");
    const int actions = actionsText.empty() ? 64 : std::atoi(actionsText.c_str());
    std::printf("random journey seed %llu (%d actions)\n", static_cast<unsigned long long>(seed), actions);
    std::fflush(stdout);
    std::ofstream(root_ / "config" / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-cursor-blink=false\ngtk-print-backends=file\n";
    const fs::path backing = root_ / "Backing", share = root_ / ("Random" + std::to_string(seed));
    fs::create_directories(backing);
    for (int i = 1; i <= 5; ++i) WriteJpeg(backing / ("IMG0" + std::to_string(i) + ".JPG"), i);
    WriteRaw(backing / "RAW01.ZYR");
    HeldSource source;
    if (const std::string why = source.Mount(backing, share, out_ / "heldsource.txt", true); !why.empty())
        GTEST_SKIP() << "NO HELD SOURCE ON THIS MACHINE, the journey did not run: " << why;

    RandomRun run(seed, backing);
    std::vector<std::string> log;
    // When each action of the log began.
    std::vector<double> started;
    const auto report = [&](const std::string& what) {
        std::string text = "seed " + std::to_string(seed) + ": " + what + "\nactions:\n";
        for (size_t i = 0; i < log.size(); ++i) text += "  " + std::to_string(i + 1) + " " + log[i] + "\n";
        return text + "stderr:\n" + ReadFile(proc_.stderrFile);
    };
    std::string frame = StartOn(share);
    ASSERT_FALSE(frame.empty());
    // The window's pings are weighed without the time the source stopped
    // the program to read a stack.
    auto pinger = std::make_unique<CjPinger>(frame, kPingPatience);
    // The pings of the frame until now, kept; false when they could not be
    // measured.
    const auto keepPings = [&] {
        const double now = pinger->Stop();
        for (const CjStall& stall : pinger->Stalls()) {
            const double stopped = source.StoppedWithin(stall.startMs, stall.startMs + stall.waitMs);
            if (stall.waitMs - stopped <= kPingPatience) continue;
            // The action under way when the ping was sent.
            size_t during = 0;
            while (during < started.size() && started[during] <= stall.startMs) ++during;
            ADD_FAILURE() << report("the window kept a ping " + std::to_string(stall.waitMs) + " ms (" +
                                    std::to_string(stopped) + " ms of it stopped by the source), from action " +
                                    std::to_string(during));
        }
        return now >= 0;
    };
    std::mt19937_64 holds(seed ^ 0x5eedull);
    bool held = false;
    bool failed = false;
    for (int i = 0; i < actions && !failed; ++i) {
        if (std::uniform_int_distribution<int>(0, 7)(holds) == 0) {
            held = !held;
            ASSERT_TRUE(held ? source.Hold() : source.Answer());
            log.push_back(held ? "(the source holds)" : "(the source answers)");
        }
        std::optional<WindowBox> box = WindowGeometry(frame);
        if (!box) box = WindowBox{0, 0, 1600, 1200};
        started.resize(log.size(), CjNowMs());
        started.push_back(CjNowMs());
        std::string action = run.Act(*box, frame);
        // A print's dialog is left to the random keys that follow.
        if (action == RandomRun::kPrint) {
            std::system(("xdotool windowfocus --sync " + frame + " key ctrl+p >/dev/null 2>&1").c_str());
            action += " (its dialog left to what follows)";
        }
        log.push_back(action);
        std::this_thread::sleep_for(kInputPause);
        if (RestoreIfIconic(frame)) log.push_back("(the frame was iconified; restored)");
        const int status = WaitExit(proc_, 0ms);
        if (HasSanitizerReport(ReadFile(proc_.stderrFile))) {
            ADD_FAILURE() << report("a sanitizer report");
            failed = true;
        } else if (status != -1) {
            if (status != 0) {
                ADD_FAILURE() << report("exit status " + std::to_string(status));
                failed = true;
                break;
            }
            // File > Exit chosen at random: started again, on a source that
            // answers.
            keepPings();
            if (held) {
                ASSERT_TRUE(source.Answer());
            }
            held = false;
            log.push_back("(the program quit; started again)");
            frame = StartOn(share);
            if (frame.empty()) {
                failed = true;
            } else {
                pinger = std::make_unique<CjPinger>(frame, kPingPatience);
            }
        }
    }
    if (held) {
        ASSERT_TRUE(source.Answer());
    }
    EXPECT_TRUE(keepPings()) << report("the window's pings could not be measured");
    EXPECT_EQ(source.WindowThreadCallsBut(kToolkitFolderListing), "") << report("the window's thread asked the source");
    if (failed) return;
    for (int round = 0; round < 2; ++round) {
        std::istringstream ids(Capture("xdotool search --onlyvisible --name . 2>/dev/null"));
        for (std::string id; ids >> id;)
            if (id != frame && WindowName(id).rfind("Zyn Lumora - ", 0) != 0) KeysTo(id, "key Escape");
    }
    for (int i = 0; i < 2; ++i) Keys("key Escape");
    const int status = QuitAnsweringNo(frame, 120s);
    EXPECT_EQ(status, 0) << report("the program did not quit cleanly");
    if (status == -1 && proc_.pid > 0) {
        kill(proc_.pid, SIGKILL);
        waitpid(proc_.pid, nullptr, 0);
        proc_.pid = -1;
    }
}
