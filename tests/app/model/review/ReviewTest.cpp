// The Review dialog's logic: its geometry, the navigation table with Enter's
// default button, which render each slide gets, the counter and caption, the
// tag, and slides whose window went away while the dialog was open.
#include "ReviewLayout.h"
#include "ReviewPresenter.h"

#include "ResolutionsImage.h"
#include "FakeShell.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using NimbalCore::ImageRendering;
using NimbalCore::NbRect;

using ReviewImage = ResolutionsImage;

// Stands in for the dialog window. Control calls go straight to a FakeDialogView, so a test reads
// back the texts, checks and enabled states the presenter set; default button, repaints, minimum
// size and renders are recorded here instead.
class FakeReviewView : public ReviewView {
public:
    // One entry per RenderPicture call, with image and parameters taken at the moment of the call.
    // The rendering may be a short-lived copy made for that one render, so the tests read the
    // other fields and leave the pointer alone.
    struct Render {
        ImageRendering* rendering;
        NimbalCore::Image* image;
        int reduction;
        NimbalCore::ImageProcessParam params;
        std::vector<bool> navEnabled; // First, Prev, Next, Last while rendering
    };
    std::string GetItemText(int id) override { return table.GetItemText(id); }
    void SetItemText(int id, const std::string& text) override { table.SetItemText(id, text); }
    void EnableItem(int id, bool enable) override { table.EnableItem(id, enable); }
    bool IsItemEnabled(int id) override { return table.IsItemEnabled(id); }
    void ShowItem(int id, bool show) override { table.ShowItem(id, show); }
    int GetCheck(int id) override { return table.GetCheck(id); }
    void SetCheck(int id, int check) override { table.SetCheck(id, check); }
    void FocusItem(int id) override { table.FocusItem(id); }
    void SetCaption(const std::string& caption) override { table.SetCaption(caption); }
    void ClearList(int id) override { table.ClearList(id); }
    void AddListItem(int id, const std::string& text) override { table.AddListItem(id, text); }
    int GetListSelection(int id) override { return table.GetListSelection(id); }
    void SetListSelection(int id, int index) override { table.SetListSelection(id, index); }
    std::string GetListItemText(int id, int index) override { return table.GetListItemText(id, index); }
    int GetListCount(int id) override { return table.GetListCount(id); }
    void EndAsCancel() override { table.EndAsCancel(); }

    void SetDefaultButton(int id) override { defaultButton = id; }
    // Produces no pixels. It dereferences the rendering and its image, so the presenter has to
    // stop before this call when a slide has none. Nav() is sampled here because the buttons are
    // enabled again once the render is over.
    void RenderPicture(ImageRendering* rendering, int reduction) override {
        renders.push_back({rendering, rendering->GetImage()->Get(), reduction, rendering->GetProcessParam(), Nav()});
    }
    void RepaintPicture() override { ++repaints; }
    void SetMinTrackSize(int width, int height) override { minTrack = {width, height}; }

    // The order First, Prev, Next, Last is the one the expected vectors in the tests use; changing
    // it here silently changes what those rows mean.
    std::vector<bool> Nav() {
        return {table.IsItemEnabled(kReviewFirst), table.IsItemEnabled(kReviewPrev), table.IsItemEnabled(kReviewNext),
                table.IsItemEnabled(kReviewLast)};
    }

    FakeDialogView table;
    int defaultButton = 0;
    int repaints = 0;
    std::pair<int, int> minTrack{0, 0};
    std::vector<Render> renders;
};

// Three slides (or n) over images of their own, held only by the test's
// renderings and the dialog's copies.
struct Sheet {
    // The names get one digit after "000", so n up to 9 keeps the four-digit form: i = 0 gives
    // IMG_0001.zyr. The images are 3000 x 2000, the same 3:2 shape as kFrame, so they fill that
    // frame exactly at scale 0.2.
    explicit Sheet(int n = 3) {
        for (int i = 0; i < n; ++i) {
            auto* image = new ReviewImage("/photos/IMG_000" + std::to_string(i + 1) + ".zyr", 3000, 2000);
            images.push_back(image);
            renderings.push_back(
                std::make_unique<ImageRendering>(NimbalCore::ImageRef(image), NimbalCore::ImageProcessParam()));
            present.push_back(true);
        }
    }
    // What the dialog takes at opening: a counted copy of each rendering.
    std::vector<ReviewPresenter::Slide> Slides() {
        // The lambda holds this Sheet's address and reads present[i] when it is called, so a test
        // can take a slide away after Open. The Sheet must therefore stay in place and outlive the
        // presenter, which is why the tests declare it first.
        std::vector<ReviewPresenter::Slide> out;
        for (size_t i = 0; i < renderings.size(); ++i)
            out.push_back({std::make_unique<ImageRendering>(*renderings[i]), [this, i] { return bool(present[i]); }});
        return out;
    }
    // Plain pointers without a reference of their own. They stay valid while a rendering in the
    // sheet or a slide in the dialog still holds the image.
    std::vector<ReviewImage*> images;
    std::vector<std::unique_ptr<ImageRendering>> renderings;
    std::vector<char> present;
};

const IntRect kFrame{10, 10, 610, 410}; // 600 x 400

// The rectangles have inclusive ends, so 0..2999 by 0..1999 is 3000 x 2000. A wider image gets 500
// x 370 and a taller one 400 x 500; the square 100 x 100 falls on the taller side.
TEST(ReviewLayout, MinimumSizeFollowsTheImagesShape) {
    EXPECT_EQ(ReviewLayout::MinTrackSize(NbRect(0, 0, 2999, 1999)), std::make_pair(500, 370));
    EXPECT_EQ(ReviewLayout::MinTrackSize(NbRect(0, 0, 1999, 2999)), std::make_pair(400, 500));
    EXPECT_EQ(ReviewLayout::MinTrackSize(NbRect(0, 0, 99, 99)), std::make_pair(400, 500));
}

// The scale is the smaller of the two frame ratios, capped at 1. For 1000 x 2000 these are 0.6 and
// 0.2, so the picture is 200 x 400 and its left edge is 10 + (600 - 200) / 2 = 210.
TEST(ReviewLayout, PictureIsCentredAndNeverEnlarged) {
    struct Row {
        int64_t w, h;
        double scale;
        IntRect dest;
    } rows[] = {
        // Smaller than the frame: its own size, centred.
        {200, 100, 1.0, {210, 160, 410, 260}},
        // Larger: scaled to fit, proportions kept.
        {3000, 2000, 0.2, {10, 10, 610, 410}},
        {1000, 2000, 0.2, {210, 10, 410, 410}},
        {1201, 400, 600.0 / 1201.0, {10, 110, 610, 310}},
    };
    // The last row covers rounding: 400 * 600 / 1201 is 199.83, which must become 200 high, giving
    // top 10 + (400 - 200) / 2 = 110 and bottom 310. Cutting the fraction off would give 199.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w);
        const double scale = ReviewLayout::DisplayScale(r.w, r.h, kFrame);
        EXPECT_DOUBLE_EQ(scale, r.scale);
        EXPECT_EQ(ReviewLayout::Destination(r.w, r.h, scale, kFrame), r.dest);
    }
    // A frame without width and an image without width both give scale 0 rather than a division by
    // zero or a negative size.
    EXPECT_EQ(ReviewLayout::DisplayScale(3000, 2000, IntRect{5, 5, 5, 90}), 0.0);
    EXPECT_EQ(ReviewLayout::DisplayScale(0, 2000, kFrame), 0.0);
}

TEST(ReviewLayout, CropOutlineOnlyForACropInsideThePicture) {
    const IntRect dest{10, 10, 610, 410};
    // The whole image (inclusive ends) covers the picture: no outline.
    EXPECT_FALSE(ReviewLayout::CropOutline(NbRect(0, 0, 2999, 1999), 0.2, dest));
    // Nothing to outline.
    EXPECT_FALSE(ReviewLayout::CropOutline(NbRect(), 0.2, dest));
    // Right and bottom lie before left and top here, so the rectangle is turned inside out and
    // counts as empty.
    EXPECT_FALSE(ReviewLayout::CropOutline(NbRect(50, 50, 10, 10), 0.2, dest));
    // Inside: scaled with rounding and moved onto the picture.
    const auto inner = ReviewLayout::CropOutline(NbRect(502, 502, 1497, 1002), 0.2, dest);
    // The left edge is 502 * 0.2 = 100.4, rounded to 100 and moved by 10 to 110. The right edge is
    // 1497 * 0.2 = 299.4, so 309: the inclusive end is scaled as it stands, without adding 1
    // first.
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, (IntRect{110, 110, 309, 210}));
    // As wide as the picture but lower: outlined.
    EXPECT_TRUE(ReviewLayout::CropOutline(NbRect(0, 500, 2999, 1999), 0.2, dest));
}

// Inverting a byte twice restores it, so a corner drawn by both its horizontal and its vertical
// side would vanish from the outline. The check therefore goes over every pixel, corners included.
TEST(ReviewLayout, OutlineInvertsEachPixelUnderTheLineOnce) {
    const int w = 8, h = 6;
    std::vector<uint8_t> pixels(size_t(w * h * 3));
    // Multiples of 7 modulo 256 do not repeat within these 144 bytes, so a byte written to the
    // wrong place cannot pass by having the same value.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    const std::vector<uint8_t> before = pixels;
    ReviewLayout::InvertOutline(pixels.data(), w, h, w * 3, IntRect{1, 1, 6, 5});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Right and bottom are exclusive in IntRect{1, 1, 6, 5}: the line runs along columns 1
            // and 5 and rows 1 and 4.
            const bool line = (x >= 1 && x <= 5 && (y == 1 || y == 4)) || (y >= 1 && y <= 4 && (x == 1 || x == 5));
            for (int k = 0; k < 3; ++k) {
                const size_t i = size_t((y * w + x) * 3 + k);
                EXPECT_EQ(pixels[i], line ? uint8_t(~before[i]) : before[i]) << x << "," << y;
            }
        }
    // A rectangle reaching past the pixels changes only what lies inside.
    pixels = before;
    // Of the four sides only the top one, row 2, crosses the 8 x 6 pixels; the others would be at
    // columns -3 and 19 and row 39. So row 2 is inverted over its full width and row 3 keeps its
    // values.
    ReviewLayout::InvertOutline(pixels.data(), w, h, w * 3, IntRect{-3, 2, 20, 40});
    for (int x = 0; x < w; ++x) EXPECT_EQ(pixels[size_t((2 * w + x) * 3)], uint8_t(~before[size_t((2 * w + x) * 3)]));
    EXPECT_EQ(pixels[size_t((3 * w + 4) * 3)], before[size_t((3 * w + 4) * 3)]);
}

// Measure records the distances in the original window, and the later calls apply them to a new
// size. The window grows by 200 x 150 here, so the frame's right and bottom edges move from 600
// and 490 to 800 and 640.
TEST(ReviewLayout, ControlsFollowTheBottomAndRightEdges) {
    ReviewLayout layout;
    const IntRect window{0, 0, 740, 500};
    // The last list names the controls that keep their measured distance from the right edge.
    // Controls outside it are lined up 7 inside the edge, wherever they stood before.
    layout.Measure(
        window, IntRect{10, 10, 600, 490},
        {{kReviewDone, {620, 460, 700, 483}}, {kReviewNext, {620, 100, 700, 123}}, {kReviewFaster, {630, 30, 690, 45}}},
        {kReviewBetter, kReviewFaster});
    const IntRect grown{0, 0, 940, 650};
    EXPECT_EQ(layout.FrameRect(grown), (IntRect{10, 10, 800, 640}));
    const std::vector<ReviewLayout::Placed> placed = layout.ControlRects(grown);
    // The results come in the order the controls were given to Measure. Done is 80 wide, so its
    // right edge 940 - 7 = 933 puts its left at 853, and its top moves from 460 to 610.
    ASSERT_EQ(placed.size(), 3u);
    // Same size and bottom offset; right edge 7 inside the window.
    EXPECT_EQ(placed[0].rect, (IntRect{853, 610, 933, 633}));
    EXPECT_EQ(placed[1].rect, (IntRect{853, 250, 933, 273}));
    // Faster keeps its own distance from the right edge.
    EXPECT_EQ(placed[2].rect, (IntRect{830, 180, 890, 195}));
}

// Open takes the stored mode and fills counter, caption and check boxes, but leaves the slow
// render to the first paint. It must also leave the settings alone, hence the check that nothing
// was written.
TEST(ReviewPresenter, OpeningFillsTheControlsAndRendersNothing) {
    FakeProfileStore store;
    store.Set("Review Render Mode", "1");
    Sheet sheet;
    FakeReviewView view;
    ReviewPresenter presenter(view);
    presenter.Open(sheet.Slides());
    EXPECT_EQ(view.GetItemText(kReviewCounter), "1 of 3");
    EXPECT_EQ(view.table.caption, "Review of Image \"IMG_0001.zyr\"");
    EXPECT_EQ(view.GetCheck(kReviewBetter), 1);
    EXPECT_EQ(view.GetCheck(kReviewFaster), 0);
    EXPECT_TRUE(view.renders.empty());
    EXPECT_TRUE(presenter.NeedsRender());
    EXPECT_TRUE(store.writes.empty());
    // The render mode is written at the end, whatever it is then.
    presenter.Faster();
    presenter.SaveRenderMode();
    EXPECT_EQ(store.Value("Review Render Mode"), "0");
}

// Rendering ends by setting the navigation buttons for the slide's position. Enter goes to Next,
// except on the last of several slides, where Next is disabled and Prev takes over.
TEST(ReviewPresenter, NavigationTableAndEntersDefault) {
    FakeProfileStore store;
    struct Row {
        int slides, index;
        std::vector<bool> enabled; // First, Prev, Next, Last
        int defaultButton;
    } rows[] = {
        {1, 0, {false, false, false, false}, kReviewNext},
        {3, 0, {false, false, true, true}, kReviewNext},
        {3, 2, {true, true, false, false}, kReviewPrev},
        {3, 1, {true, true, true, true}, kReviewNext},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.slides) + "/" + std::to_string(r.index));
        Sheet sheet(r.slides);
        FakeReviewView view;
        ReviewPresenter presenter(view);
        presenter.Open(sheet.Slides());
        // Last() moves without rendering, so the buttons are not up to date until RenderCurrent
        // below. A single slide takes the loop with zero steps and stays at index 0.
        if (r.index == r.slides - 1 && r.slides > 1)
            presenter.Last();
        else
            for (int i = 0; i < r.index; ++i) presenter.Next();
        presenter.RenderCurrent();
        EXPECT_EQ(presenter.CurrentIndex(), r.index);
        EXPECT_EQ(view.Nav(), r.enabled);
        EXPECT_EQ(view.defaultButton, r.defaultButton);
    }
}

// Disabling Next hands the default to Prev and the other way round, while First and Last become
// the default themselves. In all four cases the focus is on the disabled button's id.
TEST(ReviewPresenter, DisablingANavigationButtonMovesTheDefault) {
    FakeProfileStore store;
    Sheet sheet;
    FakeReviewView view;
    ReviewPresenter presenter(view);
    presenter.Open(sheet.Slides());
    const std::pair<int, int> rows[] = {{kReviewNext, kReviewPrev},
                                        {kReviewPrev, kReviewNext},
                                        {kReviewFirst, kReviewFirst},
                                        {kReviewLast, kReviewLast}};
    for (const auto& [disabled, expected] : rows) {
        // All rows share one presenter and view, so the button is enabled again first; otherwise
        // the check after the call could pass on a state left by an earlier row.
        view.EnableItem(disabled, true);
        presenter.DisableNavButton(disabled);
        EXPECT_FALSE(view.IsItemEnabled(disabled));
        EXPECT_EQ(view.table.focus, disabled);
        EXPECT_EQ(view.defaultButton, expected);
    }
}

// The methods wrap round at both ends even though the buttons for it are disabled there: Next from
// index 2 goes to 0 and Prev from 0 goes to 2.
TEST(ReviewPresenter, NextAndPrevWrapAndRenderAtOnce) {
    FakeProfileStore store;
    Sheet sheet;
    FakeReviewView view;
    ReviewPresenter presenter(view);
    presenter.Open(sheet.Slides());
    presenter.Last();
    EXPECT_EQ(view.GetItemText(kReviewCounter), "3 of 3");
    EXPECT_TRUE(view.renders.empty()); // the paint renders
    presenter.Next();
    EXPECT_EQ(presenter.CurrentIndex(), 0);
    EXPECT_EQ(view.GetItemText(kReviewCounter), "1 of 3");
    ASSERT_EQ(view.renders.size(), 1u);
    EXPECT_EQ(view.renders[0].image, sheet.images[0]);
    presenter.Prev();
    EXPECT_EQ(presenter.CurrentIndex(), 2);
    EXPECT_EQ(view.table.caption, "Review of Image \"IMG_0003.zyr\"");
    ASSERT_EQ(view.renders.size(), 2u);
    EXPECT_EQ(view.renders[1].image, sheet.images[2]);
    // Every render runs with the four navigation buttons disabled.
    for (const auto& r : view.renders) EXPECT_EQ(r.navEnabled, std::vector<bool>(4, false));
    // Next and Prev have already rendered the slide, so a following paint has nothing left to do.
    EXPECT_FALSE(presenter.NeedsRender());
}

// Faster takes the largest factor the image offers, 4 out of 1, 2, 4. When 1 is the sole factor,
// reducing saves nothing, so it renders a copy with noise reduction off and strength 0 instead.
TEST(ReviewPresenter, FasterTakesTheLargestReductionOrDropsNoiseReduction) {
    FakeProfileStore store;
    struct Row {
        std::vector<int> factors;
        int mode;
        int reduction;
        bool copy; // a copy without noise reduction
    } rows[] = {
        {{1, 2, 4}, ReviewPresenter::kFaster, 4, false}, {{1, 2, 4}, ReviewPresenter::kBetter, 1, false},
        {{1, 2}, ReviewPresenter::kFaster, 2, false},    {{1}, ReviewPresenter::kFaster, 1, true},
        {{1}, ReviewPresenter::kBetter, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.factors.size()) + " mode " + std::to_string(r.mode));
        Sheet sheet(1);
        // Factors and parameters are set before Open because Slides() copies the renderings;
        // parameters changed on the sheet afterwards would not be in the dialog's slides.
        sheet.images[0]->factors = r.factors;
        NimbalCore::ImageProcessParam params;
        params.noiseReductionMode = NimbalCore::ImageProcessParam::NoiseMoire;
        params.noiseReductionStrength = 40;
        sheet.renderings[0]->SetProcessParam(params);
        FakeReviewView view;
        ReviewPresenter presenter(view);
        presenter.Open(sheet.Slides());
        if (r.mode == ReviewPresenter::kBetter)
            presenter.Better();
        else
            presenter.Faster();
        // Choosing the mode before the first paint renders nothing by itself, so this paint
        // accounts for the single entry in renders.
        presenter.PaintPicture(kFrame);
        ASSERT_EQ(view.renders.size(), 1u);
        EXPECT_EQ(view.renders[0].reduction, r.reduction);
        EXPECT_EQ(view.renders[0].params.noiseReductionMode,
                  r.copy ? NimbalCore::ImageProcessParam::NoiseOff : NimbalCore::ImageProcessParam::NoiseMoire);
        EXPECT_EQ(view.renders[0].params.noiseReductionStrength, r.copy ? 0 : 40);
        // The image drops its decoded data after each render; the slide's
        // own parameters are never changed.
        EXPECT_EQ(sheet.images[0]->frees, 1);
        EXPECT_EQ(sheet.renderings[0]->GetProcessParam().noiseReductionMode, NimbalCore::ImageProcessParam::NoiseMoire);
        EXPECT_EQ(view.minTrack, std::make_pair(500, 370));
    }
}

TEST(ReviewPresenter, PaintRendersOnceAndOutlinesTheCrop) {
    FakeProfileStore store;
    Sheet sheet(1);
    NimbalCore::ImageProcessParam params;
    // The crop is given in image pixels. At scale 0.2 in kFrame it becomes the same outline,
    // 110,110 to 309,210, as in the layout test above.
    params.crop = NbRect(502, 502, 1497, 1002);
    sheet.renderings[0]->SetProcessParam(params);
    sheet.images[0]->SetTagged(true);
    FakeReviewView view;
    ReviewPresenter presenter(view);
    presenter.Open(sheet.Slides());
    ReviewPresenter::Paint paint = presenter.PaintPicture(kFrame);
    EXPECT_TRUE(paint.draw);
    EXPECT_EQ(paint.destination, kFrame);
    ASSERT_TRUE(paint.cropOutline);
    EXPECT_EQ(*paint.cropOutline, (IntRect{110, 110, 309, 210}));
    EXPECT_EQ(view.GetCheck(kReviewTag), 1);
    // Nothing changed since the first paint, so the picture is reused and the count of renders
    // stays at 1.
    presenter.PaintPicture(kFrame);
    EXPECT_EQ(view.renders.size(), 1u);
    // A crop the image cannot map leaves only the outline out.
    params.rotation = 45.0f;
    Sheet turned(1);
    turned.renderings[0]->SetProcessParam(params);
    FakeReviewView view2;
    ReviewPresenter presenter2(view2);
    presenter2.Open(turned.Slides());
    paint = presenter2.PaintPicture(kFrame);
    EXPECT_TRUE(paint.draw);
    EXPECT_FALSE(paint.cropOutline);
}

// The tag belongs to the image, which the dialog's copy and the sheet's rendering share. That is
// why a toggle in the dialog shows on sheet.images, and why the neighbouring slide's image must
// stay untagged.
TEST(ReviewPresenter, TagTogglesTheImagesTag) {
    FakeProfileStore store;
    Sheet sheet;
    FakeReviewView view;
    ReviewPresenter presenter(view);
    presenter.Open(sheet.Slides());
    presenter.ToggleTag();
    EXPECT_TRUE(sheet.images[0]->IsTagged());
    EXPECT_EQ(view.GetCheck(kReviewTag), 1);
    EXPECT_TRUE(presenter.Tagged());
    presenter.ToggleTag();
    EXPECT_FALSE(sheet.images[0]->IsTagged());
    EXPECT_EQ(view.GetCheck(kReviewTag), 0);
    EXPECT_FALSE(sheet.images[1]->IsTagged());
}

TEST(ReviewPresenter, ASlideRemovedDuringTheDialogKeepsItsImageButLosesItsMenu) {
    FakeProfileStore store;
    // The counter is shared by all fake images and runs on across tests, so it is compared with
    // its value at the start, not with zero.
    const int deletedBefore = coretest::FakeImage::deleted;
    Sheet sheet;
    FakeReviewView view;
    ReviewPresenter presenter(view);
    presenter.Open(sheet.Slides());
    EXPECT_TRUE(presenter.OffersContextMenu());
    // The folder watcher drops the second slide: its window and its
    // rendering go, and with them the sheet's reference to the image.
    sheet.present[1] = false;
    // From here the dialog's copied rendering is the last holder of the second image. If Open kept
    // plain pointers, the image would be deleted now and Next would render freed memory.
    sheet.renderings[1].reset();
    EXPECT_EQ(coretest::FakeImage::deleted, deletedBefore);
    presenter.Next();
    ASSERT_EQ(view.renders.size(), 1u);
    EXPECT_EQ(view.renders[0].image, sheet.images[1]);
    EXPECT_EQ(view.table.caption, "Review of Image \"IMG_0002.zyr\"");
    // The menu depends on the slide's presence callback, which answers false for index 1 now.
    // Rendering, caption and tagging do not depend on it and still work.
    EXPECT_FALSE(presenter.OffersContextMenu());
    presenter.ToggleTag();
    EXPECT_TRUE(sheet.images[1]->IsTagged());
    presenter.Next();
    EXPECT_TRUE(presenter.OffersContextMenu());
}

TEST(ReviewPresenter, EmptySlidesDrawNothing) {
    FakeProfileStore store;
    FakeReviewView view;
    ReviewPresenter presenter(view);
    std::vector<ReviewPresenter::Slide> slides;
    // Neither a rendering nor a presence callback. The slide still counts in "1 of 1", but paint,
    // tag, render and menu must each check before using what is missing.
    slides.push_back({nullptr, nullptr});
    presenter.Open(std::move(slides));
    EXPECT_EQ(view.GetItemText(kReviewCounter), "1 of 1");
    EXPECT_FALSE(presenter.PaintPicture(kFrame).draw);
    presenter.ToggleTag();
    presenter.RenderCurrent();
    EXPECT_TRUE(view.renders.empty());
    EXPECT_FALSE(presenter.OffersContextMenu());
    EXPECT_EQ(view.Nav(), std::vector<bool>(4, false));
}

} // namespace
