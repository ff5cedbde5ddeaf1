/*
 * Places slides row by row in a grid of equal cells and answers hit, visibility and scroll
 * questions by arithmetic on that grid. Layout stores the columns and rectangles, while the
 * queries compute the cell size afresh from the current zoom and strip. After a change of either,
 * Layout has to run again before the two agree. Until a first successful Layout the column count
 * is 0, which the queries test before dividing by it.
 */
#include "SheetLayout.h"

#include <algorithm>

SheetLayout::SheetLayout(int zoom, bool stripHidden)
    : zoom_(zoom == kZoom50 || zoom == kZoom200 ? zoom : kZoom100), stripHidden_(stripHidden) {}

bool SheetLayout::SetZoom(int zoom) {
    if (zoom != kZoom50 && zoom != kZoom200) zoom = kZoom100;
    if (zoom == zoom_) return false;
    zoom_ = zoom;
    return true;
}

int SheetLayout::ZoomPercent(int zoom) { return zoom == kZoom50 ? 50 : zoom == kZoom200 ? 200 : 100; }

int SheetLayout::SlideWidthFor(int zoom) { return zoom == kZoom50 ? 89 : zoom == kZoom200 ? 356 : 178; }

bool SheetLayout::Layout(int count, int windowWidth, int windowHeight) {
    if (count <= 0) return false;
    const int cellWidth = CellWidth(), cellHeight = CellHeight();
    // At 100 % with the strip a cell is 188 by 220, so a window 1000 wide gives 980 / 188 = 5
    // columns. At least one column keeps the divisions below valid.
    columns_ = std::max(1, (windowWidth - kColumnSlack) / cellWidth);
    rows_ = count / columns_ + (count % columns_ ? 1 : 0);
    sheetWidth_ = columns_ * cellWidth;
    sheetHeight_ = rows_ * cellHeight + kGap;
    pageStep_ = cellHeight * std::max(0, windowHeight / cellHeight);
    rects_.clear();
    rects_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int left = (i % columns_) * cellWidth + kGap;
        const int top = (i / columns_) * cellHeight + kGap;
        rects_.push_back({left, top, left + SlideWidth(), top + SlideHeight()});
    }
    return true;
}

bool SheetLayout::ColumnsDifferFor(int clientWidth) const {
    return columns_ != 0 && std::max(1, clientWidth / CellWidth()) != columns_;
}

int SheetLayout::SlideAt(IntPoint p) const {
    if (columns_ <= 0) return -1;
    // Only the cell under the point can hold it.
    const int column = (p.x - kGap) / CellWidth(), row = (p.y - kGap) / CellHeight();
    // Division rounds toward zero, so a point in the left or top gap would otherwise count as cell
    // 0, and one right of the grid as a slide of the next row.
    if (p.x < kGap || p.y < kGap || column >= columns_) return -1;
    const int index = row * columns_ + column;
    if (index < 0 || index >= SlideCount()) return -1;
    const IntRect& r = rects_[size_t(index)];
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom ? index : -1;
}

void SheetLayout::VisibleRange(int scroll, int clientHeight, int& first, int& last) const {
    first = last = 0;
    const int n = SlideCount();
    if (n == 0 || columns_ <= 0) return;
    const int cellHeight = CellHeight();
    first = std::min(n - 1, (scroll / cellHeight) * columns_);
    // With 220-high cells, 5 columns, scroll 300 and height 500, rows 1 to 3 show: slides 5 to 19,
    // cut to the last slide.
    last = std::min(n - 1, ((scroll + clientHeight) / cellHeight + 1) * columns_ - 1);
}

void SheetLayout::FullyVisibleRange(int scroll, int clientHeight, int& first, int& last) const {
    const int n = SlideCount();
    first = -1;
    last = -1;
    if (n == 0 || columns_ <= 0) return;
    const int cellHeight = CellHeight();
    // Rounds up to skip a row cut off at the top: scroll 300 starts at row 2. In a client area
    // lower than a row, last comes out below first.
    const int firstRow = (scroll + cellHeight - 1) / cellHeight;
    first = firstRow * columns_ >= n ? -1 : firstRow * columns_;
    last = std::min(n - 1, ((scroll + clientHeight) / cellHeight) * columns_ - 1);
}

int SheetLayout::ScrollToShow(int index, int scroll, int clientHeight) const {
    if (index < 0 || index >= SlideCount() || columns_ <= 0) return -1;
    int first = 0, last = 0;
    FullyVisibleRange(scroll, clientHeight, first, last);
    if (first >= 0 && index >= first && index <= last) return -1;
    return (index / columns_) * CellHeight();
}
