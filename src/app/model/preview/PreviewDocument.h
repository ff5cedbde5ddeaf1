#pragma once
// The preview window's document without its windows: the one image opened
// by path, its picture rendered in Better or Faster quality, and the
// image's changes followed (a new parameter set re-renders only what the
// quality shows; a changed file closes the window; a save elsewhere clears
// the modified flag). The window side answers the hooks: the modified flag,
// the views, the bars and panes, the main frame's quality and close-up
// bars. User-interface thread only.
#include "ImageRendering.h"
#include "Preview.h"

#include <string>

class PictureBitmap;

class PreviewDocument : public NimbalCore::Preview {
public:
    PreviewDocument() = default;
    ~PreviewDocument() override;

    // Opens the image and renders its first picture at the main frame's
    // quality (the user may cancel). An image that cannot be opened is told
    // ("Unable to open", and for a file no kind reads "Unsupported image
    // type."); a cancelled or failed first render says nothing more. On
    // failure the document no longer listens to the image.
    bool OpenImage(const std::string& path);
    // Stops listening to the image (the document closes).
    void StopListening();
    // The close let the changes go: the document stops listening (it
    // closes, and shows nothing again) and the image goes back to what its
    // file holds for whoever else holds it.
    void DiscardChanges();

    // Renders the picture in quality (1 Better, 0 Faster) with a progress
    // window of that PictureBitmap kind; a rendered picture makes the
    // quality the one new previews open with.
    bool RenderPreview(int quality, int progress);
    // The rendering's copy that a Faster picture shows.
    NimbalCore::ImageRendering MakeFastRendering() const;
    // The picture's level in that quality.
    int ChooseRenderScale(int quality);

    // Sets the crop (image pixels) and gives the image the parameters.
    bool SetCrop(const NimbalCore::NbRect& crop);
    // The close-up tool at an image pixel: the close-up window there, or the
    // message that the image is too small.
    void ShowCloseUpAt(int x, int y);
    // The image's rectangle in its current rotation, (0, 0, 0, 0) without one.
    NimbalCore::NbRect GetImageBounds();
    // The crop in image pixels; the whole image when none is set.
    NimbalCore::NbRect GetCropOrBounds();
    bool IsCropWholeImage() { return GetCropOrBounds() == GetImageBounds(); }
    // Null before the image is open.
    NimbalCore::ImageRendering* GetRenderingOrNull();

    bool RenderFailed() const { return renderFailed_; }
    bool RenderDataFailed() const { return renderDataFailed_; }
    int RenderScale() const { return renderScale_; }
    PictureBitmap* Picture() const { return picture_; }

    // The rendering took new parameters (old before): the picture is
    // rendered again when its quality shows the change, the bars follow and
    // the crop frame too.
    void ShowChangedParams(const NimbalCore::ImageProcessParam& old);

    // The image's changes.
    void ImageFileChanged(const NimbalCore::FilePathSpec& path) override;
    void ProcessParamsChanged(const NimbalCore::FilePathSpec& path) override;
    void SoundsChanged(const NimbalCore::FilePathSpec& path) override;
    void ImageSaved(const NimbalCore::FilePathSpec& path) override;
    void ImageRenamed(const NimbalCore::FilePathSpec& oldPath, const NimbalCore::FilePathSpec& newPath) override;

protected:
    // The picture the document renders into, owned by the window side.
    void SetPicture(PictureBitmap* picture) { picture_ = picture; }

    virtual bool IsDocumentModified() = 0;
    virtual void SetDocumentModified(bool modified) = 0;
    virtual bool HasMainWindow() = 0;
    virtual void ClearStatusPanes() = 0;
    // The three image bars show the rendering.
    virtual void RefreshBars(NimbalCore::ImageRendering* rendering) = 0;
    // The quality of the document's view (the main frame's without one).
    virtual int ViewQuality() = 0;
    // The main frame's quality and setting 7 take a quality that rendered.
    virtual void SetMainQuality(int quality) = 0;
    // The picture was rendered again: the views repaint.
    virtual void PictureChanged() = 0;
    // The crop changed from outside the view: the frame shows it (none for
    // the whole image).
    virtual void CropChanged(bool wholeImage) = 0;
    // The file changed on disk: the window closes without asking.
    virtual void CloseWithoutAsking() = 0;
    virtual void SoundsOfImageChanged() = 0;
    virtual void Renamed(const std::string& newPath) = 0;
    // A close-up window for the rendering, centred on the image's close-up
    // point.
    virtual void OpenCloseUpBar(NimbalCore::ImageRendering* rendering) = 0;

private:
    bool IsOurImage(const NimbalCore::FilePathSpec& path);
    // A render that threw: no message for the core's errors, an
    // NbErrRenderFailed stops later renders.
    void RenderThrew(bool coreError, int code);

    PictureBitmap* picture_ = nullptr;
    bool listening_ = false;
    bool renderFailed_ = false;
    bool renderDataFailed_ = false;
    int renderScale_ = 1;
};
