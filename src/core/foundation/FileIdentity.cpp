#include "FileIdentity.h"

#include <sys/stat.h>

namespace NimbalCore {

FileIdentity FileIdentity::Of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return Of(st);
}

FileIdentity FileIdentity::Of(const struct stat& status) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    return identity;
}

} // namespace NimbalCore
