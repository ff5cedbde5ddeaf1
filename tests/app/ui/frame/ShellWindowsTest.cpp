// The main frame's windows in the test process: the splash screen and its
// hidden pictures, the crop-ratio dialog, the dialog bars' docking rule and
// their size limits when docked, the key poll of the active view and the
// translated menu prompts.
#include "AppCommands.h"
#include "CBarDockManager.h"
#include "CAbout.h"
#include "CChildFrame.h"
#include "CCropAspectRatioDlg.h"
#include "CContactSheetView.h"
#include "CImageInfo.h"
#include "CImageSettings.h"
#include "CLMPreviewView.h"
#include "CLumoraStatusBar.h"
#include "CMainFrame.h"
#include "CSplashScreenDlg.h"
#include "FakeKeys.h"
#include "FakeShell.h"
#include "FrenchTable.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "MainFrameFixture.h"
#include "LocalizedText.h"
#include "ProfileItemManager.h"
#include "ProgramFrame.h"
#include "SheetOrganizeCommands.h"
#include "StandardErrorCapture.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/docview.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

// Clicks every modal dialog as it comes up (Ctrl held on the first) and
// records the order of their classes.
class ClickEveryDialog : public wxModalDialogHook {
public:
    explicit ClickEveryDialog(bool ctrlOnFirst) : ctrl_(ctrlOnFirst) { Register(); }
    ~ClickEveryDialog() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        shown.push_back(typeid(*dialog).name());
        const bool ctrl = ctrl_;
        ctrl_ = false;
        dialog->CallAfter([dialog, ctrl] {
            gui::OnScreen(dialog);
            gui::Settle();
            gui::ClickAtScreen(dialog->GetScreenRect().GetPosition() + wxPoint(20, 20), ctrl ? WXK_CONTROL : 0);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> shown;

private:
    bool ctrl_;
};

TEST(SplashScreen, AClickEndsItAtOnceAndMakesTheFrameOnce) {
    int made = 0;
    ClickEveryDialog clicks(false);
    EXPECT_FALSE(CSplashScreenDlg::RunSplash([&] { ++made; }));
    EXPECT_EQ(made, 1);
    ASSERT_EQ(clicks.shown.size(), 1u);
    EXPECT_EQ(clicks.shown[0], typeid(CSplashScreenDlg).name());
    // The timer would have fired after a second; it does not fire later.
    gui::Settle(1200);
    EXPECT_EQ(made, 1);
}

TEST(SplashScreen, ClosedByTheWindowManagerItStillMakesTheFrameOnce) {
    int made = 0;
    gui::ModalScenario scenario([](wxDialog* d) { d->Close(); });
    EXPECT_FALSE(CSplashScreenDlg::RunSplash([&] { ++made; }));
    EXPECT_EQ(made, 1);
    gui::Settle(1200);
    EXPECT_EQ(made, 1);
}

TEST(SplashScreen, WithoutAClickItEndsOnItsTimer) {
    int made = 0;
    EXPECT_FALSE(CSplashScreenDlg::RunSplash([&] { ++made; }));
    EXPECT_EQ(made, 1);
}

TEST(SplashScreen, ACtrlClickShowsTheTwoPicturesInOrder) {
    int made = 0;
    ClickEveryDialog clicks(true);
    EXPECT_TRUE(CSplashScreenDlg::RunSplash([&] { ++made; }));
    EXPECT_EQ(made, 1);
    ASSERT_EQ(clicks.shown.size(), 3u);
    EXPECT_NE(clicks.shown[1].find("CScrambledEggs"), std::string::npos) << clicks.shown[1];
    EXPECT_NE(clicks.shown[2].find("CHulk"), std::string::npos) << clicks.shown[2];
}

TEST(AboutBox, ShowsTheVersionAndTheLibrariesAndCloses) {
    gui::TempSettings settings;
    settings.Install();
    const std::string before = settings.Read();
    CAbout about(nullptr);
    gui::ModalScenario scenario([](wxDialog* d) {
        wxString texts;
        for (wxWindow* child : d->GetChildren()) texts << child->GetLabel() << "\n";
        EXPECT_NE(texts.Find("Version 4.3.0.13"), wxNOT_FOUND) << texts;
        EXPECT_NE(texts.Find("Little CMS"), wxNOT_FOUND) << texts;
        EXPECT_NE(texts.Find("wxWidgets"), wxNOT_FOUND) << texts;
        d->EndModal(wxID_OK);
    });
    EXPECT_EQ(about.ShowModal(), wxID_OK);
    EXPECT_EQ(settings.Read(), before);
}

TEST(OpenCommands, CancellingThePickersOpensNothingAndKeepsTheSettings) {
    gui::TempSettings settings;
    settings.Install();
    settings.Write("[Last Used]\nLastFileOpenDialogPath=" + settings.Dir().string() + "\n");
    settings.Install();
    const std::string before = settings.Read();
    int opened = 0;
    {
        gui::ModalScenario scenario([](wxDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Open Zyn Lumora Contact Sheet or Image File");
            d->EndModal(wxID_CANCEL);
        });
        RunOpenCommand(nullptr, [&](const std::string&) { ++opened; });
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(settings.Read(), before);
    {
        gui::ModalScenario scenario([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
        RunOpenWithCommand(nullptr, nullptr);
    }
    EXPECT_EQ(settings.Read(), before);
}

TEST(CropAspectRatioDialog, ReadsPartsAboveZeroUpTo9999Point99) {
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {{"1.5", true, 1.5f}, {"0", false, 0},         {"0.00", false, 0},
                 {"-0", false, 0},    {"0.001", true, 0.001f}, {"9999.99", true, 9999.99f},
                 {"10000", false, 0}, {"-1", false, 0},        {"", false, 0},
                 {"abc", false, 0},   {"2x", false, 0},        {" 3 ", true, 3.0f}};
    for (const auto& c : cases) {
        float value = -7;
        std::string message;
        EXPECT_EQ(CCropAspectRatioDlg::ReadPart(c.text, value, message), c.ok) << c.text;
        if (c.ok)
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        else
            EXPECT_FALSE(message.empty()) << c.text;
    }
}

TEST(CropAspectRatioDialog, OkIsOnlyEnabledWhileBothPartsAreNumbersAndCancelKeepsThem) {
    gui::TempSettings settings;
    settings.Install();
    const std::string before = settings.Read();
    CCropAspectRatioDlg dialog(2.0f, 1.5f, nullptr);
    gui::ModalScenario scenario([](wxDialog* d) {
        auto* height = dynamic_cast<wxTextCtrl*>(d->FindWindow(CCropAspectRatioDlg::kHeightEdit));
        auto* ok = d->FindWindow(wxID_OK);
        ASSERT_TRUE(height && ok);
        height->SetValue("");
        EXPECT_FALSE(ok->IsEnabled());
        height->SetValue("3");
        EXPECT_TRUE(ok->IsEnabled());
        height->SetValue("0");
        EXPECT_FALSE(ok->IsEnabled());
        height->SetValue("3");
        EXPECT_TRUE(ok->IsEnabled());
        d->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(settings.Read(), before);
}

// A main frame of the test process over a settings file of its own.
class MainFrameTest : public gui::MainFrameFixture {};

TEST_F(MainFrameTest, TheBarsFloatAtTheRightEdgeAndClearingDockingKeepsThemThere) {
    const int w = wxDisplay(0u).GetClientArea().GetWidth();
    wxAuiManager& aui = frame_->GetAuiManager();
    const std::pair<const char*, wxPoint> places[] = {
        {"ImageInfo", {w - 300, 100}}, {"ImageControls", {w - 275, 125}}, {"OutputHistogram", {w - 250, 150}}};
    for (const auto& [name, at] : places) {
        const wxAuiPaneInfo& pane = aui.GetPane(name);
        EXPECT_TRUE(pane.IsFloating()) << name;
        EXPECT_EQ(pane.floating_pos, at) << name;
        EXPECT_TRUE(pane.IsLeftDockable() && pane.IsRightDockable()) << name;
        EXPECT_FALSE(pane.IsTopDockable() || pane.IsBottomDockable()) << name;
    }
    // Docked on the right, then docking is cleared.
    aui.GetPane("ImageInfo").Dock().Right();
    aui.Update();
    ProfileItemManager().SetInt(PI_ALLOW_DOCKING, 0);
    frame_->ApplyDockingSetting(0);
    for (const auto& [name, at] : places) {
        const wxAuiPaneInfo& pane = aui.GetPane(name);
        EXPECT_TRUE(pane.IsFloating()) << name;
        EXPECT_EQ(pane.floating_pos, at) << name;
        EXPECT_FALSE(pane.IsLeftDockable() || pane.IsRightDockable()) << name;
    }
}

TEST_F(MainFrameTest, TheKeyPollTellsTheActiveViewCtrlAndShift) {
    FakeKeys keys;
    CContactSheetView sheet;
    CLMPreviewView preview;
    for (auto [ctrl, shift] : {std::pair{true, false}, {false, true}, {true, true}, {false, false}}) {
        keys.ctrl = ctrl;
        keys.shift = shift;
        CMainFrame::PollKeys(&sheet);
        CMainFrame::PollKeys(&preview);
        EXPECT_EQ(sheet.IsCtrlDown(), ctrl);
        EXPECT_EQ(sheet.IsShiftDown(), shift);
        EXPECT_EQ(preview.IsCtrlDown(), ctrl);
        EXPECT_EQ(preview.IsShiftDown(), shift);
    }
}

TEST_F(MainFrameTest, TheFramesTimerPollsTheKeysForTheActiveView) {
    FakeKeys keys;
    CContactSheetView sheet;
    manager_.ActivateView(&sheet, true);
    EXPECT_EQ(manager_.GetCurrentView(), &sheet);
    frame_->Show();
    for (bool held : {true, false}) {
        keys.ctrl = keys.shift = held;
        keys.ctrlAsked = keys.shiftAsked = 0;
        gui::Settle(350);
        // Three ticks of 100 ms, one at least however loaded the machine.
        EXPECT_GE(keys.ctrlAsked, 1) << held;
        EXPECT_GE(keys.shiftAsked, 1) << held;
        EXPECT_EQ(sheet.IsCtrlDown(), held);
        EXPECT_EQ(sheet.IsShiftDown(), held);
    }
    manager_.ActivateView(&sheet, false);
}

TEST_F(MainFrameTest, AHighlightedMenuItemShowsItsPromptTranslated) {
    FrenchTable french(std::vector<std::pair<std::string, std::string>>{
        {"Open an existing contact sheet or image file", "Ouvrir une planche ou une image"}});
    ASSERT_TRUE(french.ok());
    frame_->Show();
    gui::OnScreen(frame_);
    wxMenuBar* menus = frame_->GetMenuBar();
    ASSERT_TRUE(menus);
    wxMenu* owner = nullptr;
    ASSERT_TRUE(menus->FindItem(ToWxId(57601), &owner));
    // What the toolkit sends while the pointer moves over the item.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ToWxId(57601), owner);
    highlight.SetEventObject(owner);
    frame_->GetEventHandler()->ProcessEvent(highlight);
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(0), "Ouvrir une planche ou une image");
}

TEST_F(MainFrameTest, MenuPromptsAndStatusTextsAreShownTranslated) {
    FrenchTable french(std::vector<std::pair<std::string, std::string>>{
        {"Show or hide the Image Info", "Afficher ou masquer les infos"}});
    ASSERT_TRUE(french.ok());
    frame_->Show();
    frame_->DoGiveHelp("Show or hide the Image Info", true);
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(0), "Afficher ou masquer les infos");
    frame_->SetStatusText("Not in the table");
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(0), "Not in the table");
}

// A frame narrower than the status bar's data panes: the message pane keeps
// a width of its own, and showing a prompt there draws nothing invalid.
TEST_F(MainFrameTest, ANarrowFrameGivesNoStatusPaneANegativeWidth) {
    frame_->Show();
    gui::OnScreen(frame_);
    gui::StandardErrorCapture capture;
    frame_->SetSize(wxSize(120, 400));
    gui::WaitFor([this] { return frame_->GetStatusBar()->GetSize().x <= 120; }, 2000);
    frame_->DoGiveHelp("Show or hide the Image Info", true);
    gui::Settle(200);
    wxStatusBar* bar = frame_->GetStatusBar();
    for (int pane = 0; pane < bar->GetFieldsCount(); ++pane) {
        wxRect rect;
        ASSERT_TRUE(bar->GetFieldRect(pane, rect));
        EXPECT_GT(rect.width, 0) << "pane " << pane;
    }
    EXPECT_EQ(capture.Text(), "");
}

// The counts pane holds its longest text whole, also when it counts the
// files no kind could open ("1 not shown" read "1 no..." in a maximised
// frame). Four digits a count, as the pane's sample has.
TEST_F(MainFrameTest, TheCountsPaneHoldsItsLongestTextWhole) {
    frame_->Show();
    gui::OnScreen(frame_);
    frame_->Maximize();
    gui::WaitFor([this] { return frame_->IsMaximized(); }, 2000);
    gui::Settle(200);
    wxStatusBar* bar = frame_->GetStatusBar();
    constexpr int kCounts = 2;
    for (const char* text : {"8888 images,  8888 selected", "8888 images,  8888 selected,  8888 not shown"}) {
        bar->SetStatusText(text, kCounts);
        wxRect rect;
        ASSERT_TRUE(bar->GetFieldRect(kCounts, rect));
        // The pane draws its text inside a margin at either side.
        EXPECT_GE(rect.width, bar->GetTextExtent(text).x + 8) << text;
    }
}

// Every item of the Window menu has an access key of its own: Close All
// had none.
TEST_F(MainFrameTest, EachItemOfTheWindowMenuHasItsOwnAccessKey) {
    wxMenuBar* bar = frame_->GetMenuBar();
    ASSERT_TRUE(bar);
    const int at = bar->FindMenu("Window");
    ASSERT_NE(at, wxNOT_FOUND);
    std::map<wxChar, wxString> keys;
    bool closeAll = false;
    for (const wxMenuItem* item : bar->GetMenu(size_t(at))->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        closeAll = closeAll || item->GetItemLabelText() == "Close All";
        const wxString label = item->GetItemLabel().BeforeFirst('\t');
        const size_t amp = label.find('&');
        EXPECT_TRUE(amp != wxString::npos && amp + 1 < label.size()) << label << " has no access key";
        if (amp == wxString::npos || amp + 1 >= label.size()) continue;
        const wxChar key = wxToupper(label[amp + 1]);
        EXPECT_TRUE(keys.emplace(key, label).second) << label << " shares its key with " << keys[key];
    }
    EXPECT_TRUE(closeAll) << "no Close All";
}

// A floating bar is a window of its own: a key its focused control does not
// use reaches the main frame's menu keys; a text field keeps its own. (The
// toolkit's key hook is sent here as it comes from a press: without a window
// manager nobody hands the bar's window the keyboard.)
TEST_F(MainFrameTest, KeysABarDoesNotUseReachTheFramesMenuKeys) {
    frame_->Show();
    gui::OnScreen(frame_);
    CImageInfo* bar = frame_->GetImageInfo();
    ASSERT_TRUE(frame_->GetAuiManager().GetPane(bar).IsFloating());
    ASSERT_TRUE(gui::WaitFor([bar] { return bar->IsShownOnScreen(); }));
    std::vector<int> commands;
    for (int command : {57601, int(SheetOrganizeCommands::kSelectAll)})
        frame_->Bind(
            wxEVT_MENU, [&commands](wxCommandEvent& e) { commands.push_back(FromWxId(e.GetId())); }, ToWxId(command));
    wxWindow* button = bar->FindWindow(ToWxId(32854));
    wxWindow* annotation = bar->FindWindow(1047);
    ASSERT_TRUE(button && annotation);
    const auto press = [](wxWindow* at, int key) {
        at->SetFocus();
        gui::WaitFor([at] { return wxWindow::FindFocus() == at; }, 1000);
        wxKeyEvent hook(wxEVT_CHAR_HOOK);
        hook.m_keyCode = key;
        hook.SetControlDown(true);
        hook.SetEventObject(at);
        at->GetEventHandler()->ProcessEvent(hook);
    };
    press(button, 'O');
    EXPECT_EQ(commands, std::vector<int>{57601});
    press(annotation, 'A');
    press(annotation, 'O');
    EXPECT_EQ(commands, (std::vector<int>{57601, 57601}));
}

// The layout sizes a docked bar when its sash is dropped; a size beyond the
// bar's own limits is set back to the limit. The layout's minimum is set
// below the bar's here so that only the bar's clamp can stop it.
TEST_F(MainFrameTest, ADockedBarResizedPastItsLimitEndsAtTheBarsClamp) {
    auto& aui = static_cast<CBarDockManager&>(frame_->GetAuiManager());
    CImageSettings* bar = frame_->GetImageSettings();
    wxAuiPaneInfo& pane = aui.GetPane(bar);
    pane.Dock().Right().Show().MinSize(40, 40);
    aui.Update();
    frame_->Show();
    gui::OnScreen(bar);
    gui::Settle();
    bar->Geometry().minSize.cx = 150;
    // What the sash does on release: the dock's new size, then a layout.
    const struct {
        int dropped;
        int kept;
    } drops[] = {{300, 300}, {100, 150}, {60, 150}, {180, 180}};
    for (const auto& d : drops) {
        ASSERT_TRUE(aui.SetDockedExtent(aui.GetPane(bar), d.dropped));
        aui.Update();
        gui::WaitFor([&] { return bar->GetSize().x == d.kept; }, 2000);
        EXPECT_EQ(bar->GetSize().x, d.kept) << d.dropped;
        EXPECT_EQ(bar->Geometry().sizeVert.cx, d.kept) << d.dropped;
    }
    EXPECT_TRUE(aui.GetPane(bar).IsDocked());
}

// The same with the pointer: the sash dragged toward the frame's edge past
// the bar's limit.
TEST_F(MainFrameTest, ASashDraggedPastABarsLimitEndsAtTheBarsClamp) {
    wxAuiManager& aui = frame_->GetAuiManager();
    CImageSettings* bar = frame_->GetImageSettings();
    aui.GetPane(bar).Dock().Right().Show().MinSize(40, 40);
    aui.Update();
    frame_->Show();
    gui::OnScreen(bar);
    gui::Settle(200);
    bar->Geometry().minSize.cx = 150;
    const wxRect r = bar->GetScreenRect();
    ASSERT_GT(r.width, 150);
    // The sash lies just left of the pane's border.
    const wxPoint sash(r.x - 3, r.y + r.height / 2);
    wxUIActionSimulator sim;
    sim.MouseMove(sash);
    gui::Settle(60);
    sim.MouseDown();
    gui::Settle(60);
    for (int x = sash.x; x <= r.GetRight() - 60; x += 20) {
        sim.MouseMove(x, sash.y);
        gui::Settle(20);
    }
    sim.MouseMove(r.GetRight() - 60, sash.y);
    gui::Settle(60);
    sim.MouseUp();
    gui::WaitFor([&] { return bar->GetSize().x == 150; }, 2000);
    EXPECT_EQ(bar->GetSize().x, 150);
    EXPECT_EQ(bar->Geometry().sizeVert.cx, 150);
}

// A document window is a tab, not a top-level window: showing one and
// closing it leaves standard error empty.
TEST_F(MainFrameTest, ADocumentWindowShownAndClosedWritesNothingToStandardError) {
    class BlankView : public wxView {
    public:
        void OnDraw(wxDC*) override {}
    };
    frame_->Show();
    gui::OnScreen(frame_);
    gui::StandardErrorCapture capture;
    auto* document = new wxDocument;
    auto* view = new BlankView;
    for (const char* title : {"Sheet", "Picture"}) {
        auto* child = new CChildFrame(document, view, frame_, title);
        view->SetFrame(child);
        child->Show();
        EXPECT_TRUE(gui::OnScreen(child)) << title;
        gui::Settle(100);
        child->Destroy();
        gui::Settle(100);
    }
    delete view;
    delete document;
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(MainFrameTest, TheCropChoiceFollowsTheModeAndTheCustomLabel) {
    auto* choice = frame_->GetImageSettings()->GetCropChoice();
    frame_->State().crop.SetCustomRatio(1.5f, 2.0f);
    frame_->SetCropMode(8);
    EXPECT_EQ(choice->GetSelection(), 8);
    EXPECT_EQ(choice->GetString(8).utf8_string(), frame_->GetCustomCropLabel(59153));
    frame_->SetCropMode(12);
    EXPECT_EQ(frame_->State().crop.GetCropMode(), 0);
    EXPECT_EQ(choice->GetSelection(), 0);
}

// Choosing "Other..." in the bar opens the ratio dialog every time, also
// when it is the item shown already; the parts typed come back height part
// first and the bar shows the whole label.
TEST_F(MainFrameTest, ChoosingOtherInTheBarAgainReopensTheRatioDialog) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // In the clang sanitizer build the drawn crop list does not open on the
    // synthesised click, so the key never reaches it; the plain build and the
    // program's own journey check the same road.
    GTEST_SKIP() << "the synthesised click does not open the list in the sanitizer build";
#endif
#endif
    frame_->State().crop.SetCustomRatio(2.0f, 1.5f);
    frame_->SetCropMode(8);
    // The bars float in a cascade; the ones above Image Controls step aside.
    wxAuiManager& aui = frame_->GetAuiManager();
    aui.GetPane("OutputHistogram").Hide();
    aui.GetPane("ImageInfo").Hide();
    aui.Update();
    frame_->Show();
    CImageSettings* bar = frame_->GetImageSettings();
    wxWindow* crop = bar->GetCropChoice();
    wxItemContainer* items = bar->GetCropChoice();
    ASSERT_TRUE(gui::OnScreen(crop));
    gui::Settle(200);
    // A click opens the list on the item shown; Enter chooses it.
    auto chooseShownItem = [crop] {
        gui::Click(crop);
        gui::Settle(200);
        gui::KeyHere(WXK_RETURN);
        gui::Settle(200);
    };
    int dialogs = 0;
    std::string shownParts;
    {
        gui::ModalScenario scenario([&](wxDialog* d) {
            ++dialogs;
            auto* height = dynamic_cast<wxTextCtrl*>(d->FindWindow(CCropAspectRatioDlg::kHeightEdit));
            auto* width = dynamic_cast<wxTextCtrl*>(d->FindWindow(CCropAspectRatioDlg::kWidthEdit));
            ASSERT_TRUE(width && height);
            shownParts = (height->GetValue() + " X " + width->GetValue()).utf8_string();
            height->SetValue("9");
            width->SetValue("16");
            gui::Click(d->FindWindow(wxID_OK));
            if (d->IsModal()) d->EndModal(wxID_CANCEL);
        });
        chooseShownItem();
        gui::WaitFor([&] { return dialogs == 1 && !wxDynamicCast(wxGetActiveWindow(), wxDialog); }, 3000);
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shownParts, "2 X " + ToLocaleDecimalPoint("1.5"));
    EXPECT_FLOAT_EQ(frame_->State().crop.GetCustomWidthPart(), 16.0f);
    EXPECT_FLOAT_EQ(frame_->State().crop.GetCustomHeightPart(), 9.0f);
    // Height part first, in the user's number format.
    const std::string label = "Other (" + ToUserNumberFormat("9", 2) + " X " + ToUserNumberFormat("16", 2) + ")...";
    EXPECT_EQ(items->GetString(8).utf8_string(), label);
    EXPECT_EQ(items->GetSelection(), 8);
    if (auto* combo = dynamic_cast<wxComboCtrl*>(crop)) {
        gui::Settle(100);
        EXPECT_LE(combo->GetTextExtent(items->GetString(8)).x, combo->GetTextRect().width) << "the label is cut";
    } else {
        ADD_FAILURE() << "the crop choice does not say how much text it shows";
    }
    {
        gui::ModalScenario scenario([&](wxDialog* d) {
            ++dialogs;
            d->EndModal(wxID_CANCEL);
        });
        chooseShownItem();
        gui::WaitFor([&] { return dialogs == 2; }, 3000);
    }
    EXPECT_EQ(dialogs, 2) << "choosing Other again did not open the dialog";
    EXPECT_EQ(frame_->State().crop.GetCropMode(), 8);
    EXPECT_EQ(items->GetString(8).utf8_string(), label);
}

// The program's end on a settings disk that takes no more writes: the main
// frame's close writes its settings as ever, and then tells the user once
// that they were not kept, and why.

// A store as the settings file's answers on a full disk: every write fails,
// and the first failure's reason waits to be looked at.
class FullDiskStore : public FakeProfileStore {
public:
    bool WriteInt(const std::string& section, const std::string& name, int value) override {
        FakeProfileStore::WriteInt(section, name, value);
        return Refuse();
    }
    bool WriteString(const std::string& section, const std::string& name, const std::string& value) override {
        FakeProfileStore::WriteString(section, name, value);
        return Refuse();
    }
    std::string Location() const override { return "/full/Orvex/Lumora.conf"; }
    int TakeWriteFailure() override {
        const int why = failure_;
        failure_ = 0;
        return why;
    }

private:
    bool Refuse() {
        if (failure_ == 0) failure_ = ENOSPC;
        return false;
    }
    int failure_ = 0;
};

TEST(SettingsAtExit, SettingsTheDiskRefusedAreToldOnceAsTheProgramEnds) {
    gui::TempSettings settings;
    settings.Install();
    FullDiskStore store;
    HookedMessageBoxes boxes;
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(boxes.shown.empty()) << "nothing is said while the program runs";
    frame->Close(true);
    gui::Settle(300);
    wxTheApp->SetTopWindow(nullptr);
    delete manager;
    NimbalCore::ImagePool::DeleteInstance();
    EXPECT_FALSE(store.writes.empty());
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Lumora could not save its settings in /full/Orvex/Lumora.conf. "
                                                    "The next start uses the settings saved before.\nThe disk is "
                                                    "full."});
}

} // namespace
