#pragma once
// The close-up window's arithmetic without the window: the zoom steps its
// combo box lists, the part of the image a picture area shows at a zoom,
// the centre a drag of the picture moves to, and the size the floating bar
// takes. (The picture area's place under the tools is the window's layout.)
#include "IntPoint.h"
#include "IntRect.h"
#include "NbPoint.h"
#include "NbRect.h"

#include <vector>

class CloseUpGeometry {
public:
    // The least size of the floating bar.
    static constexpr int kMinWidth = 170;
    static constexpr int kMinHeight = 128;

    // The zoom steps in percent, largest first (the combo's entries).
    static std::vector<int> ZoomEntries();
    // The entry a new view shows: 100 %.
    static int DefaultEntry();

    // The viewed part in image pixels: (0, 0, area width - 1, area height - 1)
    // scaled by 100 / zoom, truncated.
    static NimbalCore::NbRect ViewedRect(int areaWidth, int areaHeight, int zoomPercent);
    // The new centre after a drag from press to release at zoom: the image
    // follows the mouse, so the centre moves the other way.
    static NimbalCore::NbPoint PannedCentre(IntPoint press, IntPoint release, int zoomPercent,
                                            NimbalCore::NbPoint centre);
    // Where the whole-image picture lies while the close-up picture is
    // dragged, in picture-area coordinates: the image at the zoom, placed so
    // that the viewed part's origin (image pixels) sits at the area's corner,
    // then moved with the mouse from press, but never so far that the area
    // shows anything beyond the image's edges.
    static IntRect DragRect(int imageWidth, int imageHeight, int zoomPercent, NimbalCore::NbPoint viewOrigin,
                            IntPoint press, IntPoint mouse, int areaWidth, int areaHeight);
    // The bar's size: the requested size when both parts are given, else
    // the base size, no larger than the preferred size and never smaller
    // than 170 x 128.
    static void BarSize(int& width, int& height, int requestedWidth, int requestedHeight, int preferredWidth,
                        int preferredHeight);
};
