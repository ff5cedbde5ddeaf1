#include "CBarDockManager.h"

#include <wx/aui/floatpane.h>
#include <wx/window.h>

namespace {

class BarFloatingFrame : public wxAuiFloatingFrame {
public:
    BarFloatingFrame(wxWindow* parent, wxAuiManager* manager, const wxAuiPaneInfo& pane)
        : wxAuiFloatingFrame(parent, manager, pane) {
#ifdef __WXGTK__
        m_deferShow = false;
#endif
        Bind(wxEVT_SHOW, &BarFloatingFrame::OnShown, this);
    }

    // A bar shows only over a shown main window (the main window's own show
    // brings it). A show and a hide in a row, before the window manager
    // mapped the window, would otherwise leave the toolkit counting the
    // window shown when its late map arrives while it is off the screen.
    bool Show(bool show) override {
        wanted_ = show;
        if (show && GetParent() && !GetParent()->IsShown()) return false;
        return wxAuiFloatingFrame::Show(show);
    }

private:
    void OnShown(wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !wanted_)
            CallAfter([this] {
                if (!wanted_) wxAuiFloatingFrame::Show(false);
            });
    }

    bool wanted_ = false;
};

} // namespace

wxAuiFloatingFrame* CBarDockManager::CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane) {
    return new BarFloatingFrame(parent, this, pane);
}

bool CBarDockManager::SetDockedExtent(wxAuiPaneInfo& pane, int windowExtent) {
    if (!pane.IsOk() || !pane.IsDocked() || !pane.window) return false;
    const bool horizontal = pane.dock_direction == wxAUI_DOCK_TOP || pane.dock_direction == wxAUI_DOCK_BOTTOM;
    const wxSize now = pane.window->GetSize();
    // The dock is larger than its pane's window by the pane's border and
    // caption; that part stays as it is.
    const int change = windowExtent - (horizontal ? now.y : now.x);
    for (size_t i = 0; i < m_docks.size(); ++i) {
        wxAuiDockInfo& dock = m_docks[i];
        if (dock.dock_direction != pane.dock_direction || dock.dock_layer != pane.dock_layer ||
            dock.dock_row != pane.dock_row)
            continue;
        dock.size += change;
        if (horizontal)
            pane.best_size.y = windowExtent;
        else
            pane.best_size.x = windowExtent;
        return true;
    }
    return false;
}
