#pragma once
// The display bitmap stretched into a destination of which only the part
// inside visible is made: a picture zoomed far beyond the window (or a page)
// costs no more than what shows.
#include "CPictureView.h"
#include "PictureReduction.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>

class wxDC;

void DrawVisiblePart(const CPictureView& picture, wxDC& dc, const wxRect& destination, const wxRect& visible);
// The same for pixels that are no display bitmap (whole is the picture's
// every row); nothing without pixels.
void DrawVisiblePart(const PictureReduction::Source& whole, wxDC& dc, const wxRect& destination, const wxRect& visible);
// The grey around a picture that does not fill its window.
wxColour PictureBackground();
