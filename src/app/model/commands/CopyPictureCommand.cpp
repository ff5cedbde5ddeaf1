/*
 * Cuts the crop out of a picture and puts it on the clipboard as a DIB. Both entry points turn the
 * rendering's crop into a rectangle with exclusive right and bottom, then hand it to
 * CopyRectangle. The sheet renders a thumbnail and scales the crop to its size, while the preview
 * takes the picture it is given and divides the crop by the reduction. A step that cannot be done
 * ends the copy with false and no message.
 */
#include "CopyPictureCommand.h"

#include "Clipboard.h"
#include "Image.h"
#include "ImageRendering.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Halves go up below zero too: -2.5 gives -2, where std::round would give -3.
int RoundHalfUp(double value) { return int(std::floor(value + 0.5)); }

} // namespace

IntRect CopyPictureCommand::CropInPicture(const NimbalCore::NbRect& crop, const NimbalCore::NbRect& imageBounds,
                                          int pictureWidth, int pictureHeight) {
    const IntRect whole{0, 0, pictureWidth, pictureHeight};
    if (crop.IsNull() || imageBounds.right <= 0 || imageBounds.bottom <= 0) return whole;
    // The bounds' right and bottom serve as the image's width and height, which fits bounds
    // starting at 0,0. The check above keeps both divisors positive.
    const double sx = double(pictureWidth) / imageBounds.right;
    const double sy = double(pictureHeight) / imageBounds.bottom;
    // The two scales differ when the picture's sides were rounded. For 3000 × 2000 shown as 100 ×
    // 67 they are 0.0333 and 0.0335, so a crop 1030 wide gets 35 columns instead of 34.
    const double extent = std::max(sx, sy);
    IntRect rect;
    rect.left = std::clamp(RoundHalfUp(crop.left * sx), 0, pictureWidth);
    rect.top = std::clamp(RoundHalfUp(crop.top * sy), 0, pictureHeight);
    // The subtraction is done in double, so far-apart corners cannot overflow an int. A corner
    // clamped to the picture's far edge leaves an empty rectangle, which CopyRectangle refuses.
    rect.right = std::min(pictureWidth, rect.left + RoundHalfUp(extent * (double(crop.right) - crop.left)));
    rect.bottom = std::min(pictureHeight, rect.top + RoundHalfUp(extent * (double(crop.bottom) - crop.top)));
    return rect;
}

bool CopyPictureCommand::CopyRectangle(const PictureBitmap& picture, const IntRect& rect) {
    int width = 0, height = 0;
    picture.GetSize(width, height);
    // A right or bottom past the picture is trimmed, but a negative left or top is refused.
    const int right = std::min(rect.right, width), bottom = std::min(rect.bottom, height);
    if (!picture.HasBits() || rect.left < 0 || rect.top < 0 || right <= rect.left || bottom <= rect.top) return false;
    PictureBitmap copy;
    // The call takes inclusive corners: columns 10 to 20 exclusive are passed as 10 and 19.
    picture.CopyToClipboardDib(&copy, rect.left, rect.top, right - 1, bottom - 1);
    if (!copy.HasBits()) return false;
    const uint8_t* block = copy.GetBitmapInfo();
    return Clipboard::Current().SetPicture(std::vector<uint8_t>(block, block + copy.GetSize()));
}

bool CopyPictureCommand::RunForSheet(SettingsDocument& document) {
    NimbalCore::ImageRendering* rendering = nullptr;
    if (!document.GetFocusedImage(&rendering) || !rendering) return false;
    // Held for the copy: the watcher may take the slide away meanwhile.
    const NimbalCore::ImageRef image = *rendering->GetImage();
    if (!image) return false;
    PictureBitmap picture;
    if (!picture.Render(rendering, PictureBitmap::kThumbnail, PictureBitmap::kNoProgress, 1)) return false;
    int width = 0, height = 0;
    picture.GetSize(width, height);
    const NimbalCore::NbRect crop = rendering->GetCropDimensions();
    return CopyRectangle(picture, CropInPicture(crop, rendering->GetImageBounds(), width, height));
}

bool CopyPictureCommand::RunForPreview(NimbalCore::ImageRendering* rendering, const PictureBitmap& shown,
                                       int reduction) {
    // The reduction is a divisor below, so zero and negative values end here.
    if (!rendering || !*rendering->GetImage() || reduction <= 0) return false;
    const NimbalCore::ImageRef image = *rendering->GetImage();
    NimbalCore::NbRect crop = rendering->GetCropDimensions();
    if (crop.IsNull()) crop = rendering->GetImageBounds();
    // The crop's inclusive corners, each divided by the reduction.
    const IntRect rect{crop.left / reduction, crop.top / reduction, crop.right / reduction + 1,
                       crop.bottom / reduction + 1};
    // With a reduction of 4, a crop from 100 to 199 becomes 25 to 50 exclusive, 25 columns. The
    // added one can reach past the picture's edge, and CopyRectangle trims it.
    return CopyRectangle(shown, rect);
}
