/*
 * Joins a contact sheet document to the scrolled canvas that shows it. Menu commands arrive at
 * handlers bound in the constructor, which pass the work to the canvas, to the main frame's shared
 * state or to a printout. OnCreate makes the frame and the canvas; until then, and again after
 * ReleaseCanvas, the canvas pointer is null, so the handlers test it first. Document updates lead
 * to a new layout of the slides, and closing detaches the canvas before its frame is destroyed.
 */
#include "CContactSheetView.h"

#include "AdjustCursorEvent.h"
#include "AdjustmentSession.h"
#include "CChildFrame.h"
#include "CContactSheetDoc.h"
#include "CContactSheetPrintout.h"
#include "CContactSheetViewCanvas.h"
#include "CMainFrame.h"
#include "CSlideMountView.h"
#include "SheetDragSource.h"
#include "SheetDropTarget.h"
#include "SheetLayout.h"
#include "WxCommandId.h"

#include "PrintPreviewFrame.h"
#include "PrintSetup.h"
#include "MenuCommandIds.h"

#include <wx/app.h>
#include <wx/print.h>
#include <wx/sizer.h>

#include <mutex>

wxIMPLEMENT_DYNAMIC_CLASS(CContactSheetView, wxView);

namespace {

enum PrintCommand : int {
    kPrint = ID_FILE_PRINT,
    kPrintDirect = ID_FILE_PRINT_DIRECT,
    kPrintPreview = ID_FILE_PRINT_PREVIEW
};

// Each tool listed here gets both its command handler and its menu state handler from the loop in
// the constructor.
constexpr int kTools[] = {MainFrameState::kToolClickBalance, MainFrameState::kToolSelect, MainFrameState::kToolCrop,
                          MainFrameState::kToolScrollingHand, MainFrameState::kToolCloseUp};

// Takes a program command number, so callers turn the event's id back with FromWxId first. A
// number that is neither the 50 nor the 200 command gives the 100 zoom.
int ZoomOfCommand(int command) {
    return command == CContactSheetViewCanvas::kZoom50    ? SheetLayout::kZoom50
           : command == CContactSheetViewCanvas::kZoom200 ? SheetLayout::kZoom200
                                                          : SheetLayout::kZoom100;
}

} // namespace

CContactSheetView::CContactSheetView() {
    for (int command :
         {CContactSheetViewCanvas::kZoom50, CContactSheetViewCanvas::kZoom100, CContactSheetViewCanvas::kZoom200}) {
        Bind(wxEVT_MENU, &CContactSheetView::OnZoom, this, ToWxId(command));
        Bind(wxEVT_UPDATE_UI, &CContactSheetView::OnUpdateZoom, this, ToWxId(command));
    }
    Bind(wxEVT_MENU, &CContactSheetView::OnToggleStrip, this, ToWxId(CContactSheetViewCanvas::kToggleStrip));
    Bind(wxEVT_UPDATE_UI, &CContactSheetView::OnUpdateToggleStrip, this, ToWxId(CContactSheetViewCanvas::kToggleStrip));
    Bind(wxEVT_MENU, &CContactSheetView::OnPrintCommand, this, ToWxId(kPrint));
    Bind(wxEVT_MENU, &CContactSheetView::OnPrintCommand, this, ToWxId(kPrintDirect));
    Bind(wxEVT_MENU, &CContactSheetView::OnPrintPreview, this, ToWxId(kPrintPreview));
    for (int command : {kPrint, kPrintDirect, kPrintPreview})
        Bind(wxEVT_UPDATE_UI, &CContactSheetView::OnUpdatePrint, this, ToWxId(command));
    for (int tool : kTools) {
        Bind(wxEVT_MENU, &CContactSheetView::OnTool, this, ToWxId(tool));
        Bind(wxEVT_UPDATE_UI, &CContactSheetView::OnUpdateTool, this, ToWxId(tool));
    }
    Bind(EVT_LM_CURSOR_POS, &CContactSheetView::OnCursorPos, this);
}

CContactSheetView::~CContactSheetView() { ReleaseCanvas(); }

// The canvas belongs to its frame and is only detached here, not deleted. ViewGone still reaches
// the document through this view, so it has to run while the view has its document. A second call,
// as when the destructor follows OnClose, does nothing.
void CContactSheetView::ReleaseCanvas() {
    if (!canvas_) return;
    canvas_->ViewGone();
    canvas_ = nullptr;
}

bool CContactSheetView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) return false;
    CChildFrame* frame = CChildFrame::Make(doc, this);
    if (!frame) return false;
    canvas_ = new CContactSheetViewCanvas(frame, *this);
    auto* fill = new wxBoxSizer(wxVERTICAL);
    fill->Add(canvas_, 1, wxEXPAND);
    frame->SetSizer(fill);
    if (auto* sheetDoc = dynamic_cast<CContactSheetDoc*>(doc)) {
        // Slides and files dropped on the sheet, and the selection dragged out.
        SheetDropTarget::Attach(canvas_, sheetDoc->SheetPtr());
        // The handler is stored in the canvas, so it holds the sheet weakly and does not keep it
        // alive. The lock then holds the sheet for as long as the drag runs its own loop.
        std::weak_ptr<SheetDocument> sheet = sheetDoc->SheetPtr();
        canvas_->SetSelectionDragHandler([canvas = canvas_, sheet](int) {
            if (const std::shared_ptr<SheetDocument> held = sheet.lock()) SheetDragSource::Start(canvas, held);
        });
    }
    frame->Show();
    // The view was activated before its window existed.
    canvas_->UpdateZoomPane();
    return true;
}

// Sender and hint are ignored: any update lays out the whole list again, and slides still on the
// sheet keep their drawings.
void CContactSheetView::OnUpdate(wxView*, wxObject*) {
    if (canvas_) canvas_->LayoutSlides();
}

// An activation that comes before OnCreate has made the canvas goes no further than the base
// class.
void CContactSheetView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
    wxView::OnActivateView(activate, activeView, deactiveView);
    auto* doc = dynamic_cast<CContactSheetDoc*>(GetDocument());
    if (!activate || !doc || !canvas_) return;
    doc->Sheet().ViewActivated();
}

// A refusal from the base class leaves window and canvas untouched. Otherwise the canvas must let
// go of the view before Destroy, since the window may live on until idle time. With deleteWindow
// false the canvas stays attached until the destructor.
bool CContactSheetView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    if (deleteWindow && GetFrame()) {
        ReleaseCanvas();
        GetFrame()->Destroy();
        SetFrame(nullptr);
    }
    return true;
}

// After the base class, the key goes to the slide the crop tool is over. That target is null when
// there is none, or when a layout has dropped its slide. The three handlers below work the same
// way.
void CContactSheetView::OnCtrlDown() {
    CKeyPollView::OnCtrlDown();
    if (canvas_ && canvas_->CropTarget()) canvas_->CropTarget()->Input().CtrlDown();
}

void CContactSheetView::OnCtrlUp() {
    CKeyPollView::OnCtrlUp();
    if (canvas_ && canvas_->CropTarget()) canvas_->CropTarget()->Input().CtrlUp();
}

void CContactSheetView::OnShiftDown() {
    CKeyPollView::OnShiftDown();
    if (canvas_ && canvas_->CropTarget()) canvas_->CropTarget()->Input().ShiftDown();
}

void CContactSheetView::OnShiftUp() {
    CKeyPollView::OnShiftUp();
    if (canvas_ && canvas_->CropTarget()) canvas_->CropTarget()->Input().ShiftUp();
}

// The canvas also records a changed zoom in the main frame's state, from which the next new sheet
// takes its starting size.
void CContactSheetView::OnZoom(wxCommandEvent& event) {
    if (canvas_) canvas_->SetZoom(ZoomOfCommand(FromWxId(event.GetId())));
}

void CContactSheetView::OnUpdateZoom(wxUpdateUIEvent& event) {
    event.Enable(canvas_ != nullptr);
    event.Check(canvas_ && canvas_->GetSheetLayout().GetZoom() == ZoomOfCommand(FromWxId(event.GetId())));
}

void CContactSheetView::OnToggleStrip(wxCommandEvent&) {
    if (canvas_) canvas_->ToggleStrip();
}

// The check mark means the strip is shown, the reverse of the layout's hidden flag.
void CContactSheetView::OnUpdateToggleStrip(wxUpdateUIEvent& event) {
    event.Enable(canvas_ != nullptr);
    event.Check(canvas_ && !canvas_->GetSheetLayout().IsStripHidden());
}

// The tool is kept in the main frame's state, not in this view; the canvas reads it from there at
// each mouse event. The image bars are then refreshed for the focused slide, or with null when no
// slide has the focus.
void CContactSheetView::OnTool(wxCommandEvent& event) {
    CMainFrame* frame = canvas_ ? canvas_->MainFrame() : nullptr;
    auto* doc = dynamic_cast<CContactSheetDoc*>(GetDocument());
    if (!frame || !doc) return;
    frame->State().currentTool = FromWxId(event.GetId());
    SheetDocument::SlidePtr focused = doc->Sheet().GetFocusedSlide();
    doc->RefreshImageBars(focused ? focused->GetRendering() : nullptr);
}

// ShowCursorInfo takes screen coordinates and finds the slide itself. When the event yields no
// point, the empty status clears both panes and also makes a colour read still under way out of
// date, so its late answer is not shown.
void CContactSheetView::OnCursorPos(wxCommandEvent& event) {
    if (!canvas_ || !GetDocument()) return;
    IntPoint screen;
    if (AdjustmentSession::CursorPoint(event.GetExtraLong(), screen))
        canvas_->ShowCursorInfo({screen.x, screen.y});
    else
        canvas_->ShowStatus("", "");
}

void CContactSheetView::OnUpdateTool(wxUpdateUIEvent& event) {
    CMainFrame* frame = canvas_ ? canvas_->MainFrame() : nullptr;
    event.Enable(frame != nullptr);
    event.Check(frame && frame->State().NormalizedTool() == FromWxId(event.GetId()));
}

void CContactSheetView::OnUpdatePrint(wxUpdateUIEvent& event) { event.Enable(canvas_ && !canvas_->Slides().empty()); }

void CContactSheetView::OnPrintCommand(wxCommandEvent& event) {
    if (!canvas_ || canvas_->Slides().empty()) return;
    CContactSheetPrintout printout(*canvas_);
    // The direct command prints without asking; the dialogs stand over the
    // main window. The whole print, the toolkit's dialog and its pages, is
    // a modal loop, which counts as a nested loop: a close of the sheet
    // asked meanwhile waits until the print has ended, so the canvas the
    // printout draws from stays.
    RunPrint(wxGetTopLevelParent(canvas_), printout, FromWxId(event.GetId()) != kPrintDirect);
}

bool CContactSheetView::PrintWithoutDialog(const std::string& printerName) {
    if (!canvas_) return false;
    // The slides of everything the document holds now, whether or not the
    // window has laid them out yet.
    canvas_->LayoutSlides();
    // Tested only after the layout, which is what fills the canvas's slides from the document.
    if (canvas_->Slides().empty()) return false;
    CContactSheetPrintout printout(*canvas_);
    return ::PrintWithoutDialog(canvas_, printout, printerName);
}

// Two printouts are made because each keeps its own rows, columns and page count. They refer to
// the canvas weakly, so a page asked for after the canvas has gone is refused rather than drawn.
void CContactSheetView::OnPrintPreview(wxCommandEvent&) {
    if (!canvas_ || canvas_->Slides().empty()) return;
    RunPrintPreview(wxTheApp->GetTopWindow(), new CContactSheetPrintout(*canvas_), new CContactSheetPrintout(*canvas_),
                    GetDocument() ? GetDocument()->GetUserReadableName() : wxString());
}
