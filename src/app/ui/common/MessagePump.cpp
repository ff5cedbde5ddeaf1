#include "MessagePump.h"

#include "NestedLoops.h"
#include "ScopeGuard.h"

#include <wx/app.h>

namespace {

bool pumping = false;

} // namespace

bool PumpingMessages() { return pumping; }

void PumpMessages() {
    if (pumping || !wxTheApp) return;
    pumping = true;
    // A handler that threw ends the pump too: what waits for the pump's end
    // must not wait for good.
    const lumora::ScopeExit over([]() noexcept { pumping = false; });
    NestedLoops::Scope nested("a progress window's pump");
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}
