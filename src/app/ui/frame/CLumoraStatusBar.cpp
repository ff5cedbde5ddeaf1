#include "CLumoraStatusBar.h"

#include "LocalizedText.h"
#include "MainFrameLayout.h"
#include "StringResources.h"

#include <vector>

CLumoraStatusBar::CLumoraStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {
    // The data panes are as wide as their sample texts ("000%", ...).
    const std::vector<int>& indicators = StatusIndicators();
    for (size_t i = 1; i < indicators.size(); ++i)
        dataWidths_.push_back(GetTextExtent(wxString::FromUTF8(LoadResourceString(indicators[i]))).GetWidth() + 16);
    widths_ = StatusPaneWidths(0x7fffffff, dataWidths_);
    SetFieldsCount(static_cast<int>(widths_.size()), widths_.data());
    std::vector<int> styles(indicators.size(), wxSB_SUNKEN);
    styles[0] = wxSB_FLAT;
    SetStatusStyles(static_cast<int>(styles.size()), styles.data());
    Bind(wxEVT_SIZE, &CLumoraStatusBar::FitPanes, this);
}

void CLumoraStatusBar::FitPanes(wxSizeEvent& event) {
    // The bar's own edges, the gaps between panes and the size grip.
    const int chrome = GetClientSize().y + 4 * GetFieldsCount() + 8;
    std::vector<int> widths = StatusPaneWidths(GetClientSize().x - chrome, dataWidths_);
    if (widths != widths_) {
        widths_ = std::move(widths);
        SetStatusWidths(static_cast<int>(widths_.size()), widths_.data());
    }
    event.Skip();
}

void CLumoraStatusBar::SetStatusText(const wxString& text, int number) {
    wxStatusBar::SetStatusText(wxString::FromUTF8(TranslateString(text.utf8_string())), number);
}
