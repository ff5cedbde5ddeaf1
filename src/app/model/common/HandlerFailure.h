#pragma once
// The last guard of the event loop: an error that left an event handler.
// The core's errors come from renders of files that changed or broke on
// disk, so the user reads "Unable to render image." (one box at a time: a
// paint that fails again while it is up adds none) and the program goes on
// with the unsaved work of its windows. True when the loop goes on; false
// for what is no error of the program's (the loop ends as the toolkit's).
#include <exception>

bool ReportHandlerFailure(const std::exception_ptr& error);
// Whether ReportHandlerFailure tells the error (and the loop goes on).
bool IsProgramFailure(const std::exception_ptr& error);
