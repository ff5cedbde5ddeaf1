/*
 * Carries out simple drawing calls on a wx device context. SetColor stores the colour in the
 * context, where the line, fill and text calls pick it up, and MoveTo and LineTo share a current
 * point kept in the object. Every call reports true.
 */
#include "WxControlDrawDevice.h"

#include <wx/dc.h>
#include <wx/settings.h>

// Pen, brush and text colour are set together because lines use the first, fills the second and
// labels the third.
bool WxControlDrawDevice::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
    const wxColour colour(red, green, blue);
    dc_.SetPen(wxPen(colour));
    dc_.SetBrush(wxBrush(colour));
    dc_.SetTextForeground(colour);
    return true;
}

bool WxControlDrawDevice::MoveTo(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
    return true;
}

// The end becomes the next start, so successive calls draw a connected path.
bool WxControlDrawDevice::LineTo(int32_t x, int32_t y) {
    dc_.DrawLine(x_, y_, x, y);
    x_ = x;
    y_ = y;
    return true;
}

// Right and bottom belong to the rectangle, hence the + 1: left 2 and right 5 fill 4 columns. The
// transparent pen avoids an outline, and the old pen is restored for later lines.
bool WxControlDrawDevice::FillRect(const NimbalCore::NbRect& rect) {
    const wxPen pen = dc_.GetPen();
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.DrawRectangle(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
    dc_.SetPen(pen);
    return true;
}

// Paints white whatever the current colour is, then restores pen and brush so that the colour from
// SetColor still holds.
bool WxControlDrawDevice::EraseRect(const NimbalCore::NbRect& rect) {
    const wxPen pen = dc_.GetPen();
    const wxBrush brush = dc_.GetBrush();
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.SetBrush(*wxWHITE_BRUSH);
    dc_.DrawRectangle(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
    dc_.SetPen(pen);
    dc_.SetBrush(brush);
    return true;
}

bool WxControlDrawDevice::DrawText(const std::string& text, const NimbalCore::NbRect& rect, int alignment) {
    dc_.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const wxRect area(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
    // Any value other than centre or right falls back to left.
    const int align = alignment == AlignCentre  ? wxALIGN_CENTER_HORIZONTAL
                      : alignment == AlignRight ? wxALIGN_RIGHT
                                                : wxALIGN_LEFT;
    dc_.DrawLabel(wxString::FromUTF8(text), area, align | wxALIGN_TOP);
    return true;
}
