#pragma once
// The sizes of a resizable dialog bar (a bar hosting a panel of controls
// that docks at an edge of the main frame or floats): its sizes from the
// panel, the resize edge by dock side, and the arithmetic of an edge drag
// with its limits, which a docked bar's sash goes through when dropped. The
// toolkit's dock manager lays the bars out, sizes a floating bar's frame
// and draws the captions with their close and dock buttons. Window
// rectangles here have right and bottom just outside.
#include "IntPoint.h"
#include "IntRect.h"

struct BarSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const BarSize&) const = default;
};

class ResizableBarGeometry {
public:
    // The frame's dock bars.
    enum DockBar : int { kDockTop = 59419, kDockLeft = 59420, kDockRight = 59421, kDockBottom = 59422 };

    BarSize minSize{32, 32};
    BarSize sizeHorz{200, 200};
    BarSize sizeVert{200, 200};
    BarSize sizeFloat{200, 200};
    int dockBarId = 0; // any other value than the four: floating or undocked
    int edgeWidth = 6;
    int gripperWidth = 20;
    int borderWidth = 3;

    bool IsDocked() const;
    bool IsHorizontal() const { return dockBarId == kDockTop || dockBarId == kDockBottom; }

    // The hosted dialog measured w x h: floating w x h, docked at the top or
    // bottom w x (h + edge + border), at the left or right (w + 9) x h.
    void SetDialogSize(int width, int height);

    // The non-client layout of a window of the given size: the client
    // rectangle (in window coordinates), the resize edge strip (empty when
    // not docked) and the border flag cleared (0x800 top, 0x200 bottom,
    // 0x400 left, 0x100 right, 0 otherwise).
    struct NonClient {
        IntRect client;
        IntRect border;
        int clearedBorderFlag = 0;
    };
    NonClient CalcNonClient(int width, int height) const;

    // Edge drag: starts on the edge strip (the tracker is the strip, 4
    // shorter at the bottom when docked left or right), follows the mouse
    // along the bar's axis, and at the end changes sizeHorz.cy or sizeVert.cx
    // by the distance moved toward the frame's centre, limited to the
    // current extent plus the frame's room, and not below minSize.
    void BeginEdgeDrag(const IntRect& border);
    bool IsTracking() const { return tracking_; }
    const IntRect& Tracker() const { return tracker_; }
    // A mouse position in the bar's client coordinates; true when the
    // tracker moved (the caller redraws it).
    bool MoveEdgeDrag(IntPoint clientPoint);
    // frameRoom: the frame window's height (top or bottom) or width (left or
    // right). Answers the new extent.
    int EndEdgeDrag(int frameRoom);
    // A docked edge the frame's layout has moved (a sash dragged there): the
    // same drag from the current extent to newExtent, with the same limits.
    // Answers the extent the bar keeps; floating, newExtent as it is.
    int DragEdgeTo(int newExtent, int frameRoom);

private:
    bool tracking_ = false;
    IntPoint ptOld_;
    IntRect tracker_;
};
