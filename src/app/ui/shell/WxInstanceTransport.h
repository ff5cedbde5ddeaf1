#pragma once
// How this process meets the other instances: the single-instance lock in
// the runtime folder and a wxClient connection on the automation socket.
//
// The toolkit waits ten minutes for an answer and takes no shorter time
// for the greeting that opens a connection. So each exchange runs under a
// guard thread: when the exchange's deadline passes first, the guard shuts
// this process's sockets to the automation socket down, and the toolkit's
// wait ends as for a server that went away.
#include "InstanceTransport.h"

#include <memory>
#include <string>

class wxSingleInstanceChecker;
class ExchangeGuard;

class WxInstanceTransport : public InstanceTransport {
public:
    WxInstanceTransport(std::string runtimeFolder, std::string socketPath);
    ~WxInstanceTransport() override;

    bool TryTakeLock() override;
    std::unique_ptr<InstanceConnection> Connect(InstanceDeadline answerBy) override;
    void SleepMs(int milliseconds) override;
    InstanceDeadline Now() override;

private:
    std::string runtimeFolder_;
    std::string socketPath_;
    std::unique_ptr<wxSingleInstanceChecker> lock_;
    // Made at the first connection; its thread lives as long as the
    // transport.
    std::shared_ptr<ExchangeGuard> guard_;
};
