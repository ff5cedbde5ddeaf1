/*
 * Weighs a path with one stat call and compares documents by the device and node it found, or by
 * path text when neither existed.
 */
#include "DocumentPath.h"

#include "FileDoor.h"

#include <sys/stat.h>

std::string DocumentPath::Normalized(const std::string& path) {
    std::string normalized = path;
    while (normalized.size() > 1 && normalized.back() == '/') normalized.pop_back();
    return normalized;
}

DocumentPath DocumentPath::Weigh(const std::string& path) {
    DocumentPath weighed;
    weighed.path_ = Normalized(path);
    struct stat st {};
    // A failed stat, whatever the reason, counts as not existing; the normalized path is still
    // kept.
    if (weighed.path_.empty() || ::stat(weighed.path_.c_str(), &st) != 0) return weighed;
    weighed.exists_ = true;
    weighed.folder_ = S_ISDIR(st.st_mode);
    weighed.device_ = st.st_dev;
    weighed.node_ = st.st_ino;
    return weighed;
}

std::optional<DocumentPath> DocumentPath::WeighWithin(const std::string& path, std::chrono::milliseconds bound) {
    return FileDoor::Ask([path] { return Weigh(path); }, bound);
}

bool DocumentPath::SameDocument(const DocumentPath& other) const {
    if (exists_ && other.exists_) return device_ == other.device_ && node_ == other.node_;
    // One existing and one missing never match, even with equal paths.
    return !exists_ && !other.exists_ && path_ == other.path_;
}
