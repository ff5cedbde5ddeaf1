#include "SavedOriginal.h"

#include "File.h"
#include "YlmErrp.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace NimbalCore {

SavedOriginal::SavedOriginal(const std::string& path) : path_(path) {
    // Beside the file: the copy takes its name again by a rename.
    std::string name = FilePathSpec(path).GetFolder().GetPath();
    if (name.empty()) name = ".";
    if (name.back() != '/') name += '/';
    name += ".lumora-save-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why_ = errno;
        return;
    }
    ::close(fd);
    // Copied only while the name still stands for a regular file: a pipe
    // put in the picture's place would hold the save for good. The core's
    // copy keeps the system's reason when it fails.
    try {
        File(FilePathSpec(path)).Copy(FilePathSpec(name), false);
    } catch (const YlmErrp& error) {
        why_ = error.GetSystemError();
        std::remove(name.c_str());
        return;
    }
    copy_ = name;
}

SavedOriginal::~SavedOriginal() {
    if (!copy_.empty()) std::remove(copy_.c_str());
}

void SavedOriginal::ThrowNotHeld(const char* operation, int code) const {
    auto* error = new YlmError(operation, code, __FILE__, __LINE__, why_);
    // The copy is as large as the file: a disk without that much room
    // cannot take the save, and the user is told how much it needs.
    const int64_t size = File(FilePathSpec(path_)).GetSize();
    if (size > 0) error->SetRoomNeeded(uint64_t(size));
    throw YlmErrp(error);
}

bool SavedOriginal::PutBack() {
    if (copy_.empty() || std::rename(copy_.c_str(), path_.c_str()) != 0) return false;
    copy_.clear();
    return true;
}

} // namespace NimbalCore
