/*
 * Shows the presenter's level control and passes mouse input to it. Sizes are in units of 96 per
 * inch: the same factors scale the drawing up and mouse positions down. Mouse calls go through the
 * owner's handle_ function, while painting goes through an off-screen buffer.
 */
#include "CExpHistogramView.h"

#include "CFlickerKicker.h"
#include "ControlDrawContext.h"
#include "ExposureTonePresenter.h"
#include "WxControlDrawDevice.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>

CExpHistogramView::CExpHistogramView(wxWindow* parent, ExposureTonePresenter& presenter, const wxSize& size,
                                     std::function<void(std::function<void()>)> handle)
    : presenter_(presenter), handle_(std::move(handle)) {
    const wxSize ppi = wxScreenDC().GetPPI();
    // At 120 pixels per inch the factor is 1.25, so a width of 200 becomes 250; an unknown
    // resolution counts as 1.
    scaleX_ = ppi.x > 0 ? ppi.x / 96.0 : 1.0;
    scaleY_ = ppi.y > 0 ? ppi.y / 96.0 : 1.0;
    // Set before Create, as some platforms require; it stops the toolkit from erasing the
    // background before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxDefaultPosition, wxSize(int(size.x * scaleX_ + 0.5), int(size.y * scaleY_ + 0.5)),
           wxBORDER_SIMPLE);
    Bind(wxEVT_PAINT, &CExpHistogramView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CExpHistogramView::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CExpHistogramView::OnMouse, this);
    Bind(wxEVT_MOTION, &CExpHistogramView::OnMouse, this);
    // A drag the window loses ends as if released.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { handle_([this] { presenter_.OnMouseUp(); }); });
}

void CExpHistogramView::PaintTo(wxDC& dc) {
    WxControlDrawDevice device(dc);
    NimbalCore::ControlDrawContext context(&device, scaleX_, scaleY_);
    presenter_.LevelControl().Paint(context);
}

void CExpHistogramView::OnPaint(wxPaintEvent&) {
    wxPaintDC window(this);
    // Declared after the paint context, so it is destroyed first and its blit still finds that
    // context alive.
    CFlickerKicker buffer(&window, this);
    buffer.SetBackground(*wxWHITE_BRUSH);
    buffer.Clear();
    PaintTo(buffer);
    presenter_.repaint = false;
}

void CExpHistogramView::OnMouse(wxMouseEvent& event) {
    const int x = int(event.GetX() / scaleX_);
    const int y = int(event.GetY() / scaleY_);
    const wxEventType type = event.GetEventType();
    handle_([&] {
        if (type == wxEVT_LEFT_DOWN) {
            presenter_.OnMouseDown(x, y);
            // Capture is taken only for a press that began a drag, so moves and the release still
            // arrive outside the window.
            if (presenter_.Dragging() && !HasCapture()) CaptureMouse();
        } else if (type == wxEVT_MOTION) {
            SetCursor(wxCursor(presenter_.OnMouseMove(x, y) ? wxCURSOR_SIZEWE : wxCURSOR_ARROW));
        } else {
            presenter_.OnMouseUp(x, y);
            if (HasCapture()) ReleaseMouse();
        }
    });
    event.Skip();
}
