#pragma once
// Tells which files of one folder were let go by a writer (closed after
// writing), moved in or made anew since the last question, by the system's
// file notices (inotify). A folder scan that holds back a file another
// process writes asks here instead of looking at every process again at
// each rescan: until the file is named here, its writer still has it.
#include <set>
#include <string>

namespace NimbalCore {

class FolderWriteWatch {
public:
    explicit FolderWriteWatch(const std::string& folder);
    ~FolderWriteWatch();
    FolderWriteWatch(const FolderWriteWatch&) = delete;
    FolderWriteWatch& operator=(const FolderWriteWatch&) = delete;

    // False when the system gave no watch (no notices, too many watches):
    // nothing can then be learned here.
    bool Active() const { return notices_ >= 0; }
    // Adds the names noticed since the last call. True when the system lost
    // notices meanwhile, so that any file may have been let go.
    bool Take(std::set<std::string>& names);

private:
    int notices_ = -1;
};

} // namespace NimbalCore
