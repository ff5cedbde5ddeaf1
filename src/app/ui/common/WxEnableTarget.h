#pragma once
// A wx window as something a dialog disables and enables again; a window
// that is gone is neither. The toolkit drops the keyboard focus of a window
// it disables and does not give it back, so the control that had it gets it
// again when the window is enabled: a user stepping a slider with the arrow
// keys keeps stepping it after each preview. A text field gets its caret
// and selection back as they were (taking the focus selects its whole
// text), so a user typing into it types on.
#include "EnableTarget.h"

// The toolkit's text entry header needs its base definitions first.
#include <wx/defs.h>
#include <wx/textentry.h>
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
            if (window_->IsEnabled()) {
                focus_ = FocusInside();
                if (const wxTextEntry* text = TextOf(focus_)) text->GetSelection(&selectionFrom_, &selectionTo_);
            }
            window_->Enable(false);
            return;
        }
        window_->Enable(true);
        RestoreFocus();
    }

private:
    static wxWindow* TopOf(wxWindow* w) { return w ? wxGetTopLevelParent(w) : nullptr; }
    static wxTextEntry* TextOf(wxWindow* w) { return dynamic_cast<wxTextEntry*>(w); }
    // The focused control when it lies in this window's top-level window.
    wxWindow* FocusInside() const {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && TopOf(focus) == TopOf(window_) ? focus : nullptr;
    }
    // Only when the focus went nowhere, stayed in this window or was left in
    // a window that has gone (a progress window): a window that came up
    // meanwhile and stays (a message) keeps it.
    void RestoreFocus() {
        wxWindow* had = focus_;
        focus_ = nullptr;
        if (!had || !had->IsShownOnScreen() || !had->IsEnabled()) return;
        wxWindow* now = wxWindow::FindFocus();
        if (now == had) return;
        if (now && TopOf(now) != TopOf(window_) && TopOf(now)->IsShown()) return;
        had->SetFocus();
        if (wxTextEntry* text = TextOf(had)) text->SetSelection(selectionFrom_, selectionTo_);
    }

    wxWeakRef<wxWindow> window_;
    wxWeakRef<wxWindow> focus_;
    long selectionFrom_ = 0;
    long selectionTo_ = 0;
};
