/*
 * Builds the main window with its menus, toolbar, status bar, three dockable bars and close-up
 * windows, and keeps them current while the program runs. CreateFrame sets everything up in a
 * fixed order: window, menus, bars, saved layout, event handlers, timer. Commands arrive under
 * toolkit ids, are turned back with FromWxId, and change state_, a pane or a dialog. The timer
 * refreshes what no event reports reliably: the title, the floating bars' visibility and the held
 * modifier keys. On closing, the documents are asked first, and the settings are saved while the
 * panes can still be read.
 */
#include "CMainFrame.h"

#include "AdjustmentCommands.h"
#include "CCloseUpDialogBar.h"
#include "CCropAspectRatioDlg.h"
#include "CKeyPollView.h"
#include "CloseUp.h"
#include "CloseUpViewBase.h"
#include "Image.h"
#include "ImageRendering.h"
#include "Preview.h"
#include "CImageHistogram.h"
#include "CImageInfo.h"
#include "CImageSettings.h"
#include "ImageCommandIds.h"
#include "ImageMenuCommands.h"
#include "MenuCommandIds.h"
#include "CLumoraApp.h"
#include "CDocumentBase.h"
#include "CLumoraDoc.h"
#include "CLumoraStatusBar.h"
#include "CResizableDialogBar.h"
#include "CReviewDialog.h"
#include "KeyState.h"
#include "LocalizedText.h"
#include "LookMenu.h"
#include "LumoraDocManager.h"
#include "MainFrameLayout.h"
#include "MessageBoxService.h"
#include "NestedLoops.h"
#include "Locations.h"
#include "ProfileItemManager.h"
#include "PrintSetup.h"
#include "ProfileStore.h"
#include "SendToMenuItem.h"
#include "ShellServices.h"
#include "SheetOrganizeCommands.h"
#include "StringIds.h"
#include "StringResources.h"
#include "ToolPictures.h"
#include "ToolkitCallback.h"
#include "ToolkitLeastSize.h"
#include "TranslateWindow.h"
#include "WhiteBalanceFileCommand.h"
#include "WxCommandId.h"
#include "WxMenuSeam.h"
#include "WxWindowPlacementTarget.h"

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

namespace {

constexpr const char* kImageInfoPane = "ImageInfo";
constexpr const char* kImageControlsPane = "ImageControls";
constexpr const char* kHistogramPane = "OutputHistogram";
constexpr const char* kToolBarPane = "ToolBar";
constexpr const char* kPerspectiveValue = "Layout";
constexpr const char* kSummarySection = "ControlBar States-Summary";

// The panes that the docking setting governs. The toolbar is left out, because its docking is
// stored and restored separately.
constexpr const char* kBarPanes[] = {kImageInfoPane, kImageControlsPane, kHistogramPane};

// The client area of the first display, so room taken by the desktop's own panels is not counted.
int FullScreenWidth() { return wxDisplay(0u).GetClientArea().GetWidth(); }

std::string BarStateSection() { return LoadResourceString(IDS_SECTION_CONTROLBAR_STATES); }

// Help topics of the help book by command or dialog id, in lookup order.
constexpr std::pair<int, int> kHelpContexts[] = {
    {130, 100},           {ID_FILE_OPEN, 100}, {kCmdOpenSelected, 100}, {ID_FILE_CLOSE, 101}, {215, 102}, {166, 103},
    {ID_FILE_PRINT, 104}, {kCmdOpenWith, 105}, {kCmdSendTo, 106},       {ID_EDIT_UNDO, 200},  {105, 701},
};

} // namespace

// The language table is loaded here because CreateFrame already needs translated texts for the
// window title and the menus.
CMainFrame::CMainFrame(LumoraDocManager* manager) : docManager_(manager), timer_(this, kTimerId) { LoadLanguage(); }

namespace {
// Set once CreateFrame has made the window and cleared by the destructor. Code that can run
// outside that span must expect null from Current().
CMainFrame* gCurrentFrame = nullptr;
}

CMainFrame* CMainFrame::Current() { return gCurrentFrame; }

CMainFrame::~CMainFrame() {
    if (gCurrentFrame == this) gCurrentFrame = nullptr;
    timer_.Stop();
    // wxAUI requires its manager to be detached before the window it manages goes away.
    manager_.UnInit();
}

void CMainFrame::LoadLanguage() { languageLoaded_ = LoadLanguageTable(); }

// False when the window or one of the bars cannot be created. The size and timer handlers are
// bound near the end, because they use the toolbar and the panes: KeepToolBarRoom, for one,
// dereferences toolBar_ without a test.
bool CMainFrame::CreateFrame() {
    if (!Create(docManager_, nullptr, wxID_ANY, wxString::FromUTF8(LoadTranslatedString(IDS_APP_TITLE)),
                wxDefaultPosition, wxSize(1200, 850)))
        return false;
    gCurrentFrame = this;
    manager_.SetManagedWindow(this);
    // The documents' notebook is the centre pane, so it takes whatever room the docked panes
    // leave.
    manager_.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("Documents").CenterPane().PaneBorder(false));

    wxMenuBar* menus = BuildMenuBar();
    // Translated before the Window menu joins, since BuildWindowMenu translates its own items one
    // by one.
    TranslateMenu(menus);
    // The notebook adds the Window menu to the menu bar it is given.
    SetWindowMenu(BuildWindowMenu());
    SetMenuBar(menus);
    // Copy's second key, which a menu item cannot show.
    wxAcceleratorEntry copyKey(wxACCEL_CTRL, WXK_INSERT, ToWxId(ID_EDIT_COPY));
    SetAcceleratorTable(wxAcceleratorTable(1, &copyKey));

    WxWindowPlacementTarget target(this);
    RestoreMainFramePlacement(target);

    BuildToolBar();
    statusBar_ = new CLumoraStatusBar(this);
    SetStatusBar(statusBar_);
    ClearStatusPanes();
    if (!BuildBars()) return false;

    state_.LoadSettings();
    // SaveSettings writes a positive number here together with the layout. Zero, the default,
    // therefore means that no layout was ever saved, and the default positions below stand.
    const int savedBars = ProfileStore::Current().GetInt(kSummarySection, "Bars", 0);
    // The defaults go in first; a saved layout loaded afterwards replaces them.
    FloatBarsAtRightEdge();
    if (savedBars > 0) {
        const std::string layout = ProfileStore::Current().GetString(BarStateSection(), kPerspectiveValue, "");
        // False holds back the layout pass, so the corrections below are made before the single
        // Update shows any of it.
        if (!layout.empty()) manager_.LoadPerspective(wxString::FromUTF8(layout), false);
    }
    // The docking rule wins over a saved layout that docked a bar.
    const bool allowed = state_.dockingAllowed != 0;
    for (const char* name : kBarPanes) {
        wxAuiPaneInfo& pane = manager_.GetPane(name);
        pane.LeftDockable(allowed).RightDockable(allowed).TopDockable(false).BottomDockable(false);
        if (!allowed && pane.IsDocked()) pane.Float();
    }
    // The toolbar's docking side is kept apart from the layout string and applied over it. A side
    // of kNone ends up at the top, like kTop, through the default case. A toolbar saved as
    // floating is left as the layout placed it.
    const ToolbarDocking docking = LoadToolbarDocking();
    if (!docking.floating) {
        wxAuiPaneInfo& pane = manager_.GetPane(kToolBarPane);
        pane.Dock();
        switch (docking.side) {
        case DockSide::kLeft: pane.Left(); break;
        case DockSide::kRight: pane.Right(); break;
        case DockSide::kBottom: pane.Bottom(); break;
        default: pane.Top(); break;
        }
    }
    manager_.Update();
    // Floating panes are windows of their own and would stand on the screen before the main frame
    // does. OnShowFrame and the timer bring them up once it is shown.
    ShowFloatingBars(false);

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseWindow, this);
    Bind(wxEVT_SHOW, &CMainFrame::OnShowFrame, this);
    // The menu bar's and the status bar's heights are known only once the
    // frame has been sized on screen.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        KeepToolBarRoom();
        event.Skip();
    });
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this, kTimerId);
    Bind(wxEVT_MENU, &CMainFrame::OnViewBar, this, ToWxId(ID_VIEW_IMAGE_CONTROLS));
    Bind(wxEVT_MENU, &CMainFrame::OnViewBar, this, ToWxId(ID_VIEW_IMAGE_INFO));
    Bind(wxEVT_MENU, &CMainFrame::OnViewBar, this, ToWxId(ID_VIEW_OUTPUT_HISTOGRAM));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewBar, this, ToWxId(ID_VIEW_IMAGE_CONTROLS));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewBar, this, ToWxId(ID_VIEW_IMAGE_INFO));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewBar, this, ToWxId(ID_VIEW_OUTPUT_HISTOGRAM));
    // Bound as a range: the crop ids must run without a gap from ID_CROP_FREEFORM to
    // ID_CROP_OTHER, because OnCropMode gets the mode by subtracting the first id.
    Bind(wxEVT_MENU, &CMainFrame::OnCropMode, this, ToWxId(ID_CROP_FREEFORM), ToWxId(ID_CROP_OTHER));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCropMode, this, ToWxId(ID_CROP_FREEFORM), ToWxId(ID_CROP_OTHER));
    Bind(wxEVT_MENU, &CMainFrame::OnQuality, this, ToWxId(ID_QUALITY_BETTER), ToWxId(ID_QUALITY_FASTER));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateQuality, this, ToWxId(ID_QUALITY_BETTER), ToWxId(ID_QUALITY_FASTER));
    Bind(wxEVT_MENU, &CMainFrame::OnHelpTopics, this, ToWxId(ID_HELP_TOPICS));
    // Without a document to answer them, Undo and Redo have nothing to do.
    Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) {
            // One handler serves both ids, so the text is chosen by the id of the event.
            const bool undo = event.GetId() == ToWxId(ID_EDIT_UNDO);
            event.SetText(wxString::FromUTF8(LoadTranslatedString(undo ? IDS_CANT_UNDO : IDS_CANT_REDO)));
            event.Enable(false);
        },
        ToWxId(ID_EDIT_UNDO), ToWxId(ID_EDIT_REDO));
    // The documents' commands reach the frame only when the active document
    // (or none) does not take them: the items show disabled rather than
    // enabled and doing nothing.
    const int documentCommands[] = {ID_FILE_SAVE,
                                    kCmdSaveBalanceFile,
                                    kCmdPasteSpecial,
                                    kCmdRename,
                                    kSendToCommand,
                                    kCmdReviewSelection,
                                    SheetOrganizeCommands::kSortByName,
                                    SheetOrganizeCommands::kSortByDate,
                                    SheetOrganizeCommands::kSelectAll,
                                    SheetOrganizeCommands::kSelectInverse,
                                    SheetOrganizeCommands::kSelectTagged,
                                    SheetOrganizeCommands::kDeselectAll,
                                    ID_FILE_SAVE_AS,
                                    kCmdSaveSelectedAs,
                                    kCmdZoomIn,
                                    kCmdZoomOut,
                                    kCmdFitToView,
                                    kCmdZoom25,
                                    kCmdZoom50,
                                    kCmdZoom100,
                                    kCmdZoom200,
                                    kCmdSpecifyZoom,
                                    ID_FILE_PRINT,
                                    ID_FILE_PRINT_PREVIEW,
                                    kCmdToggleThumbnailInfo,
                                    kCmdIptc,
                                    ID_EDIT_COPY,
                                    kCmdCopySettings,
                                    kCmdPasteSettings,
                                    kCmdOpenSelected,
                                    kCmdDelete};
    // The fixed commands, the Image menu's and the adjustment dialogs' are gathered in one list,
    // so that one handler covers them. A new document command missing from this list would stay
    // enabled while no document takes it.
    std::vector<int> disabledWithoutDocument(std::begin(documentCommands), std::end(documentCommands));
    const std::vector<int>& imageMenu = ImageMenuCommands::MenuIds();
    disabledWithoutDocument.insert(disabledWithoutDocument.end(), imageMenu.begin(), imageMenu.end());
    for (const int command : AdjustmentCommands::Ids())
        if (command != AdjustmentCommands::kMoireThresholdControl) disabledWithoutDocument.push_back(command);
    for (const int command : disabledWithoutDocument)
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& event) {
                // Only an item that can carry a tick is unticked, since the toolkit rejects Check
                // on a plain item. An id without a menu item is just disabled.
                const wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(event.GetId()) : nullptr;
                if (item && item->IsCheckable()) event.Check(false);
                event.Enable(false);
            },
            ToWxId(command));
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, ToWxId(LookMenu::kFirstCommand),
        ToWxId(LookMenu::kLastCommand));
    Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { RunPrintSetup(this); }, ToWxId(ID_FILE_PRINT_SETUP));
    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, wxID_EXIT);

    // Ten ticks a second, each of which runs OnTimer. It starts after the bars and panes exist, as
    // the tick works on them.
    timer_.Start(100);
    if (imageSettings_) imageSettings_->RebuildToolTips();
    // Restores the point from which close-up windows cascade, as SaveSettings stored it, so new
    // ones carry on from the last run's place.
    const IntRect origin = LoadCloseUpCascadeOrigin();
    NimbalCore::CloseUpViewBase::SetCascadeOrigin(
        NimbalCore::NbRect(origin.left, origin.top, origin.right, origin.bottom));
    return true;
}

// Labels and prompts are written in English here. CreateFrame passes the finished bar to
// TranslateMenu, and DoGiveHelp translates a prompt when it is shown. Each menu belongs to the
// bar, or to its parent menu, once it is appended.
wxMenuBar* CMainFrame::BuildMenuBar() {
    auto* file = new wxMenu;
    file->Append(ToWxId(ID_FILE_OPEN), "&Open...\tCtrl+O", "Open an existing contact sheet or image file");
    file->Append(ToWxId(kCmdOpenSelected), "Open Selected &Images\tCtrl+Shift+O", "Open selected images");
    file->Append(wxID_CLOSE, "&Close", "Close the active document");
    file->Append(ToWxId(ID_FILE_SAVE), "&Save\tCtrl+S", "Save the active document");
    file->Append(ToWxId(ID_FILE_SAVE_AS), "Save &As...", "Save the active document with a new file path");
    file->Append(ToWxId(kCmdSaveSelectedAs), "Save Se&lected As...", "Save the selected images with a new file path");
    file->AppendSeparator();
    file->Append(ToWxId(kCmdOpenWith), "Open &With...", "Choose the application that opens saved images");
    file->Append(ToWxId(kCmdSendTo), "S&end To", "Send the selected images to the chosen application");
    file->AppendSeparator();
    file->Append(ToWxId(kCmdPreferences), "&Preferences...", "Change the preferences");
    file->Append(ToWxId(kCmdPrintPreferences), "Pri&nting Preferences...\tCtrl+Shift+K",
                 "Change the printing preferences");
    file->Append(ToWxId(ID_FILE_PRINT_SETUP), "P&rint Setup...", "Change the printer and its page settings");
    file->Append(ToWxId(ID_FILE_PRINT), "&Print...\tCtrl+P", "Print the active document");
    file->Append(ToWxId(ID_FILE_PRINT_PREVIEW), "Print Pre&view", "Display full pages");
    file->AppendSeparator();
    file->Append(wxID_EXIT, "E&xit", "Quit the application");

    auto* edit = new wxMenu;
    // The active document gives both their texts as its steps come and go.
    edit->Append(ToWxId(ID_EDIT_UNDO), wxString::FromUTF8(LoadTranslatedString(IDS_CANT_UNDO)), "Undo the last action");
    edit->Append(ToWxId(ID_EDIT_REDO), wxString::FromUTF8(LoadTranslatedString(IDS_CANT_REDO)),
                 "Redo the previously undone action");
    edit->AppendSeparator();
    edit->Append(ToWxId(ID_EDIT_COPY), "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard");
    edit->Append(ToWxId(kCmdCopySettings), "Copy &Settings\tCtrl+Shift+C",
                 "Copy the focused image's settings to the clipboard");
    edit->Append(ToWxId(kCmdPasteSettings), "&Paste Settings\tCtrl+Shift+V",
                 "Paste image settings to the selected images");
    edit->Append(ToWxId(kCmdPasteSpecial), "Paste Sp&ecial...", "Paste selected image settings to the selected images");
    edit->AppendSeparator();
    edit->Append(ToWxId(kCmdDelete), "De&lete\tDel", "Delete selected image files and associated sound files");
    edit->Append(ToWxId(kCmdRename), "Re&name...", "Rename selected images");
    edit->AppendSeparator();
    edit->Append(ToWxId(SheetOrganizeCommands::kSelectAll), "Select &All\tCtrl+A", "Select all the thumbnails");
    edit->Append(ToWxId(SheetOrganizeCommands::kSelectInverse), "Select &Inverse\tCtrl+B",
                 "Select the inverse of the current selection.");
    edit->Append(ToWxId(SheetOrganizeCommands::kSelectTagged), "Select &Tagged", "Select all the tagged images.");
    edit->Append(ToWxId(SheetOrganizeCommands::kDeselectAll), "&Deselect All\tCtrl+D", "Deselect all the images");

    auto* crop = new wxMenu;
    const char* cropNames[] = {"&Freeform",        "&Square",         "&2 X 3 Landscape", "&3 X 2 Portrait",
                               "&4 X 5 Landscape", "&5 X 4 Portrait", "5 X &7 Landscape", "&7 X 5 Portrait"};
    // The order of the names is the numbering of the crop modes: "&2 X 3 Landscape" at index 2
    // gets ID_CROP_FREEFORM + 2, which OnCropMode turns back into mode 2. Moving a name would
    // attach it to another ratio.
    for (int i = 0; i < 8; ++i) crop->AppendCheckItem(ToWxId(ID_CROP_FREEFORM + i), cropNames[i]);
    // This label contains the custom ratio, so it is only a starting text; OnUpdateCropMode renews
    // it.
    crop->AppendCheckItem(ToWxId(ID_CROP_OTHER), wxString::FromUTF8(GetCustomCropLabel(IDS_CROP_OTHER_MENU)));

    auto* view = new wxMenu;
    view->AppendCheckItem(ToWxId(ID_VIEW_IMAGE_CONTROLS), "Image &Controls", "Show or hide the Image Controls");
    view->AppendCheckItem(ToWxId(ID_VIEW_IMAGE_INFO), "Image &Info", "Show or hide the Image Info");
    view->AppendCheckItem(ToWxId(ID_VIEW_OUTPUT_HISTOGRAM), "&Output Histogram", "Show or hide the Output Histogram");
    view->AppendSeparator();
    view->AppendCheckItem(ToWxId(ID_QUALITY_BETTER), "&Better", "Render previews at the better quality");
    view->AppendCheckItem(ToWxId(ID_QUALITY_FASTER), "&Faster", "Render previews faster");
    view->AppendSeparator();
    // The preview window's zoom; 50%, 100% and 200% are the sheet's too.
    view->Append(ToWxId(kCmdZoomIn), "&Zoom In", "Zoom in on the image");
    view->Append(ToWxId(kCmdZoomOut), "Zoom O&ut", "Zoom out from the image");
    view->Append(ToWxId(kCmdFitToView), "Fi&t to View", "Scale the image to fit the window");
    view->AppendCheckItem(ToWxId(kCmdZoom25), "25%", "Scale the image to 25%");
    view->AppendCheckItem(ToWxId(kCmdZoom50), "50%", "Scale the image to 50%");
    view->AppendCheckItem(ToWxId(kCmdZoom100), "100%", "Scale the image to 100%");
    view->AppendCheckItem(ToWxId(kCmdZoom200), "200%", "Scale the image to 200%");
    view->Append(ToWxId(kCmdSpecifyZoom), "Ot&her...", "Scale the image by a chosen percentage");
    view->AppendSeparator();
    view->AppendSubMenu(crop, "C&rop Mode");
    view->AppendSeparator();
    view->AppendCheckItem(ToWxId(SheetOrganizeCommands::kSortByName), "By &Name", "Sort thumbnails by image name");
    view->AppendCheckItem(ToWxId(SheetOrganizeCommands::kSortByDate), "By &Date",
                          "Sort thumbnails by image date/time stamp");
    view->AppendSeparator();
    view->Append(ToWxId(kReviewCommand), "&Review Selection...\tCtrl+H", "Open the Review Dialog");
    // The contact sheet's information strip; the sheet answers 50%, 100% and
    // 200% above as its zoom.
    view->AppendSeparator();
    view->AppendCheckItem(ToWxId(kCmdToggleThumbnailInfo), "Toggle Thumbnail Info", "Show or hide the Thumbnail Info");

    auto* image = BuildImageMenu();

    auto* help = new wxMenu;
    help->Append(ToWxId(ID_HELP_TOPICS), "&Help Topics", "List Help topics");
    help->Append(ToWxId(ID_APP_ABOUT), "&About Zyn Lumora...",
                 "Display program information, version number and copyright");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(image, "&Image");
    bar->Append(help, "&Help");
    return bar;
}

wxMenu* CMainFrame::BuildImageMenu() {
    // Prompts come from the string table, as the tools' do.
    const auto prompt = [](int command) { return wxString::FromUTF8(TranslatedPrompt(command)); };
    auto* image = new wxMenu;
    image->Append(ToWxId(kCmdOriginalSettings), "&Use Original Camera Settings\tCtrl+U", prompt(kCmdOriginalSettings));
    // A doubled ampersand shows as one; a single one marks the next letter as the menu key.
    image->Append(ToWxId(kCmdAutoScene), "&Auto Scene Balance && Exposure Adjustment\tCtrl+T", prompt(kCmdAutoScene));
    image->Append(ToWxId(kCmdAutoExposure), "Auto Exposure Adjustment", prompt(kCmdAutoExposure));
    image->AppendSeparator();

    auto* balance = new wxMenu;
    balance->AppendCheckItem(ToWxId(kCmdBalancePreset), "&Preset", prompt(kCmdBalancePreset));
    balance->AppendCheckItem(ToWxId(kCmdBalanceAuto), "&Auto", prompt(kCmdBalanceAuto));
    balance->AppendCheckItem(ToWxId(kCmdBalanceClick), "&Click", prompt(kCmdBalanceClick));
    balance->AppendCheckItem(ToWxId(kCmdBalanceCustom), "C&ustom", prompt(kCmdBalanceCustom));
    image->AppendSubMenu(balance, "&Balance");

    auto* lighting = new wxMenu;
    const char* lights[] = {"&Daylight", "&Tungsten", "&Fluorescent", "F&lash"};
    // The ids follow one another from kCmdLightingDaylight, so the names must keep their order:
    // index 2, "&Fluorescent", becomes kCmdLightingDaylight + 2.
    for (int k = 0; k < 4; ++k)
        lighting->AppendCheckItem(ToWxId(kCmdLightingDaylight + k), lights[k], prompt(kCmdLightingDaylight + k));
    image->AppendSubMenu(lighting, "&Lighting");

    // The noise levels have no place in the original menus; they sit here
    // beside the other settings of the image.
    auto* noise = new wxMenu;
    noise->AppendCheckItem(ToWxId(kCmdNoiseOff), "&Off", prompt(kCmdNoiseOff));
    noise->AppendCheckItem(ToWxId(kCmdNoiseLow), "&Low", prompt(kCmdNoiseLow));
    noise->AppendCheckItem(ToWxId(kCmdNoiseMedium), "&Medium", prompt(kCmdNoiseMedium));
    noise->AppendCheckItem(ToWxId(kCmdNoiseMoire), wxString::FromUTF8("Moir\u00e9 &Threshold..."),
                           prompt(kCmdNoiseMoire));
    image->AppendSubMenu(noise, "&Noise Reduction Level");
    image->AppendSeparator();
    // The adjustment dialogs.
    const std::pair<int, const char*> dialogs[] = {
        {AdjustmentCommands::kExposureCompensation, "&Exposure Compensation..."},
        {AdjustmentCommands::kExposureAndTone, "Exposure and T&one..."},
        {AdjustmentCommands::kWhitePoint, "&White Point..."},
        {AdjustmentCommands::kColorBalance, "Color Balan&ce..."},
        {AdjustmentCommands::kLensOptimization, "Lens O&ptimization..."},
        {AdjustmentCommands::kSharpening, "&Sharpening...\tCtrl+Shift+Y"},
        {AdjustmentCommands::kNoiseReduction, "Noise Re&duction...\tCtrl+J"}};
    for (const auto& [command, text] : dialogs) image->Append(ToWxId(command), text, prompt(command));
    image->AppendSeparator();

    auto* rotate = new wxMenu;
    rotate->Append(ToWxId(kCmdRotateCcw), wxString::FromUTF8("90\u00b0 &CCW\tCtrl+Shift+R"), prompt(kCmdRotateCcw));
    rotate->Append(ToWxId(kCmdRotateCw), wxString::FromUTF8("90\u00b0 C&W\tCtrl+R"), prompt(kCmdRotateCw));
    image->AppendSubMenu(rotate, "&Rotate");
    image->AppendSeparator();

    image->AppendCheckItem(ToWxId(kCmdTag), "&Tag\tCtrl+F", prompt(kCmdTag));
    image->AppendCheckItem(ToWxId(kCmdUntag), "Unta&g\tCtrl+G", prompt(kCmdUntag));
    image->AppendSeparator();
    image->Append(ToWxId(WhiteBalanceFileCommand::kCommand), "Save Balance &File...",
                  prompt(WhiteBalanceFileCommand::kCommand));
    image->AppendSeparator();
    image->Append(ToWxId(kCmdIptc), "IPTC / &Job Tracker...", prompt(kCmdIptc));
    // Rebuilt for the focused image each time the menu opens.
    auto* look = new wxMenu;
    // A disabled placeholder under the first Look id. OnMenuOpen finds the submenu by that id, so
    // an empty submenu would never be recognised and filled.
    look->Append(ToWxId(LookMenu::kFirstCommand), " ")->Enable(false);
    image->AppendSubMenu(look, "Loo&k");
    return image;
}

// Keeps the frame from becoming smaller than its toolbar needs. With a toolbar of 200 by 30, a
// gripper of 9 and a border of 1, the pane needs 200 + 9 + 2 = 211 by 30 + 2 = 32.
// ClientToWindowSize then adds what lies around the client area. It runs on each size event, so
// the minimum is set only when it has changed.
void CMainFrame::KeepToolBarRoom() {
    wxAuiDockArt* art = manager_.GetArtProvider();
    const int border = art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
    const wxSize pane =
        ToolkitLeastSize(*toolBar_) + wxSize(art->GetMetric(wxAUI_DOCKART_GRIPPER_SIZE) + 2 * border, 2 * border);
    const wxSize least = ClientToWindowSize(pane);
    if (least != GetMinSize()) SetMinSize(least);
}

void CMainFrame::BuildToolBar() {
    toolBar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    toolBar_->SetToolBitmapSize(ToolPictureSize(kMainToolBarBitmap));
    // The pair {0, 0} stands for a separator. The tools use the same command ids as the menu
    // items, so one handler answers both.
    const std::pair<int, int> tools[] = {
        {ID_FILE_OPEN, kMainToolOpen}, {0, 0}, {kCmdPreferences, kMainToolPreferences}, {ID_APP_ABOUT, kMainToolAbout}};
    for (const auto& [command, image] : tools) {
        if (command == 0) {
            toolBar_->AddSeparator();
            continue;
        }
        toolBar_->AddTool(ToWxId(command), wxEmptyString, ToolPictureBundle(kMainToolBarBitmap, image),
                          wxString::FromUTF8(ToolTipFor(command)), wxITEM_NORMAL);
        toolBar_->SetToolLongHelp(ToWxId(command), wxString::FromUTF8(TranslatedPrompt(command)));
    }
    // The toolkit needs Realize after the last tool is added; before it, the tools are not laid
    // out and the bar has no proper size for its pane.
    toolBar_->Realize();
    manager_.AddPane(toolBar_, wxAuiPaneInfo().Name(kToolBarPane).Caption("Toolbar").ToolbarPane().Top().Gripper());
}

// All three bars must initialise before any is filled or docked; if one fails, CreateFrame fails
// as well. The bars start cleared, since no image is focused yet. Being children of the frame,
// they are deleted with it.
bool CMainFrame::BuildBars() {
    imageInfo_ = new CImageInfo(this);
    imageSettings_ = new CImageSettings(this);
    imageHistogram_ = new CImageHistogram(this);
    if (!imageInfo_->InitBar() || !imageSettings_->InitBar() || !imageHistogram_->InitBar()) return false;
    imageInfo_->CreateSoundBar();
    imageInfo_->Clear();
    imageSettings_->CreateToolbars();
    imageSettings_->Clear();
    imageHistogram_->Clear();
    const std::pair<CResizableDialogBar*, const char*> bars[] = {
        {imageInfo_, kImageInfoPane}, {imageSettings_, kImageControlsPane}, {imageHistogram_, kHistogramPane}};
    for (auto [bar, name] : bars) {
        // The name is the key by which GetPane and the saved layout find this pane again. Renaming
        // one would detach it from layouts already saved.
        manager_.AddPane(bar, wxAuiPaneInfo()
                                  .Name(name)
                                  .Caption(wxString::FromUTF8(TranslateString(bar->GetTitle())))
                                  .Right()
                                  .BestSize(bar->GetFloatSize())
                                  .MinSize(bar->GetMinimumSize())
                                  .FloatingSize(bar->GetFloatSize() + wxSize(0, 24))
                                  .CloseButton(true)
                                  .PinButton(true));
        bar->Bind(wxEVT_SIZE, &CMainFrame::OnBarSize, this);
    }
    return true;
}

// Changes only the pane records; nothing moves until the caller runs manager_.Update().
// CreateFrame uses it for the default places, and ApplyDockingSetting uses it to undock the bars.
void CMainFrame::FloatBarsAtRightEdge() {
    const FloatingBarPositions at = FloatingBarPositionsFor(FullScreenWidth());
    const std::pair<const char*, IntPoint> places[] = {
        {kImageInfoPane, at.imageInfo}, {kImageControlsPane, at.imageControls}, {kHistogramPane, at.outputHistogram}};
    for (const auto& [name, point] : places) manager_.GetPane(name).Float().FloatingPosition(point.x, point.y);
}

// Does nothing more when state_ turns the request down. Forbidding docking floats all three bars
// at their default places, including those that were floating elsewhere. Allowing it moves none of
// them and only lets the user dock them at the left or right.
void CMainFrame::ApplyDockingSetting(int requested) {
    if (!state_.ApplyDockingSetting(requested)) return;
    const bool allowed = state_.dockingAllowed != 0;
    for (const char* name : kBarPanes) {
        wxAuiPaneInfo& pane = manager_.GetPane(name);
        pane.LeftDockable(allowed).RightDockable(allowed).TopDockable(false).BottomDockable(false);
    }
    if (!allowed) FloatBarsAtRightEdge();
    manager_.Update();
}

void CMainFrame::ClearStatusPanes() {
    if (!statusBar_) return;
    const std::vector<int>& indicators = StatusIndicators();
    // ClearedStatusPanes gives indicator ids, while SetStatusText wants a pane's position, so each
    // id is looked up in the indicator list. An id that is not in the list clears nothing.
    for (int indicator : ClearedStatusPanes()) {
        for (size_t pane = 0; pane < indicators.size(); ++pane)
            if (indicators[pane] == indicator) statusBar_->SetStatusText(wxEmptyString, static_cast<int>(pane));
    }
}

// Must run while the frame, the panes and the toolbar still exist, as their current state is what
// gets written. It also closes the close-up windows, so it belongs to the end of the program and
// is no mere save.
void CMainFrame::SaveSettings() {
    for (CCloseUpDialogBar* bar : closeUpBars_) bar->Destroy();
    // With the list empty, a late OnCloseUpClosed for one of these windows finds no entry and does
    // not destroy it a second time.
    closeUpBars_.clear();
    state_.SaveSettings();
    WxWindowPlacementTarget target(this);
    SaveMainFramePlacement(target);

    ProfileStore::Current().WriteString(BarStateSection(), kPerspectiveValue, manager_.SavePerspective().utf8_string());
    // CreateFrame tests only whether this is above zero, as the sign that a layout was saved.
    ProfileStore::Current().WriteInt(kSummarySection, "Bars", 4);

    const wxAuiPaneInfo& bar = manager_.GetPane(kToolBarPane);
    ToolbarDocking docking;
    docking.floating = bar.IsFloating();
    if (!docking.floating) {
        const wxRect r = toolBar_->GetScreenRect();
        // GetRight and GetBottom name the last pixel inside, while the stored rectangle ends one
        // past it. A toolbar at x 10 that is 200 wide has GetRight 209 and is stored with 210.
        docking.rect = IntRect{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
        switch (bar.dock_direction) {
        case wxAUI_DOCK_TOP: docking.side = DockSide::kTop; break;
        case wxAUI_DOCK_BOTTOM: docking.side = DockSide::kBottom; break;
        case wxAUI_DOCK_LEFT: docking.side = DockSide::kLeft; break;
        case wxAUI_DOCK_RIGHT: docking.side = DockSide::kRight; break;
        default: docking.side = DockSide::kNone; break;
        }
    }
    SaveToolbarDocking(docking);
    const NimbalCore::NbRect origin = NimbalCore::CloseUpViewBase::GetCascadeOrigin();
    SaveCloseUpCascadeOrigin(IntRect{origin.left, origin.top, origin.right, origin.bottom});
}

// The checks run from the one that keeps most to the one that ends most: hide for automation, hold
// the close during a nested loop, ask the documents, and only then save and go. A close that
// cannot be vetoed skips the hiding and reaches the documents as a forced one.
void CMainFrame::OnCloseWindow(wxCloseEvent& event) {
    // An automation client keeps the program: the frame only hides.
    if (!CLumoraDoc::UserControl() && event.CanVeto()) {
        Hide();
        event.Veto();
        return;
    }
    if (NestedLoops::HoldClose(*this, event)) return;
    // The documents are asked first, on the quit's own road: one that
    // cancels the quit, or a path a later start handed over meanwhile,
    // leaves the program running, its timer ticking (the title) and its
    // server answering later starts.
    if (docManager_ && !docManager_->CloseForQuit(!event.CanVeto())) {
        event.Veto();
        return;
    }
    // Saved only after the last point at which the quit can be called off, because saving destroys
    // the close-up windows.
    SaveSettings();
    // Settings that did not reach the file are said once, at the end.
    ProfileStore::TellWriteFailure();
    // No tick may work on the panes once the frame is on its way out.
    timer_.Stop();
    if (CLumoraApp* app = TheLumoraApp()) app->WithdrawFrame();
    // Skipping passes the event on to the toolkit's own close handling, which ends the window.
    event.Skip();
}

// Two sources of translation meet here: wxGetTranslation for the toolkit's own labels and
// TranslateString for the program's. The handlers are bound here too, except for Close All, so
// this must be called only once per frame.
wxMenu* CMainFrame::BuildWindowMenu() {
    // The notebook's own items but Close All, which is the toolkit's
    // command: the document manager closes every document.
    auto* windows = new wxMenu;
    windows->Append(windowCloseId_, wxGetTranslation("Cl&ose"));
    windows->Append(wxID_CLOSE_ALL, wxString::FromUTF8(TranslateString("Close &All")));
    windows->AppendSeparator();
    windows->Append(wxID_MDI_WINDOW_NEXT, wxGetTranslation("&Next"));
    windows->Append(wxID_MDI_WINDOW_PREV, wxGetTranslation("&Previous"));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // Close() sends the tab a close event, so CChildFrame can hold it while a nested loop
            // runs. Destroying the tab directly would get round that.
            if (wxAuiMDIChildFrame* child = GetActiveChild()) child->Close();
        },
        windowCloseId_);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ActivateNext(); }, wxID_MDI_WINDOW_NEXT);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ActivatePrevious(); }, wxID_MDI_WINDOW_PREV);
    return windows;
}

void CMainFrame::OnTimer(wxTimerEvent&) {
    const ToolkitCallback::Scope callback("the main frame's timer");
    // The ready answer is start-up's to give, once it has decided to stay:
    // the frame ticks as well in a start that will end (a print waiting for
    // its folder, a last message up), which must not take later starts.
    UpdateTitle();
    // A frame shown by a later start's request shows its floating bars on
    // the next tick (the toolkit's own activation may hide them again at
    // once).
    ShowFloatingBars(IsShown());
    // Without a current view PollKeys returns at once, so a tick with no document open is harmless
    // here.
    PollKeys(docManager_->GetCurrentView());
    textDump_.Write(*this);
}

// Reports the present state and not a change: while a key is held, the view gets OnCtrlDown or
// OnShiftDown again on every tick. An override must therefore bear repeated calls with the same
// state. Views that are not a CKeyPollView are passed over.
void CMainFrame::PollKeys(wxView* view) {
    if (!view) return;
    KeyState& keys = KeyState::Current();
    const bool ctrl = keys.IsDown(KeyState::kControl);
    const bool shift = keys.IsDown(KeyState::kShift);
    if (auto* polled = dynamic_cast<CKeyPollView*>(view)) {
        ctrl ? polled->OnCtrlDown() : polled->OnCtrlUp();
        shift ? polled->OnShiftDown() : polled->OnShiftUp();
    }
}

void CMainFrame::UpdateTitle() {
    wxString title = wxString::FromUTF8(LoadTranslatedString(IDS_APP_TITLE));
    if (wxAuiMDIChildFrame* child = GetActiveChild()) {
        if (!child->GetTitle().empty()) title += " - " + child->GetTitle();
    }
    // The title is compared first, because this runs ten times a second and the window's title
    // should be touched only when the active tab or its name changes.
    if (title != shownTitle_) {
        shownTitle_ = title;
        SetTitle(title);
    }
}

// A floating pane can be marked as shown while its window is hidden along with the main frame, so
// the window itself is asked as well. A floating pane that has no window yet goes by its mark
// alone.
bool CMainFrame::BarOnScreen(wxWindow* bar) {
    if (!bar) return false;
    const wxAuiPaneInfo& pane = manager_.GetPane(bar);
    if (!pane.IsOk() || !pane.IsShown()) return false;
    return !pane.IsFloating() || !pane.frame || pane.frame->IsShown();
}

void CMainFrame::ToggleBar(wxWindow* bar) {
    wxAuiPaneInfo& pane = manager_.GetPane(bar);
    if (!pane.IsOk()) return;
    // Toggles what the user sees, not the pane's mark: a bar marked as shown whose window is
    // hidden comes up at the first command instead of needing two.
    pane.Show(!BarOnScreen(bar));
    manager_.Update();
    // Update does not bring back a floating window that was hidden directly, so the windows are
    // matched to their panes afterwards.
    ShowFloatingBars(IsShown());
}

// Watches a docked bar's size as its edge is dragged and lets the bar's geometry decide where the
// drag may end. The layout has already given the bar its new size by now, so a different result is
// applied later, through ClampDockedBar.
void CMainFrame::OnBarSize(wxSizeEvent& event) {
    event.Skip();
    auto* bar = dynamic_cast<CResizableDialogBar*>(event.GetEventObject());
    if (!bar || clampingBar_) return;
    const wxAuiPaneInfo& pane = manager_.GetPane(bar);
    ResizableBarGeometry& geometry = bar->Geometry();
    const int wasDockedAt = geometry.dockBarId;
    switch (pane.IsOk() && pane.IsDocked() ? pane.dock_direction : 0) {
    case wxAUI_DOCK_TOP: geometry.dockBarId = ResizableBarGeometry::kDockTop; break;
    case wxAUI_DOCK_BOTTOM: geometry.dockBarId = ResizableBarGeometry::kDockBottom; break;
    case wxAUI_DOCK_LEFT: geometry.dockBarId = ResizableBarGeometry::kDockLeft; break;
    case wxAUI_DOCK_RIGHT: geometry.dockBarId = ResizableBarGeometry::kDockRight; break;
    // A floating or closed bar counts as docked nowhere. When it docks again its side differs from
    // this zero, and its size is taken as a fresh start and not as a drag.
    default: geometry.dockBarId = 0; return;
    }
    const wxSize size = event.GetSize();
    const bool horizontal = geometry.IsHorizontal();
    // Only the size across the docking side counts: the height for a bar at the top or bottom, the
    // width for one at the left or right.
    const int extent = horizontal ? size.y : size.x;
    int& kept = horizontal ? geometry.sizeHorz.cy : geometry.sizeVert.cx;
    // Just docked (or moved to another side): the layout's size is where
    // the bar starts.
    if (wasDockedAt != geometry.dockBarId) {
        kept = extent;
        return;
    }
    const wxSize room = GetSize();
    // The frame's own size in that direction is the limit for the drag. For a bar docked left and
    // pulled to 250, an answer of 250 ends the matter, while 220 would have it set back to 220.
    const int ended = geometry.DragEdgeTo(extent, horizontal ? room.y : room.x);
    if (ended == extent) return;
    // Not inside the layout that sized the bar: after it.
    CallAfter([this, bar, ended] { ClampDockedBar(bar, ended); });
}

// Runs from the event loop, after the layout that caused it. By then the bar may already have the
// wanted size, and then no second layout is made.
void CMainFrame::ClampDockedBar(CResizableDialogBar* bar, int extent) {
    wxAuiPaneInfo& pane = manager_.GetPane(bar);
    // The bar may have floated or closed since.
    if (!pane.IsOk() || !pane.IsDocked() || !pane.IsShown()) return;
    const wxSize size = bar->GetSize();
    if ((bar->Geometry().IsHorizontal() ? size.y : size.x) == extent) return;
    if (!manager_.SetDockedExtent(pane, extent)) return;
    // Update resizes the bar and so sends it a size event. The flag makes OnBarSize ignore that
    // one; otherwise the correction would be taken for another drag.
    clampingBar_ = true;
    manager_.Update();
    clampingBar_ = false;
}

void CMainFrame::OnViewBar(wxCommandEvent& event) {
    switch (FromWxId(event.GetId())) {
    case ID_VIEW_IMAGE_CONTROLS: ToggleBar(imageSettings_); break;
    case ID_VIEW_IMAGE_INFO: ToggleBar(imageInfo_); break;
    case ID_VIEW_OUTPUT_HISTOGRAM: ToggleBar(imageHistogram_); break;
    default: break;
    }
}

void CMainFrame::OnUpdateViewBar(wxUpdateUIEvent& event) {
    // Whatever is neither of the first two ids is taken for the histogram, which holds because
    // only three ids are bound to this handler. A fourth bar needs its own case here.
    wxWindow* bar = FromWxId(event.GetId()) == ID_VIEW_IMAGE_CONTROLS ? static_cast<wxWindow*>(imageSettings_)
                    : FromWxId(event.GetId()) == ID_VIEW_IMAGE_INFO   ? static_cast<wxWindow*>(imageInfo_)
                                                                      : static_cast<wxWindow*>(imageHistogram_);
    event.Check(BarOnScreen(bar));
}

void CMainFrame::OnCropMode(wxCommandEvent& event) {
    // The mode is set before the dialog opens, so cancelling it leaves "Other" chosen with the
    // previous custom ratio.
    SetCropMode(FromWxId(event.GetId()) - ID_CROP_FREEFORM);
    if (FromWxId(event.GetId()) == ID_CROP_OTHER) OnCropAspectRatioDialog();
}

void CMainFrame::OnUpdateCropMode(wxUpdateUIEvent& event) {
    event.Check(state_.crop.GetCropMode() == FromWxId(event.GetId()) - ID_CROP_FREEFORM);
    if (FromWxId(event.GetId()) == ID_CROP_OTHER)
        event.SetText(wxString::FromUTF8(GetCustomCropLabel(IDS_CROP_OTHER_MENU)));
}

void CMainFrame::OnQuality(wxCommandEvent& event) {
    // The state holds 1 for better and 0 for faster; OnUpdateQuality compares against the same two
    // numbers.
    state_.SetQuality(FromWxId(event.GetId()) == ID_QUALITY_BETTER ? 1 : 0);
}

void CMainFrame::OnUpdateQuality(wxUpdateUIEvent& event) {
    event.Check(state_.quality == (FromWxId(event.GetId()) == ID_QUALITY_BETTER ? 1 : 0));
}

// Goes through OnCloseWindow like the window's close button, so a document can still stop the
// quit.
void CMainFrame::OnExit(wxCommandEvent&) { Close(); }

void CMainFrame::OnShowFrame(wxShowEvent& event) {
    ShowFloatingBars(event.IsShown());
    event.Skip();
}

// Matches each floating window to its pane. A bar the user has closed stays hidden even when show
// is true, since its pane is not marked as shown.
void CMainFrame::ShowFloatingBars(bool show) {
    wxAuiPaneInfoArray& panes = manager_.GetAllPanes();
    for (size_t i = 0; i < panes.size(); ++i) {
        wxAuiPaneInfo& pane = panes[i];
        // Only windows in the wrong state are touched. The timer calls this on every tick, and
        // showing a visible window again and again would be wasted work.
        if (pane.IsFloating() && pane.frame && pane.frame->IsShown() != (show && pane.IsShown()))
            pane.frame->Show(show && pane.IsShown());
    }
}

void CMainFrame::SetStatusText(const wxString& text, int number) {
    // The toolkit may send a text before CreateFrame has made the status bar; such a text is
    // dropped.
    if (statusBar_) statusBar_->SetStatusText(text, number);
}

void CMainFrame::DoGiveHelp(const wxString& text, bool show) {
    CMainFrameBase::DoGiveHelp(wxString::FromUTF8(TranslateString(text.utf8_string())), show);
}

// Zero matches no topic in WinHelp and so opens the contents.
void CMainFrame::OnHelpTopics(wxCommandEvent&) { WinHelp(0); }

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
    // Skipped first, so that the toolkit's own handling of an opening menu takes place whichever
    // return is taken below.
    event.Skip();
    wxMenu* menu = event.GetMenu();
    if (!menu) return;
    WxMenuSeam seam(menu);
    // The event comes for each menu that opens. Only the one holding the Look submenu, known by
    // its first command id, has anything to prepare.
    if (seam.FindSubmenuStartingWith(LookMenu::kFirstCommand) < 0) return;
    wxDocManager* manager = GetDocumentManager();
    // Without a document, or with one that is not a CDocumentBase, the cast gives null and the
    // Look menu is prepared for no image.
    if (auto* document = dynamic_cast<CDocumentBase*>(manager ? manager->GetCurrentDocument() : nullptr))
        document->PrepareLookMenu(seam);
    else
        LookMenu::Prepare(seam, nullptr);
}

// Shows the help topic for a command or dialog id, or the contents when data is zero or has no
// entry in the table.
void CMainFrame::WinHelp(unsigned long data) {
    const wxString book = wxString::FromUTF8((lumora::Locations::ProgramDir() / "LUMORA.htb").string());
    if (!wxFileName::FileExists(book)) {
        // Asked for help, the user learns why none comes.
        MessageBoxService::Current().Show(LoadTranslatedString(IDS_HELP_MISSING), LoadTranslatedString(IDS_APP_TITLE),
                                          MessageBoxService::kOk);
        return;
    }
    // Made on the first request and kept for the rest of the program, so the book is added only
    // once and later calls reach the same help window.
    static wxHtmlHelpController* help = nullptr;
    if (!help) {
        help = new wxHtmlHelpController;
        if (!help->AddBook(wxFileName(book))) return;
    }
    // Only the low 16 bits hold the id: 0x20082 gives 0x82, which is 130, and so topic 100.
    const int id = static_cast<int>(data & 0xFFFF);
    for (const auto& [key, topic] : kHelpContexts) {
        if (key == id && data != 0) {
            help->Display(topic);
            return;
        }
    }
    help->DisplayContents();
}

// The mode can be changed from outside the Image Controls bar, so the bar's own choice is brought
// into line. The bar is null until BuildBars has run.
void CMainFrame::SetCropMode(int mode) {
    state_.crop.SetCropMode(mode);
    if (imageSettings_) imageSettings_->UpdateCropChoice();
}

void CMainFrame::OnCropAspectRatioDialog() {
    CCropAspectRatioDlg dialog(state_.crop.GetCustomHeightPart(), state_.crop.GetCustomWidthPart(), this);
    if (dialog.ShowModal() == wxID_CANCEL) return;
    state_.crop.SetCustomRatio(dialog.GetHeightPart(), dialog.GetWidthPart());
    if (imageSettings_) imageSettings_->UpdateCropChoice();
}

// Opens a window for the rendering's close-up, or refreshes the one already open, so that a
// close-up never has two windows in closeUpBars_. Null means there is no close-up for this
// rendering and nothing was opened.
NimbalCore::CloseUp* CMainFrame::OpenCloseUpBar(NimbalCore::ImageRendering* rendering) {
    NimbalCore::CloseUp* closeUp = NimbalCore::CloseUp::GetCloseUpFor(rendering);
    if (!closeUp) return nullptr;
    // The picture's preview follows the close-up, whoever asked for the
    // window: once the preview goes, by whatever road, the window empties
    // (or, pinned, closes) and lets go of the image.
    if (NimbalCore::Preview* preview = NimbalCore::Preview::FindByPath(rendering->GetImage()->Get()->GetFilePathSpec()))
        closeUp->AddListener(preview);
    for (CCloseUpDialogBar* open : closeUpBars_) {
        if (open->GetCloseUp() == closeUp) {
            closeUp->RefreshViews();
            return closeUp;
        }
    }
    auto* bar = new CCloseUpDialogBar(this, closeUp, rendering);
    // The count and the list change together, here and in OnCloseUpClosed.
    ++state_.closeUpBarCount;
    closeUpBars_.push_back(bar);
    const wxRect work = wxDisplay(0u).GetClientArea();
    // The work area is handed over before PlaceNewView is asked for a place. The rectangle then
    // passes from the bar's preferred view through the placement to the window, which is shown
    // only once it is in position.
    NimbalCore::CloseUpViewBase::SetPlacementArea(
        NimbalCore::NbRect(work.GetLeft(), work.GetTop(), work.GetRight(), work.GetBottom()));
    NimbalCore::NbRect rect;
    bar->GetPreferredViewRect(rect);
    NimbalCore::CloseUpViewBase::PlaceNewView(rect);
    bar->Place(rect);
    bar->Show();
    return closeUp;
}

// Removes the window from the list before destroying it, so OpenCloseUpBar cannot find a dying
// one. A window that is not in the list is left alone, which makes a second call harmless.
void CMainFrame::OnCloseUpClosed(CCloseUpDialogBar* bar) {
    for (auto it = closeUpBars_.begin(); it != closeUpBars_.end(); ++it) {
        if (*it != bar) continue;
        closeUpBars_.erase(it);
        --state_.closeUpBarCount;
        bar->Destroy();
        // Returning at once is necessary, because erase has made the iterator invalid.
        return;
    }
}
