#pragma once
// The document window of every template: a tab of the main frame's notebook,
// so every document window fills the notebook.
#include <wx/aui/aui.h>
#include <wx/docview.h>

using CChildFrameBase = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;

class CChildFrame : public CChildFrameBase {
public:
    CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent, const wxString& title);
    // A new document window in the main frame; null without a main frame.
    static CChildFrame* Make(wxDocument* doc, wxView* view);
    // Brings a document window to the front: a tab is activated (its page
    // of the notebook shown and its view made the active one); any other
    // window is raised.
    static void BringForward(wxWindow* frame);

    // The view fills the tab, but a tab made smaller than the view can be
    // drawn (its scroll bars) clips the view instead of squeezing it.
    bool Layout() override;

#ifdef __WXGTK__
    // A tab is a plain child window: its widget is not a GTK window, so the
    // top-level window's handling of being realized (decorations, icons,
    // resize grip) must not run for it.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): skipping the top-level window's handler is the point
    void GTKHandleRealized() override { wxWindow::GTKHandleRealized(); }
#endif

private:
    // A close asked while a nested loop runs (Window > Close, the tab's
    // close button) waits until none runs: the code that runs the loop may
    // go on with the document and its view.
    void OnCloseWindow(wxCloseEvent& event);
};
