#include "HandlerFailure.h"

#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "StringIds.h"
#include "YlmErrp.h"

#include <new>
#include <stdexcept>

bool IsProgramFailure(const std::exception_ptr& error) {
    if (!error) return true;
    try {
        std::rethrow_exception(error);
    } catch (const YlmErrp&) {
        // The core's failures and the standard ones are told.
    } catch (const std::exception&) {
    } catch (...) {
        // Not an error of ours or of the library: left to the caller.
        return false;
    }
    return true;
}

bool ReportHandlerFailure(const std::exception_ptr& error) {
    if (!error) return true;
    if (!IsProgramFailure(error)) return false;
    static bool showing = false;
    if (showing) return true;
    showing = true;
    try {
        MessageBoxService::Current().Show(LoadTranslatedString(IDS_UNABLE_TO_RENDER_IMAGE),
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
    } catch (...) {
        // The box itself failed: the program still goes on.
    }
    showing = false;
    return true;
}
