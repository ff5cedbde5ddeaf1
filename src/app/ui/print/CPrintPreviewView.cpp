/*
 * Replaces the toolkit's preview control bar with the program's own buttons. Clicks and update
 * events arrive here, the page numbers are copied from the preview into the presenter, the
 * presenter decides what is possible, and the result goes back to the preview as a page, a page
 * count or a zoom. The preview owns the current page, while the presenter holds the zoom step and
 * the one-or-two-page choice. CreateButtons must have run before the button handlers are used, and
 * AttachToCanvas needs the canvas to exist.
 */
#include "CPrintPreviewView.h"

#include "CMappedBitmapButton.h"
#include "PagedPrintPreview.h"
#include "PreviewButtonStrips.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace {

// Left to right.
constexpr int kButtonCommands[] = {kPreviewPrint,   kPreviewNext,   kPreviewPrevious,
                                   kPreviewNumPage, kPreviewZoomIn, kPreviewZoomOut};
// Room around each page when it is fitted into the canvas.
constexpr int kFitMargin = 20;

} // namespace

// Shifts the command numbers to a range of window ids starting at kFirstWxId: kPreviewClose itself
// becomes kFirstWxId, and the command two above it kFirstWxId + 2. The switches below undo the
// same shift.
int CPrintPreviewView::WxId(int command) { return command - kPreviewClose + kFirstWxId; }

// The base class is given no button flags, since CreateButtons makes the buttons.
CPrintPreviewView::CPrintPreviewView(wxPrintPreviewBase* preview, wxWindow* parent)
    : wxPreviewControlBar(preview, 0, parent) {}

void CPrintPreviewView::CreateButtons() {
    // The strips are registered before the loop below loads the button pictures.
    RegisterPreviewButtonStrips();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const int command = kButtonCommands[i];
        auto* button = new CMappedBitmapButton;
        button->SubclassAndLoad(WxId(command), this, PreviewButtonBitmap(command));
        button->SetToolTip(wxString::FromUTF8(PreviewToolTip(command)));
        // buttons_ and kButtonCommands share their index; Button relies on this to find a button
        // by its command.
        buttons_[i] = button;
        row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    }
    row->AddStretchSpacer();
    closeButton_ = new wxButton(this, WxId(kPreviewClose), "&Close");
    closeButton_->SetToolTip(wxString::FromUTF8(PreviewToolTip(kPreviewClose)));
    row->Add(closeButton_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    SetSizer(row);
    TranslateWindowText(this, false);

    Bind(wxEVT_BUTTON, &CPrintPreviewView::OnNumPage, this, WxId(kPreviewNumPage));
    Bind(wxEVT_UPDATE_UI, &CPrintPreviewView::OnUpdateNumPage, this, WxId(kPreviewNumPage));
    for (int command :
         {kPreviewPrint, kPreviewNext, kPreviewPrevious, kPreviewZoomIn, kPreviewZoomOut, kPreviewClose}) {
        Bind(wxEVT_BUTTON, &CPrintPreviewView::OnCommand, this, WxId(command));
        Bind(wxEVT_UPDATE_UI, &CPrintPreviewView::OnUpdateCommand, this, WxId(command));
    }
}

void CPrintPreviewView::AttachToCanvas() {
    wxPreviewCanvas* canvas = GetPrintPreview()->GetCanvas();
    // Without a canvas neither the size handler nor the first zoom is set up, so the call belongs
    // after the canvas is created.
    if (!canvas) return;
    canvas->Bind(wxEVT_SIZE, &CPrintPreviewView::OnCanvasSize, this);
    ApplyZoom();
}

int CPrintPreviewView::GetZoomControl() { return GetPrintPreview()->GetZoom(); }

CMappedBitmapButton* CPrintPreviewView::Button(int command) const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (kButtonCommands[i] == command) return buttons_[i];
    return nullptr;
}

// The preview can change its page without telling the presenter, so the handlers call this before
// they ask the presenter about pages.
void CPrintPreviewView::SyncDocument() {
    wxPrintPreviewBase* preview = GetPrintPreview();
    presenter_.SetDocument(preview->GetMinPage(), preview->GetMaxPage());
    presenter_.SetCurrentPage(preview->GetCurrentPage());
}

void CPrintPreviewView::UpdateButtons() { UpdateWindowUI(wxUPDATE_UI_RECURSE); }

void CPrintPreviewView::ApplyZoom() {
    auto* preview = dynamic_cast<PagedPrintPreview*>(GetPrintPreview());
    if (!preview) return;
    // The page count is set before the zoom, even when there is no canvas yet, because the fit
    // below is worked out for that number of pages.
    preview->SetPagesDisplayed(presenter_.PagesDisplayed());
    wxPreviewCanvas* canvas = preview->GetCanvas();
    if (!canvas) return;
    const wxSize paper = preview->PaperAtFullSize();
    const wxSize client = canvas->GetClientSize();
    const int fit = PrintPreviewPresenter::FitPercent(client.x, client.y, paper.x, paper.y, presenter_.PagesDisplayed(),
                                                      kFitMargin);
    // The fit percentage is only an input: the presenter turns it into the actual zoom for its
    // current step. It is worked out anew on each call, so it follows the canvas size.
    preview->SetZoom(presenter_.ZoomPercent(fit));
}

void CPrintPreviewView::OnNumPage(wxCommandEvent&) {
    presenter_.ToggleNumPages();
    ApplyZoom();
    UpdateButtons();
}

void CPrintPreviewView::OnUpdateNumPage(wxUpdateUIEvent& event) {
    SyncDocument();
    const PrintPreviewPresenter::NumPageUpdate update = presenter_.UpdateNumPageChange();
    // A bitmap of 0 means the button keeps its present picture, which saves reloading it at each
    // update event.
    if (update.bitmap != 0) {
        CMappedBitmapButton* button = Button(kPreviewNumPage);
        button->LoadMappedBitmap(update.bitmap);
        button->Refresh();
    }
    event.Enable(update.enabled);
}

void CPrintPreviewView::OnCommand(wxCommandEvent& event) {
    wxPrintPreviewBase* preview = GetPrintPreview();
    SyncDocument();
    switch (event.GetId() - kFirstWxId + kPreviewClose) {
    case kPreviewPrint: OnPrint(); break;
    case kPreviewNext:
        // Tested again here although the button is greyed by its update handler, because a click
        // can arrive before the next update.
        if (presenter_.CanGoNext()) preview->SetCurrentPage(presenter_.NextPage());
        break;
    case kPreviewPrevious:
        if (presenter_.CanGoPrevious()) preview->SetCurrentPage(presenter_.PreviousPage());
        break;
    case kPreviewZoomIn:
        presenter_.ZoomIn();
        ApplyZoom();
        break;
    case kPreviewZoomOut:
        presenter_.ZoomOut();
        ApplyZoom();
        break;
    // Returns at once, as the window is closing and its buttons need no further update.
    case kPreviewClose: OnWindowClose(event); return;
    default: break;
    }
    UpdateButtons();
}

void CPrintPreviewView::OnUpdateCommand(wxUpdateUIEvent& event) {
    SyncDocument();
    switch (event.GetId() - kFirstWxId + kPreviewClose) {
    case kPreviewNext: event.Enable(presenter_.CanGoNext()); break;
    case kPreviewPrevious: event.Enable(presenter_.CanGoPrevious()); break;
    case kPreviewZoomIn: event.Enable(presenter_.CanZoomIn()); break;
    case kPreviewZoomOut: event.Enable(presenter_.CanZoomOut()); break;
    // A preview may have been made without a second printout for printing; the button is then
    // disabled.
    case kPreviewPrint: event.Enable(GetPrintPreview()->GetPrintoutForPrinting() != nullptr); break;
    default: break;
    }
}

void CPrintPreviewView::OnCanvasSize(wxSizeEvent& event) {
    // Skip lets the canvas handle its own resizing too. The zoom is applied after the event, when
    // the canvas has finished with its new size, and not from inside the size handler.
    event.Skip();
    CallAfter([this] { ApplyZoom(); });
}
