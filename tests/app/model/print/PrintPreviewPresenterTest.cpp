/*
 * Exercises the print preview's state without a window: pages shown, zoom step, current page and
 * the toolbar's pictures and tips. SetDocument gives the page range, then toggling, zooming and
 * paging change the state, and UpdateNumPageChange reports what the one / two pages button needs.
 * Zooming in shows a single page but remembers the zoomed-out count, which returns on zooming out.
 * The fit percentage and the tool tip texts are separate functions that need no presenter.
 */
#include "PrintPreviewPresenter.h"

#include "FrenchTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the one / two pages button shows and whether it is enabled after
// each step; 0 in `loads` when the picture stays.
struct Shown {
    int loads;
    bool enabled;
    bool operator==(const Shown&) const = default;
};

// Each call has an effect: a picture is reported once and then counts as loaded, so an extra call
// in a test changes what the next one returns.
Shown Update(PrintPreviewPresenter& p) {
    const PrintPreviewPresenter::NumPageUpdate u = p.UpdateNumPageChange();
    return {u.bitmap, u.enabled};
}

TEST(PrintPreviewPresenter, OnePageDocumentKeepsTheOnePagePictureAndDisablesTheButton) {
    PrintPreviewPresenter p;
    p.SetDocument(1, 1);
    // The button starts with the one-page picture, which is why the first update has nothing to
    // load.
    EXPECT_EQ(PreviewButtonBitmap(kPreviewNumPage), kBitmapOnePage);
    EXPECT_EQ(Update(p), (Shown{0, false}));
    EXPECT_FALSE(p.TwoPageBitmapShown());
    // Repeated idle updates change nothing.
    EXPECT_EQ(Update(p), (Shown{0, false}));
}

TEST(PrintPreviewPresenter, SwitchingToTwoPagesAndBackSwapsThePicture) {
    PrintPreviewPresenter p;
    p.SetDocument(1, 3);
    EXPECT_EQ(Update(p), (Shown{0, true}));
    p.ToggleNumPages();
    EXPECT_EQ(p.PagesDisplayed(), 2);
    EXPECT_EQ(Update(p), (Shown{kBitmapTwoPages, true}));
    EXPECT_TRUE(p.TwoPageBitmapShown());
    EXPECT_EQ(Update(p), (Shown{0, true})); // loaded once
    p.ToggleNumPages();
    EXPECT_EQ(Update(p), (Shown{kBitmapOnePage, true}));
    EXPECT_FALSE(p.TwoPageBitmapShown());
}

TEST(PrintPreviewPresenter, ZoomedInTheButtonIsDisabledAndStillShowsTheZoomedOutCount) {
    PrintPreviewPresenter p;
    p.SetDocument(1, 3);
    p.ToggleNumPages();
    // Takes up the pending two-pages picture, so that the update after zooming in can be expected
    // to load nothing.
    Update(p);
    p.ZoomIn();
    EXPECT_EQ(p.PagesDisplayed(), 1);
    EXPECT_EQ(Update(p), (Shown{0, false}));
    EXPECT_TRUE(p.TwoPageBitmapShown());
    // The command does nothing while zoomed in.
    p.ToggleNumPages();
    p.ZoomOut();
    // Had the toggle above been obeyed, the remembered count would have flipped and one page would
    // show here.
    EXPECT_EQ(p.PagesDisplayed(), 2);
    EXPECT_EQ(Update(p), (Shown{0, true}));
}

TEST(PrintPreviewPresenter, EnablingRule) {
    struct Row {
        int lastPage;
        bool twoPages;
        int zoomIns;
        bool enabled;
    } rows[] = {
        {1, false, 0, false},
        {2, false, 0, true},
        {3, false, 0, true},
        {3, true, 0, true},
        {3, false, 1, false},
        {3, true, 2, false},
        // A document that shrank to one page while two were shown: the
        // button stays usable to go back to one.
        {1, true, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lastPage << " " << r.twoPages << " " << r.zoomIns);
        PrintPreviewPresenter p;
        // The toggle is made on three pages and the row's length is set afterwards. This order is
        // how two pages can be shown for a document that now has one.
        p.SetDocument(1, 3);
        if (r.twoPages) p.ToggleNumPages();
        p.SetDocument(1, r.lastPage);
        for (int i = 0; i < r.zoomIns; ++i) p.ZoomIn();
        EXPECT_EQ(Update(p).enabled, r.enabled);
    }
}

TEST(PrintPreviewPresenter, PagingAndZoomLimits) {
    PrintPreviewPresenter p;
    p.SetDocument(1, 3);
    p.SetCurrentPage(1);
    EXPECT_TRUE(p.CanGoNext());
    EXPECT_FALSE(p.CanGoPrevious());
    p.ToggleNumPages();
    p.SetCurrentPage(2); // pages 2 and 3 shown: nothing after them
    EXPECT_FALSE(p.CanGoNext());
    EXPECT_TRUE(p.CanGoPrevious());
    p.ZoomIn(); // one page on screen again
    // Page 2 now stands alone, so page 3 is ahead again.
    EXPECT_TRUE(p.CanGoNext());

    PrintPreviewPresenter z;
    EXPECT_FALSE(z.CanZoomOut());
    const int fit = 40;
    std::vector<int> percents{z.ZoomPercent(fit)};
    // The loop relies on CanZoomIn turning false at the last step. Each step doubles the fit: 40,
    // 80, 160.
    while (z.CanZoomIn()) {
        z.ZoomIn();
        percents.push_back(z.ZoomPercent(fit));
    }
    EXPECT_EQ(percents, (std::vector<int>{40, 80, 160}));
    z.ZoomIn(); // past the last step: stays
    EXPECT_EQ(z.ZoomStep(), PrintPreviewPresenter::kZoomSteps - 1);
}

TEST(PrintPreviewPresenter, FitPercentFitsThePagesShownSideBySide) {
    // A5-like page 400 × 600 at 100 percent.
    EXPECT_EQ(PrintPreviewPresenter::FitPercent(800, 640, 400, 600, 1, 20), 100); // height bound
    // Two pages take three margins of 20, and the exact 92.5 is cut to 92. The height would allow
    // 100, so the width decides.
    EXPECT_EQ(PrintPreviewPresenter::FitPercent(800, 640, 400, 600, 2, 20), 92);  // (800-60)/800
    // A window smaller than its margins, and a printer page of huge pixels.
    EXPECT_EQ(PrintPreviewPresenter::FitPercent(10, 10, 400, 600, 2, 20), 1);
    // Two such widths make 4000000000, beyond a 32-bit int, so the sum needs a wider type; the
    // result is still held at 1 or more.
    EXPECT_EQ(PrintPreviewPresenter::FitPercent(1000, 1000, 2000000000, 2000000000, 2, 20), 1);
    // A page without size gives 100 instead of a division by zero.
    EXPECT_EQ(PrintPreviewPresenter::FitPercent(800, 600, 0, 0, 1, 20), 100);
}

TEST(PrintPreviewToolTip, TextAfterTheFirstNewlineTranslatedAndCutTo79Characters) {
    const std::string hundred(100, 'x');
    // The text has 87 characters in 88 bytes, so a cut counted in bytes would lose one letter too
    // many.
    const std::string accented = "Aper\xc3\xa7u " + std::string(80, 'e'); // "ç" is one character
    struct Row {
        std::string resource, tip;
    } rows[] = {
        {"Print the previewed item\nPrint", "Print"},
        {"No second line", "No second line"},
        {"prompt\nfirst\nsecond", "first\nsecond"},
        {"prompt\n" + hundred, std::string(79, 'x')},
        {hundred, std::string(79, 'x')},
        {"p\n" + accented, accented.substr(0, 80)}, // 79 characters, 80 bytes
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(PreviewToolTipFromResource(r.resource), r.tip) << r.resource;

    FrenchTable french(std::vector<std::pair<std::string, std::string>>{{"Next Page", "Page suivante"}});
    ASSERT_TRUE(french.ok());
    EXPECT_EQ(PreviewToolTip(kPreviewNext), "Page suivante");
    // The table has no entry for this text, so the English one is returned.
    EXPECT_EQ(PreviewToolTip(kPreviewPrint), "Print");
    EXPECT_EQ(PreviewToolTip(0), "");
}

TEST(PrintPreviewToolTip, EveryButtonHasAPictureAndATip) {
    // The bitmap numbers are written out so that a changed mapping fails here.
    const std::pair<int, int> table[] = {{kPreviewPrint, 300},   {kPreviewNext, 297},   {kPreviewPrevious, 299},
                                         {kPreviewNumPage, 301}, {kPreviewZoomIn, 294}, {kPreviewZoomOut, 293}};
    for (const auto& [command, bitmap] : table) {
        EXPECT_EQ(PreviewButtonBitmap(command), bitmap) << command;
        EXPECT_FALSE(PreviewToolTip(command).empty()) << command;
    }
    // Close has no picture, which is reported as 0.
    EXPECT_EQ(PreviewButtonBitmap(kPreviewClose), 0);
}

} // namespace
