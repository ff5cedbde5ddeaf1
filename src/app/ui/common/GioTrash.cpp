#include "GioTrash.h"

#include "FilePathSpec.h"
#include "SaveFailureText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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

// Why a file could not go when the disk is the cause: the desktop tells
// only that it could not make its wastebasket on the file's disk, not what
// the disk answered (full, an input/output error). A byte written and
// synced beside the file, in a file without a name where the disk allows
// one, asks the disk the same; its refusal is the cause.
std::string DiskCause(const std::string& path) {
    const std::filesystem::path folder = NimbalCore::FilePathSpec(path).GetFolder().GetPath();
    std::string named;
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == ENOSYS)) {
        named = (folder / ".lumora-trash-XXXXXX").string();
        fd = ::mkostemp(named.data(), O_CLOEXEC);
        if (fd < 0) named.clear();
    }
    if (fd < 0) return WriteFailureCause(errno);
    int why = 0;
    const char byte = 0;
    if (::write(fd, &byte, 1) != 1)
        why = errno;
    else if (::fsync(fd) != 0)
        why = errno;
    if (::close(fd) != 0 && why == 0) why = errno;
    if (!named.empty()) ::unlink(named.c_str());
    return why != 0 ? WriteFailureCause(why) : std::string();
}

} // namespace

std::vector<Trash::Failure> GioTrash::MoveToTrash(const std::vector<std::string>& paths) {
    std::vector<Failure> failed;
    for (const std::string& path : paths) {
        GFile* file = g_file_new_for_path(path.c_str());
        GError* error = nullptr;
        if (!g_file_trash(file, nullptr, &error)) {
            std::string cause = FolderCause(path);
            if (cause.empty() && g_file_query_exists(file, nullptr)) cause = DiskCause(path);
            failed.push_back({path, !cause.empty() ? cause
                                    : error        ? error->message
                                                   : "The file cannot be moved to the wastebasket."});
            g_clear_error(&error);
        }
        g_object_unref(file);
    }
    return failed;
}
