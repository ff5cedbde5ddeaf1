#include "WheelScroll.h"

#include <algorithm>

int WheelScroll(int rotation, int delta, int linesPerNotch, int lineStep, int pageStep) {
    if (delta <= 0 || rotation == 0) return 0;
    const long long page = std::max(1, pageStep);
    long long pixels = (long long)rotation * std::max(1, linesPerNotch) * std::max(1, lineStep) / delta;
    pixels = std::clamp(pixels, -page, page);
    // A turn smaller than a notch (a smooth wheel) still moves.
    if (pixels == 0) pixels = rotation > 0 ? 1 : -1;
    return static_cast<int>(pixels);
}
