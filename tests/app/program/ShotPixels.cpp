/*
 * Decodes a PNG once into packed RGB bytes and answers pixel questions from that memory. Count and
 * Greys both go through Crop, so its clipping decides which pixels they see. A failed read leaves
 * the size at zero, and every later box comes out empty.
 */
#include "ShotPixels.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

ShotPixels::ShotPixels(const std::filesystem::path& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.string().c_str())) return;
    // Set before the buffer is sized, since PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return;
    }
    width_ = int(image.width);
    height_ = int(image.height);
    rgb_ = std::move(rgb);
}

ShotPixels::Box ShotPixels::Crop(int x, int y, int w, int h) const {
    Box box;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Summed as long long so a huge w cannot overflow int. In a picture 100 wide, x = -5 and w =
    // 20 keep columns 0 to 14.
    const int x1 = std::min<long long>((long long)x + w, width_), y1 = std::min<long long>((long long)y + h, height_);
    if (x1 <= x0 || y1 <= y0) return box;
    box.width = x1 - x0;
    box.height = y1 - y0;
    box.rgb.reserve(size_t(box.width) * size_t(box.height) * 3);
    for (int row = y0; row < y1; ++row) {
        const auto from = rgb_.begin() + (ptrdiff_t(row) * width_ + x0) * 3;
        box.rgb.insert(box.rgb.end(), from, from + ptrdiff_t(box.width) * 3);
    }
    return box;
}

int ShotPixels::Count(const std::string& colour, int x, int y, int w, int h) const {
    unsigned r = 0, g = 0, b = 0;
    // Without the length check "#12345" would scan as 12, 34 and 5.
    if (colour.size() != 7 || std::sscanf(colour.c_str(), "#%2x%2x%2x", &r, &g, &b) != 3) return 0;
    const Box box = Crop(x, y, w, h);
    int n = 0;
    for (size_t i = 0; i + 2 < box.rgb.size(); i += 3)
        if (box.rgb[i] == r && box.rgb[i + 1] == g && box.rgb[i + 2] == b) ++n;
    return n;
}

std::vector<int> ShotPixels::Greys(int x, int y, int w, int h) const {
    // Clipped pixels get no entry, so rows are as long as the clipped box, not w.
    const Box box = Crop(x, y, w, h);
    std::vector<int> greys;
    greys.reserve(box.rgb.size() / 3);
    for (size_t i = 0; i + 2 < box.rgb.size(); i += 3)
        greys.push_back(box.rgb[i] == box.rgb[i + 1] && box.rgb[i + 1] == box.rgb[i + 2] ? box.rgb[i] : -1);
    return greys;
}
