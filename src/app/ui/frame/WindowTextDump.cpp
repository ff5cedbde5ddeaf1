#include "WindowTextDump.h"

#include "CContactSheetViewCanvas.h"
#include "MessagePump.h"
#include "NestedLoops.h"
#include "UiWatch.h"
#include "WxMessageBoxService.h"

#include <wx/aui/aui.h>
#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/control.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/treectrl.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textentry.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <sstream>

namespace {

// The contact sheet's canvas among a page's windows, if the page is a
// sheet's.
const CContactSheetViewCanvas* SheetCanvasIn(const wxWindow& window) {
    for (const wxWindow* child : window.GetChildren()) {
        if (const auto* canvas = dynamic_cast<const CContactSheetViewCanvas*>(child)) return canvas;
        if (const CContactSheetViewCanvas* inner = SheetCanvasIn(*child)) return inner;
    }
    return nullptr;
}

// One line per text: the line breaks of a text become "\n".
std::string OneLine(const wxString& text) {
    std::string out;
    for (const char c : text.utf8_string()) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

void DumpMenu(std::ostringstream& out, const wxString& path, const wxMenu& menu) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        out << "menu " << OneLine(path) << " | " << OneLine(item->GetItemLabel())
            << (item->IsEnabled() ? "" : " (disabled)")
            << (item->IsCheckable() && item->IsChecked() ? " (checked)" : "") << "\n";
        if (const wxMenu* sub = item->GetSubMenu()) DumpMenu(out, path + "/" + item->GetItemLabelText(), *sub);
    }
}

// The items of a tree that show: the children of every open item. The
// selected one is told again with its place on the screen, for a reader
// that clicks it.
void DumpTree(std::ostringstream& out, const wxString& owner, const wxTreeCtrl& tree, const wxTreeItemId& parent) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
         item = tree.GetNextChild(parent, cookie)) {
        out << "item " << OneLine(owner) << " | " << OneLine(tree.GetItemText(item)) << "\n";
        if (wxRect r; tree.IsSelected(item) && tree.IsShownOnScreen() && tree.GetBoundingRect(item, r, true)) {
            const wxPoint at = tree.ClientToScreen(r.GetPosition());
            out << "selected item " << OneLine(owner) << " | " << OneLine(tree.GetItemText(item)) << " | " << at.x
                << "," << at.y << "," << r.width << "," << r.height << "\n";
        }
        if (tree.IsExpanded(item)) DumpTree(out, owner, tree, item);
    }
}

// The buttons of a toolbar that shows, by their tips, where a click finds
// them: a toolbar draws its buttons itself, with no window of their own.
void DumpTools(std::ostringstream& out, const wxString& owner, const wxToolBar& bar) {
    GtkWidget* widget = bar.GetHandle();
    if (!bar.IsShownOnScreen() || !widget || !GTK_IS_TOOLBAR(widget)) return;
    const wxPoint origin = bar.GetScreenPosition();
    for (size_t i = 0; i < bar.GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar.GetToolByPos(int(i));
        GtkToolItem* item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(widget), int(i));
        if (!tool || !tool->IsButton() || !item || !gtk_widget_get_visible(GTK_WIDGET(item))) continue;
        int x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(GTK_WIDGET(item), widget, 0, 0, &x, &y)) continue;
        out << "tool " << OneLine(owner) << " | " << tool->GetId() << " | " << OneLine(tool->GetShortHelp()) << " | "
            << origin.x + x << "," << origin.y + y << "," << gtk_widget_get_allocated_width(GTK_WIDGET(item)) << ","
            << gtk_widget_get_allocated_height(GTK_WIDGET(item)) << (tool->IsEnabled() ? "" : " (disabled)") << "\n";
    }
}

void DumpControls(std::ostringstream& out, const wxString& owner, const wxWindow& window) {
    for (const wxWindow* child : window.GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (const auto* bar = dynamic_cast<const wxToolBar*>(child)) DumpTools(out, owner, *bar);
        wxString text;
        bool shown = true;
        if (const auto* slider = dynamic_cast<const wxSlider*>(child)) {
            text << slider->GetValue();
        } else if (const auto* entry = dynamic_cast<const wxTextEntry*>(child)) {
            text = entry->GetValue();
        } else if (const auto* list = dynamic_cast<const wxChoice*>(child)) {
            // A list has no label: what it shows is its choice.
            text = list->GetStringSelection();
        } else if (const auto* control = dynamic_cast<const wxControl*>(child)) {
            text = control->GetLabel();
        } else {
            shown = false;
        }
        if (shown && child->IsShown() && !text.empty()) {
            const wxRect r = child->GetScreenRect();
            out << "control " << OneLine(owner) << " | " << child->GetId() << " | " << OneLine(text) << " | " << r.x
                << "," << r.y << "," << r.width << "," << r.height << (child->IsEnabled() ? "" : " (disabled)");
            // A tick box's label never changes; its state is what a reader needs.
            if (const auto* box = dynamic_cast<const wxCheckBox*>(child); box && box->GetValue()) out << " (checked)";
            out << "\n";
        }
        if (const auto* tree = dynamic_cast<const wxTreeCtrl*>(child); tree && tree->GetRootItem().IsOk())
            DumpTree(out, owner, *tree, tree->GetRootItem());
        if (const auto* combo = dynamic_cast<const wxComboCtrl*>(child)) {
            // The list of a control that draws its own: open, it takes the
            // keys the control gets.
            if (combo->IsPopupShown()) out << "list open " << OneLine(owner) << " | " << child->GetId() << "\n";
        } else {
            DumpControls(out, owner, *child);
        }
    }
}

// The menu's path from the menu bar ("Image/Lighting"); empty when it is
// not one of the bar's.
bool FindMenuPath(const wxMenu& in, const wxString& path, const wxMenu* wanted, wxString& found) {
    if (&in == wanted) {
        found = path;
        return true;
    }
    for (const wxMenuItem* item : in.GetMenuItems())
        if (const wxMenu* sub = item->GetSubMenu())
            if (FindMenuPath(*sub, path + "/" + item->GetItemLabelText(), wanted, found)) return true;
    return false;
}

// Whether the menu is one of the bar's, and its path from the bar. The menu
// is only compared: it may be one that is gone.
bool InBar(const wxMenuBar* menus, const wxMenu* menu, wxString& path) {
    if (menus)
        for (size_t i = 0; i < menus->GetMenuCount(); ++i)
            if (FindMenuPath(*menus->GetMenu(i), menus->GetMenuLabelText(i), menu, path)) return true;
    return false;
}

// The menu of a list's or a menu's popup that is up and holds the keyboard
// (null when none does). Keys sent after the click that opens a list may
// reach the window behind it while it opens, where Return answers the
// dialog, and keys sent as a submenu opens may move in the menu it opened
// from; keys sent once this is told go to the popup. The toolkit's own
// dialogs' lists count too.
GtkWidget* MenuHoldingKeys() {
    GtkWidget* held = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at && !held; at = at->next) {
        GtkWindow* window = GTK_WINDOW(at->data);
        if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(GTK_WIDGET(window)))
            continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (!child || !GTK_IS_MENU(child)) continue;
        GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
        if (grab && gtk_widget_get_toplevel(grab) == GTK_WIDGET(window)) held = child;
    }
    g_list_free(windows);
    return held;
}

// A context menu's path from the menu it opened from ("/Tools"; "" for that
// menu itself).
wxString ContextPath(const wxMenu& menu) {
    wxString path;
    for (const wxMenu* at = &menu; const wxMenu* parent = at->GetParent(); at = parent)
        for (const wxMenuItem* item : parent->GetMenuItems())
            if (item->GetSubMenu() == at) {
                path = "/" + item->GetItemLabelText() + path;
                break;
            }
    return path;
}

} // namespace

WindowTextDump::WindowTextDump() {
    if (const char* path = std::getenv("LUMORA_WINDOW_TEXTS")) path_ = path;
}

void WindowTextDump::Write(wxFrame& frame) {
    if (path_.empty()) return;
    // Written for a test only: the watch of the user-interface thread leaves
    // it out.
    const UiWatch::Excluded excluded;
    if (!watchingMenus_) {
        watchingMenus_ = true;
        frame.Bind(wxEVT_MENU_OPEN, [this, &frame](wxMenuEvent& event) {
            event.Skip();
            const wxMenu* menu = event.GetMenu();
            if (!menu) return;
            if (std::find(open_.begin(), open_.end(), menu) == open_.end()) open_.push_back(menu);
            // A context menu is gone once it closes: its path is taken now,
            // while it and the menus it opened from are there (a new menu at
            // the address of one whose close went unseen takes its place).
            contextPaths_.erase(menu);
            contextItems_.erase(menu);
            if (wxString path; !InBar(frame.GetMenuBar(), menu, path)) {
                contextPaths_[menu] = ContextPath(*menu);
                // Its items too, while it is there to be read.
                std::ostringstream items;
                for (const wxMenuItem* item : menu->GetMenuItems())
                    if (!item->IsSeparator())
                        items << "context item" << OneLine(contextPaths_[menu]) << " | "
                              << OneLine(item->GetItemLabel()) << (item->IsEnabled() ? "" : " (disabled)")
                              << (item->GetSubMenu() ? " (menu)" : "") << "\n";
                contextItems_[menu] = items.str();
            }
        });
        frame.Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
            event.Skip();
            std::erase(open_, event.GetMenu());
            contextPaths_.erase(event.GetMenu());
            contextItems_.erase(event.GetMenu());
        });
    }
    std::ostringstream out;
    if (const wxStatusBar* bar = frame.GetStatusBar())
        for (int i = 0; i < bar->GetFieldsCount(); ++i)
            out << "status " << i << " | " << OneLine(bar->GetStatusText(i)) << "\n";
    if (const wxMenuBar* menus = frame.GetMenuBar())
        for (size_t i = 0; i < menus->GetMenuCount(); ++i)
            DumpMenu(out, menus->GetMenuLabelText(i), *menus->GetMenu(i));
    GtkWidget* const holding = MenuHoldingKeys();
    for (const wxMenu* menu : open_)
        if (const auto context = contextPaths_.find(menu); context != contextPaths_.end())
            out << "open context menu" << OneLine(context->second) << "\n" << contextItems_[menu];
        else if (wxString path; InBar(frame.GetMenuBar(), menu, path)) {
            out << "open menu " << OneLine(path) << "\n"
                << (holding && holding == menu->m_menu ? "keys held by menu " + OneLine(path) + "\n" : "");
            // The item the keys stand on: Down passes over the items that
            // are off, and which those are may change as the menu opens.
            if (GtkWidget* selected = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu->m_menu)))
                for (const wxMenuItem* item : menu->GetMenuItems())
                    if (item->GetMenuItem() == selected)
                        out << "menu selection " << OneLine(path) << " | " << OneLine(item->GetItemLabelText()) << "\n";
        }
    // The document windows are the tabs of the frame's notebook.
    if (auto* parent = dynamic_cast<wxAuiMDIParentFrame*>(&frame))
        if (const wxAuiNotebook* book = parent->GetNotebook())
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                out << "tab " << i << " | " << OneLine(book->GetPageText(i))
                    << (static_cast<int>(i) == book->GetSelection() ? " (active)" : "") << "\n";
    // Where each tab and its window are on the screen: the notebook may be
    // split, so that two documents show side by side. A frame not shown yet
    // (a start that opens a picture runs events first) has no place to tell.
    if (auto* parent = dynamic_cast<wxAuiMDIParentFrame*>(&frame))
        if (wxAuiNotebook* book = parent->GetNotebook())
            for (size_t i = 0; i < book->GetPageCount(); ++i) {
                wxWindow* page = book->GetPage(i);
                wxAuiTabCtrl* tabs = nullptr;
                int index = -1;
                if (!page || !book->FindTab(page, &tabs, &index) || !tabs || !tabs->IsShownOnScreen()) continue;
                const wxRect tab = static_cast<wxAuiTabContainer*>(tabs)->GetPage(size_t(index)).rect;
                const wxPoint tabAt = tabs->ClientToScreen(tab.GetPosition());
                const wxRect window = page->GetScreenRect();
                out << "page " << i << " | tab " << tabAt.x << "," << tabAt.y << "," << tab.width << "," << tab.height
                    << " | window " << window.x << "," << window.y << "," << window.width << "," << window.height
                    << (page->IsShownOnScreen() ? " (shown)" : "") << "\n";
                // The shown sheet's slides where a click finds them: the
                // counts pane counts a slide before it is laid out, and a
                // nested loop holds the layout back until it ends.
                if (!page->IsShownOnScreen()) continue;
                if (const CContactSheetViewCanvas* canvas = SheetCanvasIn(*page)) {
                    const std::vector<wxRect> slides = canvas->SlideScreenRects();
                    for (size_t s = 0; s < slides.size(); ++s)
                        out << "slide " << s << " | " << slides[s].x << "," << slides[s].y << "," << slides[s].width
                            << "," << slides[s].height << "\n";
                }
            }
    for (const wxWindow* top : wxTopLevelWindows) {
        if (!top->IsShown()) continue;
        // Where the display has the window now (asked of the server): the
        // controls' places below hold while the display agrees, and a
        // reader about to click one waits until it does (a window manager
        // may place a window after the texts were written).
        if (GtkWidget* widget = top->GetHandle())
            if (GdkWindow* window = gtk_widget_get_window(widget); window && gdk_window_is_viewable(window)) {
                int x = 0, y = 0;
                gdk_window_get_origin(window, &x, &y);
                out << "place " << OneLine(top->GetLabel()) << " | " << x << "," << y << ","
                    << gdk_window_get_width(window) << "," << gdk_window_get_height(window) << "\n";
            }
        out << "window " << OneLine(top->GetLabel()) << "\n";
        DumpControls(out, top->GetLabel(), *top);
    }
    // The window a drag holds the mouse in, by its top-level window: a
    // reader that pressed a button there knows the press was taken, and once
    // the line is gone again, that the release was, with every move of the
    // drag before it.
    if (wxWindow* held = wxWindow::GetCapture())
        if (const wxWindow* top = wxGetTopLevelParent(held))
            out << "mouse held by " << OneLine(top->GetLabel()) << "\n";
    // A command still under way (its file work waited for in the
    // program's pump, a dialog or box it shows): a reader waits for its end
    // before it judges it.
    if (PumpingMessages() || NestedLoops::Running()) out << "command under way\n";
    if (holding) out << "popup holds the keys\n";
    for (const auto& [caption, message] : WxMessageBoxService::BoxesUp())
        out << "message " << OneLine(wxString::FromUTF8(caption)) << " | " << OneLine(wxString::FromUTF8(message))
            << "\n";
    const std::string text = out.str();
    if (text == last_) return;
    const std::string temporary = path_ + ".new";
    if (FILE* file = std::fopen(temporary.c_str(), "wb")) {
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path_.c_str()) == 0) last_ = text;
    }
}
