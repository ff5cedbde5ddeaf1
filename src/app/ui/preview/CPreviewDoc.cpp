/*
 * Ties one open image to its preview window, the main frame's bars and status panes, and the
 * saving and sound helpers. Opening fills the document and then updates the views; later parameter
 * changes go through ApplyProcessParams, which marks the document modified before anything is
 * redrawn. The main frame and the preview view are looked up anew at each use and tested for null,
 * because the document can exist without either. Closing the document on its own behalf and
 * refreshing the bars after a sound change are put off with CallAfter, so they run from the event
 * loop and not inside the notice that asked for them.
 */
#include "CPreviewDoc.h"

#include "CChildFrame.h"
#include "CLMPreviewView.h"
#include "CMainFrame.h"
#include "CSendImageHandler.h"
#include "ClickBalanceCommand.h"
#include "ImageBarsRefresh.h"
#include "CLumoraApp.h"
#include "CopyPictureCommand.h"
#include "FilePathSpec.h"
#include "Image.h"
#include "ImageRendering.h"
#include "NestedLoops.h"
#include "PreviewParamsApply.h"
#include "SendToMenuItem.h"
#include "WxCommandId.h"
#include "WxSendImageUI.h"
#include "WxWhiteBalanceSaveDialog.h"
#include "YlmErrp.h"

#include <wx/aui/aui.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

wxIMPLEMENT_DYNAMIC_CLASS(CPreviewDoc, wxDocument);

CPreviewDoc::CPreviewDoc() {
    SetPicture(&picture_);
    Bind(wxEVT_MENU, &CPreviewDoc::OnSendToEditor, this, ToWxId(kSendToCommand));
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(SendToEnabled(false)); }, ToWxId(kSendToCommand));
    Bind(wxEVT_MENU, &CPreviewDoc::OnSaveBalanceFile, this, ToWxId(WhiteBalanceFileCommand::kCommand));
    // The parent window is asked for through a callback when a dialog needs it: the document has
    // no view yet while it is being constructed.
    saving_ = std::make_unique<WxPreviewSaving>(*this, [this] { return DialogParent(); });
    sound_ = std::make_unique<CDocumentSound>(
        *this, [this] { return ImageSounds(); },
        [this] {
            // -1 means there is no image at all; an image without sounds gives 0.
            const SoundPlayer::Sounds sounds = ImageSounds();
            return sounds.image ? int(sounds.files.size()) : -1;
        },
        CDocumentSound::DoneRule::kAlwaysPlayable);
}

bool CPreviewDoc::OnCloseDocument() {
    // Listening ends before the wait for the sound, so that the document takes no notices from the
    // image while it is closing.
    StopListening();
    sound_->StopAndWaitShowing(DialogParent());
    // This runs before the base class closes the document. It calls the global function with a
    // null rendering and so does not go through the active-window test of RefreshBars.
    if (picture_.HasBits())
        if (CMainFrame* frame = CMainFrame::Current()) {
            ::RefreshImageBars(frame, nullptr);
            frame->ClearStatusPanes();
        }
    return CDocumentBase::OnCloseDocument();
}

CLMPreviewView* CPreviewDoc::GetPreviewView() { return dynamic_cast<CLMPreviewView*>(GetFirstView()); }

bool CPreviewDoc::HasMainWindow() { return CMainFrame::Current() != nullptr; }

void CPreviewDoc::ClearStatusPanes() {
    if (CMainFrame* frame = CMainFrame::Current()) frame->ClearStatusPanes();
}

void CPreviewDoc::RefreshBars(NimbalCore::ImageRendering* rendering) {
    // Only the active window's image shows in the bars.
    CMainFrame* frame = CMainFrame::Current();
    if (!frame) return;
    CLMPreviewView* view = GetPreviewView();
    // Only a different active window holds the refresh back. With no view or no active child the
    // bars are refreshed all the same.
    if (view && frame->GetActiveChild() && frame->GetActiveChild() != view->GetFrame()) return;
    ::RefreshImageBars(frame, rendering);
}

// The view's own quality comes first, then the main frame's setting, and 1 when there is neither.
int CPreviewDoc::ViewQuality() {
    if (CLMPreviewView* view = GetPreviewView()) return view->GetViewQuality();
    const CMainFrame* frame = CMainFrame::Current();
    return frame ? frame->State().quality : 1;
}

void CPreviewDoc::SetMainQuality(int quality) {
    if (CMainFrame* frame = CMainFrame::Current()) frame->State().SetQuality(quality);
}

void CPreviewDoc::CropChanged(bool wholeImage) {
    if (CLMPreviewView* view = GetPreviewView()) view->CropChangedOutside(wholeImage);
}

void CPreviewDoc::CloseWithoutAsking() {
    // Not while the image is telling its listeners: the document goes after.
    // Nor inside a nested loop (the render's message box or progress
    // window): the code that runs it goes on with this document.
    CallAfter([this] {
        NestedLoops::WhenNoneRuns(*this, [this] {
            // The modified mark has to go first: the document manager closes the document, with
            // its question about saving, before it looks at the force argument, so force alone
            // would not keep the question away.
            Modify(false);
            if (wxDocManager* manager = GetDocumentManager()) manager->CloseDocument(this, true);
        });
    });
}

void CPreviewDoc::SoundsOfImageChanged() {
    // The rendering is looked up when the call runs, not when it is queued, so one replaced in
    // between is not used. A call still pending when the document is deleted is dropped with it.
    CallAfter([this] { RefreshBars(GetCurrentRendering()); });
}

void CPreviewDoc::OpenCloseUpBar(NimbalCore::ImageRendering* rendering) {
    if (CMainFrame* frame = CMainFrame::Current()) frame->OpenCloseUpBar(rendering);
}

void CPreviewDoc::ApplyClickBalance(int x, int y) { ClickBalanceCommand::RunAtPoint(*this, x, y); }

void CPreviewDoc::OnSaveBalanceFile(wxCommandEvent&) {
    NimbalCore::ImageRendering* rendering = GetCurrentRendering();
    // GetImage gives a pointer to the image reference, so both the rendering and the reference
    // behind it are tested.
    if (!rendering || !*rendering->GetImage()) return;
    const NimbalCore::ImageRef image = *rendering->GetImage();
    WxWhiteBalanceSaveDialog dialog(DialogParent());
    WhiteBalanceFileCommand::Run(image.Get(), GetFilename().utf8_string(), false, dialog);
}

// Without a rendering or an image the result is empty, and its null image is what the count
// callback in the constructor tests for. Otherwise the image reference travels along with the list
// of its sounds.
SoundPlayer::Sounds CPreviewDoc::ImageSounds() {
    NimbalCore::ImageRendering* rendering = GetCurrentRendering();
    if (!rendering || !*rendering->GetImage()) return {};
    NimbalCore::ImageRef image = *rendering->GetImage();
    return {image, *image->GetSounds()};
}

// The explicit reset matters: members are destroyed in reverse order of declaration, so sound_
// would otherwise outlive picture_ and saving_.
CPreviewDoc::~CPreviewDoc() {
    // The player reads the image: it ends before the image goes.
    sound_.reset();
    // A document can be deleted without passing through OnCloseDocument, for example after a
    // failed open, so listening is ended here too.
    StopListening();
}

bool CPreviewDoc::ApplyProcessParams(const NimbalCore::ImageProcessParam& params,
                                     NimbalCore::ImageRendering* rendering) {
    bool changed = false;
    // The old parameters must be copied before Apply, which may change the rendering;
    // ShowChangedParams needs them for comparison.
    const NimbalCore::ImageProcessParam before = rendering ? rendering->GetProcessParam() : params;
    const bool applied = PreviewParamsApply::Apply(params, rendering, &changed);
    // The two results are separate: changed decides about the modified mark and the redraw, while
    // the caller gets applied.
    if (changed) {
        Modify(true);
        // The image's notice found the rendering changed already.
        if (rendering == GetCurrentRendering())
            ShowChangedParams(before);
        else
            UpdateAllViews();
    }
    return applied;
}

bool CPreviewDoc::CopyPicture() {
    auto* view = dynamic_cast<CLMPreviewView*>(GetFirstView());
    CMainFrame* frame = TheMainFrame();
    if (!view) return false;
    wxBusyCursor wait;
    // The window's picture is rendered at the level the quality chooses.
    return CopyPictureCommand::RunForPreview(GetCurrentRendering(), view->GetPicture(),
                                             ChooseRenderScale(frame ? frame->State().quality : 1));
}

void CPreviewDoc::OnSendToEditor(wxCommandEvent&) {
    WxSendImageUI ui;
    CSendImageHandler handler(ui);
    handler.SendImage(GetCurrentRendering());
}

bool CPreviewDoc::OnOpenDocument(const wxString& path) {
    if (!OpenImage(path.utf8_string())) return false;
    // The modified state that OpenImage leaves is read here and put back after the name and title
    // are set, so a document may count as modified right after opening.
    const bool modified = IsModified();
    SetFilename(path, true);
    SetTitle(wxFileName(path).GetFullName());
    Modify(modified);
    UpdateAllViews();
    return true;
}

NimbalCore::ImageRendering* CPreviewDoc::GetCurrentRendering() { return GetRenderingOrNull(); }

std::vector<NimbalCore::ImageRendering*> CPreviewDoc::GetSelectedRenderings() {
    NimbalCore::ImageRendering* rendering = GetCurrentRendering();
    if (!rendering) return {};
    return {rendering};
}

void CPreviewDoc::Renamed(const std::string& newPath) {
    const wxString path = wxString::FromUTF8(newPath);
    // The title first: the views label their windows from it.
    SetTitle(wxFileName(path).GetFullName());
    SetFilename(path, true);
}

// The path is not looked at, since this document shows a single image.
void CPreviewDoc::ActivateImage(const NimbalCore::FilePathSpec&) {
    CLMPreviewView* view = GetPreviewView();
    if (!view || !view->GetFrame()) return;
    // A document window is a tab: its tab comes to the front.
    CChildFrame::BringForward(view->GetFrame());
}
