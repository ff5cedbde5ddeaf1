#pragma once
// The automation server of the first instance: one socket in the runtime
// folder with two topics, "Lumora" for automation clients and one for later
// starts; the items are answered by the automation model. An automation
// client's connection holds one automation document for its life (while
// one lives, closing the frame only hides it); a later start's holds none.
#include <wx/ipc.h>

#include <memory>
#include <string>

class AutomationServer;
class CLumoraDoc;

// One connection: its exchanges answered by the automation model, each in
// the order it arrived.
class LumoraConnection : public wxConnection {
public:
    LumoraConnection(AutomationServer& items, bool automationClient);
    ~LumoraConnection() override;

    const void* OnRequest(const wxString& topic, const wxString& item, size_t* size, wxIPCFormat format) override;
    bool OnPoke(const wxString& topic, const wxString& item, const void* data, size_t size,
                wxIPCFormat format) override;
    bool OnExec(const wxString& topic, const wxString& command) override;
    bool OnDisconnect() override;

private:
    AutomationServer& items_;
    std::unique_ptr<CLumoraDoc> doc_;
    std::string answer_;
};

class LumoraServer : public wxServer {
public:
    explicit LumoraServer(AutomationServer& items) : items_(items) {}
    ~LumoraServer() override;
    // Removes a socket file left by a process that died (the caller holds
    // the instance lock, so no live server owns it) and listens.
    bool Listen(const std::string& socketPath);
    // A connection for either topic; null for any other.
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;

private:
    AutomationServer& items_;
    std::string socketPath_;
};
