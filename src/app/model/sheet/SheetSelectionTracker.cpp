/*
 * Turns a point or a band rectangle, with the mouse flags, into select, append, focus and deselect
 * calls on the sheet, which holds the selection itself. Two things carry over between calls:
 * anchor_, which a plain or Ctrl click sets and a Shift press reads, and bandSlides_, which
 * BandStep compares with what the band covers now. BackgroundPress resets both, so it has to come
 * before the first BandStep of a drag. Slides and rectangles are matched by index and must be in
 * the same order.
 */
#include "SheetSelectionTracker.h"

#include "MainFrameState.h"

#include <algorithm>
#include <mutex>

namespace {

// The right and bottom edges lie outside, so a point on the border of two adjoining slides hits
// one of them, not both.
bool Contains(const IntRect& r, IntPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool Inside(const IntRect& inner, const IntRect& outer) {
    return !inner.IsEmpty() && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

void SheetSelectionTracker::Focus(SheetDocument& sheet, const SlidePtr& slide) {
    if (sheet.GetFocusedSlide() != slide) sheet.SetFocusedSlide(slide);
}

bool SheetSelectionTracker::SelectAtPoint(SheetDocument& sheet, const std::vector<IntRect>& rects, IntPoint point,
                                          int flags, int tool, bool hasMainFrame) {
    const SheetDocument::SelectionChange change(sheet);
    const std::vector<SlidePtr> slides = sheet.GetSlides();
    // The shorter list bounds the search, so a slide without a rectangle cannot be hit.
    const size_t count = std::min(slides.size(), rects.size());
    SlidePtr hit;
    size_t hitIndex = 0;
    for (size_t i = 0; i < count; ++i)
        if (Contains(rects[i], point)) {
            hit = slides[i];
            hitIndex = i;
            break;
        }
    // An anchor that left the sheet anchors nothing.
    if (anchor_ && !sheet.HasSlide(anchor_.get())) anchor_.reset();

    switch (flags) {
    case kLeftButton:
        // A press on a selected slide keeps the selection, so it can be
        // dragged.
        if (hit && !hit->IsSelected()) {
            sheet.ClearSelection();
            sheet.SelectSlide(hit);
            anchor_ = hit;
        }
        break;
    case 0:
        if (hit && hit->IsSelected()) {
            anchor_ = hit;
            Focus(sheet, hit);
        }
        break;
    // These flags lack the left button, so Ctrl acts on the release; the press arrives as 9 and
    // falls to default, which changes nothing.
    case kControl:
        if (!hasMainFrame) return false;
        if (!hit || tool == MainFrameState::kToolScrollingHand) break;
        anchor_ = hit;
        if (!hit->IsSelected())
            sheet.SelectSlide(hit);
        else if (tool == MainFrameState::kToolCloseUp)
            Focus(sheet, hit);
        else
            sheet.DeselectSlide(hit);
        break;
    case kLeftButton | kShift: {
        if (!hit || !anchor_ || sheet.GetSelectionState().empty()) break;
        if (hit == anchor_) {
            sheet.ClearSelection();
            sheet.SelectSlide(hit);
            break;
        }
        size_t anchorIndex = 0;
        while (anchorIndex < count && slides[anchorIndex] != anchor_) ++anchorIndex;
        if (anchorIndex == count) break;
        // With the anchor at 5 and a press on 2, from is 2 and to is 5: 2 is selected, 3 and 4 are
        // appended, 5 is selected and the focus then goes to 2. The anchor stays at 5, so the next
        // Shift press spans from there again.
        const size_t from = std::min(anchorIndex, hitIndex), to = std::max(anchorIndex, hitIndex);
        sheet.ClearSelection();
        sheet.SelectSlide(slides[from]);
        for (size_t i = from + 1; i < to; ++i)
            if (!slides[i]->IsSelected()) sheet.AppendToSelection(slides[i]);
        sheet.SelectSlide(slides[to]);
        // The focus goes to the clicked end.
        if (anchorIndex > hitIndex) Focus(sheet, hit);
        break;
    }
    default: break;
    }
    const bool empty = sheet.GetSelectionState().empty();
    sheet.UpdateCountsPane();
    return empty;
}

void SheetSelectionTracker::BackgroundPress(SheetDocument& sheet, int flags, int tool) {
    anchor_.reset();
    bandSlides_.clear();
    if (tool == MainFrameState::kToolScrollingHand) return;
    if (flags != (kLeftButton | kControl)) sheet.ClearSelection();
}

bool SheetSelectionTracker::BandStep(SheetDocument& sheet, const std::vector<IntRect>& rects, int first, int last,
                                     IntRect band) {
    const SheetDocument::SelectionChange change(sheet);
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    const std::vector<SlidePtr> slides = sheet.GetSlides();
    std::vector<SlidePtr> previous;
    // previous is whittled down to what the band has lost. If it held A and B and the band now
    // encloses B and C, B moves back to bandSlides_, C is selected and A is deselected. A slide
    // selected before the drag is in neither list, so the band leaves it as it was.
    previous.swap(bandSlides_);
    // An empty list gives -1 here, and the loop does not run.
    const int end = std::min<int>(last, int(std::min(slides.size(), rects.size())) - 1);
    for (int i = std::max(0, first); i <= end; ++i) {
        if (!Inside(rects[size_t(i)], band)) continue;
        const SlidePtr& slide = slides[size_t(i)];
        if (!slide->IsSelected()) {
            bandSlides_.push_back(slide);
            sheet.SelectSlide(slide);
        } else if (auto at = std::find(previous.begin(), previous.end(), slide); at != previous.end()) {
            previous.erase(at);
            bandSlides_.push_back(slide);
        }
    }
    // What the band covered before and no longer covers leaves again.
    for (const SlidePtr& slide : previous) sheet.DeselectSlide(slide);
    if (!bandSlides_.empty()) Focus(sheet, bandSlides_.back());
    const bool empty = sheet.GetSelectionState().empty();
    sheet.UpdateCountsPane();
    return empty;
}
