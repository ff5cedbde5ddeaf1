/*
 * Carries out the Sp calls behind the exported names. Each call checks its pointers, resolves
 * handles through the one CmsLibrary and leaves the real work to IccProfile, SpTransform or
 * ProfileDataBase, whose status it passes back. Profiles and transforms live in separate
 * registries. Calls that load a profile or make a transform zero the caller's handle before the
 * work, and calls that free one zero it only after success. Status 0 is success, which the bare
 * tests of a status rely on.
 */
#include "SpCalls.h"

#include "CmsLibrary.h"
#include "IccProfile.h"
#include "ProfileDataBase.h"
#include "SpTransform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace orvexcms {

namespace {

// Gives null for a status outside the list, which getErrorText turns into a text with the number.
const char* statusText(SpStatus s) {
    switch (s) {
    case SpStatSuccess: return "The operation succeeded.";
    case SpStatBadArgument: return "An argument is missing or out of range.";
    case SpStatBadInstance: return "The library instance is not open.";
    case SpStatBadProfile: return "The profile handle is not valid.";
    case SpStatBadXform: return "The transform handle is not valid.";
    case SpStatFileNotFound: return "The file could not be opened.";
    case SpStatReadFailed: return "The file could not be read.";
    case SpStatNotAProfile: return "The data are not a valid ICC profile.";
    case SpStatNoMemory: return "Not enough memory.";
    case SpStatBufferTooSmall: return "The buffer is too small.";
    case SpStatTagNotFound: return "The profile has no such tag.";
    case SpStatNoDefaultDB: return "The system profile folder does not exist.";
    case SpStatBadCriterion: return "A search criterion is not known.";
    case SpStatXformFailed: return "The profile cannot give the requested transform.";
    case SpStatCombineFailed: return "The transforms cannot be combined.";
    case SpStatLayoutMismatch: return "The pixel layouts do not fit the transform.";
    case SpStatBadSampleType: return "The sample type is not supported.";
    case SpStatEvaluateFailed: return "The pixels could not be converted.";
    case SpStatBadRenderMode: return "The rendering mode is not supported.";
    case SpStatPathTooLong: return "The path is too long.";
    case SpStatTagUnreadable: return "The tag's contents are not valid.";
    case SpStatBadDirectory: return "A profile folder cannot be read.";
    default: return nullptr;
    }
}

// The shared pointer is returned by value, so a call that holds it keeps the object alive even if
// another thread frees the handle meanwhile. A handle that does not resolve comes back as null,
// which callers must test.
std::shared_ptr<const IccProfile> profileOf(SpProfile h) { return CmsLibrary::instance().profiles.get(h); }
std::shared_ptr<SpTransform> xformOf(SpXform h) { return CmsLibrary::instance().transforms.get(h); }

} // namespace

SpStatus SpCalls::initialize(SpInstance* instance) {
    if (!instance) return SpStatBadArgument;
    *instance = CmsLibrary::instance().openInstance();
    return SpStatSuccess;
}

SpStatus SpCalls::terminate(SpInstance* instance) {
    if (!instance) return SpStatBadArgument;
    // On a refused instance the caller's variable keeps its value; it is zeroed only once the
    // instance is closed.
    if (!CmsLibrary::instance().closeInstance(*instance)) return SpStatBadInstance;
    *instance = 0;
    return SpStatSuccess;
}

SpStatus SpCalls::initThread(SpInstance instance) {
    return CmsLibrary::instance().attachThread(instance) ? SpStatSuccess : SpStatBadInstance;
}

SpStatus SpCalls::termThread(SpInstance instance) {
    return CmsLibrary::instance().detachThread(instance) ? SpStatSuccess : SpStatBadInstance;
}

// An unknown status is no error here: 9999, if not in the list, gives "Unknown status 9999." and
// success.
SpStatus SpCalls::getErrorText(SpStatus status, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return SpStatBadArgument;
    std::string text;
    if (const char* t = statusText(status))
        text = t;
    else
        text = "Unknown status " + std::to_string(status) + ".";
    // One byte is kept for the terminator and the text is cut to the rest. With size 5 room is 4,
    // so the success text becomes "The " and the result is SpStatBufferTooSmall; size 1 gives an
    // empty string.
    const size_t room = size_t(size) - 1;
    const size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n == text.size() ? SpStatSuccess : SpStatBufferTooSmall;
}

SpStatus SpCalls::getDefaultDB(int32_t entryCount, int32_t nameSize, ProfileDirectoryEntry* entries) {
    if (entryCount < 1 || nameSize <= 0 || !entries || !entries[0].directoryName) return SpStatBadArgument;
    const std::string dir = ProfileDataBase::defaultDirectory();
    // The path is written whole or not at all, its terminator included: a path of 20 characters
    // needs a nameSize of 21.
    if (dir.size() + 1 > size_t(nameSize)) return SpStatPathTooLong;
    std::memcpy(entries[0].directoryName, dir.c_str(), dir.size() + 1);
    entries[0].fileProps = SpFileProps{};
    struct stat st;
    // The entry is already filled at this point, so a caller that gets SpStatNoDefaultDB still
    // learns which folder was looked for.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SpStatNoDefaultDB;
    return SpStatSuccess;
}

SpStatus SpCalls::search(SpInstance instance, const ProfileDataBaseList* dataBase, const ProfileSearchList* criteria,
                         SpProfile* profiles, int32_t maxProfiles, int32_t* found) {
    // found is the one output checked here, and it is zeroed before the other tests so that it can
    // be read after any later failure. The profiles array and its limit are checked in
    // ProfileDataBase::search.
    if (!found) return SpStatBadArgument;
    *found = 0;
    if (!dataBase || !criteria) return SpStatBadArgument;
    return ProfileDataBase::search(instance, *dataBase, *criteria, profiles, maxProfiles, *found);
}

SpStatus SpCalls::loadProfile(SpInstance instance, const char* path, SpProfile* profile) {
    if (!profile) return SpStatBadArgument;
    *profile = 0;
    // The instance is checked before the file is touched, so a bad instance is reported even when
    // the path is bad too.
    if (!CmsLibrary::instance().isInstance(instance)) return SpStatBadInstance;
    std::shared_ptr<const IccProfile> p;
    if (SpStatus s = IccProfile::fromFile(path, p); s) return s;
    *profile = CmsLibrary::instance().profiles.add(std::move(p));
    return SpStatSuccess;
}

SpStatus SpCalls::loadFromBuffer(SpInstance instance, const void* bytes, uint32_t byteCount, SpProfile* profile) {
    if (!profile) return SpStatBadArgument;
    *profile = 0;
    if (!CmsLibrary::instance().isInstance(instance)) return SpStatBadInstance;
    if (!bytes) return SpStatBadArgument;
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::shared_ptr<const IccProfile> p;
    // The vector takes its own copy of byteCount bytes, so the profile does not point into the
    // caller's memory. Null bytes were refused above even for a count of 0.
    if (SpStatus s = IccProfile::fromBytes(std::vector<uint8_t>(b, b + byteCount), true, p); s) return s;
    *profile = CmsLibrary::instance().profiles.add(std::move(p));
    return SpStatSuccess;
}

SpStatus SpCalls::loadHeader(const char* path, SpHeader* header) {
    if (!header) return SpStatBadArgument;
    return IccProfile::headerOfFile(path, *header);
}

SpStatus SpCalls::freeProfile(SpProfile* profile) {
    if (!profile) return SpStatBadArgument;
    // This drops the registry's reference only; the object itself goes when its last holder lets
    // go.
    if (!CmsLibrary::instance().profiles.remove(*profile)) return SpStatBadProfile;
    *profile = 0;
    return SpStatSuccess;
}

SpStatus SpCalls::profileSize(SpProfile profile, uint32_t* size) {
    if (!size) return SpStatBadArgument;
    *size = 0;
    auto p = profileOf(profile);
    if (!p) return SpStatBadProfile;
    *size = uint32_t(p->bytes().size());
    return SpStatSuccess;
}

// On success *buffer ends up past the copied bytes and *size holds the count written. A caller
// that packs several profiles into one block must therefore set *size to the room left before each
// call.
SpStatus SpCalls::saveToBuffer(SpProfile profile, uint8_t** buffer, uint32_t* size) {
    if (!buffer || !size) return SpStatBadArgument;
    auto p = profileOf(profile);
    if (!p) return SpStatBadProfile;
    const auto& bytes = p->bytes();
    // The size is tested before the buffer, so a null *buffer with *size 0 serves as a query: a
    // profile of 3144 bytes gives SpStatBufferTooSmall and *size 3144. Nothing is copied and
    // *buffer does not move.
    if (*size < bytes.size()) {
        *size = uint32_t(bytes.size());
        return SpStatBufferTooSmall;
    }
    if (!*buffer) return SpStatBadArgument;
    std::memcpy(*buffer, bytes.data(), bytes.size());
    *buffer += bytes.size();
    *size = uint32_t(bytes.size());
    return SpStatSuccess;
}

SpStatus SpCalls::header(SpProfile profile, SpHeader* header) {
    if (!header) return SpStatBadArgument;
    auto p = profileOf(profile);
    if (!p) return SpStatBadProfile;
    *header = p->header();
    return SpStatSuccess;
}

SpStatus SpCalls::tagExists(SpProfile profile, uint32_t signature, int32_t* exists) {
    if (!exists) return SpStatBadArgument;
    *exists = 0;
    auto p = profileOf(profile);
    if (!p) return SpStatBadProfile;
    *exists = p->hasTag(signature) ? 1 : 0;
    return SpStatSuccess;
}

SpStatus SpCalls::tagGet(SpProfile profile, uint32_t signature, SpTagValue* value) {
    // The record is overwritten below without freeing what it held, so a value still owning an
    // earlier tag must go through tagFree first.
    if (!value) return SpStatBadArgument;
    *value = SpTagValue{};
    auto p = profileOf(profile);
    if (!p) return SpStatBadProfile;
    return p->readTag(signature, *value);
}

SpStatus SpCalls::tagFree(SpTagValue* value) {
    if (!value) return SpStatBadArgument;
    // Both blocks must come from malloc. free accepts null, and the record is cleared afterwards,
    // so a second call on it frees nothing.
    std::free(value->text);
    std::free(value->data);
    *value = SpTagValue{};
    return SpStatSuccess;
}

SpStatus SpCalls::xformGet(SpProfile profile, int32_t renderMode, int32_t kind, SpXform* xform) {
    if (!xform) return SpStatBadArgument;
    *xform = 0;
    auto p = profileOf(profile);
    if (!p) return SpStatBadProfile;
    std::shared_ptr<SpTransform> t;
    // p is moved from here and must not be used afterwards. The render mode and kind are passed on
    // as they came, and an error leaves the caller's handle at 0.
    if (SpStatus s = SpTransform::fromProfile(std::move(p), renderMode, kind, t); s) return s;
    *xform = CmsLibrary::instance().transforms.add(std::move(t));
    return SpStatSuccess;
}

SpStatus SpCalls::xformFree(SpXform* xform) {
    if (!xform) return SpStatBadArgument;
    if (!CmsLibrary::instance().transforms.remove(*xform)) return SpStatBadXform;
    *xform = 0;
    return SpStatSuccess;
}

SpStatus SpCalls::xformChannels(SpXform xform, int32_t* inChannels, int32_t* outChannels) {
    // With either pointer null neither count is written; with a bad handle both are 0.
    if (!inChannels || !outChannels) return SpStatBadArgument;
    *inChannels = *outChannels = 0;
    auto t = xformOf(xform);
    if (!t) return SpStatBadXform;
    *inChannels = t->inputChannels();
    *outChannels = t->outputChannels();
    return SpStatSuccess;
}

// Apart from a null result, errors are collected in status and not returned at once, so that
// failedIndex is written on the way out in each case.
SpStatus SpCalls::combine(int32_t count, const SpXform* xforms, SpXform* result, int32_t* failedIndex) {
    if (!result) return SpStatBadArgument;
    *result = 0;
    int32_t failed = 0;
    SpStatus status = SpStatSuccess;
    if (count <= 0 || !xforms) {
        status = SpStatBadArgument;
    } else {
        std::vector<std::shared_ptr<SpTransform>> parts;
        // The loop ends at the first handle that does not resolve: for good, bad, good it leaves
        // failed at 1 and the third is not looked up.
        for (int32_t i = 0; i < count && !status; ++i) {
            parts.push_back(xformOf(xforms[i]));
            if (!parts.back()) {
                failed = i;
                status = SpStatBadXform;
            }
        }
        std::shared_ptr<SpTransform> t;
        // Reached with status 0 only when each handle resolved, so parts holds no null. A handle
        // is registered only if the combination succeeds too.
        if (!status) status = SpTransform::combine(parts, t, failed);
        if (!status) *result = CmsLibrary::instance().transforms.add(std::move(t));
    }
    // Index 0 is written on success and for bad arguments as well as for a failing first
    // transform, so the caller has to look at the status first.
    if (failedIndex) *failedIndex = status ? failed : 0;
    return status;
}

SpStatus SpCalls::evaluate(SpXform xform, const SpPixelLayout* source, const SpPixelLayout* destination) {
    if (!source || !destination) return SpStatBadArgument;
    // t holds the transform until the conversion returns, so freeing its handle on another thread
    // does not pull it away. The layouts are checked here for null only.
    auto t = xformOf(xform);
    if (!t) return SpStatBadXform;
    return t->evaluate(*source, *destination);
}

} // namespace orvexcms
