#pragma once
// Where the preview window puts its picture: the zoom factor, the picture's
// rectangle in picture coordinates (client coordinates plus the scroll
// position; left and top inside, right and bottom outside) and the offset
// that centres a picture smaller than the window. Image pixels map to the
// picture by the zoom factor.
#include "IntPoint.h"
#include "IntRect.h"
#include "NbRect.h"

#include <string>

class PreviewGeometry {
public:
    // The zoom at which the whole image (inclusive width and height) fits the
    // client area; the picture gets that size rounded to the nearest pixel.
    void FitToWindow(int imageWidth, int imageHeight, int clientWidth, int clientHeight);
    // A chosen zoom: the picture gets the image size times zoom, truncated.
    void SetZoom(double zoom, int imageWidth, int imageHeight);
    // Turns the picture when the bitmap's orientation no longer matches it
    // (the image was rotated), then centres it in the client area.
    void CenterPicture(int bitmapWidth, int bitmapHeight, int clientWidth, int clientHeight);

    // A picture point to the image pixel under it.
    IntPoint ClientToImage(IntPoint picturePoint) const;
    // The image crop (inclusive) as a frame in picture coordinates; an empty
    // crop is the whole picture.
    IntRect CropOnScreen(const NimbalCore::NbRect& crop) const;
    bool InPicture(IntPoint p) const { return Contains(picture_, p); }
    // The scroll position that shows the picture's centre.
    IntPoint CentreScroll(int clientWidth, int clientHeight) const;

    double Zoom() const { return zoom_; }
    // The zoom in whole percent, as the status bar and the menus show it.
    int ZoomPercent() const { return Percent(zoom_); }
    const IntRect& Picture() const { return picture_; }
    IntPoint Origin() const { return origin_; }
    int PictureWidth() const { return picture_.right - picture_.left; }
    int PictureHeight() const { return picture_.bottom - picture_.top; }

    // The next zoom step above or below the zoom (the zoom itself at the ends).
    static double ZoomIn(double zoom);
    static double ZoomOut(double zoom);
    static int Percent(double zoom) { return static_cast<int>(zoom * 100.0 + 0.5); }
    // The Scale View dialog takes whole percents from 10 to 200; the text
    // typed gives the percent, or nothing when it is no such number.
    static constexpr int kLeastScalePercent = 10;
    static constexpr int kMostScalePercent = 200;
    static bool ParseScalePercent(const std::string& text, int& percent);
    // Left and top edges inside, right and bottom outside.
    static bool Contains(const IntRect& r, IntPoint p) {
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    }
    // The scroll position a hand drag goes to: the point grabbed at press
    // (picture coordinates) comes back under the cursor, now at point.
    static IntPoint HandScroll(IntPoint scroll, IntPoint grabbed, IntPoint point) {
        return {scroll.x + grabbed.x - point.x, scroll.y + grabbed.y - point.y};
    }

    // The scroll steps along one side of the scroll size (the picture): a
    // page is a tenth of it, a line a hundredth, each at least a pixel.
    static int PageStep(int scrollSize) { return scrollSize / 10 > 1 ? scrollSize / 10 : 1; }
    static int LineStep(int scrollSize) { return scrollSize / 100 > 1 ? scrollSize / 100 : 1; }

private:
    double zoom_ = 1.0;
    IntRect picture_;
    IntPoint origin_;
};
