#pragma once
// What Rename asks of the program around the renames: the dialog, the
// application's folder-rescan flag and recent-file list, the document's own
// rename flag and its windows, and the progress window of a batch. The
// program's documents give the real ones; tests record the calls.
#include <optional>
#include <string>

class RenameHost {
public:
    struct Names {
        std::string baseName;
        int digits = 1;
        int start = 1;
    };

    virtual ~RenameHost() = default;
    // The Rename dialog for count images: name is the whole file name for
    // one image, the first image's name without its extension for several.
    // Nothing on Cancel.
    virtual std::optional<Names> AskNames(int count, const std::string& name, const std::string& extension) = 0;
    // Whether the application object is there (the renames need it).
    virtual bool HasApplication() = 0;
    // The application's folder-rescan flag: off while the batch runs, so no
    // watcher re-reads a folder between two renames.
    virtual void SetFolderRescan(bool enabled) = 0;
    // The document's own rename flag (the sheet re-reads its slides once
    // when it goes off).
    virtual void SetRenaming(bool renaming) = 0;
    virtual void ReplaceRecentFile(const std::string& oldPath, const std::string& newPath) = 0;
    // The progress window of a batch of count files.
    virtual void OpenProgress(int count) = 0;
    virtual void StepProgress() = 0;
    virtual void CloseProgress() = 0;
    // After the batch: the document's windows show the new names.
    virtual void RenamesDone() = 0;
};
