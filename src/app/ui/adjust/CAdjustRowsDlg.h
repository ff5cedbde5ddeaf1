#pragma once
// An adjustment dialog of whole-number rows: each row a slider, an edit
// and a spin showing one value; typed text is filtered keystroke by
// keystroke and checked at every change, and the message line explains a
// number out of range in red.
#include "CAdjustmentDlgBase.h"
#include "RowsPresenter.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class wxSizer;
class wxSlider;
class wxSpinButton;
class wxStaticText;
class wxTextCtrl;

class CAdjustRowsDlg : public CAdjustmentDlgBase {
public:
    CAdjustRowsDlg(RowsPresenter& presenter, wxWindow* parent, const wxString& caption, wxEvtHandler* cursorTarget);

    wxTextCtrl* Edit(size_t row) const { return rows_.at(row).edit; }
    wxSlider* Slider(size_t row) const { return rows_.at(row).slider; }

protected:
    struct RowControls {
        wxSlider* slider = nullptr;
        wxTextCtrl* edit = nullptr;
        wxSpinButton* spin = nullptr;
        bool red = false;
    };
    // Makes one row's controls with these ids and binds them to the row.
    RowControls& AddRow(size_t row, int sliderId, int editId, int spinId);
    // The row's slider with its scale under it: each label (with its value
    // as a part of the range, 0 to 1) under its position.
    wxSizer* SliderWithScale(const RowControls& c, std::initializer_list<std::pair<wxWindow*, double>> labels);
    // The message line (kAdjustMessageLine) under the rows.
    wxStaticText* MakeMessageLine() { return CAdjustmentDlgBase::MakeMessageLine(kMessageWidth); }
    // The slider ranges, ticks and page sizes from the presenter's rows.
    void SetUpRows(int tickFrequency);
    // Each row's ticks of its own.
    void SetRowTicks(size_t row, int tickFrequency);
    void Sync() override;
    void OnPreview(bool ticked) override { presenter_.OnPreviewClicked(ticked); }
    bool OnOK() override {
        presenter_.OnOK();
        return true;
    }
    // Every slider scroll of the row goes through here.
    virtual void Scrolled(size_t row, int code, int thumb) { presenter_.OnScroll(row, code, thumb); }

    RowsPresenter& presenter_;

private:
    static constexpr int kMessageWidth = 360;

    std::vector<RowControls> rows_;
};
