/*
 * Builds the target paths of a batch save: the constructor splits the base name once, Target joins
 * the pieces for each image, and Refused tests the name part of such a path.
 */
#include "BatchSaveNames.h"

#include "FilePathSpec.h"
#include "RenameValidation.h"

#include <cstdio>
#include <vector>

BatchSaveNames::BatchSaveNames(std::string folder, bool numbering, const std::string& baseName, int digits, int count)
    : folder_(std::move(folder)), numbered_(numbering), single_(count <= 1), digits_(digits < 1 ? 1 : digits) {
    // For several images "trip*_a" splits into "trip" and "_a", so number 7 with three digits
    // gives "trip007_a". A single image keeps the star in left_, and Refused then rejects the
    // name.
    const size_t star = single_ ? std::string::npos : baseName.find('*');
    left_ = star == std::string::npos ? baseName : baseName.substr(0, star);
    if (star != std::string::npos) right_ = baseName.substr(star + 1);
}

std::string BatchSaveNames::Stem(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string BatchSaveNames::Extension(const std::string& name) { return NimbalCore::FilePathSpec(name).GetExtension(); }

std::string BatchSaveNames::Target(int number, const std::string& sourceName, const std::string& extension) const {
    const bool asIs = extension.empty();
    const std::string ext = asIs ? Extension(sourceName) : extension;
    std::string name;
    if (!numbered_) {
        name = asIs ? sourceName : Stem(sourceName) + ext;
    } else if (single_) {
        name = left_ + ext;
    } else {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*d", digits_, number);
        name = left_ + digits + right_ + ext;
    }
    return folder_ + "/" + name;
}

bool BatchSaveNames::Refused(const std::string& target) const {
    // Skips the folder and one slash, so target must have been built with this same folder_.
    const std::string name = target.size() > folder_.size() ? target.substr(folder_.size() + 1) : std::string();
    return name.empty() || name.find_first_of(kNameRefusedCharacters) != std::string::npos ||
           name.find('*') != std::string::npos;
}
