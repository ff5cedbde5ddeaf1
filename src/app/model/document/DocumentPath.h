#pragma once
// What names one document: the path it was asked for by, as the program
// keeps it, and the file that path named when it was weighed. Two paths
// name the same document when they named one file (the same file system
// and node: a link and its target, two links to one device) or, for a path
// that named nothing, when they read the same. The identity of an open
// document is the one weighed at its open, so finding it again looks at no
// file of an open document: its source may have stopped answering.
#include "FileDoor.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

using FileDoor::kPathAnswerTime;

class DocumentPath {
public:
    // The path as documents keep it: without trailing '/' (the root stays
    // "/"), so "Picks/" and "Picks" are one folder with one name.
    static std::string Normalized(const std::string& path);
    // Looks at the file the (normalized) path names now. A caller on the
    // window's thread weighs only a path the user has just asked for.
    static DocumentPath Weigh(const std::string& path);
    // Weighs through the file door: nothing when the file system gave no
    // answer within the bound (the path lies on a source that stopped
    // answering). What the window's thread weighs with.
    static std::optional<DocumentPath> WeighWithin(const std::string& path, std::chrono::milliseconds bound);

    const std::string& Path() const { return path_; }
    bool Exists() const { return exists_; }
    bool IsFolder() const { return folder_; }
    bool SameDocument(const DocumentPath& other) const;

private:
    std::string path_;
    bool exists_ = false;
    bool folder_ = false;
    dev_t device_ = 0;
    ino_t node_ = 0;
};
