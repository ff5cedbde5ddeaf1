/*
 * Turns a list of menu entries into toolkit menu items, in the list's order, calling itself for
 * the entries of a submenu.
 */
#include "ContextMenuBuild.h"

#include "LocalizedText.h"
#include "WxCommandId.h"

#include <wx/menu.h>

void AppendContextMenu(wxMenu& menu, const std::vector<ContextMenuEntry>& entries) {
    for (const ContextMenuEntry& entry : entries) {
        const wxString text = wxString::FromUTF8(TranslateString(entry.text));
        switch (entry.kind) {
        case ContextMenuEntry::kItem: menu.Append(ToWxId(entry.command), text); break;
        case ContextMenuEntry::kCheckItem: menu.AppendCheckItem(ToWxId(entry.command), text); break;
        case ContextMenuEntry::kSeparator: menu.AppendSeparator(); break;
        case ContextMenuEntry::kSubmenu: {
            auto* submenu = new wxMenu;
            AppendContextMenu(*submenu, entry.items);
            // Filled before it is attached; from here the parent menu owns the submenu and deletes
            // it.
            menu.AppendSubMenu(submenu, text);
            break;
        }
        }
    }
}
