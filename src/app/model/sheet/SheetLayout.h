#pragma once
// Where the slides of a contact sheet lie: the slide size for the zoom and
// the information strip, the grid of cells that a window of a given width
// holds, each slide's rectangle in sheet coordinates (the window's client
// y plus the vertical scroll position), the scroll steps, and which slides
// a scroll position shows.
#include "IntPoint.h"
#include "IntRect.h"

#include <vector>

class SheetLayout {
public:
    enum Zoom : int { kZoom100 = 0, kZoom50 = 1, kZoom200 = 2 };
    static constexpr int kStripHeight = 32;
    // Between and around the slides.
    static constexpr int kGap = 10;
    // Room kept free beside the columns (the window's border and bar).
    static constexpr int kColumnSlack = 20;

    // Zoom and strip as stored (an unknown zoom is 100 %).
    SheetLayout(int zoom = kZoom100, bool stripHidden = false);

    int GetZoom() const { return zoom_; }
    bool IsStripHidden() const { return stripHidden_; }
    // False when the zoom was already that one.
    bool SetZoom(int zoom);
    void SetStripHidden(bool hidden) { stripHidden_ = hidden; }
    static int ZoomPercent(int zoom);
    static int SlideWidthFor(int zoom);

    int SlideWidth() const { return SlideWidthFor(zoom_); }
    int SlideHeight() const { return SlideWidth() + (stripHidden_ ? 0 : kStripHeight); }
    int CellWidth() const { return SlideWidth() + kGap; }
    int CellHeight() const { return SlideHeight() + kGap; }

    // Lays count slides out for a window of that outer size. An empty sheet
    // keeps the previous layout (false).
    bool Layout(int count, int windowWidth, int windowHeight);
    // Whether a window of that client width holds another number of
    // columns than the present layout.
    bool ColumnsDifferFor(int clientWidth) const;

    int SlideCount() const { return int(rects_.size()); }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int SheetWidth() const { return sheetWidth_; }
    int SheetHeight() const { return sheetHeight_; }
    int LineStep() const { return CellHeight(); }
    int PageStep() const { return pageStep_; }
    const std::vector<IntRect>& SlideRects() const { return rects_; }
    // The slide whose rectangle holds the sheet point, or -1.
    int SlideAt(IntPoint sheetPoint) const;

    // The slides a client area of that height shows from that scroll
    // position, partly (first, last; both 0 without slides) or wholly
    // (first -1 when none).
    void VisibleRange(int scroll, int clientHeight, int& first, int& last) const;
    void FullyVisibleRange(int scroll, int clientHeight, int& first, int& last) const;
    // The scroll position that makes the slide's row the top one, or -1
    // when the slide is wholly shown already.
    int ScrollToShow(int index, int scroll, int clientHeight) const;

private:
    int zoom_;
    bool stripHidden_;
    int columns_ = 0;
    int rows_ = 0;
    int sheetWidth_ = 0;
    int sheetHeight_ = 0;
    int pageStep_ = 0;
    std::vector<IntRect> rects_;
};
