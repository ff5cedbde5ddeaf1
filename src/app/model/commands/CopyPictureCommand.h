#pragma once
// Copy: the crop of the focused image, as a picture on the desktop's
// clipboard (a packed DIB through the Clipboard seam). The sheet copies it
// out of the slide's thumbnail picture, the preview out of the picture its
// window shows.
#include "IntRect.h"
#include "NbRect.h"
#include "PictureBitmap.h"
#include "SettingsDocument.h"

class CopyPictureCommand {
public:
    // The crop (in the image's output orientation) in the coordinates of a
    // picture of the whole image that is pictureWidth × pictureHeight: the
    // corner scaled by each axis, the extent by the larger scale, kept
    // inside the picture; right and bottom exclusive. An empty crop is the
    // whole picture.
    static IntRect CropInPicture(const NimbalCore::NbRect& crop, const NimbalCore::NbRect& imageBounds,
                                 int pictureWidth, int pictureHeight);
    // Puts the rectangle (exclusive right and bottom) of the picture on the
    // clipboard; false when there is nothing to copy or the clipboard
    // refused it.
    static bool CopyRectangle(const PictureBitmap& picture, const IntRect& rect);

    // The sheet: the focused slide's thumbnail, rendered for the copy.
    static bool RunForSheet(SettingsDocument& document);
    // The preview: its shown picture of the whole image, rendered at
    // 1 / reduction of the image's size.
    static bool RunForPreview(NimbalCore::ImageRendering* rendering, const PictureBitmap& shown, int reduction);
};
