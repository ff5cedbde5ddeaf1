/*
 * Sizes the status bar's panes from sample texts and refits them whenever the bar is resized.
 * Texts are translated on their way in, and a changed pane is only marked for repainting.
 */
#include "CLumoraStatusBar.h"

#include "LocalizedText.h"
#include "MainFrameLayout.h"

#include <algorithm>
#include <string>
#include <vector>

CLumoraStatusBar::CLumoraStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {
    // A data pane is as wide as the longest text it shows ("000%", ...).
    const std::vector<int>& indicators = StatusIndicators();
    for (const std::vector<std::string>& texts : StatusPaneSamples()) {
        int widest = 0;
        for (const std::string& text : texts)
            widest = std::max(widest, GetTextExtent(wxString::FromUTF8(text)).GetWidth());
        dataWidths_.push_back(widest + 16);
    }
    // Computed as if the room were unlimited; the first size event fits the panes to the real
    // width.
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
    // For five panes in a bar 20 pixels high, chrome is 20 + 20 + 8 = 48.
    std::vector<int> widths = StatusPaneWidths(GetClientSize().x - chrome, dataWidths_);
    // Widths are set again only when they differ, so a resize that changes none costs nothing
    // more.
    if (widths != widths_) {
        widths_ = std::move(widths);
        SetStatusWidths(static_cast<int>(widths_.size()), widths_.data());
    }
    event.Skip();
}

void CLumoraStatusBar::SetStatusText(const wxString& text, int number) {
    wxStatusBar::SetStatusText(wxString::FromUTF8(TranslateString(text.utf8_string())), number);
}

void CLumoraStatusBar::DoUpdateStatusText(int number) {
    wxRect pane;
    if (GetFieldRect(number, pane)) RefreshRect(pane);
}
