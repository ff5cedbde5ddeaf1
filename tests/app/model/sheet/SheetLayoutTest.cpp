// The contact sheet's geometry headless: the grid of slides for a window,
// what a scroll position shows, a slide's thumbnail on its mount, the marks
// and texts of its strip, crop conversions, and the printed pages.
#include "CommaLocale.h"
#include "SheetLayout.h"
#include "SheetPrintLayout.h"
#include "SlideGeometry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

// Checks the pixel and page arithmetic of a contact sheet without opening a window, comparing
// results with fixed numbers. Layout has to succeed before rectangles, ranges and scroll positions
// are asked for, because those answers come from the grid it leaves in the object. In the same way
// Place fixes the thumbnail rectangle that the hit test and the crop conversions then use. The
// texts and the print functions are static and work from their arguments, the exposure text also
// from the locale. Many numbers depend on one another: a 178 x 210 slide gives both the 188 x 220
// cell and the 162 pixel picture side.
TEST(SheetLayout, AWindowOf640PixelsAt100PercentHoldsThreeColumns) {
    SheetLayout layout;
    ASSERT_TRUE(layout.Layout(10, 640, 500));
    // A cell is the slide plus a gap of 10 pixels on its left and top: 178 + 10 and 210 + 10.
    // Three such cells fit into 640, and ten slides then need four rows.
    EXPECT_EQ(layout.CellWidth(), 188);
    EXPECT_EQ(layout.CellHeight(), 220);
    EXPECT_EQ(layout.Columns(), 3);
    EXPECT_EQ(layout.Rows(), 4);
    EXPECT_EQ(layout.SheetWidth(), 564);
    // The last row ends at 3 * 220 + 10 + 210 = 880, and a closing gap of 10 makes 890. The width
    // has no closing gap: 3 * 188 = 564.
    EXPECT_EQ(layout.SheetHeight(), 890);
    EXPECT_EQ(layout.LineStep(), 220);
    // A page step moves by whole rows: 500 / 220 gives 2, so 2 * 220.
    EXPECT_EQ(layout.PageStep(), 440);
    // Slide 4 lies in row 1, column 1.
    EXPECT_EQ(layout.SlideRects()[4], (IntRect{198, 230, 376, 440}));
    EXPECT_EQ(layout.SlideAt({200, 240}), 4);
    // Between two slides, and past the last slide of the last row.
    EXPECT_EQ(layout.SlideAt({190, 240}), -1);
    // The point lies in row 3, column 2, where slide 11 would be. The sheet ends at slide 9, so a
    // place in the grid is not enough for a hit.
    EXPECT_EQ(layout.SlideAt({400, 700}), -1);
}

TEST(SheetLayout, NarrowWindowsEmptySheetsAndTheColumnCheckOfAResize) {
    SheetLayout layout;
    // 100 pixels are narrower than one cell of 188, yet the column count never drops below one,
    // which the division by columns for the rows depends on.
    ASSERT_TRUE(layout.Layout(3, 100, 300));
    EXPECT_EQ(layout.Columns(), 1);
    EXPECT_EQ(layout.Rows(), 3);
    // An empty folder lays nothing out: the previous layout stays.
    EXPECT_FALSE(layout.Layout(0, 2000, 300));
    EXPECT_EQ(layout.Columns(), 1);
    EXPECT_EQ(layout.SlideCount(), 3);
    // 187 pixels hold no whole cell and so still count as one column, as now; 376 is exactly two
    // cells and would change the grid.
    EXPECT_FALSE(layout.ColumnsDifferFor(187));
    EXPECT_TRUE(layout.ColumnsDifferFor(376));
    EXPECT_FALSE(SheetLayout().ColumnsDifferFor(1000)); // never laid out
}

// The picture area is a square of 89, 178 or 356 pixels by zoom. The strip adds 32 pixels of
// height at each of the three zooms, for example 89 + 32 = 121, and nothing when hidden.
TEST(SheetLayout, SlideSizesByZoomAndStrip) {
    struct Case {
        int zoom;
        bool hidden;
        int width, height;
    } cases[] = {{SheetLayout::kZoom50, true, 89, 89},     {SheetLayout::kZoom50, false, 89, 121},
                 {SheetLayout::kZoom100, false, 178, 210}, {SheetLayout::kZoom100, true, 178, 178},
                 {SheetLayout::kZoom200, false, 356, 388}, {SheetLayout::kZoom200, true, 356, 356}};
    for (const Case& c : cases) {
        SheetLayout layout(c.zoom, c.hidden);
        EXPECT_EQ(layout.SlideWidth(), c.width) << c.zoom << c.hidden;
        EXPECT_EQ(layout.SlideHeight(), c.height) << c.zoom << c.hidden;
    }
    SheetLayout layout(SheetLayout::kZoom50, false);
    // SetZoom reports whether the zoom changed, so setting the present one again returns false.
    EXPECT_FALSE(layout.SetZoom(SheetLayout::kZoom50));
    EXPECT_TRUE(layout.SetZoom(SheetLayout::kZoom200));
    EXPECT_EQ(SheetLayout::ZoomPercent(layout.GetZoom()), 200);
}

TEST(SheetLayout, VisibleRangesAndTheScrollThatShowsASlide) {
    SheetLayout layout;
    ASSERT_TRUE(layout.Layout(20, 640, 500)); // 3 columns, cells 220 high
    int first = 0, last = 0;
    // Row r covers the heights from 220 * r + 10 to 220 * r + 220. Row 2 starts at 450, inside the
    // 500 pixel view, so a partly shown row counts and the range ends at slide 8.
    layout.VisibleRange(0, 500, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 8);
    layout.VisibleRange(300, 500, first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 11);
    // Row 6 ends at 1540 and is still partly in view. It holds two slides, so the range stops at
    // the last slide, 19, and not at the row's end, 20.
    layout.VisibleRange(1500, 500, first, last);
    EXPECT_EQ(first, 18);
    EXPECT_EQ(last, 19);
    // The view covers 300 to 800. Row 2, from 450 to 660, is the one row wholly inside, as row 3
    // ends at 880.
    layout.FullyVisibleRange(300, 500, first, last);
    EXPECT_EQ(first, 6); // row 1 starts above 300
    EXPECT_EQ(last, 8);
    layout.FullyVisibleRange(0, 500, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5);
    // -1 means that no scrolling is needed: slide 4 ends at 440 and is already wholly in view.
    EXPECT_EQ(layout.ScrollToShow(4, 0, 500), -1);
    EXPECT_EQ(layout.ScrollToShow(13, 0, 500), 4 * 220);
    // Tall sheets: positions past 16 bits are plain numbers.
    ASSERT_TRUE(layout.Layout(3000, 640, 500));
    // The answer is the top of the slide's row, 219780, even though the sheet of 220010 pixels
    // ends before a full view of 500 from there.
    EXPECT_EQ(layout.ScrollToShow(2999, 0, 500), 999 * 220);
    layout.VisibleRange(999 * 220, 500, first, last);
    EXPECT_EQ(first, 2997);
    EXPECT_EQ(last, 2999);
}

TEST(SlideGeometry, AThumbnailThatFitsIsShownOneToOneElseScaledDown) {
    SlideGeometry slide;
    EXPECT_EQ(SlideGeometry::Margin(178, 210), 16);
    // The thumbnail is centred on the whole slide: (178 - 160) / 2 = 9 and (210 - 120) / 2 = 45.
    slide.Place(178, 210, 160, 120);
    EXPECT_EQ(slide.ImageRect(), (IntRect{9, 45, 169, 165}));
    // The longer side shrinks to 178 - 16 = 162 and the other keeps the proportion, cut to whole
    // pixels: 162 * 240 / 320 = 121.5 becomes 121.
    slide.Place(178, 210, 320, 240);
    EXPECT_EQ(slide.ThumbnailWidth(), 162);
    EXPECT_EQ(slide.ThumbnailHeight(), 121);
    slide.Place(178, 210, 240, 320); // upright
    EXPECT_EQ(slide.ThumbnailWidth(), 121);
    EXPECT_EQ(slide.ThumbnailHeight(), 162);
    EXPECT_TRUE(slide.OnThumbnail({slide.ImageRect().left, slide.ImageRect().top}));
    // The right edge is exclusive: a rectangle from 9 to 169 holds 160 columns, and column 169 is
    // already outside.
    EXPECT_FALSE(slide.OnThumbnail({slide.ImageRect().right, slide.ImageRect().top}));
}

TEST(SlideGeometry, ASmallEmbeddedThumbnailIsShownAtItsDisplaySize) {
    // A 40 x 30 thumbnail of scale 4 at 100 %, 50 % and 200 %, and turned.
    EXPECT_EQ(SlideGeometry::DisplaySize(40, 30, 4.0, SheetLayout::kZoom100, 0, 0), (IntPoint{160, 120}));
    EXPECT_EQ(SlideGeometry::DisplaySize(40, 30, 4.0, SheetLayout::kZoom50, 40, 30), (IntPoint{80, 60}));
    EXPECT_EQ(SlideGeometry::DisplaySize(40, 30, 4.0, SheetLayout::kZoom200, 40, 30), (IntPoint{320, 240}));
    // The last two arguments give the shape wanted: 30 x 40 is upright, so the sides of 160 x 120
    // are swapped. Zeros, as above, leave the thumbnail's own orientation.
    EXPECT_EQ(SlideGeometry::DisplaySize(40, 30, 4.0, SheetLayout::kZoom100, 30, 40), (IntPoint{120, 160}));
    // Fractions are dropped, not rounded: 41 * 1.5 = 61.5 gives 61 and 31 * 1.5 = 46.5 gives 46.
    EXPECT_EQ(SlideGeometry::DisplaySize(41, 31, 1.5, SheetLayout::kZoom100, 0, 0), (IntPoint{61, 46}));
}

TEST(SlideGeometry, MarkPositionsAt50PercentAndElsewhere) {
    using G = SlideGeometry;
    // At 50 % these marks have no place in the narrow strip. Position 0 stands for that, which
    // works because the positions shown start at 3.
    const G::Mark hidden[] = {G::kBalanceMark, G::kLightingMark, G::kLookMark, G::kNoiseMark, G::kSharpeningMark};
    for (G::Mark mark : hidden) EXPECT_EQ(G::MarkX(mark, SheetLayout::kZoom50), 0) << mark;
    EXPECT_EQ(G::MarkX(G::kExposureText, SheetLayout::kZoom50), 3);
    EXPECT_EQ(G::MarkX(G::kTaggedMark, SheetLayout::kZoom50), 29);
    EXPECT_EQ(G::MarkX(G::kLockedMark, SheetLayout::kZoom50), 47);
    EXPECT_EQ(G::MarkX(G::kSoundsMark, SheetLayout::kZoom50), 65);
    EXPECT_EQ(G::MarkX(G::kBalanceMark, SheetLayout::kZoom200), 3);
    EXPECT_EQ(G::MarkX(G::kSoundsMark, SheetLayout::kZoom100), 155);
}

TEST(SlideGeometry, ExposureTexts) {
    // Zero carries no sign, while positive values get an explicit plus; one decimal is kept in
    // each case.
    EXPECT_EQ(SlideGeometry::ExposureText(0.0), "0.0");
    EXPECT_EQ(SlideGeometry::ExposureText(0.5), "+0.5");
    EXPECT_EQ(SlideGeometry::ExposureText(-1.0), "-1.0");
}

// The decimal separator follows the locale, while the plus sign and the unsigned zero stay.
// Machines without such a locale skip the test.
TEST(SlideGeometry, ExposureTextInACommaLocale) {
    const lumora::test::CommaLocale locale;
    if (!locale.Available()) GTEST_SKIP() << "no " << lumora::test::CommaLocale::kName << " locale";
    EXPECT_EQ(SlideGeometry::ExposureText(0.5), "+0,5");
    EXPECT_EQ(SlideGeometry::ExposureText(0.0), "0,0");
}

// At 100 % the limit is 15 characters: ".ZYR" and the tilde take 5, and the other 10 are split
// evenly between the start and end of the stem. At 50 % the extension is dropped first, then the
// stem is cut to 2 + 1 + 2.
TEST(SlideGeometry, NamesAreShortenedAroundATilde) {
    struct Case {
        const char* name;
        int zoom;
        const char* shown;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP.ZYR", SheetLayout::kZoom100, "ABCDE~LMNOP.ZYR"},
        {"SHORT.JPG", SheetLayout::kZoom100, "SHORT.JPG"},
        {"ABCDEFGHIJKLMNOP.ZYR", SheetLayout::kZoom50, "AB~OP"},
        {"SHORT.JPG", SheetLayout::kZoom50, "SHORT"},
        {"ABCDEFGHIJKLMNOP.ZYR", SheetLayout::kZoom200, "ABCDEFGHIJKLMNOP.ZYR"},
        {"NOEXTENSIONATALLHERE", SheetLayout::kZoom100, "NOEXTEN~ALLHERE"},
        // An extension longer than the room: never longer than the limit,
        // never reaching before the name's start.
        {"A.ABCDEFGHIJKLMNOPQRST", SheetLayout::kZoom100, "A.ABCDEFGHIJKL~"},
        {"AB.ABCDEFGHIJKLM", SheetLayout::kZoom100, "~.ABCDEFGHIJKLM"},
    };
    for (const Case& c : cases) {
        const std::string shown = SlideGeometry::ShownName(c.name, c.zoom);
        EXPECT_EQ(shown, c.shown) << c.name << " at zoom " << c.zoom;
        EXPECT_LE(int(shown.size()), SlideGeometry::NameLimit(c.zoom));
    }
}

// On paper the cut comes at the end of the stem, not in its middle: 10 letters, the tilde and
// ".ZYR" make 15. At 50 % a printed name may have 13 characters, against 5 on screen.
TEST(SlideGeometry, PrintedNamesKeepTheirStart) {
    EXPECT_EQ(SlideGeometry::PrintedName("ABCDEFGHIJKLMNOP.ZYR", SheetLayout::kZoom100), "ABCDEFGHIJ~.ZYR");
    EXPECT_EQ(SlideGeometry::PrintedName("ABCDEFGHIJKLMNOP.ZYR", SheetLayout::kZoom50), "ABCDEFGHIJKL~");
    EXPECT_EQ(SlideGeometry::PrintedName("ABCDEFGHIJKLMNOP.ZYR", SheetLayout::kZoom200), "ABCDEFGHIJKLMNOP.ZYR");
    EXPECT_EQ(SlideGeometry::PrintedName("SHORT.JPG", SheetLayout::kZoom50), "SHORT");
    EXPECT_EQ(SlideGeometry::PrintedName("A.ABCDEFGHIJKLMNOPQRST", SheetLayout::kZoom100), "A.ABCDEFGHIJKL~");
}

TEST(SlideGeometry, CropsBetweenThumbnailAndImage) {
    SlideGeometry slide;
    slide.Place(178, 210, 160, 120); // 1:1 thumbnail of a 1601 x 1201 image: ten image pixels a pixel
    // The whole image.
    EXPECT_EQ(slide.CropFromThumbnail({}, 1601, 1201, true), (IntRect{0, 0, 1600, 1200}));
    // An empty crop stands for the whole image. It stays empty towards the thumbnail but is
    // spelled out towards the image, where edges are inclusive: 1601 columns end at 1600.
    EXPECT_EQ(slide.CropInThumbnail({}, 1601, 1201, true), (IntRect{}));
    EXPECT_EQ(slide.CropInThumbnail({100, 200, 899, 599}, 1601, 1201, true), (IntRect{10, 20, 90, 60}));
    // Even start, even size.
    const IntRect crop = slide.CropFromThumbnail({10, 20, 90, 60}, 1601, 1201, true);
    // 90 becomes 900, but with inclusive edges 100 to 900 is an odd 801 columns, so the right edge
    // goes to 901. The bottom goes to 601 likewise.
    EXPECT_EQ(crop, (IntRect{100, 200, 901, 601}));
    double scale = 0;
    // The point is given on the slide, so the thumbnail's corner (9, 45) is taken off first. The
    // scale here runs from first to last pixel, about 1600 / 159, so 80 becomes 805 and not 800.
    EXPECT_EQ(slide.ThumbnailToImagePoint({9 + 80, 45 + 60}, 1601, 1201, &scale), (IntPoint{805, 605}));
    EXPECT_NEAR(scale, 10.07, 0.01);
}

TEST(SlideGeometry, AnOddEdgeIsStoredEvenAndTheRightEdgeStaysInTheImage) {
    SlideGeometry slide;
    slide.Place(178, 210, 100, 100);
    // 101 x 101: one image pixel a thumbnail pixel.
    IntRect c = slide.CropFromThumbnail({11, 13, 50, 50}, 101, 101, true);
    EXPECT_EQ(c, (IntRect{10, 12, 49, 49})); // left lowered, so the right too
    EXPECT_EQ((c.right - c.left + 1) % 2, 0);
    c = slide.CropFromThumbnail({10, 10, 40, 40}, 101, 101, true);
    EXPECT_EQ(c, (IntRect{10, 10, 41, 41})); // an even right is raised
    // An odd-sized image: its last column is even; raising the right
    // would leave the image, so it goes inward.
    c = slide.CropFromThumbnail({10, 10, 100, 100}, 101, 101, true);
    EXPECT_EQ(c, (IntRect{10, 10, 99, 99}));
    EXPECT_LE(c.right, 100);
}

TEST(SheetPrintLayout, PagesAndTheirSlides) {
    EXPECT_EQ(SheetPrintLayout::PageCount(25, 9), 3);
    EXPECT_EQ(SheetPrintLayout::PageCount(18, 9), 2);
    // An empty sheet still counts as one page; otherwise the division rounds up.
    EXPECT_EQ(SheetPrintLayout::PageCount(0, 9), 1);
    int first = 0, last = 0;
    // Pages count from 1 and slides from 0: page 3 starts at (3 - 1) * 9 = 18 and is cut off at
    // the last slide, 24.
    SheetPrintLayout::PageSlides(3, 9, 25, first, last);
    EXPECT_EQ(first, 18);
    EXPECT_EQ(last, 24);
    SheetPrintLayout::PageSlides(1, 9, 25, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 8);
}

// The limit is strict and either side alone can pass it: 160 * 1.25 = 200 and 120 * 1.25 = 150
// still use the thumbnail, one more on either side does not.
TEST(SheetPrintLayout, APictureStretchedMoreThanAQuarterIsRenderedFromTheWholeImage) {
    struct Row {
        int printedWidth, printedHeight, pictureWidth, pictureHeight;
        bool whole;
    } rows[] = {
        {160, 120, 160, 120, false},  // as large as the thumbnail
        {200, 150, 160, 120, false},  // exactly 1.25 times
        {201, 150, 160, 120, true},   // wider
        {200, 151, 160, 120, true},   // higher
        {1600, 1200, 160, 120, true}, // on a fine printer
        {80, 60, 160, 120, false},    // smaller
    };
    for (const Row& r : rows)
        EXPECT_EQ(SheetPrintLayout::PrintsWholeImage(r.printedWidth, r.printedHeight, r.pictureWidth, r.pictureHeight),
                  r.whole)
            << r.printedWidth << "x" << r.printedHeight << " of " << r.pictureWidth << "x" << r.pictureHeight;
}

TEST(SheetPrintLayout, CellsAndTheFooterDate) {
    // 100 % slides printed as on screen: a cell of 1.62 inch.
    EXPECT_EQ(SheetPrintLayout::CellSide(178, 210, SheetPrintLayout::kSameAsView), 162);
    EXPECT_EQ(SheetPrintLayout::CellSide(178, 210, SheetPrintLayout::kSmall), 77);
    EXPECT_EQ(SheetPrintLayout::CellSide(89, 121, SheetPrintLayout::kLarge), 336);
    // A letter page at 100 dpi.
    int rows = 0, columns = 0;
    SheetPrintLayout::CellsPerPage(178, 210, 0, 850, 1100, 100, 100, rows, columns);
    // Written as the formula to show its parts: 866 / 183 gives 4 columns, and below 1068 / 210
    // gives 5 rows. At 100 dpi the cell of 162 is also 162 dots.
    EXPECT_EQ(columns, (850 + 16) / (21 + 162));
    EXPECT_EQ(rows, (1100 - 32) / (48 + 162));
    // A page too small for a cell still prints one slide a page.
    SheetPrintLayout::CellsPerPage(178, 210, 0, 50, 50, 100, 100, rows, columns);
    // Both divisions give 0 here, and each count is raised to 1.
    EXPECT_EQ(rows * columns, 1);
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so month 2 is March and prints as 3.
    when.tm_year = 2004 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    // The month comes first, two spaces precede the time, and no number is padded, so five past
    // nine reads 9:5.
    EXPECT_EQ(SheetPrintLayout::FooterDate(when), "3/7/2004  9:5");
}

} // namespace
