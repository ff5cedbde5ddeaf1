// The three image bars under Xvfb with a real image: a JPEG file opened as a
// preview fills the Image Controls, Image Info and Output Histogram bars
// when its view becomes active, and empties them when it closes; the
// "Set..." buttons of commands nothing takes show disabled; the sound list
// and the histogram's channel boxes follow the image.
#include "CapabilityImage.h"
#include "CDisabledItemComboBox.h"
#include "CImageHistogram.h"
#include "CImageInfo.h"
#include "CImageSettings.h"
#include "CLMPreviewView.h"
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "ImageCommandIds.h"
#include "MainFrameFixture.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"
#include "Image.h"
#include "ImageRendering.h"
#include "MenuCommandIds.h"
#include "ProgramFrame.h"
#include "SheetOrganizeCommands.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcscreen.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/odcombo.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/aui/framemanager.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string BarsLabel(CImageSettings* bar, int id) {
    auto* text = dynamic_cast<wxStaticText*>(bar->GetControl(id));
    return text ? text->GetLabel().utf8_string() : std::string("(missing)");
}

// The main frame's screen pixels, saved for the record with the tests'
// output in the build tree.
void BarsShoot(wxWindow*, const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    if (!build) return;
    const fs::path folder = fs::path(build) / "tests" / "output" / "ui";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const wxRect r(0, 0, 1600, 1200);
    wxBitmap shot(r.width, r.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC dc(shot);
        dc.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    shot.SaveFile(wxString::FromUTF8((folder / ("picture-" + name + ".png")).string()), wxBITMAP_TYPE_PNG);
}

TEST(ImageBarsWindow, APreviewFillsTheThreeBarsAndClosingEmptiesThem) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path raw = settings.Dir() / "harbour.jpg";
    // A sky over a darker harbour: a histogram with two humps.
    ASSERT_EQ(std::system(("convert -size 600x200 gradient:'#8ab4e8'-'#dfe9f5' \\( -size 600x200 "
                           "gradient:'#404830'-'#203020' \\) -append -quality 92 '" +
                           raw.string() + "'")
                              .c_str()),
              0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true, 100);
    ASSERT_NE(frame, nullptr);
    frame->SetSize(1600, 1200);
    frame->Move(0, 0);
    CImageSettings* controls = frame->GetImageSettings();
    CImageInfo* info = frame->GetImageInfo();
    CImageHistogram* histogram = frame->GetImageHistogram();
    ASSERT_TRUE(controls && info && histogram);
    auto* exposure = dynamic_cast<wxSlider*>(controls->GetControl(1009));
    ASSERT_NE(exposure, nullptr);
    EXPECT_FALSE(exposure->IsEnabled());
    EXPECT_EQ(histogram->Presenter().GetHistogram(), nullptr);

    wxLog* previousLog = wxLog::SetActiveTarget(new wxLogStderr);
    auto* doc = dynamic_cast<CPreviewDoc*>(manager->CreateDocument(wxString::FromUTF8(raw.string()), wxDOC_SILENT));
    delete wxLog::SetActiveTarget(previousLog);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CLMPreviewView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    view->Activate(true);
    gui::Settle(300);
    NimbalCore::ImageRendering* rendering = doc->GetCurrentRendering();
    ASSERT_NE(rendering, nullptr);
    NimbalCore::Image& image = **rendering->GetImage();
    const NimbalCore::ImageProcessParam& params = *rendering->GetProcessParamPtr();

    // Image Controls: the image's own exposure and white point.
    EXPECT_EQ(exposure->IsEnabled(), image.CanAdjustExposure());
    if (image.CanAdjustExposure()) {
        EXPECT_EQ(exposure->GetValue(), int(std::lround(params.exposureCompensation * 10)));
        EXPECT_NE(BarsLabel(controls, 1038).find("EV"), std::string::npos);
    }
    auto* balance = dynamic_cast<CDisabledItemComboBox*>(controls->GetControl(1173));
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->IsEnabled(), params.balanceType != NimbalCore::ImageProcessParam::BalanceNone);
    EXPECT_EQ(BarsLabel(controls, 1226).empty(),
              params.noiseReductionMode < NimbalCore::ImageProcessParam::NoiseOff ||
                  params.noiseReductionMode > NimbalCore::ImageProcessParam::NoiseBasicRadius);
    // Nothing takes the "Set..." commands yet: the buttons show disabled.
    auto* setExposure = dynamic_cast<wxButton*>(controls->FindWindow(ToWxId(33187)));
    ASSERT_NE(setExposure, nullptr);
    EXPECT_TRUE(gui::WaitFor([&] { return !setExposure->IsEnabled(); }, 2000));
    // The preview takes IPTC / Job Tracker for its image.
    auto* iptc = dynamic_cast<wxButton*>(info->FindWindow(ToWxId(32854)));
    ASSERT_NE(iptc, nullptr);
    EXPECT_TRUE(gui::WaitFor([&] { return iptc->IsEnabled(); }, 2000));

    // Image Info: the camera lines and the annotation.
    EXPECT_TRUE(info->GetCameraSettingsList()->IsEnabled());
    EXPECT_EQ(info->GetAnnotationEdit()->GetValue().utf8_string(), image.GetAnnotation());
    EXPECT_EQ(info->GetSoundList()->GetCount(),
              image.GetSounds()->size() > 1 ? image.GetSounds()->size() + 1 : image.GetSounds()->size());
    // Output Histogram: computed from the image, by the bar's worker.
    ASSERT_TRUE(gui::WaitFor([histogram] { return histogram->Presenter().GetHistogram() != nullptr; }));
    EXPECT_GT(histogram->Presenter().GetHistogram()->GetPixelCount(), 0u);
    EXPECT_EQ(histogram->GetChannelBox(0)->IsEnabled(),
              params.colorMode != NimbalCore::ImageProcessParam::ColorModeGrayscale);
    histogram->GetChannelBox(0)->SetValue(true);
    histogram->GetGraph()->Refresh();
    // The three bars side by side at the right of the screen.
    wxAuiManager& panes = frame->GetAuiManager();
    int x = 1600 - 3 * 262;
    for (const char* name : {"ImageControls", "ImageInfo", "OutputHistogram"}) {
        panes.GetPane(name).Float().FloatingPosition(x, 90);
        x += 262;
    }
    panes.Update();
    frame->SetSize(1600 - 3 * 262, 1200);
    gui::Settle(500);
    BarsShoot(frame, "bars");

    doc->DeleteAllViews();
    gui::Settle(200);
    EXPECT_FALSE(exposure->IsEnabled());
    EXPECT_FALSE(info->GetCameraSettingsList()->IsEnabled());
    EXPECT_EQ(histogram->Presenter().GetHistogram(), nullptr);
    gui::EndProgramFrame(frame, manager);
}

// An image with the sounds and the annotation a test gives it.
class WindowBarsImage : public CapabilityImage {
public:
    std::vector<NimbalCore::FilePathSpec>* GetSounds() override { return &soundFiles; }
    int GetMaxAnnotationLength() override { return 255; }
    std::string GetImageInfoText() override { return "ISO 100\n1/250 s\nf/8\nunfinished"; }
    std::vector<NimbalCore::FilePathSpec> soundFiles;
};

using ImageBarsFrame = gui::MainFrameFixture;

// Enables the frame's commands and records each that reaches the frame (as
// its menu key would run it).
void RecordCommands(CMainFrame& frame, const std::vector<int>& ids, std::vector<int>& commands) {
    for (int command : ids) {
        frame.Bind(
            wxEVT_MENU, [&commands](wxCommandEvent& e) { commands.push_back(FromWxId(e.GetId())); }, ToWxId(command));
        frame.Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ToWxId(command));
    }
}

NimbalCore::ImageProcessParam TungstenParams() {
    NimbalCore::ImageProcessParam params;
    params.lightingIndex =
        NimbalCore::ImageProcessParam::TripleIndexOf(NimbalCore::ImageProcessParam::LightingTungsten);
    return params;
}

TEST_F(ImageBarsFrame, SoundsAnnotationAndChannelBoxesFollowTheImage) {
    CImageInfo* info = frame_->GetImageInfo();
    CImageHistogram* histogram = frame_->GetImageHistogram();
    auto* image = new WindowBarsImage;
    image->FillPattern();
    image->annotationText = "dawn";
    image->soundFiles = {NimbalCore::FilePathSpec("/photos/a.wav"), NimbalCore::FilePathSpec("/photos/b.wav"),
                         NimbalCore::FilePathSpec("/photos/c.wav")};
    NimbalCore::ImageProcessParam params;
    NimbalCore::ImageRendering rendering{NimbalCore::ImageRef(image), params};
    info->Update(*image, &params);
    EXPECT_EQ(info->GetSoundList()->GetCount(), 4u);
    EXPECT_EQ(info->GetSelectedSoundIndex(), 3);
    EXPECT_EQ(info->GetSoundList()->GetString(3), "All sounds");
    // The last camera line has no newline: it is not shown.
    EXPECT_EQ(info->GetCameraSettingsList()->GetCount(), 3u);
    EXPECT_EQ(frame_->State().annotation, "dawn");

    // Leaving the edit commits a changed annotation once; Ctrl commits
    // before a shortcut acts.
    int commits = 0;
    frame_->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { ++commits; }, ToWxId(1047));
    wxTextCtrl* edit = info->GetAnnotationEdit();
    auto leave = [edit] {
        wxFocusEvent lost(wxEVT_KILL_FOCUS, edit->GetId());
        lost.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(lost);
    };
    leave();
    EXPECT_EQ(commits, 0);
    edit->ChangeValue("dawn over the harbour");
    leave();
    leave();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(frame_->State().annotation, "dawn over the harbour");
    edit->ChangeValue("dusk");
    wxKeyEvent ctrl(wxEVT_KEY_DOWN);
    ctrl.m_keyCode = WXK_CONTROL;
    ctrl.SetEventObject(edit);
    edit->GetEventHandler()->ProcessEvent(ctrl);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(frame_->State().annotation, "dusk");

    // A grey look takes the R, G and B boxes away; a colour look gives them
    // back as they were.
    histogram->GetChannelBox(1)->SetValue(true);
    NimbalCore::ImageProcessParam grey = params;
    grey.colorMode = NimbalCore::ImageProcessParam::ColorModeGrayscale;
    // Each histogram comes from the bar's worker.
    histogram->Update(&rendering, &grey);
    EXPECT_TRUE(gui::WaitFor([histogram] { return histogram->Presenter().GetHistogram() != nullptr; }));
    EXPECT_FALSE(histogram->GetChannelBox(1)->GetValue());
    EXPECT_FALSE(histogram->GetChannelBox(1)->IsEnabled());
    histogram->Update(&rendering, &params);
    EXPECT_TRUE(gui::WaitFor([histogram] { return histogram->Presenter().GetHistogram() != nullptr; }));
    EXPECT_TRUE(histogram->GetChannelBox(1)->GetValue());
    EXPECT_FALSE(histogram->GetChannelBox(0)->GetValue());
    EXPECT_TRUE(histogram->GetChannelBox(1)->IsEnabled());
    histogram->Clear();
    info->Clear();
    EXPECT_EQ(frame_->State().annotation, "");
    NimbalCore::ImagePool::DeleteInstance();
}

// A click on the Image Controls bar's "Lighting:" label leaves the keyboard
// with one of its lists, which take no typing: Ctrl+Z, Ctrl+A,
// Ctrl+Shift+C and Delete, pressed for real, reach the main frame's menu
// keys. Emptied, the bar's lists show nothing and take no click.
TEST_F(ImageBarsFrame, KeysAfterAClickOnTheLightingLabelReachTheFrame) {
    frame_->Show();
    CImageSettings* bar = frame_->GetImageSettings();
    ASSERT_TRUE(gui::WaitFor([bar] { return bar->IsShownOnScreen(); }));
    auto* image = new CapabilityImage;
    image->FillPattern();
    const NimbalCore::ImageProcessParam params = TungstenParams();
    NimbalCore::ImageRendering rendering{NimbalCore::ImageRef(image), params};
    bar->Update(*image, &params);
    auto* lighting = dynamic_cast<CDisabledItemComboBox*>(bar->GetControl(1174));
    ASSERT_NE(lighting, nullptr);
    ASSERT_TRUE(lighting->IsEnabled());
    EXPECT_EQ(lighting->GetValue(), "Tungsten");

    const int keyed[] = {ID_EDIT_UNDO, SheetOrganizeCommands::kSelectAll, kCmdCopySettings, kCmdDelete};
    std::vector<int> commands;
    RecordCommands(*frame_, {std::begin(keyed), std::end(keyed)}, commands);
    wxWindow* label = nullptr;
    for (wxWindow* child : bar->GetChildren())
        if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == "Lighting:") label = child;
    ASSERT_NE(label, nullptr);
    gui::Click(label);
    // The click leaves the keyboard with one of the bar's read-only lists.
    wxOwnerDrawnComboBox* list = nullptr;
    EXPECT_TRUE(gui::WaitFor(
        [&] {
            list = dynamic_cast<wxOwnerDrawnComboBox*>(wxWindow::FindFocus());
            return list && list->GetParent() == bar;
        },
        2000))
        << "the click left the keyboard elsewhere";
    const wxString shown = list ? list->GetValue() : wxString();
    wxUIActionSimulator keys;
    keys.Char('z', wxMOD_CONTROL);
    keys.Char('a', wxMOD_CONTROL);
    keys.Char('c', wxMOD_CONTROL | wxMOD_SHIFT);
    keys.Char(WXK_DELETE);
    gui::WaitFor([&commands] { return commands.size() >= 4; }, 3000);
    EXPECT_EQ(commands, std::vector<int>(std::begin(keyed), std::end(keyed)));
    if (list) {
        EXPECT_EQ(list->GetValue(), shown) << "the list took a key";
    }

    bar->Clear();
    gui::Settle();
    for (int id : {1173, 1174, 1175}) {
        auto* emptied = dynamic_cast<CDisabledItemComboBox*>(bar->GetControl(id));
        ASSERT_NE(emptied, nullptr);
        EXPECT_EQ(emptied->GetValue(), "") << id;
        EXPECT_EQ(emptied->GetCount(), 0u) << id;
        EXPECT_FALSE(emptied->IsEnabled()) << id;
    }
    NimbalCore::ImagePool::DeleteInstance();
}

// A bar's control that holds the keyboard and is disabled as the bar
// empties (a new selection, Deselect All) leaves the bar holding it: the
// keys after it, pressed for real, reach the frame's menu keys. Filled
// again, the list has the keyboard back and Down picks the next light. The
// same for the Image Info bar's annotation field.
TEST_F(ImageBarsFrame, KeysReachTheFrameAfterTheBarDisablesTheControlWithTheKeyboard) {
    frame_->Show();
    CImageSettings* bar = frame_->GetImageSettings();
    CImageInfo* info = frame_->GetImageInfo();
    ASSERT_TRUE(gui::WaitFor([&] { return bar->IsShownOnScreen() && info->IsShownOnScreen(); }));
    auto* image = new WindowBarsImage;
    image->FillPattern();
    const NimbalCore::ImageProcessParam params = TungstenParams();
    NimbalCore::ImageRendering rendering{NimbalCore::ImageRef(image), params};
    bar->Update(*image, &params);
    info->Update(*image, &params);
    std::vector<int> commands;
    RecordCommands(*frame_, {SheetOrganizeCommands::kSelectAll, SheetOrganizeCommands::kDeselectAll}, commands);
    const auto pressed = [&commands](int key, int command) {
        commands.clear();
        gui::KeyHere(key, wxMOD_CONTROL);
        return gui::WaitFor([&] { return !commands.empty(); }, 2000) && commands == std::vector<int>{command};
    };

    auto* lighting = dynamic_cast<CDisabledItemComboBox*>(bar->GetControl(1174));
    ASSERT_NE(lighting, nullptr);
    gui::Focus(lighting);
    ASSERT_EQ(wxWindow::FindFocus(), lighting);
    bar->Clear();
    EXPECT_TRUE(pressed('D', SheetOrganizeCommands::kDeselectAll)) << "Ctrl+D after the bar emptied went nowhere";
    bar->Update(*image, &params);
    EXPECT_TRUE(pressed('A', SheetOrganizeCommands::kSelectAll)) << "Ctrl+A after the bar filled went nowhere";
    ASSERT_EQ(lighting->GetValue(), "Tungsten");
    gui::KeyHere(WXK_DOWN);
    EXPECT_TRUE(gui::WaitFor([&] { return lighting->GetValue() == "Fluorescent"; }, 2000))
        << "the list filled again has no keyboard: " << lighting->GetValue();

    gui::Focus(info->GetAnnotationEdit());
    ASSERT_EQ(wxWindow::FindFocus(), info->GetAnnotationEdit());
    info->Clear();
    EXPECT_TRUE(pressed('A', SheetOrganizeCommands::kSelectAll)) << "Ctrl+A after the annotation emptied went nowhere";
    NimbalCore::ImagePool::DeleteInstance();
}

// The Image Info bar's IPTC button holds the bar's keyboard when nothing
// offers its command any more (the last image's window closed): the bar
// takes the keyboard from it, and Ctrl+A, pressed for real, reaches the
// frame.
TEST_F(ImageBarsFrame, TheIptcButtonHandsTheKeyboardOnWhenItsCommandGoes) {
    frame_->Show();
    CImageInfo* info = frame_->GetImageInfo();
    ASSERT_TRUE(gui::WaitFor([&] { return info->IsShownOnScreen(); }));
    bool offered = true;
    frame_->Bind(
        wxEVT_UPDATE_UI, [&offered](wxUpdateUIEvent& e) { e.Enable(offered); }, ToWxId(kCmdIptc));
    std::vector<int> commands;
    RecordCommands(*frame_, {SheetOrganizeCommands::kSelectAll}, commands);
    auto* iptc = dynamic_cast<wxButton*>(info->FindWindow(ToWxId(kCmdIptc)));
    ASSERT_NE(iptc, nullptr);
    info->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(iptc->IsEnabled());
    gui::Focus(iptc);
    ASSERT_EQ(wxWindow::FindFocus(), iptc);

    offered = false;
    info->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(iptc->IsEnabled());
    gui::KeyHere('A', wxMOD_CONTROL);
    EXPECT_TRUE(gui::WaitFor([&] { return !commands.empty(); }, 2000))
        << "Ctrl+A after the IPTC button was disabled went nowhere";
    EXPECT_EQ(commands, std::vector<int>{SheetOrganizeCommands::kSelectAll});
}

TEST_F(ImageBarsFrame, TheFloatingImageInfoBarKeepsItsSizeAndNotLess) {
    wxAuiManager& panes = frame_->GetAuiManager();
    frame_->Show();
    panes.GetPane("ImageInfo").Float().FloatingPosition(900, 100);
    panes.Update();
    gui::Settle(200);
    CImageInfo* info = frame_->GetImageInfo();
    wxWindow* floating = wxGetTopLevelParent(info);
    ASSERT_NE(floating, frame_);
    floating->SetSize(300, 500);
    gui::Settle(300);
    int height = 0, width = 0;
    ProfileItemManager items;
    items.GetInt(PI_IMAGE_INFO_HEIGHT, height);
    items.GetInt(PI_IMAGE_INFO_WIDTH, width);
    EXPECT_EQ(width, info->GetSize().x);
    EXPECT_EQ(height, info->GetSize().y);
    // Smaller than the minimum: the bar stops there.
    floating->SetSize(100, 100);
    gui::Settle(300);
    EXPECT_GE(info->GetSize().x, 225);
    EXPECT_GE(info->GetSize().y, 325);
    items.GetInt(PI_IMAGE_INFO_HEIGHT, height);
    items.GetInt(PI_IMAGE_INFO_WIDTH, width);
    EXPECT_GE(width, 225);
    EXPECT_GE(height, 325);
    // A bar made afterwards (the next start) takes the stored size.
    CImageInfo next(frame_);
    EXPECT_EQ(next.GetFloatSize(), wxSize(width, height));
}

} // namespace
