#pragma once
// What a slide's mouse input asks of the window around it and of its image:
// the main frame's tool and crop state, the selection reports to the sheet,
// the slide's image and crop, the status panes, the cursor, and the things
// a click does (click balance, close-up, opening the image).
#include "IntPoint.h"
#include "IntRect.h"

#include <string>

class CropGeometry;

class SlideInputHost {
public:
    virtual ~SlideInputHost() = default;

    // The main frame's current tool; its crop state, null without a main
    // frame (the slide then answers nothing but selection).
    virtual int CurrentTool() = 0;
    virtual CropGeometry* CropState() = 0;
    // An adjustment dialog of the document is open: clicks select nothing.
    virtual bool AdjustmentDialogActive() = 0;
    // Delete or Save runs on the sheet: the mouse leaves the status panes
    // to them.
    virtual bool SheetBusy() = 0;
    virtual int SelectionCount() = 0;
    virtual bool IsSelected() = 0;

    // The image: its size after rotation, its crop (inclusive image
    // pixels), whether its file still exists.
    virtual int ImageWidth() = 0;
    virtual int ImageHeight() = 0;
    // The crop in upright image pixels; the whole picture when it has none.
    virtual IntRect ImageCrop() = 0;
    virtual bool ImageFileExists() = 0;
    // The colour under an image point is asked for: the image's file is
    // read for it, which the window's thread never waits on. The host shows
    // it in the detail pane (SlideInput::ColourText) when it comes, unless a
    // status was shown since; no colour to show leaves the pane empty.
    virtual void AskPixelColor(IntPoint imagePoint, double scale) = 0;

    // The sheet is told of a press or release that concerns the selection
    // (at the event's point), and of a drag of the selection that starts.
    virtual void ReportSelection(int flags) = 0;
    virtual void StartSelectionDrag(int flags) = 0;
    virtual void ShowContextMenu() = 0;
    // The crop goes to the image (committed; the slide is redrawn).
    virtual void SetCrop(const IntRect& crop) = 0;
    virtual void ClickBalance(IntPoint imagePoint, double scale) = 0;
    // An unpinned close-up follows the image; centre: it is to centre on
    // that image point.
    virtual void FollowWithCloseUp(bool onImage, IntPoint imagePoint, bool centre) = 0;
    virtual void OpenImage() = 0;
    // This slide is, or stops being, the one the keys' crop changes reach.
    virtual void SetCropTarget(bool target) = 0;
    virtual void SetCursor(int cursor) = 0;
    // Position and detail panes; empty texts empty them.
    virtual void ShowStatus(const std::string& position, const std::string& detail) = 0;
};
