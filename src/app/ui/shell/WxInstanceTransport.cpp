#include "WxInstanceTransport.h"

#include "RuntimeFolder.h"

#include <wx/ipc.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <string_view>
#include <thread>
#include <unistd.h>

// Ends the toolkit's wait on the first instance at a deadline. An exchange
// is armed with its deadline before it starts and disarmed when it
// returns; the guard's thread, finding an armed exchange past its
// deadline, shuts down every socket of this process whose peer is the
// automation socket. Only this process's own connections to the first
// instance have that peer, and the exchange under way holds its socket
// open, so no other file is touched.
class ExchangeGuard {
public:
    explicit ExchangeGuard(std::string socketPath) : socketPath_(std::move(socketPath)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~ExchangeGuard() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Holds a deadline for the exchange in its scope.
    class Armed {
    public:
        Armed(ExchangeGuard& guard, InstanceDeadline deadline) : guard_(guard) { guard_.Arm(deadline); }
        ~Armed() { guard_.Disarm(); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

    private:
        ExchangeGuard& guard_;
    };

private:
    void Arm(InstanceDeadline deadline) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            armed_ = true;
            deadline_ = deadline;
        }
        wake_.notify_all();
    }
    void Disarm() {
        std::lock_guard<std::mutex> hold(mutex_);
        armed_ = false;
    }

    void Run() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!stop_) {
            if (!armed_) {
                wake_.wait(hold);
                continue;
            }
            if (std::chrono::steady_clock::now() < deadline_) {
                wake_.wait_until(hold, deadline_);
                continue;
            }
            // Cut while holding the lock: the exchange cannot return and
            // let its socket go until the cut is done.
            CutConnections();
            armed_ = false;
        }
    }

    void CutConnections() const {
        DIR* fds = ::opendir("/proc/self/fd");
        if (!fds) return;
        while (const dirent* entry = ::readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
            // The exchange's thread closes its socket as soon as the cut
            // reaches it, while this walk goes on: what the descriptor is
            // comes from its link's name, not from a call on the descriptor
            // another thread may be closing.
            char link[64];
            const std::string linkPath = "/proc/self/fd/" + std::string(entry->d_name);
            const ssize_t linkSize = ::readlink(linkPath.c_str(), link, sizeof link);
            if (linkSize <= 0 || std::string_view(link, size_t(linkSize)).rfind("socket:", 0) != 0) continue;
            sockaddr_un peer{};
            socklen_t size = sizeof peer;
            if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sun_family != AF_UNIX)
                continue;
            const size_t pathBytes =
                size > offsetof(sockaddr_un, sun_path) ? size - offsetof(sockaddr_un, sun_path) : 0;
            const std::string peerPath(peer.sun_path, ::strnlen(peer.sun_path, pathBytes));
            if (peerPath == socketPath_) ::shutdown(int(fd), SHUT_RDWR);
        }
        ::closedir(fds);
    }

    const std::string socketPath_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool stop_ = false;
    InstanceDeadline deadline_{};
    std::thread thread_;
};

namespace {

// A connection that stays the caller's when the server goes away: the
// toolkit's own handling of a lost connection would delete it.
class KeptConnection : public wxConnection {
public:
    bool OnDisconnect() override { return true; }
};

class KeepingClient : public wxClient {
public:
    wxConnectionBase* OnMakeConnection() override { return new KeptConnection; }
};

class WxInstanceConnection : public InstanceConnection {
public:
    WxInstanceConnection(wxConnectionBase* connection, std::shared_ptr<ExchangeGuard> guard)
        : connection_(connection), guard_(std::move(guard)) {}
    ~WxInstanceConnection() override {
        connection_->Disconnect();
        delete connection_;
    }

    bool Request(const std::string& item, std::string& answer, InstanceDeadline answerBy) override {
        const ExchangeGuard::Armed armed(*guard_, answerBy);
        size_t size = 0;
        const void* data = connection_->Request(wxString::FromUTF8(item), &size, wxIPC_TEXT);
        if (!data) return false;
        answer.assign(static_cast<const char*>(data), size);
        while (!answer.empty() && answer.back() == '\0') answer.pop_back();
        return true;
    }
    bool Poke(const std::string& item, const std::string& value, InstanceDeadline answerBy) override {
        const ExchangeGuard::Armed armed(*guard_, answerBy);
        return connection_->Poke(wxString::FromUTF8(item), value.c_str(), value.size() + 1, wxIPC_TEXT);
    }
    bool Execute(const std::string& command, InstanceDeadline answerBy) override {
        const ExchangeGuard::Armed armed(*guard_, answerBy);
        return connection_->Execute(wxString::FromUTF8(command));
    }

private:
    wxConnectionBase* connection_;
    std::shared_ptr<ExchangeGuard> guard_;
};

} // namespace

WxInstanceTransport::WxInstanceTransport(std::string runtimeFolder, std::string socketPath)
    : runtimeFolder_(std::move(runtimeFolder)), socketPath_(std::move(socketPath)) {}

WxInstanceTransport::~WxInstanceTransport() = default;

bool WxInstanceTransport::TryTakeLock() {
    if (lock_) return true;
    if (runtimeFolder_.empty()) return false;
    auto lock = std::make_unique<wxSingleInstanceChecker>();
    if (!lock->Create(kInstanceLockName, wxString::FromUTF8(runtimeFolder_ + "/"))) return false;
    // A lock file left by a process that died is not held: the checker
    // takes it over.
    if (lock->IsAnotherRunning()) return false;
    lock_ = std::move(lock);
    return true;
}

std::unique_ptr<InstanceConnection> WxInstanceTransport::Connect(InstanceDeadline answerBy) {
    if (socketPath_.empty()) return nullptr;
    if (!guard_) guard_ = std::make_shared<ExchangeGuard>(socketPath_);
    KeepingClient client;
    wxLogNull quiet;
    wxConnectionBase* connection = nullptr;
    {
        const ExchangeGuard::Armed armed(*guard_, answerBy);
        connection = client.MakeConnection("localhost", wxString::FromUTF8(socketPath_), kHandOverTopic);
    }
    if (!connection) return nullptr;
    return std::make_unique<WxInstanceConnection>(connection, guard_);
}

void WxInstanceTransport::SleepMs(int milliseconds) { wxMilliSleep(milliseconds); }

InstanceDeadline WxInstanceTransport::Now() { return std::chrono::steady_clock::now(); }
