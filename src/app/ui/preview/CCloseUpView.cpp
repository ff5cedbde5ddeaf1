/*
 * Shows part of one image from two buffers. ApplyZoom has the close-up render the viewed part into
 * first_, and the notice at the render's end repaints the picture window; that paint draws first_
 * and then fills second_ with the whole image. While the mouse pans, each move only repaints, with
 * second_ shifted by the drag, and the release turns the drag into a new centre. The close-up is
 * given pointers to both buffers, so it must be made to forget them before they are freed or the
 * view detaches.
 */
#include "CCloseUpView.h"

#include "CCloseUpToolsBar.h"
#include "BlockOMemoryLock.h"
#include "CloseUp.h"
#include "CloseUpGeometry.h"
#include "LocalizedText.h"
#include "PictureReduction.h"
#include "PictureStretch.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "ToolPictures.h"

#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/sizer.h>

namespace {

// Our buffers hold blue-green-red rows, as the screen copy reads them.
constexpr int32_t kBlueGreenRed = 2;

// Describes the buffer's pixels without copying them, so both callers take a BlockOMemoryLock
// first and hold it until they have drawn. A buffer that is not allocated, or does not have three
// channels, gives a source without pixels, and the callers then draw nothing.
PictureReduction::Source CloseUpPictureSource(const NimbalCore::RenderBuffer& buffer) {
    PictureReduction::Source source;
    if (!buffer.IsAllocated() || buffer.GetChannels() != 3) return source;
    const NimbalCore::NbRect bounds = buffer.GetBounds();
    source.pixels = static_cast<const uint8_t*>(buffer.GetData());
    source.width = static_cast<int>(bounds.Width());
    source.height = static_cast<int>(bounds.Height());
    source.rowBytes = buffer.GetRowBytes();
    source.channels = 3;
    return source;
}

} // namespace

CCloseUpView::CCloseUpView(wxWindow* parent, std::function<void()> closed)
    : wxPanel(parent, wxID_ANY), closed_(std::move(closed)) {
    tools_ = new CCloseUpToolsBar(this);
    tools_->Create();
    combo_ = new wxChoice(this, wxID_ANY);
    // A list position is also an index into ZoomEntries. The choice handler below and SetZoom both
    // rely on this, so the list must not be sorted or given further entries.
    for (int step : CloseUpGeometry::ZoomEntries())
        combo_->Append(wxString::FromUTF8(SubstituteNumbers(LoadTranslatedString(IDS_CLOSE_UP_ZOOM_ENTRY), {step})));
    combo_->SetSelection(CloseUpGeometry::DefaultEntry());
    picture_ = new wxWindow(this, wxID_ANY);
    picture_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(tools_, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(combo_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxALL, 2);
    all->Add(picture_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    SetSizer(all);

    tools_->Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { OnPin(); }, kPin);
    tools_->Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { ShowParentImage(); }, kShowParent);
    tools_->Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { ZoomIn(); }, kZoomIn);
    tools_->Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { ZoomOut(); }, kZoomOut);
    combo_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const std::vector<int> entries = CloseUpGeometry::ZoomEntries();
        const int chosen = combo_->GetSelection();
        if (chosen >= 0 && chosen < int(entries.size())) SetZoom(entries[size_t(chosen)]);
    });
    picture_->Bind(wxEVT_PAINT, &CCloseUpView::OnPaint, this);
    picture_->Bind(wxEVT_LEFT_DOWN, &CCloseUpView::OnMouse, this);
    picture_->Bind(wxEVT_LEFT_UP, &CCloseUpView::OnMouse, this);
    picture_->Bind(wxEVT_MOTION, &CCloseUpView::OnMouse, this);
    picture_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // The viewed part follows the window's size.
        CallAfter([this] { ApplyZoom(); });
        e.Skip();
    });
    UpdateToolTips();
}

// A window must not be destroyed while it holds the mouse capture. The pictures go before the view
// detaches, because ReleasePictures reaches the close-up through GetCloseUp.
CCloseUpView::~CCloseUpView() {
    if (picture_ && picture_->HasCapture()) picture_->ReleaseMouse();
    ReleasePictures();
    AttachToCloseUp(nullptr);
}

// Call this while the close-up is still attached. Its two pointers are withdrawn before the memory
// is freed, so it cannot render into a buffer that has gone.
void CCloseUpView::ReleasePictures() {
    if (NimbalCore::CloseUp* closeUp = GetCloseUp()) {
        closeUp->SetRenderBuffer(nullptr);
        closeUp->SetPicture(nullptr);
    }
    first_.Free();
    second_.Free();
    secondReady_ = false;
}

wxString CCloseUpView::Caption() const {
    if (NimbalCore::CloseUp* closeUp = GetCloseUp())
        return wxString::FromUTF8(TranslatedText(IDS_CLOSE_UP_CAPTION, {closeUp->GetImageName()}));
    return wxString::FromUTF8(LoadTranslatedString(IDS_CLOSE_UP_CAPTION_EMPTY));
}

void CCloseUpView::ShowCaption() {
    if (wxWindow* frame = GetParent()) frame->SetLabel(Caption());
    UpdateToolTips();
}

wxString CCloseUpView::ToolTipText(int command) const {
    NimbalCore::CloseUp* closeUp = GetCloseUp();
    const std::string name = closeUp ? closeUp->GetImageName() : std::string();
    switch (command) {
    case kPin:
        return wxString::FromUTF8(TranslatedText(IsPinned() ? IDS_CLOSE_UP_PINNED_TIP : IDS_CLOSE_UP_PIN_TIP, {name}));
    case kShowParent: return wxString::FromUTF8(TranslatedText(IDS_CLOSE_UP_SHOW_TIP, {name}));
    case kZoomIn: return wxString::FromUTF8(LoadTranslatedString(IDS_CLOSE_UP_ZOOM_IN_TIP));
    case kZoomOut: return wxString::FromUTF8(LoadTranslatedString(IDS_CLOSE_UP_ZOOM_OUT_TIP));
    default: return wxString();
    }
}

void CCloseUpView::UpdateToolTips() {
    // Our own texts, as long as the name makes them.
    for (int command : {kPin, kShowParent, kZoomIn, kZoomOut}) tools_->SetToolShortHelp(command, ToolTipText(command));
}

void CCloseUpView::EnableTools(bool enable) {
    tools_->EnableButtons(enable);
    combo_->Enable(enable);
}

// Also runs when the view has lost its close-up: ApplyZoom then does nothing, the caption falls
// back to the empty text and the tools are greyed. Clearing secondReady_ keeps a drag from showing
// the whole picture of the previous image.
void CCloseUpView::CloseUpChanged() {
    wxBusyCursor wait;
    // A new close-up gets its whole picture after its first paint.
    secondReady_ = false;
    ApplyZoom();
    ShowCaption();
    EnableTools(GetCloseUp() != nullptr);
    tools_->ToggleTool(kPin, IsPinned());
}

void CCloseUpView::ActivateView() {
    if (wxWindow* frame = GetParent()) frame->Raise();
}

// Everything the render depends on is set before Render is called. The repaint is not asked for
// here; it comes from CloseUpRenderEnd. Before the first layout the area is empty and nothing is
// rendered, and the size event calls this again.
void CCloseUpView::ApplyZoom() {
    NimbalCore::CloseUp* closeUp = GetCloseUp();
    if (!closeUp || !picture_) return;
    const wxSize area = picture_->GetClientSize();
    if (area.x <= 0 || area.y <= 0) return;
    NimbalCore::NbRect viewed = CloseUpGeometry::ViewedRect(area.x, area.y, zoom_);
    closeUp->SetPixelType(kBlueGreenRed);
    closeUp->SetRenderBuffer(&first_);
    closeUp->SetViewRect(viewed);
    closeUp->Render();
}

// A percentage that is not in the list is still applied; the list then keeps its old selection.
void CCloseUpView::SetZoom(int percent) {
    wxBusyCursor wait;
    zoom_ = percent;
    const std::vector<int> entries = CloseUpGeometry::ZoomEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == percent) combo_->SetSelection(int(i));
    ApplyZoom();
}

// Relies on the entries running from the largest to the smallest. Walking backwards finds the
// nearest larger step: with 400, 200, 100 and a zoom of 100 it passes 100 and stops at 200. At the
// largest step nothing happens.
void CCloseUpView::ZoomIn() {
    if (!GetCloseUp()) return;
    const std::vector<int> entries = CloseUpGeometry::ZoomEntries();
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i] > zoom_) return SetZoom(entries[i]);
}

// The same order makes the first smaller entry the nearest one below the current zoom.
void CCloseUpView::ZoomOut() {
    if (!GetCloseUp()) return;
    for (int step : CloseUpGeometry::ZoomEntries())
        if (step < zoom_) return SetZoom(step);
}

// The check mark is set from IsPinned, not left as the click put it, so the button shows the state
// the view is really in.
void CCloseUpView::OnPin() {
    Pin();
    tools_->ToggleTool(kPin, IsPinned());
    UpdateToolTips();
}

void CCloseUpView::CloseUpReleased(NimbalCore::CloseUp*) {
    // Not while the close-up tells its listeners.
    CallAfter([this] { OnCloseUpClosed(); });
}

void CCloseUpView::CloseUpRenderEnd(NimbalCore::CloseUp*) {
    if (picture_) picture_->Refresh(false);
}

void CCloseUpView::OnCloseUpClosed() {
    // Read while the close-up is still attached, since the steps below detach it.
    const bool pinned = IsPinned();
    ReleasePictures();
    AttachToCloseUp(nullptr);
    if (pinned) {
        if (closed_) closed_();
        return;
    }
    EnableTools(false);
    ShowCaption();
    if (picture_) picture_->Refresh();
}

void CCloseUpView::DragPicture(IntPoint from, IntPoint to) {
    NimbalCore::CloseUp* closeUp = GetCloseUp();
    if (!closeUp) return;
    wxBusyCursor wait;
    closeUp->SetCentre(CloseUpGeometry::PannedCentre(from, to, zoom_, closeUp->GetCentre()));
    if (picture_) picture_->Refresh(false);
}

// press_ and pan_ start out equal, so the first paint of the drag shows no shift. The capture
// brings the release here even when the mouse has left the window.
void CCloseUpView::PressPicture(IntPoint at) {
    if (!GetCloseUp()) return;
    if (wxWindow* frame = GetParent()) frame->Raise();
    panning_ = true;
    press_ = pan_ = at;
    picture_->SetCursor(LoadToolCursor(kCursorHandGrab, picture_->GetContentScaleFactor()));
    if (!picture_->HasCapture()) picture_->CaptureMouse();
    picture_->Refresh();
}

void CCloseUpView::MovePicture(IntPoint at) {
    if (!GetCloseUp() || !panning_) return;
    pan_ = at;
    picture_->Refresh(false);
}

// panning_ is cleared before DragPicture, so the repaint it asks for uses the close-up picture
// again. A release without a press of ours only restores the open hand.
void CCloseUpView::ReleasePicture(IntPoint at) {
    if (!GetCloseUp()) return;
    if (picture_->HasCapture()) picture_->ReleaseMouse();
    if (panning_) {
        panning_ = false;
        DragPicture(press_, at);
    }
    picture_->SetCursor(LoadToolCursor(kCursorHand, picture_->GetContentScaleFactor()));
}

void CCloseUpView::OnMouse(wxMouseEvent& event) {
    const IntPoint at{event.GetX(), event.GetY()};
    if (!GetCloseUp()) return;
    if (event.LeftDown()) {
        PressPicture(at);
    } else if (event.LeftUp()) {
        ReleasePicture(at);
    } else if (event.Dragging() && panning_) {
        MovePicture(at);
    } else if (!event.LeftIsDown()) {
        picture_->SetCursor(LoadToolCursor(kCursorHand, picture_->GetContentScaleFactor()));
    }
}

void CCloseUpView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(picture_);
    dc.SetBackground(wxBrush(PictureBackground()));
    dc.Clear();
    const wxSize area = picture_->GetClientSize();
    if (!GetCloseUp()) return;
    // The memory pool may have taken the whole picture back meanwhile.
    if (secondReady_ && !second_.IsAllocated()) secondReady_ = false;
    // If the whole picture is not ready when a drag starts, the close-up picture stays in place
    // until the release.
    if (panning_ && secondReady_)
        DrawSecondPicture(dc, area);
    else
        DrawFirstPicture(dc, area);
    // The whole picture waits until the close-up shows: a drag needs it, a
    // first look does not.
    if (!panning_ && !secondReady_) RenderSecondPicture();
}

// The buffer is prepared for the image before the close-up gets it and renders into it. The flag
// set at the end keeps later paints from rendering the whole image again.
void CCloseUpView::RenderSecondPicture() {
    NimbalCore::CloseUp* closeUp = GetCloseUp();
    if (!closeUp) return;
    wxBusyCursor wait;
    closeUp->SetPixelType(kBlueGreenRed);
    closeUp->PreparePicture(&second_);
    closeUp->SetPicture(&second_);
    closeUp->RenderPicture();
    secondReady_ = true;
}

void CCloseUpView::DrawFirstPicture(wxDC& dc, const wxSize& area) {
    // Locked before the pixel pointer is read, and held until the drawing is done.
    NimbalCore::BlockOMemoryLock pin(&first_);
    const PictureReduction::Source source = CloseUpPictureSource(first_);
    if (!source.pixels) return;
    // The viewed part at the zoom, centred in the area.
    const int width = std::max(1, source.width * zoom_ / 100), height = std::max(1, source.height * zoom_ / 100);
    // A rendered part 150 pixels wide at 200 % is drawn 300 wide; in an area of 310 it starts at x
    // = 5. A part larger than the area gets a negative start and is cut off evenly on both sides.
    DrawVisiblePart(source, dc, wxRect((area.x - width) / 2, (area.y - height) / 2, width, height),
                    wxRect(wxPoint(0, 0), area));
}

void CCloseUpView::DrawSecondPicture(wxDC& dc, const wxSize& area) {
    NimbalCore::CloseUp* closeUp = GetCloseUp();
    NimbalCore::BlockOMemoryLock pin(&second_);
    const PictureReduction::Source source = CloseUpPictureSource(second_);
    if (!closeUp || !source.pixels) return;
    // The whole image at the zoom, under the area where the drag has taken
    // it; only the part that shows is scaled.
    const NimbalCore::NbRect bounds = closeUp->GetRendering()->GetImageBounds();
    // The close-up's origin still dates from before the drag, because the centre changes only on
    // release; press_ and pan_ supply the shift so far.
    const IntRect at = CloseUpGeometry::DragRect(int(bounds.Width()), int(bounds.Height()), zoom_,
                                                 closeUp->GetViewOrigin(), press_, pan_, area.x, area.y);
    DrawVisiblePart(source, dc, wxRect(at.left, at.top, at.right - at.left, at.bottom - at.top),
                    wxRect(wxPoint(0, 0), area));
}
