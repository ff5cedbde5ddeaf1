/*
 * Supplies the print preview's button pictures and tooltips and keeps its zoom level and page
 * count. ToggleNumPages changes the count, and UpdateNumPageChange turns it into a new button
 * picture and an enabled state, remembering which picture is on show.
 */
#include "PrintPreviewPresenter.h"

#include "LocalizedText.h"
#include "MainFrameLayout.h"

#include <algorithm>

int PreviewButtonBitmap(int command) {
    switch (command) {
    case kPreviewPrint: return kBitmapPrint;
    case kPreviewNext: return kBitmapNextPage;
    case kPreviewPrevious: return kBitmapPreviousPage;
    case kPreviewNumPage: return kBitmapOnePage;
    case kPreviewZoomIn: return kBitmapZoomIn;
    case kPreviewZoomOut: return kBitmapZoomOut;
    default: return 0;
    }
}

std::string PreviewToolTipFromResource(const std::string& resource) {
    // The tooltip is what follows the first newline, or the whole string without one. That part is
    // taken out before translation, so it alone is translated.
    const size_t newline = resource.find('\n');
    return CutToolTip(TranslateString(newline == std::string::npos ? resource : resource.substr(newline + 1)));
}

std::string PreviewToolTip(int id) {
    if (id == 0) return std::string();
    return PreviewToolTipFromResource(LoadUntranslatedString(id));
}

PrintPreviewPresenter::NumPageUpdate PrintPreviewPresenter::UpdateNumPageChange() {
    // While zoomed in, the button still tells how many pages zooming out
    // brings back.
    const int shown = zoomOutPages_;
    // 0 tells the caller to keep the picture. A bitmap is returned only when the count moves
    // between one page and more, so a repeated call gives 0.
    int bitmap = 0;
    if (twoPageBitmapShown_ && shown == 1) {
        bitmap = kBitmapOnePage;
        twoPageBitmapShown_ = false;
    } else if (!twoPageBitmapShown_ && shown != 1) {
        bitmap = kBitmapTwoPages;
        twoPageBitmapShown_ = true;
    }
    const bool enabled = ZoomedOut() && kMaxPages != 1 && (lastPage_ > 1 || shown > 1);
    return {bitmap, enabled};
}

void PrintPreviewPresenter::ToggleNumPages() {
    if (!ZoomedOut()) return;
    zoomOutPages_ = zoomOutPages_ == 1 ? std::min(2, kMaxPages) : 1;
}

void PrintPreviewPresenter::ZoomIn() {
    if (CanZoomIn()) ++zoom_;
}

void PrintPreviewPresenter::ZoomOut() {
    if (CanZoomOut()) --zoom_;
}

// Each zoom level doubles the percent: a fit of 40 at level 2 gives 160. The floor of 1 keeps the
// shift from staying at 0.
int PrintPreviewPresenter::ZoomPercent(int fitPercent) const { return std::max(1, fitPercent) << zoom_; }

// Pages stand side by side with a margin around and between them. Two pages of 600 x 800 in a
// window of 1000 x 800 with margin 10 give 970 * 100 / 1200 = 80 across and 97 down, so 80 is the
// answer.
int PrintPreviewPresenter::FitPercent(int windowWidth, int windowHeight, int pageWidth, int pageHeight, int pages,
                                      int margin) {
    if (pageWidth <= 0 || pageHeight <= 0 || pages <= 0) return 100;
    // 64-bit: a page a printer describes in its own pixels can be large.
    const long long width =
        std::max(1LL, (long long)windowWidth - (long long)margin * (pages + 1)) * 100 / ((long long)pageWidth * pages);
    const long long height = std::max(1LL, (long long)windowHeight - 2LL * margin) * 100 / pageHeight;
    return int(std::clamp(std::min(width, height), 1LL, 1000LL));
}
