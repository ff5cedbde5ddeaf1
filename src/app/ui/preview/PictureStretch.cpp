/*
 * Draws only the visible part of a stretched picture. The first overload hands a fully visible
 * picture to its own Draw and passes the rest on as raw pixels; the second maps the visible
 * rectangle back to source pixels, scales just those and draws the result where they belong.
 */
#include "PictureStretch.h"

#include "BlockOMemoryLock.h"
#include "PictureReduction.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

#include <algorithm>

void DrawVisiblePart(const CPictureView& picture, wxDC& dc, const wxRect& destination, const wxRect& visible) {
    const wxRect shown = destination.Intersect(visible);
    // The lock is taken before the bits are tested and lasts until the function returns, so it
    // also covers the raw pixel pointer passed on below.
    NimbalCore::BlockOMemoryLock pin(const_cast<CPictureView*>(&picture));
    if (shown.IsEmpty() || !picture.HasBits()) return;
    if (shown == destination) {
        picture.Draw(dc, &destination);
        return;
    }
    PictureReduction::Source whole;
    whole.channels = picture.GetChannels();
    whole.rowBytes = picture.GetRowBytes();
    whole.pixels = static_cast<const uint8_t*>(picture.GetPixels());
    const wxSize size = picture.GetDimensions();
    whole.width = size.x;
    whole.height = size.y;
    DrawVisiblePart(whole, dc, destination, visible);
}

void DrawVisiblePart(const PictureReduction::Source& whole, wxDC& dc, const wxRect& destination,
                     const wxRect& visible) {
    const wxRect shown = destination.Intersect(visible);
    if (shown.IsEmpty() || !whole.pixels || whole.width <= 0 || whole.height <= 0) return;
    const wxSize size(whole.width, whole.height);
    // The product is formed in 64 bits: 60000 * 40000 is 2,400,000,000, too much for a 32-bit int.
    auto sourceAt = [](int offset, int length, int sourceLength) {
        return static_cast<int>(int64_t(offset) * sourceLength / length);
    };
    const int x0 = sourceAt(shown.x - destination.x, destination.width, size.x);
    const int y0 = sourceAt(shown.y - destination.y, destination.height, size.y);
    // GetRight is the last pixel inside, so adding 1 gives an exclusive end. With a source 100
    // wide stretched to 1000 and pixels 255 to 494 visible, x0 is 25 and x1 is 49 + 1 = 50. Mapped
    // back, they land at 250 to 500, slightly more than is visible, because whole source pixels
    // are drawn.
    const int x1 = std::min(size.x, sourceAt(shown.GetRight() - destination.x, destination.width, size.x) + 1);
    const int y1 = std::min(size.y, sourceAt(shown.GetBottom() - destination.y, destination.height, size.y) + 1);
    if (x1 <= x0 || y1 <= y0) return;
    // Where that part of the picture lands.
    auto destinationAt = [](int source, int sourceLength, int length) {
        return static_cast<int>(int64_t(source) * length / sourceLength);
    };
    const int dx0 = destinationAt(x0, size.x, destination.width), dx1 = destinationAt(x1, size.x, destination.width);
    const int dy0 = destinationAt(y0, size.y, destination.height), dy1 = destinationAt(y1, size.y, destination.height);
    if (dx1 <= dx0 || dy1 <= dy0) return;
    PictureReduction::Source source = whole;
    // Only the start moves; rowBytes stays that of the whole picture, so each step down still
    // lands on the next full row.
    source.pixels = whole.pixels + int64_t(y0) * whole.rowBytes + int64_t(x0) * whole.channels;
    source.width = x1 - x0;
    source.height = y1 - y0;
    wxImage image(dx1 - dx0, dy1 - dy0, false);
    if (!PictureReduction::Reduce(source, image.GetData(), image.GetWidth(), image.GetHeight())) return;
    dc.DrawBitmap(wxBitmap(image), destination.x + dx0, destination.y + dy0);
}

wxColour PictureBackground() { return wxColour(152, 152, 152); }
