#include "CContactSheetDoc.h"

#include "CChildFrame.h"
#include "CContactSheetView.h"
#include "CContactSheetViewCanvas.h"
#include "CLumoraApp.h"
#include "CLumoraStatusBar.h"
#include "CMainFrame.h"
#include "Image.h"
#include "CFileSaveDialog.h"
#include "CReviewDialog.h"
#include "CSaveMsgDlg.h"
#include "CSendImageHandler.h"
#include "CloseUpViewBase.h"
#include "CopyPictureCommand.h"
#include "DeleteCommand.h"
#include "OpenSelectedCommand.h"
#include "ImageBarsRefresh.h"
#include "LocalizedText.h"
#include "MainFrameLayout.h"
#include "NestedLoops.h"
#include "SendToMenuItem.h"
#include "SheetBatchSaver.h"
#include "SheetOrganizeCommands.h"
#include "SheetSounds.h"
#include "StringIds.h"
#include "WxCommandId.h"
#include "WxSendImageUI.h"
#include "WxWhiteBalanceSaveDialog.h"
#include "WxSheetUiQueue.h"
#include "MenuCommandIds.h"

#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/utils.h>

#include <malloc.h>

namespace {

enum SheetCommand : int {
    kCommandFileSave = ID_FILE_SAVE,
    kCommandFileSaveAs = ID_FILE_SAVE_AS,
    kCommandSaveSelectedAs = kCmdSaveSelectedAs,
    kCommandOpenSelected = kCmdOpenSelected,
    kCommandDelete = kCmdDelete
};

// The status pane of the counts of slides and selected slides.
constexpr int kCountsPane = kStatusPaneInfo;
// The shortest time between two layouts of a growing sheet: each lays out
// and paints the whole window once.
constexpr std::chrono::milliseconds kRelayoutGap{150};

// The watchers pause while the program renames files.
bool RescanEnabled() {
    CLumoraApp* app = TheLumoraApp();
    return !app || app->IsFolderRescanEnabled();
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CContactSheetDoc, wxDocument);

CContactSheetDoc::CContactSheetDoc()
    : sheet_(std::make_shared<SheetDocument>(std::make_shared<WxSheetUiQueue>(), &RescanEnabled)) {
    sheet_->SetHost(this);
    relayoutTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!closed_) RelayoutNow();
    });
    std::weak_ptr<SheetDocument> weak = sheet_;
    auto sounds = [weak]() { return FocusedSheetSounds(weak); };
    auto count = [sounds] {
        const SoundPlayer::Sounds focused = sounds();
        return focused.image ? int(focused.files.size()) : -1;
    };
    sound_ = std::make_unique<CDocumentSound>(*this, sounds, count);
    Bind(wxEVT_MENU, &CContactSheetDoc::OnReview, this, ToWxId(kReviewCommand));
    Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateReview, this, ToWxId(kReviewCommand));
    Bind(wxEVT_MENU, &CContactSheetDoc::OnSendToEditor, this, ToWxId(kSendToCommand));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Enable(SendToEnabled(sheet_->GetSelectionState().empty())); },
        ToWxId(kSendToCommand));
    for (int id : {SheetOrganizeCommands::kSortByName, SheetOrganizeCommands::kSortByDate}) {
        Bind(wxEVT_MENU, &CContactSheetDoc::OnSort, this, ToWxId(id));
        Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateSort, this, ToWxId(id));
    }
    for (int id : {SheetOrganizeCommands::kSelectAll, SheetOrganizeCommands::kSelectInverse,
                   SheetOrganizeCommands::kSelectTagged, SheetOrganizeCommands::kDeselectAll}) {
        Bind(wxEVT_MENU, &CContactSheetDoc::OnSelectCommand, this, ToWxId(id));
        Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateSelectCommand, this, ToWxId(id));
    }
    Bind(wxEVT_MENU, &CContactSheetDoc::OnFileSave, this, ToWxId(kCommandFileSave));
    Bind(wxEVT_MENU, &CContactSheetDoc::OnSaveBalanceFile, this, ToWxId(WhiteBalanceFileCommand::kCommand));
    // Same rule as Review: a selection.
    Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateReview, this, ToWxId(WhiteBalanceFileCommand::kCommand));
    Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateFileSave, this, ToWxId(kCommandFileSave));
    Bind(wxEVT_MENU, &CContactSheetDoc::OnFileSaveAs, this, ToWxId(kCommandFileSaveAs));
    Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateFileSaveAs, this, ToWxId(kCommandFileSaveAs));
    Bind(wxEVT_MENU, &CContactSheetDoc::OnSaveSelectedAs, this, ToWxId(kCommandSaveSelectedAs));
    Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateSaveSelectedAs, this, ToWxId(kCommandSaveSelectedAs));
    Bind(wxEVT_MENU, &CContactSheetDoc::OnOpenSelected, this, ToWxId(kCommandOpenSelected));
    Bind(wxEVT_MENU, &CContactSheetDoc::OnDelete, this, ToWxId(kCommandDelete));
    for (int id : {kCommandOpenSelected, kCommandDelete})
        Bind(wxEVT_UPDATE_UI, &CContactSheetDoc::OnUpdateFocusedCommand, this, ToWxId(id));
}

CContactSheetDoc::~CContactSheetDoc() {
    *alive_ = false;
    // A document the class library discards without closing it.
    if (!closed_) sheet_->Close();
    // A large folder's sheet is made of many small blocks, allocated on the
    // watcher's thread and the window's; the allocator keeps them once
    // freed, for its next allocation, and a closed sheet of 10,000 slides
    // would hold on to a few hundred megabytes. They go back to the system
    // once the sheet's last parts have gone with this document.
    if (wxTheApp) wxTheApp->CallAfter([] { malloc_trim(0); });
}

bool CContactSheetDoc::OnOpenDocument(const wxString& path) {
    // The order chosen last, before the watcher lists the first slide (the
    // frame is known once the view exists).
    if (CMainFrame* frame = MainFrame()) sheet_->SetSortOrder(frame->State().sortOrder);
    if (!sheet_->Open(path.utf8_string())) return false;
    SetFilename(path, true);
    SetTitle(wxString::FromUTF8(SheetDocument::TitleOf(path.utf8_string())));
    Modify(false);
    UpdateAllViews();
    return true;
}

bool CContactSheetDoc::OnCloseDocument() {
    sheet_->Close();
    closed_ = true;
    return CDocumentBase::OnCloseDocument();
}

bool CContactSheetDoc::AskToSave() { return sheet_->SaveModified(); }

bool CContactSheetDoc::IsModified() const { return sheet_->IsModified(); }

void CContactSheetDoc::Modify(bool modified) { sheet_->SetModifiedFlag(modified); }

void CContactSheetDoc::SetRenaming(bool renaming) {
    CDocumentBase::SetRenaming(renaming);
    sheet_->SetRenameInProgress(renaming);
}

void CContactSheetDoc::OnReview(wxCommandEvent&) {
    CReviewDialog dialog(this, wxTheApp->GetTopWindow());
    dialog.ShowModal();
}

void CContactSheetDoc::OnUpdateReview(wxUpdateUIEvent& event) { event.Enable(!GetSelectionState().empty()); }

namespace {

int SortModeOf(int wxId) {
    return FromWxId(wxId) == SheetOrganizeCommands::kSortByDate ? SheetOrganizeCommands::kByDate
                                                                : SheetOrganizeCommands::kByName;
}

} // namespace

void CContactSheetDoc::OnSort(wxCommandEvent& event) {
    // Without a main frame the chosen mode is kept nowhere else.
    int unkept = 0;
    CMainFrame* frame = MainFrame();
    int& lastMode = frame ? frame->State().sortOrder : unkept;
    if (SheetOrganizeCommands::SortBy(*sheet_, SortModeOf(event.GetId()), lastMode)) UpdateAllViews();
}

void CContactSheetDoc::OnUpdateSort(wxUpdateUIEvent& event) {
    const SheetOrganizeCommands::SortItemState item =
        SheetOrganizeCommands::SortItem(*sheet_, SortModeOf(event.GetId()));
    if (item.disabled) event.Enable(false);
    event.Check(item.checked);
}

void CContactSheetDoc::OnSelectCommand(wxCommandEvent& event) {
    wxBusyCursor wait;
    switch (FromWxId(event.GetId())) {
    case SheetOrganizeCommands::kSelectAll: SheetOrganizeCommands::SelectAll(*sheet_); break;
    case SheetOrganizeCommands::kSelectInverse: SheetOrganizeCommands::SelectInverse(*sheet_); break;
    case SheetOrganizeCommands::kSelectTagged: SheetOrganizeCommands::SelectTagged(*sheet_); break;
    default: SheetOrganizeCommands::DeselectAll(*sheet_); break;
    }
}

void CContactSheetDoc::OnUpdateSelectCommand(wxUpdateUIEvent& event) {
    event.Enable(SheetOrganizeCommands::CanSelect(*sheet_));
}

void CContactSheetDoc::OnSaveBalanceFile(wxCommandEvent&) {
    NimbalCore::ImageRef image;
    if (SheetDocument::SlidePtr focused = sheet_->GetFocusedSlide()) image = *focused->GetRendering()->GetImage();
    if (!image) return;
    WxWhiteBalanceSaveDialog dialog(DialogParent());
    WhiteBalanceFileCommand::Run(image.Get(), GetFilename().utf8_string(), true, dialog);
}

void CContactSheetDoc::OnSendToEditor(wxCommandEvent&) {
    std::vector<NimbalCore::ImageRendering*> selection = sheet_->GetSelectedImages();
    WxSendImageUI ui;
    CSendImageHandler handler(ui);
    handler.SendImages(&selection);
}

void CContactSheetDoc::OnFileSave(wxCommandEvent&) {
    wxBusyCursor wait;
    sheet_->Save();
}

void CContactSheetDoc::OnUpdateFileSave(wxUpdateUIEvent& event) { event.Enable(sheet_->CanSave()); }

void CContactSheetDoc::OnOpenSelected(wxCommandEvent&) {
    CLumoraApp* app = TheLumoraApp();
    if (!app) return;
    OpenSelectedCommand::Run(*sheet_, [app](const std::string& path) { app->OpenDocumentFile(path); });
}

void CContactSheetDoc::OnDelete(wxCommandEvent&) {
    DeleteCommand::Run(*sheet_, [this] { ClearUndo(); });
}

void CContactSheetDoc::OnUpdateFocusedCommand(wxUpdateUIEvent& event) {
    NimbalCore::ImageRendering* rendering = nullptr;
    event.Check(false);
    event.Enable(sheet_->GetFocusedImage(&rendering) && rendering);
}

bool CContactSheetDoc::CopyPicture() {
    wxBusyCursor wait;
    return CopyPictureCommand::RunForSheet(*this);
}

void CContactSheetDoc::RelayoutSoon() {
    if (relayoutQueued_) return;
    relayoutQueued_ = true;
    // After the notices already queued: one layout for the whole burst.
    // A scan's burst goes on as long as the folder lasts, its notices
    // queued faster than they run: a layout due sooner than the gap after
    // the last one waits for a timer, so the window's loop turns between
    // layouts instead of running one after another while the queue
    // refills. The document may be gone by then: the token tells.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(lastRelayout_ + kRelayoutGap - std::chrono::steady_clock::now());
    if (wait.count() > 0) {
        relayoutTimer_.StartOnce(int(wait.count()));
        return;
    }
    wxTheApp->CallAfter([this, alive = alive_] {
        if (*alive && !closed_) RelayoutNow();
    });
}

void CContactSheetDoc::RelayoutNow() {
    // Slides that left go with their windows and pictures: not while a
    // nested loop runs (a slide's render may have shown a message box).
    NestedLoops::WhenNoneRuns(*this, [this] {
        if (closed_ || !relayoutQueued_) return;
        relayoutQueued_ = false;
        relayoutTimer_.Stop();
        UpdateAllViews();
        sheet_->UpdateCountsPane();
        lastRelayout_ = std::chrono::steady_clock::now();
    });
}

void CContactSheetDoc::WaitForFirstScan() {
    {
        NestedLoops::Scope nested("the wait for a folder's first scan");
        while (!sheet_->IsFirstScanComplete()) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
    }
    // The last slides are laid out before the caller looks at them.
    if (relayoutQueued_ && !closed_) RelayoutNow();
}

void CContactSheetDoc::ImagesChanged() {
    UpdateAllViews();
    sheet_->ShowFocusInBars();
}

void CContactSheetDoc::ChangeImages(const std::function<void()>& change) {
    const SheetDocument::SelectionChange held(*sheet_, SheetDocument::SelectionChange::kHeld);
    CDocumentBase::ChangeImages(change);
}

void CContactSheetDoc::Undo() {
    const SheetDocument::SelectionChange held(*sheet_, SheetDocument::SelectionChange::kHeld);
    CDocumentBase::Undo();
}

void CContactSheetDoc::Redo() {
    const SheetDocument::SelectionChange held(*sheet_, SheetDocument::SelectionChange::kHeld);
    CDocumentBase::Redo();
}

// A command's dialogs, questions and progress windows are nested loops: the
// selection is held still across them, not locked.
void CContactSheetDoc::BeginCommand() {
    wxBeginBusyCursor();
    sheet_->BeginHold();
}

void CContactSheetDoc::HoldSelection(bool hold) {
    if (hold)
        sheet_->BeginHold();
    else
        sheet_->EndHold();
}

void CContactSheetDoc::EndCommand() {
    sheet_->EndHold();
    wxEndBusyCursor();
}

void CContactSheetDoc::StopSoundAndWait(const std::string&) { sound_->StopAndWaitShowing(DialogParent()); }

bool CContactSheetDoc::HasMainWindow() { return MainFrame() != nullptr; }

bool CContactSheetDoc::IsActiveSheet() {
    // The frame's active tab, not the manager's current view, which is
    // dropped whenever that view is told it is no longer active.
    CMainFrame* frame = MainFrame();
    wxView* view = GetFirstView();
    if (!frame || !view) return false;
    const wxWindow* active = frame->GetActiveChild();
    return !active || active == view->GetFrame();
}

bool CContactSheetDoc::HasSheetView() { return dynamic_cast<CContactSheetView*>(GetFirstView()) != nullptr; }

void CContactSheetDoc::RefreshImageBars(NimbalCore::ImageRendering* rendering) {
    ::RefreshImageBars(MainFrame(), rendering);
}

void CContactSheetDoc::ClearImageBars() { ::RefreshImageBars(MainFrame(), nullptr); }

void CContactSheetDoc::FollowFocusWithCloseUp(NimbalCore::ImageRendering* rendering) {
    NimbalCore::CloseUpViewBase::ShowCloseUpFor(sheet_.get(), rendering);
}

bool CContactSheetDoc::IsInMouseDrag() {
    CContactSheetViewCanvas* canvas = Canvas();
    return canvas && canvas->InMouseDrag();
}

void CContactSheetDoc::ClearStatusPanes() {
    if (CMainFrame* frame = MainFrame()) frame->ClearStatusPanes();
}

void CContactSheetDoc::SetCountsPane(const std::string& text) {
    CMainFrame* frame = MainFrame();
    if (!frame) return;
    const std::vector<int>& indicators = StatusIndicators();
    for (size_t pane = 0; pane < indicators.size(); ++pane)
        if (indicators[pane] == kCountsPane) frame->SetStatusText(wxString::FromUTF8(text), int(pane));
}

void CContactSheetDoc::ShowSheet() {
    if (wxView* view = GetFirstView()) CChildFrame::BringForward(view->GetFrame());
}

void CContactSheetDoc::EnsureSlideVisible(int index) {
    if (CContactSheetViewCanvas* canvas = Canvas()) canvas->EnsureSlideVisible(index);
}

void CContactSheetDoc::UpdateZoomPane() {
    if (CContactSheetViewCanvas* canvas = Canvas()) canvas->UpdateZoomPane();
}

CContactSheetViewCanvas* CContactSheetDoc::Canvas() {
    auto* view = dynamic_cast<CContactSheetView*>(GetFirstView());
    return view ? view->Canvas() : nullptr;
}

void CContactSheetDoc::SoundsChanged(const std::shared_ptr<SheetSlide>& slide) {
    RefreshImageBars(slide ? slide->GetRendering() : nullptr);
}

int CContactSheetDoc::AskSaveFailure(const std::string& message, int& yesToAll) {
    CSaveMsgDlg dialog(DialogParent());
    dialog.message = message;
    dialog.yesToAll = yesToAll;
    const int answer = dialog.DoModal();
    yesToAll = dialog.yesToAll;
    return answer;
}

int CContactSheetDoc::SaveImagesAs(const std::vector<std::shared_ptr<SheetSlide>>& slides, int titleId) {
    const SheetBatchSaver::Entries entries = SheetBatchSaver::TakeEntries(slides, sheet_->DocumentLock());
    int result = sheet_->GetLastSaveResult();
    WxSendImageUI ui;
    SheetBatchSaver::SaveImagesAs(
        ui, entries, LoadTranslatedString(titleId), GetTitle().utf8_string(),
        [this](const std::string& folder) {
            CFileSaveDialog picker(DialogParent(), folder);
            picker.ShowModal();
            return true;
        },
        saveAsType_, result);
    return result;
}

std::unique_ptr<SendImageUI::Progress> CContactSheetDoc::MakeSaveProgress(int slides) {
    WxSendImageUI ui;
    return ui.MakeProgress(IDS_SAVING_FILES, slides);
}

void CContactSheetDoc::OnFileSaveAs(wxCommandEvent&) {
    sheet_->SetLastSaveResult(SaveImagesAs(sheet_->GetSlides(), IDS_SAVE_AS_TITLE));
}

void CContactSheetDoc::OnUpdateFileSaveAs(wxUpdateUIEvent& event) { event.Enable(!sheet_->GetSlides().empty()); }

void CContactSheetDoc::OnSaveSelectedAs(wxCommandEvent&) {
    sheet_->SetLastSaveResult(SaveImagesAs(sheet_->GetSelectionState(), IDS_SAVE_SELECTED_AS_TITLE));
}

void CContactSheetDoc::OnUpdateSaveSelectedAs(wxUpdateUIEvent& event) {
    event.Enable(!sheet_->GetSelectionState().empty());
}

bool CContactSheetDoc::TryBefore(wxEvent& event) {
    if (event.GetEventType() == wxEVT_UPDATE_UI && sheet_) {
        std::unique_lock<SheetLock> look(sheet_->DocumentLock(), std::try_to_lock);
        // Taken as handled: no other handler sets a state of the sheet's.
        if (!look.owns_lock()) return true;
        if (TryHereOnly(event)) return true;
    }
    return CDocumentBase::TryBefore(event);
}
