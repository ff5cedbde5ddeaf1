/*
 * Carries a crop drag from the mouse to image pixels. HitTest names the part of the frame under
 * the mouse, CursorFor picks the matching cursor, and Press turns that state into the fixed corner
 * or grab offset the drag needs. KeepInside corrects a moved frame together with its grab offset,
 * ReleaseKeepsCrop decides whether the result counts, and ToImageCrop converts it. Nothing is
 * stored here: the caller holds the frame, anchor and grab between calls.
 */
#include "PreviewCropFrame.h"

#include "CropGeometry.h"

#include <algorithm>

namespace {

constexpr int kProbeHalf = 4;
constexpr int kLeastCropPixels = 8;
constexpr int kLeastFramePixels = 7;

IntRect Intersection(const IntRect& a, const IntRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

IntRect Union(const IntRect& a, const IntRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace

PreviewCropFrame::State PreviewCropFrame::HitTest(const IntRect& frame, const IntRect& picture, IntPoint p) {
    // A frame equal to the picture means no crop, so this test precedes the edge tests, which
    // would otherwise report its borders as handles.
    if (frame == picture) return kNoFrame;
    const IntRect probe{p.x - kProbeHalf, p.y - kProbeHalf, p.x + kProbeHalf, p.y + kProbeHalf};
    if (!frame.Intersects(probe)) return kNewRect;
    const IntRect all = Union(frame, probe);
    // The union keeps the frame's size only when the probe lies wholly inside it. For a frame from
    // 100 to 200, a mouse at x = 104 probes 100 to 108 and moves the frame; at 103 the probe
    // starts at 99 and the left edge is hit.
    if (all.right - all.left == frame.right - frame.left && all.bottom - all.top == frame.bottom - frame.top)
        return kMove;
    const IntRect in = Intersection(frame, probe);
    State state = kNewRect;
    // The overlap shares a side with the frame exactly where the probe reaches or crosses that
    // side. In a frame narrower than the probe both opposite sides match, and the order of the
    // tests below decides.
    const bool left = frame.left == in.left, right = frame.right == in.right;
    const bool top = frame.top == in.top, bottom = frame.bottom == in.bottom;
    // Later tests win: a corner over an edge.
    if (left) state = kLeftEdge;
    if (right) state = kRightEdge;
    if (bottom) state = kBottomEdge;
    if (top) state = kTopEdge;
    if (bottom && right) state = kBottomRight;
    if (top && left) state = kTopLeft;
    if (top && right) state = kTopRight;
    if (bottom && left) state = kBottomLeft;
    return state;
}

int PreviewCropFrame::CursorFor(State state, int mode) {
    enum Column { kFree, kKeep, kFixed };
    // The column indexes the three-entry tables below, so their order must match the enum.
    const Column column = mode == CropGeometry::kFreeform ? kFree : mode == CropGeometry::kKeepCurrent ? kKeep : kFixed;
    // Free, keep the current aspect, fixed ratio.
    static constexpr int kWE[] = {kSizeWE, kKeepSizeWE, kFixedSizeWE};
    static constexpr int kNS[] = {kSizeNS, kKeepSizeNS, kFixedSizeNS};
    static constexpr int kNWSE[] = {kSizeNWSE, kKeepSizeNWSE, kFixedSizeNWSE};
    static constexpr int kNESW[] = {kSizeNESW, kKeepSizeNESW, kFixedSizeNESW};
    static constexpr int kNew[] = {kCross, kKeepNewRect, kFixedNewRect};
    switch (state) {
    case kLeftEdge:
    case kRightEdge: return kWE[column];
    case kTopEdge:
    case kBottomEdge: return kNS[column];
    case kTopLeft:
    case kBottomRight: return kNWSE[column];
    case kTopRight:
    case kBottomLeft: return kNESW[column];
    case kMove: return kHandCursor;
    case kNewRect: return kNew[column];
    default: return kNoChange;
    }
}

PreviewCropFrame::State PreviewCropFrame::Press(State state, const IntRect& frame, IntPoint p, IntPoint& anchor,
                                                IntPoint& grab) {
    switch (state) {
    case kTopLeft: anchor = {frame.right, frame.bottom}; break;
    case kBottomRight: anchor = {frame.left, frame.top}; break;
    case kTopRight: anchor = {frame.left, frame.bottom}; break;
    case kBottomLeft: anchor = {frame.right, frame.top}; break;
    // The offset from the frame's corner to the mouse; KeepInside relies on this meaning when it
    // adjusts grab.
    case kMove: grab = {p.x - frame.left, p.y - frame.top}; break;
    case kNewRect:
    case kNoFrame: anchor = p; return kNewRect;
    // An edge drag sets neither anchor nor grab; both keep the caller's values.
    default: break;
    }
    return state;
}

void PreviewCropFrame::KeepInside(IntRect& frame, IntPoint& grab, const IntRect& picture) {
    // A union equal to the picture means the frame is already inside, and nothing changes.
    if (Union(frame, picture) == picture) return;
    int dx = 0, dy = 0;
    // The frame is shifted, not resized. One wider than the picture that sticks out on both sides
    // is aligned to the left, since that side is tested first.
    if (frame.left < picture.left)
        dx = picture.left - frame.left;
    else if (frame.right > picture.right)
        dx = picture.right - frame.right;
    if (frame.top < picture.top)
        dy = picture.top - frame.top;
    else if (frame.bottom > picture.bottom)
        dy = picture.bottom - frame.bottom;
    frame = {frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy};
    // With the picture at 0, a frame at -15 grabbed at 40 moves to 0 and the grab becomes 25, so
    // the mouse position still equals frame plus grab.
    grab = {grab.x - dx, grab.y - dy};
}

bool PreviewCropFrame::ReleaseKeepsCrop(IntPoint anchor, IntPoint p, const IntRect& frame) {
    // The range is half open: on each axis the anchor counts as near when it equals the release
    // point or lies one pixel before it. Both axes must be near for the release to count as a
    // click.
    const bool nearPress = anchor.x >= p.x - 1 && anchor.x < p.x + 1 && anchor.y >= p.y - 1 && anchor.y < p.y + 1;
    return !nearPress && frame.right - frame.left > kLeastFramePixels && frame.bottom - frame.top > kLeastFramePixels;
}

NimbalCore::NbRect PreviewCropFrame::ToImageCrop(const IntRect& frame, double zoom, IntPoint origin,
                                                 const NimbalCore::NbRect& bounds) {
    // Zoom is a factor here, not a percentage, and a zero would divide by zero below. The bounds
    // are returned as they are, without the rounding to even values.
    if (frame.IsAllZero() || zoom <= 0) return bounds;
    auto toImage = [zoom](int side, int offset) { return static_cast<int>((side - offset) / zoom + 0.5); };
    // These sizes serve only the minimum test; the crop's sides are converted one by one. At zoom
    // 0.5 with the origin at 10, a side at 60 becomes image pixel 100.
    const int width = static_cast<int>((frame.right - frame.left) / zoom + 0.5);
    const int height = static_cast<int>((frame.bottom - frame.top) / zoom + 0.5);
    NimbalCore::NbRect crop(toImage(frame.left, origin.x), toImage(frame.top, origin.y), toImage(frame.right, origin.x),
                            toImage(frame.bottom, origin.y));
    // A frame 10 wide at zoom 2 covers 5 image pixels, so the right side is set 8 beyond the left.
    // This comes before the bounds are applied because it can push the crop over the far edge.
    if (width < kLeastCropPixels) crop.right = crop.left + kLeastCropPixels;
    if (height < kLeastCropPixels) crop.bottom = crop.top + kLeastCropPixels;

    // Inside the image: moved onto the edge it passed, cut at the other.
    if (crop.left < bounds.left) {
        // The overshoot is added to the far side before the near one is reset, which keeps the
        // size: -6 to 94 becomes 0 to 100.
        crop.right += bounds.left - crop.left;
        crop.left = bounds.left;
        crop.right = std::min(crop.right, bounds.right);
    } else if (crop.right > bounds.right) {
        crop.left -= crop.right - bounds.right;
        crop.right = bounds.right;
        crop.left = std::max(crop.left, 0);
    }
    if (crop.top < bounds.top) {
        crop.bottom += bounds.top - crop.top;
        crop.top = bounds.top;
        crop.bottom = std::min(crop.bottom, bounds.bottom);
    } else if (crop.bottom > bounds.bottom) {
        crop.top -= crop.bottom - bounds.bottom;
        crop.bottom = bounds.bottom;
        crop.top = std::max(crop.top, 0);
    }

    // Raw crops start on even pixels and span an even number of them.
    if (crop.left & 1) --crop.left;
    if (crop.Width() & 1) --crop.right;
    if (crop.top & 1) --crop.top;
    if (crop.Height() & 1) --crop.bottom;
    if (crop.Width() & 1) ++crop.right;
    if (crop.Height() & 1) ++crop.bottom;
    return crop;
}
