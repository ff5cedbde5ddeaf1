// The Paste Special and Rename dialogs as windows, driven by clicks and
// typed keys, and the documents' commands around them: the previews reach
// the document (a recording stand-in), Cancel reverts and leaves the
// settings file as it was, a slow preview keeps the program responsive with
// its progress window, and Rename renames the files.
#include "BusyDialog.h"
#include "CCropAspectRatioDlg.h"
#include "CDocumentBase.h"
#include "CMainFrame.h"
#include "CNumericEdit.h"
#include "CPasteSpecialDlg.h"
#include "CProgressDlg.h"
#include "CPreviewDoc.h"
#include "CRenameDlg.h"
#include "ColorEngine.h"
#include "CapabilityImage.h"
#include "FakeShell.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "InstalledImageKinds.h"
#include "LocalizedText.h"
#include "LumoraDocManager.h"
#include "ProfileItemManager.h"
#include "StringIds.h"
#include "Watchdog.h"
#include "WxCommandId.h"
#include "YlmErrp.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

// A document whose settings calls are recorded; its paste can be slow (with
// the progress window a re-render shows) or fail.
class RecordingDocument : public CDocumentBase {
public:
    std::vector<NimbalCore::ImageRendering*> GetSelectedRenderings() override { return selected; }
    Kind CommandKind() override { return Kind::kPreview; }
    // Refuses every change, so a paste can take effect in these tests only through PasteSettings,
    // which is recorded.
    bool ApplyProcessParams(const NimbalCore::ImageProcessParam&, NimbalCore::ImageRendering*) override {
        return false;
    }
    // Turns the call into one string so a test can compare whole sequences. The five flags print
    // in parameter order: params, iptc and tags true with annotation and names false gives "begin
    // 62124 62125 keeps 1 1 1 0 0".
    void BeginUndo(int undoId, int redoId, bool params, bool iptc, bool tags, bool annotation, bool names) override {
        std::string call = "begin " + std::to_string(undoId) + " " + std::to_string(redoId) + " keeps";
        for (bool keep : {params, iptc, tags, annotation, names}) call += keep ? " 1" : " 0";
        calls.push_back(call);
    }
    void EndUndo() override { calls.push_back("end"); }
    // Records the call before it can fail or be slow, so a paste that throws still shows up in
    // calls.
    bool PasteSettings(const std::vector<int>& groups) override {
        std::string call = "paste";
        for (int g : groups) call += " " + std::to_string(g);
        calls.push_back(call);
        // Both flags are sticky: once a paste has seen the dialog enabled or BusyDialog set, later
        // pastes cannot clear them. With dialog left null, dialogWasEnabled stays false and proves
        // nothing.
        dialogWasEnabled = dialogWasEnabled || (dialog && dialog->IsEnabled());
        busyWasSet = busyWasSet || BusyDialog != nullptr;
        if (failNext) {
            // Cleared before the throw, so exactly one paste fails and the following ones work
            // again.
            failNext = false;
            YLM_THROW("RecordingDocument::PasteSettings", 1711);
        }
        // Each step sleeps 50 ms and then reports a whole percentage. With slowSteps at 24 the
        // paste takes at least 1.2 seconds and reports 4, 8, 12 and so on up to 100.
        if (slowSteps) {
            CProgressDlg progress;
            if (progress.Create(nullptr, true)) {
                progressShown = progressShown || progress.IsShown();
                for (int i = 1; i <= slowSteps; ++i) {
                    wxMilliSleep(50);
                    progress.Progress(i * 100 / slowSteps);
                }
                progress.DestroyWindow();
            }
        }
        return true;
    }
    // The two forms are told apart in the record: "revert" for a revert that does not pop the undo
    // step, "revert pop" for one that does.
    void RevertLastUndo(bool pop) override { calls.push_back(pop ? "revert pop" : "revert"); }
    void RevertGroupsOfLastUndo(const std::vector<int>& groups) override {
        std::string call = "revert groups";
        for (int g : groups) call += " " + std::to_string(g);
        calls.push_back(call);
    }

    std::vector<NimbalCore::ImageRendering*> selected;
    std::vector<std::string> calls;
    // Not owned. A test that wants dialogWasEnabled to mean something sets it from inside its
    // scenario, once the dialog exists.
    wxWindow* dialog = nullptr;
    bool dialogWasEnabled = false;
    bool busyWasSet = false;
    bool failNext = false;
    bool progressShown = false;
    int slowSteps = 0;
};

// Keeps what the program logs instead of showing it.
class CapturedLog : public wxLog {
public:
    // SetActiveTarget returns the target it replaces. Keeping that pointer lets the destructor put
    // it back, so captures have to end in the reverse order of their start.
    CapturedLog() : previous_(wxLog::SetActiveTarget(this)) {}
    ~CapturedLog() override { wxLog::SetActiveTarget(previous_); }
    std::vector<std::string> errors;

protected:
    // Keeps errors alone; warnings, messages and other levels are dropped without a trace.
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        if (level == wxLOG_Error) errors.push_back(text.utf8_string());
    }

private:
    wxLog* previous_;
};

// Answers message boxes without showing them and keeps their texts. It is the current service from
// construction to destruction and leaves none behind, so a second one nested inside it would leave
// the outer one uninstalled.
class AnsweringBoxes : public MessageBoxService {
public:
    AnsweringBoxes() { MessageBoxService::SetCurrent(this); }
    ~AnsweringBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string& text, const std::string&, Buttons) override {
        shown.push_back(text);
        return answer;
    }
    std::vector<std::string> shown;
    // Cancel by default, so a test that does not set an answer declines whatever is asked.
    int answer = kAnswerCancel;
};

// Gives each dialog test its own settings and a visible frame that serves as the dialogs' owner
// and the application's top window.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        owner_ = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(20, 20), wxSize(400, 300));
        owner_->Show();
        wxTheApp->SetTopWindow(owner_);
        gui::OnScreen(owner_);
    }
    void TearDown() override {
        // The application lets go of the frame before it is destroyed. Destroy on a top-level
        // window defers the deletion to idle time, which is why a short settle follows it.
        wxTheApp->SetTopWindow(nullptr);
        owner_->Destroy();
        gui::Settle(20);
        // This pointer is global to the program, so a value left by a failed test would otherwise
        // reach the next one.
        BusyDialog = nullptr;
    }
    static bool Ticked(wxDialog* d, int id) { return static_cast<wxCheckBox*>(d->FindWindow(id))->GetValue(); }
    // Presses a button or box and, for a button that ends the dialog, makes
    // sure a lost click cannot hang the test.
    static void Press(wxDialog* d, int id) { gui::Click(d->FindWindow(id)); }
    static void End(wxDialog* d, int id) { gui::ClickToEnd(d, id); }
    // Replaces a field's text by typed keys.
    static void Retype(wxDialog* d, int id, const char* text) {
        // The typed keys replace the selected text and leave the caret behind the last character,
        // so a following TypeHere appends to the field. The id must belong to a text control, as
        // the cast is unchecked.
        auto* edit = static_cast<wxTextCtrl*>(d->FindWindow(id));
        gui::Focus(edit);
        edit->SelectAll();
        gui::TypeHere(text);
    }
    static std::string Message(wxDialog* d) {
        // The label may hold line breaks that the translated string lacks; turning them into
        // spaces makes the two comparable.
        wxString text = d->FindWindow(kRenameMessage)->GetLabel();
        text.Replace("\n", " ");
        return text.utf8_string();
    }
    static std::string Text(wxDialog* d, int id) {
        return static_cast<wxTextCtrl*>(d->FindWindow(id))->GetValue().utf8_string();
    }
    static bool Red(wxDialog* d, int id) {
        auto* edit = static_cast<CNumericEdit*>(d->FindWindow(id));
        // Both halves must hold: the field considers its value invalid and its text is drawn in
        // red.
        return !edit->IsValid() && edit->GetForegroundColour() == *wxRED;
    }

    gui::TempSettings settings_;
    wxFrame* owner_ = nullptr;
};

// Adds a recording document with one selected rendering. The fixture owns the rendering and the
// document has only a raw pointer to it.
class PasteSpecialTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        image_ = new CapabilityImage;
        rendering_ =
            std::make_unique<NimbalCore::ImageRendering>(NimbalCore::ImageRef(image_), NimbalCore::ImageProcessParam());
        document_.selected = {rendering_.get()};
    }
    RecordingDocument document_;
    CapabilityImage* image_ = nullptr;
    std::unique_ptr<NimbalCore::ImageRendering> rendering_;
};

// The recorded numbers are groups: Tone is 3 and Look is 5. Ticks made before Preview paste
// nothing. Unticking Look while Tone stays reverts group 5 alone, ticking it again pastes the full
// list, and Select None reverts everything but keeps the undo step. Cancel then reverts and pops
// that step.
TEST_F(PasteSpecialTest, PreviewFollowsTheBoxesAndCancelRevertsWithTheSettingsFileUntouched) {
    ProfileItemManager().SetInt(PI_IMAGE_QUALITY_OPTION, 0);
    // Read after the write above, so the comparison at the end covers only what the dialog itself
    // stores.
    const std::string before = settings_.Read();
    std::vector<bool> firstTicks;
    std::string caption;
    // The scenario must exist before the dialog opens, because RunPasteSpecial returns only when
    // the dialog has closed. Its lambda works on the test's locals by reference.
    gui::ModalScenario scenario([&](wxDialog* d) {
        caption = d->GetTitle().utf8_string();
        // The group boxes and Preview together make the twelve ticks expected below, so a new
        // group box changes that count.
        for (const auto& box : PasteSpecialPresenter::GroupBoxes()) firstTicks.push_back(Ticked(d, box.boxId));
        firstTicks.push_back(Ticked(d, kPastePreview));
        Press(d, kPasteTone);
        Press(d, kPasteLook);
        Press(d, kPastePreview); // pastes Tone and Look
        Press(d, kPasteLook);    // takes Look back alone
        Press(d, kPasteLook);    // pastes Tone and Look again
        Press(d, kPasteSelectNone);
        End(d, wxID_CANCEL);
    });
    document_.RunPasteSpecial();
    EXPECT_EQ(caption, "Paste Special");
    EXPECT_EQ(firstTicks, std::vector<bool>(12, false));
    EXPECT_EQ(document_.calls, (std::vector<std::string>{"begin 62124 62125 keeps 1 1 1 0 0", "paste 3 5",
                                                         "revert groups 5", "paste 3 5", "revert", "revert pop"}));
    EXPECT_EQ(settings_.Read(), before);
    EXPECT_FALSE(document_.IsDialogActive());
}

// The groups are pasted once for the preview and once more for OK, and the undo step is then ended
// instead of reverted. Look is clicked before Crop, yet the list reads "0 5": it follows the group
// order, not the clicks.
TEST_F(PasteSpecialTest, OkPastesTheTickedGroupsAndTheNextOpeningTicksThemWithoutPreview) {
    gui::ModalScenario scenario([&](wxDialog* d) {
        Press(d, kPasteLook);
        Press(d, kPasteCrop);
        Press(d, kPastePreview);
        End(d, wxID_OK);
    });
    document_.RunPasteSpecial();
    EXPECT_EQ(document_.calls,
              (std::vector<std::string>{"begin 62124 62125 keeps 1 1 1 0 0", "paste 0 5", "paste 0 5", "end"}));
    // The starting values are the opposite of the expected 1, 1 and 0, so a setting that was never
    // stored cannot pass by leaving its variable alone.
    int crop = 0, look = 0, tone = 1;
    ProfileItemManager().GetInt(PI_PASTE_SPECIAL_CROP, crop);
    ProfileItemManager().GetInt(PI_PASTE_SPECIAL_LOOK, look);
    ProfileItemManager().GetInt(PI_PASTE_SPECIAL_TONE, tone);
    EXPECT_EQ(std::vector<int>({crop, look, tone}), std::vector<int>({1, 1, 0}));

    std::vector<bool> ticks;
    gui::ModalScenario again([&](wxDialog* d) {
        ticks = {Ticked(d, kPasteCrop), Ticked(d, kPasteLook), Ticked(d, kPasteTone), Ticked(d, kPastePreview)};
        End(d, wxID_CANCEL);
    });
    // Opened without a document, which this scenario allows: it reads the boxes and cancels, and
    // Preview is expected to be unticked.
    CPasteSpecialDlg dialog(nullptr, 0, owner_);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(ticks, (std::vector<bool>{true, true, false, false}));
}

// Runs an action once a condition holds, polled by the running event loop.
class WhenReady : public wxTimer {
public:
    // The timer starts at once and checks the condition every 50 ms, so the object must stay alive
    // until the action has run.
    WhenReady(std::function<bool()> ready, std::function<void()> action)
        : ready_(std::move(ready)), action_(std::move(action)) {
        Start(50);
    }
    void Notify() override {
        // Does nothing until the condition holds, and nothing again after the action has been
        // taken.
        if (!action_ || !ready_()) return;
        Stop();
        // The action is moved to a local and the member emptied before the call. Should the action
        // run events that bring another tick, that tick finds nothing to do, and the running
        // function does not depend on the member.
        auto action = std::move(action_);
        action_ = nullptr;
        action();
    }

private:
    std::function<bool()> ready_;
    std::function<void()> action_;
};

// The paste runs inside the dialog's own event loop while a watchdog measures how long the program
// goes without responding. The dialog must be disabled during the paste and enabled again after
// it.
TEST_F(PasteSpecialTest, ASlowPreviewShowsItsProgressWindowAndTheProgramStaysResponsive) {
    document_.slowSteps = 24;
    gui::Watchdog watchdog;
    bool enabledAfter = false;
    // Declared outside the scenario because the timer fires after the scenario's lambda has
    // returned.
    std::unique_ptr<WhenReady> finish;
    gui::ModalScenario scenario([&](wxDialog* d) {
        document_.dialog = d;
        Press(d, kPasteSharpening);
        // Preview is ticked as a click would, and the click is left to the
        // dialog's own event loop, where the program meets it.
        static_cast<wxCheckBox*>(d->FindWindow(kPastePreview))->SetValue(true);
        // SetValue sends no event, so the click is built by hand, with the box as its source and 1
        // as its ticked state. QueueEvent takes ownership, so the event has to come from the heap
        // and must not be deleted here.
        auto* click = new wxCommandEvent(wxEVT_CHECKBOX, kPastePreview);
        click->SetEventObject(d->FindWindow(kPastePreview));
        click->SetInt(1);
        d->FindWindow(kPastePreview)->GetEventHandler()->QueueEvent(click);
        // The paste is recorded when it begins, so two recorded calls alone would be met too
        // early. The dialog being enabled again shows that the paste has returned.
        finish = std::make_unique<WhenReady>([&, d] { return document_.calls.size() >= 2 && d->IsEnabled(); },
                                             [&, d] {
                                                 enabledAfter = d->IsEnabled() && BusyDialog == nullptr;
                                                 End(d, wxID_CANCEL);
                                             });
    });
    document_.RunPasteSpecial();
    watchdog.Stop();
    EXPECT_EQ(document_.calls,
              (std::vector<std::string>{"begin 62124 62125 keeps 1 1 1 0 0", "paste 7", "revert pop"}));
    EXPECT_TRUE(document_.progressShown);
    EXPECT_FALSE(document_.dialogWasEnabled) << "the dialog is disabled while the document works";
    EXPECT_TRUE(document_.busyWasSet);
    EXPECT_TRUE(enabledAfter);
    EXPECT_LT(watchdog.longest, gui::kLongestGap)
        << std::chrono::duration_cast<std::chrono::milliseconds>(watchdog.longest).count() << " ms";
}

// The first paste throws error 1711. The dialog has to leave its modal loop without a click, after
// which the command reverts, pops the undo step and logs the error once.
TEST_F(PasteSpecialTest, AFailedPreviewReachesTheCommandWhichRevertsAndReports) {
    CapturedLog log;
    // Starts with the value the expectation rejects, so a scenario that never ran fails the test.
    bool modalAfterFailure = true;
    gui::ModalScenario scenario([&](wxDialog* d) {
        Press(d, kPasteTone);
        document_.failNext = true;
        gui::Click(d->FindWindow(kPastePreview));
        gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        modalAfterFailure = d->IsModal();
        // If the failure left the dialog open, this closes it, and the test fails on its
        // expectations instead of hanging in the modal loop.
        if (d->IsModal()) d->EndModal(99);
    });
    document_.RunPasteSpecial();
    EXPECT_FALSE(modalAfterFailure);
    EXPECT_EQ(document_.calls,
              (std::vector<std::string>{"begin 62124 62125 keeps 1 1 1 0 0", "paste 3", "revert pop"}));
    EXPECT_EQ(BusyDialog, nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("1711"), std::string::npos);
    EXPECT_FALSE(document_.IsDialogActive());

    // The dialog by itself hands the failure on from ShowModal, enabled.
    bool enabled = false;
    // Here the preview first succeeds with Tone, and the paste caused by ticking Look fails. The
    // exception starts in an event handler, yet ShowModal's caller has to receive it.
    gui::ModalScenario again([&](wxDialog* d) {
        Press(d, kPasteTone);
        Press(d, kPastePreview);
        document_.failNext = true;
        gui::Click(d->FindWindow(kPasteLook));
        gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        enabled = d->IsEnabled();
        if (d->IsModal()) d->EndModal(99);
    });
    CPasteSpecialDlg dialog(&document_, 0, owner_);
    EXPECT_THROW(dialog.ShowModal(), YlmErrp);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(BusyDialog, nullptr);
}

class RenameTest : public DialogTest {};

// Two digits give at most 100 different numbers, too few for 150 images, so the stored 2 opens as
// 3 and the preview reads Shoot001. Typing 2 marks the digits field alone, since the start number
// 1 is not at fault.
TEST_F(RenameTest, AHundredAndFiftyImagesOpenWithThreeDigitsAndTypingTwoIsRefused) {
    ProfileItemManager().SetInt(PI_SAVE_AS_NUM_DIGITS, 2);
    ProfileItemManager().SetInt(PI_SAVE_AS_START_FROM, 1);
    ProfileItemManager().SetString(PI_SAVE_AS_BASENAME, "Shoot");
    const std::string before = settings_.Read();
    std::string opened, preview, message;
    bool red = false, renameEnabled = true;
    gui::ModalScenario scenario([&](wxDialog* d) {
        opened = Text(d, kRenameDigits);
        preview = Text(d, kRenamePreview);
        Retype(d, kRenameDigits, "2");
        message = Message(d);
        red = Red(d, kRenameDigits) && !Red(d, kRenameStart);
        renameEnabled = d->FindWindow(wxID_OK)->IsEnabled();
        End(d, wxID_CANCEL);
    });
    CRenameDlg dialog(150, "DSC0001", ".ZYR", owner_);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(opened, "3");
    EXPECT_EQ(preview, "Shoot001.ZYR");
    EXPECT_EQ(message, LoadTranslatedString(IDS_RENAME_DIGITS_FOR_COUNT));
    EXPECT_TRUE(red);
    EXPECT_FALSE(renameEnabled);
    EXPECT_EQ(settings_.Read(), before);
}

// Five images would fit in two digits, but the start number 100 needs three. The conflict lies
// between the two fields, so both turn red.
TEST_F(RenameTest, StartTooLargeForTwoDigitsShowsTheLaterMessageWithBothFieldsRed) {
    ProfileItemManager().SetInt(PI_SAVE_AS_NUM_DIGITS, 3);
    ProfileItemManager().SetInt(PI_SAVE_AS_START_FROM, 100);
    std::string message;
    bool bothRed = false;
    gui::ModalScenario scenario([&](wxDialog* d) {
        Retype(d, kRenameDigits, "2");
        message = Message(d);
        bothRed = Red(d, kRenameDigits) && Red(d, kRenameStart);
        End(d, wxID_CANCEL);
    });
    CRenameDlg dialog(5, "DSC0001", ".ZYR", owner_);
    dialog.ShowModal();
    EXPECT_EQ(message, LoadTranslatedString(IDS_RENAME_DIGITS_FOR_START));
    EXPECT_TRUE(bothRed);
}

// A star marks where the number goes: with three digits and start 0, "a*b" becomes "a000b".
TEST_F(RenameTest, TwoStarsAreRefusedAndThePreviewKeepsItsLastValidName) {
    ProfileItemManager().SetInt(PI_SAVE_AS_NUM_DIGITS, 3);
    ProfileItemManager().SetInt(PI_SAVE_AS_START_FROM, 0);
    std::string valid, afterStars, message;
    bool renameEnabled = true;
    gui::ModalScenario scenario([&](wxDialog* d) {
        Retype(d, kRenameBaseName, "a*b");
        valid = Text(d, kRenamePreview);
        // Continues at the end of the field, making it "a*b*c". The second star makes the name
        // invalid, so the preview stays at the last name that was valid.
        gui::TypeHere("*c");
        afterStars = Text(d, kRenamePreview);
        message = Message(d);
        renameEnabled = d->FindWindow(wxID_OK)->IsEnabled();
        End(d, wxID_CANCEL);
    });
    CRenameDlg dialog(4, "x", ".zyr", owner_);
    dialog.ShowModal();
    EXPECT_EQ(valid, "a000b.zyr");
    EXPECT_EQ(afterStars, "a000b.zyr");
    EXPECT_EQ(message, LoadTranslatedString(IDS_RENAME_STARS));
    EXPECT_FALSE(renameEnabled);
}

// With one image the field holds the whole file name. Going from .ZYR to .tif raises the question,
// while .zyr differs only in case and raises none, so one box is shown in total.
TEST_F(RenameTest, OneImageAsksBeforeItsExtensionChangesButNotForAnotherCase) {
    AnsweringBoxes boxes;
    bool stillOpen = false;
    gui::ModalScenario scenario([&](wxDialog* d) {
        Retype(d, kRenameBaseName, "img2.tif");
        // A plain click instead of End, because the dialog is expected to survive this one.
        gui::Click(d->FindWindow(wxID_OK));
        stillOpen = d->IsModal(); // Cancel to the question keeps the dialog
        Retype(d, kRenameBaseName, "img2.zyr");
        End(d, wxID_OK);
    });
    CRenameDlg dialog(1, "IMG_0001.ZYR", ".ZYR", owner_);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], LoadTranslatedString(IDS_RENAME_EXTENSION_CHANGE));
    EXPECT_EQ(dialog.GetBaseName(), "img2.zyr");
}

// Enter in a field presses the dialog's default button, as on the user's
// desktop: Rename in Rename, OK in the crop ratio dialog.
TEST_F(RenameTest, EnterInAFieldPressesTheDefaultButton) {
    // Tells whether Enter itself ended the dialog. If it did not, the dialog is closed with 99,
    // which also makes the caller's check for wxID_OK fail.
    const auto enterIn = [](wxDialog* d, int field) {
        gui::Key(d->FindWindow(field), WXK_RETURN);
        gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        const bool ended = !d->IsModal();
        if (!ended) d->EndModal(99);
        return ended;
    };
    {
        bool ended = false;
        gui::ModalScenario scenario([&](wxDialog* d) {
            Retype(d, kRenameBaseName, "img2.ZYR");
            ended = enterIn(d, kRenameBaseName);
        });
        CRenameDlg dialog(1, "IMG_0001.ZYR", ".ZYR", owner_);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(ended) << "Enter did not press Rename";
        EXPECT_EQ(dialog.GetBaseName(), "img2.ZYR");
    }
    {
        bool ended = false;
        gui::ModalScenario scenario([&](wxDialog* d) {
            Retype(d, CCropAspectRatioDlg::kWidthEdit, "5");
            ended = enterIn(d, CCropAspectRatioDlg::kWidthEdit);
        });
        CCropAspectRatioDlg dialog(4, 3, owner_);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(ended) << "Enter did not press OK";
        // Only the width was retyped, so the height part is still the 4 passed as the first
        // constructor argument, and the width part is the typed 5.
        EXPECT_FLOAT_EQ(dialog.GetHeightPart(), 4);
        EXPECT_FLOAT_EQ(dialog.GetWidthPart(), 5);
    }
}

// Zero is a valid start, not an empty value. Three images numbered from 0 end at 2, which one
// digit holds, so no message appears.
TEST_F(RenameTest, StartZeroOpensCleanAndNumbersFromZero) {
    ProfileItemManager().SetInt(PI_SAVE_AS_NUM_DIGITS, 1);
    ProfileItemManager().SetInt(PI_SAVE_AS_START_FROM, 0);
    std::string preview, message;
    gui::ModalScenario scenario([&](wxDialog* d) {
        Retype(d, kRenameBaseName, "B");
        preview = Text(d, kRenamePreview);
        message = Message(d);
        End(d, wxID_OK);
    });
    CRenameDlg dialog(3, "x", ".tif", owner_);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(preview, "B0.tif");
    EXPECT_EQ(message, "");
    EXPECT_EQ(dialog.GetStartFrom(), 0);
}

// The command over real files: three images become Shoot09, Shoot10 and
// Shoot11 with their own extensions, and the numbering continues at 12.
TEST_F(RenameTest, TheRenameCommandRenamesTheSelectedFilesAndContinuesTheNumbering) {
    const fs::path folder = settings_.Dir() / "shoot";
    fs::create_directories(folder);
    const char* names[] = {"a.ZYR", "b.jpg", "c.tif"};
    RecordingDocument document;
    std::vector<std::unique_ptr<NimbalCore::ImageRendering>> renderings;
    for (const char* name : names) {
        // The files must exist on disk, since the command renames them there; their content does
        // not matter.
        std::ofstream(folder / name) << name;
        auto* image = new coretest::FakeImage((folder / name).string());
        renderings.push_back(
            std::make_unique<NimbalCore::ImageRendering>(NimbalCore::ImageRef(image), NimbalCore::ImageProcessParam()));
        // The document keeps raw pointers. They stay valid as the vector grows, because it moves
        // the unique_ptrs and not the renderings.
        document.selected.push_back(renderings.back().get());
    }
    ProfileItemManager().SetInt(PI_SAVE_AS_NUM_DIGITS, 2);
    // Starting at 9 makes the numbers cross from one significant digit to two, so the zero padding
    // shows: 09, 10, 11.
    ProfileItemManager().SetInt(PI_SAVE_AS_START_FROM, 9);
    const std::string before = settings_.Read();

    // The first run is cancelled and must leave both the files and the settings as they were,
    // which also gives the second run its original names to work on.
    gui::ModalScenario cancel([&](wxDialog* d) { End(d, wxID_CANCEL); });
    document.OnRename();
    EXPECT_TRUE(fs::exists(folder / "a.ZYR") && fs::exists(folder / "b.jpg") && fs::exists(folder / "c.tif"));
    EXPECT_EQ(settings_.Read(), before);

    gui::ModalScenario scenario([&](wxDialog* d) {
        Retype(d, kRenameBaseName, "Shoot");
        End(d, wxID_OK);
    });
    document.OnRename();
    for (const char* name : {"Shoot09.ZYR", "Shoot10.jpg", "Shoot11.tif"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    // The old name is gone, so the file was renamed and not copied.
    EXPECT_FALSE(fs::exists(folder / "a.ZYR"));
    int start = 0, digits = 0;
    std::string base;
    ProfileItemManager().GetInt(PI_SAVE_AS_START_FROM, start);
    ProfileItemManager().GetInt(PI_SAVE_AS_NUM_DIGITS, digits);
    ProfileItemManager().GetString(PI_SAVE_AS_BASENAME, base);
    // The next free number: the start of 9 plus the three files renamed.
    EXPECT_EQ(start, 12);
    EXPECT_EQ(digits, 2);
    EXPECT_EQ(base, "Shoot");
}

} // namespace

// The main frame's Edit menu reaches the active document's Rename command:
// a preview of a JPEG file offers the file's whole name.
TEST(DocumentCommands, TheEditMenuOpensRenameForThePreviewedImage) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path jpeg = settings.Dir() / "Beach Day.jpg";
    // Needs ImageMagick's convert on the path. The single quotes keep the space in the file name
    // from splitting it into two arguments.
    ASSERT_EQ(std::system(("convert -size 64x48 xc:navy '" + jpeg.string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true, 100);
    ASSERT_NE(frame, nullptr);
    for (int command : {33196, 33106}) EXPECT_NE(frame->GetMenuBar()->FindItem(ToWxId(command)), nullptr) << command;

    // wxDOC_SILENT opens the given path without asking the user for a file.
    wxDocument* doc = manager->CreateDocument(wxString::FromUTF8(jpeg.string()), wxDOC_SILENT);
    // The cast fails for a null document as well as for one of another kind, so this covers both.
    ASSERT_NE(dynamic_cast<CPreviewDoc*>(doc), nullptr);
    gui::Settle(200);
    std::string caption, name;
    bool numbersShown = true;
    gui::ModalScenario scenario([&](wxDialog* d) {
        caption = d->GetTitle().utf8_string();
        name = static_cast<wxTextCtrl*>(d->FindWindow(kRenameBaseName))->GetValue().utf8_string();
        // With a single image the name is taken whole, so the numbering fields are hidden.
        numbersShown = d->FindWindow(kRenameDigits)->IsShown();
        d->EndModal(wxID_CANCEL);
    });
    wxCommandEvent command(wxEVT_MENU, ToWxId(33106));
    // The event is handled before this call returns, and the modal dialog runs within it, so the
    // captured values are ready for the checks that follow.
    frame->ProcessWindowEvent(command);
    EXPECT_EQ(caption, "Rename");
    EXPECT_EQ(name, "Beach Day.jpg");
    EXPECT_FALSE(numbersShown);
    EXPECT_TRUE(fs::exists(jpeg));

    // The application must not keep the frame as its top window once the frame is ended.
    wxTheApp->SetTopWindow(nullptr);
    gui::EndProgramFrame(frame, manager);
}
