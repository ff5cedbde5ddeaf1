#pragma once
// How a contact sheet goes on paper: the printed cell of a slide for the
// sheet's zoom and the chosen print size, how many cells a page holds, the
// pages and the slides of each, and the date of the page footer.
#include <ctime>
#include <string>

class SheetPrintLayout {
public:
    // The "Contact Sheet Printing Size" choices.
    enum PrintSize : int { kSameAsView = 0, kSmall = 1, kMedium = 2, kLarge = 3 };

    // The printed cell's side in hundredths of an inch for a slide of that
    // size printed at printSize.
    static int CellSide(int slideWidth, int slideHeight, int printSize);
    // Rows and columns of cells on a page of that size in device pixels
    // with that resolution; at least one of each, so that every slide gets
    // printed even on a page too small for its cell.
    static void CellsPerPage(int slideWidth, int slideHeight, int printSize, int pageWidth, int pageHeight, int dpiX,
                             int dpiY, int& rows, int& columns);
    // Pages needed for count slides (at least one page).
    static int PageCount(int count, int perPage);
    // The slides of page (1-based): first and last index, last < first when
    // the page holds none.
    static void PageSlides(int page, int perPage, int count, int& first, int& last);
    // Whether a picture of that many pixels printed at that size is
    // rendered again from the whole image: stretched more than a quarter
    // beyond its pixels, a thumbnail prints soft.
    static bool PrintsWholeImage(int printedWidth, int printedHeight, int pictureWidth, int pictureHeight);
    // The footer's date and time: month/day/year, two blanks, hour:minute,
    // all without leading zeros.
    static std::string FooterDate(const std::tm& when);
};
