#pragma once
// Where a printed preview goes on its one page: the whole image as large as
// the page takes it, centred; or, for a cropped image, the crop area as
// large as the page takes it, centred, with the rest of the image cut off.
#include "IntRect.h"
#include "NbRect.h"

class PreviewPrintLayout {
public:
    // picture: where the whole image is drawn (page pixels; it may reach past
    // the page); clip: the part of the page drawn on.
    struct Placement {
        IntRect picture;
        IntRect clip;
    };

    // image: the whole image's inclusive rectangle; crop: the crop in the
    // same pixels, or the image itself (or a null rectangle) for none.
    static Placement Place(const NimbalCore::NbRect& image, const NimbalCore::NbRect& crop, int pageWidth,
                           int pageHeight);
};
