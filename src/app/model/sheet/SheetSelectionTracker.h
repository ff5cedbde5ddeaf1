#pragma once
// The selection rules of a contact sheet's window: the presses and releases
// that slides report (plain, with Ctrl, with Shift from the anchor), a
// press on the background, and the rubber band dragged from the background
// over the slides. It keeps the anchor of Shift ranges and the slides the
// band in progress added. Key flags are the mouse event's: 1 left button,
// 4 Shift, 8 Ctrl.
#include "IntPoint.h"
#include "IntRect.h"
#include "SheetDocument.h"

#include <vector>

class SheetSelectionTracker {
public:
    enum KeyFlags : int { kLeftButton = 1, kShift = 4, kControl = 8 };
    using SlidePtr = SheetDocument::SlidePtr;

    // A press (flags with kLeftButton) or release reported by the slide at
    // sheetPoint; rects: the slides' rectangles in list order. tool: the
    // main frame's current tool; hasMainFrame: the Ctrl rule needs one.
    // True when the selection ended empty (the bars are then to be
    // emptied).
    bool SelectAtPoint(SheetDocument& sheet, const std::vector<IntRect>& rects, IntPoint sheetPoint, int flags,
                       int tool, bool hasMainFrame);
    // A left-button press on the background: no anchor, a new band; unless
    // Ctrl is held (or the hand tool scrolls) the selection is emptied.
    void BackgroundPress(SheetDocument& sheet, int flags, int tool);
    // The band from the background press to the mouse, over the slides of
    // the visible range [first, last]. True when the selection ended empty.
    bool BandStep(SheetDocument& sheet, const std::vector<IntRect>& rects, int first, int last, IntRect band);
    // The band ended (button released).
    void EndBand() { bandSlides_.clear(); }

    const SlidePtr& Anchor() const { return anchor_; }
    const std::vector<SlidePtr>& BandSlides() const { return bandSlides_; }

private:
    // Focuses a slide unless it holds the focus already (focusing the
    // focused slide again would empty the bars).
    static void Focus(SheetDocument& sheet, const SlidePtr& slide);

    SlidePtr anchor_;
    std::vector<SlidePtr> bandSlides_;
};
