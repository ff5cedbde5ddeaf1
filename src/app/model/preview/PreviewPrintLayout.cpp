/*
 * Scales the crop, or the whole image without one, to the page and centres it as the clip. The
 * whole image is then laid out at the same scale, so that the crop falls on the clip.
 */
#include "PreviewPrintLayout.h"

#include <algorithm>

PreviewPrintLayout::Placement PreviewPrintLayout::Place(const NimbalCore::NbRect& image, const NimbalCore::NbRect& crop,
                                                        int pageWidth, int pageHeight) {
    Placement placement;
    const double width = double(image.Width()), height = double(image.Height());
    if (width <= 0 || height <= 0 || pageWidth <= 0 || pageHeight <= 0) return placement;
    const bool cropped = !crop.IsNull() && crop != image;
    // The part that fills the page: the crop, or the whole image.
    const NimbalCore::NbRect shown = cropped ? crop : image;
    const double shownWidth = double(shown.Width()), shownHeight = double(shown.Height());
    // The smaller ratio lets both sides fit: 1000 x 500 on a page of 2000 x 3000 gives scale 2 and
    // a clip of 2000 x 1000 starting at y = 1000.
    const double scale = std::min(pageWidth / shownWidth, pageHeight / shownHeight);
    const int clipWidth = static_cast<int>(shownWidth * scale), clipHeight = static_cast<int>(shownHeight * scale);
    const int clipLeft = (pageWidth - clipWidth) / 2, clipTop = (pageHeight - clipHeight) / 2;
    placement.clip = {clipLeft, clipTop, clipLeft + clipWidth, clipTop + clipHeight};
    // A crop 100 pixels in from the image's left edge puts the picture 200 page pixels left of the
    // clip at scale 2.
    const int left = clipLeft - static_cast<int>((shown.left - image.left) * scale);
    const int top = clipTop - static_cast<int>((shown.top - image.top) * scale);
    placement.picture = {left, top, left + static_cast<int>(width * scale), top + static_cast<int>(height * scale)};
    return placement;
}
