/*
 * Works out printed cells in hundredths of an inch, turns them into device pixels to count the
 * cells of a page, and splits the slides over pages. CellsPerPage builds on CellSide; rows times
 * columns is the perPage that PageCount and PageSlides expect.
 */
#include "SheetPrintLayout.h"

#include <algorithm>
#include <cstdint>

namespace {

// The slide's own scale: a 50 %, 100 % or 200 % slide.
double ViewScale(int smallerSide) { return smallerSide < 100 ? 0.5 : smallerSide < 200 ? 1.0 : 2.0; }

double PrintScale(int printSize, double viewScale) {
    switch (printSize) {
    case SheetPrintLayout::kSmall: return 0.5;
    case SheetPrintLayout::kMedium: return 1.0;
    case SheetPrintLayout::kLarge: return 2.0;
    default: return viewScale;
    }
}

// Gaps between printed cells, in hundredths of an inch.
constexpr int kGapX = 21;
constexpr int kGapY = 48;

} // namespace

int SheetPrintLayout::CellSide(int slideWidth, int slideHeight, int printSize) {
    const double v = ViewScale(std::min(slideWidth, slideHeight));
    // Dividing by the view's scale cancels the zoom: slides 89 and 178 wide both print 178 wide at
    // kMedium. The margin then leaves 162.
    const double r = PrintScale(printSize, v) / v;
    const int w = int(slideWidth * r);
    const int m = int(std::min(slideWidth * r, slideHeight * r));
    const int margin = m < 100 ? 12 : m < 200 ? 16 : m < 400 ? 20 : 24;
    return w - margin;
}

void SheetPrintLayout::CellsPerPage(int slideWidth, int slideHeight, int printSize, int pageWidth, int pageHeight,
                                    int dpiX, int dpiY, int& rows, int& columns) {
    const int c = CellSide(slideWidth, slideHeight, printSize);
    const int cx = c * dpiX / 100, cy = c * dpiY / 100;
    const int mx = kGapX * dpiX / 100, my = kGapY * dpiY / 100;
    // A resolution of 0 makes the divisor 0, hence the test; the count is then raised to 1 below.
    columns = mx + cx > 0 ? (pageWidth + my / 3) / (mx + cx) : 0;
    rows = my + cy > 0 ? (pageHeight - 2 * my / 3) / (my + cy) : 0;
    columns = std::max(1, columns);
    rows = std::max(1, rows);
}

int SheetPrintLayout::PageCount(int count, int perPage) {
    if (perPage <= 0 || count <= 0) return 1;
    return (count + perPage - 1) / perPage;
}

void SheetPrintLayout::PageSlides(int page, int perPage, int count, int& first, int& last) {
    perPage = std::max(1, perPage);
    // 25 slides at 12 a page: page 3 gets first 24 and last 24. Without slides page 1 gets 0 and
    // -1, so a loop from first to last prints nothing.
    first = (page - 1) * perPage;
    last = std::min(page * perPage, count) - 1;
}

std::string SheetPrintLayout::FooterDate(const std::tm& when) {
    // std::tm counts months from 0 and years from 1900. Five past nine comes out as 9:5.
    return std::to_string(when.tm_mon + 1) + "/" + std::to_string(when.tm_mday) + "/" +
           std::to_string(when.tm_year + 1900) + "  " + std::to_string(when.tm_hour) + ":" +
           std::to_string(when.tm_min);
}

bool SheetPrintLayout::PrintsWholeImage(int printedWidth, int printedHeight, int pictureWidth, int pictureHeight) {
    // More than 1.25 times, in whole numbers.
    return int64_t(printedWidth) * 4 > int64_t(pictureWidth) * 5 ||
           int64_t(printedHeight) * 4 > int64_t(pictureHeight) * 5;
}
