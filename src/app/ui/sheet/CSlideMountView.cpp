/*
 * Draws one slide of a contact sheet on screen and on paper, and answers what the slide's mouse
 * handling asks. Each check for a new picture first copies the image's current settings into the
 * slide's rendering, then compares them with those of the picture at hand. A wish goes out to the
 * workers, their result comes back through TakePicture, and Draw meanwhile shows what the slide
 * has; only Print renders on the spot. Draw places the geometry before the strip, the texts and
 * the crop outline, which all read it. Requests from the mouse go on to the canvas, the document
 * or the main frame.
 */
#include "CSlideMountView.h"

#include "CContactSheetDoc.h"
#include "CContactSheetViewCanvas.h"
#include "CLumoraApp.h"
#include "CMainFrame.h"
#include "ClickBalanceCommand.h"
#include "CloseUp.h"
#include "CloseUpViewBase.h"
#include "BlockOMemoryLock.h"
#include "Image.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"
#include "NbErrorCodes.h"
#include "PreviewRenderRules.h"
#include "SheetLayout.h"
#include "SheetPrintLayout.h"
#include "SheetSlideEvent.h"
#include "SlideStripMarks.h"
#include "StringIds.h"
#include "YlmErrp.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/utils.h>

#include <array>
#include <cmath>
#include <mutex>

namespace {

// Shared by the mount, the corners of the mark tiles and the backgrounds of the slide's texts, so
// that tiles and texts blend into the mount.
const wxColour kMountGrey(192, 192, 192);

// The strip's mark pictures, the program's own, made once per process: a
// small tile of a colour with a letter.
constexpr size_t kMarkPictureCount = StripMark::kPictureCount;

// The tile is cleared to the mount's grey first, because the rounded rectangle leaves its corners
// uncovered.
wxBitmap MakeMark(const wxColour& fill, const wxString& letter) {
    wxBitmap bitmap(SlideGeometry::kMarkWidth, SlideGeometry::kMarkHeight);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(kMountGrey));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(64, 64, 64)));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRoundedRectangle(0, 0, SlideGeometry::kMarkWidth, SlideGeometry::kMarkHeight, 3);
    dc.SetFont(wxFont(wxFontInfo(7).Bold()));
    // The letter is black on a light fill and white on a dark one. The yellow (250, 210, 60) has a
    // luminance of about 0.80 and gets black; the blue (90, 90, 200) has about 0.40 and gets
    // white.
    dc.SetTextForeground(fill.GetLuminance() > 0.5 ? *wxBLACK : *wxWHITE);
    const wxSize extent = dc.GetTextExtent(letter);
    dc.DrawText(letter, (SlideGeometry::kMarkWidth - extent.x) / 2, (SlideGeometry::kMarkHeight - extent.y) / 2);
    // The bitmap leaves the DC before it is returned, so that the caller does not get one that is
    // still selected for drawing.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Indexed by StripMark's picture values. The tiles are made at the first strip drawn and not at
// program start, since bitmaps and fonts need the toolkit running. A new picture value needs its
// line here: an entry without one stays an invalid bitmap.
const std::array<wxBitmap, kMarkPictureCount>& MarkPictures() {
    static std::array<wxBitmap, kMarkPictureCount> pictures;
    static std::once_flag made;
    std::call_once(made, [] {
        pictures[StripMark::kPresetBalance] = MakeMark(wxColour(90, 90, 200), "P");
        pictures[StripMark::kCustomBalance] = MakeMark(wxColour(60, 140, 60), "C");
        pictures[StripMark::kAutoBalance] = MakeMark(wxColour(40, 120, 180), "A");
        pictures[StripMark::kClickBalance] = MakeMark(wxColour(160, 60, 160), "K");
        pictures[StripMark::kDaylight] = MakeMark(wxColour(250, 210, 60), "D");
        pictures[StripMark::kTungsten] = MakeMark(wxColour(240, 140, 40), "T");
        pictures[StripMark::kFluorescent] = MakeMark(wxColour(120, 220, 200), "F");
        pictures[StripMark::kFlash] = MakeMark(wxColour(250, 250, 250), "L");
        pictures[StripMark::kLook] = MakeMark(wxColour(200, 120, 200), "O");
        pictures[StripMark::kNoise] = MakeMark(wxColour(130, 130, 130), "N");
        pictures[StripMark::kSharpening] = MakeMark(wxColour(70, 70, 70), "S");
        pictures[StripMark::kTagged] = MakeMark(wxColour(220, 40, 40), "\u2713");
        pictures[StripMark::kLocked] = MakeMark(wxColour(110, 80, 40), "R");
        pictures[StripMark::kSounds] = MakeMark(wxColour(40, 160, 220), "\u266A");
        pictures[StripMark::kRawFile] = MakeMark(wxColour(30, 30, 30), "R");
        pictures[StripMark::kTiffFile] = MakeMark(wxColour(30, 90, 30), "T");
        pictures[StripMark::kJpegFile] = MakeMark(wxColour(30, 30, 110), "J");
        pictures[StripMark::kWideJpegFile] = MakeMark(wxColour(110, 30, 110), "X");
    });
    return pictures;
}

// The zoom value itself is the index, so the order of the array (100, 50, 200) must match the
// values of SheetLayout's constants. A zoom outside 0 to 2 gets the first font.
const wxFont& SlideFont(int zoom) {
    static const wxFont fonts[3] = {wxFont(wxFontInfo(SlideGeometry::TextPoints(SheetLayout::kZoom100))),
                                    wxFont(wxFontInfo(SlideGeometry::TextPoints(SheetLayout::kZoom50))),
                                    wxFont(wxFontInfo(SlideGeometry::TextPoints(SheetLayout::kZoom200)))};
    return fonts[zoom >= 0 && zoom <= 2 ? zoom : 0];
}

} // namespace

// The slide must not be null, as the observer is set on it at once. The mount itself is not
// captured: a repaint still queued when the mount goes carries only the canvas and the
// SheetSlide's address as a key.
CSlideMountView::CSlideMountView(CContactSheetViewCanvas& canvas, std::shared_ptr<SheetSlide> slide)
    : canvas_(canvas), slide_(std::move(slide)) {
    // Changes of the image or the mark may come from any thread: the
    // canvas repaints the slide on its own thread. The canvas outlives
    // nothing it is told about: the observer goes with this slide.
    CContactSheetViewCanvas* canvas_ptr = &canvas_;
    const SheetSlide* key = slide_.get();
    slide_->SetObserver(
        [canvas_ptr, key] { canvas_ptr->CallAfter([canvas_ptr, key] { canvas_ptr->RefreshSlide(key); }); });
    input_.ResetZone();
    try {
        thumbnailBounds_ = GetRendering()->GetThumbnailBounds();
    } catch (...) {
        // An image that cannot say shows its size once it has a picture.
    }
}

CSlideMountView::~CSlideMountView() { Detach(); }

// May run more than once; only the first call acts, and the destructor makes it if nobody did
// before. It uses the canvas, so the canvas must still exist then. Clearing the crop target keeps
// the canvas from holding a pointer to a slide that is gone.
void CSlideMountView::Detach() {
    if (!attached_) return;
    attached_ = false;
    slide_->SetObserver({});
    if (canvas_.CropTarget() == this) canvas_.SetCropTarget(this, false);
}

// Brings the rendering up to the image's settings. True means that something besides the crop
// changed; without an image, with equal settings or with a new crop alone the answer is false. A
// new crop is still taken over, but it calls for no new picture, as the thumbnail shows the whole
// image with the crop drawn on top.
bool CSlideMountView::TakeImageSettings() {
    NimbalCore::ImageRendering* rendering = GetRendering();
    NimbalCore::ImageRef* ref = rendering->GetImage();
    if (!*ref) return false;
    const NimbalCore::ImageProcessParam current = *(*ref)->GetProcessParams();
    if (current == rendering->GetProcessParam()) return false;
    // Compared before SetProcessParam, which overwrites the old settings.
    const bool more = !current.EqualsExceptCrop(rendering->GetProcessParam());
    rendering->SetProcessParam(current);
    input_.ResetZone();
    return more;
}

// Renders on the calling thread, for Print when the slide has no picture yet. Returns whether a
// failure remains to be told to the user, which is left to the caller.
bool CSlideMountView::RenderThumbnail() {
    NimbalCore::ImageRendering* rendering = GetRendering();
    // Noted before the render, so that a failed attempt counts as one for these settings and
    // WantsPicture does not ask for the same failure again.
    rendered_ = true;
    renderedParams_ = rendering->GetProcessParam();
    picture_.DeferFailureReport(true);
    // Ends the deferral however the function is left. The return value is worked out before this
    // destructor runs, so the failure is taken while the deferral still holds.
    struct Undefer {
        CPictureView& picture;
        ~Undefer() { picture.DeferFailureReport(false); }
    } undefer{picture_};
    try {
        thumbFailed_ = !picture_.Render(rendering, PictureBitmap::kThumbnail, PictureBitmap::kNoProgress, 1);
        thumbnailBounds_ = rendering->GetThumbnailBounds();
        if (NimbalCore::ImageRef* ref = rendering->GetImage(); *ref) thumbnailScale_ = (*ref)->GetThumbnailScale();
    } catch (const YlmErrp& error) {
        thumbFailed_ = true;
        // This code alone, among the errors caught here, says that the image has nothing to show.
        // The flag is final: nothing in this code clears it, WantsPicture answers false from then
        // on and Print leaves the cell empty.
        if (error.GetCode() == NimbalCore::NbErrRenderFailed) noImageData_ = true;
    } catch (...) {
        // Any other failure of the thumbnail leaves the slide without an image.
        thumbFailed_ = noImageData_ = true;
    }
    return picture_.TakeUnreportedFailure();
}

// Also brings the settings up to date, so a caller can rely on the rendering's crop afterwards.
// Draw calls this with its own pin on the picture held, so the lock has to nest on one thread.
bool CSlideMountView::WantsPicture() {
    try {
        TakeImageSettings();
    } catch (...) {
        // The image may be gone under the watcher: the slide wants what it wanted.
    }
    if (noImageData_) return false;
    const NimbalCore::BlockOMemoryLock pin(&picture_);
    // Three reasons to want one: no attempt yet, settings that differ in more than the crop, or
    // pixels that were purged. Missing pixels after a failure are no reason: with rendered_ true,
    // equal settings, no bits and thumbFailed_ true the answer is false, or every paint would ask
    // for the failing picture again.
    return !rendered_ || !renderedParams_.EqualsExceptCrop(GetRendering()->GetProcessParam()) ||
           (!picture_.HasBits() && !thumbFailed_);
}

// The weak pointer lets a waiting wish notice that the slide has gone without keeping it alive.
// shared_from_this needs the mount to be owned by a shared_ptr, as the canvas holds it.
SheetThumbnailWorkers::Wish CSlideMountView::MakeWish(int distance) {
    SheetThumbnailWorkers::Wish wish{this, std::weak_ptr<void>(shared_from_this()), *GetRendering(), distance,
                                     thumbFailed_};
    return wish;
}

// False means the picture was not taken and the slide's picture and flags are as before. The
// settings are refreshed first, so a picture wished for before a later change is turned away and
// the slide goes on wanting one. One made before a change of the crop alone is still good.
bool CSlideMountView::TakePicture(const SheetThumbnailWorkers::Picture& picture) {
    try {
        TakeImageSettings();
    } catch (...) {
        // The image may be gone under the watcher: the settings the slide has stand.
    }
    if (noImageData_ || !picture.params.EqualsExceptCrop(GetRendering()->GetProcessParam())) return false;
    try {
        // A result without pixels drops the old picture too; otherwise a failure under new
        // settings would leave the picture of the old ones on show.
        if (picture.pixels)
            picture_.CopyPixelsFrom(*picture.pixels);
        else
            picture_.ReleaseBits();
    } catch (...) {
        // No memory for the copy: the slide wants its picture again.
        return false;
    }
    // Set only once the copy has succeeded. Set earlier, a copy that ran out of memory would pass
    // the old pixels off as the picture for the new settings.
    rendered_ = true;
    renderedParams_ = picture.params;
    thumbFailed_ = picture.failed;
    if (picture.noImageData) noImageData_ = true;
    // A failed render has no size to tell, so the last known bounds and scale stay.
    if (!picture.failed) {
        thumbnailBounds_ = picture.bounds;
        thumbnailScale_ = picture.scale;
    }
    // After Detach the slide no longer reports to the canvas.
    if (picture.tell && attached_) canvas_.ReportRenderFailureLater();
    return true;
}

// Returns kOwed when the picture is missing or out of date, which tells the canvas that a render
// is due. An outdated picture is still drawn meanwhile, so the slide does not blink empty at each
// change of settings.
CSlideMountView::Drawn CSlideMountView::Draw(wxDC& dc, wxPoint origin, wxSize size, int number) {
    // A purge on a worker's thread waits until the picture is drawn.
    const NimbalCore::BlockOMemoryLock pin(&picture_);
    // Comes first because it takes over the image's settings: the strip and the crop outline below
    // then show the current ones, even over an older picture.
    const Drawn drawn = WantsPicture() ? Drawn::kOwed : Drawn::kShown;
    // Waiting for its first picture, a slide is a bare mount: the
    // checkerboard would say the picture failed.
    const bool awaited = drawn == Drawn::kOwed && !picture_.HasBits() && !ThumbnailFailed();
    const int zoom = canvas_.GetSheetLayout().GetZoom();
    int width = 0, height = 0;
    if (!ThumbnailFailed()) picture_.GetSize(width, height);
    // A small embedded thumbnail is shown at the size the image gives it.
    IntPoint shown = SlideGeometry::DisplaySize(int(thumbnailBounds_.Width()), int(thumbnailBounds_.Height()),
                                                thumbnailScale_, zoom, width, height);
    // Bounds that are not known yet give no usable size; the picture's own size stands in.
    if (shown.x <= 0 || shown.y <= 0) shown = {width, height};
    geometry_.Place(size.x, size.y, shown.x, shown.y);

    DrawFrame(dc, wxRect(origin, size));
    // The file name belongs to the information strip: a hidden strip leaves
    // the slide its number alone.
    const bool strip = !canvas_.GetSheetLayout().IsStripHidden();
    if (strip) DrawStrip(dc, origin, zoom);
    DrawTexts(dc, origin, zoom, number, strip);

    const IntRect& r = geometry_.ImageRect();
    // The image rectangle's right and bottom lie just outside it, so the plain differences are its
    // width and height.
    const wxRect image(origin.x + r.left, origin.y + r.top, r.right - r.left, r.bottom - r.top);
    if (awaited) {
        // The mount's grey shows through until the render.
    } else if (ThumbnailFailed() || !picture_.HasBits()) {
        dc.SetTextForeground(wxColour(150, 150, 150));
        dc.SetTextBackground(*wxWHITE);
        dc.SetPen(*wxBLACK_PEN);
        CPictureView::DrawCheckerboard(dc, image);
    } else {
        picture_.Draw(dc, &image);
    }
    if (!awaited && input_.GetZone() != SlideInput::kUncropped) {
        const IntRect crop = geometry_.CropInThumbnail(ImageCrop(), ImageWidth(), ImageHeight(), true);
        if (!crop.IsEmpty()) {
            // Here right and bottom are the last pixels inside the crop, hence the added one: a
            // crop from 10 to 49 is 40 pixels wide.
            const wxRect outline(image.x + crop.left, image.y + crop.top, crop.right - crop.left + 1,
                                 crop.bottom - crop.top + 1);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            // Seen on dark and light pictures alike.
            dc.SetPen(wxPen(*wxWHITE));
            dc.DrawRectangle(outline);
            // The dashes go over the solid white line, which shows in their gaps. In the other
            // order white would cover them.
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
            dc.DrawRectangle(outline);
        }
    }
    return drawn;
}

// The mark shows as two rings of one pixel, one on the slide's edge and one just inside. Selected
// and focused slides have both rings in their colour, a border two pixels thick; an unselected one
// has a raised edge, light at top left and dark at bottom right, with an inner ring that vanishes
// in the mount.
void CSlideMountView::DrawFrame(wxDC& dc, const wxRect& slide) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kMountGrey));
    dc.DrawRectangle(wxRect(slide).Deflate(1));
    const SheetSlide::Mark mark = slide_->GetMark();
    auto frame = [&dc](const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
        dc.SetPen(wxPen(topLeft));
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
        dc.SetPen(wxPen(bottomRight));
        dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
        // DrawLine leaves out its end point. The first three lines end where the next begins, but
        // this one has to run one further: with left 0 and right 9 it goes to -1 so that pixel 0
        // is drawn.
        dc.DrawLine(r.GetRight(), r.GetBottom(), r.GetLeft() - 1, r.GetBottom());
    };
    const wxRect inner = wxRect(slide).Deflate(1);
    switch (mark) {
    case SheetSlide::Mark::kNotSelected:
        frame(slide, *wxWHITE, wxColour(64, 64, 64));
        frame(inner, kMountGrey, kMountGrey);
        break;
    case SheetSlide::Mark::kSelected:
        frame(slide, *wxRED, *wxRED);
        frame(inner, *wxRED, *wxRED);
        break;
    case SheetSlide::Mark::kFocused:
        frame(slide, *wxYELLOW, *wxYELLOW);
        frame(inner, *wxYELLOW, *wxYELLOW);
        break;
    }
}

// Gathers all the facts before anything is drawn, so an image that throws halfway leaves no half
// strip. The marks are kept for StripTipAt and cleared first, so that a failure leaves no tips of
// an earlier paint.
void CSlideMountView::DrawStrip(wxDC& dc, wxPoint origin, int zoom) {
    marks_.clear();
    NimbalCore::ImageRef* ref = GetRendering()->GetImage();
    if (!*ref) return;
    SlideStripFacts facts;
    std::string exposure;
    try {
        NimbalCore::Image& image = **ref;
        const NimbalCore::ImageProcessParam& params = GetRendering()->GetProcessParam();
        facts.balanceType = params.balanceType;
        facts.lighting = params.lighting;
        facts.whitePointAllowed = image.CanAdjustWhitePointForBalanceType(params.balanceType);
        facts.whitePointKelvin = params.GetWhitePoint();
        facts.lookName = params.GetLookName();
        facts.noiseType = params.noiseReductionMode;
        facts.noiseStrength = params.noiseReductionStrength;
        facts.expertStrength = params.basicNoiseReductionStrength;
        // The level is asked for only within this range of modes, which relies on the order of the
        // enum's values.
        if (facts.noiseType >= NimbalCore::ImageProcessParam::NoiseBasic &&
            facts.noiseType <= NimbalCore::ImageProcessParam::NoiseBasicRadius)
            facts.noiseRadiusLevel =
                image.PercentToNoiseLevel(params.noiseReductionMode, params.noiseReductionThreshold);
        facts.sharpenAmount = params.sharpenAmount;
        facts.sharpenRadiusTenths = params.sharpenRadius;
        facts.sharpenThreshold = params.sharpenThreshold;
        facts.canAdjustExposure = image.CanAdjustExposure();
        if (facts.canAdjustExposure) {
            exposure = SlideGeometry::ExposureText(params.GetExposureCompensation());
            // The text is measured in the font it is drawn with below; the marks are laid out by
            // this width.
            dc.SetFont(SlideFont(zoom));
            facts.exposureTextWidth = dc.GetTextExtent(wxString::FromUTF8(exposure)).x;
        }
        facts.tagged = image.IsTagged();
        facts.hasSounds = !image.GetSounds()->empty();
        facts.fileType = image.GetFileType();
        // What the file tells comes from the sheet's scan: a paint makes no
        // call on a source that may have stopped answering.
        SheetSlide::FileFacts file = slide_->GetFileFacts();
        facts.readOnly = file.readOnly;
        facts.fileInfo = std::move(file.info);
    } catch (...) {
        // A strip the image cannot tell about stays empty.
        return;
    }
    marks_ = SlideStripMarks(facts, zoom, geometry_);
    for (const StripMark& mark : marks_) {
        // The exposure is text and has no tile, so it must be sorted out before the picture value
        // is used as an index.
        if (mark.picture == StripMark::kExposureText) {
            dc.SetFont(SlideFont(zoom));
            dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
            dc.SetTextBackground(kMountGrey);
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText(wxString::FromUTF8(exposure), origin.x + mark.rect.left, origin.y + mark.rect.top);
            continue;
        }
        dc.DrawBitmap(MarkPictures()[size_t(mark.picture)], origin.x + mark.rect.left, origin.y + mark.rect.top);
    }
}

// The point and the marks' rectangles are both in the slide's coordinates. The hidden strip is
// tested here because Draw then skips DrawStrip, and the marks of the last visible strip are still
// in the list.
std::string CSlideMountView::StripTipAt(wxPoint inSlide) const {
    if (canvas_.GetSheetLayout().IsStripHidden()) return {};
    return ::StripTipAt(marks_, {inSlide.x, inSlide.y});
}

// The number is always drawn, the name only with the strip shown and an image present. The solid
// background wipes what lay under the text; both ways out set it back to transparent for what is
// drawn next.
void CSlideMountView::DrawTexts(wxDC& dc, wxPoint origin, int zoom, int number, bool withName) {
    dc.SetFont(SlideFont(zoom));
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextBackground(kMountGrey);
    dc.SetTextForeground(*wxBLACK);
    const IntPoint at = geometry_.NumberPosition(zoom);
    dc.DrawText(wxString::Format("%i", number), origin.x + at.x, origin.y + at.y);
    NimbalCore::ImageRef* ref = GetRendering()->GetImage();
    if (!withName || !*ref) {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        return;
    }
    const wxString name = wxString::FromUTF8(SlideGeometry::ShownName((*ref)->GetFileName(), zoom));
    const wxSize extent = dc.GetTextExtent(name);
    // The geometry gives the name's bottom edge while DrawText wants the top: a bottom of 100 and
    // a text 12 high start at 88.
    dc.DrawText(name, origin.x + geometry_.NameX(zoom, extent.x), origin.y + geometry_.NameBottom(zoom) - extent.y);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
}

// The screen's picture only gives the proportions; the paper gets a render of its own with print
// settings. Without a usable picture the cell stays wholly empty, number and name included, and
// out.picture stays false. The font and text colour are those the caller has set in the DC.
CSlideMountView::Printed CSlideMountView::Print(wxDC& dc, const wxRect& cell, int number, int zoom) {
    Printed out;
    if (noImageData_) return out;
    if (!rendered_ || (!picture_.HasBits() && !thumbFailed_)) out.failed = RenderThumbnail();
    int width = 0, height = 0;
    picture_.GetSize(width, height);
    if (width <= 0 || height <= 0) return out;
    // The longer side fills the cell.
    const double scale = std::min(double(cell.width) / width, double(cell.height) / height);
    const wxSize size(std::max(1, int(width * scale)), std::max(1, int(height * scale)));
    const wxRect picture(cell.x + (cell.width - size.x) / 2, cell.y + (cell.height - size.y) / 2, size.x, size.y);

    // The paper's own picture: the screen's stays as it is.
    CPictureView paper;
    paper.DeferFailureReport(true);
    try {
        // The print settings go into a separate rendering, so the slide's own keeps the settings
        // the screen shows.
        NimbalCore::ImageRendering forPrint(*GetRendering());
        forPrint.SetProcessParam(PictureBitmap::PrintParams(forPrint.GetProcessParam()));
        out.params = forPrint.GetProcessParam();
        out.wholeImage = SheetPrintLayout::PrintsWholeImage(size.x, size.y, width, height);
        bool rendered = false;
        if (out.wholeImage) {
            // Level 1 stands unless the image can render a fast preview; then the level is chosen
            // from the resolutions it offers.
            int level = 1;
            const NimbalCore::ImageRef image = *GetRendering()->GetImage();
            if (image && image->CanRenderFastPreview())
                level = PreviewRenderRules::ChooseRenderScale(PreviewRenderRules::kFaster,
                                                              image->GetAvailableResolutions());
            rendered = paper.Render(&forPrint, PictureBitmap::kWholeImage, PictureBitmap::kNoProgress, level);
        } else {
            rendered = paper.Render(&forPrint, PictureBitmap::kThumbnail, PictureBitmap::kNoProgress, 1);
        }
        if (!rendered) {
            out.failed = out.failed || paper.TakeUnreportedFailure();
            return out;
        }
    } catch (...) {
        // Whatever failed, the printed slide shows no picture, as the sheet does.
        noImageData_ = true;
        return out;
    }
    paper.GetSize(out.pixels.x, out.pixels.y);
    if (out.pixels.x <= 0 || out.pixels.y <= 0) return out;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Two units outside the picture, so that the picture drawn next does not cover the frame.
    dc.DrawRectangle(wxRect(picture).Inflate(2));
    paper.Draw(dc, &picture);
    out.picture = true;
    out.onPaper = picture;
    if (input_.GetZone() != SlideInput::kUncropped) {
        // The crop scaled like the picture.
        const IntRect crop = ImageCrop();
        const double sx = double(size.x) / std::max(1, ImageWidth()), sy = double(size.y) / std::max(1, ImageHeight());
        const int left = picture.x + int(std::lround(crop.left * sx)),
                  top = picture.y + int(std::lround(crop.top * sy));
        // The last pixel inside counts in full, hence the added one. An image 3000 wide printed
        // 600 wide has sx = 0.2: a crop from 500 to 1499 runs from 100 to 300, and its last unit
        // on paper is 299. The max below keeps a tiny crop at least one unit wide and high.
        const int right = picture.x + int(std::lround((crop.right + 1) * sx));
        const int bottom = picture.y + int(std::lround((crop.bottom + 1) * sy));
        out.crop = wxRect(wxPoint(left, top), wxPoint(std::max(left, right - 1), std::max(top, bottom - 1)));
        dc.SetPen(wxPen(*wxBLACK, 1));
        dc.DrawRectangle(out.crop);
    }
    const int gap = dc.GetCharHeight() / 3;
    // The number stands at the cell's left edge and the name is centred on the same line, both
    // below the cell: the caller must leave room for them there.
    dc.DrawText(wxString::Format("%i", number), cell.x, cell.y + cell.height + gap);
    NimbalCore::ImageRef* ref = GetRendering()->GetImage();
    if (!*ref) return out;
    const wxString name = wxString::FromUTF8(SlideGeometry::PrintedName((*ref)->GetFileName(), zoom));
    dc.DrawText(name, cell.x + (cell.width - dc.GetTextExtent(name).x) / 2, cell.y + cell.height + gap);
    return out;
}

std::string CSlideMountView::FolderName() { return slide_->GetImagePath().GetFolder().GetFileName(); }

// ---- The mouse's questions and answers -----------------------------------

int CSlideMountView::CurrentTool() {
    // Without a main frame the slide behaves as under the selection tool.
    CMainFrame* frame = canvas_.MainFrame();
    return frame ? frame->State().NormalizedTool() : MainFrameState::kToolSelect;
}

CropGeometry* CSlideMountView::CropState() {
    CMainFrame* frame = canvas_.MainFrame();
    // A pointer into the main frame's own state, so a change made through it holds for every
    // slide; null without a frame.
    return frame ? &frame->State().crop : nullptr;
}

bool CSlideMountView::AdjustmentDialogActive() {
    CContactSheetDoc* doc = canvas_.Document();
    return doc && doc->IsDialogActive();
}

bool CSlideMountView::SheetBusy() {
    CContactSheetDoc* doc = canvas_.Document();
    return doc && (doc->Sheet().IsDeleteInProgress() || doc->Sheet().IsSaveInProgress());
}

int CSlideMountView::SelectionCount() {
    CContactSheetDoc* doc = canvas_.Document();
    return doc ? int(doc->GetSelectionState().size()) : 0;
}

int CSlideMountView::ImageWidth() { return int(GetRendering()->GetImageBounds().Width()); }

int CSlideMountView::ImageHeight() { return int(GetRendering()->GetImageBounds().Height()); }

// In image pixels. Draw and Print take right and bottom as the last pixels inside the crop.
IntRect CSlideMountView::ImageCrop() {
    NimbalCore::ImageRendering* rendering = GetRendering();
    NimbalCore::NbRect crop = rendering->GetCropDimensions();
    // An empty crop is the whole picture (a finished file's, say), which the
    // slide shows, prints and copies uncropped.
    if (crop.IsNull()) crop = rendering->GetImageBounds();
    return {crop.left, crop.top, crop.right, crop.bottom};
}

// As the sheet's scans found it: the mouse's every move asks.
bool CSlideMountView::ImageFileExists() { return slide_->GetFileFacts().exists; }

// Returns before the colour is known: the canvas shows it once it has been read. A slide whose
// thumbnail failed asks nothing.
void CSlideMountView::AskPixelColor(IntPoint at, double scale) {
    if (ThumbnailFailed()) return;
    canvas_.AskColour(picture_.ProbeColor(at.x, at.y, float(scale)));
}

// Only posted, so the selection has not changed yet when this returns, and SelectionCount still
// gives the old number until the canvas has handled the event.
void CSlideMountView::ReportSelection(int flags) { canvas_.PostSlideEvent(SheetSlideEvent::kSelectAtPoint, flags); }

void CSlideMountView::StartSelectionDrag(int flags) { canvas_.BeginSelectionDrag(flags); }

void CSlideMountView::ShowContextMenu() { canvas_.PostSlideEvent(SheetSlideEvent::kSlideContextMenu, 0); }

// The crop goes into the slide's rendering first and is committed to the image only while there is
// a document, which is marked as modified before that. If any step throws, the rendering is
// reloaded to drop the refused crop. The slide is repainted in every case, since the outline may
// have moved while the mouse dragged it.
void CSlideMountView::SetCrop(const IntRect& crop) {
    NimbalCore::ImageRendering* rendering = GetRendering();
    try {
        rendering->SetCrop(NimbalCore::NbRect(crop.left, crop.top, crop.right, crop.bottom));
        if (CContactSheetDoc* doc = canvas_.Document()) {
            doc->MarkModified();
            rendering->CommitProcessParam();
        }
    } catch (...) {
        // A crop the image refuses leaves the one it has.
        try {
            rendering->ReloadProcessParam();
        } catch (...) {
            // Settings that cannot be reloaded leave those the slide shows.
        }
    }
    canvas_.RefreshSlide(slide_.get());
}

// Nothing happens without a document or an image, or when the point cannot be measured. The
// command gets the measured triple and not the point; the serial number tells it which image was
// clicked.
void CSlideMountView::ClickBalance(IntPoint at, double) {
    CContactSheetDoc* doc = canvas_.Document();
    NimbalCore::ImageRef image = *GetRendering()->GetImage();
    if (!doc || !image) return;
    uint16_t triple[3] = {0, 0, 0};
    if (!ClickBalanceCommand::Measure(image, at.x, at.y, triple, nullptr)) return;
    ClickBalanceCommand::Run(*doc, triple, image->GetSerialNumber());
}

// A plain click only lets an existing close-up follow to this image. With centre set, the close-up
// is also moved to the point, or opened there if the image has none yet.
void CSlideMountView::FollowWithCloseUp(bool onImage, IntPoint at, bool centre) {
    CContactSheetDoc* doc = canvas_.Document();
    if (!doc) return;
    NimbalCore::ImageRendering* rendering = GetRendering();
    if (!NimbalCore::CloseUpViewBase::ShowCloseUpFor(doc->SheetPtr().get(), rendering)) {
        // Only a close-up that is there, or asked for, hears that the image
        // is too small: a plain click on a small picture selects it quietly.
        if (onImage && (centre || NimbalCore::CloseUpViewBase::FindUnpinnedView()))
            ImageCommandRun::ShowMessage(IDS_TOO_SMALL_FOR_CLOSE_UP);
        return;
    }
    if (!centre) return;
    if (NimbalCore::CloseUp* closeUp = NimbalCore::CloseUp::FindCloseUpFor(rendering)) {
        closeUp->SetCentre(NimbalCore::NbPoint{at.x, at.y});
        return;
    }
    NimbalCore::ImageRef image = *rendering->GetImage();
    CMainFrame* frame = canvas_.MainFrame();
    if (!image || !frame) return;
    // The point is stored before the bar opens, so that it is there when the close-up is made. The
    // call after the opening repeats the one at the top, because only now is there a bar to show
    // the image in.
    image->SetCloseUpPoint(NimbalCore::NbPoint{at.x, at.y});
    frame->OpenCloseUpBar(rendering);
    NimbalCore::CloseUpViewBase::ShowCloseUpFor(doc->SheetPtr().get(), rendering);
}

void CSlideMountView::OpenImage() {
    const std::string path = slide_->GetImagePath().GetPath();
    if (!TheLumoraApp() || path.empty()) return;
    // After the mouse's events: the new window must not take them. Queued
    // where the click's selection was (the canvas), so it comes after it:
    // steps queued with another handler may run first, and a selection
    // run after the open would bring the sheet back over the preview.
    canvas_.CallAfter([path] {
        // The application is looked up again, as it may have gone while the call waited. The path
        // is a copy, so the slide need not live that long.
        if (CLumoraApp* later = TheLumoraApp()) later->OpenDocumentFile(path);
    });
}

// Detach takes this back if the slide goes while it is the target.
void CSlideMountView::SetCropTarget(bool target) { canvas_.SetCropTarget(this, target); }

void CSlideMountView::SetCursor(int cursor) { canvas_.SetSlideCursor(cursor); }

void CSlideMountView::ShowStatus(const std::string& position, const std::string& detail) {
    canvas_.ShowStatus(position, detail);
}
