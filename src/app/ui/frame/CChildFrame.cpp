#include "CChildFrame.h"

#include "CMainFrame.h"
#include "NestedLoops.h"
#include "ToolkitLeastSize.h"

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent, const wxString& title) {
    // Made here rather than by the base's constructor: a tab made in a shown
    // frame is realized at once, and only a finished object reaches our own
    // realize handling.
    Create(doc, view, parent, wxID_ANY, title);
    // Bound after the base's handler, which closes the view: runs first.
    Bind(wxEVT_CLOSE_WINDOW, &CChildFrame::OnCloseWindow, this);
}

void CChildFrame::OnCloseWindow(wxCloseEvent& event) {
    if (!NestedLoops::HoldClose(*this, event)) event.Skip();
}

CChildFrame* CChildFrame::Make(wxDocument* doc, wxView* view) {
    CMainFrame* main = CMainFrame::Current();
    if (!main) return nullptr;
    auto* frame = new CChildFrame(doc, view, main, doc->GetUserReadableName());
    view->SetFrame(frame);
    return frame;
}

void CChildFrame::BringForward(wxWindow* frame) {
    if (!frame) return;
    if (auto* tab = dynamic_cast<wxAuiMDIChildFrame*>(frame))
        tab->Activate();
    else
        frame->Raise();
}

bool CChildFrame::Layout() {
    FillUnsqueezed(*this);
    return true;
}
