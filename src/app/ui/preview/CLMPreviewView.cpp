/*
 * Shows a document's image on a scrolling canvas with an optional crop frame, and turns mouse,
 * wheel, keys and menu commands into zooming, scrolling, cropping and calls on the document.
 * geometry_ places the picture in scrolled coordinates; painting subtracts ScrollPosition to reach
 * the window's own. cropState_ says whether a frame is drawn and which part of it a drag moves,
 * while the crop itself is kept by the rendering. Two jobs are put off: pixels that were lost are
 * rendered again only after the paint that missed them, and colours that are not known at once
 * come from a window reader.
 */
#include "CLMPreviewView.h"

#include "AdjustCursorEvent.h"
#include "AdjustmentSession.h"
#include "CChildFrame.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "CPreviewPrintout.h"
#include "CZoomFactorDlg.h"
#include "ContextMenuBuild.h"
#include "Image.h"
#include "ImageBarsRefresh.h"
#include "ImageCommandIds.h"
#include "ImageContextMenu.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "MainFrameLayout.h"
#include "MainFrameState.h"
#include "NbErrorCodes.h"
#include "PictureStretch.h"
#include "PopUpMenu.h"
#include "PreviewCropFrame.h"
#include "PrintPreviewFrame.h"
#include "PrintSetup.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "ToolPictures.h"
#include "WxCommandId.h"
#include "WxGeometry.h"
#include "WheelScroll.h"
#include "WxMenuSeam.h"
#include "YlmErrp.h"
#include "WindowReader.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>

wxIMPLEMENT_DYNAMIC_CLASS(CLMPreviewView, wxView);

namespace {

constexpr int kPanePosition = kStatusPanePosition;
constexpr int kPaneColour = kStatusPaneColour;
constexpr int kPaneQuality = kStatusPaneInfo;
constexpr int kPaneZoom = kStatusPaneZoom;
// Where the mouse is taken to be before it was seen: outside every picture.
constexpr IntPoint kNowhere{-100000, -100000};

wxString Text(int id, const std::vector<std::string>& args = {}) {
    return wxString::FromUTF8(TranslatedText(id, args));
}

// A resource text with its "%d" filled.
wxString Numbers(int id, const std::vector<int>& numbers) {
    return wxString::FromUTF8(SubstituteNumbers(LoadTranslatedString(id), numbers));
}

} // namespace

// Pressing Ctrl or Shift replays the last mouse position through MouseMove. Starting far outside
// any picture keeps such a key from reporting a pixel before the mouse was ever seen.
CLMPreviewView::CLMPreviewView() : lastMouse_(kNowhere) { Bind(EVT_LM_CURSOR_POS, &CLMPreviewView::OnCursorPos, this); }

CPreviewDoc* CLMPreviewView::Doc() const { return dynamic_cast<CPreviewDoc*>(GetDocument()); }

// Without a document this gives a shared empty picture, so callers can ask HasBits or the size
// without a null test.
const CPictureView& CLMPreviewView::GetPicture() const {
    static const CPictureView empty;
    const CPreviewDoc* doc = Doc();
    return doc ? doc->GetPicture() : empty;
}

bool CLMPreviewView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) return false;
    CChildFrame* frame = CChildFrame::Make(doc, this);
    if (!frame) return false;
    if (const CMainFrame* main = CMainFrame::Current()) viewQuality_ = main->State().quality;
    canvas_ = new wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS);
    // OnPaint covers the whole client area, so the background is not erased first, which would
    // flicker.
    canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One scroll unit is one pixel. All calls of Scroll in this view pass pixels and depend on it.
    canvas_->SetScrollRate(1, 1);
    // OnKey does the scrolling by keys with its own step sizes; the built-in handling would
    // compete with it.
    canvas_->DisableKeyboardScrolling();
    canvas_->Bind(wxEVT_MOUSEWHEEL, &CLMPreviewView::OnWheel, this);
    canvas_->Bind(wxEVT_PAINT, &CLMPreviewView::OnPaint, this);
    canvas_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // The first fit needs both a client area and pixels. Whichever comes last triggers it: the
        // size event here, or OnUpdate when the picture arrives later.
        if (!fitted_ && GetPicture().HasBits()) FitToView();
        canvas_->Refresh(false);
        e.Skip();
    });
    canvas_->Bind(wxEVT_LEFT_DOWN, &CLMPreviewView::OnMouseEvent, this);
    canvas_->Bind(wxEVT_LEFT_UP, &CLMPreviewView::OnMouseEvent, this);
    canvas_->Bind(wxEVT_MOTION, &CLMPreviewView::OnMouseEvent, this);
    canvas_->Bind(wxEVT_LEAVE_WINDOW, &CLMPreviewView::OnMouseLeave, this);
    canvas_->Bind(wxEVT_RIGHT_UP, &CLMPreviewView::OnContextMenu, this);
    canvas_->Bind(wxEVT_KEY_DOWN, &CLMPreviewView::OnKey, this);
    canvas_->Bind(wxEVT_KEY_UP, &CLMPreviewView::OnKey, this);
    auto* fill = new wxBoxSizer(wxVERTICAL);
    fill->Add(canvas_, 1, wxEXPAND);
    frame->SetSizer(fill);
    frame->Show();
    BindCommands();
    return true;
}

// Each fixed zoom compares in two ways: the tick looks at whole percents, the command at the exact
// factor. After a fit at 0.502 the 50 % entry is ticked, and choosing it still sets exactly 0.5.
void CLMPreviewView::BindCommands() {
    auto bindZoom = [this](int id, double zoom) {
        Bind(
            wxEVT_MENU,
            [this, zoom](wxCommandEvent&) {
                if (GetZoom() != zoom) SetZoom(zoom);
            },
            ToWxId(id));
        Bind(
            wxEVT_UPDATE_UI,
            [this, zoom](wxUpdateUIEvent& e) {
                e.Enable(true);
                e.Check(geometry_.ZoomPercent() == PreviewGeometry::Percent(zoom));
            },
            ToWxId(id));
    };
    bindZoom(kZoom100, 1.0);
    bindZoom(kZoom200, 2.0);
    bindZoom(kZoom25, 0.25);
    bindZoom(kZoom50, 0.5);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ZoomIn(); }, ToWxId(kZoomIn));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ZoomOut(); }, ToWxId(kZoomOut));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { FitToView(); }, ToWxId(kFitToView));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnSpecifyZoom(); }, ToWxId(kSpecifyZoom));
    for (int id : {kZoomIn, kZoomOut, kFitToView, kSpecifyZoom})
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ToWxId(id));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetQuality(1); }, ToWxId(kBetter));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetQuality(0); }, ToWxId(kFaster));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            // An image without a fast picture follows the setting for new windows.
            CPreviewDoc* doc = Doc();
            NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
            if (const CMainFrame* main = CMainFrame::Current())
                if (!rendering || !*rendering->GetImage() || !(*rendering->GetImage())->CanRenderFastPreview())
                    viewQuality_ = main->State().quality;
            e.Enable(true);
            e.Check(viewQuality_ == (FromWxId(e.GetId()) == kBetter ? 1 : 0));
        },
        ToWxId(kBetter), ToWxId(kFaster));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Print(); }, ToWxId(kPrint));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PrintPreview(); }, ToWxId(kPrintPreview));
    // Both commands grey out once rendering the lost pixels again has failed for good; see
    // RenderPixelsBack.
    for (int id : {kPrint, kPrintPreview})
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!renderDataFailed_); }, ToWxId(id));
    for (int tool : {MainFrameState::kToolClickBalance, MainFrameState::kToolSelect, MainFrameState::kToolCrop,
                     MainFrameState::kToolScrollingHand, MainFrameState::kToolCloseUp})
        Bind(
            wxEVT_MENU, [this, tool](wxCommandEvent&) { SelectTool(tool); }, ToWxId(tool));
}

// The sizes count only when this returns true: there must be an image, its bounds must be readable
// and neither side may be zero. An error while reading the bounds is turned into false, so callers
// simply do nothing.
bool CLMPreviewView::ImageSize(int& width, int& height) const {
    CPreviewDoc* doc = Doc();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    if (!rendering || !*rendering->GetImage()) return false;
    try {
        const NimbalCore::NbRect bounds = rendering->GetImageBounds();
        width = static_cast<int>(bounds.Width());
        height = static_cast<int>(bounds.Height());
        return width > 0 && height > 0;
    } catch (const YlmErrp&) {
        return false;
    }
}

wxSize CLMPreviewView::ClientSize() const { return canvas_ ? canvas_->GetClientSize() : wxSize(); }

// The scrolled coordinate at the window's top left corner. Subtracting it takes a point from
// geometry_'s coordinates to the window's.
IntPoint CLMPreviewView::ScrollPosition() const {
    if (!canvas_) return {};
    const wxPoint start = canvas_->CalcUnscrolledPosition(wxPoint(0, 0));
    return {start.x, start.y};
}

void CLMPreviewView::FitToWindow() {
    int w = 0, h = 0;
    if (!ImageSize(w, h)) return;
    const wxSize client = ClientSize();
    if (client.x <= 0 || client.y <= 0) return;
    geometry_.FitToWindow(w, h, client.x, client.y);
    UpdateScrollSizes();
}

// scrollSize_ records the picture size that the scroll range was last made for; OnPaint compares
// against it to notice a turned image, and the wheel and key steps derive from it. When the range
// already fits, the early return keeps the user's scroll position; only a real change centres the
// view again. Without a picture a small placeholder range is set.
void CLMPreviewView::UpdateScrollSizes() {
    if (!canvas_) return;
    const int width = geometry_.PictureWidth(), height = geometry_.PictureHeight();
    if (width <= 0 && height <= 0) {
        canvas_->SetVirtualSize(100, 100);
        return;
    }
    scrollSize_ = wxSize(width, height);
    if (canvas_->GetVirtualSize() == wxSize(width, height)) return;
    canvas_->SetVirtualSize(width, height);
    const wxSize client = ClientSize();
    const IntPoint centre = geometry_.CentreScroll(client.x, client.y);
    canvas_->Scroll(std::max(0, centre.x), std::max(0, centre.y));
}

// Takes the size from the picture itself and not from the image bounds, so a picture that was
// turned is placed with its new sides.
void CLMPreviewView::CenterPicture() {
    const wxSize bitmap = GetPicture().GetDimensions();
    const wxSize client = ClientSize();
    geometry_.CenterPicture(bitmap.x, bitmap.y, client.x, client.y);
}

// Writes to whichever panes currently show the indicator, and to none if it is not on the status
// bar. Each write to the position or colour pane also raises panesSet_, even without a main frame;
// AskColour uses that count to recognise answers that come too late.
void CLMPreviewView::SetPane(int indicator, const wxString& text) {
    if (indicator == kPanePosition || indicator == kPaneColour) ++panesSet_;
    CMainFrame* frame = CMainFrame::Current();
    if (!frame) return;
    const std::vector<int>& indicators = StatusIndicators();
    for (size_t pane = 0; pane < indicators.size(); ++pane)
        if (indicators[pane] == indicator) frame->SetStatusText(text, static_cast<int>(pane));
}

void CLMPreviewView::ShowZoomPane() { SetPane(kPaneZoom, Numbers(IDS_PREVIEW_ZOOM, {geometry_.ZoomPercent()})); }

void CLMPreviewView::ShowQualityPane() {
    SetPane(kPaneQuality, Text(IDS_PREVIEW_QUALITY, {LoadTranslatedString(viewQuality_ ? IDS_PREVIEW_QUALITY_BETTER
                                                                                       : IDS_PREVIEW_QUALITY_FASTER)}));
}

void CLMPreviewView::ClearPositionPanes() {
    SetPane(kPanePosition, wxEmptyString);
    SetPane(kPaneColour, wxEmptyString);
}

// The pane is cleared before the count is read, as clearing raises it. Say the count is 7:
// clearing makes it 8 and the question carries 8. If the mouse moves on, writing the new position
// makes it 9, and the answer for 8 is dropped in ShowColour. Taking the count first would make
// every answer look late.
void CLMPreviewView::AskColour(IntPoint pixel) {
    CPreviewDoc* doc = Doc();
    if (!doc) return;
    // The colour of the last point goes until this one's comes.
    SetPane(kPaneColour, wxEmptyString);
    const uint64_t ask = panesSet_;
    PictureBitmap::ColorProbe probe = doc->GetPicture().ProbeColor(pixel.x, pixel.y, float(doc->RenderScale()));
    if (probe.known) {
        ShowColour(ask, probe.colour);
        return;
    }
    if (!reads_) reads_ = MakeWindowReader();
    // The reading step works on its own copy of the probe and not on the document. The status bar
    // is touched only in the function it returns.
    reads_->Ask(kColourRead, [this, ask, probe = std::move(probe)] {
        const PictureBitmap::PixelColour colour = PictureBitmap::SampleColor(probe);
        return std::function<void()>([this, ask, colour] { ShowColour(ask, colour); });
    });
}

// A sample that failed has a status other than zero and leaves the pane blank.
void CLMPreviewView::ShowColour(uint64_t ask, const PictureBitmap::PixelColour& colour) {
    if (ask != panesSet_ || colour.status != 0) return;
    SetPane(kPaneColour, Numbers(IDS_PREVIEW_COLOUR, {colour.red, colour.green, colour.blue}));
}

// Shares the colour pane, so writing the size also makes a colour still on its way too old to be
// shown.
void CLMPreviewView::ShowCropSizePane() {
    CPreviewDoc* doc = Doc();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    if (!rendering) return;
    try {
        const NimbalCore::NbRect crop = doc->GetCropOrBounds();
        SetPane(kPaneColour, Numbers(IDS_PREVIEW_CROP_SIZE, {int(crop.Width()), int(crop.Height())}));
    } catch (const YlmErrp&) {
        SetPane(kPaneColour, wxEmptyString);
    }
}

// A change of the document only marks the canvas for painting. The fit happens here just once,
// when the pixels came after the window had its size.
void CLMPreviewView::OnUpdate(wxView*, wxObject*) {
    if (!fitted_ && canvas_ && ClientSize().x > 0 && GetPicture().HasBits()) FitToView();
    if (canvas_) canvas_->Refresh(false);
}

void CLMPreviewView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
    CKeyPollView::OnActivateView(activate, activeView, deactiveView);
    if (!activate) return;
    CPreviewDoc* doc = Doc();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    ::RefreshImageBars(CMainFrame::Current(), rendering);
    // The status bar belongs to the main frame and is shared by the image windows, so the panes of
    // the previous view are cleared before this one writes its own. The quality is shown only for
    // images that can render a fast preview.
    if (CMainFrame* frame = CMainFrame::Current()) {
        frame->ClearStatusPanes();
        ShowZoomPane();
        if (rendering && *rendering->GetImage() && (*rendering->GetImage())->CanRenderFastPreview()) ShowQualityPane();
    }
    // An unpinned close-up follows the active preview.
    if (doc && rendering) {
        try {
            doc->ShowCloseUp();
        } catch (const YlmErrp&) {
            // The close-up keeps showing what it had; the preview itself is fine.
        }
    }
}

// The base class goes first because the document may refuse to close, and then nothing here may be
// torn down. canvas_ is a child of the frame and goes with it; setting it to null makes the other
// methods' checks hold from then on.
bool CLMPreviewView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    // A read held by a source that stopped answering is let go at once.
    if (reads_) reads_->Stop(std::chrono::milliseconds(0));
    if (deleteWindow && GetFrame()) {
        GetFrame()->Destroy();
        SetFrame(nullptr);
        canvas_ = nullptr;
    }
    return true;
}

// Setting fitted_ keeps a later size event from replacing the chosen zoom with a fit. The geometry
// comes first, since the pane, the centring and the scroll range are all worked out from it.
// Unlike FitToView, this paints before it returns.
void CLMPreviewView::SetZoom(double zoom) {
    int w = 0, h = 0;
    if (!ImageSize(w, h)) return;
    fitted_ = true;
    geometry_.SetZoom(zoom, w, h);
    ShowZoomPane();
    CenterPicture();
    UpdateScrollSizes();
    if (canvas_) {
        canvas_->Refresh();
        canvas_->Update();
    }
}

void CLMPreviewView::ZoomIn() {
    const double zoom = PreviewGeometry::ZoomIn(GetZoom());
    // At the last step the factor stays the same, and the repaint is spared.
    if (zoom != GetZoom()) SetZoom(zoom);
}

void CLMPreviewView::ZoomOut() {
    const double zoom = PreviewGeometry::ZoomOut(GetZoom());
    if (zoom != GetZoom()) SetZoom(zoom);
}

void CLMPreviewView::FitToView() {
    if (!canvas_) return;
    // fitted_ is set before any fitting: changing the scroll range can add or remove scroll bars,
    // and the size event from that would otherwise start another first fit from inside this one.
    const bool first = !fitted_;
    fitted_ = true;
    // Twice: the second sees the client area without the scroll bars the
    // first one removed.
    FitToWindow();
    FitToWindow();
    ShowZoomPane();
    CenterPicture();
    // The first fit shows the crop the image has.
    CPreviewDoc* doc = Doc();
    if (first && doc && doc->GetCurrentRendering()) {
        try {
            cropState_ = doc->IsCropWholeImage() ? PreviewCropFrame::kNoFrame : PreviewCropFrame::kNewRect;
        } catch (const YlmErrp&) {
            cropState_ = PreviewCropFrame::kNoFrame;
        }
    }
    // Painted on the loop's next turn, not inside the open (or the zoom
    // command) that fitted it: a paint reduces the whole picture to the
    // window's size.
    canvas_->Refresh();
}

// The choice is stored in the main frame's state even when this view has no image. Rendering again
// is worth it only for images that have a fast picture, and the pane is written only if this
// window is the active one, as the status bar is shared.
void CLMPreviewView::SetQuality(int quality) {
    if (viewQuality_ == quality) return;
    viewQuality_ = quality;
    CMainFrame* frame = CMainFrame::Current();
    if (frame) frame->State().SetQuality(quality);
    CPreviewDoc* doc = Doc();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    if (!rendering || !*rendering->GetImage()) return;
    if ((*rendering->GetImage())->CanRenderFastPreview()) doc->RenderPreview(quality, PictureBitmap::kProgressNoCancel);
    if (frame && frame->GetActiveChild() == GetFrame()) ShowQualityPane();
    if (canvas_) canvas_->Refresh(false);
}

void CLMPreviewView::SelectTool(int tool) {
    CMainFrame* frame = CMainFrame::Current();
    if (!frame) return;
    frame->State().currentTool = tool;
    ShowToolCursor();
    CPreviewDoc* doc = Doc();
    ::RefreshImageBars(frame, doc ? doc->GetCurrentRendering() : nullptr);
}

void CLMPreviewView::ShowToolCursor() {
    const CMainFrame* frame = CMainFrame::Current();
    if (!frame) return;
    switch (frame->State().currentTool) {
    case MainFrameState::kToolClickBalance: ShowCursor(kCursorClickBalance); break;
    case MainFrameState::kToolCloseUp: ShowCursor(kCursorCloseUp); break;
    case MainFrameState::kToolScrollingHand: ShowCursor(kCursorHand); break;
    // Over the crop tool the cursor changes only if the mouse was last seen on the picture;
    // elsewhere the current one stays.
    case MainFrameState::kToolCrop:
        if (geometry_.InPicture(ToPicture(lastMouse_)))
            ShowCursor(PreviewCropFrame::NewRectCursor(frame->GetEffectiveCropMode()));
        break;
    default: ShowCursor(PreviewCropFrame::kArrow); break;
    }
}

// Accepts the crop frame's own cursor numbers and the tool cursors' numbers alike. The former map
// to system cursors; everything else is loaded as a picture at the canvas's scale.
void CLMPreviewView::ShowCursor(int cursor) {
    if (!canvas_ || cursor == PreviewCropFrame::kNoChange) return;
    shownCursor_ = cursor;
    wxCursor shown;
    switch (cursor) {
    case PreviewCropFrame::kArrow: shown = wxCursor(wxCURSOR_ARROW); break;
    case PreviewCropFrame::kCross: shown = wxCursor(wxCURSOR_CROSS); break;
    case PreviewCropFrame::kSizeWE: shown = wxCursor(wxCURSOR_SIZEWE); break;
    case PreviewCropFrame::kSizeNS: shown = wxCursor(wxCURSOR_SIZENS); break;
    case PreviewCropFrame::kSizeNWSE: shown = wxCursor(wxCURSOR_SIZENWSE); break;
    case PreviewCropFrame::kSizeNESW: shown = wxCursor(wxCURSOR_SIZENESW); break;
    default: shown = LoadToolCursor(cursor, canvas_->GetContentScaleFactor()); break;
    }
    // The window keeps it while the mouse rests.
    canvas_->SetCursor(shown);
}

// The result is in scrolled coordinates, so callers that draw or invalidate subtract
// ScrollPosition. Without a rendering it is the whole picture. If the crop cannot be read, the
// whole picture is also committed as the new crop, so a call can change the document.
IntRect CLMPreviewView::GetCropRectOnScreen() {
    CPreviewDoc* doc = Doc();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    if (!rendering) return geometry_.Picture();
    try {
        return geometry_.CropOnScreen(rendering->GetCropDimensions());
    } catch (const YlmErrp&) {
        CommitCropRect(geometry_.Picture());
        return geometry_.Picture();
    }
}

// Takes a frame in scrolled coordinates and converts it to image pixels with the zoom and the
// picture's origin, bounded by the image. If the document does not accept the crop, the frame is
// no longer drawn. The size pane is refreshed either way.
void CLMPreviewView::CommitCropRect(const IntRect& frame) {
    CPreviewDoc* doc = Doc();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    if (!rendering) return;
    const NimbalCore::NbRect crop =
        PreviewCropFrame::ToImageCrop(frame, geometry_.Zoom(), geometry_.Origin(), doc->GetImageBounds());
    if (!doc->SetCrop(crop)) cropState_ = PreviewCropFrame::kNoFrame;
    ShowCropSizePane();
}

// For crops set by something other than the mouse here. The crop must already be stored, because
// the paint forced at the end reads it back from the rendering.
void CLMPreviewView::CropChangedOutside(bool wholeImage) {
    if (!canvas_) return;
    cropState_ = wholeImage ? PreviewCropFrame::kNoFrame : PreviewCropFrame::kNewRect;
    canvas_->Refresh(false);
    canvas_->Update();
}

void CLMPreviewView::InvalidateFrame(const IntRect& frame) {
    if (!canvas_) return;
    const IntPoint s = ScrollPosition();
    // A little more than the frame is repainted, so that its lines are surely covered: unscrolled,
    // a frame from 100 to 200 invalidates columns 98 to 202.
    canvas_->RefreshRect(
        wxRect(frame.left - s.x - 2, frame.top - s.y - 2, frame.right - frame.left + 5, frame.bottom - frame.top + 5),
        false);
}

// A render that has already failed is not asked for again; otherwise each paint would start
// another attempt.
bool CLMPreviewView::NeedsPixelsBack() {
    CPreviewDoc* doc = Doc();
    if (!doc || renderDataFailed_) return false;
    return doc->GetCurrentRendering() && !doc->GetPicture().HasBits() && !doc->RenderFailed() &&
           !doc->RenderDataFailed();
}

// Runs on a later turn than the paint that asked for it, so the need is checked again: the pixels
// may have come back, or the image gone, meanwhile. An ordinary failure leaves the way open for
// another try. A render error with NbErrRenderFailed, or an exception of another type, sets
// renderDataFailed_, after which NeedsPixelsBack refuses.
void CLMPreviewView::RenderPixelsBack() {
    if (!NeedsPixelsBack()) {
        pixelsBack_ = kPixelsNotAsked;
        return;
    }
    CPreviewDoc* doc = Doc();
    bool failed = false;
    try {
        failed = !doc->GetPicture().Render(doc->GetCurrentRendering(), PictureBitmap::kWholeImage,
                                           PictureBitmap::kProgressNoCancel, 1);
    } catch (const YlmErrp& error) {
        failed = true;
        if (error.GetCode() == NimbalCore::NbErrRenderFailed) renderDataFailed_ = true;
    } catch (...) {
        // Any other failure of the render leaves the view without image data.
        failed = renderDataFailed_ = true;
    }
    // The paint that follows shows a failure once; a later one tries again.
    pixelsBack_ = failed ? kPixelsFailed : kPixelsNotAsked;
    if (canvas_) canvas_->Refresh(false);
}

void CLMPreviewView::OnPaint(wxPaintEvent&) {
    // Created before any early return: a paint event handled without a paint DC leaves the area
    // invalid, and the event would come again and again.
    wxPaintDC paint(canvas_);
    const wxSize client = ClientSize();
    if (client.x <= 0 || client.y <= 0) return;
    CPreviewDoc* doc = Doc();
    // pixelsBack_ goes from not asked to asked here, and RenderPixelsBack sets it back or to
    // failed. A failure is used up by this one paint, which shows the checkerboard without asking
    // again; the asked state keeps further paints from queueing a second render.
    const bool failedNow = pixelsBack_ == kPixelsFailed;
    if (failedNow) {
        pixelsBack_ = kPixelsNotAsked;
    } else if (pixelsBack_ == kPixelsNotAsked && NeedsPixelsBack()) {
        // The memory pool took the pixels: they come back at full size,
        // right after this paint. The render pumps messages through its
        // progress window and tells of a failure in a box, and neither is
        // done inside a paint: either loop could close the view under it.
        pixelsBack_ = kPixelsAsked;
        CallAfter([this] { RenderPixelsBack(); });
    }
    CenterPicture();
    // A turn of the image swaps the picture's sides here: the scroll range
    // follows once the paint is over (a paint must not scroll its window),
    // or the turned picture's far part could not be reached. The call is
    // queued on the view, which takes it along when it is closed first.
    const wxSize turned(geometry_.PictureWidth(), geometry_.PictureHeight());
    if (turned.x > 0 && turned.y > 0 && turned != scrollSize_) {
        scrollSize_ = turned;
        CallAfter([this] {
            UpdateScrollSizes();
            if (canvas_) canvas_->Refresh();
        });
    }
    // The frame is inverted in our own copy of the window's pixels.
    wxBitmap buffer(client.x, client.y, 24);
    {
        // The inner block ends this DC before DrawCropFrame selects the same bitmap into its own;
        // a bitmap can be selected into only one memory DC at a time.
        wxMemoryDC dc(buffer);
        dc.SetBackground(wxBrush(PictureBackground()));
        dc.Clear();
        if (doc) {
            const IntPoint s = ScrollPosition();
            IntRect shown = geometry_.Picture();
            shown = {shown.left - s.x, shown.top - s.y, shown.right - s.x, shown.bottom - s.y};
            renderFailed_ = failedNow || doc->RenderFailed() || doc->RenderDataFailed() || renderDataFailed_;
            const wxRect destination = ToWxRect(shown);
            // With no pixels and no failure the area keeps the plain background until the queued
            // render brings the picture.
            if (renderFailed_ || !doc->GetPicture().HasBits()) {
                dc.SetTextForeground(*wxLIGHT_GREY);
                dc.SetTextBackground(*wxWHITE);
                if (renderFailed_) CPictureView::DrawCheckerboard(dc, destination);
            } else {
                DrawVisiblePart(doc->GetPicture(), dc, destination, wxRect(client));
            }
        }
    }
    if (doc && cropState_ != PreviewCropFrame::kNoFrame) {
        const IntPoint s = ScrollPosition();
        const IntRect frame = GetCropRectOnScreen();
        if (!frame.IsEmpty())
            DrawCropFrame(buffer, {frame.left - s.x, frame.top - s.y, frame.right - s.x, frame.bottom - s.y});
    }
    paint.DrawBitmap(buffer, 0, 0);
}

// The side lines leave out the corner pixels, which the top and bottom lines already cover;
// inverting a pixel twice would bring the old colour back. For a frame from 10 to 20 both ways,
// the rows are 10 and 19 and the sides cover the 8 rows from 11 to 18.
void CLMPreviewView::DrawCropFrame(wxBitmap& buffer, const IntRect& frame) {
    // One-pixel lines along the rectangle's edges (right and bottom on the
    // last row and column inside), each the inverse of what lies under it.
    const wxRect all(0, 0, buffer.GetWidth(), buffer.GetHeight());
    const int right = frame.right - 1, bottom = frame.bottom - 1;
    const wxRect lines[] = {
        wxRect(frame.left, frame.top, frame.right - frame.left, 1),
        wxRect(frame.left, bottom, frame.right - frame.left, 1),
        wxRect(frame.left, frame.top + 1, 1, std::max(0, frame.bottom - frame.top - 2)),
        wxRect(right, frame.top + 1, 1, std::max(0, frame.bottom - frame.top - 2)),
    };
    wxMemoryDC dc(buffer);
    for (const wxRect& line : lines) {
        // A zoomed frame can reach beyond the window; only the part inside the buffer can be read
        // and written back.
        const wxRect part = line.Intersect(all);
        if (part.IsEmpty()) continue;
        wxImage pixels = buffer.GetSubBitmap(part).ConvertToImage();
        unsigned char* data = pixels.GetData();
        for (int i = 0, n = part.width * part.height * 3; i < n; ++i)
            data[i] = static_cast<unsigned char>(255 - data[i]);
        dc.DrawBitmap(wxBitmap(pixels), part.x, part.y);
    }
}

void CLMPreviewView::OnMouseEvent(wxMouseEvent& event) {
    const IntPoint client{event.GetX(), event.GetY()};
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        // Wheel and key events go to the window with the focus, so a click brings it here.
        canvas_->SetFocus();
        MouseDown(client);
    } else if (event.GetEventType() == wxEVT_LEFT_UP) {
        MouseUp(client);
    } else {
        MouseMove(client, event.LeftIsDown(), event.ControlDown());
    }
    event.Skip();
}

// Also called without a real motion, by MouseUp and the Ctrl and Shift handlers. The position is
// remembered even when there is no image. A running hand drag comes before everything else, so it
// goes on when the mouse leaves the picture. With the crop tool the size takes the place of the
// colour, and the motion then either drags the frame or tests what lies under the mouse; the other
// tools show the pixel's colour.
void CLMPreviewView::MouseMove(IntPoint client, bool leftDown, bool) {
    lastMouse_ = client;
    CMainFrame* frame = CMainFrame::Current();
    CPreviewDoc* doc = Doc();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    if (!frame || !rendering) return;
    const IntPoint p = ToPicture(client);
    const int tool = frame->State().currentTool;
    if (handDragging_) {
        ClearPositionPanes();
        const IntPoint to = PreviewGeometry::HandScroll(ScrollPosition(), dragStart_, p);
        canvas_->Scroll(std::max(0, to.x), std::max(0, to.y));
        return;
    }
    if (!geometry_.InPicture(p)) {
        ClearPositionPanes();
        return;
    }
    const IntPoint pixel = geometry_.ClientToImage(p);
    SetPane(kPanePosition, Numbers(IDS_PREVIEW_POSITION, {pixel.x, pixel.y}));
    if (tool == MainFrameState::kToolCrop) {
        if (cropState_ != PreviewCropFrame::kMove && !leftDown)
            ShowCursor(PreviewCropFrame::NewRectCursor(frame->GetEffectiveCropMode()));
        ShowCropSizePane();
    } else {
        ShowToolCursor();
        AskColour(pixel);
        return;
    }
    // Without a frame there is nothing to hit; only a drag that began with a press on the picture
    // can make one.
    if (cropState_ == PreviewCropFrame::kNoFrame && !(leftDown && buttonDown_)) return;
    if (!leftDown || !buttonDown_)
        HitTestCropFrame(p);
    else
        CropDrag(p);
}

// The state found while hovering is kept, because the next press starts from it. When nothing is
// hit, the cursor MouseMove has just set stays.
void CLMPreviewView::HitTestCropFrame(IntPoint p) {
    CMainFrame* frame = CMainFrame::Current();
    if (!frame) return;
    const PreviewCropFrame::State state = PreviewCropFrame::HitTest(GetCropRectOnScreen(), geometry_.Picture(), p);
    if (state == PreviewCropFrame::kNoFrame) {
        cropState_ = state;
        return;
    }
    cropState_ = state;
    ShowCursor(PreviewCropFrame::CursorFor(state, frame->GetEffectiveCropMode()));
}

// The main frame works out the new rectangle and may also change the handle, for instance in the
// course of a drag, so the state is taken back from it and checked again. An empty result leaves
// the crop as it was. The new crop is committed before the update, since painting reads it from
// the rendering; both the old and the new outline are invalidated so that no old lines remain.
void CLMPreviewView::CropDrag(IntPoint p) {
    CMainFrame* frame = CMainFrame::Current();
    if (!frame || cropState_ > PreviewCropFrame::kNewRect) return;
    const IntRect old = GetCropRectOnScreen();
    ShowCursor(PreviewCropFrame::CursorFor(cropState_, frame->GetEffectiveCropMode()));
    IntRect next = old;
    IntPoint mouse = p;
    // The crop geometry's handles are the first ten states, by number.
    int handle = static_cast<int>(cropState_);
    frame->ComputeCropRect(geometry_.Picture(), cropAnchor_, dragStart_, handle, next, mouse);
    cropState_ = static_cast<PreviewCropFrame::State>(handle);
    if (cropState_ > PreviewCropFrame::kNewRect) return;
    PreviewCropFrame::KeepInside(next, dragStart_, geometry_.Picture());
    if (next.IsEmpty()) return;
    CommitCropRect(next);
    InvalidateFrame(old);
    InvalidateFrame(next);
    canvas_->Update();
}

// Only the crop and hand tools react to a press, and only on the picture. Click balance and
// close-up act on the release instead.
void CLMPreviewView::MouseDown(IntPoint client) {
    CMainFrame* frame = CMainFrame::Current();
    if (!frame || !Doc()) return;
    const int tool = frame->State().currentTool;
    const IntPoint p = ToPicture(client);
    if ((tool != MainFrameState::kToolCrop && tool != MainFrameState::kToolScrollingHand) || !geometry_.InPicture(p))
        return;
    lastMouse_ = client;
    if (tool == MainFrameState::kToolScrollingHand) {
        int xUnit = 0, yUnit = 0;
        canvas_->GetScrollPixelsPerUnit(&xUnit, &yUnit);
        const wxSize virt = canvas_->GetVirtualSize(), size = ClientSize();
        // The hand takes hold only if there is something to scroll in at least one direction.
        if (virt.x > size.x || virt.y > size.y) {
            handDragging_ = true;
            dragStart_ = p;
            ShowCursor(kCursorHandGrab);
            if (!canvas_->HasCapture()) canvas_->CaptureMouse();
        }
    }
    // A drag of the crop needs this flag as well as the held button, so a press that began outside
    // the picture cannot move the frame.
    buttonDown_ = true;
    if (tool != MainFrameState::kToolCrop) return;
    const IntRect frameRect = GetCropRectOnScreen();
    frame->SetCurrentCropAspect(float(frameRect.bottom - frameRect.top), float(frameRect.right - frameRect.left));
    // Press turns the hovered state into the one the drag works with. cropAnchor_ and dragStart_
    // serve CropDrag on each motion until the release.
    cropState_ = PreviewCropFrame::Press(cropState_, frameRect, p, cropAnchor_, dragStart_);
    if (cropState_ == PreviewCropFrame::kMove) ShowCursor(kCursorHandGrab);
    if (!canvas_->HasCapture()) canvas_->CaptureMouse();
}

void CLMPreviewView::MouseUp(IntPoint client) {
    // The release ends a crop's drag or the hand's scroll where it is, as a
    // last motion there would: after a busy moment the motions since the
    // press come late, read as hovers, or not at all.
    if (buttonDown_ && !(client == lastMouse_)) MouseMove(client, true, false);
    // The last motion above still needs the flags, so they are cleared after it, and before the
    // tool's own action, which may take long.
    buttonDown_ = false;
    handDragging_ = false;
    if (canvas_ && canvas_->HasCapture()) canvas_->ReleaseMouse();
    CMainFrame* frame = CMainFrame::Current();
    CPreviewDoc* doc = Doc();
    if (!frame || !doc) return;
    const IntPoint p = ToPicture(client);
    const int tool = frame->State().currentTool;
    if (tool == MainFrameState::kToolClickBalance) {
        if (geometry_.InPicture(p)) {
            const IntPoint pixel = geometry_.ClientToImage(p);
            doc->ApplyClickBalance(pixel.x, pixel.y);
        }
    } else if (tool == MainFrameState::kToolCloseUp) {
        if (geometry_.InPicture(p)) {
            const IntPoint pixel = geometry_.ClientToImage(p);
            doc->ShowCloseUpAt(pixel.x, pixel.y);
        }
    } else if (tool == MainFrameState::kToolCrop) {
        // A moved frame was already committed by the drag, so only the cursor goes back.
        if (cropState_ == PreviewCropFrame::kMove) {
            ShowCursor(kCursorHand);
            return;
        }
        if (cropState_ == PreviewCropFrame::kNoFrame) return;
        const IntRect shown = GetCropRectOnScreen();
        // The release can also mean that no crop is wanted. The whole picture is then committed as
        // the crop, the frame is switched off, and the area of the old outline is repainted to
        // remove its lines.
        if (PreviewCropFrame::ReleaseKeepsCrop(cropAnchor_, p, shown)) {
            cropState_ = PreviewCropFrame::kNewRect;
        } else {
            CommitCropRect(geometry_.Picture());
            cropState_ = PreviewCropFrame::kNoFrame;
            InvalidateFrame(shown);
            if (canvas_) canvas_->Update();
        }
        dragStart_ = {};
    } else if (tool == MainFrameState::kToolScrollingHand) {
        ShowCursor(kCursorHand);
    }
}

// Shows the panes for a point given in screen coordinates instead of by the canvas's own mouse
// events. A null pointer, or a point off the picture, clears them.
void CLMPreviewView::ShowCursorPosition(const wxPoint* screen) {
    CPreviewDoc* doc = Doc();
    if (!doc || !canvas_) return;
    const wxPoint client = screen ? canvas_->ScreenToClient(*screen) : wxPoint();
    const IntPoint p = ToPicture({client.x, client.y});
    if (!screen || !geometry_.InPicture(p)) {
        ClearPositionPanes();
        return;
    }
    const IntPoint pixel = geometry_.ClientToImage(p);
    SetPane(kPanePosition, Numbers(IDS_PREVIEW_POSITION, {pixel.x, pixel.y}));
    AskColour(pixel);
}

void CLMPreviewView::OnCursorPos(wxCommandEvent& event) {
    IntPoint screen;
    if (!AdjustmentSession::CursorPoint(event.GetExtraLong(), screen)) {
        ShowCursorPosition(nullptr);
        return;
    }
    const wxPoint at(screen.x, screen.y);
    ShowCursorPosition(&at);
}

void CLMPreviewView::OnMouseLeave(wxMouseEvent& event) {
    CPreviewDoc* doc = Doc();
    // An open adjustment dialog fills the panes itself.
    if (!doc || !doc->IsDialogActive()) ClearPositionPanes();
    event.Skip();
}

// Shift turns the vertical wheel sideways. A result of 30 from the vertical wheel scrolls up by
// 30; from the horizontal wheel it becomes -30 first and so scrolls right by 30.
void CLMPreviewView::OnWheel(wxMouseEvent& event) {
    const bool sideways = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown();
    const int size = sideways ? scrollSize_.x : scrollSize_.y;
    int pixels = WheelScroll(event.GetWheelRotation(), event.GetWheelDelta(), event.GetLinesPerAction(),
                             PreviewGeometry::LineStep(size), PreviewGeometry::PageStep(size));
    // The horizontal wheel turns positive towards the right.
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) pixels = -pixels;
    sideways ? ScrollBy(-pixels, 0) : ScrollBy(0, -pixels);
}

// True means the key was used, and OnKey then does not pass it on. The steps depend on the
// picture's size at the current zoom, not on the window's.
bool CLMPreviewView::ScrollByKey(int key) {
    const int lineX = PreviewGeometry::LineStep(scrollSize_.x), lineY = PreviewGeometry::LineStep(scrollSize_.y);
    const int pageY = PreviewGeometry::PageStep(scrollSize_.y);
    switch (key) {
    case WXK_LEFT: ScrollBy(-lineX, 0); return true;
    case WXK_RIGHT: ScrollBy(lineX, 0); return true;
    case WXK_UP: ScrollBy(0, -lineY); return true;
    case WXK_DOWN: ScrollBy(0, lineY); return true;
    case WXK_PAGEUP: ScrollBy(0, -pageY); return true;
    case WXK_PAGEDOWN: ScrollBy(0, pageY); return true;
    default: return false;
    }
}

void CLMPreviewView::ScrollBy(int dx, int dy) {
    if (!canvas_ || (dx == 0 && dy == 0)) return;
    const IntPoint at = ScrollPosition();
    // Negative targets are cut to zero because Scroll reads -1 as "leave this direction alone".
    // The far end is limited by the window itself.
    canvas_->Scroll(std::max(0, at.x + dx), std::max(0, at.y + dy));
}

void CLMPreviewView::OnKey(wxKeyEvent& event) {
    const bool down = event.GetEventType() == wxEVT_KEY_DOWN;
    // Arrow and page keys scroll only without modifiers; with Ctrl, Shift or Alt held they go on
    // to other handlers.
    if (down && !event.HasAnyModifiers() && ScrollByKey(event.GetKeyCode())) return;
    if (event.GetKeyCode() == WXK_CONTROL) down ? OnCtrlDown() : OnCtrlUp();
    if (event.GetKeyCode() == WXK_SHIFT) down ? OnShiftDown() : OnShiftUp();
    event.Skip();
}

// A held key repeats its down event; ctrlUp_ lets only the first one through. Replaying the last
// position makes the crop tool read the effective crop mode anew, so the cursor or a running drag
// follows without a mouse motion.
void CLMPreviewView::OnCtrlDown() {
    CKeyPollView::OnCtrlDown();
    if (!ctrlUp_) return;
    ctrlUp_ = false;
    MouseMove(lastMouse_, buttonDown_, true);
}

void CLMPreviewView::OnCtrlUp() {
    CKeyPollView::OnCtrlUp();
    if (ctrlUp_) return;
    ctrlUp_ = true;
    MouseMove(lastMouse_, buttonDown_, false);
}

// Replayed as a hover even while the button is held, so with the crop tool this tests the frame
// under the mouse and does not drag it.
void CLMPreviewView::OnShiftDown() {
    CKeyPollView::OnShiftDown();
    if (!shiftUp_) return;
    shiftUp_ = false;
    MouseMove(lastMouse_, false, false);
}

void CLMPreviewView::OnShiftUp() {
    CKeyPollView::OnShiftUp();
    if (shiftUp_) return;
    shiftUp_ = true;
    MouseMove(lastMouse_, false, false);
}

void CLMPreviewView::OnContextMenu(wxMouseEvent& event) {
    std::unique_ptr<wxMenu> menu = MakeContextMenu();
    if (menu) PopUpMenu(*canvas_, *menu, event.GetPosition());
}

// Gives null when there is no image, and then no menu opens. The general preparation runs first,
// so the ticks and the save entry set below have the last word. No zoom entry is ticked unless the
// whole percentage matches, so 67 % ticks none.
std::unique_ptr<wxMenu> CLMPreviewView::MakeContextMenu() {
    CPreviewDoc* doc = Doc();
    CMainFrame* frame = CMainFrame::Current();
    NimbalCore::ImageRendering* rendering = doc ? doc->GetCurrentRendering() : nullptr;
    if (!canvas_ || !frame || !rendering || !*rendering->GetImage()) return nullptr;
    auto menu = std::make_unique<wxMenu>();
    AppendContextMenu(*menu, ImageContextMenuResource(kPreviewContextMenu));
    WxMenuSeam seam(menu.get());
    PrepareImageContextMenu(&seam, rendering, frame->State());
    const bool tagged = (*rendering->GetImage())->IsTagged();
    menu->Check(ToWxId(kCmdTag), tagged);
    menu->Check(ToWxId(kCmdUntag), !tagged);
    const int percent = geometry_.ZoomPercent();
    for (const auto& [id, zoom] : {std::pair{kZoom25, 25}, {kZoom50, 50}, {kZoom100, 100}, {kZoom200, 200}})
        menu->Check(ToWxId(id), percent == zoom);
    menu->Enable(ToWxId(ID_FILE_SAVE), doc->CanSaveImage());
    return menu;
}

// The caller owns the result, which is null without an image. Whether a crop frame is showing at
// this moment is passed along with the document.
CPreviewPrintout* CLMPreviewView::MakePrintout() {
    CPreviewDoc* doc = Doc();
    if (!doc || !doc->GetCurrentRendering()) return nullptr;
    return new CPreviewPrintout(doc, cropState_ != PreviewCropFrame::kNoFrame, doc->GetUserReadableName());
}

void CLMPreviewView::Print() {
    std::unique_ptr<CPreviewPrintout> printout(MakePrintout());
    if (!printout || !canvas_) return;
    RunPrint(canvas_, *printout, true);
}

bool CLMPreviewView::PrintWithoutDialog(const std::string& printerName) {
    std::unique_ptr<CPreviewPrintout> printout(MakePrintout());
    if (!printout || !canvas_) return false;
    return ::PrintWithoutDialog(canvas_, *printout, printerName);
}

void CLMPreviewView::PrintPreview() {
    CPreviewDoc* doc = Doc();
    if (!doc || !canvas_) return;
    // A print preview needs two separate printouts, one for the screen and one for the printer, so
    // MakePrintout is called twice.
    RunPrintPreview(wxGetTopLevelParent(canvas_), MakePrintout(), MakePrintout(), doc->GetUserReadableName());
}

void CLMPreviewView::OnSpecifyZoom() {
    if (!canvas_) return;
    CZoomFactorDlg dialog(canvas_);
    dialog.SetPercent(geometry_.ZoomPercent());
    // Any answer but Cancel applies the value; 150 percent becomes a factor of 1.5.
    if (dialog.ShowModal() != wxID_CANCEL) SetZoom(dialog.GetPercent() * 0.01);
}
