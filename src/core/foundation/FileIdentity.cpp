/*
 * Fills a FileIdentity from stat or from statx, the same fields by either route, and gives the
 * default value, with exists false, when the system call fails.
 */
#include "FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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

FileIdentity FileIdentity::At(int folder, const std::string& name) {
    struct statx st;
    if (::statx(folder, name.c_str(), AT_STATX_DONT_SYNC, STATX_INO | STATX_SIZE | STATX_MTIME, &st) != 0) return {};
    FileIdentity identity;
    identity.exists = true;
    // statx tells the device as separate major and minor numbers; makedev joins them into the form
    // st_dev has, so an identity taken by At can equal one taken by Of.
    identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity.inode = st.stx_ino;
    identity.size = int64_t(st.stx_size);
    identity.modifiedSeconds = st.stx_mtime.tv_sec;
    identity.modifiedNanoseconds = st.stx_mtime.tv_nsec;
    return identity;
}

} // namespace NimbalCore
