#pragma once
// Which file a path names at one moment: the device and inode that make it
// that file, and the size and modification time that tell whether it was
// written since. The one way the core and the program tell that two paths
// name one file, or that a path now names another file, or a rewritten one.
#include <cstdint>
#include <string>

struct stat;

namespace NimbalCore {

struct FileIdentity {
    // False when the path named nothing that could be read; every other
    // field is then 0.
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    // The file the path names now (a link's target).
    static FileIdentity Of(const std::string& path);
    static FileIdentity Of(const struct stat& status);
    // The file a name in an open folder names now (a link's target), as the
    // system knows it without asking a network file's server again.
    static FileIdentity At(int folder, const std::string& name);

    // Both name one existing file, whatever was written to it meanwhile.
    bool SameFile(const FileIdentity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
    // The same file, neither rewritten nor resized since (or nothing both
    // times).
    bool operator==(const FileIdentity&) const = default;
};

} // namespace NimbalCore
