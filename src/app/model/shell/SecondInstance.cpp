#include "SecondInstance.h"

#include "LocalizedText.h"
#include "StringIds.h"
#include "TextSubstitution.h"

namespace {

constexpr const char* kErrNoLmExe = "IDS_ERR_NO_LM_EXE";

SecondInstanceResult Fail(MessageBoxService& boxes, const std::string& message) {
    boxes.Show(message, LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
    return {SecondInstanceResult::kFailed, message};
}

// The exchanges of the hand-over, each to be answered within the bound
// counted from the first instance's last answer.
class BoundedExchanges {
public:
    BoundedExchanges(InstanceTransport& transport, InstanceConnection& connection, InstanceDeadline lastAnswer,
                     std::chrono::milliseconds bound)
        : transport_(transport), connection_(connection), lastAnswer_(lastAnswer), bound_(bound) {}

    bool Request(const std::string& item, std::string& answer) {
        return Answered(connection_.Request(item, answer, lastAnswer_ + bound_));
    }
    bool Poke(const std::string& item, const std::string& value) {
        return Answered(connection_.Poke(item, value, lastAnswer_ + bound_));
    }
    bool Execute(const std::string& command) { return Answered(connection_.Execute(command, lastAnswer_ + bound_)); }
    // Whether the last exchange failed for want of an answer, rather than
    // being refused or cut.
    bool Unanswered() const { return unanswered_; }

private:
    bool Answered(bool answered) {
        if (answered)
            lastAnswer_ = transport_.Now();
        else
            unanswered_ = transport_.Now() >= lastAnswer_ + bound_;
        return answered;
    }

    InstanceTransport& transport_;
    InstanceConnection& connection_;
    InstanceDeadline lastAnswer_;
    std::chrono::milliseconds bound_;
    bool unanswered_ = false;
};

bool Forward(BoundedExchanges& exchanges, const std::string& path) {
    std::string visible;
    if (!exchanges.Request("Visible", visible)) return false;
    if (visible == "0" && !exchanges.Poke("Visible", "1")) return false;
    return exchanges.Poke("OpenFolder", path);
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
        if (connection && connection->Request("Ready", ready, lastAnswer + silenceLimit)) {
            lastAnswer = transport.Now();
            if (ready == "1") break;
        }
        connection.reset();
        if (transport.Now() - lastAnswer >= silenceLimit)
            return Fail(boxes, LoadTranslatedString(IDS_ERR_FIRST_INSTANCE_SILENT));
        transport.SleepMs(kInstancePollMs);
    }

    BoundedExchanges exchanges(transport, *connection, lastAnswer, silenceLimit);
    bool forwarded = exchanges.Execute("Raise");
    for (size_t i = 0; forwarded && i < paths.size(); ++i) forwarded = Forward(exchanges, paths[i]);
    // The connection ends before the user is told.
    connection.reset();
    if (forwarded) return {SecondInstanceResult::kForwarded, ""};
    return Fail(boxes, exchanges.Unanswered() ? LoadTranslatedString(IDS_ERR_FIRST_INSTANCE_SILENT) : kErrNoLmExe);
}
