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

bool Forward(InstanceConnection& connection, const std::string& path) {
    std::string visible;
    if (!connection.Request("Visible", visible)) return false;
    if (visible == "0" && !connection.Poke("Visible", "1")) return false;
    return connection.Poke("OpenFolder", path);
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
    // server gone or held) would keep this process waiting unseen: once
    // the bound has passed since its last answer, the user is told.
    std::unique_ptr<InstanceConnection> connection;
    auto lastAnswer = transport.Now();
    for (;;) {
        if (transport.TryTakeLock()) return {SecondInstanceResult::kStartAsFirst, ""};
        connection = transport.Connect();
        std::string ready;
        if (connection && connection->Request("Ready", ready)) {
            if (ready == "1") break;
            lastAnswer = transport.Now();
        }
        connection.reset();
        if (transport.Now() - lastAnswer >= silenceLimit)
            return Fail(boxes, LoadTranslatedString(IDS_ERR_FIRST_INSTANCE_SILENT));
        transport.SleepMs(kInstancePollMs);
    }

    if (!connection->Execute("Raise")) return Fail(boxes, kErrNoLmExe);
    for (const std::string& path : paths)
        if (!Forward(*connection, path)) return Fail(boxes, kErrNoLmExe);
    return {SecondInstanceResult::kForwarded, ""};
}
