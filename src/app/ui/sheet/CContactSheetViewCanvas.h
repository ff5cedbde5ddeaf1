#pragma once
// The window of a contact sheet: one scrolled canvas that lays the slides
// out in cells, paints the background and the slides in sight, and hands
// the mouse to the slide under it. A paint renders no thumbnail: it draws
// what the slides have and tells the sheet's thumbnail workers which slides
// want a picture, those in sight first, then those a screen above and below
// by their distance; the pictures come back through the window's queue. A press on the background starts the
// rubber band (with the selection tool) or grabs the sheet (with the hand);
// on a slide the slide has the mouse and no band begins. Slides report selection clicks
// and context-menu requests by posting SheetSlideEvents to it; a drag of
// the selection begins at once, while the mouse's event is handled.
#include "SheetLayout.h"
#include "SheetSelectionTracker.h"
#include "SheetThumbnailWorkers.h"
#include "MainFrameLayout.h"
#include "MenuCommandIds.h"
#include "PictureBitmap.h"
#include "WindowWorker.h"

#include <wx/scrolwin.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CContactSheetDoc;
class CContactSheetView;
class CMainFrame;
class CSlideMountView;
class SheetSlide;
class SheetSlideEvent;

class CContactSheetViewCanvas : public wxScrolled<wxWindow> {
public:
    enum Command : int {
        kZoom50 = kCmdZoom50,
        kZoom100 = kCmdZoom100,
        kZoom200 = kCmdZoom200,
        kToggleStrip = kCmdToggleThumbnailInfo,
        kSheetDelete = kCmdDelete,
    };
    static constexpr int kZoomPane = kStatusPaneZoom;
    static constexpr int kPositionPane = kStatusPanePosition;
    static constexpr int kDetailPane = kStatusPaneColour;

    CContactSheetViewCanvas(wxWindow* parent, CContactSheetView& view);
    ~CContactSheetViewCanvas() override;

    // Null once the view has gone.
    CContactSheetDoc* Document();
    CMainFrame* MainFrame();
    // The view goes (its sheet closes); the window itself goes at the next
    // idle time. What was queued for the window goes now, and the slides
    // with the images they hold; nothing is queued or reaches the view from
    // then on.
    void ViewGone();

    // The slides follow the document's list (kept, added, re-ordered,
    // removed) and are laid out for the window's width.
    void LayoutSlides();
    const SheetLayout& GetSheetLayout() const { return layout_; }
    // The slides in sheet order.
    std::vector<CSlideMountView*> Slides() const;
    // Where the slides laid out so far lie on the screen, in sheet order: a
    // slide the sheet counts has no place until the next layout.
    std::vector<wxRect> SlideScreenRects() const;
    CSlideMountView* SlideAt(int index) const;
    // The slides in sheet order, held: for a walk that may run a nested
    // event loop (a message box, a progress window), in which the sheet
    // may lay out again or close and let its own slides go.
    std::vector<std::shared_ptr<CSlideMountView>> HeldSlides() const;

    // A slide's picture failed to render in a paint: the user hears of it
    // once the paint is over (one box for the failures of one paint).
    void ReportRenderFailureLater();

    // Whether the last paint left slides in sight waiting for their
    // pictures (the workers render them; the paints that follow draw them).
    bool RendersOwed() const { return rendersOwed_; }
    // A worker's picture for one of the slides, on the window's thread.
    void TakePicture(const SheetThumbnailWorkers::Picture& picture);

    // Zoom (SheetLayout::Zoom) and strip; each change goes to the main
    // frame for the next sheet, lays out and repaints.
    void SetZoom(int zoom);
    void ToggleStrip();
    void UpdateZoomPane();

    // Whether a press on the background is being dragged (a band or the
    // hand).
    bool InMouseDrag() const { return banding_ || handDragging_; }

    int ScrollY() const;
    void ScrollToY(int y);
    void EnsureSlideVisible(int index);

    // What slides ask of their window.
    void PostSlideEvent(int kind, int flags);
    void RefreshSlide(const SheetSlide* slide);
    void SetSlideCursor(int cursor);
    // The cursor a slide last chose (SlideInput::Cursor); 0 before any.
    int SlideCursor() const { return shownCursor_; }
    void SetCropTarget(CSlideMountView* slide, bool target);
    CSlideMountView* CropTarget() const { return cropTarget_; }
    void ShowStatus(const std::string& position, const std::string& detail);
    // The colour under the pointer, sampled by the window's reader thread
    // (the picture's file may sit on a source that stopped answering): it
    // shows in the detail pane when it comes, unless a status was shown
    // since or the position pane no longer shows where it was asked.
    void AskColour(PictureBitmap::ColorProbe probe);
    void ShowContextMenu(wxPoint screenPoint);
    // An open adjustment dialog's cursor at a screen point: the slide under
    // it shows the image point and its colour in the status panes.
    void ShowCursorInfo(wxPoint screenPoint);
    // The tooltip the window gives now: the strip mark's under the mouse,
    // empty off the marks.
    const std::string& StripTip() const { return stripTip_; }

    // A drag of the selected slides begins (the mouse left the press point
    // on a selected slide with the selection tool); flags: the mouse's key
    // flags. The sheet's drag and drop sets it; without it nothing drags.
    void SetSelectionDragHandler(std::function<void(int flags)> handler) { dragHandler_ = std::move(handler); }
    // Runs the drag until it ends. Called from within the mouse event that
    // moved the pointer: the toolkit starts a drag from there only, and
    // refuses one asked later from the queue.
    void BeginSelectionDrag(int flags);

private:
    void OnPaint(wxPaintEvent& event);
    // The slides in sight [first, last] and a screen of rows above and
    // below that want a picture, nearest first, to the sheet's workers;
    // true when one in sight wants one.
    bool WishPictures(CContactSheetDoc& doc, int first, int last, int clientHeight);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    // One step of the band or the hand's scroll, to the point.
    void DragTo(wxPoint client);
    void OnDoubleClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // A notch of the wheel moves the desktop's lines of one row each, at
    // most a page of whole rows.
    void OnWheel(wxMouseEvent& event);
    void OnScrollStep(wxScrollWinEvent& event);
    void OnSlideEvent(SheetSlideEvent& event);

    int Tool();
    wxPoint SheetPoint(wxPoint client) const { return {client.x, client.y + ScrollY()}; }
    // The slide under a client point, and the point in its coordinates.
    CSlideMountView* HitSlide(wxPoint client, wxPoint* inSlide = nullptr) const;
    wxPoint InSlide(const CSlideMountView* slide, wxPoint client) const;
    int IndexOf(const CSlideMountView* slide) const;
    void SetHovered(CSlideMountView* slide);
    // The tooltip of the strip mark under the mouse; empty removes it.
    void ShowStripTip(const std::string& tip);
    void EndPress();
    // Lets the slides (and the images they hold) go.
    void ReleaseSlides();
    void ShowColour(uint64_t ask, const std::string& position, const PictureBitmap::PixelColour& colour);
    // Stops the reader thread: no answer reaches the window afterwards.
    void StopReads();

    CContactSheetView* view_;
    SheetLayout layout_;
    SheetSelectionTracker tracker_;
    std::vector<std::shared_ptr<CSlideMountView>> slides_;
    bool failureReportQueued_ = false;
    bool rendersOwed_ = false;
    bool deliverSet_ = false;
    CSlideMountView* pressed_ = nullptr;
    CSlideMountView* hovered_ = nullptr;
    CSlideMountView* cropTarget_ = nullptr;
    bool banding_ = false;
    bool handDragging_ = false;
    wxPoint dragStart_;
    std::string stripTip_;
    int shownCursor_ = 0;
    // The screen point of the mouse event being handed to a slide.
    wxPoint eventScreenPoint_;
    std::function<void(int flags)> dragHandler_;
    // The reads the window's input asks for; made with the first.
    std::unique_ptr<WindowWorker> reads_;
    enum ReadKind : int { kColourRead };
    // Counts the statuses shown, so that a colour asked before the last
    // comes to nothing; the position pane as the last one left it.
    uint64_t statusShown_ = 0;
    std::string shownPosition_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
