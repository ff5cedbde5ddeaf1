#include "SliderScaleSizer.h"

#include <algorithm>
#include <cmath>

namespace {
// How far in from each end of the slider window the desktop's slider puts
// the thumb's centre at the range's ends (GTK's default theme: the scale's
// padding and half the thumb).
constexpr int kThumbInset = 27;
} // namespace

void SliderScaleSizer::AddLabel(wxWindow* label, double fraction) {
    wxSizer::Add(label);
    fractions_.push_back(fraction);
}

wxSize SliderScaleSizer::CalcMin() {
    wxSize least(0, 0);
    for (wxSizerItem* item : GetChildren()) {
        const wxSize size = item->CalcMin();
        least.x += size.x;
        least.y = std::max(least.y, size.y);
    }
    return least;
}

void SliderScaleSizer::RepositionChildren(const wxSize&) {
    const wxPoint origin = GetPosition();
    const int width = GetSize().x;
    const int span = std::max(0, width - 2 * kThumbInset);
    size_t index = 0;
    for (wxSizerItem* item : GetChildren()) {
        const wxSize size = item->CalcMin();
        const int centre = kThumbInset + int(std::lround(fractions_.at(index++) * span));
        const int left = std::clamp(centre - size.x / 2, 0, std::max(0, width - size.x));
        item->SetDimension(wxPoint(origin.x + left, origin.y), size);
    }
}
