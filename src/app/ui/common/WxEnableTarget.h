#pragma once
// A wx window as something a dialog disables and enables again; a window
// that is gone is neither. The toolkit drops the keyboard focus of a window
// it disables and does not give it back, so the control that had it gets it
// again when the window is enabled: a user stepping a slider with the arrow
// keys keeps stepping it after each preview.
#include "EnableTarget.h"

#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

class WxEnableTarget : public EnableTarget {
public:
    explicit WxEnableTarget(wxWindow* window = nullptr) : window_(window) {}
    void Set(wxWindow* window) { window_ = window; }
    wxWindow* Window() const { return window_; }
    bool IsEnabled() const override { return window_ && window_->IsEnabled(); }
    void Enable(bool enable) override {
        if (!window_) return;
        if (!enable) {
            if (window_->IsEnabled()) focus_ = FocusInside();
            window_->Enable(false);
            return;
        }
        window_->Enable(true);
        RestoreFocus();
    }

private:
    static wxWindow* TopOf(wxWindow* w) { return w ? wxGetTopLevelParent(w) : nullptr; }
    // The focused control when it lies in this window's top-level window.
    wxWindow* FocusInside() const {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && TopOf(focus) == TopOf(window_) ? focus : nullptr;
    }
    // Only when the focus went nowhere or stayed in this window: a window
    // that came up meanwhile (a message) keeps it.
    void RestoreFocus() {
        wxWindow* had = focus_;
        focus_ = nullptr;
        if (!had || !had->IsShownOnScreen() || !had->IsEnabled()) return;
        wxWindow* now = wxWindow::FindFocus();
        if (now == had) return;
        if (now && TopOf(now) != TopOf(window_)) return;
        had->SetFocus();
    }

    wxWeakRef<wxWindow> window_;
    wxWeakRef<wxWindow> focus_;
};
