#pragma once
// Saving from a preview window: Save writes the image's settings and
// metadata into its own file; Save As writes a rendered TIFF or JPEG file or
// a copy of the source carrying the current settings and its sound files;
// the question before the window closes. The document and its file dialog
// are reached through the host.
#include "FilePathSpec.h"
#include "SendImageUI.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace NimbalCore {
class ImageRendering;
}

class PreviewSaveHost {
public:
    virtual ~PreviewSaveHost() = default;
    // The rendering the preview shows; null before one exists.
    virtual NimbalCore::ImageRendering* Rendering() = 0;
    virtual bool IsModified() = 0;
    virtual void SetModified(bool modified) = 0;
    // The document's title, named in a failed render's message.
    virtual std::string Title() = 0;
    // The Save As dialog over the folder with the proposed name and file
    // type (1 TIFF, 2 JPEG, 3 as is): false when not confirmed; otherwise
    // the chosen path and type.
    virtual bool RunSaveAsDialog(const std::string& folder, const std::string& proposedName, int& type,
                                 std::string& path) = 0;
    // The close question was answered No: the document lets its changes
    // go, and its image holds what its file does again.
    virtual void DiscardChanges() = 0;
};

class PreviewSaver {
public:
    PreviewSaver(PreviewSaveHost& host, SendImageUI& ui) : host_(host), ui_(ui) {}

    // Save: the settings, tags, annotation and IPTC record into the
    // image's own file; refused, with the reason, for an image whose file
    // has no place for them.
    void Save();
    // Whether Save can run: changes and a writable file.
    bool CanSave();
    void SaveAs();
    // The question before the window closes: true lets it close. Yes saves
    // into a writable file and runs Save As for a read-only one; No lets
    // the changes go.
    bool SaveModified();

    void SaveAsTIFF(const std::string& target);
    void SaveAsJPEG(const std::string& target);
    // The source file copied with the current state (any image kind).
    void SaveAsZyntif(const std::string& target);

    // The name Save As proposes: the source's name up to its last '.'
    // (nothing when it has none).
    static std::string ProposedName(const std::string& sourceName);
    // The file a chosen path and type write: a TIFF or JPEG name keeps a
    // matching extension in any letter case and gets ".tif"/".jpg"
    // otherwise; an as-is copy the source's extension. Empty for an
    // unknown type.
    static std::string TargetFor(const std::string& chosenPath, int type, const std::string& sourceName);

    // Whether the last save question lets the caller go on: 1 when the file
    // was written or the user declined to save it, 0 when the save was
    // cancelled, refused or failed.
    int saveOutcome = 1;
    // The file type last chosen in Save As.
    int saveAsType = 1;

private:
    void SaveRendered(const std::string& target, int format);
    void ShowMessage(int stringId, const std::vector<std::string>& args);
    void ShowExportFailure(const std::exception_ptr& failure, bool tiff, const std::string& targetPath);

    // Whether the image's file takes no save, as last learnt on a thread of
    // its own: the menu's state is asked on the window's thread, which
    // never waits on the file. Until the first answer the file counts as
    // writable (its Save says why it cannot be); a save asks again.
    bool FileReadOnly(const NimbalCore::FilePathSpec& path);

    PreviewSaveHost& host_;
    SendImageUI& ui_;
    std::string learntFor_;
    std::shared_ptr<std::atomic<int>> readOnly_;
};
