#pragma once
// One slide of a contact sheet as the sheet's window draws it and hands it
// the mouse: the thumbnail on a grey mount with its selection frame, number,
// information strip and name, over the document's SheetSlide. The slide is
// no window of its own: the sheet's canvas paints it at its cell and passes
// it the mouse events over it, in slide coordinates.
//
// A paint renders nothing: the slide draws the picture it has (a bare mount
// before its first, the checkerboard after a failure) and says whether it
// wants another (none yet, a purged one, settings changed since). The sheet's
// thumbnail workers render it, and the window's thread hands the picture in.
#include "CPictureView.h"
#include "ImageProcessParam.h"
#include "SheetSlide.h"
#include "SheetThumbnailWorkers.h"
#include "SlideGeometry.h"
#include "SlideInput.h"
#include "SlideInputHost.h"
#include "SlideStripMarks.h"

#include <wx/gdicmn.h>

#include <memory>
#include <string>
#include <vector>

class CContactSheetViewCanvas;
class wxDC;

// Held by shared owners: the canvas, and whatever walks slides across a
// nested event loop (a print, a message box), which may relayout or close
// the sheet meanwhile.
class CSlideMountView : public SlideInputHost, public std::enable_shared_from_this<CSlideMountView> {
public:
    CSlideMountView(CContactSheetViewCanvas& canvas, std::shared_ptr<SheetSlide> slide);
    ~CSlideMountView() override;
    CSlideMountView(const CSlideMountView&) = delete;
    CSlideMountView& operator=(const CSlideMountView&) = delete;

    // The canvas lets the slide go (it left the sheet, or the sheet
    // closes): from then on it tells the canvas nothing, though an owner
    // may still print it.
    void Detach();

    const std::shared_ptr<SheetSlide>& Slide() const { return slide_; }
    NimbalCore::ImageRendering* GetRendering() { return slide_->GetRendering(); }
    // The thumbnail's size as last drawn; (0, 0) before the first paint.
    wxSize ThumbnailSize() const { return {geometry_.ThumbnailWidth(), geometry_.ThumbnailHeight()}; }
    bool ThumbnailFailed() const { return thumbFailed_ || noImageData_; }
    // A thumbnail was rendered (perhaps with earlier settings).
    bool HasThumbnail() const { return picture_.HasBits(); }
    SlideInput& Input() { return input_; }
    // The tooltip of the strip's mark under a point of the slide as last
    // drawn; empty off the marks or with the strip hidden.
    std::string StripTipAt(wxPoint inSlide) const;

    // What a draw showed of the thumbnail.
    enum class Drawn {
        kShown, // the picture it wants (or the failure's checkerboard)
        kOwed,  // it wants another: the picture it had, or a bare mount before its first
    };
    // Draws the slide of that size with its top-left corner at origin;
    // number: its 1-based place in the sheet. Renders nothing.
    Drawn Draw(wxDC& dc, wxPoint origin, wxSize size, int number);
    // Whether the slide wants a picture: none yet, its own purged, or the
    // image's settings changed since (after a failure, only then).
    bool WantsPicture();
    // The wish for the sheet's workers: the image with the settings the
    // slide shows, rows away from the view.
    SheetThumbnailWorkers::Wish MakeWish(int distance);
    // A worker's picture, on the window's thread: taken when the slide still
    // shows the settings it was rendered with (true), else dropped for the
    // next wish. A failure to tell goes to the canvas, told after the paint.
    bool TakePicture(const SheetThumbnailWorkers::Picture& picture);

    // What a slide put on paper.
    struct Printed {
        // A picture was drawn; it was rendered from the whole image rather
        // than as a thumbnail; its pixels and the settings it was rendered
        // with.
        bool picture = false;
        bool wholeImage = false;
        wxSize pixels;
        NimbalCore::ImageProcessParam params;
        // Where the picture and the crop's outline went (the outline empty
        // for an image that is not cropped).
        wxRect onPaper;
        wxRect crop;
        // The picture could not be rendered, and the photographer is to be
        // told once the print is over (nothing is shown from inside it).
        bool failed = false;
    };
    // Prints the slide into a square cell of a page: its picture fitted,
    // framed and rendered for paper in sRGB (from the whole image when the
    // cell would stretch the thumbnail), its crop outlined, its number and
    // its name under it. The render shows no progress window: the page is
    // a callback of the toolkit's print, which runs no loop of its own.
    Printed Print(wxDC& dc, const wxRect& cell, int number, int zoom);
    // The name of the image's folder (the page footer shows it).
    std::string FolderName();

    // SlideInputHost.
    int CurrentTool() override;
    CropGeometry* CropState() override;
    bool AdjustmentDialogActive() override;
    bool SheetBusy() override;
    int SelectionCount() override;
    bool IsSelected() override { return slide_->IsSelected(); }
    int ImageWidth() override;
    int ImageHeight() override;
    IntRect ImageCrop() override;
    bool ImageFileExists() override;
    void AskPixelColor(IntPoint imagePoint, double scale) override;
    void ReportSelection(int flags) override;
    void StartSelectionDrag(int flags) override;
    void ShowContextMenu() override;
    void SetCrop(const IntRect& crop) override;
    void ClickBalance(IntPoint imagePoint, double scale) override;
    void FollowWithCloseUp(bool onImage, IntPoint imagePoint, bool centre) override;
    void OpenImage() override;
    void SetCropTarget(bool target) override;
    void SetCursor(int cursor) override;
    void ShowStatus(const std::string& position, const std::string& detail) override;

private:
    // The image's settings into the slide's rendering when they changed
    // elsewhere; true when more than the crop changed.
    bool TakeImageSettings();
    // On the window's thread, for paper. A failure the user is to be told
    // of is not told here (a print's page shows no box): true when there
    // was one, for the print to tell once it is over.
    bool RenderThumbnail();
    void DrawFrame(wxDC& dc, const wxRect& slide);
    void DrawStrip(wxDC& dc, wxPoint origin, int zoom);
    void DrawTexts(wxDC& dc, wxPoint origin, int zoom, int number, bool withName);

    CContactSheetViewCanvas& canvas_;
    std::shared_ptr<SheetSlide> slide_;
    CPictureView picture_;
    SlideGeometry geometry_;
    SlideInput input_{*this, geometry_};
    bool noImageData_ = false;
    bool thumbFailed_ = false;
    bool rendered_ = false;
    bool attached_ = true;
    // The strip's marks as last drawn, for their tooltips.
    std::vector<StripMark> marks_;
    // The settings the thumbnail was rendered with.
    NimbalCore::ImageProcessParam renderedParams_;
    // The image's thumbnail bounds and scale as the last render left them
    // (the bounds as the slide was made before its first): read where the
    // render ran, not in a paint beside a worker's render.
    NimbalCore::NbRect thumbnailBounds_;
    float thumbnailScale_ = 1.0f;
};
