#pragma once
// The toolkit's own checks of how the program calls it (a window destroyed
// while it holds the mouse, a wrong index). One that fails is the program's
// fault, never the photographer's business: it never comes up as a box
// (whose loop would run the program's timers and handlers over whatever the
// check was about). It is reported as the nested-loop guard reports its
// faults (ToolkitCallback::Fail): a line on the standard error, and in the
// tests' runs of the program the end of the process.
#include <wx/string.h>

namespace ToolkitChecks {

// From now on every failed check is reported so.
void Install();

// The report of one failed check (the toolkit's assertion handler).
void Report(const wxString& file, int line, const wxString& function, const wxString& condition,
            const wxString& message);

} // namespace ToolkitChecks
