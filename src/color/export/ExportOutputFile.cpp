/*
 * Creates a hidden temporary file in the target's own folder and renames it over the target on
 * commit. CheckWritable only looks, Create makes the file, the caller writes and closes it, and
 * Commit or Discard ends its life. temporary_ ties these together: it is non-empty exactly while a
 * new file awaits one of the two.
 */
#include "ExportOutputFile.h"

#include "NbErrorCodes.h"
#include "RegularFile.h"
#include "YlmErrp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace NimbalCore {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

ExportOutputFile::~ExportOutputFile() { Discard(); }

void ExportOutputFile::CheckWritable(const char* operation) const {
    const std::string path = target_.GetPath();
    if (path.empty() || path.back() == '/') YLM_THROW(operation, NbErrFileOpenFailed);
    const std::string folder = FolderOf(path);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        // errno is saved at once, before anything else can overwrite it.
        const int why = errno;
        YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, why);
    }
    if (!S_ISDIR(st.st_mode)) YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int why = errno;
        YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, why);
    }
    // A target that does not exist yet is no error.
    if (::stat(path.c_str(), &st) == 0) {
        // A folder, pipe or device at the target's name is never replaced;
        // ENODEV is what the program's own opens answer for them.
        if (!S_ISREG(st.st_mode))
            YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
        if (::access(path.c_str(), W_OK) != 0) {
            const int why = errno;
            YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, why);
        }
    }
}

FilePathSpec ExportOutputFile::Create(const char* operation) {
    Discard();
    const std::string path = target_.GetPath();
    const std::string folder = FolderOf(path);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // "/a/b.tif" gives "/a/.b.tif.XXXXXX". Staying in one folder keeps the rename within one file
    // system, where it can replace the target in a single step.
    std::string pattern = (folder == "/" ? std::string() : folder) + "/." + name + ".XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        const int why = errno;
        YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, why);
    }
    temporary_ = buffer.data();
    // mkstemp creates the file for its owner alone.
    const bool modeSet = ::fchmod(fd, lumora::RegularFile::PlainCreateMode()) == 0;
    const int why = errno;
    ::close(fd);
    if (!modeSet) {
        Discard();
        YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, why);
    }
    return FilePathSpec(temporary_);
}

void ExportOutputFile::Commit(const char* operation) {
    if (temporary_.empty()) YLM_THROW(operation, NbErrFileWriteFailed);
    if (std::rename(temporary_.c_str(), target_.GetPath().c_str()) != 0) {
        const int why = errno;
        Discard();
        YLM_THROW_ERRNO(operation, NbErrFileWriteFailed, why);
    }
    // Forgetting the name keeps the destructor from trying to remove it.
    temporary_.clear();
}

void ExportOutputFile::Discard() {
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace NimbalCore
