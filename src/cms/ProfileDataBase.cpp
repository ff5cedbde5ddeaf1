/*
 * Finds profiles in a list of folders by their header fields. search checks the instance, the
 * lists and the criterion codes, then takes the folders in the order given and their files by
 * name, testing each header with matches. A matching file is loaded and registered with the
 * library, and the caller gets its handle.
 */
#include "ProfileDataBase.h"

#include "CmsLibrary.h"
#include "IccProfile.h"

#include <Locations.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace orvexcms {

std::string ProfileDataBase::defaultDirectory() { return lumora::Locations::ColorDir().string(); }

// All criteria must hold, so an empty list matches any header. A false result means a plain
// mismatch only while status is still success.
bool ProfileDataBase::matches(const SpHeader& h, const ProfileSearchList& list, SpStatus& status) {
    status = SpStatSuccess;
    for (int32_t i = 0; i < list.count; ++i) {
        const ProfileSearchCriterion& c = list.criteria[i];
        uint32_t field;
        switch (c.code) {
        case SpSearchDeviceClass: field = h.deviceClass; break;
        case SpSearchDataColorSpace: field = h.dataColorSpace; break;
        case SpSearchConnectionSpace: field = h.connectionSpace; break;
        case SpSearchPreferredCMM: field = h.preferredCMM; break;
        case SpSearchDeviceManufacturer: field = h.deviceManufacturer; break;
        default: status = SpStatBadCriterion; return false;
        }
        // The first mismatch ends the test, so an unknown code further on is not reported here;
        // search scans all codes beforehand for that reason.
        if (field != c.value) return false;
    }
    return true;
}

SpStatus ProfileDataBase::search(SpInstance instance, const ProfileDataBaseList& db, const ProfileSearchList& criteria,
                                 SpProfile* profiles, int32_t maxProfiles, int32_t& found) {
    found = 0;
    auto& lib = CmsLibrary::instance();
    if (!lib.isInstance(instance)) return SpStatBadInstance;
    if (db.count < 0 || (db.count > 0 && !db.entries) || criteria.count < 0 ||
        (criteria.count > 0 && !criteria.criteria) || maxProfiles < 0 || (maxProfiles > 0 && !profiles))
        return SpStatBadArgument;
    // Unknown codes are refused before any file is looked at.
    SpStatus status = SpStatSuccess;
    for (int32_t i = 0; i < criteria.count && status == SpStatSuccess; ++i) {
        const uint32_t code = criteria.criteria[i].code;
        if (code != SpSearchDeviceClass && code != SpSearchDataColorSpace && code != SpSearchConnectionSpace &&
            code != SpSearchPreferredCMM && code != SpSearchDeviceManufacturer)
            status = SpStatBadCriterion;
    }
    if (status) return status;

    // The search stops once the array is full, so found equal to maxProfiles does not tell whether
    // more files match. With maxProfiles 0 no folder is opened.
    for (int32_t d = 0; d < db.count && found < maxProfiles; ++d) {
        const char* dir = db.entries[d].directoryName;
        // An error in a later folder ends the search, but the handles already stored, found of
        // them, remain the caller's to free.
        if (!dir) return SpStatBadArgument;
        DIR* dp = opendir(dir);
        if (!dp) {
            if (errno == ENOENT) continue; // a folder not made yet holds no profiles
            return SpStatBadDirectory;
        }
        std::vector<std::string> names;
        while (dirent* e = readdir(dp)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dp);
        // readdir promises no order; sorting makes the hits, and which of them fit, repeatable.
        std::sort(names.begin(), names.end());
        std::string base = dir;
        if (!base.empty() && base.back() != '/') base += '/';
        for (const auto& name : names) {
            if (found >= maxProfiles) break;
            const std::string path = base + name;
            struct stat st;
            // stat follows links, so a link to a profile counts, while subfolders are passed over
            // and not searched.
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            SpHeader header;
            if (IccProfile::headerOfFile(path.c_str(), header)) continue;
            if (!matches(header, criteria, status)) continue;
            std::shared_ptr<const IccProfile> profile;
            if (IccProfile::fromFile(path.c_str(), profile)) continue; // unreadable files are not profiles
            profiles[found++] = lib.profiles.add(std::move(profile));
        }
    }
    return SpStatSuccess;
}

} // namespace orvexcms
