#pragma once
// A folder as a contact sheet follows it: its listing, its date, and what was
// added and removed since the last look, leaving out files that another
// program is still writing. A name that now stands for another file (one
// renamed over it, a pipe, a folder) or for a file written since (another
// size or time) counts as its old file removed and a new one added.
// Listings come sorted (case-blind, byte order breaking ties), so an
// unchanged folder always gives the same listing.
#include "FileIdentity.h"
#include "FilePathSpec.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NimbalCore {

class FolderWriteWatch;

class Folder {
public:
    // Whether the program itself has a file open as an image; such a file
    // is never withheld as "in use". The image pool installs it.
    using PooledTest = bool (*)(const FilePathSpec& path);
    static void SetPooledTest(PooledTest test);

    Folder();
    explicit Folder(const FilePathSpec& path);
    virtual ~Folder();
    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;

    virtual timespec GetDate() const { return date_; }
    virtual bool IsModified();
    virtual void SetOption(int option) { option_ = option; }
    virtual void BuildFileList();
    // Empties both lists; true when the listing differs from the kept one.
    // A file whose name stayed while the file changed is in both lists.
    virtual bool GetChanges(std::vector<FilePathSpec>& added, std::vector<FilePathSpec>& removed);
    virtual const std::vector<FilePathSpec>& GetFileList() const { return fileList_; }
    virtual const FilePathSpec& GetPathSpec() const { return path_; }
    // True when the folder exists afterwards; 1602 for an empty path.
    virtual bool Create();
    virtual bool Remove();

    // Every entry but "." and "..", sorted. 1601 when the folder cannot be read.
    std::vector<FilePathSpec> FolderList() const;
    // How many folder listings the process has read so far (what an idle
    // rescan costs is measured in them).
    static uint64_t ListingsMade();
    // The folder's last modification. 1601 when it cannot be read.
    timespec FolderDate() const;

    int GetOption() const { return option_; }

private:
    // One name of the listing and the file it stands for.
    struct Entry {
        std::string name;
        FileIdentity identity;
    };
    void RequireFolder(const char* operation) const;
    // The entries' names, sorted as FolderList sorts them; with identities,
    // each name's file too (looked at without opening it).
    std::vector<std::string> FolderNames() const;
    std::vector<Entry> FolderEntries(bool identities) const;
    static std::vector<std::string> NamesOf(const std::vector<Entry>& entries);
    // The entries whose name the last scan listed and which stand for
    // another file now, or for that file written since.
    std::vector<size_t> RewrittenEntries(const std::vector<Entry>& entries) const;
    // The names the last scan left: the listed files and those held back
    // for a writer that has not let them go since.
    std::vector<std::string> ExpectedNames() const;
    // Forgets what was learned of the held files a writer let go since.
    void TakeWriteNotices();

    FilePathSpec path_;
    std::vector<FilePathSpec> fileList_;
    // The names of fileList_, in its order, and their files as last seen.
    std::vector<std::string> listedNames_;
    std::vector<FileIdentity> identities_;
    // Files held back because another process had them open for writing,
    // as they were then; they are looked at again only once the folder's
    // notices name them, so a held file costs no look at each rescan.
    std::map<std::string, FileIdentity> written_;
    std::unique_ptr<FolderWriteWatch> watch_;
    int option_ = 1;
    timespec date_{};
};

} // namespace NimbalCore
