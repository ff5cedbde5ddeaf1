#include "CContactSheetViewCanvas.h"

#include "CChildFrame.h"
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CMainFrame.h"
#include "CSlideMountView.h"
#include "CloseUpViewBase.h"
#include "ImageCommandIds.h"
#include "ContextMenuBuild.h"
#include "PopUpMenu.h"
#include "SheetDrop.h"
#include "ImageContextMenu.h"
#include "LocalizedText.h"
#include "MainFrameLayout.h"
#include "PreviewCropFrame.h"
#include "SheetSelectionTracker.h"
#include "SheetSlideEvent.h"
#include "SlideInput.h"
#include "ToolkitCallback.h"
#include "ToolPictures.h"
#include "WheelScroll.h"
#include "WxCommandId.h"
#include "WxMenuSeam.h"
#include "WindowReader.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

wxDEFINE_EVENT(EVT_SHEET_SLIDE, SheetSlideEvent);

namespace {

const wxColour kSheetGrey(152, 152, 152);

// The mouse event's key flags as the slides and the selection rules take
// them.
int KeyFlags(const wxMouseEvent& event, bool leftDown) {
    using T = SheetSelectionTracker;
    return (leftDown ? T::kLeftButton : 0) | (event.ShiftDown() ? T::kShift : 0) |
           (event.ControlDown() ? T::kControl : 0);
}

// The slides' cursors: the system's by name, the tools' own pictures (the
// preview shows the same) by id.
wxCursor CursorFor(int cursor, const wxWindow* window) {
    switch (cursor) {
    case SlideInput::kCross: return wxCursor(wxCURSOR_CROSS);
    case SlideInput::kSizeWE: return wxCursor(wxCURSOR_SIZEWE);
    case SlideInput::kSizeNS: return wxCursor(wxCURSOR_SIZENS);
    case SlideInput::kSizeNWSE: return wxCursor(wxCURSOR_SIZENWSE);
    case SlideInput::kSizeNESW: return wxCursor(wxCURSOR_SIZENESW);
    case SlideInput::kArrow: return wxCursor(wxCURSOR_ARROW);
    default: break;
    }
    const wxCursor tool = LoadToolCursor(cursor, window->GetContentScaleFactor());
    return tool.IsOk() ? tool : wxCursor(wxCURSOR_ARROW);
}

} // namespace

CContactSheetViewCanvas::CContactSheetViewCanvas(wxWindow* parent, CContactSheetView& view)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      view_(&view) {
    CMainFrame* frame = MainFrame();
    layout_ = SheetLayout(frame ? frame->State().thumbnailSize : 0, frame && frame->State().slideInfoState != 0);
    // Every new sheet starts with the selection tool.
    if (frame) frame->State().currentTool = MainFrameState::kToolSelect;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(kSheetGrey);
    // Pixel positions: the hand and the band need them, and the line and
    // page steps are the sheet's own (rows, whole pages of rows).
    SetScrollRate(0, 1);
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_ALWAYS);
    Bind(wxEVT_PAINT, &CContactSheetViewCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &CContactSheetViewCanvas::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CContactSheetViewCanvas::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CContactSheetViewCanvas::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CContactSheetViewCanvas::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &CContactSheetViewCanvas::OnDoubleClick, this);
    Bind(wxEVT_RIGHT_DOWN, &CContactSheetViewCanvas::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CContactSheetViewCanvas::OnRightUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &CContactSheetViewCanvas::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CContactSheetViewCanvas::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CContactSheetViewCanvas::OnKeyDown, this);
    Bind(wxEVT_MOUSEWHEEL, &CContactSheetViewCanvas::OnWheel, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CContactSheetViewCanvas::OnScrollStep, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CContactSheetViewCanvas::OnScrollStep, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CContactSheetViewCanvas::OnScrollStep, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CContactSheetViewCanvas::OnScrollStep, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CContactSheetViewCanvas::OnScrollStep, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CContactSheetViewCanvas::OnScrollStep, this);
    Bind(EVT_SHEET_SLIDE, &CContactSheetViewCanvas::OnSlideEvent, this);
}

CContactSheetViewCanvas::~CContactSheetViewCanvas() {
    *alive_ = false;
    StopReads();
    if (HasCapture()) ReleaseMouse();
    ReleaseSlides();
}

void CContactSheetViewCanvas::ReleaseSlides() {
    pressed_ = hovered_ = cropTarget_ = nullptr;
    // A print may still hold some: they stop telling this window anything.
    for (const std::shared_ptr<CSlideMountView>& slide : slides_)
        if (slide) slide->Detach();
    slides_.clear();
}

CContactSheetDoc* CContactSheetViewCanvas::Document() {
    return view_ ? dynamic_cast<CContactSheetDoc*>(view_->GetDocument()) : nullptr;
}

void CContactSheetViewCanvas::ViewGone() {
    // What the workers still make for the slides goes nowhere.
    if (CContactSheetDoc* doc = Document(); doc && deliverSet_) doc->Sheet().Thumbnails().SetDeliver(nullptr);
    deliverSet_ = false;
    view_ = nullptr;
    // A slide's click, a failure to tell: they were for the sheet. Taken
    // out as the window's own end would take them.
    if (wxTheApp) wxTheApp->RemovePendingEventHandler(this);
    DeletePendingEvents();
    failureReportQueued_ = false;
    StopReads();
    // The window itself goes later; the images its slides hold go now, so
    // that the folder opened again at once (handed over during the quit's
    // question) reads them anew rather than keeping a change let go.
    ReleaseSlides();
}

CMainFrame* CContactSheetViewCanvas::MainFrame() {
    if (CMainFrame* frame = CMainFrame::Current()) return frame;
    // A frame of the program's kind that is not the application's own (the
    // window tests): the one the sheet sits in.
    return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(this));
}

int CContactSheetViewCanvas::Tool() {
    CMainFrame* frame = MainFrame();
    return frame ? frame->State().NormalizedTool() : MainFrameState::kToolSelect;
}

// ---- Slides and layout -----------------------------------------------------

void CContactSheetViewCanvas::LayoutSlides() {
    CContactSheetDoc* doc = Document();
    if (!doc) return;
    std::lock_guard<SheetLock> guard(doc->Sheet().DocumentLock());
    const std::vector<SheetDocument::SlidePtr> list = doc->Sheet().GetSlides();
    // A slide keeps its drawing (and its rendered thumbnail) across
    // layouts; slides that left the sheet go with their pictures. A scan
    // lays out again and again while the sheet grows: each drawing is
    // found by its slide at once, not by a walk through all of them.
    std::unordered_map<const SheetSlide*, size_t> drawn;
    drawn.reserve(slides_.size());
    for (size_t i = 0; i < slides_.size(); ++i)
        if (slides_[i]) drawn.emplace(slides_[i]->Slide().get(), i);
    std::vector<std::shared_ptr<CSlideMountView>> kept;
    kept.reserve(list.size());
    for (const SheetDocument::SlidePtr& slide : list) {
        const auto at = drawn.find(slide.get());
        if (at != drawn.end() && slides_[at->second])
            kept.push_back(std::move(slides_[at->second]));
        else
            kept.push_back(std::make_shared<CSlideMountView>(*this, slide));
    }
    for (std::shared_ptr<CSlideMountView>& gone : slides_) {
        if (!gone) continue;
        if (pressed_ == gone.get()) pressed_ = nullptr;
        if (hovered_ == gone.get()) hovered_ = nullptr;
        if (cropTarget_ == gone.get()) cropTarget_ = nullptr;
        gone->Detach();
    }
    slides_ = std::move(kept);
    if (slides_.empty()) {
        Refresh();
        return;
    }
    const wxSize window = GetSize();
    if (!layout_.Layout(int(slides_.size()), window.x, window.y)) return;
    SetVirtualSize(layout_.SheetWidth(), layout_.SheetHeight());
    Refresh();
}

std::vector<CSlideMountView*> CContactSheetViewCanvas::Slides() const {
    std::vector<CSlideMountView*> slides;
    for (const std::shared_ptr<CSlideMountView>& slide : slides_) slides.push_back(slide.get());
    return slides;
}

std::vector<std::shared_ptr<CSlideMountView>> CContactSheetViewCanvas::HeldSlides() const { return slides_; }

std::vector<wxRect> CContactSheetViewCanvas::SlideScreenRects() const {
    const std::vector<IntRect>& rects = layout_.SlideRects();
    const size_t laidOut = std::min(slides_.size(), rects.size());
    // The display is asked for the canvas's place once, not per slide.
    const wxPoint origin = ClientToScreen(wxPoint(0, -ScrollY()));
    std::vector<wxRect> places;
    places.reserve(laidOut);
    for (size_t i = 0; i < laidOut; ++i) {
        const IntRect& r = rects[i];
        places.emplace_back(origin.x + r.left, origin.y + r.top, r.right - r.left, r.bottom - r.top);
    }
    return places;
}

void CContactSheetViewCanvas::ReportRenderFailureLater() {
    if (failureReportQueued_ || !view_) return;
    failureReportQueued_ = true;
    CallAfter([this] {
        failureReportQueued_ = false;
        PictureBitmap::ShowRenderFailure();
    });
}

CSlideMountView* CContactSheetViewCanvas::SlideAt(int index) const {
    return index >= 0 && index < int(slides_.size()) ? slides_[size_t(index)].get() : nullptr;
}

int CContactSheetViewCanvas::IndexOf(const CSlideMountView* slide) const {
    for (size_t i = 0; i < slides_.size(); ++i)
        if (slides_[i].get() == slide) return int(i);
    return -1;
}

void CContactSheetViewCanvas::SetZoom(int zoom) {
    if (!layout_.SetZoom(zoom)) return;
    if (CMainFrame* frame = MainFrame()) frame->State().thumbnailSize = layout_.GetZoom();
    LayoutSlides();
    UpdateZoomPane();
    Refresh();
    Update();
}

void CContactSheetViewCanvas::ToggleStrip() {
    layout_.SetStripHidden(!layout_.IsStripHidden());
    if (CMainFrame* frame = MainFrame()) frame->State().slideInfoState = layout_.IsStripHidden() ? 1 : 0;
    LayoutSlides();
    Refresh();
    Update();
}

void CContactSheetViewCanvas::UpdateZoomPane() {
    CMainFrame* frame = MainFrame();
    if (!frame) return;
    const std::vector<int>& panes = StatusIndicators();
    for (size_t pane = 0; pane < panes.size(); ++pane)
        if (panes[pane] == kZoomPane)
            frame->SetStatusText(wxString::Format("%d%%", SheetLayout::ZoomPercent(layout_.GetZoom())), int(pane));
}

void CContactSheetViewCanvas::ShowStatus(const std::string& position, const std::string& detail) {
    ++statusShown_;
    shownPosition_ = position;
    CMainFrame* frame = MainFrame();
    if (!frame) return;
    const std::vector<int>& panes = StatusIndicators();
    for (size_t pane = 0; pane < panes.size(); ++pane) {
        if (panes[pane] == kPositionPane) frame->SetStatusText(wxString::FromUTF8(position), int(pane));
        if (panes[pane] == kDetailPane) frame->SetStatusText(wxString::FromUTF8(detail), int(pane));
    }
}

void CContactSheetViewCanvas::AskColour(PictureBitmap::ColorProbe probe) {
    const uint64_t ask = statusShown_;
    const std::string position = shownPosition_;
    if (probe.known) {
        ShowColour(ask, position, probe.colour);
        return;
    }
    if (!view_) return;
    if (!reads_) reads_ = MakeWindowReader();
    reads_->Ask(kColourRead, [this, ask, position, probe = std::move(probe)] {
        const PictureBitmap::PixelColour colour = PictureBitmap::SampleColor(probe);
        return std::function<void()>([this, ask, position, colour] { ShowColour(ask, position, colour); });
    });
}

void CContactSheetViewCanvas::ShowColour(uint64_t ask, const std::string& position,
                                         const PictureBitmap::PixelColour& colour) {
    CMainFrame* frame = MainFrame();
    if (ask != statusShown_ || colour.status != 0 || !frame || !frame->GetStatusBar()) return;
    const std::vector<int>& panes = StatusIndicators();
    for (size_t pane = 0; pane < panes.size(); ++pane)
        if (panes[pane] == kPositionPane && frame->GetStatusBar()->GetStatusText(int(pane)).utf8_string() != position)
            return;
    for (size_t pane = 0; pane < panes.size(); ++pane)
        if (panes[pane] == kDetailPane)
            frame->SetStatusText(wxString::FromUTF8(SlideInput::ColourText(colour.red, colour.green, colour.blue)),
                                 int(pane));
}

void CContactSheetViewCanvas::StopReads() {
    // A read held by a source that stopped answering is let go at once.
    if (reads_) reads_->Stop(std::chrono::milliseconds(0));
}

// ---- Scrolling -------------------------------------------------------------

int CContactSheetViewCanvas::ScrollY() const {
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    return y;
}

void CContactSheetViewCanvas::ScrollToY(int y) {
    const int most = std::max(0, layout_.SheetHeight() - GetClientSize().y);
    Scroll(0, std::clamp(y, 0, most));
}

void CContactSheetViewCanvas::EnsureSlideVisible(int index) {
    const int y = layout_.ScrollToShow(index, ScrollY(), GetClientSize().y);
    if (y >= 0) ScrollToY(y);
}

void CContactSheetViewCanvas::OnScrollStep(wxScrollWinEvent& event) {
    if (event.GetOrientation() != wxVERTICAL) {
        event.Skip();
        return;
    }
    const wxEventType type = event.GetEventType();
    const int y = ScrollY();
    if (type == wxEVT_SCROLLWIN_LINEUP)
        ScrollToY(y - layout_.LineStep());
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        ScrollToY(y + layout_.LineStep());
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        ScrollToY(y - std::max(layout_.PageStep(), layout_.LineStep()));
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        ScrollToY(y + std::max(layout_.PageStep(), layout_.LineStep()));
    else if (type == wxEVT_SCROLLWIN_TOP)
        ScrollToY(0);
    else
        ScrollToY(layout_.SheetHeight());
}

void CContactSheetViewCanvas::OnWheel(wxMouseEvent& event) {
    // The sheet is as wide as its window: a sideways turn moves nothing.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
    const int line = layout_.LineStep();
    ScrollToY(ScrollY() - WheelScroll(event.GetWheelRotation(), event.GetWheelDelta(), event.GetLinesPerAction(), line,
                                      std::max(layout_.PageStep(), line)));
}

void CContactSheetViewCanvas::OnKeyDown(wxKeyEvent& event) {
    const int y = ScrollY();
    switch (event.GetKeyCode()) {
    case WXK_UP: ScrollToY(y - layout_.LineStep()); break;
    case WXK_DOWN: ScrollToY(y + layout_.LineStep()); break;
    case WXK_PAGEUP: ScrollToY(y - std::max(layout_.PageStep(), layout_.LineStep())); break;
    case WXK_PAGEDOWN: ScrollToY(y + std::max(layout_.PageStep(), layout_.LineStep())); break;
    case WXK_HOME: ScrollToY(0); break;
    case WXK_END: ScrollToY(layout_.SheetHeight()); break;
    default: event.Skip(); break;
    }
}

void CContactSheetViewCanvas::OnSize(wxSizeEvent& event) {
    if (layout_.ColumnsDifferFor(GetClientSize().x) || layout_.Columns() == 0) LayoutSlides();
    event.Skip();
}

// ---- Painting --------------------------------------------------------------

void CContactSheetViewCanvas::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    const int scroll = ScrollY();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kSheetGrey));
    dc.DrawRectangle(0, 0, client.x, client.y);
    CContactSheetDoc* doc = Document();
    if (!doc || slides_.empty()) return;
    int first = 0, last = 0;
    layout_.VisibleRange(scroll, client.y, first, last);
    const std::vector<IntRect>& rects = layout_.SlideRects();
    const wxRegion damaged = GetUpdateRegion();
    // The visible slides and their places, held for the walk; only those,
    // since a paint comes with every scroll.
    const int end = std::min({last + 1, int(slides_.size()), int(rects.size())});
    std::vector<std::pair<std::shared_ptr<CSlideMountView>, IntRect>> visible;
    for (int i = first; i < end; ++i) visible.emplace_back(slides_[size_t(i)], rects[size_t(i)]);
    for (size_t k = 0; k < visible.size(); ++k) {
        const auto& [slide, r] = visible[k];
        const wxRect at(r.left, r.top - scroll, r.right - r.left, r.bottom - r.top);
        if (damaged.Contains(at) == wxOutRegion) continue;
        try {
            slide->Draw(dc, at.GetTopLeft(), at.GetSize(), first + int(k) + 1);
        } catch (...) {
            // A slide that cannot draw leaves its cell grey.
        }
    }
    // Those not drawn this time may want a picture all the same.
    rendersOwed_ = WishPictures(*doc, first, end - 1, client.y);
}

bool CContactSheetViewCanvas::WishPictures(CContactSheetDoc& doc, int first, int last, int clientHeight) {
    const int columns = std::max(1, layout_.Columns());
    const int cell = std::max(1, layout_.CellHeight());
    const int rowsAround = clientHeight / cell + 1;
    const int count = int(slides_.size());
    const int firstRow = first / columns, lastRow = last / columns;
    const int from = std::max(0, (firstRow - rowsAround) * columns);
    const int to = std::min(count - 1, (lastRow + rowsAround + 1) * columns - 1);
    std::vector<SheetThumbnailWorkers::Wish> wishes;
    // In sight first, in the order they are drawn; then row by row outward,
    // the row below before the row above.
    const auto wish = [&](int index, int distance) {
        CSlideMountView* slide = slides_[size_t(index)].get();
        try {
            if (slide && slide->WantsPicture()) wishes.push_back(slide->MakeWish(distance));
        } catch (...) {
            // A slide that cannot say what it shows waits for the next paint.
        }
    };
    for (int i = std::max(0, first); i <= last && i < count; ++i) wish(i, 0);
    const bool inSight = !wishes.empty();
    for (int row = 1; row <= rowsAround; ++row) {
        for (int i = (lastRow + row) * columns; i < (lastRow + row + 1) * columns && i <= to; ++i) wish(i, row);
        for (int i = (firstRow - row) * columns; i < (firstRow - row + 1) * columns && i >= from && i < first; ++i)
            wish(i, row);
    }
    SheetThumbnailWorkers& workers = doc.Sheet().Thumbnails();
    if (!deliverSet_) {
        workers.SetDeliver([this, alive = alive_](const SheetThumbnailWorkers::Picture& picture) {
            if (*alive && view_) TakePicture(picture);
        });
        deliverSet_ = true;
    }
    workers.Want(std::move(wishes));
    return inSight;
}

void CContactSheetViewCanvas::TakePicture(const SheetThumbnailWorkers::Picture& picture) {
    const std::shared_ptr<void> held = picture.slide.lock();
    if (!held || held.get() != picture.key) return;
    auto* slide = static_cast<CSlideMountView*>(held.get());
    // A slide that left the sheet takes nothing.
    if (IndexOf(slide) < 0) return;
    slide->TakePicture(picture);
    // Drawn, or wished for again with the settings it shows now.
    RefreshSlide(slide->Slide().get());
}

void CContactSheetViewCanvas::RefreshSlide(const SheetSlide* slide) {
    const std::vector<IntRect>& rects = layout_.SlideRects();
    for (size_t i = 0; i < slides_.size() && i < rects.size(); ++i) {
        if (slides_[i]->Slide().get() != slide) continue;
        const IntRect& r = rects[i];
        RefreshRect(wxRect(r.left, r.top - ScrollY(), r.right - r.left, r.bottom - r.top), false);
        return;
    }
}

// ---- The mouse -------------------------------------------------------------

CSlideMountView* CContactSheetViewCanvas::HitSlide(wxPoint client, wxPoint* inSlide) const {
    const wxPoint sheet = SheetPoint(client);
    const int index = layout_.SlideAt({sheet.x, sheet.y});
    CSlideMountView* slide = SlideAt(index);
    if (slide && inSlide) *inSlide = InSlide(slide, client);
    return slide;
}

wxPoint CContactSheetViewCanvas::InSlide(const CSlideMountView* slide, wxPoint client) const {
    const int index = IndexOf(slide);
    if (index < 0 || index >= int(layout_.SlideRects().size())) return client;
    const IntRect& r = layout_.SlideRects()[size_t(index)];
    return {client.x - r.left, client.y + ScrollY() - r.top};
}

void CContactSheetViewCanvas::SetHovered(CSlideMountView* slide) {
    if (hovered_ == slide) return;
    if (hovered_) hovered_->Input().Leave();
    hovered_ = slide;
}

void CContactSheetViewCanvas::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    eventScreenPoint_ = ClientToScreen(event.GetPosition());
    const int flags = KeyFlags(event, true);
    if (!HasCapture()) CaptureMouse();
    if (Tool() == MainFrameState::kToolScrollingHand) {
        // Grabbed anywhere, slide or background: the sheet follows the mouse.
        handDragging_ = true;
        dragStart_ = SheetPoint(event.GetPosition());
        if (CContactSheetDoc* doc = Document()) tracker_.BackgroundPress(doc->Sheet(), flags, Tool());
        SetCursor(CursorFor(SlideInput::kHandGrab, this));
        return;
    }
    wxPoint inSlide;
    if (CSlideMountView* slide = HitSlide(event.GetPosition(), &inSlide)) {
        pressed_ = slide;
        const std::shared_ptr<CSlideMountView> held = slide->shared_from_this();
        slide->Input().LeftDown({inSlide.x, inSlide.y}, flags);
        return;
    }
    CContactSheetDoc* doc = Document();
    if (!doc) return;
    banding_ = true;
    dragStart_ = SheetPoint(event.GetPosition());
    tracker_.BackgroundPress(doc->Sheet(), flags, Tool());
}

void CContactSheetViewCanvas::EndPress() {
    if (HasCapture()) ReleaseMouse();
    pressed_ = nullptr;
    banding_ = false;
    handDragging_ = false;
    tracker_.EndBand();
}

void CContactSheetViewCanvas::OnLeftUp(wxMouseEvent& event) {
    eventScreenPoint_ = ClientToScreen(event.GetPosition());
    const int flags = KeyFlags(event, false);
    CSlideMountView* target = pressed_;
    const bool hand = handDragging_;
    const bool band = banding_;
    // The release ends a band or a scroll where it is, whatever motion came
    // before it: after a busy moment the motions since the press come late,
    // read as hovers (their button state is the pointer's now), or not at
    // all.
    if (band || hand) DragTo(event.GetPosition());
    EndPress();
    if (hand || band) {
        if (hand) SetCursor(CursorFor(SlideInput::kHandOpen, this));
        // The close-up follows the focused image once the drag has ended.
        if (CContactSheetDoc* doc = Document()) {
            NimbalCore::ImageRendering* focused = nullptr;
            if (doc->Sheet().GetFocusedImage(&focused) && focused)
                NimbalCore::CloseUpViewBase::ShowCloseUpFor(doc->SheetPtr().get(), focused);
        }
        return;
    }
    wxPoint inSlide;
    if (!target)
        target = HitSlide(event.GetPosition(), &inSlide);
    else
        inSlide = InSlide(target, event.GetPosition());
    // A click may show a message box, whose loop may let the slide go.
    if (target) target->shared_from_this()->Input().LeftUp({inSlide.x, inSlide.y}, flags);
}

void CContactSheetViewCanvas::OnMotion(wxMouseEvent& event) {
    eventScreenPoint_ = ClientToScreen(event.GetPosition());
    const int flags = KeyFlags(event, event.LeftIsDown());
    if (handDragging_ || banding_) {
        if (handDragging_ || event.LeftIsDown()) DragTo(event.GetPosition());
        return;
    }
    wxPoint inSlide;
    CSlideMountView* under = HitSlide(event.GetPosition(), &inSlide);
    if (pressed_) {
        // The pressed slide keeps the mouse until the button comes up (a
        // crop dragged past the slide's edge, a drag of the selection).
        const wxPoint at = InSlide(pressed_, event.GetPosition());
        pressed_->shared_from_this()->Input().Move(IntPoint{at.x, at.y}, flags);
        return;
    }
    SetHovered(under);
    ShowStripTip(under ? under->StripTipAt(inSlide) : std::string());
    if (under) {
        under->shared_from_this()->Input().Move({inSlide.x, inSlide.y}, flags);
    } else {
        SetCursor(
            CursorFor(Tool() == MainFrameState::kToolScrollingHand ? SlideInput::kHandOpen : SlideInput::kArrow, this));
        if (cropTarget_) cropTarget_ = nullptr;
    }
}

void CContactSheetViewCanvas::DragTo(wxPoint client) {
    if (handDragging_) {
        ScrollToY(dragStart_.y - client.y);
        return;
    }
    CContactSheetDoc* doc = Document();
    if (!banding_ || !doc || Tool() != MainFrameState::kToolSelect) return;
    const wxPoint now = SheetPoint(client);
    int first = 0, last = 0;
    layout_.VisibleRange(ScrollY(), GetClientSize().y, first, last);
    if (tracker_.BandStep(doc->Sheet(), layout_.SlideRects(), first, last,
                          IntRect{dragStart_.x, dragStart_.y, now.x, now.y}))
        doc->ClearImageBars();
}

void CContactSheetViewCanvas::ShowStripTip(const std::string& tip) {
    // Set only when it changes: setting the same tip again would restart
    // the toolkit's delay and the tip would never show.
    if (tip == stripTip_) return;
    stripTip_ = tip;
    if (tip.empty())
        UnsetToolTip();
    else
        SetToolTip(wxString::FromUTF8(tip));
}

void CContactSheetViewCanvas::OnDoubleClick(wxMouseEvent& event) {
    wxPoint inSlide;
    if (CSlideMountView* slide = HitSlide(event.GetPosition(), &inSlide))
        slide->shared_from_this()->Input().DoubleClick({inSlide.x, inSlide.y});
}

void CContactSheetViewCanvas::OnRightDown(wxMouseEvent& event) {
    wxPoint inSlide;
    if (CSlideMountView* slide = HitSlide(event.GetPosition(), &inSlide))
        slide->shared_from_this()->Input().RightDown({inSlide.x, inSlide.y});
}

void CContactSheetViewCanvas::OnRightUp(wxMouseEvent& event) {
    eventScreenPoint_ = ClientToScreen(event.GetPosition());
    if (CSlideMountView* slide = HitSlide(event.GetPosition())) {
        slide->shared_from_this()->Input().RightUp();
        return;
    }
    ShowContextMenu(eventScreenPoint_);
}

void CContactSheetViewCanvas::OnLeave(wxMouseEvent& event) {
    if (!pressed_) SetHovered(nullptr);
    ShowStripTip({});
    event.Skip();
}

void CContactSheetViewCanvas::OnCaptureLost(wxMouseCaptureLostEvent&) {
    pressed_ = nullptr;
    banding_ = false;
    handDragging_ = false;
    tracker_.EndBand();
}

void CContactSheetViewCanvas::SetSlideCursor(int cursor) {
    shownCursor_ = cursor;
    SetCursor(CursorFor(cursor, this));
}

void CContactSheetViewCanvas::SetCropTarget(CSlideMountView* slide, bool target) {
    if (target)
        cropTarget_ = slide;
    else if (cropTarget_ == slide)
        cropTarget_ = nullptr;
}

// ---- What slides report ----------------------------------------------------

void CContactSheetViewCanvas::PostSlideEvent(int kind, int flags) {
    if (!view_) return;
    wxQueueEvent(this, new SheetSlideEvent(kind, flags, eventScreenPoint_));
}

void CContactSheetViewCanvas::BeginSelectionDrag(int flags) {
    if (!view_ || !dragHandler_) return;
    // The drag takes the mouse and runs its own loop, and the button comes
    // up inside it: the press is over for the canvas.
    EndPress();
    const std::function<void(int)> handler = dragHandler_;
    handler(flags);
}

void CContactSheetViewCanvas::OnSlideEvent(SheetSlideEvent& event) {
    CContactSheetDoc* doc = Document();
    if (!doc) return;
    switch (event.GetKind()) {
    case SheetSlideEvent::kSelectAtPoint: {
        const wxPoint client = ScreenToClient(event.GetScreenPoint());
        const wxPoint sheet = SheetPoint(client);
        CMainFrame* frame = MainFrame();
        if (tracker_.SelectAtPoint(doc->Sheet(), layout_.SlideRects(), {sheet.x, sheet.y}, event.GetFlags(), Tool(),
                                   frame != nullptr))
            doc->ClearImageBars();
        if (wxWindow* top = GetParent()) {
            CChildFrame::BringForward(top);
            // Bringing the tab forward hands the keys to the notebook's
            // page once the events queued meanwhile have run; they belong
            // to the sheet that was clicked, whose arrows and Page Down
            // scroll it. Unless one of those events brought another window
            // forward (a double-click on a slide whose preview is open,
            // whose clicks a busy program reads in one batch): taking the
            // keys would take the front back from it.
            CallAfter([this, top] {
                CMainFrame* main = MainFrame();
                if (main && main->GetActiveChild() != top) return;
                SetFocus();
            });
        }
        break;
    }
    case SheetSlideEvent::kSlideContextMenu: ShowContextMenu(event.GetScreenPoint()); break;
    case SheetSlideEvent::kCursorPos: ShowCursorInfo(event.GetScreenPoint()); break;
    default: break;
    }
}

void CContactSheetViewCanvas::ShowCursorInfo(wxPoint screenPoint) {
    wxPoint inSlide;
    if (CSlideMountView* slide = HitSlide(ScreenToClient(screenPoint), &inSlide))
        slide->shared_from_this()->Input().ShowCursorInfo({inSlide.x, inSlide.y});
    else
        ShowStatus("", "");
}

void CContactSheetViewCanvas::ShowContextMenu(wxPoint screenPoint) {
    CContactSheetDoc* doc = Document();
    CMainFrame* frame = MainFrame();
    if (!doc || !frame) return;
    wxMenu menu;
    {
        // The focused slide's rendering is read under the lock; the popup's
        // loop and the chosen command run without it, so that the folder
        // watcher goes on meanwhile (the command takes the lock as it needs).
        std::lock_guard<SheetLock> guard(doc->Sheet().DocumentLock());
        NimbalCore::ImageRendering* focused = nullptr;
        if (doc->GetSelectionState().empty() || !doc->Sheet().GetFocusedImage(&focused) || !focused) return;
        AppendContextMenu(menu, ImageContextMenuResource(kSheetContextMenu));
        WxMenuSeam seam(&menu);
        PrepareImageContextMenu(&seam, focused, frame->State());
        const int zoomItem = layout_.GetZoom() == SheetLayout::kZoom50    ? kZoom50
                             : layout_.GetZoom() == SheetLayout::kZoom200 ? kZoom200
                                                                          : kZoom100;
        menu.Check(ToWxId(zoomItem), true);
        menu.Check(ToWxId(kToggleStrip), !layout_.IsStripHidden());
        // Nothing can be deleted from a folder that cannot be written.
        if (SheetDrop::FolderReadOnly(doc->Sheet())) menu.Enable(ToWxId(kSheetDelete), false);
    }
    // The chosen command goes the usual way: the view, then the document
    // (a close asked while the menu was up waits until this is over).
    const int chosen = PopUpMenuSelection(*this, menu, ScreenToClient(screenPoint));
    if (chosen == wxID_NONE) return;
    wxCommandEvent command(wxEVT_MENU, chosen);
    if (view_ && !view_->ProcessEvent(command)) doc->ProcessEvent(command);
}
