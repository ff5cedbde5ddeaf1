/*
 * Keeps a popup in two views that must agree: entries gives the positions and the order inside
 * submenus, and items gives the state of a command wherever it stands. Code that refills a submenu
 * finds its position by its first command, clears it and appends, which updates both views.
 */
#pragma once
// A menu made of command items and submenus, recording each item's state.
#include "ImageContextMenuResource.h"
#include "MenuSeam.h"

#include <map>
#include <string>
#include <vector>

class FakeMenu : public MenuSeam {
public:
    struct Item {
        bool enabled = true;
        bool checked = false;
        std::string label;
    };
    struct Entry {
        int command = 0; // 0 for a submenu entry
        bool enabled = true;
        std::vector<int> submenu; // commands of the submenu, in order
    };

    // The popup's items (commands found anywhere) and its entries.
    explicit FakeMenu(const std::vector<Entry>& entries) : entries(entries) {
        for (const Entry& e : entries) {
            if (e.command) items[e.command];
            for (int c : e.submenu) items[c];
        }
    }

    // A command the menu doesn't have is ignored, as in Check and SetLabel, so a test checks with
    // Has that the item exists.
    void Enable(int command, bool enable) override {
        if (auto it = items.find(command); it != items.end()) it->second.enabled = enable;
    }
    void Check(int command, bool check) override {
        if (auto it = items.find(command); it != items.end()) it->second.checked = check;
    }
    void SetLabel(int command, const std::string& label) override {
        if (auto it = items.find(command); it != items.end()) it->second.label = label;
    }
    int FindSubmenuStartingWith(int firstCommand) override {
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].submenu.empty() && entries[i].submenu.front() == firstCommand) return int(i);
        // Callers must test for -1: the methods that take a position index entries with it
        // unchecked.
        return -1;
    }
    void ClearSubmenu(int position) override {
        // Items are erased while the submenu still lists them; a command that also stands
        // elsewhere in the popup loses its state too.
        for (int c : entries[size_t(position)].submenu) items.erase(c);
        entries[size_t(position)].submenu.clear();
    }
    void AppendToSubmenu(int position, int command, const std::string& label, bool checked) override {
        entries[size_t(position)].submenu.push_back(command);
        // Replaces any earlier state of the command, so an appended item starts enabled.
        items[command] = {true, checked, label};
    }
    void EnableEntry(int position, bool enable) override { entries[size_t(position)].enabled = enable; }

    // The popup of a context menu resource: its items and submenus in order
    // (separators are not entries here).
    static FakeMenu FromResource(const std::vector<ContextMenuEntry>& resource) {
        std::vector<Entry> entries;
        for (const ContextMenuEntry& e : resource) {
            if (e.kind == ContextMenuEntry::kSeparator) continue;
            Entry entry{e.command, true, {}};
            // Only one level deep: a submenu inside a submenu would add just its command.
            for (const ContextMenuEntry& item : e.items) entry.submenu.push_back(item.command);
            entries.push_back(entry);
        }
        return FakeMenu(entries);
    }

    bool Has(int command) const { return items.count(command) != 0; }
    // Throws std::out_of_range for a command the menu doesn't have.
    const Item& At(int command) const { return items.at(command); }

    std::vector<Entry> entries;
    std::map<int, Item> items;
};
