#pragma once
// Where each thread of the program stands, told on a test's request. A test
// that gave up waiting on the program asks each thread, by a signal, to
// write its return addresses to a file, and reads them
// back against the program's files. A debugger cannot serve every such
// case: it stops every thread before it reads any, and a thread held inside
// a file system's request (a share that stopped answering) cannot be
// stopped, so the debugger waits as long as the share holds and tells
// nothing. Here every thread that can run tells at once; one held in the
// kernel tells when it comes out. The reports go to a file of their own,
// which the test names: the program's error output is the program's, and
// tests read it for what the program says.
//
// Each report reads:
//   stack of thread <tid>
//   <one line per frame, as glibc's backtrace_symbols_fd writes it>
//   end of stack of thread <tid>
// and reports of several threads never mix.
#include <csignal>

namespace lumora::StackReport {

// The signal a test sends each thread (tgkill) to have it tell.
inline constexpr int kSignal = SIGUSR2;
// The environment variable a test sets to the file the reports go to (it
// is added to), to have the program listen for the signal.
inline constexpr const char* kEnvironment = "LUMORA_STACK_REPORT";

// Listens for kSignal when the environment names a file that opens; a
// start by a user leaves the signal at its default. Called once, before
// the program's threads start.
void ListenIfAsked();
// Whether the program listens.
bool Listening();
// Has every thread of the process tell (the calling one too), when the
// program listens; a thread that can run tells before this returns or soon
// after.
void TellEveryThread();
// A line of the program's own into the reports (why a wait holds the
// window's thread), when the program listens; never in a signal handler.
void Note(const char* line);

} // namespace lumora::StackReport
