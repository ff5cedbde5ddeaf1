#pragma once
// What a control needs before the toolkit can draw it. A control handed less
// than the toolkit's own least size (a slider shorter than its knob, a check
// button narrower than its box, a scroll bar shorter than its arrows) is
// drawn wrong and makes the toolkit complain on standard error; a window
// squeezed below its controls' least sizes clips them instead.
//
// The toolkit sizes a control the moment it is laid out while its window is
// being sized, so no layout is tried on the controls themselves: a layout is
// tried on a copy of the sizer that holds a spacer of each control's size.
#include <wx/gdicmn.h>

class wxSizer;
class wxWindow;

// The least size the toolkit draws the window at, whatever size it was last
// given; 0 × 0 for a window the toolkit sets no least for. A window that
// scrolls needs only the room of the scroll bars it shows.
wxSize ToolkitLeastSize(wxWindow& window);

// Lays the sizer out in the parent's client area, no narrower than the
// narrowest width at which the sizer gives each window at least what it is
// drawn at, and no lower than the sizer's least height; a smaller parent
// clips its windows at its right and bottom edges. Above that width the
// sizer shrinks its windows toward their least as it always does. A sizer of
// a kind that cannot be copied is laid out no smaller than its own least.
void LayOutUnsqueezed(wxWindow& parent, wxSizer& sizer);

// Sizes each shown child to fill the parent's client area, but never below
// what the toolkit draws it at: a document window and its view.
void FillUnsqueezed(wxWindow& parent);
