#include "WhiteBalanceFileCommand.h"

#include "FileDoor.h"
#include "FilePathSpec.h"
#include "Image.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "SaveFailureText.h"
#include "StringIds.h"
#include "TextSubstitution.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr int kLastReason = 6;

void ShowWhiteBalanceMessage(const std::string& text, MessageBoxService::Icon icon = MessageBoxService::kNoIcon) {
    MessageBoxService::Current().ShowWithIcon(text, LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk, icon);
}

} // namespace

int WhiteBalanceFileCommand::ReasonMessageId(int reason) {
    if (reason < 0 || reason > kLastReason) return IDS_WB_UNABLE;
    return IDS_WB_FIRST_REASON + reason;
}

std::string WhiteBalanceFileCommand::InitialFolder(const std::string& documentPath) {
    namespace fs = std::filesystem;
    struct stat info {};
    if (documentPath.empty() || ::stat(documentPath.c_str(), &info) != 0) return documentPath;
    // Up the folders while they lie on the same device: the last one is
    // where that file system is mounted.
    std::error_code error;
    fs::path at = fs::absolute(fs::path(documentPath), error).lexically_normal();
    if (error) return documentPath;
    if (!S_ISDIR(info.st_mode)) at = at.parent_path();
    for (;;) {
        const fs::path parent = at.parent_path();
        struct stat up {};
        if (parent == at || ::stat(parent.c_str(), &up) != 0 || up.st_dev != info.st_dev) break;
        at = parent;
    }
    return at.string();
}

bool WhiteBalanceFileCommand::NameFits(const std::string& path) {
    return std::filesystem::path(path).stem().string().size() <= kMaxNameLength;
}

void WhiteBalanceFileCommand::Run(NimbalCore::Image* image, const std::string& documentPath, bool sheetFilter,
                                  SaveDialog& dialog) {
    if (!image) return;
    try {
        int reason = -1;
        if (!image->CanWhiteBalanceFileBeSaved(&reason)) {
            ShowWhiteBalanceMessage(LoadTranslatedString(ReasonMessageId(reason)));
            return;
        }
        // The start is weighed on the door's side: the document may lie on
        // a place that stopped answering, and then the picker starts where
        // it will.
        const std::string start =
            FileDoor::Ask([documentPath] { return InitialFolder(documentPath); }).value_or(std::string());
        const std::optional<std::string> path =
            dialog.AskPath(LoadTranslatedString(sheetFilter ? IDS_WB_SHEET_FILTER : IDS_WB_PREVIEW_FILTER), start,
                           LoadTranslatedString(IDS_WB_DEFAULT_NAME));
        if (!path) return;
        if (!NameFits(*path)) {
            const std::string name = std::filesystem::path(*path).stem().string();
            ShowWhiteBalanceMessage(TranslatedText(IDS_WB_NAME_TOO_LONG, {name}), MessageBoxService::kExclamation);
            return;
        }
        // Written on the door's side too, the window answering meanwhile.
        const std::string& chosen = *path;
        FileDoor::Run(
            [image, &chosen] {
                image->WriteWhiteBalanceFile(NimbalCore::FilePathSpec(chosen));
                return true;
            },
            {});
    } catch (...) {
        // Any failure to write the file is reported as such, with its cause.
        ShowWhiteBalanceMessage(
            WithWriteFailureCause(LoadTranslatedString(IDS_WB_UNABLE), WriteFailureCause(std::current_exception())));
    }
}
