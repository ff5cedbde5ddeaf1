#include "FitAndCentre.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

void FitAndCentre(wxTopLevelWindow& window) {
    // A plain Fit sizes the outside from the window manager's border as the
    // toolkit guesses it. Until a window of this kind has shown with its
    // border (the first dialog over a maximised frame, or a window manager
    // slow to answer), the guess is no border; the real one then came out of
    // the inside (a check box three pixels high) and the position was lost.
    // The sizer's size hints keep the contents' size as the inside: the
    // toolkit fits it again once the border is known, and the inside can
    // never be made smaller than the controls need.
    if (wxSizer* sizer = window.GetSizer())
        sizer->SetSizeHints(&window);
    else
        window.Fit();
    window.CentreOnParent();
}
