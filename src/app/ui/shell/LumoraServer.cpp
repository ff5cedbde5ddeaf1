/*
 * Carries socket exchanges to the automation model: the server makes a connection for a topic it
 * knows, and the connection passes each request, poke and execute on as UTF-8 to the shared
 * AutomationServer, which must outlive both. Each connection callback opens a ToolkitCallback
 * scope before anything else.
 */
#include "LumoraServer.h"

#include "AutomationServer.h"
#include "CLumoraDoc.h"
#include "RuntimeFolder.h"
#include "ToolkitCallback.h"

#include <unistd.h>

LumoraConnection::LumoraConnection(AutomationServer& items, bool automationClient)
    : items_(items), doc_(automationClient ? std::make_unique<CLumoraDoc>() : nullptr) {}

LumoraConnection::~LumoraConnection() = default;

const void* LumoraConnection::OnRequest(const wxString&, const wxString& item, size_t* size, wxIPCFormat) {
    const ToolkitCallback::Scope callback("a connection's Request");
    // The answer is kept in a member because the returned pointer must outlive this call; the next
    // request overwrites it. The size counts the terminating zero, so "abc" gives 4.
    if (!items_.OnRequest(item.utf8_string(), answer_)) return nullptr;
    if (size) *size = answer_.size() + 1;
    return answer_.c_str();
}

bool LumoraConnection::OnPoke(const wxString&, const wxString& item, const void* data, size_t size, wxIPCFormat) {
    const ToolkitCallback::Scope callback("a connection's Poke");
    std::string value(static_cast<const char*>(data), size);
    // The sender's terminating zero is not part of the value.
    while (!value.empty() && value.back() == '\0') value.pop_back();
    return items_.OnPoke(item.utf8_string(), value);
}

bool LumoraConnection::OnExec(const wxString&, const wxString& command) {
    const ToolkitCallback::Scope callback("a connection's Execute");
    return items_.OnExecute(command.utf8_string());
}

bool LumoraConnection::OnDisconnect() {
    const ToolkitCallback::Scope callback("a connection's end");
    // Released ahead of the base call, which by default deletes this connection: no member may be
    // touched after it.
    doc_.reset();
    return wxConnection::OnDisconnect();
}

LumoraServer::~LumoraServer() = default;

bool LumoraServer::Listen(const std::string& socketPath) {
    // An empty path is refused before anything is unlinked.
    if (socketPath.empty()) return false;
    ::unlink(socketPath.c_str());
    socketPath_ = socketPath;
    return Create(wxString::FromUTF8(socketPath));
}

wxConnectionBase* LumoraServer::OnAcceptConnection(const wxString& topic) {
    if (topic == kAutomationTopic) return new LumoraConnection(items_, true);
    if (topic == kHandOverTopic) return new LumoraConnection(items_, false);
    return nullptr;
}
