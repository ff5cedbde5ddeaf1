/*
 * Exercises the application's progress, message and save-question dialogs in real windows,
 * together with the message pump and the saving of window positions. Most dialog tests first put
 * up an owner frame as the application's top window, then check that a dialog disables it and
 * gives it back. Modal dialogs block the test, so a scenario is set up beforehand that presses the
 * buttons or keys while the dialog is open, and the answer is checked after it returns.
 */
#include "CModelessMsgBox.h"
#include "CProgressDlg.h"
#include "CSaveMsgDlg.h"

#include "BusyDialog.h"
#include "GuiTest.h"
#include "MessagePump.h"
#include "StringIds.h"
#include "LocalizedText.h"
#include "TextSubstitution.h"
#include "WxEnableTarget.h"
#include "WindowPlacementProfile.h"
#include "WxWindowPlacementTarget.h"
#include "FakeShell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

namespace {

// A shown frame registered as the application's top window. Dialogs created without a parent still
// disable this frame, which several tests rely on. It must be constructed before the dialog under
// test and outlive it.
class Owner {
public:
    Owner() : frame(new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(20, 20), wxSize(400, 300))) {
        frame->Show();
        wxTheApp->SetTopWindow(frame);
        gui::OnScreen(frame);
    }
    ~Owner() {
        // The application must not go on pointing to a frame that is about to be deleted. The
        // settling then lets the queued deletion happen before the next test.
        wxTheApp->SetTopWindow(nullptr);
        frame->Destroy();
        gui::Settle(20);
    }
    wxFrame* frame;
};

TEST(ProgressDialog, CancelByClickStopsProgressAndGivesEverythingBack) {
    Owner owner;
    wxDialog busy(owner.frame, wxID_ANY, "Busy");
    WxEnableTarget busyTarget(&busy);
    BusyDialog = &busyTarget;
    auto* dlg = new CProgressDlg(0);
    // The constructor alone disables the busy dialog; no progress window has been created yet.
    EXPECT_FALSE(busy.IsEnabled());
    // No parent is given, yet the owner frame is disabled below. The second argument asks for a
    // Cancel button, which the next test leaves out.
    ASSERT_TRUE(dlg->Create(nullptr, true));
    EXPECT_EQ(dlg->GetTitle(), "Rendering Image");
    EXPECT_FALSE(owner.frame->IsEnabled());
    auto* percent = dynamic_cast<wxStaticText*>(dlg->FindWindow(kProgressPercent));
    ASSERT_NE(percent, nullptr);
    EXPECT_TRUE(dlg->Progress(10));
    EXPECT_EQ(percent->GetLabel(), "10%");

    gui::Click(dlg->FindWindow(wxID_CANCEL));
    ASSERT_TRUE(gui::WaitFor([&] { return dlg->Presenter().IsCancelled(); }));
    EXPECT_TRUE(dlg->IsShown()); // Cancel only asks
    // Cancel takes effect at the next Progress call: it returns false, closes the window and
    // enables the owner and the busy dialog again. Later calls keep returning false.
    EXPECT_FALSE(dlg->Progress(50));
    EXPECT_TRUE(dlg->IsWindowGone());
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_TRUE(owner.frame->IsEnabled());
    EXPECT_TRUE(busy.IsEnabled());
    EXPECT_FALSE(dlg->Progress(60));
    // The window is gone but the object isn't: the caller still owns it and can query it until
    // this delete.
    delete dlg;
    ReenableBusyDialog();
}

TEST(ProgressDialog, CountsImagesAndPausesOnlyAtTheEnd) {
    Owner owner;
    CProgressDlg dlg(IDS_SAVING_FILES);
    ASSERT_TRUE(dlg.Create(owner.frame, false));
    EXPECT_FALSE(dlg.FindWindow(wxID_CANCEL)->IsShown());
    EXPECT_EQ(dlg.GetTitle(), "Saving File(s)");
    // With a range of 4 and a step of 1, each StepIt adds a quarter: 25%, 50%, 75%, 100%.
    dlg.SetRange(0, 4);
    dlg.SetStep(1);
    auto* percent = dynamic_cast<wxStaticText*>(dlg.FindWindow(kProgressPercent));
    std::vector<wxString> texts;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg.CheckCancelButton(), 0);
        dlg.StepIt();
        texts.push_back(percent->GetLabel());
    }
    EXPECT_EQ(texts, (std::vector<wxString>{"25%", "50%", "75%", "100%"}));
    dlg.SetRange(0, 100);
    const auto before = std::chrono::steady_clock::now();
    // Reaching the end holds the window for at least 125 ms before the call returns. The steady
    // clock keeps changes of the system time out of the measurement.
    dlg.SetPos(100);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(125));
    EXPECT_EQ(percent->GetLabel(), "100%");
}

TEST(ProgressDialog, OwnerDisabledBySomeoneElseStaysDisabled) {
    Owner owner;
    // Disabled before the dialog exists, so the dialog finds it that way. On its destruction it
    // may enable again only what it disabled itself.
    owner.frame->Enable(false);
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create(owner.frame, true));
    }
    EXPECT_FALSE(owner.frame->IsEnabled());
    owner.frame->Enable(true);
}

TEST(MessagePump, RunsWhatWaitsOnceAndNeverNests) {
    std::vector<std::string> order;
    wxTheApp->CallAfter([&] {
        order.push_back("first");
        // A nested pump would run the waiting second call here, and the order would read "first",
        // "second", "first done".
        PumpMessages(); // inside a pump: does nothing
        order.push_back("first done");
    });
    wxTheApp->CallAfter([&] { order.push_back("second"); });
    // One outer call is enough to run both queued functions.
    PumpMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first done", "second"}));
}

TEST(WindowPlacement, FrameSavedAndRestored) {
    // The store isn't passed on to the profile; while it exists, saved values land in its map.
    FakeProfileStore store;
    wxFrame first(nullptr, wxID_ANY, "First", wxPoint(100, 80), wxSize(420, 300));
    first.Show();
    gui::OnScreen(&first);
    WxWindowPlacementTarget firstTarget(&first);
    WindowPlacementProfile().SaveFrom("MainFrame Position", firstTarget);
    EXPECT_EQ(store.values[FakeProfileStore::Key("MainFrame Position", "wp.showCmd")], "1");
    const wxRect saved = first.GetRect();

    // Position and size differ from the first frame's, so a restore that did nothing could not
    // pass the size check.
    wxFrame second(nullptr, wxID_ANY, "Second", wxPoint(0, 0), wxSize(200, 150));
    WxWindowPlacementTarget secondTarget(&second);
    WindowPlacementProfile profile;
    ASSERT_TRUE(profile.RestoreTo("MainFrame Position", secondTarget));
    EXPECT_EQ(second.GetSize(), saved.GetSize());
    // wxRect's right and bottom are the last pixels inside, while the stored rectangle ends one
    // past them. A frame at x 100 with width 420 has its right at 519 and is stored as 520.
    EXPECT_EQ(profile.normal, (IntRect{saved.x, saved.y, saved.GetRight() + 1, saved.GetBottom() + 1}));
}

TEST(ModelessMessageBox, HoldsItsOwnerDisabledWhileItIsUp) {
    Owner owner;
    auto* box = new CModelessMsgBox(IDS_RENDERING_IMAGE);
    // Created without a parent, the box still finds and disables the owner through the
    // application's top window. Deleting the box enables it again.
    ASSERT_TRUE(box->Create());
    EXPECT_FALSE(owner.frame->IsEnabled());
    EXPECT_EQ(box->GetTitle(), "Zyn Lumora");
    EXPECT_EQ(box->FindWindow(kModelessMsgText)->GetLabel(), "Rendering Image");
    delete box;
    EXPECT_TRUE(owner.frame->IsEnabled());
}

TEST(SaveQuestionDialog, AnswersByClickAndYesToAllCarriesOver) {
    Owner owner;
    // One dialog serves a whole batch.
    CSaveMsgDlg dlg(owner.frame);
    dlg.noButtonText = "Skip";
    // Both Yes buttons answer 1 and differ only in the flag; No answers 2. The last case expects
    // the flag still set after a No, because the same dialog object keeps it from the case before.
    struct Case {
        int button;
        int answer;
        int yesToAll;
    } cases[] = {
        {kSaveQuestionYes, 1, 0}, {kSaveQuestionNo, 2, 0}, {kSaveQuestionYesToAll, 1, 1}, {kSaveQuestionNo, 2, 1}};
    for (const Case& c : cases) {
        dlg.message = "a.tif already exists.\nDo you want to replace it?";
        std::string shownText, noText;
        gui::ModalScenario scenario([&](wxDialog* d) {
            shownText = d->FindWindow(kSaveMsgText)->GetLabel().utf8_string();
            noText = d->FindWindow(kSaveQuestionNo)->GetLabel().utf8_string();
            gui::Click(d->FindWindow(c.button));
            // A click that did not arrive must not hang the test.
            if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
            // 99 is none of the dialog's answers, so a lost click fails the comparison below.
            if (d->IsModal()) d->EndModal(99);
        });
        EXPECT_EQ(dlg.DoModal(), c.answer) << c.button;
        EXPECT_EQ(dlg.yesToAll, c.yesToAll);
        EXPECT_EQ(noText, "Skip");
        EXPECT_NE(shownText.find("a.tif already exists."), std::string::npos);
    }
}

// Every answer has its key, as the buttons read: Alt+Y, Alt+A and Alt+N;
// where the second button reads Cancel (the send-to question), Esc is its
// key and the others keep theirs.
TEST(SaveQuestionDialog, EachAnswerHasItsAccessKey) {
    Owner owner;
    const struct {
        const char* second; // nullptr: the dialog's own
        int key;
        int modifiers;
        int answer;
        int yesToAll;
        const char* label; // of the second button
    } cases[] = {
        {nullptr, 'Y', wxMOD_ALT, 1, 0, "&No"},      {nullptr, 'A', wxMOD_ALT, 1, 1, "&No"},
        {nullptr, 'N', wxMOD_ALT, 2, 0, "&No"},      {"send to", 'Y', wxMOD_ALT, 1, 0, "Cancel"},
        {"send to", 'A', wxMOD_ALT, 1, 1, "Cancel"}, {"send to", WXK_ESCAPE, wxMOD_NONE, 2, 0, "Cancel"},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, since the yes-to-all flag stays set once given and would
        // spoil the cases that expect 0.
        CSaveMsgDlg dlg(owner.frame);
        // The text in this field only marks the case; the label itself comes from the translated
        // strings.
        if (c.second) dlg.noButtonText = LoadTranslatedString(IDS_SEND_TO_CANCEL);
        dlg.message = "a.tif already exists.\nDo you want to replace it?";
        std::vector<std::string> labels;
        gui::ModalScenario scenario([&](wxDialog* d) {
            for (int id : {int(kSaveQuestionYes), int(kSaveQuestionYesToAll), int(kSaveQuestionNo)})
                labels.push_back(d->FindWindow(id)->GetLabel().utf8_string());
            // The key is sent to the second button whatever the case, so Alt+Y and Alt+A must
            // reach buttons that don't have the focus.
            gui::Key(d->FindWindow(kSaveQuestionNo), c.key, c.modifiers);
            // A key that did not arrive must not hang the test.
            if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
            if (d->IsModal()) d->EndModal(99);
        });
        EXPECT_EQ(dlg.DoModal(), c.answer) << c.label << ", key " << c.key;
        EXPECT_EQ(dlg.yesToAll, c.yesToAll) << c.label << ", key " << c.key;
        EXPECT_EQ(labels, (std::vector<std::string>{"&Yes", "Yes to &All", c.label}));
    }
}

// The question under a failed save: the wrapped label holds both lines,
// what went wrong and the question the buttons answer, as GTK lays them out,
// whatever the length of the file's path.
TEST(SaveQuestionDialog, ShowsTheWholeQuestion) {
    Owner owner;
    // A name that fits a line, a path with no space wider than a line, and
    // one wider than three lines.
    const std::string paths[] = {
        "/photos/A.ZYR",
        "/home/ines/Pictures/2026-06-Harbour-&-Commission/Selects/IMG_0001.ZYR",
        "/photos/" + std::string(160, 'k') + "/2026-06-01 harbour at dawn, second roll/" + std::string(90, 'n') +
            ".ZYR",
    };
    for (const std::string& path : paths) {
        CSaveMsgDlg dlg(owner.frame);
        dlg.message = TranslatedText(IDS_UNABLE_TO_SAVE, {path}) + LoadTranslatedString(IDS_CONTINUE_SAVING);
        std::string shown;
        wxSize laidOut, given;
        bool inside = false;
        gui::ModalScenario scenario([&](wxDialog* d) {
            auto* text = dynamic_cast<wxStaticText*>(d->FindWindow(kSaveMsgText));
            ASSERT_NE(text, nullptr);
            // The sizes below mean something only after GTK has laid the dialog out.
            gui::Settle(50);
            // The native label is asked because the check is about the text GTK really displays,
            // with its line breaks, and not the text that was set.
            GtkLabel* label = GTK_LABEL(text->GetHandle());
            shown = gtk_label_get_text(label);
            int width = 0, height = 0;
            pango_layout_get_pixel_size(gtk_label_get_layout(label), &width, &height);
            laidOut = wxSize(width, height);
            // The space the label was given, to be compared with what its wrapped lines need. If
            // it is smaller, lines are cut off.
            given = wxSize(gtk_widget_get_allocated_width(GTK_WIDGET(label)),
                           gtk_widget_get_allocated_height(GTK_WIDGET(label)));
            inside = wxRect(d->GetClientSize()).Contains(text->GetRect());
            d->EndModal(kSaveQuestionNo);
        });
        dlg.DoModal();
        // Wrapping only turns spaces into line breaks, and breaks a long
        // word where it must; an '&' is shown, not taken for a key.
        std::string flat = shown, wanted = dlg.message;
        // Spaces and line breaks are removed from both texts, so wherever the wrapping falls, the
        // remaining characters must match one for one.
        for (std::string* s : {&flat, &wanted}) {
            std::erase(*s, '\n');
            std::erase(*s, ' ');
        }
        EXPECT_EQ(flat, wanted) << path.size();
        // Searched in the text as shown, with its spaces, so the question must also stand unbroken
        // on a single line.
        EXPECT_NE(shown.find("Continue with the save operation?"), std::string::npos) << path.size();
        EXPECT_GE(given.y, laidOut.y) << "the label's lines are cut off at the bottom; name of " << path.size();
        EXPECT_GE(given.x, laidOut.x) << "the label's lines are cut off at the side; name of " << path.size();
        EXPECT_TRUE(inside) << path.size();
        EXPECT_LE(laidOut.x, 600) << "a long name makes the box wider than the screen allows";
    }
}

TEST(SaveQuestionDialog, EscapeAnswersNo) {
    Owner owner;
    CSaveMsgDlg dlg(owner.frame);
    // Esc must give the same answer as the No button, 2, and leave the yes-to-all flag unset. As
    // above, 99 ends a dialog that the key didn't close.
    gui::ModalScenario scenario([](wxDialog* d) {
        gui::Key(d->FindWindow(kSaveQuestionNo), WXK_ESCAPE);
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(dlg.yesToAll, 0);
}

} // namespace
