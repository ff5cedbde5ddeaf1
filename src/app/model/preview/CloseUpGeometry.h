#pragma once
// The close-up window's arithmetic without the window: the zoom steps its
// combo box lists, the part of the image a picture area shows at a zoom,
// the centre a drag of the picture moves to, the picture area inside the
// window, and the size the floating bar takes.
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
    // The picture area inside the view's client rectangle (left and top
    // inside, right and bottom outside): a margin of 4 pixels and 28 above
    // for the tools, or only moved when the rectangle is too small for that.
    static IntRect PictureArea(const IntRect& client);
    // The bar's size: the requested size when both parts are given, else
    // the base size, no larger than the preferred size and never smaller
    // than 170 x 128.
    static void BarSize(int& width, int& height, int requestedWidth, int requestedHeight, int preferredWidth,
                        int preferredHeight);
};
