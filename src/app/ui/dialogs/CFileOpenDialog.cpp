#include "CFileOpenDialog.h"

#include "FileDoor.h"
#include "MessageBoxService.h"
#include "StartupSequence.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <filesystem>
#include <iostream>
#include <optional>

CFileOpenDialog::CFileOpenDialog(wxWindow* parent, const std::string& filter, const std::string& initialFolder)
    : FileTreeDialog(parent, "Open", "Open", filter, initialFolder, 1), view_(this),
      presenter_(FolderPickerKind::Open, view_) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxButton(this, kPickerOpenFolderButton, "Open Folder As Contact Sheet"), 0, wxEXPAND);
    presenter_.InitDialog();
    TranslateWindowTextByHandle(this, false);
    AddTemplate(sizer);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.FolderButtonClicked(); }, kPickerOpenFolderButton);
}

void CFileOpenDialog::Accept() {
    // The file must exist; a folder is opened in the tree instead. Weighed
    // off the window's thread: the path may lie on a share that stopped
    // answering, which the user is told.
    const std::string path = GetPath();
    enum class Kind { kOther, kFile, kFolder };
    const std::optional<Kind> kind = FileDoor::Ask([path] {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(path, ec);
        return std::filesystem::is_regular_file(status) ? Kind::kFile
               : std::filesystem::is_directory(status)  ? Kind::kFolder
                                                        : Kind::kOther;
    });
    if (!kind) {
        ReportPathNoAnswer(MessageBoxService::Current(), std::cerr, path);
    } else if (*kind == Kind::kFile) {
        // The folder the next Open starts in is the opened file's, wherever
        // the name field led.
        presenter_.SelectionChanged(path, false);
        FileTreeDialog::Accept();
    } else if (*kind == Kind::kFolder) {
        SelectPath(path);
    }
}
