#pragma once
// Our rectangles (right and bottom outside) as wx's (width and height).
#include "IntRect.h"

#include <wx/gdicmn.h>

inline wxRect ToWxRect(const IntRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
