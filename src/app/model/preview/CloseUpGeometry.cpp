/*
 * Converts between the close-up window's screen pixels and image pixels with the zoom given in
 * percent, and works out the zoom list and the bar's size. The functions keep no state: each
 * result depends on the arguments, or for the zoom list on the shared step table.
 */
#include "CloseUpGeometry.h"

#include "ZoomSteps.h"

#include <algorithm>

std::vector<int> CloseUpGeometry::ZoomEntries() {
    const auto& steps = NimbalCore::GetZoomStepTable();
    std::vector<int> entries;
    if (steps.empty()) return entries;
    float step = steps.front();
    for (;;) {
        entries.push_back(static_cast<int>(step));
        const float next = NimbalCore::NextSmallerZoomStep(steps, step);
        // The walk ends when the step no longer changes, which is how the smallest one shows
        // itself.
        if (next == step) break;
        step = next;
    }
    return entries;
}

int CloseUpGeometry::DefaultEntry() {
    const std::vector<int> entries = ZoomEntries();
    const auto it = std::find(entries.begin(), entries.end(), 100);
    // Without a 100 entry the first one, the largest zoom, is chosen.
    return it == entries.end() ? 0 : static_cast<int>(it - entries.begin());
}

NimbalCore::NbRect CloseUpGeometry::ViewedRect(int areaWidth, int areaHeight, int zoomPercent) {
    if (zoomPercent <= 0) zoomPercent = 100;
    // An area 201 wide shows 0 to 100 at 200 % and 0 to 400 at 50 %.
    const double scale = 100.0 / zoomPercent;
    return NimbalCore::NbRect(0, 0, static_cast<int32_t>((areaWidth - 1) * scale),
                              static_cast<int32_t>((areaHeight - 1) * scale));
}

NimbalCore::NbPoint CloseUpGeometry::PannedCentre(IntPoint press, IntPoint release, int zoomPercent,
                                                  NimbalCore::NbPoint centre) {
    if (zoomPercent <= 0) return centre;
    auto axis = [zoomPercent](int pressed, int released, int32_t at) {
        // Dragging 50 pixels left at 200 % adds 25 to the centre. The sum is truncated, not the
        // shift alone.
        return static_cast<int32_t>(static_cast<int>((pressed - released) * 100) / double(zoomPercent) + at);
    };
    return NimbalCore::NbPoint{axis(press.x, release.x, centre.x), axis(press.y, release.y, centre.y)};
}

IntRect CloseUpGeometry::DragRect(int imageWidth, int imageHeight, int zoomPercent, NimbalCore::NbPoint viewOrigin,
                                  IntPoint press, IntPoint mouse, int areaWidth, int areaHeight) {
    if (zoomPercent <= 0) zoomPercent = 100;
    // The product is formed in 64 bits, so a large image times the zoom does not overflow before
    // the division.
    const auto scaled = [zoomPercent](int64_t value) { return static_cast<int>(value * zoomPercent / 100); };
    const int width = scaled(imageWidth), height = scaled(imageHeight);
    // The scaled origin shifted by the drag, kept so that the area's far
    // edge stays on the image and the near edge does not pass its start.
    auto axis = [](int origin, int moved, int area, int extent) {
        // With an extent of 200, an area of 100 and an origin of 40, a drag of 30 gives 70 and one
        // of 80 stops at 100. An image smaller than the area makes the limit negative, and the
        // outer max then pins it to 0.
        return std::max(0, std::min(origin + moved, extent - area));
    };
    const int x = axis(scaled(viewOrigin.x), press.x - mouse.x, areaWidth, width);
    const int y = axis(scaled(viewOrigin.y), press.y - mouse.y, areaHeight, height);
    return {-x, -y, width - x, height - y};
}

void CloseUpGeometry::BarSize(int& width, int& height, int requestedWidth, int requestedHeight, int preferredWidth,
                              int preferredHeight) {
    // Width and height come in holding the base size, which stays unless both requested parts are
    // positive.
    if (requestedWidth > 0 && requestedHeight > 0) {
        width = requestedWidth;
        height = requestedHeight;
    }
    if (preferredWidth > 0) width = std::min(width, preferredWidth);
    if (preferredHeight > 0) height = std::min(height, preferredHeight);
    // The minimum comes last so that it wins over a smaller preferred size: 150 preferred still
    // gives 170.
    width = std::max(width, kMinWidth);
    height = std::max(height, kMinHeight);
}
