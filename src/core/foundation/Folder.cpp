#include "Folder.h"

#include "File.h"
#include "FileTimes.h"
#include "FolderWriteWatch.h"
#include "NbErrorCodes.h"
#include "ScopeGuard.h"
#include "YlmErrp.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NimbalCore {
namespace {

std::atomic<Folder::PooledTest> pooledTest{nullptr};
std::atomic<uint64_t> listings{0};

// Case-blind order, byte order between names that differ only in case.
bool listingOrder(const FilePathSpec& a, const FilePathSpec& b) {
    if (a < b) return true;
    if (b < a) return false;
    return a.GetPath() < b.GetPath();
}

// The same order between names of one folder.
bool nameOrder(const std::string& a, const std::string& b) {
    const int folded = strcasecmp(a.c_str(), b.c_str());
    return folded != 0 ? folded < 0 : a < b;
}

bool sameNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (strcasecmp(a[i].c_str(), b[i].c_str()) != 0) return false;
    return true;
}

std::string folderPath(const FilePathSpec& path) {
    std::string folder = path.GetPath();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string entryPrefix(const std::string& folder) { return folder == "/" ? folder : folder + "/"; }

} // namespace

Folder::Folder() = default;
Folder::Folder(const FilePathSpec& path) : path_(path) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

void Folder::SetPooledTest(PooledTest test) { pooledTest.store(test); }

void Folder::RequireFolder(const char* operation) const {
    if (!path_.IsFolder()) YLM_THROW(operation, NbErrNotAFolder);
}

uint64_t Folder::ListingsMade() { return listings.load(); }

std::vector<Folder::Entry> Folder::FolderEntries(bool identities) const {
    listings.fetch_add(1);
    const std::string folder = folderPath(path_);
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir) YLM_THROW("Folder::FolderList", NbErrFolderListFailed);
    std::vector<Entry> entries;
    const lumora::ScopeExit closeDir([dir]() noexcept { ::closedir(dir); });
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        entries.push_back({name, {}});
    }
    if (errno != 0) YLM_THROW("Folder::FolderList", NbErrFolderListFailed);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return nameOrder(a.name, b.name); });
    if (identities)
        for (Entry& entry : entries) entry.identity = FileIdentity::At(::dirfd(dir), entry.name);
    return entries;
}

std::vector<std::string> Folder::NamesOf(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const Entry& entry : entries) names.push_back(entry.name);
    return names;
}

std::vector<std::string> Folder::FolderNames() const { return NamesOf(FolderEntries(false)); }

std::vector<size_t> Folder::RewrittenEntries(const std::vector<Entry>& entries) const {
    std::vector<size_t> rewritten;
    // Both lists are in the listing's order: one walk pairs the names the
    // last scan listed with the same names now.
    size_t j = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        while (j < listedNames_.size() && nameOrder(listedNames_[j], name)) ++j;
        if (j == listedNames_.size() || listedNames_[j] != name || identities_[j] == entries[i].identity) continue;
        // Names that differ only in letter case are one file to the
        // program, whichever of them holds which file: they sort together.
        const bool twin = (i > 0 && strcasecmp(entries[i - 1].name.c_str(), name.c_str()) == 0) ||
                          (i + 1 < entries.size() && strcasecmp(entries[i + 1].name.c_str(), name.c_str()) == 0);
        if (!twin) rewritten.push_back(i);
    }
    return rewritten;
}

std::vector<FilePathSpec> Folder::FolderList() const {
    const std::string prefix = entryPrefix(folderPath(path_));
    std::vector<FilePathSpec> list;
    for (const std::string& name : FolderNames()) list.emplace_back(prefix + name);
    return list;
}

std::vector<std::string> Folder::ExpectedNames() const {
    if (written_.empty()) return listedNames_;
    std::vector<std::string> names = listedNames_;
    for (const auto& held : written_) names.push_back(held.first);
    std::sort(names.begin(), names.end(), nameOrder);
    return names;
}

void Folder::TakeWriteNotices() {
    if (!watch_) return;
    // Read even with nothing held, so that old notices never pile up.
    std::set<std::string> noticed;
    if (watch_->Take(noticed)) {
        written_.clear();
        return;
    }
    for (const std::string& name : noticed) written_.erase(name);
}

timespec Folder::FolderDate() const {
    lumora::FileTimes::Times times;
    uint32_t error = 0;
    if (path_.IsEmpty() || !lumora::FileTimes::get(path_.GetPath(), times, error))
        YLM_THROW("Folder::FolderDate", NbErrFolderListFailed);
    return times.lastWrite;
}

void Folder::BuildFileList() {
    RequireFolder("Folder::BuildFileList");
    std::vector<Entry> entries = FolderEntries(true);
    const timespec date = FolderDate();
    const std::string prefix = entryPrefix(folderPath(path_));
    fileList_.clear();
    listedNames_.clear();
    identities_.clear();
    for (Entry& entry : entries) {
        fileList_.emplace_back(prefix + entry.name);
        listedNames_.push_back(std::move(entry.name));
        identities_.push_back(entry.identity);
    }
    written_.clear();
    date_ = date;
}

bool Folder::IsModified() {
    RequireFolder("Folder::IsModified");
    TakeWriteNotices();
    const std::vector<Entry> entries = FolderEntries(true);
    return !sameNames(NamesOf(entries), ExpectedNames()) || !RewrittenEntries(entries).empty();
}

bool Folder::GetChanges(std::vector<FilePathSpec>& added, std::vector<FilePathSpec>& removed) {
    added.clear();
    removed.clear();
    RequireFolder("Folder::GetChanges");
    TakeWriteNotices();
    const std::vector<Entry> entries = FolderEntries(true);
    const std::vector<std::string> names = NamesOf(entries);
    const std::vector<size_t> rewritten = RewrittenEntries(entries);
    if (sameNames(names, ExpectedNames()) && rewritten.empty()) return false;

    // The files listed before keep their path specs: only a new name is
    // asked for its times. A name whose file is another now, or was written
    // since, is a file that left and a new one that came.
    const std::string prefix = entryPrefix(folderPath(path_));
    std::vector<FilePathSpec> fresh;
    std::vector<FileIdentity> freshIdentities;
    std::vector<FilePathSpec> replacedOld, replacedNew;
    fresh.reserve(names.size());
    freshIdentities.reserve(names.size());
    for (size_t i = 0, j = 0, r = 0; i < names.size(); ++i) {
        while (j < listedNames_.size() && nameOrder(listedNames_[j], names[i])) ++j;
        const bool replaced = r < rewritten.size() && rewritten[r] == i;
        if (replaced) {
            ++r;
            replacedOld.push_back(fileList_[j]);
            replacedNew.emplace_back(prefix + names[i]);
            fresh.push_back(replacedNew.back());
        } else if (j < listedNames_.size() && listedNames_[j] == names[i]) {
            fresh.push_back(fileList_[j]);
        } else {
            fresh.emplace_back(prefix + names[i]);
        }
        freshIdentities.push_back(entries[i].identity);
    }

    std::vector<FilePathSpec> old = fileList_;
    std::sort(old.begin(), old.end(), listingOrder);

    // A merge of the two sorted lists; names equal but for letter case are
    // one file, so only the first of such a run takes part.
    size_t i = 0, j = 0;
    auto skipRun = [](const std::vector<FilePathSpec>& list, size_t& k) {
        const size_t first = k++;
        while (k < list.size() && list[k].IsSameFile(list[first])) ++k;
    };
    while (i < fresh.size() || j < old.size()) {
        if (j == old.size() || (i < fresh.size() && fresh[i] < old[j])) {
            added.push_back(fresh[i]);
            skipRun(fresh, i);
        } else if (i == fresh.size() || old[j] < fresh[i]) {
            removed.push_back(old[j]);
            skipRun(old, j);
        } else {
            skipRun(fresh, i);
            skipRun(old, j);
        }
    }
    const auto isReplaced = [&replacedNew](const FilePathSpec& file) {
        return std::any_of(replacedNew.begin(), replacedNew.end(),
                           [&file](const FilePathSpec& p) { return p.GetPath() == file.GetPath(); });
    };
    if (!replacedNew.empty()) {
        added.insert(added.end(), replacedNew.begin(), replacedNew.end());
        removed.insert(removed.end(), replacedOld.begin(), replacedOld.end());
        std::sort(added.begin(), added.end(), listingOrder);
        std::sort(removed.begin(), removed.end(), listingOrder);
    }

    // Files still being written by another program wait for a later scan. A
    // file held for a writer is looked at again only once the folder's
    // notices name it, or it is another file now; the others are looked at
    // together, after the watch is in place so that no close goes unseen.
    std::map<std::string, FileIdentity> written;
    std::vector<bool> held(added.size(), false);
    std::vector<FilePathSpec> look;
    std::vector<size_t> looked;
    for (size_t k = 0; k < added.size(); ++k) {
        const std::string name = added[k].GetFileName();
        const auto known = written_.find(name);
        if (known != written_.end()) {
            const FileIdentity now = FileIdentity::Of(added[k].GetPath());
            if (now.SameFile(known->second)) {
                held[k] = true;
                written.insert(*known);
                continue;
            }
        }
        look.push_back(added[k]);
        looked.push_back(k);
    }
    if (!look.empty() && !watch_) watch_ = std::make_unique<FolderWriteWatch>(folderPath(path_));
    const std::vector<File::Use> uses = File::UsesOf(look);
    for (size_t n = 0; n < look.size(); ++n) {
        if (uses[n] == File::Use::Free) continue;
        held[looked[n]] = true;
        if (uses[n] == File::Use::Written && watch_->Active())
            written[look[n].GetFileName()] = FileIdentity::Of(look[n].GetPath());
    }

    // The program's own open image of a file is no writer's; but the image
    // of a name another file took is the old file's, and the new one waits
    // for its writer like any other.
    const PooledTest pooled = pooledTest.load();
    std::vector<FilePathSpec> taken;
    for (size_t k = 0; k < added.size(); ++k) {
        if (held[k] && !(pooled && !isReplaced(added[k]) && pooled(added[k]))) {
            auto at =
                std::find_if(fresh.begin(), fresh.end(), [&](const FilePathSpec& p) { return p.IsSameFile(added[k]); });
            if (at == fresh.end()) YLM_THROW("Folder::GetChanges", NbErrPathStatFailed);
            freshIdentities.erase(freshIdentities.begin() + (at - fresh.begin()));
            fresh.erase(at);
            continue;
        }
        written.erase(added[k].GetFileName());
        taken.push_back(added[k]);
    }
    added = std::move(taken);
    fileList_ = std::move(fresh);
    identities_ = std::move(freshIdentities);
    listedNames_.clear();
    for (const FilePathSpec& p : fileList_) listedNames_.push_back(p.GetFileName());
    written_ = std::move(written);
    return true;
}

bool Folder::Create() {
    if (path_.IsEmpty()) YLM_THROW("Folder::Create", NbErrFolderNoPath);
    return ::mkdir(path_.GetPath().c_str(), 0777) == 0 || errno == EEXIST;
}

bool Folder::Remove() {
    if (path_.IsEmpty()) YLM_THROW("Folder::Remove", NbErrFolderNoPath);
    return ::rmdir(path_.GetPath().c_str()) == 0;
}

} // namespace NimbalCore
