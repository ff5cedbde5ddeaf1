#pragma once
// The cursor report an open adjustment dialog sends to the view it covers,
// every 200 ms: the event's extra long is 0 while the cursor is over the
// dialog, else the screen position (x in the low, y in the high 16 bits),
// so the view's status read-out stays alive under the dialog.
#include <wx/event.h>

wxDECLARE_EVENT(EVT_LM_CURSOR_POS, wxCommandEvent);
