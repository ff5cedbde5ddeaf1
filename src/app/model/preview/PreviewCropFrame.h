#pragma once
// The crop tool of the preview window without the window: what the mouse
// over the crop frame would change (an edge, a corner, the whole frame or a
// new rectangle), the cursor that says so for the crop mode in effect, the
// fixed point of a drag, the frame kept inside the picture, and the image
// crop a frame on screen stands for (even start, even size, at least 8
// pixels, inside the image).
#include "IntPoint.h"
#include "IntRect.h"
#include "NbRect.h"

class PreviewCropFrame {
public:
    // What a press or drag changes; the first ten are the crop geometry's
    // handles.
    enum class State : int {
        kLeftEdge = 0,
        kRightEdge = 1,
        kTopEdge = 2,
        kBottomEdge = 3,
        kTopLeft = 4,
        kBottomRight = 5,
        kTopRight = 6,
        kBottomLeft = 7,
        kMove = 8,
        kNewRect = 9,  // a frame is shown; a press away from it starts a new one
        kNoFrame = 10, // the crop is the whole image
    };
    using enum State;
    // The system cursors among the tool cursors (which are resource ids).
    enum SystemCursor : int {
        kNoChange = 0,
        kArrow = -1,
        kCross = -2,
        kSizeWE = -3,
        kSizeNS = -4,
        kSizeNWSE = -5,
        kSizeNESW = -6,
    };
    // The tool cursors (resource ids) of the crop frame: the sizing cursors
    // while the current aspect is kept and while a fixed ratio holds.
    enum ToolCursor : int {
        kHandCursor = 191,
        kFixedSizeNESW = 221,
        kFixedSizeNS = 222,
        kFixedSizeNWSE = 223,
        kFixedSizeWE = 224,
        kFixedNewRect = 225,
        kKeepSizeWE = 227,
        kKeepSizeNWSE = 228,
        kKeepSizeNS = 229,
        kKeepSizeNESW = 230,
        kKeepNewRect = 231,
    };

    // The state for the mouse at point (picture coordinates) over the frame:
    // kNoFrame when the frame is the whole picture, kMove inside it, an edge
    // or corner within 4 pixels of it, kNewRect away from it.
    static State HitTest(const IntRect& frame, const IntRect& picture, IntPoint point);
    // The cursor of a state in an effective crop mode (0 free, 9 keeping the
    // current aspect, others a fixed ratio); kNoChange for kNoFrame.
    static int CursorFor(State state, int effectiveMode);
    // The cursor of the crop tool away from a frame.
    static int NewRectCursor(int effectiveMode) { return CursorFor(kNewRect, effectiveMode); }

    // A press at point: the anchor (the corner that stays) or the grab offset
    // of a move; a press away from the frame starts a new rectangle there.
    // Answers the state the drag goes on in.
    static State Press(State state, const IntRect& frame, IntPoint point, IntPoint& anchor, IntPoint& grab);
    // A frame dragged past the picture goes back inside; grab moves the
    // other way so that it stays the offset into the moved frame.
    static void KeepInside(IntRect& frame, IntPoint& grab, const IntRect& picture);
    // Whether a release at point leaves a crop: the drag went further than a
    // pixel from the anchor and the frame is more than 7 pixels both ways.
    static bool ReleaseKeepsCrop(IntPoint anchor, IntPoint point, const IntRect& frame);

    // The image crop (inclusive) of a frame in picture coordinates shown at
    // zoom with the picture at origin; bounds is the whole image. An
    // all-zero frame is the whole image.
    static NimbalCore::NbRect ToImageCrop(const IntRect& frame, double zoom, IntPoint origin,
                                          const NimbalCore::NbRect& bounds);
};
