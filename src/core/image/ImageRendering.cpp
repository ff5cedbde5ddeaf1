/*
 * Keeps a view's parameters apart from its image's until they are committed, and renders with the
 * view's own. The crop in params_ is held in the image's stored orientation: SetCrop maps it in
 * and GetCropDimensions maps it out, both by the current rotation, so the rotation must be set
 * before the crop. Without an image, the bounds are empty and rendering does nothing.
 */
#include "ImageRendering.h"

#include "Image.h"
#include "NbErrorCodes.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"

namespace NimbalCore {

ImageRendering::ImageRendering(const ImageRef& image, const ImageProcessParam& params)
    : image_(image), params_(params) {}

void ImageRendering::CommitProcessParam() {
    if (image_) image_->SetProcessParams(params_);
}

void ImageRendering::ReloadProcessParam() {
    if (!image_) return;
    try {
        image_->GetProcessParamsFromSDK();
    } catch (const YlmErrp& e) {
        // An image that cannot reread its parameters keeps those it holds, and these are copied
        // below. Any other error leaves params_ untouched.
        if (e.GetCode() != NbErrNotSupported) throw;
    }
    params_ = *image_->GetProcessParams();
}

NbRect ImageRendering::Bounds(const NbRect& native) const {
    const int32_t w = int32_t(native.Width()), h = int32_t(native.Height());
    // Edges are inclusive: a 6000 by 4000 picture turned by 90 gives (0, 0, 3999, 5999).
    if (params_.rotation != 0.0f && params_.rotation != 180.0f) return NbRect(0, 0, h - 1, w - 1);
    return NbRect(0, 0, w - 1, h - 1);
}

NbRect ImageRendering::GetImageBounds() { return image_ ? Bounds(image_->GetNativeImageRect()) : NbRect(); }

NbRect ImageRendering::GetThumbnailBounds() { return image_ ? Bounds(image_->GetNativeThumbnailRect()) : NbRect(); }

NbRect ImageRendering::GetCropDimensions() {
    if (!image_) return NbRect();
    // An empty crop is the whole picture in any orientation; turned like a
    // rectangle it would become one stored pixel's corner.
    if (params_.rotation == 0.0f || params_.crop.IsNull()) return params_.crop;
    NbRect out;
    if (image_->MapRectBetweenRotations(params_.crop, params_.rotation, &out, 0.0f) != 0)
        YLM_THROW("ImageRendering::GetCropDimensions", NbErrInvalidValue);
    return out;
}

NbRect ImageRendering::MapToNative(const NbRect& crop) {
    const float r = params_.rotation;
    if (r == 0.0f) return crop;
    NbRect out;
    // The inverse turn: a view at 90 is mapped back with 270.
    if (image_->MapRectBetweenRotations(crop, 360.0f - r, &out, r) != 0)
        YLM_THROW("ImageRendering::SetCrop", NbErrInvalidValue);
    return out;
}

void ImageRendering::SetCrop(NbRect crop) {
    if (!image_) {
        params_.crop = crop;
        return;
    }
    try {
        // Stored before the check because the image validates the whole set, not the crop alone.
        params_.crop = MapToNative(crop);
        image_->ValidateProcessParams(params_);
        return;
    } catch (...) {
        // Tried once more on even coordinates below.
    }
    NbRect even = crop;
    if (even.left & 1) even.left -= 1;
    if (even.top & 1) even.top -= 1;
    // Left 3 and right 10 become 2 and 11, ten pixels; left 3 and right 9 become 2 and 9. The
    // 64-bit sum keeps extreme edges from overflowing.
    if ((int64_t(crop.right) - even.left + 1) & 1) even.right = crop.right + 1;
    if ((int64_t(crop.bottom) - even.top + 1) & 1) even.bottom = crop.bottom + 1;
    params_.crop = MapToNative(even);
}

void ImageRendering::RenderImage(PixelArray* array, int area, ProgressCB* progress, int renderScale) {
    if (!array || !image_) return;
    // Held until return, so views sharing an image render one at a time.
    const StCriticalSectionLock turn(image_->RenderTurn());
    image_->RenderImage(params_, *array, area == 0, progress, renderScale);
}

void ImageRendering::RenderThumbnail(PixelArray* array) {
    if (!array || !image_) return;
    const StCriticalSectionLock turn(image_->RenderTurn());
    image_->RenderThumbnail(params_, *array);
}

int ImageRendering::GetLookKind() const {
    // The look's name is asked as well, since colorMode can be linear while a grayscale look is
    // set.
    return (params_.colorMode == ImageProcessParam::ColorModeGrayscale ||
            ImageProcessParam::IsGrayscaleLook(params_.lookName))
               ? 1
               : 3;
}

} // namespace NimbalCore
