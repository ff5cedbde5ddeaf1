#pragma once
// The pixels of a screenshot the journey took, read in the test's own
// process. A journey looks at boxes, rows and single pixels of its
// screenshots a hundred times; convert read the whole picture each time and
// printed a box as a line of text a pixel, which took seconds for a box of
// the sheet's width on two busy cores.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ShotPixels {
public:
    // Reads a PNG file as 8-bit RGB; an empty picture when it cannot.
    explicit ShotPixels(const std::filesystem::path& png);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // A box clipped to the picture, as convert's -crop clips it: its
    // pixels as r, g, b, row after row, and its size.
    struct Box {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
    };
    Box Crop(int x, int y, int w, int h) const;
    // How many pixels of the box are of the colour ("#RRGGBB", any case).
    int Count(const std::string& colour, int x, int y, int w, int h) const;
    // The box's pixels row after row as grey levels: the level of a pure
    // grey, -1 for a coloured pixel.
    std::vector<int> Greys(int x, int y, int w, int h) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;
};
