#pragma once
// The window of a preview: the document's picture at a zoom factor in a
// scrolled canvas, centred on grey, with the crop frame drawn over it. It
// carries the zoom and quality commands, the five mouse tools (click
// balance, selection, crop, hand, close-up) and fills the status bar's
// zoom, quality, position and colour panes. The main frame tells the
// active preview the state of Ctrl and Shift on every timer tick.
#include "CKeyPollView.h"
#include "CPictureView.h"
#include "IntPoint.h"
#include "IntRect.h"
#include "PreviewCropFrame.h"
#include "PreviewGeometry.h"
#include "MenuCommandIds.h"
#include "WindowWorker.h"

#include <wx/scrolwin.h>

#include <cstdint>
#include <memory>

class wxMenu;
class CPreviewPrintout;

class CPreviewDoc;

class CLMPreviewView : public CKeyPollView {
public:
    enum Command {
        kZoom200 = kCmdZoom200,
        kZoom25 = kCmdZoom25,
        kSpecifyZoom = kCmdSpecifyZoom,
        kFitToView = kCmdFitToView,
        kZoom100 = kCmdZoom100,
        kZoom50 = kCmdZoom50,
        kZoomIn = kCmdZoomIn,
        kZoomOut = kCmdZoomOut,
        kBetter = kCmdQualityBetter,
        kFaster = kCmdQualityFaster,
        kPrint = ID_FILE_PRINT,
        kPrintPreview = ID_FILE_PRINT_PREVIEW,
    };

    CLMPreviewView();
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;
    // The active preview's image is the one the image bars show.
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    // The picture the window shows (the document's).
    const CPictureView& GetPicture() const;
    wxScrolledWindow* GetCanvas() const { return canvas_; }
    const PreviewGeometry& Geometry() const { return geometry_; }
    double GetZoom() const { return geometry_.Zoom(); }
    int GetViewQuality() const { return viewQuality_; }
    PreviewCropFrame::State GetCropState() const { return cropState_; }

    // The zoom and quality commands, also for tests.
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    void FitToView();
    // Better (1) or Faster (0).
    void SetQuality(int quality);
    // One page: the image, or its crop area alone, filling it. The print
    // dialog comes first; the preview shows the page.
    void Print();
    void PrintPreview();
    // The page without the print dialog (the command line's printing);
    // false when nothing was printed.
    bool PrintWithoutDialog(const std::string& printerName);
    // The page as the window shows the image now (crop frame or not).
    CPreviewPrintout* MakePrintout();
    // The context menu as a right click shows it here: null without a
    // document, an image or the main frame.
    std::unique_ptr<wxMenu> MakeContextMenu();
    // The tool commands: the main frame's current tool and its cursor.
    void SelectTool(int tool);

    // The crop changed outside the view (paste, undo, the bars): the frame
    // shows it, or none for the whole image.
    void CropChangedOutside(bool wholeImage);
    // The crop frame in picture coordinates (the whole picture without a crop).
    IntRect GetCropRectOnScreen();
    // Sets the image crop a frame in picture coordinates stands for.
    void CommitCropRect(const IntRect& frame);

    // The key poll: Ctrl and Shift change the crop's constraint while the
    // mouse rests, so the move is handled again.
    void OnCtrlDown() override;
    void OnCtrlUp() override;
    void OnShiftDown() override;
    void OnShiftUp() override;

    // The mouse in client coordinates, for the window's events and tests.
    void MouseMove(IntPoint client, bool leftDown, bool ctrl);
    void MouseDown(IntPoint client);
    void MouseUp(IntPoint client);
    // An adjustment dialog's cursor (screen coordinates; none over the
    // dialog): the position and colour panes for the image pixel under it.
    void ShowCursorPosition(const wxPoint* screen);
    // The last mouse position (client coordinates); before any mouse message
    // a point outside every picture.
    IntPoint LastMouse() const { return lastMouse_; }
    // The cursor last shown: a tool cursor's resource id, or a system one
    // (PreviewCropFrame's negative numbers).
    int ShownCursor() const { return shownCursor_; }

private:
    CPreviewDoc* Doc() const;
    // Image width and height (inclusive) in the current rotation.
    bool ImageSize(int& width, int& height) const;
    wxSize ClientSize() const;
    IntPoint ScrollPosition() const;
    IntPoint ToPicture(IntPoint client) const {
        const IntPoint s = ScrollPosition();
        return {client.x + s.x, client.y + s.y};
    }
    void FitToWindow();
    void CenterPicture();
    void UpdateScrollSizes();
    void ShowZoomPane();
    void ShowQualityPane();
    void SetPane(int indicator, const wxString& text);
    void ClearPositionPanes();
    // The colour under an image pixel, sampled by the window's reader
    // thread (the picture's file may sit on a source that stopped
    // answering): the colour pane shows it when it comes, unless the
    // position or the colour pane was set since.
    void AskColour(IntPoint pixel);
    void ShowColour(uint64_t ask, const PictureBitmap::PixelColour& colour);
    void ShowCropSizePane();
    // A tool cursor by resource id, or a system cursor (negative).
    void ShowCursor(int cursor);
    void ShowToolCursor();
    // Invalidates a rectangle in picture coordinates, grown by two pixels.
    void InvalidateFrame(const IntRect& frame);
    void HitTestCropFrame(IntPoint picturePoint);
    void CropDrag(IntPoint picturePoint);

    void OnPaint(wxPaintEvent& event);
    // Whether the picture's pixels were taken by the memory pool and can
    // be rendered again; the render, after the paint that found them gone.
    bool NeedsPixelsBack();
    void RenderPixelsBack();
    void DrawCropFrame(wxBitmap& buffer, const IntRect& frame);
    void OnMouseEvent(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    // An open adjustment dialog's cursor report.
    void OnCursorPos(wxCommandEvent& event);
    void OnKey(wxKeyEvent& event);
    // The wheel and the arrow and page keys move by the picture's line and
    // page; the horizontal wheel and Shift with the wheel go sideways.
    void OnWheel(wxMouseEvent& event);
    bool ScrollByKey(int key);
    void ScrollBy(int dx, int dy);
    void OnContextMenu(wxMouseEvent& event);
    void OnSpecifyZoom();
    void BindCommands();

    wxScrolledWindow* canvas_ = nullptr;
    PreviewGeometry geometry_;
    // The picture size the scroll range was last made for.
    wxSize scrollSize_;
    PreviewCropFrame::State cropState_ = PreviewCropFrame::kNoFrame;
    IntPoint dragStart_;
    IntPoint cropAnchor_;
    bool renderDataFailed_ = false;
    bool renderFailed_ = false;
    enum PixelsBack { kPixelsNotAsked, kPixelsAsked, kPixelsFailed };
    PixelsBack pixelsBack_ = kPixelsNotAsked;
    IntPoint lastMouse_;
    bool buttonDown_ = false;
    bool handDragging_ = false;
    bool ctrlUp_ = true;
    bool shiftUp_ = true;
    int viewQuality_ = 0;
    bool fitted_ = false;
    int shownCursor_ = 0;
    // The reads the window's input asks for; made with the first, stopped
    // with the window.
    std::unique_ptr<WindowWorker> reads_;
    enum ReadKind : int { kColourRead };
    // Counts the settings of the position and colour panes.
    uint64_t panesSet_ = 0;
    wxDECLARE_DYNAMIC_CLASS(CLMPreviewView);
};
