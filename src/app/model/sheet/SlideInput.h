#pragma once
// How one slide of a contact sheet answers the mouse and the Ctrl and Shift
// keys, for each tool: selection presses and releases reported to the
// sheet, a drag of the selection started past a threshold, click balance,
// crop editing on the thumbnail (handle zones, cursors, an even crop, a
// click removing the crop), the close-up, a double-click opening the image,
// and the status panes. Points are slide client coordinates; flags are the
// mouse event's (1 left button, 4 Shift, 8 Ctrl). The scrolling hand is the
// sheet window's own.
#include "IntPoint.h"
#include "IntRect.h"
#include "PreviewCropFrame.h"
#include "SlideGeometry.h"
#include "SlideInputHost.h"

#include <string>

class SlideInput {
public:
    // Where the mouse is relative to the crop.
    enum Zone : int {
        kLeftEdge = 0,
        kRightEdge = 1,
        kTopEdge = 2,
        kBottomEdge = 3,
        kTopLeft = 4,
        kBottomRight = 5,
        kTopRight = 6,
        kBottomLeft = 7,
        kInside = 8,
        kOutside = 9,
        kUncropped = 10
    };
    // Cursors: the system's below zero, the program's pictures by id.
    enum Cursor : int {
        kArrow = -1,
        kCross = -2,
        kSizeWE = -3,
        kSizeNS = -4,
        kSizeNWSE = -5,
        kSizeNESW = -6,
        kClickBalanceCursor = 148,
        kHandOpen = PreviewCropFrame::kHandCursor,
        kHandGrab = 192,
        kCropCursor = PreviewCropFrame::kFixedNewRect,
        kCloseUpCursor = 226
    };
    // How far a press may move before it drags the selection.
    static constexpr int kDragThreshold = 17;

    SlideInput(SlideInputHost& host, const SlideGeometry& geometry) : host_(host), geometry_(geometry) {}

    // After a placement or a change of the image's crop.
    void ResetZone();
    int GetZone() const { return zone_; }
    bool IsCropDragging() const { return cropDragging_; }

    void LeftDown(IntPoint p, int flags);
    void Move(IntPoint p, int flags);
    void LeftUp(IntPoint p, int flags);
    void RightDown(IntPoint p);
    void RightUp();
    void DoubleClick(IntPoint p);
    void Leave();
    // An adjustment dialog's cursor over the slide: position and colour in
    // the status panes whatever the tool (empty off the thumbnail).
    void ShowCursorInfo(IntPoint p) { UpdateStatusPanes(p, false); }
    // The key poll's Ctrl and Shift: each change replays the last move so
    // the crop cursor follows the new mode at once.
    void CtrlDown();
    void CtrlUp();
    void ShiftDown();
    void ShiftUp();

    // The cursor for a crop zone under an effective crop mode.
    static int CropCursor(int zone, int effectiveMode);
    // The detail pane's text for the colour under the pointer.
    static std::string ColourText(int red, int green, int blue);

private:
    IntPoint Relative(IntPoint p) const;
    bool OnThumbnail(IntPoint p) const { return geometry_.OnThumbnail(p); }
    int EffectiveMode() const;
    IntRect CropOnThumbnail() const;
    // cropDetail: the crop tool's panes show the crop's size for a colour.
    void UpdateStatusPanes(IntPoint p, bool cropDetail);
    void UpdateCropCursor(IntPoint p);
    void DragCrop(IntPoint p);
    void Replay(int flags);
    void SetCursor(int cursor);

    SlideInputHost& host_;
    const SlideGeometry& geometry_;
    int zone_ = kUncropped;
    IntPoint moveOffset_;
    IntPoint cropAnchor_;
    IntPoint pressPoint_;
    IntPoint lastMouse_;
    bool cropDragging_ = false;
    bool ctrlUp_ = true;
    bool shiftUp_ = true;
    int cursor_ = kArrow;
};
