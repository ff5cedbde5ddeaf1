/*
 * Works out the preview's zoom, picture rectangle and centring offset, and converts between
 * picture and image points. FitToWindow or SetZoom sizes the picture with its corner at 0, 0;
 * CenterPicture then moves it, and the conversions use the offset it leaves. The zoom steps and
 * the percent parser touch no state.
 */
#include "PreviewGeometry.h"

#include "ZoomSteps.h"

#include <algorithm>
#include <charconv>
#include <utility>

void PreviewGeometry::FitToWindow(int imageWidth, int imageHeight, int clientWidth, int clientHeight) {
    if (imageWidth <= 0 || imageHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return;
    const double rx = double(imageWidth) / clientWidth;
    const double ry = double(imageHeight) / clientHeight;
    // The side that exceeds the window more decides. An image of 3000 x 2000 in 600 x 500 has the
    // ratios 5 and 4, so the zoom is 0.2 and the picture 600 x 400.
    zoom_ = rx >= ry ? 1.0 / rx : 1.0 / ry;
    picture_ = {0, 0, static_cast<int>(imageWidth * zoom_ + 0.5), static_cast<int>(imageHeight * zoom_ + 0.5)};
    origin_ = {};
}

void PreviewGeometry::SetZoom(double zoom, int imageWidth, int imageHeight) {
    zoom_ = zoom;
    picture_ = {0, 0, static_cast<int>(imageWidth * zoom), static_cast<int>(imageHeight * zoom)};
    origin_ = {};
}

void PreviewGeometry::CenterPicture(int bitmapWidth, int bitmapHeight, int clientWidth, int clientHeight) {
    int width = PictureWidth();
    int height = PictureHeight();
    // A picture of 600 x 400 becomes 400 x 600 once its bitmap stands upright; zoom_ is unchanged.
    // A square bitmap or picture is never turned.
    if (bitmapWidth > 0 && bitmapHeight > 0 &&
        ((bitmapWidth > bitmapHeight && width < height) || (bitmapWidth < bitmapHeight && width > height)))
        std::swap(width, height);
    // A side larger than the window gets the offset 0, not a negative one.
    origin_ = {std::max(0, (clientWidth - width) / 2), std::max(0, (clientHeight - height) / 2)};
    picture_ = {origin_.x, origin_.y, origin_.x + width, origin_.y + height};
}

IntPoint PreviewGeometry::ClientToImage(IntPoint p) const {
    // Undoes the offset, then the zoom, which must not be 0. With origin 100 and zoom 0.5, x = 150
    // gives pixel 100.
    return {static_cast<int>((p.x - origin_.x) / zoom_ + 0.5), static_cast<int>((p.y - origin_.y) / zoom_ + 0.5)};
}

IntRect PreviewGeometry::CropOnScreen(const NimbalCore::NbRect& crop) const {
    if (crop.IsNull() || crop.right < crop.left || crop.bottom < crop.top) return picture_;
    auto scaled = [this](int side) { return static_cast<int>(side * zoom_ + 0.5); };
    return {scaled(crop.left) + origin_.x, scaled(crop.top) + origin_.y, scaled(crop.right) + origin_.x,
            scaled(crop.bottom) + origin_.y};
}

IntPoint PreviewGeometry::CentreScroll(int clientWidth, int clientHeight) const {
    return {(PictureWidth() - clientWidth) / 2, (PictureHeight() - clientHeight) / 2};
}

double PreviewGeometry::ZoomIn(double zoom) {
    const auto& steps = NimbalCore::GetZoomStepTable();
    // The step table counts in percent: a zoom of 0.5 is looked up as 50, and the step found is
    // scaled back by 0.01.
    return NimbalCore::NextLargerZoomStep(steps, float(zoom * 100.0)) * 0.01;
}

double PreviewGeometry::ZoomOut(double zoom) {
    const auto& steps = NimbalCore::GetZoomStepTable();
    return NimbalCore::NextSmallerZoomStep(steps, float(zoom * 100.0)) * 0.01;
}

bool PreviewGeometry::ParseScalePercent(const std::string& text, int& percent) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos) return false;
    int value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // The number must fill everything between the outer spaces, so "75%" and "7 5" are refused, as
    // is a number too large for an int. percent is written only on success.
    if (error != std::errc() || ptr != end) return false;
    if (value < kLeastScalePercent || value > kMostScalePercent) return false;
    percent = value;
    return true;
}
