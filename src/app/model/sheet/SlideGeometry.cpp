/*
 * Computes in pixels where a slide's picture, crop frame, marks and texts go, and shortens file
 * names to fit. Place has to run first: it stores the slide's size, the fitted thumbnail size and
 * the centred image rectangle, from which the hit test, the crop conversions and the text
 * positions work. The crop conversions go both ways between image pixels and thumbnail pixels, and
 * rounding means that a round trip need not return the same crop. The static methods depend on
 * their arguments alone.
 */
#include "SlideGeometry.h"

#include "LocalizedText.h"
#include "SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUp(double value) { return int(std::floor(value + 0.5)); }

} // namespace

// The total for both sides, of which a centred picture gets half on each. The shorter side
// decides: 99 gives 12, 100 gives 16, 200 gives 20 and 400 gives 24.
int SlideGeometry::Margin(int slideWidth, int slideHeight) {
    const int side = std::min(slideWidth, slideHeight);
    return side <= 99 ? 12 : side <= 199 ? 16 : side < 400 ? 20 : 24;
}

IntPoint SlideGeometry::DisplaySize(int thumbWidth, int thumbHeight, double scale, int zoom, int pictureWidth,
                                    int pictureHeight) {
    int w = int(thumbWidth * scale), h = int(thumbHeight * scale);
    if (zoom == SheetLayout::kZoom50) {
        w /= 2;
        h /= 2;
    } else if (zoom == SheetLayout::kZoom200) {
        w *= 2;
        h *= 2;
    }
    // A picture turned since its thumbnail was made has the other orientation: a 160 by 120
    // thumbnail of a 3000 by 4000 picture is shown as 120 by 160.
    if (pictureWidth > 0 && pictureHeight > 0 && (pictureHeight < pictureWidth) != (h < w)) std::swap(w, h);
    return {w, h};
}

void SlideGeometry::Place(int slideWidth, int slideHeight, int pictureWidth, int pictureHeight) {
    slideWidth_ = slideWidth;
    slideHeight_ = slideHeight;
    int w = std::max(0, pictureWidth), h = std::max(0, pictureHeight);
    const int room = slideWidth - Margin(slideWidth, slideHeight);
    // The longer side is cut to the room and the other follows in proportion, computed before the
    // longer one is overwritten. A 360 by 240 picture on a 200 by 200 slide has a room of 180,
    // becomes 180 by 120 and lies at 10, 40. Smaller pictures are not enlarged.
    if (h < w && w > room) {
        h = int(double(room) / w * h);
        w = room;
    } else if (h > room) {
        w = int(double(room) / h * w);
        h = room;
    }
    thumbWidth_ = w;
    thumbHeight_ = h;
    const int left = (slideWidth - w) / 2, top = (slideHeight - h) / 2;
    imageRect_ = {left, top, left + w, top + h};
}

bool SlideGeometry::OnThumbnail(IntPoint p) const {
    return p.x >= imageRect_.left && p.x < imageRect_.left + thumbWidth_ && p.y >= imageRect_.top &&
           p.y < imageRect_.top + thumbHeight_;
}

// The result counts from the thumbnail's own corner, not the slide's. The extent is scaled apart
// from the position, so a crop that is moved keeps its size until the thumbnail's edge cuts it.
// With common set, the larger scale serves both extents. On a 180 by 120 thumbnail of a 3601 by
// 2401 image the scale is 0.05, and a crop of 400, 200, 1999, 1401 becomes 20, 10, 100, 70.
IntRect SlideGeometry::CropInThumbnail(const IntRect& c, int imageWidth, int imageHeight, bool common) const {
    // Sides under 2 are refused because the divisors below are the sides less one.
    if (c.IsAllZero() || c.right < c.left || c.bottom < c.top || imageWidth < 2 || imageHeight < 2) return {};
    const double sx = double(thumbWidth_) / (imageWidth - 1), sy = double(thumbHeight_) / (imageHeight - 1);
    const double ex = common ? std::max(sx, sy) : sx, ey = common ? std::max(sx, sy) : sy;
    IntRect r;
    r.left = RoundHalfUp(c.left * sx);
    r.top = RoundHalfUp(c.top * sy);
    r.right = std::min(thumbWidth_, r.left + RoundHalfUp(ex * (c.right - c.left)));
    r.bottom = std::min(thumbHeight_, r.top + RoundHalfUp(ey * (c.bottom - c.top)));
    return r;
}

namespace {

// Start even, end odd (an even extent), inside [0, last].
void AlignSpan(int& start, int& end, int last) {
    // Both ends belong to the span. With last at 99, 5 to 10 becomes 4 to 9 and keeps its six
    // pixels, while 4 to 10 grows to 4 to 11.
    const bool lowered = start % 2 != 0;
    if (lowered) --start;
    if (end % 2 == 0) {
        if (lowered || end + 1 > last)
            --end;
        else
            ++end;
    }
    // Rounding outward would leave the image: inward instead.
    while (end > last && end - 2 > start) end -= 2;
    if (end < start) end = start + 1;
}

} // namespace

// The way back from CropInThumbnail; no crop, or no thumbnail placed, means the whole image. With
// the sizes above one thumbnail pixel is 20 image pixels, so 20, 10, 100, 70 gives 400, 200, 2000,
// 1400, and aligning makes the ends 2001 and 1401.
IntRect SlideGeometry::CropFromThumbnail(const IntRect& t, int imageWidth, int imageHeight, bool common) const {
    if (t.IsAllZero() || thumbWidth_ <= 0 || thumbHeight_ <= 0) return {0, 0, imageWidth - 1, imageHeight - 1};
    const double sx = double(imageWidth - 1) / thumbWidth_, sy = double(imageHeight - 1) / thumbHeight_;
    const double ex = common ? std::max(sx, sy) : sx, ey = common ? std::max(sx, sy) : sy;
    IntRect c;
    c.left = std::clamp(RoundHalfUp(t.left * sx), 0, imageWidth - 1);
    c.top = std::clamp(RoundHalfUp(t.top * sy), 0, imageHeight - 1);
    c.right = std::min(imageWidth - 1, c.left + RoundHalfUp(ex * (t.right - t.left)));
    c.bottom = std::min(imageHeight - 1, c.top + RoundHalfUp(ey * (t.bottom - t.top)));
    AlignSpan(c.left, c.right, imageWidth - 1);
    AlignSpan(c.top, c.bottom, imageHeight - 1);
    return c;
}

IntPoint SlideGeometry::ThumbnailToImagePoint(IntPoint p, int imageWidth, int imageHeight, double* scale) const {
    // Dividing by the side less one maps the last thumbnail pixel to the last image pixel. A
    // thumbnail one pixel wide gets the ratio 0 instead of a division by zero.
    const double rx = thumbWidth_ > 1 ? double(imageWidth - 1) / (thumbWidth_ - 1) : 0.0;
    const double ry = thumbHeight_ > 1 ? double(imageHeight - 1) / (thumbHeight_ - 1) : 0.0;
    if (scale) *scale = (rx + ry) / 2;
    // The point is in slide coordinates and is not clamped, so one outside the thumbnail lands
    // outside the image.
    return {RoundHalfUp((p.x - imageRect_.left) * rx), RoundHalfUp((p.y - imageRect_.top) * ry)};
}

int SlideGeometry::MarkX(Mark mark, int zoom) {
    static constexpr int kFull[] = {3, 21, 39, 57, 75, 93, 119, 137, 155};
    // The mark's value is the index, so both tables must keep the order of the enum. At this zoom
    // the first five entries are 0, the same answer as for a mark out of range.
    static constexpr int kHalf[] = {0, 0, 0, 0, 0, 3, 29, 47, 65};
    if (mark < kBalanceMark || mark > kSoundsMark) return 0;
    return zoom == SheetLayout::kZoom50 ? kHalf[mark] : kFull[mark];
}

std::string SlideGeometry::ExposureText(double compensation) {
    char text[32];
    // A compensation other than zero carries its sign, as in +1.0 or -0.3; zero is a bare 0.0.
    std::snprintf(text, sizeof text, compensation != 0.0 ? "%+3.1f" : "%3.1f", compensation);
    // snprintf follows the process's numeric locale, which the program
    // keeps at "C": the user's separator comes in here.
    return ToLocaleDecimalPoint(text);
}

int SlideGeometry::NameLimit(int zoom) {
    return zoom == SheetLayout::kZoom50 ? 9 : zoom == SheetLayout::kZoom200 ? 33 : 15;
}

// Cuts the middle out and keeps both ends of the stem. With a limit of 15,
// holiday_picture_0123.jpg has room for 11 beside its extension and becomes holid~_0123.jpg. At
// kZoom50 the limit of 9 gives ho~23.jpg, and then the extension goes too, leaving ho~23.
std::string SlideGeometry::ShownName(const std::string& name, int zoom) {
    const int limit = NameLimit(zoom);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string shown = name;
    bool extensionKept = true;
    if (int(name.size()) > limit) {
        const int room = limit - int(extension.size());
        if (room < 1) {
            // An extension that leaves no room for "~": the name's start.
            shown = name.substr(0, size_t(limit - 1)) + "~";
            extensionKept = false;
        } else {
            const int head = room / 2;
            const int tail = room - head - 1;
            const std::string stem = name.substr(0, name.size() - extension.size());
            shown = stem.substr(0, size_t(head)) + "~" + stem.substr(stem.size() - size_t(tail)) + extension;
        }
    }
    if (zoom == SheetLayout::kZoom50 && extensionKept && !extension.empty())
        shown.erase(shown.size() - extension.size());
    return shown;
}

// Unlike ShownName, this keeps just the start of the stem: holiday_picture_0123.jpg becomes
// holiday_pi~.jpg at a limit of 15. At kZoom50 the extension is dropped before measuring, so all
// 13 places go to the stem.
std::string SlideGeometry::PrintedName(const std::string& name, int zoom) {
    const int limit = zoom == SheetLayout::kZoom50 ? 13 : zoom == SheetLayout::kZoom200 ? 32 : 15;
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string stem = name.substr(0, name.size() - extension.size());
    const bool withExtension = zoom != SheetLayout::kZoom50;
    std::string shown = withExtension ? name : stem;
    if (int(shown.size()) <= limit) return shown;
    const std::string tail = "~" + (withExtension ? extension : std::string());
    // An extension too long for the room: the name's start alone.
    if (int(tail.size()) >= limit) return name.substr(0, size_t(limit - 1)) + "~";
    return stem.substr(0, size_t(limit) - tail.size()) + tail;
}

double SlideGeometry::TextPoints(int zoom) {
    return zoom == SheetLayout::kZoom50 ? 7.2 : zoom == SheetLayout::kZoom200 ? 12.0 : 9.0;
}

// Measured up from the bottom edge, so the number stays in the lower left corner whatever the
// slide's height.
IntPoint SlideGeometry::NumberPosition(int zoom) const {
    if (zoom == SheetLayout::kZoom50) return {2, slideHeight_ - 13};
    if (zoom == SheetLayout::kZoom200) return {4, slideHeight_ - 20};
    return {3, slideHeight_ - 17};
}

IntPoint SlideGeometry::FileTypeMarkPosition(int zoom) const {
    if (zoom == SheetLayout::kZoom50) return {slideWidth_ - 16, slideHeight_ - 19};
    return {slideWidth_ - 19, slideHeight_ - 20};
}

// Centred, then moved a little right: a text 80 wide on a slide 200 wide starts at 62, or at 66 at
// kZoom200.
int SlideGeometry::NameX(int zoom, int textWidth) const {
    return (slideWidth_ - textWidth) / 2 + (zoom == SheetLayout::kZoom200 ? 6 : 2);
}

int SlideGeometry::NameBottom(int zoom) const { return slideHeight_ - (zoom == SheetLayout::kZoom50 ? 1 : 2); }
