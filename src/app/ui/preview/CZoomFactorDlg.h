#pragma once
// The Scale View dialog: the preview's zoom typed in percent. OK takes only
// a whole number from 10 to 200; anything else is answered with the range
// and the dialog stays.
#include <wx/dialog.h>

class wxTextCtrl;

class CZoomFactorDlg : public wxDialog {
public:
    explicit CZoomFactorDlg(wxWindow* parent);

    void SetPercent(int percent);
    int GetPercent() const { return percent_; }
    wxTextCtrl* GetEdit() const { return edit_; }

private:
    void OnOk(wxCommandEvent& event);

    wxTextCtrl* edit_ = nullptr;
    int percent_ = 75;
};
