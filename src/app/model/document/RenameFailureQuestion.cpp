/*
 * Tells the user why a rename failed and returns whether the remaining files should still be
 * tried. The error's code picks the message, in one wording for a single file and another for
 * several, and the system's answer is added for failures other than denied access.
 */
#include "RenameFailureQuestion.h"

#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "SaveFailureText.h"
#include "StringIds.h"
#include "YlmErrp.h"

#include <string>

namespace {

constexpr int kAccessDenied = NimbalCore::NbErrRenameAccessDenied;
constexpr int kNameExists = NimbalCore::NbErrRenameTargetExists;

} // namespace

bool GoOnAfterRenameFailure(size_t fileCount, const YlmErrp& error) {
    const int code = error.GetCode();
    const std::string caption = LoadTranslatedString(IDS_APP_TITLE);
    // Access denied says the cause itself; any other failure says what the
    // system answered, a line under the first.
    const std::string cause = code == kAccessDenied ? std::string() : WriteFailureCause(error.GetSystemError());
    // With one file there is nothing to go on with, so the box offers only OK and the result is
    // false.
    if (fileCount == 1) {
        const int text = code == kAccessDenied ? IDS_RENAME_ACCESS_DENIED
                         : code == kNameExists ? IDS_RENAME_EXISTS
                                               : IDS_RENAME_FAILED;
        MessageBoxService::Current().Show(WithWriteFailureCause(LoadTranslatedString(text), cause), caption,
                                          MessageBoxService::kOk);
        return false;
    }
    const int text = code == kAccessDenied ? IDS_RENAME_ACCESS_DENIED_CONTINUE
                     : code == kNameExists ? IDS_RENAME_EXISTS_CONTINUE
                                           : IDS_RENAME_FAILED_CONTINUE;
    // Only a Yes goes on; any other answer from the box stops the renaming.
    return MessageBoxService::Current().Show(WithCauseAfterFirstLine(LoadTranslatedString(text), cause), caption,
                                             MessageBoxService::kYesNo) == MessageBoxService::kAnswerYes;
}
