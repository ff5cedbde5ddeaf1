/*
 * Builds an error's one-line text from the message, code, source position and time recorded at
 * construction. Both what() and GetDescription() answer from description_, which the first call
 * fills. The text is composed before the lock is taken.
 */
#include "YlmError.h"

#include "LocalTime.h"

#include "HeldLocks.h"

#include <cstdio>
#include <mutex>
#include <sstream>

namespace {

// Guards only the copy of a finished text into its error.
lumora::CountedLock<std::mutex>& descriptionMutex() {
    static lumora::CountedLock<std::mutex> m("the error texts' lock");
    return m;
}

// The 24 characters of the C library's date text (without its line feed):
// "Thu Dec 10 17:01:16 2026".
std::string dateText(time_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (!lumora::LocalTime::fromTime(t, tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) {
        // Without a usable date the placeholder keeps the same 24 characters; the cut drops its
        // line feed.
        return std::string("Day Mon No hh:mm:ss Year\n").substr(0, 24);
    }
    char buf[64];
    // The day takes three places, so the 5th prints as "Jan  5" and the columns stay aligned.
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[tm.tm_wday], months[tm.tm_mon], tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return std::string(buf).substr(0, 24);
}

} // namespace

YlmError::YlmError(const char* message, int code, const char* sourceFile, int line, int systemError)
    : message_(message ? message : ""), code_(code), line_(line), systemError_(systemError),
      sourceFile_(sourceFile ? sourceFile : ""), creationTime_(time(nullptr)) {}

YlmError::~YlmError() = default;

const char* YlmError::what() const noexcept { return const_cast<YlmError*>(this)->GetDescription(); }

const char* YlmError::GetDescription() {
    if (description_.empty()) {
        std::ostringstream text;
        text << "YlmError - " << message_ << ':' << code_ << ", " << sourceFile_ << " line " << line_ << "  "
             << dateText(creationTime_);
        std::string built = text.str();
        std::lock_guard lock(descriptionMutex());
        // Checked again under the lock: another caller may have stored its text meanwhile, and
        // replacing that would invalidate a pointer already handed out.
        if (description_.empty()) description_ = std::move(built);
    }
    return description_.c_str();
}
