// The other instance, for the journeys of the hand-over between a later
// start and the first, built on the program's own server, client and lock:
//
//   instancepeer first [--stop-at N] [--hidden] [--ending]
//     Holds the instance lock and serves the program's items (its main
//     frame hidden with --hidden), opening nothing: a path handed over is
//     written out as taken. With --stop-at it stops itself (SIGSTOP) when
//     the N-th exchange of its connections arrives, before reading it; 0
//     is the greeting that makes a connection. So a later start meets a
//     first instance stopped after any step of the hand-over. With
//     --ending its quit closes the documents once it has answered Ready,
//     and the paths handed over after are refused.
//   instancepeer ask ITEM
//     Asks the running instance for ITEM as a later start does; writes
//     "answer <text>".
//   instancepeer hold later|automation
//     Connects as a later start or as an automation client, has Ready
//     answered and keeps the connection until it is ended.
//
// Everything it says goes to the standard error, one line each, unbuffered.
#include "AutomationServer.h"
#include "LumoraServer.h"
#include "RuntimeFolder.h"
#include "WxInstanceTransport.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/ipc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void Say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The frame the items show and hide, and the paths they hand over.
class PeerTarget : public AutomationTarget {
public:
    explicit PeerTarget(bool visible) : visible_(visible) {}
    bool IsMainFrameVisible() override { return visible_; }
    void ShowMainFrame(bool show) override {
        visible_ = show;
        Say(show ? "shown" : "hidden");
    }
    void OpenDocument(const std::string& path, std::function<void(bool)>) override { Say("taken " + path); }
    void BringForward() override { Say("raised"); }

private:
    bool visible_;
};

// Counts the exchanges as they arrive and stops the process at the chosen
// one.
class Steps {
public:
    explicit Steps(int stopAt) : stopAt_(stopAt) {}
    void Arrived(const std::string& what) {
        Say("exchange " + std::to_string(count_) + " " + what);
        if (count_++ == stopAt_) {
            Say("stopped at " + what);
            std::raise(SIGSTOP);
        }
    }

private:
    int stopAt_;
    int count_ = 0;
};

class CountedConnection : public LumoraConnection {
public:
    CountedConnection(AutomationServer& items, bool automationClient, Steps& steps, bool ending)
        : LumoraConnection(items, automationClient), items_(items), steps_(steps), ending_(ending) {}
    const void* OnRequest(const wxString& topic, const wxString& item, size_t* size, wxIPCFormat format) override {
        steps_.Arrived("Request " + item.utf8_string());
        const void* answer = LumoraConnection::OnRequest(topic, item, size, format);
        if (ending_ && item == kReadyItem) items_.SetEnding();
        return answer;
    }
    bool OnPoke(const wxString& topic, const wxString& item, const void* data, size_t size,
                wxIPCFormat format) override {
        steps_.Arrived("Poke " + item.utf8_string());
        return LumoraConnection::OnPoke(topic, item, data, size, format);
    }
    bool OnExec(const wxString& topic, const wxString& command) override {
        steps_.Arrived("Execute " + command.utf8_string());
        return LumoraConnection::OnExec(topic, command);
    }

private:
    AutomationServer& items_;
    Steps& steps_;
    bool ending_;
};

class CountedServer : public LumoraServer {
public:
    CountedServer(AutomationServer& items, Steps& steps, bool ending)
        : LumoraServer(items), items_(items), steps_(steps), ending_(ending) {}
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
        steps_.Arrived("greeting " + topic.utf8_string());
        if (topic != kAutomationTopic && topic != kHandOverTopic) return nullptr;
        return new CountedConnection(items_, topic == kAutomationTopic, steps_, ending_);
    }

private:
    AutomationServer& items_;
    Steps& steps_;
    bool ending_;
};

InstanceDeadline InTenSeconds() { return std::chrono::steady_clock::now() + std::chrono::seconds(10); }

int First(WxInstanceTransport& transport, const std::string& socketPath, int stopAt, bool hidden, bool ending) {
    if (!transport.TryTakeLock()) {
        Say("another instance holds the lock");
        return 1;
    }
    PeerTarget target(!hidden);
    AutomationServer items(target);
    items.SetReady();
    Steps steps(stopAt);
    CountedServer server(items, steps, ending);
    if (!server.Listen(socketPath)) {
        Say("cannot listen on " + socketPath);
        return 1;
    }
    Say("listening");
    const std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    return loop->Run();
}

int Ask(WxInstanceTransport& transport, const std::string& item) {
    std::unique_ptr<InstanceConnection> connection = transport.Connect(InTenSeconds());
    if (!connection) {
        Say("no connection");
        return 2;
    }
    std::string answer;
    if (!connection->Request(item, answer, InTenSeconds())) {
        Say("no answer");
        return 1;
    }
    Say("answer " + answer);
    return 0;
}

int Hold(WxInstanceTransport& transport, const std::string& socketPath, const std::string& as) {
    std::string ready;
    std::unique_ptr<InstanceConnection> later;
    wxConnectionBase* automation = nullptr;
    wxClient client;
    if (as == "later") {
        later = transport.Connect(InTenSeconds());
        if (!later || !later->Request(kReadyItem, ready, InTenSeconds())) {
            Say("no connection");
            return 2;
        }
    } else {
        automation = client.MakeConnection("localhost", wxString::FromUTF8(socketPath), kAutomationTopic);
        size_t size = 0;
        if (!automation || !automation->Request(kReadyItem, &size, wxIPC_TEXT)) {
            Say("no connection");
            return 2;
        }
    }
    Say("held");
    for (;;) ::pause();
}

} // namespace

int main(int argc, char** argv) {
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk() || argc < 2) return 64;
    const RuntimeFolder runtime = ResolveRuntimeFolder();
    const std::string socketPath = AutomationSocketPath(runtime.path);
    WxInstanceTransport transport(runtime.path, socketPath);
    const std::string mode = argv[1];
    if (mode == "first") {
        int stopAt = -1;
        bool hidden = false, ending = false;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--stop-at") == 0 && i + 1 < argc)
                stopAt = std::atoi(argv[++i]);
            else if (std::strcmp(argv[i], "--hidden") == 0)
                hidden = true;
            else if (std::strcmp(argv[i], "--ending") == 0)
                ending = true;
        }
        return First(transport, socketPath, stopAt, hidden, ending);
    }
    if (mode == "ask" && argc == 3) return Ask(transport, argv[2]);
    if (mode == "hold" && argc == 3) return Hold(transport, socketPath, argv[2]);
    return 64;
}
