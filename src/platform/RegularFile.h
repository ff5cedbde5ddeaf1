#pragma once
// Opening a file by a path from outside without waiting on what is not a
// file. A named pipe, socket or device opened the ordinary way may hold the
// caller in open() or read() until another program acts, and even a brief
// open of a pipe wakes a writer waiting at its other end; these opens refuse
// anything but a regular file (errno ENODEV; EISDIR for a folder) without
// opening it. What the name stands for is pinned before anything is opened,
// so something put under the name in between is not opened either. The
// descriptor they give back blocks as usual.
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace lumora {

class RegularFile {
public:
    // open(2) with the flags and mode given (close-on-exec is added); -1 with
    // errno set when it fails or the path is not a regular file (nothing is
    // created or cut then: O_TRUNC is applied only once the file is known).
    static int open(const std::string& path, int flags, mode_t mode = 0666);
    // fopen(3) with its mode text, on the same terms.
    static std::FILE* fopen(const std::string& path, const char* mode);
    // The path (its link followed) names something that is there but is no
    // regular file: a folder, a pipe, a socket or a device.
    static bool IsNotAFile(const std::string& path);
    // The permissions a plain create gives a new file (0666 less the
    // process's file-creation mask), read without changing the mask, which
    // other threads may be creating files under: for a file made under a
    // temporary name (mkstemp's 0600) that takes a user's file's place.
    static mode_t PlainCreateMode();
};

} // namespace lumora
