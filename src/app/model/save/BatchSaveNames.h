#pragma once
// The names of a batch save's files: the folder, then a base name with a
// running number (at the first '*' of the base name, or after it), or the
// images' own names. Names are put together piece by piece and only the
// number is formatted, so a '%' in the folder or the base name stays as
// typed.
#include <string>

class BatchSaveNames {
public:
    // count: the entries of the batch; numbering counts only with two or
    // more (one image takes the base name alone).
    BatchSaveNames(std::string folder, bool numbering, const std::string& baseName, int digits, int count);

    // The target of an image: the number (used when numbering), the source
    // file's name, and the extension of a rendered file (".tif", ".jpg");
    // an empty extension names an as-is copy, which keeps the source's own
    // extension (and its whole name when not numbered).
    std::string Target(int number, const std::string& sourceName, const std::string& extension) const;
    // A name that the picker would refuse (a '*' left in it among them):
    // such a file is never written, whatever the file system would take.
    bool Refused(const std::string& target) const;
    // The name cut before its last '.'; its extension from that '.'.
    static std::string Stem(const std::string& name);
    static std::string Extension(const std::string& name);

private:
    std::string folder_;
    bool numbered_;
    bool single_;
    std::string left_, right_;
    int digits_;
};
