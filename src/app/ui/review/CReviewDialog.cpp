/*
 * Builds the review window and passes its events to presenter_, which calls back through the
 * ReviewView overrides to change controls, render and repaint. The first ShowModal measures the
 * controls, restores the saved placement and hands the selected slides to the presenter, in that
 * order. Painting drives rendering: a frame paint that finds a render due queues it for after the
 * paint, and the finished render repaints the frame. renderPending_ and rendering_ keep those
 * renders from overlapping.
 */
#include "CReviewDialog.h"

#include "CContactSheetDoc.h"
#include "ImageRendering.h"
#include "PopUpMenu.h"
#include "StringIds.h"
#include "StringResources.h"
#include "TranslateWindow.h"
#include "WindowPlacementProfile.h"
#include "WxGeometry.h"
#include "WxWindowPlacementTarget.h"
#include "YlmErrp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

namespace {

// The dialog's layout in dialog units: 370 x 304, the picture frame on the
// left, the controls in a column on the right.
constexpr int kTemplateWidth = 370, kTemplateHeight = 304;

struct TemplateControl {
    int id;
    int x, y, width, height;
};
constexpr TemplateControl kPictureFrame{kReviewPictureFrame, 7, 7, 291, 290};
constexpr TemplateControl kQualityGroup{kReviewQualityGroup, 305, 7, 58, 38};
constexpr TemplateControl kFaster{kReviewFaster, 311, 18, 46, 10};
constexpr TemplateControl kBetter{kReviewBetter, 311, 30, 46, 10};
constexpr TemplateControl kTag{kReviewTag, 305, 52, 58, 10};
constexpr TemplateControl kPrev{kReviewPrev, 305, 68, 58, 14};
constexpr TemplateControl kNext{kReviewNext, 305, 86, 58, 14};
constexpr TemplateControl kCounter{kReviewCounter, 305, 106, 58, 8};
constexpr TemplateControl kFirst{kReviewFirst, 305, 120, 58, 14};
constexpr TemplateControl kLast{kReviewLast, 305, 138, 58, 14};
// Ends at y 283 + 14 = 297, level with the picture frame's bottom edge at 7 + 290, and at x 305 +
// 58 = 363, which leaves a margin of 7 units to the right and below.
constexpr TemplateControl kDone{kReviewDone, 305, 283, 58, 14};

// The controls that follow the window's bottom and right edges, in the
// order they are measured and moved.
constexpr int kAnchoredControls[] = {kReviewDone, kReviewTag,  kReviewCounter,      kReviewFirst,  kReviewPrev,
                                     kReviewNext, kReviewLast, kReviewQualityGroup, kReviewBetter, kReviewFaster};

// IntRect holds edges where wxRect holds a size, and its right and bottom lie one past the last
// pixel: x 10 with width 5 gives right 15, while wxRect::GetRight() gives 14.
IntRect ToIntRect(const wxRect& r) { return IntRect{r.x, r.y, r.x + r.width, r.y + r.height}; }

// OnInitDialog restores from this section and OnOK saves to it, so both must use the same name.
std::string ReviewPositionSection() { return LoadResourceString(IDS_SECTION_REVIEW_POSITION); }

} // namespace

CReviewDialog::CReviewDialog(CContactSheetDoc* document, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Review ", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      document_(document), controls_(this), presenter_(*this) {
    CreateControls();
    // Pixels of the whole window, unlike the template's dialog units.
    SetMinTrackSize(500, 500);
    Bind(wxEVT_SIZE, &CReviewDialog::OnSize, this);
    Bind(wxEVT_PAINT, &CReviewDialog::OnPaintDialog, this);
    Bind(wxEVT_RIGHT_UP, &CReviewDialog::OnRightUp, this);
    Bind(wxEVT_CHAR_HOOK, &CReviewDialog::OnCharHook, this);
    // The event is neither skipped nor vetoed, so OnOK alone decides how the window goes away.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnOK(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.Next(); }, kReviewNext);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.Prev(); }, kReviewPrev);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.First(); }, kReviewFirst);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.Last(); }, kReviewLast);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { presenter_.ToggleTag(); }, kReviewTag);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { presenter_.Better(); }, kReviewBetter);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { presenter_.Faster(); }, kReviewFaster);
}

// Runs after Esc too, so the render mode is kept even when the placement is not. The work is done
// in the body because the members are still alive there.
CReviewDialog::~CReviewDialog() {
    presenter_.SaveRenderMode();
    picture_.ReleaseBits();
}

void CReviewDialog::CreateControls() {
    SetClientSize(ConvertDialogToPixels(wxSize(kTemplateWidth, kTemplateHeight)));
    auto place = [this](const TemplateControl& c) {
        return std::make_pair(ConvertDialogToPixels(wxPoint(c.x, c.y)),
                              ConvertDialogToPixels(wxSize(c.width, c.height)));
    };
    auto [framePos, frameSize] = place(kPictureFrame);
    // A full repaint on resize is needed because the centred picture moves as the frame grows;
    // repainting only the newly exposed strip would leave parts of the old position behind.
    frame_ = new wxWindow(this, kReviewPictureFrame, framePos, frameSize, wxFULL_REPAINT_ON_RESIZE);
    // Stops the toolkit from erasing the background first. OnPaintFrame covers the whole frame
    // with one bitmap, so an erase would only flicker.
    frame_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    frame_->Bind(wxEVT_PAINT, &CReviewDialog::OnPaintFrame, this);
    // Mouse events do not propagate from a child to its parent, so the dialog's own binding would
    // miss clicks on the picture.
    frame_->Bind(wxEVT_RIGHT_UP, &CReviewDialog::OnRightUp, this);

    auto [groupPos, groupSize] = place(kQualityGroup);
    new wxStaticBox(this, kReviewQualityGroup, "Quality", groupPos, groupSize);
    auto [fasterPos, fasterSize] = place(kFaster);
    // wxRB_GROUP starts the group and the next radio button created joins it, so Better must
    // directly follow Faster for the two to exclude each other.
    new wxRadioButton(this, kReviewFaster, "Faster", fasterPos, fasterSize, wxRB_GROUP);
    auto [betterPos, betterSize] = place(kBetter);
    new wxRadioButton(this, kReviewBetter, "Better", betterPos, betterSize);
    auto [tagPos, tagSize] = place(kTag);
    new wxCheckBox(this, kReviewTag, "Tag", tagPos, tagSize);
    auto [prevPos, prevSize] = place(kPrev);
    new wxButton(this, kReviewPrev, "< &Prev", prevPos, prevSize);
    auto [nextPos, nextSize] = place(kNext);
    new wxButton(this, kReviewNext, "&Next >", nextPos, nextSize);
    auto [counterPos, counterSize] = place(kCounter);
    // wxST_NO_AUTORESIZE keeps the label at its laid-out width, so text of another length stays
    // centred in the column.
    new wxStaticText(this, kReviewCounter, "999 of 999", counterPos, counterSize,
                     wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    auto [firstPos, firstSize] = place(kFirst);
    new wxButton(this, kReviewFirst, "&First", firstPos, firstSize);
    auto [lastPos, lastSize] = place(kLast);
    new wxButton(this, kReviewLast, "&Last", lastPos, lastSize);
    auto [donePos, doneSize] = place(kDone);
    new wxButton(this, wxID_OK, "&Done", donePos, doneSize);
    SetDefaultButton(kReviewNext);
}

// Setup runs on the first call only, since measuring again at a later size would replace the
// anchors taken from the template. Its result is not used: without a document the window is still
// shown.
int CReviewDialog::ShowModal() {
    if (!opened_) {
        opened_ = true;
        OnInitDialog();
    }
    return wxDialog::ShowModal();
}

IntRect CReviewDialog::ClientRect() const {
    const wxSize size = GetClientSize();
    return IntRect{0, 0, size.x, size.y};
}

bool CReviewDialog::OnInitDialog() {
    // Leaves layout_ unmeasured and the presenter unopened, so ApplyLayout and OnSize return early
    // from then on.
    if (!document_) return false;
    const wxSize client = GetClientSize();
    const int gripWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const int gripHeight = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    // Sized like a scroll bar corner: a 600 x 500 client area with 17 pixel bars puts the grip at
    // 583, 483.
    gripRect_ = wxRect(client.x - gripWidth, client.y - gripHeight, gripWidth, gripHeight);

    // The anchors are taken against the client area: the frame around it
    // is the same on every side at every size.
    std::vector<ReviewLayout::Placed> placed;
    for (int id : kAnchoredControls)
        if (wxWindow* w = controls_.Item(id)) placed.push_back({id, ToIntRect(w->GetRect())});
    // Has to come before the placement is restored, while the controls and the client area still
    // have their template sizes; otherwise the distances to the edges would be wrong.
    layout_.Measure(ClientRect(), ToIntRect(frame_->GetRect()), placed, {kReviewBetter, kReviewFaster});

    WxWindowPlacementTarget target(this);
    // OnSize ignores any resize this causes, because the presenter is not open yet; hence the
    // explicit ApplyLayout after it.
    WindowPlacementProfile().RestoreTo(ReviewPositionSection(), target);
    ApplyLayout();

    // Each selected slide as it is now: a counted copy of its rendering, and
    // whether the slide is still in the sheet, which the folder watcher may
    // take it out of while the dialog is open.
    std::vector<ReviewPresenter::Slide> slides;
    SheetDocument& sheet = document_->Sheet();
    for (const SheetDocument::SlidePtr& slide : sheet.GetSelectionState()) {
        ReviewPresenter::Slide entry;
        // A null slide still gets an entry, with no rendering, so the entries match the selection
        // in number and order.
        if (slide) entry.rendering = std::make_unique<NimbalCore::ImageRendering>(*slide->GetRendering());
        // Weak pointers keep the callback from prolonging the life of the slide or the sheet. A
        // slide can also outlive its removal, so being alive is not enough and HasSlide is asked
        // as well.
        std::weak_ptr<SheetSlide> weak = slide;
        std::weak_ptr<SheetDocument> owner = document_->SheetPtr();
        entry.windowPresent = [weak, owner] {
            const std::shared_ptr<SheetSlide> present = weak.lock();
            const std::shared_ptr<SheetDocument> alive = owner.lock();
            return present && alive && alive->HasSlide(present.get());
        };
        slides.push_back(std::move(entry));
    }
    presenter_.Open(std::move(slides));
    TranslateWindowText(this, false);
    return true;
}

void CReviewDialog::ApplyLayout() {
    if (!layout_.IsMeasured()) return;
    const wxSize client = GetClientSize();
    // Invalidated at the old place and again at the new one; without the first call the old ridges
    // would stay on screen after the window grows.
    RefreshRect(gripRect_);
    gripRect_ = wxRect(client.x - gripRect_.width, client.y - gripRect_.height, gripRect_.width, gripRect_.height);
    RefreshRect(gripRect_);
    const IntRect window = ClientRect();
    frame_->SetSize(ToWxRect(layout_.FrameRect(window)));
    for (const ReviewLayout::Placed& c : layout_.ControlRects(window))
        if (wxWindow* w = controls_.Item(c.id)) {
            w->SetSize(ToWxRect(c.rect));
            w->Refresh();
            w->Update();
        }
}

void CReviewDialog::OnSize(wxSizeEvent& event) {
    event.Skip();
    // Size events arrive during construction and while the placement is restored, before there is
    // a slide to show.
    if (!presenter_.IsInitialised()) return;
    ApplyLayout();
    presenter_.RefreshPicture();
}

wxImage CReviewDialog::ComposeFrame() {
    const wxRect frame = frame_->GetRect();
    // A bitmap needs at least one pixel each way, even when the frame has been squeezed to
    // nothing.
    wxBitmap canvas(std::max(1, frame.width), std::max(1, frame.height), 24);
    ReviewPresenter::Paint paint;
    {
        // The inner scope ends the memory DC, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC dc(canvas);
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        // A picture that is not the current slide's is not drawn: its
        // render follows the paint.
        // Nor is the picture while it is being replaced.
        if (!presenter_.NeedsRender() && !rendering_) paint = presenter_.PaintPicture(ToIntRect(frame));
        if (paint.draw) {
            // The presenter works in dialog coordinates, the canvas starts at the frame's corner:
            // with the frame at 10, 12, a destination at 60, 40 is drawn at 50, 28.
            wxRect destination = ToWxRect(paint.destination);
            destination.Offset(-frame.x, -frame.y);
            picture_.Draw(dc, &destination);
        }
    }
    wxImage pixels = canvas.ConvertToImage();
    if (paint.draw && paint.cropOutline) {
        IntRect r = *paint.cropOutline;
        r.left -= frame.x;
        r.right -= frame.x;
        r.top -= frame.y;
        r.bottom -= frame.y;
        // wxImage data is packed RGB without row padding, so a row takes width * 3 bytes.
        ReviewLayout::InvertOutline(pixels.GetData(), pixels.GetWidth(), pixels.GetHeight(),
                                    int64_t(pixels.GetWidth()) * 3, r);
    }
    return pixels;
}

void CReviewDialog::OnPaintFrame(wxPaintEvent&) {
    wxPaintDC dc(frame_);
    // One render at a time: a change asked for while one runs (its progress
    // window lets the dialog's controls work) is rendered by the paint that
    // follows it.
    if (presenter_.IsInitialised() && presenter_.NeedsRender() && !renderPending_ && !rendering_) {
        // The render pumps messages through its progress window, which is
        // not done inside a paint: it runs right after this one.
        renderPending_ = true;
        // renderPending_ lets several paints before the queued call share one render. The
        // conditions are tested again inside, since they may have changed by the time it runs.
        CallAfter([this] {
            renderPending_ = false;
            if (!presenter_.NeedsRender() || rendering_) return;
            presenter_.RenderCurrent();
            RepaintPicture();
        });
    }
    dc.DrawBitmap(wxBitmap(ComposeFrame()), 0, 0);
}

void CReviewDialog::OnPaintDialog(wxPaintEvent&) {
    wxPaintDC dc(this);
    // Empty until OnInitDialog has run with a document.
    if (gripRect_.IsEmpty()) return;
    // The size grip: three diagonal ridges in the bottom-right corner.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    const int right = gripRect_.GetRight(), bottom = gripRect_.GetBottom();
    // Each line joins the bottom edge to the right edge. A 17 x 17 grip gives a limit of 15 and so
    // steps 4, 8 and 12.
    for (int step = 4; step <= std::min(gripRect_.width, gripRect_.height) - 2; step += 4)
        dc.DrawLine(right - step, bottom, right, bottom - step);
}

void CReviewDialog::SetDefaultButton(int id) {
    // The cast gives null for a missing control or one that is not a button, and the call then
    // does nothing.
    if (auto* button = dynamic_cast<wxButton*>(controls_.Item(id))) button->SetDefault();
}

void CReviewDialog::RenderPicture(NimbalCore::ImageRendering* rendering, int reduction) {
    // Stays set for the whole call, because messages are pumped meanwhile and the paint and
    // right-click handlers test it. It is cleared after a caught YlmErrp as well.
    rendering_ = true;
    try {
        picture_.Render(rendering, 1, 0, reduction);
    } catch (const YlmErrp&) {
        // A second failure in a row: the user was told at the first; the
        // frame stays empty.
    }
    rendering_ = false;
}

void CReviewDialog::RepaintPicture() {
    frame_->Refresh();
    // Paints before returning, so a render that is due gets queued here and not at some later
    // paint.
    frame_->Update();
}

void CReviewDialog::SetMinTrackSize(int width, int height) { SetMinSize(wxSize(width, height)); }

// The items reuse the buttons' ids, and Prev and Next take their greyed state from the presenter.
// Translation comes last so that it covers all the items.
std::unique_ptr<wxMenu> CReviewDialog::BuildContextMenu() {
    if (!presenter_.OffersContextMenu()) return nullptr;
    auto menu = std::make_unique<wxMenu>();
    menu->AppendCheckItem(kReviewTag, "&Tag");
    menu->AppendSeparator();
    menu->Append(kReviewPrev, "&Prev");
    menu->Append(kReviewNext, "&Next");
    menu->AppendSeparator();
    menu->Append(kReviewFirst, "&First");
    menu->Append(kReviewLast, "&Last");
    menu->Enable(kReviewPrev, !presenter_.PrevGreyed());
    menu->Enable(kReviewNext, !presenter_.NextGreyed());
    menu->Check(kReviewTag, presenter_.Tagged());
    TranslateMenu(menu.get());
    return menu;
}

void CReviewDialog::OnRightUp(wxMouseEvent& event) {
    // Its commands render: none while a render runs.
    if (rendering_) return;
    std::unique_ptr<wxMenu> menu = BuildContextMenu();
    if (!menu) return;
    wxWindow* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    // The event's position is relative to the window that was clicked, while the menu is placed in
    // dialog coordinates. With the frame at 11, 12, a click at 100, 50 in it becomes 111, 62.
    const wxPoint at =
        source && source != this ? ScreenToClient(source->ClientToScreen(event.GetPosition())) : event.GetPosition();
    const int chosen = PopUpMenuSelection(*this, *menu, at);
    if (chosen != wxID_NONE) RunMenuCommand(chosen);
}

// The buttons' handlers are bound to button events only, so a menu choice with the same id needs
// its own dispatch.
void CReviewDialog::RunMenuCommand(int id) {
    switch (id) {
    case kReviewTag: presenter_.ToggleTag(); break;
    case kReviewPrev: presenter_.Prev(); break;
    case kReviewNext: presenter_.Next(); break;
    case kReviewFirst: presenter_.First(); break;
    case kReviewLast: presenter_.Last(); break;
    default: break;
    }
}

void CReviewDialog::OnCharHook(wxKeyEvent& event) {
    // Esc ends the dialog without keeping the placement.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        // EndModal is valid only while the dialog runs modally. The key is consumed either way.
        if (IsModal()) EndModal(wxID_CANCEL);
        return;
    }
    event.Skip();
}

void CReviewDialog::OnOK() {
    WxWindowPlacementTarget target(this);
    // Saved before the dialog ends or hides, while the window still has the placement the user
    // left.
    WindowPlacementProfile().SaveFrom(ReviewPositionSection(), target);
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}
