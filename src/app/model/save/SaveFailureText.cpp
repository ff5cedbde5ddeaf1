#include "SaveFailureText.h"

#include "LocalizedText.h"
#include "NbErrorCodes.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr uint64_t kMegabyte = uint64_t(1) << 20;

int CauseTextOf(int systemError) {
    switch (systemError) {
    case ENOSPC: return IDS_CAUSE_NO_SPACE;
    case EDQUOT: return IDS_CAUSE_QUOTA;
    case EROFS: return IDS_CAUSE_READ_ONLY;
    case EACCES: return IDS_CAUSE_NO_PERMISSION;
    // ENODEV is what the program's own opens answer for a pipe, socket or
    // device; the others are the system's own words for the same.
    case ENODEV:
    case ENXIO:
    case EISDIR:
    case ESPIPE:
    case ENOTDIR: return IDS_CAUSE_NOT_A_FILE;
    case EFBIG: return IDS_CAUSE_TOO_LARGE;
    case EIO: return IDS_CAUSE_IO_ERROR;
    case ETXTBSY:
    case EBUSY: return IDS_CAUSE_IN_USE;
    default: return 0;
    }
}

// A text whose guess at the cause gives way to a known one: the same first
// words without the guess.
int WithoutGuess(int text) {
    switch (text) {
    case IDS_SEND_TO_SAVE_FAILED: return IDS_SEND_TO_SAVE_FAILED_BARE;
    case IDS_SAVE_JPEG_FAILED: return IDS_SAVE_JPEG_FAILED_BARE;
    case IDS_DROP_FAILED: return IDS_DROP_FAILED_BARE;
    default: return text;
    }
}

// The system's own words for its reason, in the language it speaks.
std::string SystemWords(int systemError) {
    char buffer[256];
    return ::strerror_r(systemError, buffer, sizeof buffer);
}

// The system's reason a failure carries; 0 without one.
int SystemErrorOf(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const YlmErrp& error) {
        return error.GetSystemError();
    } catch (...) {
        // Anything else carries no reason.
    }
    return 0;
}

} // namespace

std::string WriteFailureCause(int systemError, uint64_t roomNeeded) {
    // A file that may not be changed whoever asks (immutable, append-only)
    // is refused with EPERM: no permission the user could be given, so the
    // system's words say it.
    if (systemError == EPERM) return SystemWords(systemError);
    const int text = CauseTextOf(systemError);
    if (text == 0) return std::string();
    if (text == IDS_CAUSE_NO_SPACE && roomNeeded > 0) {
        const uint64_t megabytes = (roomNeeded + kMegabyte - 1) / kMegabyte;
        const int shown = megabytes > uint64_t(INT32_MAX) ? INT32_MAX : int(megabytes);
        return SubstituteNumbers(LoadTranslatedString(IDS_CAUSE_NO_SPACE_FOR_COPY), {shown});
    }
    return LoadTranslatedString(text);
}

std::string WriteFailureCause(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const YlmErrp& error) {
        const YlmError* held = error.Get();
        const int systemError = error.GetSystemError();
        // A write the core stopped at the size limit without the system's
        // word is the same cause.
        if (systemError == 0 && error.GetCode() == NimbalCore::NbErrFileTooLarge) return WriteFailureCause(EFBIG);
        return WriteFailureCause(systemError, held ? held->GetRoomNeeded() : 0);
    } catch (...) {
        // Anything else kept no reason the user could act on.
    }
    return std::string();
}

std::string DiskWriteCause(const std::string& folder) {
    const std::filesystem::path place = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    std::string named;
    int fd = ::open(place.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == ENOSYS)) {
        named = (place / ".lumora-probe-XXXXXX").string();
        fd = ::mkostemp(named.data(), O_CLOEXEC);
        if (fd < 0) named.clear();
    }
    if (fd < 0) return WriteFailureCause(errno);
    int why = 0;
    const char byte = 0;
    if (::write(fd, &byte, 1) != 1 || ::fsync(fd) != 0) why = errno;
    if (::close(fd) != 0 && why == 0) why = errno;
    if (!named.empty()) ::unlink(named.c_str());
    return why != 0 ? WriteFailureCause(why) : std::string();
}

std::string WithWriteFailureCause(const std::string& text, const std::string& cause, const std::string& ending) {
    if (cause.empty()) return text + ending;
    return text + "\n" + cause + (ending.empty() ? std::string(".") : ending);
}

std::string TextWithCause(int text, const std::vector<std::string>& args, const std::string& cause,
                          const std::string& ending) {
    return WithWriteFailureCause(TranslatedText(cause.empty() ? text : WithoutGuess(text), args), cause, ending);
}

std::string WithCauseAfterFirstLine(const std::string& text, const std::string& cause) {
    if (cause.empty()) return text;
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos) return WithWriteFailureCause(text, cause);
    return text.substr(0, lineEnd) + "\n" + cause + "." + text.substr(lineEnd);
}

std::string SaveFailureText(const std::exception_ptr& failure, const std::string& path, const std::string& ending) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const YlmErrp& error) {
        switch (error.GetCode()) {
        case NimbalCore::NbErrFileChangedOutside: return TranslatedText(IDS_FILE_CHANGED_OUTSIDE, {path}) + ending;
        case NimbalCore::NbErrNoPlaceInFile: return TranslatedText(IDS_NO_PLACE_IN_FILE, {path}) + ending;
        default: break;
        }
    } catch (...) {
        // Told as a failed save, whatever it was.
    }
    return WithWriteFailureCause(TranslatedText(IDS_UNABLE_TO_SAVE, {path}), WriteFailureCause(failure), ending);
}

std::string ExportFailureText(const std::exception_ptr& failure, int failedText, const std::string& source,
                              const std::string& target, const std::string& ending) {
    std::string cause = WriteFailureCause(failure);
    // A target whose place gave no answer in time is named: the user may
    // look at the place, or try again once it answers.
    if (cause.empty() && SystemErrorOf(failure) == ETIMEDOUT) {
        cause = TranslatedText(IDS_PATH_NO_ANSWER, {target});
        if (!cause.empty() && cause.back() == '.') cause.pop_back();
    }
    return TextWithCause(failedText, {source, target}, cause, ending);
}

std::string NewFolderFailureText(const std::string& folder, int systemError) {
    std::string cause = WriteFailureCause(systemError);
    if (cause.empty() && systemError != 0) cause = SystemWords(systemError);
    return WithWriteFailureCause(TranslatedText(IDS_NEW_FOLDER_FAILED, {folder}), cause);
}

std::string BatchSavedCountText(int saved, int notSaved) {
    return SubstituteNumbers(LoadTranslatedString(IDS_BATCH_SAVED_COUNT), {saved, saved + notSaved, notSaved});
}
