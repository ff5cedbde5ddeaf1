/*
 * Turns the mouse and key events of one slide into calls on its host, with crop editing as the
 * part that carries state between events. A left press fixes the zone and an anchor or grab offset
 * in thumbnail pixels; motions on the thumbnail then compute a new rectangle from these and pass
 * it to the host in image pixels, until the release ends the drag. The crop itself is not kept
 * here but read from the host whenever it is needed. Ctrl and Shift are held as flags that select
 * the effective crop mode, and a change of either re-evaluates the cursor at the last mouse point.
 */
#include "SlideInput.h"

#include "CropGeometry.h"
#include "MainFrameState.h"
#include "SheetSelectionTracker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kLeftButtonFlag = SheetSelectionTracker::kLeftButton;
constexpr int kControlFlag = SheetSelectionTracker::kControl;

std::string Format(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

// Compares against the inclusive full rectangle, so a 600 x 400 image counts as uncropped at (0,
// 0, 599, 399). A smaller crop starts as kOutside until the next hover finds the real zone.
void SlideInput::ResetZone() {
    const IntRect crop = host_.ImageCrop();
    zone_ = crop == IntRect{0, 0, host_.ImageWidth() - 1, host_.ImageHeight() - 1} ? kUncropped : kOutside;
}

IntPoint SlideInput::Relative(IntPoint p) const {
    return {p.x - geometry_.ImageRect().left, p.y - geometry_.ImageRect().top};
}

// The key flags are stored as "up", hence the negations. Without a crop state the mode is 0.
int SlideInput::EffectiveMode() const {
    const CropGeometry* crop = host_.CropState();
    return crop ? CropGeometry::EffectiveCropMode(crop->GetCropMode(), !shiftUp_, !ctrlUp_) : 0;
}

IntRect SlideInput::CropOnThumbnail() const {
    return geometry_.CropInThumbnail(host_.ImageCrop(), host_.ImageWidth(), host_.ImageHeight(), true);
}

// The host hears of a cursor only when it changes, so cursor changes must go through here or
// cursor_ no longer matches what is shown.
void SlideInput::SetCursor(int cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    host_.SetCursor(cursor);
}

// The three tables are indexed by the zone, so their order must follow the Zone values 0 to 7:
// left, right, top, bottom, then the two NWSE corners and the two NESW ones. kOutside and
// kUncropped fall through to the cursors for drawing a new rectangle.
int SlideInput::CropCursor(int zone, int mode) {
    using F = PreviewCropFrame;
    if (zone == kInside) return kHandOpen;
    static constexpr int kFree[] = {kSizeWE, kSizeWE, kSizeNS, kSizeNS, kSizeNWSE, kSizeNWSE, kSizeNESW, kSizeNESW};
    static constexpr int kKeep[] = {F::kKeepSizeWE,   F::kKeepSizeWE,   F::kKeepSizeNS,   F::kKeepSizeNS,
                                    F::kKeepSizeNWSE, F::kKeepSizeNWSE, F::kKeepSizeNESW, F::kKeepSizeNESW};
    static constexpr int kFixed[] = {F::kFixedSizeWE,   F::kFixedSizeWE,   F::kFixedSizeNS,   F::kFixedSizeNS,
                                     F::kFixedSizeNWSE, F::kFixedSizeNWSE, F::kFixedSizeNESW, F::kFixedSizeNESW};
    if (zone >= kLeftEdge && zone <= kBottomLeft)
        return mode == CropGeometry::kFreeform      ? kFree[zone]
               : mode == CropGeometry::kKeepCurrent ? kKeep[zone]
                                                    : kFixed[zone];
    return mode == CropGeometry::kFreeform      ? kCross
           : mode == CropGeometry::kKeepCurrent ? int(F::kKeepNewRect)
                                                : kCropCursor;
}

void SlideInput::LeftDown(IntPoint p, int flags) {
    pressPoint_ = p;
    const int tool = host_.CurrentTool();
    const bool onImage = OnThumbnail(p);
    if (tool == MainFrameState::kToolSelect || tool == MainFrameState::kToolCloseUp || !onImage) {
        // A press with exactly the left button and Ctrl is not reported here; LeftUp reports it,
        // when the flags are down to Ctrl alone.
        if (flags != (kLeftButtonFlag | kControlFlag) && !host_.AdjustmentDialogActive()) host_.ReportSelection(flags);
        return;
    }
    if (tool == MainFrameState::kToolClickBalance) {
        double scale = 0;
        const IntPoint at = geometry_.ThumbnailToImagePoint(p, host_.ImageWidth(), host_.ImageHeight(), &scale);
        host_.ClickBalance(at, scale);
        return;
    }
    if (tool != MainFrameState::kToolCrop) return;
    CropGeometry* crop = host_.CropState();
    if (!crop) return;
    // The handle under the press, also when no move came before it.
    UpdateCropCursor(p);
    const IntRect shown = CropOnThumbnail();
    // The proportions are taken once, at the press, before the drag changes the crop they come
    // from.
    crop->SetCurrentCropAspect(float(shown.bottom - shown.top), float(shown.right - shown.left));
    SetCursor(CropCursor(zone_, EffectiveMode()));
    cropDragging_ = true;
    const IntPoint at = Relative(p);
    // The anchor is the point that stays put while the mouse moves. For a corner it is the
    // opposite corner: with the crop shown at (10, 20, 90, 80), a press on the top left anchors at
    // (90, 80).
    switch (zone_) {
    case kOutside:
    case kUncropped:
        cropAnchor_ = at;
        // A press on an uncropped image becomes kOutside because Move and LeftUp skip DragCrop for
        // kUncropped; without this no first crop could be drawn.
        zone_ = kOutside;
        break;
    case kTopLeft: cropAnchor_ = {shown.right, shown.bottom}; break;
    case kBottomRight: cropAnchor_ = {shown.left, shown.top}; break;
    case kTopRight: cropAnchor_ = {shown.left, shown.bottom}; break;
    case kBottomLeft: cropAnchor_ = {shown.right, shown.top}; break;
    case kInside:
        // Where inside the crop it was grabbed: with the crop's left at 10 and the press at 25,
        // the x offset is 15.
        moveOffset_ = {at.x - shown.left, at.y - shown.top};
        SetCursor(kHandGrab);
        break;
    default: break; // an edge keeps the opposite edge where it is
    }
}

// Off the thumbnail both panes are emptied. On it the position is always shown, and the second
// pane gets either the crop's size or, later, the colour.
void SlideInput::UpdateStatusPanes(IntPoint p, bool cropDetail) {
    if (!OnThumbnail(p)) {
        host_.ShowStatus("", "");
        return;
    }
    double scale = 0;
    const IntPoint at = geometry_.ThumbnailToImagePoint(p, host_.ImageWidth(), host_.ImageHeight(), &scale);
    const std::string position = Format("x: %d,  y: %d", at.x, at.y);
    if (cropDetail && host_.CurrentTool() == MainFrameState::kToolCrop) {
        // The crop is inclusive, hence the + 1 below: columns 100 to 299 make a width of 200.
        const IntRect crop = host_.ImageCrop();
        host_.ShowStatus(position,
                         Format("width: %d, height: %d", crop.right - crop.left + 1, crop.bottom - crop.top + 1));
        return;
    }
    // The colour follows once it is sampled.
    host_.ShowStatus(position, "");
    // The position must be shown before the colour is asked for, since a status shown after the
    // request makes the host drop the answer.
    try {
        host_.AskPixelColor(at, scale);
    } catch (...) {
        // A picture that cannot be asked about: no colour to show.
    }
}

std::string SlideInput::ColourText(int red, int green, int blue) {
    char text[96];
    std::snprintf(text, sizeof text, "r: %d,  g: %d,  b: %d", red, green, blue);
    return text;
}

// Finds the zone under a hovering mouse and sets the matching cursor. During a drag it must not
// run, or the handle would change under the mouse; Move, LeftUp and Replay see to that. Off the
// thumbnail zone_ keeps its last value.
void SlideInput::UpdateCropCursor(IntPoint p) {
    if (!OnThumbnail(p)) {
        SetCursor(kCross);
        return;
    }
    if (host_.ImageCrop() == IntRect{0, 0, host_.ImageWidth() - 1, host_.ImageHeight() - 1}) {
        zone_ = kUncropped;
        SetCursor(EffectiveMode() != CropGeometry::kFreeform ? kCropCursor : kCross);
        return;
    }
    const IntRect c = CropOnThumbnail();
    const IntPoint at = Relative(p);
    // A 9 x 9 pixel square around the mouse gives the thin edges a grab width: a left edge at x =
    // 50 is hit from 46 to 54.
    const IntRect probe{at.x - 4, at.y - 4, at.x + 4, at.y + 4};
    const bool meets = probe.left <= c.right && probe.right >= c.left && probe.top <= c.bottom && probe.bottom >= c.top;
    if (!meets) {
        zone_ = kOutside;
    } else if (probe.left > c.left && probe.right < c.right && probe.top > c.top && probe.bottom < c.bottom) {
        zone_ = kInside;
    } else {
        const bool left = probe.left <= c.left && c.left <= probe.right;
        const bool right = probe.left <= c.right && c.right <= probe.right;
        const bool top = probe.top <= c.top && c.top <= probe.bottom;
        const bool bottom = probe.top <= c.bottom && c.bottom <= probe.bottom;
        // Corners are tested before edges, as a corner touches two of them. On a crop so small
        // that the square covers several corners, the bottom right wins, so it can be pulled
        // larger again.
        zone_ = bottom && right  ? kBottomRight
                : top && left    ? kTopLeft
                : top && right   ? kTopRight
                : bottom && left ? kBottomLeft
                : left           ? kLeftEdge
                : right          ? kRightEdge
                : top            ? kTopEdge
                : bottom         ? kBottomEdge
                                 : kInside;
    }
    SetCursor(CropCursor(zone_, EffectiveMode()));
}

void SlideInput::DragCrop(IntPoint p) {
    CropGeometry* crop = host_.CropState();
    if (!crop) return;
    const int mode = EffectiveMode();
    SetCursor(zone_ == kInside ? kHandGrab : CropCursor(zone_, mode));
    const int width = geometry_.ThumbnailWidth(), height = geometry_.ThumbnailHeight();
    IntRect rect = CropOnThumbnail();
    IntPoint mouse = Relative(p);
    int zone = zone_;
    // Zone, rectangle and mouse go in as local copies. The zone is stored back so that a change of
    // handle made by the call holds for the next motion.
    crop->ComputeCropRectForMode(mode, IntRect{0, 0, width - 1, height - 1}, cropAnchor_, moveOffset_, zone, rect,
                                 mouse);
    zone_ = zone;
    if (zone_ < kLeftEdge || zone_ > kOutside) return;
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.right <= width - 1 && rect.bottom <= height - 1;
    // Only a rectangle within the thumbnail and with right and bottom past left and top reaches
    // the image; otherwise the crop stays as it was for this motion.
    if (inside && rect.right > rect.left && rect.bottom > rect.top) {
        host_.SetCrop(geometry_.CropFromThumbnail(rect, host_.ImageWidth(), host_.ImageHeight(), zone_ != kInside));
        return;
    }
    // A move that would push the crop out: the grab point slides so that
    // the crop stays where it is.
    if (rect.left < 0) moveOffset_.x += rect.left;
    // With a width of 200 and a computed right of 205, the excess over column 199 is 6 and the
    // offset grows by 6, which puts the crop 6 pixels further left for the same mouse position.
    if (rect.right > width - 1) moveOffset_.x += rect.right - (width - 1);
    if (rect.top < 0) moveOffset_.y += rect.top;
    if (rect.bottom > height - 1) moveOffset_.y += rect.bottom - (height - 1);
}

void SlideInput::Move(IntPoint p, int flags) {
    // Recorded before any return, because Replay and LeftUp rely on the latest point.
    lastMouse_ = p;
    if (!host_.CropState() || !host_.ImageFileExists()) return;
    // Off the thumbnail the update would empty the panes, so it is left out while the sheet is
    // busy.
    if (!OnThumbnail(p) || !host_.SheetBusy()) UpdateStatusPanes(p, true);
    const int tool = host_.CurrentTool();
    // A press point of (0, 0) means that no press is waiting. It is cleared when the drag starts,
    // so one press starts one drag. After a press at x = 40, x = 57 is still within the threshold
    // and 58 starts it.
    if (tool == MainFrameState::kToolSelect && (flags & 3) && host_.IsSelected() &&
        !(pressPoint_.x == 0 && pressPoint_.y == 0) &&
        (std::abs(p.x - pressPoint_.x) > kDragThreshold || std::abs(p.y - pressPoint_.y) > kDragThreshold)) {
        pressPoint_ = {0, 0};
        host_.StartSelectionDrag(flags);
    }
    // A crop drag that leaves the thumbnail is only suspended: cropDragging_ stays set, and the
    // drag goes on when the mouse returns with the button down.
    if (!OnThumbnail(p)) {
        SetCursor(kArrow);
        host_.SetCropTarget(false);
        return;
    }
    switch (tool) {
    case MainFrameState::kToolScrollingHand: SetCursor(kHandOpen); break;
    case MainFrameState::kToolClickBalance: SetCursor(kClickBalanceCursor); break;
    case MainFrameState::kToolCloseUp: SetCursor(kCloseUpCursor); break;
    case MainFrameState::kToolCrop:
        host_.SetCropTarget(true);
        if (!(flags & kLeftButtonFlag) || !cropDragging_)
            UpdateCropCursor(p);
        else if (zone_ != kUncropped)
            DragCrop(p);
        break;
    default: SetCursor(kArrow); break;
    }
}

void SlideInput::LeftUp(IntPoint p, int flags) {
    const int tool = host_.CurrentTool();
    // The release ends a crop's drag where it is, as a last motion there
    // would: after a busy moment the motions since the press come late,
    // read as hovers, or not at all.
    if (cropDragging_ && tool == MainFrameState::kToolCrop && host_.CropState() && host_.ImageFileExists() &&
        OnThumbnail(p) && zone_ != kUncropped && !(p == lastMouse_)) {
        lastMouse_ = p;
        DragCrop(p);
    }
    // Kept aside because the flag must be cleared on every path, including the early returns
    // below.
    const bool wasCropDragging = cropDragging_;
    cropDragging_ = false;
    const bool onImage = OnThumbnail(p);
    const bool selectionTool = tool == MainFrameState::kToolSelect || tool == MainFrameState::kToolCloseUp;
    if ((selectionTool || !onImage) && !host_.AdjustmentDialogActive() &&
        (host_.SelectionCount() > 1 || flags == kControlFlag))
        host_.ReportSelection(flags);
    if (tool == MainFrameState::kToolCrop && wasCropDragging) {
        // A finished move keeps its zone, since the mouse still rests inside the crop, and has
        // nothing to do with the close-up.
        if (zone_ == kInside) {
            SetCursor(kHandOpen);
            return;
        }
        // For a newly drawn crop the anchor is the press point itself, so equality means that the
        // mouse did not move.
        if (Relative(p) == cropAnchor_) {
            // A click that did not move: the whole image again.
            host_.SetCrop(geometry_.CropFromThumbnail(IntRect{}, host_.ImageWidth(), host_.ImageHeight(), true));
            zone_ = kUncropped;
        } else {
            zone_ = kOutside;
        }
        moveOffset_ = {0, 0};
    }
    const bool inSelection = host_.IsSelected();
    if (flags == kControlFlag && inSelection && !(tool == MainFrameState::kToolCloseUp && !onImage)) return;
    // On the thumbnail the other tools have used the click themselves, so the close-up does not
    // follow.
    if (!selectionTool && onImage) return;
    const IntPoint at = geometry_.ThumbnailToImagePoint(p, host_.ImageWidth(), host_.ImageHeight());
    host_.FollowWithCloseUp(onImage, at, tool == MainFrameState::kToolCloseUp && onImage && flags != kControlFlag);
}

void SlideInput::RightDown(IntPoint p) {
    if (host_.CurrentTool() == MainFrameState::kToolSelect) pressPoint_ = p;
}

void SlideInput::RightUp() { host_.ShowContextMenu(); }

void SlideInput::DoubleClick(IntPoint p) {
    if (host_.CurrentTool() == MainFrameState::kToolSelect || !OnThumbnail(p)) host_.OpenImage();
}

void SlideInput::Leave() { host_.ShowStatus("", ""); }

// Runs after a key change, so ctrlUp_ or shiftUp_ must already hold the new state: EffectiveMode
// reads them.
void SlideInput::Replay(int flags) {
    if (host_.CurrentTool() != MainFrameState::kToolCrop || !host_.CropState() || !OnThumbnail(lastMouse_)) return;
    // Only the cursor follows the new mode; the crop moves with the mouse,
    // and a drag keeps its handle whatever the keys.
    if ((flags & kLeftButtonFlag) || cropDragging_)
        SetCursor(zone_ == kInside ? kHandGrab : CropCursor(zone_, EffectiveMode()));
    else
        UpdateCropCursor(lastMouse_);
}

void SlideInput::CtrlDown() {
    // Repeated calls for a key that is already down end here, so only a change replays.
    if (!ctrlUp_) return;
    ctrlUp_ = false;
    Replay(cropDragging_ ? kControlFlag | kLeftButtonFlag : kControlFlag);
}

void SlideInput::CtrlUp() {
    if (ctrlUp_) return;
    ctrlUp_ = true;
    Replay(cropDragging_ ? kLeftButtonFlag : 0);
}

void SlideInput::ShiftDown() {
    if (!shiftUp_) return;
    shiftUp_ = false;
    // No button flag is needed even in mid-drag, because Replay also checks cropDragging_.
    Replay(0);
}

void SlideInput::ShiftUp() {
    if (shiftUp_) return;
    shiftUp_ = true;
    Replay(0);
}
