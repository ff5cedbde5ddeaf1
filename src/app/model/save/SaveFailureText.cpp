#include "SaveFailureText.h"

#include "NbErrorCodes.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

namespace {

int TextOf(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const YlmErrp& error) {
        switch (error.GetCode()) {
        case NimbalCore::NbErrFileChangedOutside: return IDS_FILE_CHANGED_OUTSIDE;
        case NimbalCore::NbErrNoPlaceInFile: return IDS_NO_PLACE_IN_FILE;
        case NimbalCore::NbErrFileTooLarge: return IDS_SAVE_TOO_LARGE;
        default: return IDS_UNABLE_TO_SAVE;
        }
    } catch (...) {
        // Told as a failed save, whatever it was.
    }
    return IDS_UNABLE_TO_SAVE;
}

} // namespace

std::string SaveFailureText(const std::exception_ptr& failure, const std::string& path) {
    return TranslatedText(TextOf(failure), {path});
}

std::string ExportFailureText(const std::exception_ptr& failure, int failedText, const std::string& source,
                              const std::string& target) {
    const bool tooLarge = TextOf(failure) == IDS_SAVE_TOO_LARGE;
    return TranslatedText(tooLarge ? IDS_EXPORT_TOO_LARGE : failedText, {source, target});
}
