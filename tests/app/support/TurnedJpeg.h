#pragma once
// A portrait camera JPEG for the window tests, and the colour of a printed or
// copied picture's quarter. The stored picture lies on its side; its Exif
// Orientation (6 or 8) turns it upright, and its four quarters tell which
// way it was turned. Made with libjpeg's own cjpeg.
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace gui {

// A portrait camera JPEG: stored on its side, 160 x 120, as four flat
// quarters of distinct colours, with an Exif block that holds only the
// Orientation that turns it upright.
enum Quarter { kRed, kGreen, kBlue, kYellow, kOther };
constexpr unsigned char kQuarterColours[4][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {230, 220, 30}};

inline bool WriteTurnedJpeg(const std::filesystem::path& path, int orientation) {
    const std::filesystem::path ppm = path.string() + ".ppm", plain = path.string() + ".plain.jpg";
    {
        std::FILE* out = std::fopen(ppm.c_str(), "wb");
        if (!out) return false;
        std::fprintf(out, "P6\n160 120\n255\n");
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) std::fwrite(kQuarterColours[(y < 60 ? 0 : 2) + (x < 80 ? 0 : 1)], 1, 3, out);
        std::fclose(out);
    }
    if (std::system(("cjpeg -quality 95 -outfile '" + plain.string() + "' '" + ppm.string() + "'").c_str()) != 0)
        return false;
    std::FILE* in = std::fopen(plain.c_str(), "rb");
    if (!in) return false;
    std::vector<unsigned char> jpeg;
    for (int c; (c = std::fgetc(in)) != EOF;) jpeg.push_back(static_cast<unsigned char>(c));
    std::fclose(in);
    std::filesystem::remove(ppm);
    std::filesystem::remove(plain);
    if (jpeg.size() < 4) return false;
    // SOI, then APP1 "Exif" with a big-endian TIFF header and one IFD entry
    // (Orientation, SHORT, 1), then the rest of the plain file.
    const unsigned char app1[] = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x',  'i',  'f', 0, 0, 'M', 'M', 0, 42, 0,
        0,    0,    8,    0,    1,   0x01, 0x12, 0,   3, 0, 0,   0,   1, 0,  static_cast<unsigned char>(orientation),
        0,    0,    0,    0,    0,   0};
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(jpeg.data(), 1, 2, out);
    std::fwrite(app1, 1, sizeof app1, out);
    std::fwrite(jpeg.data() + 2, 1, jpeg.size() - 2, out);
    return std::fclose(out) == 0;
}

inline Quarter QuarterAt(const wxImage& page, int x, int y) {
    const int r = page.GetRed(x, y), g = page.GetGreen(x, y), b = page.GetBlue(x, y);
    if (r > 150 && g < 100 && b < 100) return kRed;
    if (g > 150 && r < 100 && b < 100) return kGreen;
    if (b > 150 && r < 100 && g < 100) return kBlue;
    if (r > 150 && g > 150 && b < 100) return kYellow;
    return kOther;
}

} // namespace gui
