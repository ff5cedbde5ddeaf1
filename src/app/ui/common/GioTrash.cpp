#include "GioTrash.h"

#include "FilePathSpec.h"
#include "SaveFailureText.h"

#include <cerrno>
#include <gio/gio.h>
#include <unistd.h>

namespace {

// Why a file could not leave its folder, when the folder is the cause: a
// file is taken out of a folder only where the folder may be changed, and
// the desktop then tells of its last fallback (another disk's wastebasket)
// rather than of that.
std::string FolderCause(const std::string& path) {
    const std::string folder = NimbalCore::FilePathSpec(path).GetFolder().GetPath();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0) return std::string();
    return WriteFailureCause(errno);
}

} // namespace

std::vector<Trash::Failure> GioTrash::MoveToTrash(const std::vector<std::string>& paths) {
    std::vector<Failure> failed;
    for (const std::string& path : paths) {
        GFile* file = g_file_new_for_path(path.c_str());
        GError* error = nullptr;
        if (!g_file_trash(file, nullptr, &error)) {
            std::string cause = FolderCause(path);
            // The desktop tells only that it could not make its wastebasket
            // on the file's disk, not what the disk answered.
            if (cause.empty() && g_file_query_exists(file, nullptr))
                cause = DiskWriteCause(NimbalCore::FilePathSpec(path).GetFolder().GetPath());
            failed.push_back({path, !cause.empty() ? cause
                                    : error        ? error->message
                                                   : "The file cannot be moved to the wastebasket."});
            g_clear_error(&error);
        }
        g_object_unref(file);
    }
    return failed;
}
