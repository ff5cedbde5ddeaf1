#pragma once
// The main frame: the notebook of document windows, the menu bar, the
// toolbar, the status bar and the three dialog bars as panes of one AUI
// manager, and the program's shared user-interface state (copied settings,
// current tool, crop mode and ratio, preview quality, close-up bars). It
// polls Ctrl and Shift for the active view every 100 ms.
#include "CBarDockManager.h"
#include "IntPoint.h"
#include "IntRect.h"
#include "MainFrameState.h"
#include "MenuCommandIds.h"
#include "WindowTextDump.h"

#include <wx/aui/framemanager.h>
#include <wx/aui/aui.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include <string>
#include <vector>

class CCloseUpDialogBar;
class CImageHistogram;
class CImageInfo;
class CImageSettings;
class CLumoraStatusBar;
class CResizableDialogBar;
class LumoraDocManager;
class wxToolBar;
namespace NimbalCore {
class CloseUp;
class ImageRendering;
}

using CMainFrameBase = wxDocParentFrameAny<wxAuiMDIParentFrame>;

class CMainFrame : public CMainFrameBase {
public:
    enum Command {
        ID_VIEW_IMAGE_CONTROLS = 32836,
        ID_VIEW_IMAGE_INFO = 32857,
        ID_VIEW_OUTPUT_HISTOGRAM = 33104,
        ID_CROP_FREEFORM = CropGeometry::kFirstCropCommand,
        ID_CROP_OTHER = CropGeometry::kFirstCropCommand + CropGeometry::kCustom,
        ID_QUALITY_BETTER = kCmdQualityBetter,
        ID_QUALITY_FASTER = kCmdQualityFaster,
        ID_HELP_TOPICS = 57667,
        ID_FILE_PRINT_SETUP = 57606,
        ID_TOOL_SELECT = kCmdSelectTool,
        kTimerId = 3001,
    };

    explicit CMainFrame(LumoraDocManager* manager);
    ~CMainFrame() override;
    // The frame whose window exists (document windows open in it); null
    // before CreateFrame and after the frame is gone.
    static CMainFrame* Current();

    // Builds the windows (menus, bars, panes, timer); false when a bar
    // cannot be made.
    bool CreateFrame();
    bool LanguageLoaded() const { return languageLoaded_; }

    // The shared state (copied settings, tool, crop, quality, ...).
    MainFrameState& State() { return state_; }
    const MainFrameState& State() const { return state_; }

    // Texts and menu prompts reach the status bar translated.
    void SetStatusText(const wxString& text, int number = 0) override;
    void DoGiveHelp(const wxString& text, bool show) override;

    // Tells the view the state of Ctrl and Shift (a preview or a contact
    // sheet; other views get nothing). Every timer tick does it for the
    // active view.
    static void PollKeys(wxView* view);

    int GetEffectiveCropMode() const { return state_.crop.GetEffectiveCropMode(); }
    // Stores the mode and shows it in the Image Controls bar.
    void SetCropMode(int mode);
    void GetCropAspect(float& heightPart, float& widthPart) const { state_.crop.GetCropAspect(heightPart, widthPart); }
    void SetCurrentCropAspect(float height, float width) { state_.crop.SetCurrentCropAspect(height, width); }
    void ComputeCropRect(const IntRect& bounds, IntPoint anchor, IntPoint grab, int& handle, IntRect& crop,
                         IntPoint& mouse) const {
        state_.crop.ComputeCropRect(bounds, anchor, grab, handle, crop, mouse);
    }
    std::string GetCustomCropLabel(int stringId) const { return state_.crop.GetCustomCropLabel(stringId); }
    void OnCropAspectRatioDialog();

    NimbalCore::CloseUp* OpenCloseUpBar(NimbalCore::ImageRendering* rendering);
    void OnCloseUpClosed(CCloseUpDialogBar* bar);
    void ApplyDockingSetting(int requested);
    void ClearStatusPanes();
    void WinHelp(unsigned long data);

    CImageSettings* GetImageSettings() const { return imageSettings_; }
    CImageInfo* GetImageInfo() const { return imageInfo_; }
    CImageHistogram* GetImageHistogram() const { return imageHistogram_; }
    wxAuiManager& GetAuiManager() { return manager_; }
    wxToolBar* GetMainToolBar() const { return toolBar_; }

private:
    void LoadLanguage();
    wxMenuBar* BuildMenuBar();
    // Image: the settings, balance, lighting, noise, rotation and tag commands.
    wxMenu* BuildImageMenu();
    void BuildToolBar();
    // A frame lower or narrower than its toolbar would squeeze the toolbar's
    // buttons below what the toolkit draws: the frame keeps room for the
    // bar's least size, on whichever edge it is docked.
    void KeepToolBarRoom();
    bool BuildBars();
    void FloatBarsAtRightEdge();
    void ShowFloatingBars(bool show);
    void SaveSettings();
    void UpdateTitle();
    void ToggleBar(wxWindow* bar);
    // Shown and, floating, with its window on the screen: what the View
    // menu ticks.
    bool BarOnScreen(wxWindow* bar);
    // A docked bar's new size ends as the bar's own edge drag would: the
    // layout has no event at the end of a sash drag, so the bar's size
    // change stands for it. A size the bar's limits refuse is set back
    // after the layout in progress.
    void OnBarSize(wxSizeEvent& event);
    void ClampDockedBar(CResizableDialogBar* bar, int extent);

    // A quit asked while a nested loop runs (the window manager's close,
    // File > Exit) waits until none runs: the code that runs the loop may
    // go on with the documents and their windows.
    void OnCloseWindow(wxCloseEvent& event);
    wxMenu* BuildWindowMenu();
    // The floating bars show and hide with the frame (an automation start
    // keeps all of them hidden).
    void OnShowFrame(wxShowEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnViewBar(wxCommandEvent& event);
    void OnUpdateViewBar(wxUpdateUIEvent& event);
    void OnCropMode(wxCommandEvent& event);
    void OnUpdateCropMode(wxUpdateUIEvent& event);
    void OnQuality(wxCommandEvent& event);
    void OnUpdateQuality(wxUpdateUIEvent& event);
    void OnHelpTopics(wxCommandEvent& event);
    // A menu about to open: its Look submenu follows the focused image.
    void OnMenuOpen(wxMenuEvent& event);
    void OnExit(wxCommandEvent& event);

    LumoraDocManager* docManager_;
    // Window > Close: the active document window's close.
    wxWindowIDRef windowCloseId_ = NewControlId();
    CBarDockManager manager_;
    bool clampingBar_ = false;
    wxTimer timer_;
    WindowTextDump textDump_;
    CImageSettings* imageSettings_ = nullptr;
    CImageInfo* imageInfo_ = nullptr;
    CImageHistogram* imageHistogram_ = nullptr;
    CLumoraStatusBar* statusBar_ = nullptr;
    wxToolBar* toolBar_ = nullptr;
    std::vector<CCloseUpDialogBar*> closeUpBars_;
    MainFrameState state_;
    bool languageLoaded_ = false;
    wxString shownTitle_;
};
