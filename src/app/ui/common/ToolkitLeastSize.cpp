#include "ToolkitLeastSize.h"

#include <wx/sizer.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

#ifdef __WXGTK__
// The widget's own least, asked of its class: the toolkit's answer through
// the widget would include the size request the window was last given.
wxSize WidgetLeast(GtkWidget* widget) {
    GtkWidgetClass* kind = GTK_WIDGET_GET_CLASS(widget);
    int width = 0;
    int height = 0;
    int natural = 0;
    kind->get_preferred_width(widget, &width, &natural);
    kind->get_preferred_height(widget, &height, &natural);
    return {width, height};
}

// The shown scroll bars' least sizes, side by side: a scrolled window's own
// least follows what it scrolls, which it shows at any size.
wxSize ScrollBarsLeast(GtkScrolledWindow* scrolled) {
    wxSize least(0, 0);
    if (GtkWidget* across = gtk_scrolled_window_get_hscrollbar(scrolled); across && gtk_widget_get_visible(across))
        least = WidgetLeast(across);
    if (GtkWidget* down = gtk_scrolled_window_get_vscrollbar(scrolled); down && gtk_widget_get_visible(down))
        least += WidgetLeast(down);
    return least;
}
#endif

// A window of the sizer, the spacer that stands for it in the copy and the
// least width it is drawn at (none for a control that asks for no width, a
// label with no text, which loses nothing at any width).
struct StandIn {
    wxWindow* window;
    wxSizerItem* spacer;
    int leastWidth;
};

bool Laid(const wxWindow& child) { return !child.IsTopLevel() && child.IsShown(); }

// The copy's own sizer of the same kind, for the kinds the bars are made
// of; null for any other (a sizer of our own, a box around its items).
std::unique_ptr<wxSizer> EmptyLike(wxSizer& source) {
    if (typeid(source) == typeid(wxBoxSizer))
        return std::make_unique<wxBoxSizer>(static_cast<wxBoxSizer&>(source).GetOrientation());
    if (typeid(source) == typeid(wxFlexGridSizer)) {
        auto& grid = static_cast<wxFlexGridSizer&>(source);
        auto copy = std::make_unique<wxFlexGridSizer>(grid.GetRows(), grid.GetCols(), grid.GetVGap(), grid.GetHGap());
        copy->SetFlexibleDirection(grid.GetFlexibleDirection());
        copy->SetNonFlexibleGrowMode(grid.GetNonFlexibleGrowMode());
        // Our grids grow their growable rows and columns alike.
        for (int row = 0; row < grid.GetEffectiveRowsCount(); ++row)
            if (grid.IsRowGrowable(row)) copy->AddGrowableRow(row);
        for (int col = 0; col < grid.GetEffectiveColsCount(); ++col)
            if (grid.IsColGrowable(col)) copy->AddGrowableCol(col);
        return copy;
    }
    return nullptr;
}

std::unique_ptr<wxSizer> CopyShape(wxSizer& source, std::vector<StandIn>& standIns) {
    std::unique_ptr<wxSizer> copy = EmptyLike(source);
    if (!copy) return nullptr;
    for (wxSizerItem* item : source.GetChildren()) {
        wxSizerItem* added = nullptr;
        if (wxWindow* window = item->GetWindow()) {
            const wxSize least = window->GetEffectiveMinSize();
            added = copy->Add(least.x, least.y, item->GetProportion(), item->GetFlag(), item->GetBorder());
            const bool asksForWidth = window->GetBestSize().x > 0;
            standIns.push_back({window, added, Laid(*window) && asksForWidth ? ToolkitLeastSize(*window).x : 0});
        } else if (wxSizer* inner = item->GetSizer()) {
            std::unique_ptr<wxSizer> innerCopy = CopyShape(*inner, standIns);
            if (!innerCopy) return nullptr;
            added = copy->Add(innerCopy.release(), item->GetProportion(), item->GetFlag(), item->GetBorder());
        } else {
            const wxSize space = item->GetSpacer();
            added = copy->Add(space.x, space.y, item->GetProportion(), item->GetFlag(), item->GetBorder());
        }
        added->SetRatio(item->GetRatio());
        added->Show(item->IsShown());
    }
    // The original's least, which takes in any least it was given itself.
    copy->SetMinSize(source.GetMinSize());
    return copy;
}

// Whether the copy, laid out at this size, gives a window less width than
// it is drawn at; the height is the sizer's least, the natural one.
bool Squeezes(wxSizer& copy, const std::vector<StandIn>& standIns, wxSize size) {
    copy.SetDimension(wxPoint(0, 0), size);
    return std::any_of(standIns.begin(), standIns.end(), [](const StandIn& standIn) {
        return standIn.spacer->GetRect().GetWidth() < standIn.leastWidth;
    });
}

} // namespace

wxSize ToolkitLeastSize(wxWindow& window) {
#ifdef __WXGTK__
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    if (!widget || !GTK_IS_WIDGET(widget)) return {0, 0};
    if (GTK_IS_SCROLLED_WINDOW(widget)) return ScrollBarsLeast(GTK_SCROLLED_WINDOW(widget));
    return WidgetLeast(widget);
#else
    (void)window;
    return {0, 0};
#endif
}

void LayOutUnsqueezed(wxWindow& parent, wxSizer& sizer) {
    const wxSize room = parent.GetClientSize();
    const wxSize least = sizer.GetMinSize();
    const int height = std::max(room.y, least.y);
    int width = room.x;
    if (width < least.x) {
        std::vector<StandIn> standIns;
        const std::unique_ptr<wxSizer> copy = CopyShape(sizer, standIns);
        if (!copy) {
            width = least.x;
        } else if (Squeezes(*copy, standIns, wxSize(width, height))) {
            // At the sizer's least width every window has its natural size;
            // the narrowest width that squeezes none lies between.
            int squeezed = width;
            width = least.x;
            while (width - squeezed > 1) {
                const int middle = squeezed + (width - squeezed) / 2;
                (Squeezes(*copy, standIns, wxSize(middle, height)) ? squeezed : width) = middle;
            }
        }
    }
    sizer.SetDimension(wxPoint(0, 0), wxSize(width, height));
}

void FillUnsqueezed(wxWindow& parent) {
    const wxSize room = parent.GetClientSize();
    for (wxWindow* child : parent.GetChildren()) {
        if (!Laid(*child)) continue;
        const wxSize least = ToolkitLeastSize(*child);
        child->SetSize(0, 0, std::max(room.x, least.x), std::max(room.y, least.y));
    }
}
