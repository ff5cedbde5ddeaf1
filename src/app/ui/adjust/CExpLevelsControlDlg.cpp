/*
 * Builds the dialog's controls and wires them to an ExposureTonePresenter, which holds the state.
 * Slider, level edits, histogram and buttons turn user actions into presenter calls run through
 * Handle, and Sync copies the presenter's texts, flags and message back into the controls.
 * InitControls has to hand the presenter the histogram's size and let it initialize before the
 * slider row reads its range from it.
 */
#include "CExpLevelsControlDlg.h"

#include "CExpHistogramView.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// The histogram's area in 96-dpi units.
const wxSize kHistogramSize(280, 160);
// Passed to MakeMessageLine as the width of the message line.
constexpr int kMessageWidth = 400;
} // namespace

CExpLevelsControlDlg::CExpLevelsControlDlg(ExposureTonePresenter& presenter, wxWindow* parent,
                                           wxEvtHandler* cursorTarget)
    : CAdjustmentDlgBase(parent, "Exposure and Tone", cursorTarget), presenter_(presenter),
      exposure_(this, "Exposure Compensation") {
    UseSystemBeep(presenter_.session);
    // Three columns: name, edit and unit. The sizer fills row by row, so the three Add calls in
    // the loop must stay in this order.
    auto* levels = new wxFlexGridSizer(3, 4, 6);
    const char* names[3] = {"Shadow", "Midtone", "Highlight"};
    for (size_t i = 0; i < 3; ++i) {
        edits_[i] = new wxTextCtrl(this, ExposureTonePresenter::kLevelEdits[i], "0.0", wxDefaultPosition,
                                   wxSize(60, -1), wxTE_RIGHT);
        levels->Add(new wxStaticText(this, wxID_ANY, names[i]), 0, wxALIGN_CENTER_VERTICAL);
        levels->Add(edits_[i], 0, wxALIGN_CENTER_VERTICAL);
        levels->Add(new wxStaticText(this, wxID_ANY, "EV"), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* edit = edits_[i];
        // The index and the edit are captured by value because the handler outlives the loop. The
        // inner closure borrows typed by reference, which relies on Handle running it before it
        // returns.
        edit->Bind(wxEVT_TEXT, [this, i, edit](wxCommandEvent&) {
            const std::string typed = edit->GetValue().utf8_string();
            Handle([&] {
                // A refused text is put back to the presenter's last text for this level, and
                // OnLevelTextChange is skipped, so only accepted input goes on to it.
                if (!presenter_.OnLevelTextUpdate(i, typed)) {
                    TakeBackKeystroke(edit, presenter_.levelTexts[i]);
                    return;
                }
                presenter_.OnLevelTextChange(i);
            });
        });
        edit->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& event) {
            // The native edit needs the focus event too, for example to hide its caret.
            event.Skip();
            // The user leaves the field for another control of the dialog.
            // A preview takes the focus away for a moment (it holds the
            // dialog disabled, its progress window comes and goes) while
            // the user types on: the field is not left then.
            CallAfter([this, i] {
                // By the time this queued call runs, the focus change is complete and FindFocus
                // gives the new owner, or null when no window of the application has the focus.
                // Returning to the same edit does not count as leaving it.
                wxWindow* now = wxWindow::FindFocus();
                if (!IsEnabled() || !now || now == edits_[i] || wxGetTopLevelParent(now) != this) return;
                Handle([&] { presenter_.OnLevelKillFocus(i); });
            });
        });
    }

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(exposure_.sizer, 0, wxEXPAND);
    left->Add(levels, 0, wxTOP, 10);
    left->Add(new wxStaticText(this, wxID_ANY, "Exposure Histogram"), 0, wxTOP, 10);
    // The view takes a plain std::function, so this adapter sends its calls through the same
    // Handle as the other controls.
    histogram_ = new CExpHistogramView(this, presenter_, kHistogramSize,
                                       [this](std::function<void()> call) { Handle([&] { call(); }); });
    left->Add(histogram_, 0, wxTOP, 4);
    left->Add(MakeMessageLine(kMessageWidth), 0, wxEXPAND | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(ButtonColumn(ExposureTonePresenter::kPreview, {{ExposureTonePresenter::kAtCapture, "At Capture"}}), 0,
             wxALL, 10);
    SetSizer(row);

    BindSlider(
        exposure_.slider, [this](int position) { presenter_.OnScroll(position); },
        [this](int) { presenter_.OnSliderReleased(); });
    exposure_.autoExposure->Bind(wxEVT_BUTTON,
                                 [this](wxCommandEvent&) { Handle([this] { presenter_.OnAutoExposure(); }); });
    // Button events travel up to the parent, so the dialog can catch this one by its id without a
    // pointer to the button.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Handle([this] { presenter_.OnAtCapture(); }); },
        ExposureTonePresenter::kAtCapture);
}

void CExpLevelsControlDlg::InitControls() {
    // The client area is in pixels and the presenter gets 96-dpi units: 420 pixels at a scale of
    // 1.5 become 280. The cast drops any fraction.
    const wxSize client = histogram_->GetClientSize();
    presenter_.InitDialog(int(client.x / histogram_->ScaleX()), int(client.y / histogram_->ScaleY()));
    exposure_.Init(presenter_.slider, presenter_.autoEnabled);
}

void CExpLevelsControlDlg::Sync() {
    exposure_.Sync(presenter_.slider);
    for (size_t i = 0; i < 3; ++i) {
        const wxString text = wxString::FromUTF8(presenter_.levelTexts[i]);
        if (edits_[i]->GetValue() != text) {
            // Replacing the text would lose the caret, so it is put back, cut to the new length:
            // caret 4 in "10.0" becomes 3 in "1.0". ChangeValue sends no wxEVT_TEXT, so this does
            // not run the typing handler again; an equal text is left alone.
            const long caret = edits_[i]->GetInsertionPoint();
            edits_[i]->ChangeValue(text);
            edits_[i]->SetInsertionPoint(std::min(caret, edits_[i]->GetLastPosition()));
        }
    }
    ShowMessage(presenter_.message);
    ok_->Enable(presenter_.okEnabled);
    preview_->SetValue(presenter_.session.preview);
    // The view paints its whole area from a buffer, so erasing the background first would only add
    // flicker.
    if (presenter_.repaint) histogram_->Refresh(false);
}
