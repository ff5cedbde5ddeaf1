/*
 * Adapts a wx device context to the drawing interface of the core, keeping only the current point
 * itself and leaving colours in the context.
 */
#pragma once
// The core's custom-control drawing primitives over a wx device context.
#include "ControlDrawDevice.h"

class wxDC;

class WxControlDrawDevice : public NimbalCore::ControlDrawDevice {
public:
    explicit WxControlDrawDevice(wxDC& dc) : dc_(dc) {}

    bool SetColor(uint8_t red, uint8_t green, uint8_t blue) override;
    bool MoveTo(int32_t x, int32_t y) override;
    bool LineTo(int32_t x, int32_t y) override;
    bool FillRect(const NimbalCore::NbRect& rect) override;
    bool EraseRect(const NimbalCore::NbRect& rect) override;
    bool DrawText(const std::string& text, const NimbalCore::NbRect& rect, int alignment) override;

private:
    // Borrowed, not owned: the context must outlive this object.
    wxDC& dc_;
    // Where the next LineTo starts; the origin until MoveTo or LineTo is called.
    int32_t x_ = 0;
    int32_t y_ = 0;
};
