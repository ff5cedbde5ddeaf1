#pragma once
// What a slide tells the contact-sheet window, as an event posted to it:
// the kind by its number, the mouse event's key flags (1 left button,
// 4 Shift, 8 Ctrl) and the screen point, whole (screens left of or above
// the primary one have negative coordinates).
#include <wx/event.h>
#include <wx/gdicmn.h>

class SheetSlideEvent;
wxDECLARE_EVENT(EVT_SHEET_SLIDE, SheetSlideEvent);

class SheetSlideEvent : public wxEvent {
public:
    enum Kind : int {
        kSelectAtPoint = 2025,
        kSlideAdded = 2026,
        kSoundsChanged = 2030,
        kRemoveSlides = 2031,
        kSlideContextMenu = 2032,
        kCursorPos = 2039,
    };
    SheetSlideEvent(int kind = kSelectAtPoint, int flags = 0, wxPoint screenPoint = wxPoint())
        : wxEvent(kind, EVT_SHEET_SLIDE), flags_(flags), point_(screenPoint) {}
    wxEvent* Clone() const override { return new SheetSlideEvent(*this); }

    int GetKind() const { return GetId(); }
    int GetFlags() const { return flags_; }
    wxPoint GetScreenPoint() const { return point_; }

private:
    int flags_;
    wxPoint point_;
};
