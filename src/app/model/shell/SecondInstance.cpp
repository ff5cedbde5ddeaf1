#include "SecondInstance.h"

#include "AutomationServer.h"
#include "LocalizedText.h"
#include "StringIds.h"
#include "TextSubstitution.h"

namespace {

constexpr const char* kErrNoLmExe = "IDS_ERR_NO_LM_EXE";

SecondInstanceResult Fail(MessageBoxService& boxes, const std::string& message) {
    boxes.Show(message, LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
    return {SecondInstanceResult::kFailed, message};
}

// The exchanges of the hand-over. Only a Request is answered: a Poke or an
// Execute returns once written, whatever the first instance does with it
// (even when it is stopped and never reads it), so it is no answer; the
// Request after it is. Each Request is to be answered within the bound
// counted from the first instance's last answer.
class BoundedExchanges {
public:
    BoundedExchanges(InstanceTransport& transport, InstanceConnection& connection, InstanceDeadline lastAnswer,
                     std::chrono::milliseconds bound)
        : transport_(transport), connection_(connection), lastAnswer_(lastAnswer), bound_(bound) {}

    bool Request(const std::string& item, std::string& answer) {
        if (connection_.Request(item, answer, lastAnswer_ + bound_)) {
            lastAnswer_ = transport_.Now();
            return true;
        }
        return Failed();
    }
    bool Poke(const std::string& item, const std::string& value) {
        return connection_.Poke(item, value, lastAnswer_ + bound_) || Failed();
    }
    bool Execute(const std::string& command) { return connection_.Execute(command, lastAnswer_ + bound_) || Failed(); }
    // Whether the last exchange failed for want of an answer, rather than
    // being refused or cut.
    bool Unanswered() const { return unanswered_; }

private:
    bool Failed() {
        unanswered_ = transport_.Now() >= lastAnswer_ + bound_;
        return false;
    }

    InstanceTransport& transport_;
    InstanceConnection& connection_;
    InstanceDeadline lastAnswer_;
    std::chrono::milliseconds bound_;
    bool unanswered_ = false;
};

enum class Handed { kTaken, kRefused, kFailed };

// One path: the frame shown first (an automation start keeps it hidden),
// then the path, whose answer says whether the first instance took it and
// that the Visible set before it arrived.
Handed HandOver(BoundedExchanges& exchanges, const std::string& path) {
    std::string visible;
    if (!exchanges.Request(kVisibleItem, visible)) return Handed::kFailed;
    if (visible == "0" && !exchanges.Poke(kVisibleItem, "1")) return Handed::kFailed;
    std::string taken;
    if (!exchanges.Request(kOpenFolderRequestPrefix + path, taken)) return Handed::kFailed;
    return taken == "1" ? Handed::kTaken : Handed::kRefused;
}

} // namespace

SecondInstanceResult RunSecondInstance(InstanceTransport& transport, const std::string& socketPath,
                                       const std::vector<std::string>& paths, MessageBoxService& boxes,
                                       const std::string& noSocketReason, std::chrono::milliseconds silenceLimit) {
    // Without the folder the instances meet in, this one can neither find
    // a first instance nor be one: the user learns why.
    if (socketPath.empty()) return Fail(boxes, TranslatedText(IDS_ERR_RUNTIME_FOLDER, {noSocketReason}));

    // Wait for the first instance only while it lives: a first instance
    // that failed its start-up or was killed leaves the lock free, and this
    // process then takes its place. One that lives but stays silent (its
    // server gone, held or stopped) would keep this process waiting unseen:
    // no wait on it outlasts the bound since its last answer, and once the
    // bound has passed the user is told.
    std::unique_ptr<InstanceConnection> connection;
    auto lastAnswer = transport.Now();
    for (;;) {
        if (transport.TryTakeLock()) return {SecondInstanceResult::kStartAsFirst, ""};
        connection = transport.Connect(lastAnswer + silenceLimit);
        std::string ready;
        if (connection && connection->Request(kReadyItem, ready, lastAnswer + silenceLimit)) {
            lastAnswer = transport.Now();
            if (ready == "1") break;
        }
        connection.reset();
        if (transport.Now() - lastAnswer >= silenceLimit)
            return Fail(boxes, LoadTranslatedString(IDS_ERR_FIRST_INSTANCE_SILENT));
        transport.SleepMs(kInstancePollMs);
    }

    BoundedExchanges exchanges(transport, *connection, lastAnswer, silenceLimit);
    bool handed = exchanges.Execute(kRaiseCommand);
    std::string visible;
    // With no path to hand over, an answer still says Raise arrived.
    if (handed && paths.empty()) handed = exchanges.Request(kVisibleItem, visible);
    size_t next = 0; // the path being handed over
    while (handed && next < paths.size()) {
        handed = HandOver(exchanges, paths[next]) == Handed::kTaken;
        if (handed) ++next;
    }
    // The connection ends before the user is told.
    connection.reset();
    if (handed) return {SecondInstanceResult::kForwarded, ""};
    if (exchanges.Unanswered()) return Fail(boxes, LoadTranslatedString(IDS_ERR_FIRST_INSTANCE_SILENT));
    // The first instance refused or went (it is ending): the path it did
    // not take is named, and this start leaves it to the next.
    if (!paths.empty()) return Fail(boxes, TranslatedText(IDS_ERR_NOT_HANDED_OVER, {paths[next]}));
    return Fail(boxes, kErrNoLmExe);
}
