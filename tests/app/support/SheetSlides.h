// The slides of a contact sheet, found through its window, and real clicks
// on them.
#pragma once

#include "BlockOMemoryPool.h"
#include "CContactSheetViewCanvas.h"
#include "CSlideMountView.h"
#include "GuiTest.h"
#include "Image.h"

#include <wx/uiaction.h>
#include <wx/window.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace gui {

// The sheet windows under a window (a sheet's frame or the main frame).
inline void CollectSheetCanvases(wxWindow* window, std::vector<CContactSheetViewCanvas*>& canvases) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* canvas = dynamic_cast<CContactSheetViewCanvas*>(child)) canvases.push_back(canvas);
        CollectSheetCanvases(child, canvases);
    }
}

// The slides of the sheets under the window, each sheet in its order.
inline void CollectSlides(wxWindow* window, std::vector<CSlideMountView*>& slides) {
    std::vector<CContactSheetViewCanvas*> canvases;
    CollectSheetCanvases(window, canvases);
    for (CContactSheetViewCanvas* canvas : canvases)
        for (CSlideMountView* slide : canvas->Slides()) slides.push_back(slide);
}

// The slides once there are at least count of them: the sheet's watcher
// finds the images after the window opened.
inline std::vector<CSlideMountView*> WaitForSlides(wxWindow* window, size_t count, int ms = 10000) {
    std::vector<CSlideMountView*> slides;
    WaitFor(
        [&] {
            slides.clear();
            CollectSlides(window, slides);
            return slides.size() >= count;
        },
        ms);
    return slides;
}

// The canvas that shows the slide, and the slide's place on the screen.
inline CContactSheetViewCanvas* CanvasOf(wxWindow* window, const CSlideMountView* slide) {
    std::vector<CContactSheetViewCanvas*> canvases;
    CollectSheetCanvases(window ? window : wxTheApp->GetTopWindow(), canvases);
    for (CContactSheetViewCanvas* canvas : canvases)
        for (CSlideMountView* shown : canvas->Slides())
            if (shown == slide) return canvas;
    return nullptr;
}

inline wxRect SlideScreenRect(CContactSheetViewCanvas* canvas, const CSlideMountView* slide) {
    const std::vector<CSlideMountView*> slides = canvas->Slides();
    for (size_t i = 0; i < slides.size() && i < canvas->GetSheetLayout().SlideRects().size(); ++i) {
        if (slides[i] != slide) continue;
        canvas->EnsureSlideVisible(int(i));
        Settle(30);
        const IntRect& r = canvas->GetSheetLayout().SlideRects()[i];
        return wxRect(canvas->ClientToScreen(wxPoint(r.left, r.top - canvas->ScrollY())),
                      wxSize(r.right - r.left, r.bottom - r.top));
    }
    return {};
}

// A real click at a point of the slide (its centre by default), with the
// keys given held.
inline void ClickSlide(CSlideMountView* slide, wxWindow* window = nullptr, wxPoint offset = wxDefaultPosition,
                       int modifiers = wxMOD_NONE) {
    CContactSheetViewCanvas* canvas = CanvasOf(window, slide);
    if (!canvas) return;
    OnScreen(canvas);
    Settle();
    const wxRect at = SlideScreenRect(canvas, slide);
    ClickAtScreen(at.GetPosition() + (offset == wxDefaultPosition ? wxPoint(at.width / 2, at.height / 2) : offset),
                  modifiers == wxMOD_NONE      ? 0
                  : modifiers == wxMOD_CONTROL ? WXK_CONTROL
                                               : WXK_SHIFT);
    Settle();
}

// Paints every sheet under the window now, and waits until the slides in
// sight have their pictures (rendered after the paint, drawn by the paints
// that follow).
inline void PaintSheets(wxWindow* window) {
    std::vector<CContactSheetViewCanvas*> canvases;
    CollectSheetCanvases(window, canvases);
    for (CContactSheetViewCanvas* canvas : canvases) {
        canvas->Refresh();
        canvas->Update();
        WaitFor([canvas] { return !canvas->RendersOwed(); }, 20000);
    }
}

// A slide whose image cannot be opened just now, as while a move of its
// file is under way: what the image kept of its file let go, its file
// closed, its opens refused for as long as this lives, and memory run short
// (every picture the block pool holds let go). The slide stays; the next
// render of its picture fails.
class UnopenableSlide {
public:
    explicit UnopenableSlide(CSlideMountView& slide) : image_(*slide.GetRendering()->GetImage()) {
        if (!image_) return;
        image_->FreeCachedData();
        image_->Close();
        image_->SetOpenDisabled(true);
        try {
            NimbalCore::BlockOMemoryPool::Instance()->Flush(std::numeric_limits<uint64_t>::max());
        } catch (...) {
            // Less than asked for could go: everything that could went.
        }
    }
    ~UnopenableSlide() {
        if (image_) image_->SetOpenDisabled(false);
    }
    UnopenableSlide(const UnopenableSlide&) = delete;
    UnopenableSlide& operator=(const UnopenableSlide&) = delete;
    // False when the slide had no image to refuse.
    explicit operator bool() const { return bool(image_); }

private:
    const NimbalCore::ImageRef image_;
};

} // namespace gui
