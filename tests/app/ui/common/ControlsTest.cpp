/*
 * Drives small custom controls in a real window with simulated keys and clicks, and compares the
 * text, selection or pixels that result. The fixture gives each test a new frame whose panel
 * counts the text and combo box events that rise from its children. The first two tests check the
 * input helpers that the later ones build on. The control tests then follow one path: create the
 * control on the panel, bring it on screen, send input, let the event loop run and read the state
 * back. The drawing tests compare bitmaps instead.
 */
#include "CDisabledItemComboBox.h"
#include "CFlickerKicker.h"
#include "CHostFolderEdit.h"
#include "CMappedBitmapButton.h"
#include "CNumericEdit.h"

#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>

namespace {

class ControlFrame : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Controls", wxPoint(40, 40), wxSize(500, 400));
        panel = new wxPanel(frame);
        // Command events travel from a control to its parent, so one handler on the panel counts
        // them for whichever control a test creates.
        panel->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ++textEvents; });
        panel->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { ++comboEvents; });
        frame->Show();
        gui::OnScreen(frame);
    }
    void TearDown() override {
        // Destroying a top-level window only queues its deletion. The short settling lets that
        // happen before the next test opens its own frame.
        frame->Destroy();
        gui::Settle(20);
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    int textEvents = 0;
    int comboEvents = 0;
};

// What the window tests send through the display has been handled once
// the helpers return, without a time waited for: keys typed, then a click,
// over and over, each seen at once.
TEST_F(ControlFrame, InputSentIsHandledWhenDeliveredReturns) {
    auto* edit = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 10), wxSize(300, -1));
    auto* button = new wxButton(panel, wxID_ANY, "Press", wxPoint(10, 60));
    int pressed = 0;
    button->Bind(wxEVT_BUTTON, [&pressed](wxCommandEvent&) { ++pressed; });
    gui::OnScreen(button);
    gui::Focus(edit);
    const wxPoint centre = button->GetScreenRect().GetPosition() + button->GetSize() / 2;
    wxUIActionSimulator sim;
    std::string typed;
    for (int round = 1; round <= 5; ++round) {
        sim.Text("ab");
        gui::Delivered();
        typed += "ab";
        // The field is never cleared, so the expected text grows by "ab" each round; after round
        // three it is "ababab".
        EXPECT_EQ(edit->GetValue().utf8_string(), typed) << "round " << round;
        sim.MouseMove(centre);
        // A click apart from the last one, as the desktop counts them.
        const auto wait = gui::Presses().WaitBeforeClick(MultiClickAccount::Clock::now(), centre.x, centre.y, 1,
                                                         std::chrono::milliseconds(30));
        if (wait.count() > 0) gui::Settle(int(wait.count()));
        sim.MouseClick();
        // Each click has to be entered here, or the wait computed in the next round would know
        // nothing of it.
        gui::Presses().Count(MultiClickAccount::Clock::now(), centre.x, centre.y, 1);
        gui::Delivered();
        EXPECT_EQ(pressed, round);
        // The click took the focus; the next round types into the field.
        edit->SetFocus();
        gui::WaitFor([edit] { return wxWindow::FindFocus() == edit; });
        // With the caret at the end, the next letters are appended, which the growing expected
        // text needs.
        edit->SetInsertionPointEnd();
    }
}

// A key the tests press and let go types once, however long the machine
// keeps the test between the two: held past the desktop's repeat delay, it
// still types one letter.
TEST_F(ControlFrame, AKeyHeldLongTypesOnce) {
    auto* edit = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 10), wxSize(300, -1));
    gui::Focus(edit);
    wxUIActionSimulator sim;
    sim.KeyDown('a');
    gui::Delivered();
    gui::Settle(1200); // the hold itself, past any repeat delay
    sim.KeyUp('a');
    gui::Delivered();
    EXPECT_EQ(edit->GetValue().utf8_string(), "a");
}

TEST_F(ControlFrame, NumericEditTakesTypedDigitsAndOneMinus) {
    auto* edit = new CNumericEdit(panel, 500, wxPoint(10, 10), wxSize(150, -1));
    gui::OnScreen(edit);
    gui::Focus(edit);
    gui::TypeHere("12");
    // The base class is named because the control's own GetValue returns the number, while these
    // checks look at the text itself.
    EXPECT_EQ(edit->wxTextCtrl::GetValue(), "12");
    // With the caret before the digits, a minus is accepted and gives "-12".
    edit->SetInsertionPoint(0);
    gui::TypeHere("-");
    EXPECT_EQ(edit->wxTextCtrl::GetValue(), "-12");
    edit->SetInsertionPointEnd();
    // Of the four keys only the 3 gets through: the second minus, the letter and the point are
    // refused, so "-12" becomes "-123".
    gui::TypeHere("-a.3");
    EXPECT_EQ(edit->wxTextCtrl::GetValue(), "-123");
    gui::KeyHere(WXK_BACK);
    EXPECT_EQ(edit->wxTextCtrl::GetValue(), "-12");
    EXPECT_EQ(edit->GetValue(), -12);

    const int before = textEvents;
    // The quiet setter changes the text without a text event; the ordinary one below sends exactly
    // one. The count is taken first because the typing above has already raised it.
    edit->SetValueQuietly(77);
    gui::Settle();
    EXPECT_EQ(edit->wxTextCtrl::GetValue(), "77");
    EXPECT_EQ(textEvents, before);
    edit->SetValue(78);
    gui::Settle();
    EXPECT_EQ(textEvents, before + 1);

    edit->SetValid(false);
    EXPECT_EQ(edit->GetForegroundColour(), *wxRED);
    edit->SetValid(true);
    EXPECT_EQ(edit->GetForegroundColour(), *wxBLACK);
    // ChangeValue goes around the filter on typed keys, so text that isn't a number can still get
    // in. It is read as 0.
    edit->ChangeValue("x12");
    EXPECT_EQ(edit->GetValue(), 0);
}

TEST_F(ControlFrame, HostFolderEditRefusesColonButTakesStarAndPaste) {
    auto* edit = new CHostFolderEdit(panel, 501, wxString(), wxPoint(10, 50), wxSize(200, -1));
    gui::OnScreen(edit);
    // The colon and the vertical bar are dropped and the star and point are kept, which leaves
    // "ab*.cd".
    gui::Type(edit, "a:b*.c|d");
    EXPECT_EQ(edit->GetValue(), "ab*.cd");
    // Pasted (or set) text is not filtered.
    edit->WriteText("x:y");
    EXPECT_EQ(edit->GetValue(), "ab*.cdx:y");
}

TEST_F(ControlFrame, ComboSkipsGreyItemsByKeysAndRefusesThem) {
    // Only items 1 and 3 can be chosen. The grey ones lie before, between and after them, so each
    // navigation key has one to skip.
    auto* combo = new CDisabledItemComboBox(panel, 502, wxPoint(10, 100), wxSize(200, -1));
    combo->AppendItem("zero", false);
    combo->AppendItem("one", true);
    combo->AppendItem("two", false);
    combo->AppendItem("three", true);
    combo->AppendItem("four", false);
    combo->SetSelection(1);
    gui::OnScreen(combo);
    EXPECT_FALSE(combo->IsItemEnabled(0));
    EXPECT_TRUE(combo->IsItemEnabled(3));
    // An index outside the list counts as not enabled, on either side, and is not an error.
    EXPECT_FALSE(combo->IsItemEnabled(99));
    EXPECT_FALSE(combo->IsItemEnabled(-1));

    gui::Key(combo, WXK_DOWN);
    EXPECT_EQ(combo->GetSelection(), 3);
    gui::Key(combo, WXK_DOWN); // nothing enabled below
    EXPECT_EQ(combo->GetSelection(), 3);
    // Home and End go to the first and last enabled items, 1 and 3, and not to the ends of the
    // list, 0 and 4.
    gui::Key(combo, WXK_HOME);
    EXPECT_EQ(combo->GetSelection(), 1);
    gui::Key(combo, WXK_END);
    EXPECT_EQ(combo->GetSelection(), 3);
    gui::Key(combo, WXK_UP);
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_GE(comboEvents, 1);

    // A typed letter whose search lands on a grey item changes nothing.
    gui::Key(combo, 't');
    EXPECT_TRUE(combo->IsItemEnabled(combo->GetSelection())) << combo->GetSelection();
    // "four" is the only item starting with f and it is grey, so this search has no enabled item
    // to land on.
    gui::Key(combo, 'f');
    EXPECT_TRUE(combo->IsItemEnabled(combo->GetSelection())) << combo->GetSelection();

    // A grey item chosen by another route is put back after the event and
    // the parent is told.
    const int before = comboEvents;
    // Setting the selection from code sends no event, so the one a user's choice would cause is
    // built and sent by hand.
    combo->SetSelection(2);
    wxCommandEvent chosen(wxEVT_COMBOBOX, combo->GetId());
    chosen.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(chosen);
    // The correction happens after the event has been processed, so the event loop must run before
    // the selection is read.
    gui::Settle();
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_EQ(combo->GetValue(), "one");
    // At least two more events: the one sent above, and the one that tells the parent of the
    // return to item 1.
    EXPECT_GE(comboEvents, before + 2);

    // A click on a grey item in the open list does nothing.
    combo->Popup();
    wxWindow* list = combo->GetPopupControl()->GetControl();
    ASSERT_TRUE(gui::OnScreen(list));
    gui::Settle(100);
    auto* vlist = dynamic_cast<wxVListBox*>(list);
    ASSERT_NE(vlist, nullptr);
    const wxRect item = vlist->GetItemRect(2);
    wxUIActionSimulator sim;
    // The item's rectangle is relative to the list, while the simulator wants screen coordinates.
    // The point lies 10 pixels in from the left, at half the item's height.
    sim.MouseMove(list->ClientToScreen(item.GetPosition() + wxPoint(10, item.height / 2)));
    gui::Delivered();
    gui::Settle(50);
    sim.MouseClick();
    gui::Delivered();
    gui::Settle(150);
    EXPECT_EQ(combo->GetSelection(), 1);
    // The list must still be open with item 1 marked: the click neither chose the grey item nor
    // closed the list. The key checks that follow need it open.
    ASSERT_TRUE(combo->IsPopupShown());
    EXPECT_EQ(vlist->GetSelection(), 1);

    // In the open list the keys skip the grey items too.
    gui::KeyHere(WXK_DOWN);
    EXPECT_EQ(vlist->GetSelection(), 3);
    // Item 3 is marked already and only the grey item 4 lies below, so End leaves the mark in
    // place.
    gui::KeyHere(WXK_END);
    EXPECT_EQ(vlist->GetSelection(), 3);
    gui::KeyHere(WXK_HOME);
    EXPECT_EQ(vlist->GetSelection(), 1);
    if (combo->IsPopupShown()) combo->Dismiss();
}

TEST_F(ControlFrame, ComboWithNoEnabledItemIgnoresNavigation) {
    auto* combo = new CDisabledItemComboBox(panel, 503, wxPoint(10, 150), wxSize(200, -1));
    combo->AppendItem("a", false);
    combo->AppendItem("b", false);
    // Code may select a grey item even though the keys may not. With nothing enabled to move to,
    // each key must leave that selection as it is.
    combo->SetSelection(0);
    for (int key : {WXK_DOWN, WXK_END, WXK_PAGEDOWN, WXK_RIGHT}) {
        gui::Key(combo, key);
        EXPECT_EQ(combo->GetSelection(), 0) << key;
    }
}

TEST_F(ControlFrame, BitmapButtonCutsAStripIntoFourMappedPictures) {
    // A strip of 96 pixels gives four pictures of 24. The second one, x from 24 to 47, gets its
    // own colour so that it can be told from the rest.
    wxImage strip(96, 10);
    strip.SetRGB(wxRect(0, 0, 96, 10), 192, 192, 192);
    strip.SetRGB(wxRect(24, 0, 24, 10), 10, 20, 30);
    CMappedBitmapButton::RegisterStrip(7001, strip);
    auto* button = new CMappedBitmapButton;
    ASSERT_TRUE(button->SubclassAndLoad(504, panel, 7001));
    ASSERT_EQ(button->ImageCount(), 4u);
    EXPECT_EQ(button->Image(0).GetWidth(), 24);
    EXPECT_EQ(button->Image(0).GetHeight(), 10);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    wxImage normal = button->Image(0).ConvertToImage();
    // The light grey 192, 192, 192 is the standard button face colour and is replaced by the
    // desktop's current one.
    EXPECT_EQ(wxColour(normal.GetRed(0, 0), normal.GetGreen(0, 0), normal.GetBlue(0, 0)), face);
    wxImage pressed = button->Image(1).ConvertToImage();
    EXPECT_EQ(pressed.GetRed(0, 0), 10); // not a standard colour: kept

    // The system colours change: the pictures are made again from the strip.
    wxImage other(96, 10);
    other.SetRGB(wxRect(0, 0, 96, 10), 1, 2, 3);
    // Registering under the same number replaces the strip but not the pictures already cut. The
    // colour change event makes the button cut them again, so a red value of 1 can only come from
    // the new strip.
    CMappedBitmapButton::RegisterStrip(7001, other);
    wxSysColourChangedEvent changed;
    changed.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(changed);
    wxImage reloaded = button->Image(0).ConvertToImage();
    EXPECT_EQ(reloaded.GetRed(0, 0), 1);

    CMappedBitmapButton missing(panel, 505);
    EXPECT_FALSE(missing.LoadMappedBitmap(9999));
    EXPECT_EQ(missing.ImageCount(), 0u);
}

TEST_F(ControlFrame, FlickerKickerCopiesThePassInOneStep) {
    auto* area = new wxPanel(panel, wxID_ANY, wxPoint(10, 200), wxSize(40, 30));
    wxBitmap targetBitmap(60, 50);
    wxMemoryDC target(targetBitmap);
    target.SetBackground(*wxBLUE_BRUSH);
    target.Clear();
    {
        CFlickerKicker kicker(&target, area);
        kicker.SetBackground(*wxRED_BRUSH);
        kicker.Clear();
    }
    // A bitmap has to be released from its memory DC before its pixels are read.
    target.SelectObject(wxNullBitmap);
    wxImage result = targetBitmap.ConvertToImage();
    EXPECT_EQ(result.GetRed(0, 0), 255);
    // The area is 40 by 30, so pixel 39, 29 is its last corner, while 45, 35 lies outside it but
    // still within the 60 by 50 bitmap.
    EXPECT_EQ(result.GetBlue(39, 29), 0);
    EXPECT_EQ(result.GetBlue(45, 35), 255); // outside the client area: untouched

    // With a client area of no size the pass must copy nothing, and the target stays blue even at
    // its first pixel.
    auto* empty = new wxPanel(panel, wxID_ANY, wxPoint(100, 200), wxSize(0, 0));
    wxBitmap untouched(10, 10);
    wxMemoryDC second(untouched);
    second.SetBackground(*wxBLUE_BRUSH);
    second.Clear();
    {
        CFlickerKicker kicker(&second, empty);
        kicker.SetBackground(*wxRED_BRUSH);
        kicker.Clear();
    }
    second.SelectObject(wxNullBitmap);
    EXPECT_EQ(untouched.ConvertToImage().GetBlue(0, 0), 255);
}

} // namespace
