#pragma once
// The Exposure and Tone dialog's histogram: the presenter's level control
// painted double-buffered at the screen's scale, its handles dragged with
// the mouse (positions passed on in 96-dpi units).
#include <wx/window.h>

#include <functional>

class ExposureTonePresenter;

class CExpHistogramView : public wxWindow {
public:
    // size in 96-dpi units; handle runs a presenter call the way the dialog
    // runs its handlers (and shows the state afterwards).
    CExpHistogramView(wxWindow* parent, ExposureTonePresenter& presenter, const wxSize& size,
                      std::function<void(std::function<void()>)> handle);

    // The screen's pixels per 96-dpi unit.
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    // Draws the control into any device context (the paint pass and the
    // timing bench).
    void PaintTo(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

    ExposureTonePresenter& presenter_;
    std::function<void(std::function<void()>)> handle_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
};
