/*
 * Keeps the recent paths in memory, newest first, and copies them from and to the current
 * ProfileStore. Add changes memory alone, so its caller must call Save; Replace saves by itself.
 */
#include "RecentFileList.h"

#include "ProfileStore.h"

#include <algorithm>

void RecentFileList::Load() {
    entries_.clear();
    ProfileStore& store = ProfileStore::Current();
    for (int i = 1; i <= kSize; ++i) {
        const std::string path = store.GetString(kSection, "File" + std::to_string(i), "");
        // Empty slots are skipped and the list closes up: File1 and File3 alone become entries 0
        // and 1.
        if (!path.empty()) entries_.push_back(path);
    }
}

void RecentFileList::Save() const {
    // In one write: each open adds to the list, on the window's thread.
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 1; i <= kSize; ++i) {
        const size_t at = size_t(i - 1);
        // Slots past the end are written empty, or paths of an earlier, longer list would come
        // back at the next Load.
        files.emplace_back("File" + std::to_string(i), at < entries_.size() ? entries_[at] : "");
    }
    ProfileStore::Current().WriteStrings(kSection, files);
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    auto same = std::find(entries_.begin(), entries_.end(), path);
    if (same != entries_.end()) entries_.erase(same);
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > size_t(kSize)) entries_.resize(size_t(kSize));
}

void RecentFileList::Replace(const std::string& oldPath, const std::string& newPath) {
    auto found = std::find(entries_.begin(), entries_.end(), oldPath);
    if (found == entries_.end()) return;
    entries_.erase(found);
    // An empty newPath is ignored by Add, so the old entry is then just removed.
    Add(newPath);
    Save();
}

RecentFileList& TheRecentFileList() {
    static RecentFileList list;
    return list;
}

void ReplaceRecentFile(const std::string& oldPath, const std::string& newPath) {
    TheRecentFileList().Replace(oldPath, newPath);
}
