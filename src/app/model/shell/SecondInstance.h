#pragma once
// A second instance hands its command line to the first: it waits while the
// first instance holds the lock until the first answers Ready, brings it
// forward and has it open every path, each on an exchange the first answers
// once it has taken the path. When the lock comes free the process starts
// as the first instance instead (the first one failed, was killed, or was a
// start that ended); when the first stays silent too long, the user is told
// and it ends.
#include "InstanceTransport.h"
#include "MessageBoxService.h"

#include <chrono>
#include <string>
#include <vector>

constexpr int kInstancePollMs = 100;
// How long a first instance that holds the lock may stay silent (no
// connection, no answer) before the user is told it does not answer; no
// wait on it, a connection's greeting or an exchange, lasts longer. A
// running first instance answers at the next poll; one still starting is
// silent only for the splash's second and the loading of its frame, and
// answers "not ready" from then on (also while a start that will end
// prints or shows its last message), which starts the count again.
constexpr std::chrono::milliseconds kFirstInstanceSilenceLimit{10000};

struct SecondInstanceResult {
    enum Outcome {
        kForwarded,    // done; the process ends with status 0
        kStartAsFirst, // the lock is ours now: start as the first instance
        kFailed,       // a message was shown; the process ends with status 1
    };
    Outcome outcome = kForwarded;
    std::string message; // the literal shown on kFailed
};

// socketPath empty (the runtime folder was refused, for the reason
// given): "Lumora cannot start." with that reason. A first instance that
// holds the lock and has not answered for silenceLimit, before Ready or
// during the hand-over: "Lumora is already running but does not answer."
// (tests pass a short limit), whichever exchange it stopped at. A path the
// first instance refuses, or an exchange it cuts before it has taken them
// all (it is ending): "<path> was not handed over: ..." naming the path;
// with no path to hand over: "IDS_ERR_NO_LM_EXE". Messages go to boxes (and
// the caller's stderr).
SecondInstanceResult RunSecondInstance(InstanceTransport& transport, const std::string& socketPath,
                                       const std::vector<std::string>& paths, MessageBoxService& boxes,
                                       const std::string& noSocketReason = {},
                                       std::chrono::milliseconds silenceLimit = kFirstInstanceSilenceLimit);
