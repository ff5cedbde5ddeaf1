/*
 * Finds or makes the per-user folder where instances meet, and derives the socket's path from it.
 * A refusal travels as an empty path with a reason, which callers can show. The folder's checks
 * run on a new folder as well as on one that already existed.
 */
#include "RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivate = 0700;

RuntimeFolder Refused(const std::string& folder, const std::string& why) {
    return {"", "The folder " + folder + " " + why};
}

} // namespace

RuntimeFolder ResolveRuntimeFolder(const char* xdgRuntimeDir, const char* tmpDir, uid_t uid) {
    std::string folder;
    if (xdgRuntimeDir && *xdgRuntimeDir) {
        folder = std::string(xdgRuntimeDir) + "/lumora";
    } else {
        const std::string base = tmpDir && *tmpDir ? tmpDir : "/tmp";
        folder = base + "/lumora-" + std::to_string(uid);
    }
    // Only the last part of the path is made, so a missing parent ends in the refusal below.
    // EEXIST is no failure here: the checks further down decide whether that folder will do.
    if (::mkdir(folder.c_str(), kPrivate) == 0) {
        // The umask may have taken more than it should; nobody else may
        // have had a chance to enter yet.
        if (::chmod(folder.c_str(), kPrivate) != 0)
            return Refused(folder, std::string("cannot be made private: ") + std::strerror(errno));
    } else if (errno != EEXIST) {
        return Refused(folder, std::string("cannot be made: ") + std::strerror(errno));
    }
    // A folder someone else made (or a link to one) would let them take the
    // program's socket.
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder fails the next test; stat would follow
    // it.
    if (::lstat(folder.c_str(), &st) != 0)
        return Refused(folder, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Refused(folder, "is not a folder.");
    if (st.st_uid != uid) return Refused(folder, "belongs to another user.");
    // Any group or other bit refuses the folder: 0750 leaves 050, while 0700 leaves 0.
    if ((st.st_mode & 077) != 0) return Refused(folder, "may be entered by other users.");
    return {folder, ""};
}

RuntimeFolder ResolveRuntimeFolder() {
    return ResolveRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), ::getuid());
}

std::string NoSocketReason(const RuntimeFolder& folder) {
    if (folder.path.empty()) return folder.error;
    if (AutomationSocketPath(folder.path).empty())
        return Refused(folder.path, "is too long a path for the program's socket.").error;
    return "";
}

std::string AutomationSocketPath(const std::string& runtimeFolder) {
    if (runtimeFolder.empty()) return "";
    std::string path = runtimeFolder + "/" + kAutomationProgramId;
    // The equal case is refused to leave room for the terminating null: with a 108-byte sun_path,
    // 107 characters is the longest that fits.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return "";
    return path;
}
