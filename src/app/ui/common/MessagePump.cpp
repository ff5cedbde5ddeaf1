#include "MessagePump.h"

#include "NestedLoops.h"

#include <wx/app.h>

void PumpMessages() {
    static bool pumping = false;
    if (pumping || !wxTheApp) return;
    pumping = true;
    {
        NestedLoops::Scope nested("a progress window's pump");
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
    }
    pumping = false;
}
