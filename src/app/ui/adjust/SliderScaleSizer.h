#pragma once
// The scale under an adjustment slider: each label centred under the place
// of the slider's thumb for its value, kept inside the slider's width. Laid
// out under a slider of the same width (a column of the two, or the same
// grid column).
#include <wx/sizer.h>

#include <vector>

class SliderScaleSizer : public wxSizer {
public:
    // fraction: the label's value as a part of the slider's range, 0 at the
    // minimum, 1 at the maximum.
    void AddLabel(wxWindow* label, double fraction);
    void SetFraction(size_t index, double fraction) { fractions_.at(index) = fraction; }

    wxSize CalcMin() override;
    void RepositionChildren(const wxSize& minSize) override;

private:
    std::vector<double> fractions_;
};
