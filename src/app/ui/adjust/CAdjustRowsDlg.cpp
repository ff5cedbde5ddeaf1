/*
 * Ties rows of slider, edit and spin to a presenter that holds the values. A control event goes to
 * the presenter inside Handle, and Sync then writes the resulting state back, so the three
 * controls of a row agree whichever one was used. Before SetUpRows or the first Sync, each row
 * needs its AddRow call, and ButtonColumn must have made OK and the Preview box, because both
 * methods use these controls directly.
 */
#include "CAdjustRowsDlg.h"

#include "SliderScaleSizer.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// The spin never stops by itself: the row holds the value on its range and
// beeps at a bound.
constexpr int kSpinReach = 32000;
} // namespace

// rows_ gets its full size here and does not grow later, so the presenter's rows must be complete
// by now and the references AddRow returns stay valid.
CAdjustRowsDlg::CAdjustRowsDlg(RowsPresenter& presenter, wxWindow* parent, const wxString& caption,
                               wxEvtHandler* cursorTarget)
    : CAdjustmentDlgBase(parent, caption, cursorTarget), presenter_(presenter), rows_(presenter.rows.size()) {
    UseSystemBeep(presenter_.session);
}

CAdjustRowsDlg::RowControls& CAdjustRowsDlg::AddRow(size_t row, int sliderId, int editId, int spinId) {
    RowControls& c = rows_.at(row);
    c.slider =
        new wxSlider(this, sliderId, 0, 0, 1, wxDefaultPosition, wxSize(260, -1), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    c.edit = new wxTextCtrl(this, editId, "0", wxDefaultPosition, wxSize(60, -1));
    c.spin = new wxSpinButton(this, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    c.spin->SetRange(-kSpinReach, kSpinReach);

    // The slider has moved itself: its position is the value whatever the
    // step was.
    BindSlider(
        c.slider, [this, row](int position) { Scrolled(row, 5, position); },
        [this](int) { presenter_.OnSliderReleased(); });
    const auto spun = [this, row](int delta) {
        return [this, row, delta](wxSpinEvent& event) {
            // The veto keeps the spin's own position still, so it serves only as a pair of
            // direction buttons. The step starts from the row's value: at 12, an up click passes
            // 12 and 1.
            event.Veto();
            Handle([&] { presenter_.OnSpin(row, presenter_.rows[row].value, delta); });
        };
    };
    c.spin->Bind(wxEVT_SPIN_UP, spun(1));
    c.spin->Bind(wxEVT_SPIN_DOWN, spun(-1));
    c.edit->Bind(wxEVT_TEXT, [this, row](wxCommandEvent&) {
        wxTextCtrl* edit = rows_[row].edit;
        const std::string typed = edit->GetValue().utf8_string();
        Handle([&] {
            if (!presenter_.OnValueTextUpdate(row, typed)) {
                // The refused text is replaced by the row's text, and the change step is skipped
                // because the value has not changed.
                TakeBackKeystroke(edit, presenter_.rows[row].text);
                return;
            }
            presenter_.OnValueTextChange(row);
        });
    });
    c.edit->Bind(wxEVT_SET_FOCUS, [this, row](wxFocusEvent& event) {
        Handle([&] { presenter_.OnValueTextFocus(row); });
        event.Skip();
    });
    return c;
}

wxSizer* CAdjustRowsDlg::SliderWithScale(const RowControls& c,
                                         std::initializer_list<std::pair<wxWindow*, double>> labels) {
    auto* scale = new SliderScaleSizer;
    for (const auto& [label, fraction] : labels) scale->AddLabel(label, fraction);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(c.slider, 0, wxEXPAND);
    column->Add(scale, 0, wxEXPAND);
    return column;
}

// Comes before the first Sync: the sliders are made with the range 0 to 1, so a value of 50 could
// not be shown yet. Tick and page steps of 0 are raised to 1.
void CAdjustRowsDlg::SetUpRows(int tickFrequency) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const IntegerRow& row = presenter_.rows[i];
        rows_[i].slider->SetRange(row.minimum, row.maximum);
        rows_[i].slider->SetTickFreq(std::max(1, tickFrequency));
        rows_[i].slider->SetLineSize(row.lineSize);
        rows_[i].slider->SetPageSize(std::max(1, row.pageSize));
    }
    preview_->SetValue(presenter_.session.preview);
}

void CAdjustRowsDlg::SetRowTicks(size_t row, int tickFrequency) {
    rows_.at(row).slider->SetTickFreq(std::max(1, tickFrequency));
}

// Writes a control only where it differs from the presenter, which avoids flicker and leaves the
// caret alone while the user types.
void CAdjustRowsDlg::Sync() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const IntegerRow& row = presenter_.rows[i];
        RowControls& c = rows_[i];
        const bool enabled = presenter_.rowEnabled[i];
        for (wxWindow* control :
             {static_cast<wxWindow*>(c.slider), static_cast<wxWindow*>(c.edit), static_cast<wxWindow*>(c.spin)})
            if (control->IsEnabled() != enabled) control->Enable(enabled);
        if (c.slider->GetValue() != row.value) c.slider->SetValue(row.value);
        // ChangeValue sends no text event; SetValue would call the edit's handler again from
        // within Sync.
        if (c.edit->GetValue().utf8_string() != row.text) c.edit->ChangeValue(wxString::FromUTF8(row.text));
        if (c.red != row.invalid) {
            c.red = row.invalid;
            c.edit->SetForegroundColour(row.invalid ? kInvalidRed : wxNullColour);
            c.edit->Refresh();
        }
    }
    ShowMessage(presenter_.message);
    ok_->Enable(presenter_.okEnabled);
    // A request for one selection, cleared once served. If it stayed set, the next Sync would
    // select the text again and the following keystroke would replace it.
    if (presenter_.selectRow >= 0) {
        wxTextCtrl* edit = rows_.at(size_t(presenter_.selectRow)).edit;
        edit->SelectAll();
        edit->ShowPosition(edit->GetLastPosition());
        presenter_.selectRow = -1;
    }
    preview_->SetValue(presenter_.session.preview);
}
