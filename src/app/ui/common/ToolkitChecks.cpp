/*
 * Turns a failed wxWidgets assertion into one line of text and passes it, as UTF-8, to
 * ToolkitCallback::Fail; Report receives the assertions once Install has made it the handler.
 */
#include "ToolkitChecks.h"

#include "ToolkitCallback.h"

#include <wx/debug.h>

namespace ToolkitChecks {

void Install() { wxSetAssertHandler(&Report); }

void Report(const wxString& file, int line, const wxString& function, const wxString& condition,
            const wxString& message) {
    wxString text = "Lumora: a check of the toolkit failed in " + function + " (" + file + ":" +
                    wxString::Format("%d", line) + "): " + condition;
    // Many assertions carry no message; the line then ends at the condition, with no dangling
    // dash.
    if (!message.empty()) text += " - " + message;
    ToolkitCallback::Fail(text.utf8_string());
}

} // namespace ToolkitChecks
