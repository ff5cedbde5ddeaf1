/*
 * Works out the layout of a bar docked at one of four sides and the extent it gets when its edge
 * is dragged. A drag runs in order: BeginEdgeDrag remembers the strip's centre, MoveEdgeDrag
 * shifts the tracker, and EndEdgeDrag turns the distance between the centres into a new, limited
 * extent. DragEdgeTo runs the same three steps for a target extent.
 */
#include "ResizableBarGeometry.h"

#include <algorithm>

namespace {

// The tracker of a bar docked left or right stops short of the status bar.
constexpr int kVerticalTrackerInset = 4;

IntPoint CentreOf(const IntRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

} // namespace

bool ResizableBarGeometry::IsDocked() const {
    return dockBarId == kDockTop || dockBarId == kDockLeft || dockBarId == kDockRight || dockBarId == kDockBottom;
}

// Sets the sizes for every dock state at once, so it also overwrites an extent that an earlier
// drag stored.
void ResizableBarGeometry::SetDialogSize(int width, int height) {
    sizeFloat = {width, height};
    sizeHorz = {width, height + edgeWidth + borderWidth};
    sizeVert = {width + edgeWidth + borderWidth, height};
}

// The gripper takes the left end of a horizontal bar and the top of a vertical one; the resize
// strip lies on the side facing the frame's centre. Docked at the top at 200 x 200 with the
// default widths, the client is 20, 3, 197, 194 and the strip covers rows 194 to 200.
ResizableBarGeometry::NonClient ResizableBarGeometry::CalcNonClient(int width, int height) const {
    NonClient nc;
    nc.client = {0, 0, width, height};
    nc.border = {0, 0, width, height};
    switch (dockBarId) {
    case kDockTop:
        nc.client = {gripperWidth, borderWidth, width - borderWidth, height - edgeWidth};
        nc.clearedBorderFlag = 0x800;
        nc.border.top = nc.border.bottom - edgeWidth;
        break;
    case kDockBottom:
        nc.client = {gripperWidth, edgeWidth, width - borderWidth, height - borderWidth};
        nc.clearedBorderFlag = 0x200;
        nc.border.bottom = nc.border.top + edgeWidth;
        break;
    case kDockLeft:
        nc.client = {borderWidth, gripperWidth, width - edgeWidth, height - borderWidth};
        nc.clearedBorderFlag = 0x400;
        nc.border.left = nc.border.right - edgeWidth;
        break;
    case kDockRight:
        nc.client = {edgeWidth, gripperWidth, width - borderWidth, height - borderWidth};
        nc.clearedBorderFlag = 0x100;
        nc.border.right = nc.border.left + edgeWidth;
        break;
    default: nc.border = {}; break;
    }
    return nc;
}

void ResizableBarGeometry::BeginEdgeDrag(const IntRect& border) {
    tracking_ = true;
    ptOld_ = CentreOf(border);
    tracker_ = border;
    // Shortening the strip moves only its vertical centre, and a side-docked bar is measured by x,
    // so the result is unaffected.
    if (dockBarId == kDockLeft || dockBarId == kDockRight) tracker_.bottom -= kVerticalTrackerInset;
}

bool ResizableBarGeometry::MoveEdgeDrag(IntPoint p) {
    if (!tracking_ || !IsDocked()) return false;
    // The client area starts an edge's width in on the bottom and right.
    if (dockBarId == kDockBottom) p.y += edgeWidth;
    if (dockBarId == kDockRight) p.x += edgeWidth;
    const IntPoint centre = CentreOf(tracker_);
    if (IsHorizontal()) {
        if (p.y == centre.y) return false;
        tracker_.top += p.y - centre.y;
        tracker_.bottom += p.y - centre.y;
    } else {
        if (p.x == centre.x) return false;
        tracker_.left += p.x - centre.x;
        tracker_.right += p.x - centre.x;
    }
    return true;
}

int ResizableBarGeometry::EndEdgeDrag(int frameRoom) {
    const bool wasTracking = tracking_;
    tracking_ = false;
    // A reference to the stored size, so assigning to it at the end is what keeps the new extent.
    int& extent = IsHorizontal() ? sizeHorz.cy : sizeVert.cx;
    if (!wasTracking || !IsDocked()) return extent;
    const int largest = extent + frameRoom;
    const int smallest = IsHorizontal() ? minSize.cy : minSize.cx;
    const IntPoint centre = CentreOf(tracker_);
    int e = extent;
    switch (dockBarId) {
    case kDockTop: e += centre.y - ptOld_.y; break;
    case kDockBottom: e += ptOld_.y - centre.y; break;
    case kDockLeft: e += centre.x - ptOld_.x; break;
    default: e += ptOld_.x - centre.x; break;
    }
    // The minimum is applied last and therefore wins if the two limits conflict.
    e = std::max(std::min(e, largest), smallest);
    extent = e;
    return e;
}

int ResizableBarGeometry::DragEdgeTo(int newExtent, int frameRoom) {
    if (!IsDocked()) return newExtent;
    const BarSize size = IsHorizontal() ? sizeHorz : sizeVert;
    BeginEdgeDrag(CalcNonClient(size.cx, size.cy).border);
    // The strip moves by the change, toward the frame's centre when growing;
    // on the bottom and right a client point lies an edge's width short.
    const int change = newExtent - (IsHorizontal() ? size.cy : size.cx);
    // Docked at the bottom, going from 200 to 230 with edge 6: the centre 3 becomes -33,
    // MoveEdgeDrag adds 6, and the tracker has moved 30 up, which EndEdgeDrag adds to the extent.
    IntPoint p = ptOld_;
    switch (dockBarId) {
    case kDockTop: p.y += change; break;
    case kDockBottom: p.y -= change + edgeWidth; break;
    case kDockLeft: p.x += change; break;
    default: p.x -= change + edgeWidth; break;
    }
    MoveEdgeDrag(p);
    return EndEdgeDrag(frameRoom);
}
