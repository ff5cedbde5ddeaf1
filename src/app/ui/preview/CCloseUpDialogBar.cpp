/*
 * Hosts one CCloseUpView in a floating frame. The view's callback and the title bar's close box
 * both end in CloseLater, which hands the window back to the main frame instead of destroying it
 * here. Place works the other way: it turns a rectangle into a window size with room for the
 * tools, then makes the view render for it.
 */
#include "CCloseUpDialogBar.h"

#include "CCloseUpView.h"
#include "CMainFrame.h"
#include "CloseUpGeometry.h"
#include "FrameMenuKeys.h"
#include "NestedLoops.h"

#include <wx/sizer.h>

CCloseUpDialogBar::CCloseUpDialogBar(CMainFrame* frame, NimbalCore::CloseUp* closeUp,
                                     NimbalCore::ImageRendering* rendering)
    : wxMiniFrame(frame, wxID_ANY, "Close-up", wxDefaultPosition, wxSize(256, 256),
                  wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_FLOAT_ON_PARENT),
      frame_(frame) {
    (void)rendering;
    view_ = new CCloseUpView(this, [this] { CloseLater(); });
    auto* fill = new wxBoxSizer(wxVERTICAL);
    fill->Add(view_, 1, wxEXPAND);
    SetSizer(fill);
    SetMinSize(wxSize(CloseUpGeometry::kMinWidth, CloseUpGeometry::kMinHeight));
    view_->AttachToCloseUp(closeUp);
    Bind(wxEVT_CLOSE_WINDOW, &CCloseUpDialogBar::OnClose, this);
    // A window of its own, as the bars are: the frame's menu keys work here
    // too.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Skipped first, so that ordinary keys still go on to the focused control.
        event.Skip();
        PassKeyToFrameMenus(*frame_, event);
    });
}

NimbalCore::CloseUp* CCloseUpDialogBar::GetCloseUp() const { return view_ ? view_->GetCloseUp() : nullptr; }

void CCloseUpDialogBar::GetPreferredViewRect(NimbalCore::NbRect& rect) const {
    if (view_) view_->GetPreferredViewRect(rect);
}

void CCloseUpDialogBar::Place(const NimbalCore::NbRect& rect) {
    NimbalCore::NbRect preferred;
    GetPreferredViewRect(preferred);
    int width = static_cast<int>(rect.Width()), height = static_cast<int>(rect.Height());
    // Room for the tools above the picture.
    CloseUpGeometry::BarSize(width, height, 0, 0, static_cast<int>(preferred.Width()) + 8,
                             static_cast<int>(preferred.Height()) + 32);
    SetSize(rect.left, rect.top, width, height);
    if (view_) {
        // The stored rectangle includes its last column and row: left 100 and width 256 give right
        // 355.
        view_->SetStoredViewRect(NimbalCore::NbRect(rect.left, rect.top, rect.left + width - 1, rect.top + height - 1));
        view_->ApplyZoom();
    }
}

// Without a Skip the default close handler, which would destroy the frame at once, does not run.
void CCloseUpDialogBar::OnClose(wxCloseEvent&) { CloseLater(); }

void CCloseUpDialogBar::CloseLater() {
    // Not while a nested loop runs: the code that runs it may go on with
    // this window's view.
    CallAfter([this] { NestedLoops::WhenNoneRuns(*this, [this] { frame_->OnCloseUpClosed(this); }); });
}
