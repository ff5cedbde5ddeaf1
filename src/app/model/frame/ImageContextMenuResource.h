#pragma once
// The two image context menus as resources: 194 "Contact Sheet Right Click"
// and 195 "Preview Right Click". Each is the list of entries of the popup
// the view shows; a submenu holds plain items only. The commands are those
// of the main menu, so an item reaches the same handler in either document.
#include <string>
#include <vector>

struct ContextMenuEntry {
    enum Kind { kItem, kCheckItem, kSeparator, kSubmenu };
    Kind kind = kItem;
    int command = 0;  // 0 for a separator or a submenu
    std::string text; // untranslated, as the resource holds it
    std::vector<ContextMenuEntry> items;
};

constexpr int kSheetContextMenu = 194;
constexpr int kPreviewContextMenu = 195;

// The entries of resource 194 or 195; empty for any other number.
const std::vector<ContextMenuEntry>& ImageContextMenuResource(int resource);
