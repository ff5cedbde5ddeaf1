#pragma once
// How a second instance reaches the first: a lock the first instance holds
// for its life, and a connection to its automation server on the topic of
// later starts, with the items Ready, Visible, "OpenFolder <path>"
// (Request), Visible (Poke) and Raise (Execute). The program's transport is
// wxClient over the Unix socket; tests script one that behaves as it does.
//
// Every wait on the first instance ends by a deadline the caller gives: a
// first instance that is stopped, or busy in one long task, still has its
// connections taken (the system queues them) but answers nothing, and
// nothing else would end the wait.
#include <chrono>
#include <memory>
#include <string>

using InstanceDeadline = std::chrono::steady_clock::time_point;

class InstanceConnection {
public:
    virtual ~InstanceConnection() = default;
    // The one exchange the other side answers. false when it was refused
    // (an item the server does not know), failed (the server went away) or
    // was not answered by answerBy.
    virtual bool Request(const std::string& item, std::string& answer, InstanceDeadline answerBy) = 0;
    // Written, not answered: true once the message is on its way, whatever
    // the other side does with it (takes it, refuses it, or is stopped and
    // never reads it); false only when the connection is gone or the write
    // could not finish by answerBy. Only a Request after it tells that it
    // arrived.
    virtual bool Poke(const std::string& item, const std::string& value, InstanceDeadline answerBy) = 0;
    virtual bool Execute(const std::string& command, InstanceDeadline answerBy) = 0;
};

class InstanceTransport {
public:
    virtual ~InstanceTransport() = default;
    // Takes the single-instance lock; true when this process now holds it
    // (no other live instance holds it).
    virtual bool TryTakeLock() = 0;
    // A connection to the first instance's server, made and accepted by
    // answerBy, or null.
    virtual std::unique_ptr<InstanceConnection> Connect(InstanceDeadline answerBy) = 0;
    virtual void SleepMs(int milliseconds) = 0;
    // The time the waits and deadlines are measured in.
    virtual InstanceDeadline Now() = 0;
};
