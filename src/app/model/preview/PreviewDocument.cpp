/*
 * Opens one image by path, renders it into the picture the window side supplies and answers the
 * image's change notices. OpenImage keeps an order: set up the rendering, register as listener,
 * render, then fill the bars. A new parameter set goes from ProcessParamsChanged into the
 * rendering and on to ShowChangedParams, which decides whether to render again. The render paths
 * share two flags: renderFailed_ is cleared by the next render that does not throw, while
 * renderDataFailed_ stays set and ends the re-rendering on parameter changes.
 */
#include "PreviewDocument.h"

#include "CloseUp.h"
#include "CloseUpViewBase.h"
#include "DoorWork.h"
#include "FileDoor.h"
#include "Image.h"
#include "ImageCommandRun.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "PictureBitmap.h"
#include "PreviewRenderRules.h"
#include "ScopeGuard.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

#include <optional>

// The image was given this object's pointer as its listener, so the registration has to end before
// the object does.
PreviewDocument::~PreviewDocument() { StopListening(); }

// Turns a YlmErrp into null so that callers have one value to test; any other exception passes
// through. A rendering can also come back without an image, which is why callers test *GetImage()
// as well.
NimbalCore::ImageRendering* PreviewDocument::GetRenderingOrNull() {
    try {
        return GetImageRendering();
    } catch (const YlmErrp&) {
        return nullptr;
    }
}

void PreviewDocument::StopListening() {
    if (!listening_) return;
    // Cleared before the removal, so a further call returns at once. DiscardChanges, a failed open
    // and the destructor may follow one another here.
    listening_ = false;
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering || !*rendering->GetImage()) return;
    // The destructor comes through here too, and an exception leaving a destructor would end the
    // program.
    try {
        (*rendering->GetImage())->RemoveImageChangeCB(this);
    } catch (...) {
        // Not registered after all.
    }
}

void PreviewDocument::DiscardChanges() {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    // Comes before the image is set back: a document still listening could be told of the old
    // parameters and render a picture that is about to go.
    StopListening();
    if (!rendering || !*rendering->GetImage()) return;
    const NimbalCore::ImageRef image = *rendering->GetImage();
    try {
        image->DiscardChanges();
    } catch (...) {
        // An image its kind cannot set back keeps what it has: the window
        // closes all the same, as the user asked.
    }
}

bool PreviewDocument::OpenImage(const std::string& path) {
    // Built outside the try block so that the handler at the end can still name the file.
    const NimbalCore::FilePathSpec spec(path);
    try {
        // A document that fails to open is deleted: it must not stay a
        // listener of the image.
        const lumora::ScopeFail stopListening([this] { StopListening(); });
        if (HasMainWindow()) ClearStatusPanes();
        // The image's file is read through the file door: it may lie on a
        // source that stopped answering.
        std::optional<NimbalCore::Preview::Opened> opened;
        // A guarded thread asks through the door and may get no value back; any other thread opens
        // the image directly. The lambda carries its own copy of spec and so needs none of this
        // call's locals.
        if (FileDoor::Current().GuardsThisThread())
            opened = FileDoor::Ask(DoorWork::WithEngine([spec] { return NimbalCore::Preview::Open(spec); }));
        else
            opened = NimbalCore::Preview::Open(spec);
        // No value means that no answer came. Errors from the core arrive as YlmErrp instead and
        // are worded in the handler below.
        if (!opened) {
            MessageBoxService::Current().Show(TranslatedText(IDS_UNABLE_TO_OPEN, {spec.GetFileName()}) + "\n" +
                                                  TranslatedText(IDS_PATH_NO_ANSWER, {spec.GetPath()}),
                                              LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
            return false;
        }
        Initialize(*opened);
        NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
        if (!rendering || !*rendering->GetImage()) return false;
        const NimbalCore::ImageRef image = *rendering->GetImage();
        // Registered before listening_ is set: if this call throws, the flag is still false and
        // the scope guard's StopListening finds nothing to remove.
        image->AddImageChangeCB(this);
        listening_ = true;
        // The scope guard acts on exceptions only, so this plain return has to stop listening
        // itself. A render that threw also ends here as false, with its message, if it has one,
        // already shown by RenderThrew.
        if (!RenderPreview(ViewQuality(), PictureBitmap::kProgressWithCancel)) {
            StopListening();
            return false;
        }
        // The settings stored in the image's file are read again on the
        // door's side: the file may lie on a source that stopped answering.
        // The file's size, which the bars show, is weighed there too (the
        // image keeps it).
        FileDoor::Run(
            [rendering, picture = image.Get()] {
                rendering->ReloadProcessParam();
                float megabytes = 0;
                int divisor = 0;
                picture->GetFileSizeMB(&megabytes, &divisor);
                return true;
            },
            {});
        // Follows the read above because the bars show what it fetched. The modified flag is taken
        // from the image, which another holder may have changed already.
        RefreshBars(rendering);
        SetDocumentModified(image->IsModified());
        return true;
    } catch (const YlmErrp& error) {
        std::string text = TranslatedText(IDS_UNABLE_TO_OPEN, {spec.GetFileName()});
        if (error.GetCode() == NimbalCore::NbErrUnsupportedImage)
            text += "\n" + LoadTranslatedString(IDS_UNSUPPORTED_IMAGE_TYPE);
        MessageBoxService::Current().Show(text, LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
        return false;
    }
}

int PreviewDocument::ChooseRenderScale(int quality) {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering || !*rendering->GetImage()) return 1;
    return PreviewRenderRules::ChooseRenderScale(quality, (*rendering->GetImage())->GetAvailableResolutions());
}

// Changes a copy, so the sharpening and noise reduction switched off for the screen stay on in the
// document's own rendering. Unlike GetRenderingOrNull it lets a YlmErrp through, so its callers
// run it inside their try blocks.
NimbalCore::ImageRendering PreviewDocument::MakeFastRendering() const {
    NimbalCore::ImageRendering fast(*const_cast<PreviewDocument*>(this)->GetImageRendering());
    fast.SetProcessParam(PreviewRenderRules::FastParams(fast.GetProcessParam()));
    return fast;
}

// Sorts failures by how lasting they are. A core error other than NbErrRenderFailed sets
// renderFailed_ alone, and the next parameter change tries again; NbErrRenderFailed, or a failure
// without a code, sets renderDataFailed_ too.
void PreviewDocument::RenderThrew(bool coreError, int code) {
    renderFailed_ = true;
    if (!coreError || code == NimbalCore::NbErrRenderFailed) renderDataFailed_ = true;
    if (!coreError) ImageCommandRun::ShowMessage(IDS_UNABLE_TO_RENDER_IMAGE);
}

bool PreviewDocument::RenderPreview(int quality, int progress) {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering || !picture_) return false;
    try {
        // Kept in the member because ShowChangedParams renders at this same level without choosing
        // again.
        renderScale_ = ChooseRenderScale(quality);
        bool rendered = false;
        if (quality == PreviewRenderRules::kBetter) {
            rendered = picture_->Render(rendering, PictureBitmap::kWholeImage, progress, renderScale_);
        } else {
            const NimbalCore::ImageRendering fast = MakeFastRendering();
            rendered = picture_->Render(&fast, PictureBitmap::kWholeImage, progress, renderScale_);
        }
        // A render that returns false without throwing does not count as failed, but it leaves the
        // main frame's quality as it was.
        renderFailed_ = false;
        if (rendered) SetMainQuality(quality);
        return rendered;
    } catch (const YlmErrp& error) {
        RenderThrew(true, error.GetCode());
    } catch (...) {
        // Any other failure of the render is a failed render without a code.
        RenderThrew(false, 0);
    }
    return false;
}

// The change notices are filtered here. True also promises the caller a rendering that holds an
// image, since both are tested before the paths are compared.
bool PreviewDocument::IsOurImage(const NimbalCore::FilePathSpec& path) {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering || !*rendering->GetImage()) return false;
    return path.IsSameFile((*rendering->GetImage())->GetFilePathSpec());
}

void PreviewDocument::ImageFileChanged(const NimbalCore::FilePathSpec& path) {
    if (IsOurImage(path)) CloseWithoutAsking();
}

void PreviewDocument::ProcessParamsChanged(const NimbalCore::FilePathSpec& path) {
    if (!IsOurImage(path)) return;
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    // Declared ahead of the try block because ShowChangedParams needs it afterwards to tell what
    // changed.
    NimbalCore::ImageProcessParam old;
    try {
        const NimbalCore::ImageRef image = *rendering->GetImage();
        const NimbalCore::ImageProcessParam next = *image->GetProcessParams();
        old = rendering->GetProcessParam();
        // Settings the rendering already has end here, with no modified flag and no render. A
        // notice that follows the document's own SetCrop is equal in this way, as the rendering
        // took the crop before the image did.
        if (next == old) return;
        SetDocumentModified(true);
        rendering->SetProcessParam(next);
    } catch (...) {
        // Any failure to take the image's settings is a failed render without a code.
        RenderThrew(false, 0);
        return;
    }
    ShowChangedParams(old);
}

void PreviewDocument::ShowChangedParams(const NimbalCore::ImageProcessParam& old) {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering) return;
    try {
        const NimbalCore::ImageProcessParam next = rendering->GetProcessParam();
        const int quality = ViewQuality();
        // A change the picture does not show skips the render and still refreshes the bars. In
        // Better quality a new crop alone goes this way: EqualsExceptCrop holds, and just the
        // frame moves.
        if (!renderDataFailed_ && picture_ && PreviewRenderRules::NeedsRender(quality, old, next)) {
            if (quality == PreviewRenderRules::kBetter) {
                // Neither quality offers a cancel here, since the rendering already holds the new
                // parameters and the picture has to follow them.
                picture_->Render(rendering, PictureBitmap::kWholeImage, PictureBitmap::kProgressNoCancel, renderScale_);
            } else {
                const NimbalCore::ImageRendering fast = MakeFastRendering();
                picture_->Render(&fast, PictureBitmap::kWholeImage, PictureBitmap::kNoProgress, renderScale_);
            }
            renderFailed_ = false;
            // The stored settings are read again on the door's side: the
            // file may lie on a place that stopped answering.
            FileDoor::Run(
                [rendering] {
                    rendering->ReloadProcessParam();
                    return true;
                },
                {});
            PictureChanged();
        }
        RefreshBars(rendering);
        // Both sides were read before the stored settings were reloaded, so this compares the
        // change itself. It stands outside the render branch because a crop can change without a
        // new picture.
        if (old.crop != next.crop) CropChanged(IsCropWholeImage());
    } catch (const YlmErrp& error) {
        // Sets the same flags as RenderThrew does for a core error, and likewise shows no message.
        renderFailed_ = true;
        if (error.GetCode() == NimbalCore::NbErrRenderFailed) renderDataFailed_ = true;
    } catch (...) {
        // Any other failure is a failed render without a code.
        RenderThrew(false, 0);
    }
}

void PreviewDocument::SoundsChanged(const NimbalCore::FilePathSpec& path) {
    if (IsOurImage(path)) SoundsOfImageChanged();
}

void PreviewDocument::ImageSaved(const NimbalCore::FilePathSpec& path) {
    if (IsOurImage(path) && IsDocumentModified()) SetDocumentModified(false);
}

void PreviewDocument::ImageRenamed(const NimbalCore::FilePathSpec&, const NimbalCore::FilePathSpec& newPath) {
    // The image already carries its new path.
    if (IsOurImage(newPath)) Renamed(newPath.GetPath());
}

bool PreviewDocument::SetCrop(const NimbalCore::NbRect& crop) {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering) return false;
    try {
        // The rendering takes the crop first, then the commit hands its parameters to the image.
        // The document counts as modified only when both steps went through.
        rendering->SetCrop(crop);
        rendering->CommitProcessParam();
        SetDocumentModified(true);
        return true;
    } catch (...) {
        // A crop the image refuses in any way is answered as not applied.
        return false;
    }
}

NimbalCore::NbRect PreviewDocument::GetImageBounds() {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering || !*rendering->GetImage()) return {};
    return rendering->GetImageBounds();
}

// IsCropWholeImage compares this result with GetImageBounds. Without an image both are empty
// rectangles, so the crop then counts as the whole image.
NimbalCore::NbRect PreviewDocument::GetCropOrBounds() {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering || !*rendering->GetImage()) return {};
    const NimbalCore::NbRect crop = rendering->GetCropDimensions();
    return crop.IsNull() ? rendering->GetImageBounds() : crop;
}

void PreviewDocument::ShowCloseUpAt(int x, int y) {
    NimbalCore::ImageRendering* rendering = GetRenderingOrNull();
    if (!rendering || !*rendering->GetImage()) return;
    if (!NimbalCore::CloseUpViewBase::ShowCloseUpFor(this, rendering)) {
        // The unpinned window was emptied by the refusal.
        ImageCommandRun::ShowMessage(IDS_TOO_SMALL_FOR_CLOSE_UP);
        return;
    }
    // A close-up that a view or the unpinned window already shows is just moved to the new point.
    // One that exists without being shown falls through and gets a window below.
    if (NimbalCore::CloseUp* closeUp = NimbalCore::CloseUp::FindCloseUpFor(rendering)) {
        if (NimbalCore::CloseUpViewBase::FindViewShowing(closeUp) ||
            (NimbalCore::CloseUpViewBase::FindUnpinnedView() &&
             NimbalCore::CloseUpViewBase::FindUnpinnedView()->GetCloseUp() == closeUp)) {
            closeUp->SetCentre(NimbalCore::NbPoint{x, y});
            return;
        }
    }
    (*rendering->GetImage())->SetCloseUpPoint(NimbalCore::NbPoint{x, y});
    // The point has to be stored in the image before this call: the new window centres on it, and
    // no coordinates are passed along.
    OpenCloseUpBar(rendering);
    // The close-up lives while a document of its image does.
    if (NimbalCore::CloseUp* closeUp = NimbalCore::CloseUp::FindCloseUpFor(rendering)) closeUp->AddListener(this);
}
