// The Review dialog in a real window over three slides of a contact sheet:
// the counter and caption, fast and full-quality renders, the tag, what the
// close box, Done and Esc keep, the crop outline in the painted pixels, a
// slide that goes away while the dialog is open, slow renders behind a
// progress window, and the command that opens it from the main frame.
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "CProgressDlg.h"
#include "CReviewDialog.h"
#include "CSlideMountView.h"
#include "ExportImageArray.h"
#include "ColorEngine.h"
#include "GuiTest.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "InstalledImageKinds.h"
#include "LumoraDocManager.h"
#include "ProfileItemManager.h"
#include "ReviewLayout.h"
#include "Watchdog.h"
#include "WxCommandId.h"
#include "ProgramFrame.h"

#include "ResolutionsImage.h"
#include "SheetSlides.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using NimbalCore::ImageRendering;
using NimbalCore::NbRect;

// An image that offers the reduced resolutions a test chooses and may take
// its time, reporting progress as it goes.
class ReviewImage : public ResolutionsImage {
public:
    using ResolutionsImage::ResolutionsImage;
    // Notes whether a progress window and its Cancel button are visible as the render starts, then
    // throws if a failure is set, runs the test's callback, spends the requested time and only
    // then lets FakeImage render. The two flags add up over renders: once true they stay true.
    void RenderImage(const NimbalCore::ImageProcessParam& params, NimbalCore::PixelArray& destination, bool useCrop,
                     NimbalCore::ProgressCB* progress, int renderScale) override {
        if (auto* window = dynamic_cast<CProgressDlg*>(progress)) {
            progressShown = progressShown || window->IsShown();
            wxWindow* cancel = window->FindWindow(wxID_CANCEL);
            cancelShown = cancelShown || (cancel && cancel->IsShown());
        }
        // Any value but 0 ends the render here as a thrown int, before the callback and the slow
        // steps.
        if (failure) throw int(failure);
        if (whileRendering) whileRendering();
        // Each step takes 50 ms and reports a percentage: 24 steps take about 1.2 s and report 4,
        // 8, 12 and so on up to 100. With slowSteps at 0 the loop is skipped, and so is its
        // division.
        for (int step = 1; step <= slowSteps; ++step) {
            wxMilliSleep(50);
            if (progress) progress->Progress(step * 100 / slowSteps);
        }
        FakeImage::RenderImage(params, destination, useCrop, progress, renderScale);
        // The picture is black where this image has no pixels of its own.
        if (pixels.empty())
            if (auto* array = dynamic_cast<NimbalCore::ExportImageArray*>(&destination))
                std::memset(array->GetData(), 0, size_t(array->GetSize()));
    }
    // The reduction last chosen for this image: with factors 1, 2 and 4 the tests expect 4 for a
    // fast render and 1 for a full-quality one.
    int LastScale() const { return resolutionDivisor_; }

    int slowSteps = 0;
    int failure = 0; // thrown as the kind's own error
    // Called from inside the render, so a test can make something happen while the dialog is still
    // waiting for the picture.
    std::function<void()> whileRendering;
    bool progressShown = false;
    bool cancelShown = false;
};

// Keeps a document without a program frame around it. AddSlide fills and selects the slides, a
// ModalScenario drives the dialog while ShowModal blocks, and the static helpers wait for renders
// and press buttons from inside that scenario.
class ReviewDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        top_ = new wxFrame(nullptr, wxID_ANY, "Sheet", wxDefaultPosition, wxSize(500, 300));
        wxTheApp->SetTopWindow(top_);
        sheet_ = new wxPanel(top_);
        doc_ = std::make_unique<CContactSheetDoc>();
        top_->Show();
    }
    void TearDown() override {
        // The test's own slide references go first, then the document, and the window last.
        slides_.clear();
        doc_.reset();
        wxTheApp->SetTopWindow(nullptr);
        top_->Destroy();
        gui::Settle();
    }
    // Adds an image to the sheet, keeps its slide in slides_ and selects it, so slides_ follows
    // the order of the calls. The returned pointer owns nothing: it is good for as long as the
    // sheet, a slide or a dialog holds the image.
    ReviewImage* AddSlide(const std::string& name, int32_t width = 600, int32_t height = 400,
                          const NimbalCore::ImageProcessParam& params = {}) {
        auto* image = new ReviewImage("/photos/" + name, width, height);
        // Holds the image while it is being handed over; once this goes out of scope the others'
        // references keep it alive.
        const NimbalCore::ImageRef held(image);
        image->SetProcessParams(params);
        // The image reaches the sheet as the watcher's scan hands it over.
        EXPECT_EQ(doc_->Sheet().ImageFound(held), 0);
        // The new slide is recognised by the image object it renders, not by its name or its place
        // in the sheet.
        for (const SheetDocument::SlidePtr& slide : doc_->Sheet().GetSlides())
            if (slide->GetRendering()->GetImage()->Get() == image) slides_.push_back(slide);
        doc_->Sheet().SelectSlide(slides_.back());
        return image;
    }
    // For a dialog of another kind this records a failure and returns null.
    static CReviewDialog* Review(wxDialog* d) {
        auto* review = dynamic_cast<CReviewDialog*>(d);
        EXPECT_NE(review, nullptr);
        return review;
    }
    // Waits until the current slide's picture is rendered.
    static bool Rendered(CReviewDialog* d) {
        // Both conditions count: no picture may be outstanding and no render may still be running.
        // After that the pending events are handled, and the comma expression turns this into
        // true. After ten seconds without success the result is false.
        return gui::WaitFor([d] { return !d->Presenter().NeedsRender() && !d->IsRendering(); }, 10000) &&
               (gui::Settle(), true);
    }
    static std::string Text(wxDialog* d, int id) { return d->FindWindow(id)->GetLabel().utf8_string(); }
    static void Press(wxDialog* d, int id) {
        gui::Click(d->FindWindow(id));
        gui::Settle(100);
    }
    // Ends a dialog a key or click failed to end, so that a failing test
    // does not hang.
    static void EnsureEnded(wxDialog* d, int code) {
        // Gives the dialog three seconds to end by itself before forcing it. Where a test checks
        // ShowModal's result, it passes a code here that differs from the one it expects.
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) {
            ADD_FAILURE() << "the dialog did not end";
            d->EndModal(code);
        }
    }
    // Reads the stored render mode as text. The start value -7 would show through if nothing had
    // been stored.
    std::string ItemTen() {
        int mode = -7;
        ProfileItemManager().GetInt(PI_REVIEW_RENDER_MODE, mode);
        return std::to_string(mode);
    }

    gui::TempSettings settings_;
    wxFrame* top_ = nullptr;
    wxPanel* sheet_ = nullptr;
    std::unique_ptr<CContactSheetDoc> doc_;
    std::vector<SheetDocument::SlidePtr> slides_;
};

TEST_F(ReviewDialogTest, StepsThroughThreeSlidesRendersByModeTagsAndTheCloseBoxKeepsThePlacement) {
    std::vector<ReviewImage*> images;
    for (const char* name : {"IMG_0001.zyr", "IMG_0002.zyr", "IMG_0003.zyr"}) {
        images.push_back(AddSlide(name));
        // The reductions on offer: the fast mode is expected to take 4, the better one 1.
        images.back()->factors = {1, 2, 4};
    }
    std::vector<std::string> counters, captions;
    std::vector<int> scales;
    bool nextIsDefault = false;
    gui::ModalScenario scenario([&](wxDialog* d) {
        CReviewDialog* review = Review(d);
        ASSERT_TRUE(Rendered(review));
        counters.push_back(Text(d, kReviewCounter));
        captions.push_back(d->GetTitle().utf8_string());
        scales.push_back(images[0]->LastScale()); // Faster: the largest factor
        auto* next = dynamic_cast<wxButton*>(d->FindWindow(kReviewNext));
        // Read while the dialog is open, because the default button is gone with the dialog.
        nextIsDefault = next && d->GetDefaultItem() == next;
        // The mode belongs to the dialog, not to the image: the first slide is rendered again at
        // 1, and the second comes up at 1 without another press. Together with the fast first
        // render this gives the scales 4, 1, 1.
        Press(d, kReviewBetter);
        Rendered(review);
        scales.push_back(images[0]->LastScale());
        // Pressed before Next, so the tag must land on the first image and leave the second
        // untouched.
        Press(d, kReviewTag);
        Press(d, kReviewNext);
        Rendered(review);
        counters.push_back(Text(d, kReviewCounter));
        captions.push_back(d->GetTitle().utf8_string());
        scales.push_back(images[1]->LastScale());
        d->Close(); // the close box
        EnsureEnded(d, wxID_CANCEL);
    });
    {
        CReviewDialog dialog(doc_.get(), top_);
        // The close box counts as acceptance, so the result is wxID_OK and the placement is in the
        // settings file while the dialog object still exists.
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_NE(settings_.Read().find("[Review Position]"), std::string::npos);
    }
    EXPECT_EQ(counters, (std::vector<std::string>{"1 of 3", "2 of 3"}));
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Review of Image \"IMG_0001.zyr\"", "Review of Image \"IMG_0002.zyr\""}));
    EXPECT_EQ(scales, (std::vector<int>{4, 1, 1}));
    EXPECT_TRUE(nextIsDefault);
    EXPECT_TRUE(images[0]->IsTagged());
    EXPECT_FALSE(images[1]->IsTagged());
    EXPECT_EQ(ItemTen(), "1");
}

TEST_F(ReviewDialogTest, DoneKeepsThePlacementWhichTheNextOpeningRestoresAndTheLayoutFollowsTheSize) {
    AddSlide("A.zyr");
    // Taller than wide, unlike the first slide, so that moving to it has to change the smallest
    // window size.
    AddSlide("B.zyr", 400, 600);
    wxSize kept;
    std::vector<int> rightGaps;
    int doneBottomMoved = -1;
    int frameGrowth = 0;
    gui::ModalScenario scenario([&](wxDialog* d) {
        CReviewDialog* review = Review(d);
        Rendered(review);
        // Landscape first: the window may shrink to 500 x 370.
        EXPECT_EQ(d->GetMinSize(), wxSize(500, 370));
        Press(d, kReviewLast);
        Rendered(review);
        EXPECT_EQ(d->GetMinSize(), wxSize(400, 500));
        wxWindow* frame = d->FindWindow(kReviewPictureFrame);
        const int frameWidth = frame->GetSize().x;
        // GetBottom is the last row inside the button, so this is one more than the visible gap.
        // That does not matter, as the value is only compared with another taken the same way.
        const int doneBottomGap = d->GetClientSize().y - d->FindWindow(wxID_OK)->GetRect().GetBottom();
        d->SetSize(d->GetSize() + wxSize(120, 80));
        // The layout follows the resize through events, so the measurements wait until the picture
        // frame's width has changed.
        gui::WaitFor([&] { return frame->GetSize().x != frameWidth; }, 3000);
        gui::Settle(100);
        frameGrowth = frame->GetSize().x - frameWidth;
        for (int id : {int(wxID_OK), int(kReviewNext), int(kReviewCounter)}) {
            const wxRect r = d->FindWindow(id)->GetRect();
            // The x position plus the width is the first column past the control, so this is the
            // true gap: 7 pixels for all three controls.
            rightGaps.push_back(d->GetClientSize().x - (r.x + r.width));
        }
        // The gap after the resize less the gap before it; 0 means that Done moved down with the
        // window's lower edge.
        doneBottomMoved = d->GetClientSize().y - d->FindWindow(wxID_OK)->GetRect().GetBottom() - doneBottomGap;
        kept = d->GetSize();
        Press(d, wxID_OK);
        EnsureEnded(d, wxID_CANCEL);
    });
    {
        CReviewDialog dialog(doc_.get(), top_);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    }
    // The window grew by 120 pixels in width, and the picture frame takes up all of them.
    EXPECT_EQ(frameGrowth, 120);
    EXPECT_EQ(rightGaps, (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(doneBottomMoved, 0);
    EXPECT_NE(settings_.Read().find("[Review Position]"), std::string::npos);
    // Neither quality button was pressed here, so the stored mode is the fast one.
    EXPECT_EQ(ItemTen(), "0");
    // The next opening comes back at the kept size.
    wxSize restored;
    gui::ModalScenario again([&](wxDialog* d) {
        restored = d->GetSize();
        d->Close();
        EnsureEnded(d, wxID_CANCEL);
    });
    CReviewDialog second(doc_.get(), top_);
    second.ShowModal();
    // The size was noted just before Done was pressed, so the second dialog must have taken it
    // from the stored placement.
    EXPECT_EQ(restored, kept);
}

TEST_F(ReviewDialogTest, EscKeepsOnlyTheRenderModeAndTheSettingsFileIsOtherwiseUnchanged) {
    ReviewImage* image = AddSlide("A.zyr");
    image->factors = {1, 2, 4};
    AddSlide("B.zyr");
    // Starts from the better mode, so that pressing Faster makes a change. The second setting
    // gives the file another entry that Esc must leave as it is.
    ProfileItemManager().SetInt(PI_REVIEW_RENDER_MODE, 1);
    ProfileItemManager().SetInt(PI_JPEG_IMAGE_QUALITY, 3);
    const std::string before = settings_.Read();
    ASSERT_NE(before.find("Review Render Mode=1"), std::string::npos);
    int scale = 0;
    gui::ModalScenario scenario([&](wxDialog* d) {
        CReviewDialog* review = Review(d);
        Rendered(review);
        Press(d, kReviewFaster);
        Rendered(review);
        // 4 shows that the press took effect in the dialog, not just in the settings.
        scale = image->LastScale();
        gui::Key(d->FindWindow(kReviewTag), WXK_ESCAPE);
        EnsureEnded(d, 99);
    });
    {
        CReviewDialog dialog(doc_.get(), top_);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    EXPECT_EQ(scale, 4);
    std::string after = settings_.Read();
    EXPECT_EQ(after.find("[Review Position]"), std::string::npos);
    const size_t at = after.find("Review Render Mode=0");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 20 characters long. Putting the old mode back in its place must give
    // the earlier file exactly, which proves that nothing else in it was touched.
    after.replace(at, 20, "Review Render Mode=1");
    EXPECT_EQ(after, before);
}

// Every render takes the keyboard through the navigation buttons it
// disables; a real Esc, typed wherever that left the keyboard, must still
// end the dialog: at opening, after Next was clicked, and after a window of
// the render's own held the dialog disabled.
TEST_F(ReviewDialogTest, ARealEscEndsTheDialogWhereverItsRendersLeftTheKeyboard) {
    enum Before { kOpened, kNextClicked, kBoxDuringRender };
    struct Case {
        const char* name;
        Before before;
    };
    for (const Case& c : {Case{"opened", kOpened}, Case{"after Next", kNextClicked},
                          Case{"after a box during the render", kBoxDuringRender}}) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new document; the slides of the previous one are let go before
        // it is replaced.
        slides_.clear();
        doc_ = std::make_unique<CContactSheetDoc>();
        AddSlide("A.zyr");
        // Next leads to this image, so a callback set on it runs in the render that follows the
        // click, not in the one at opening.
        ReviewImage* second = AddSlide("B.zyr");
        AddSlide("C.zyr");
        if (c.before == kBoxDuringRender)
            second->whileRendering = [] {
                // A modal box disables the program's other windows while it is up, the Review
                // dialog among them. Its own timer closes it after 300 ms, so the render goes on
                // without help from the test.
                wxDialog box(wxGetActiveWindow(), wxID_ANY, "Box");
                wxTimer end;
                end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { box.EndModal(wxID_OK); });
                end.StartOnce(300);
                box.ShowModal();
            };
        gui::ModalScenario scenario([&](wxDialog* d) {
            CReviewDialog* review = Review(d);
            Rendered(review);
            if (c.before != kOpened) {
                Press(d, kReviewNext);
                Rendered(review);
            }
            // The key goes where the keyboard is, the pointer over the dialog.
            wxUIActionSimulator().MouseMove(d->GetScreenRect().GetPosition() + wxPoint(20, 20));
            gui::Settle(100);
            // Unlike gui::Key elsewhere in these tests, this names no window, so the key depends
            // on where the focus really is.
            gui::KeyHere(WXK_ESCAPE);
            EnsureEnded(d, 99);
        });
        CReviewDialog dialog(doc_.get(), top_);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
}

TEST_F(ReviewDialogTest, TheCropIsOutlinedByInvertingThePicturesPixelsUnlessItCoversThePicture) {
    struct Row {
        // Both corners belong to the crop: the first row is 300 by 200 pixels inside a 600 by 400
        // picture, the second, from 0 to 599 and 0 to 399, is the whole picture.
        NbRect crop;
        bool outlined;
    } rows[] = {{NbRect(150, 100, 449, 299), true}, {NbRect(0, 0, 599, 399), false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.outlined);
        slides_.clear();
        doc_ = std::make_unique<CContactSheetDoc>();
        NimbalCore::ImageProcessParam params;
        params.crop = r.crop;
        AddSlide("Crop.zyr", 600, 400, params);
        int white = 0, black = 0, inside = 0;
        bool onLine = false, insideBlack = false;
        gui::ModalScenario scenario([&](wxDialog* d) {
            CReviewDialog* review = Review(d);
            Rendered(review);
            // The picture renders black; the outline turns what it covers
            // white and leaves the inside as it was.
            const wxImage pixels = review->ComposeFrame();
            // The rectangles are in the dialog's coordinates, while the composed image starts at
            // the frame's own corner. That is why fr.x and fr.y are subtracted before each pixel
            // is looked up.
            const wxRect fr = d->FindWindow(kReviewPictureFrame)->GetRect();
            const IntRect frame{fr.x, fr.y, fr.x + fr.width, fr.y + fr.height};
            const double scale = review->Presenter().DisplayScale();
            // Works out again where the picture lies at the scale in use, so that the white
            // background around it is not counted.
            const IntRect dest = ReviewLayout::Destination(600, 400, scale, frame);
            for (int y = dest.top; y < dest.bottom; ++y)
                for (int x = dest.left; x < dest.right; ++x) {
                    // A pixel is three bytes, so its offset is the row times the image width plus
                    // the column, times three.
                    const unsigned char* p =
                        pixels.GetData() + (int64_t(y - fr.y) * pixels.GetWidth() + (x - fr.x)) * 3;
                    // Pixels that are neither pure white nor pure black are counted on neither
                    // side.
                    if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                        ++white;
                    else if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                        ++black;
                }
            if (const auto outline = ReviewLayout::CropOutline(r.crop, scale, dest)) {
                auto at = [&](int x, int y) {
                    return pixels.GetData() + (int64_t(y - fr.y) * pixels.GetWidth() + (x - fr.x)) * 3;
                };
                const int midY = (outline->top + outline->bottom) / 2;
                // The right edge is exclusive, so the line's last column is right - 1.
                onLine = at(outline->left, midY)[0] == 255 && at(outline->right - 1, midY)[1] == 255;
                // The very next column must be black again, so the line on the left is one pixel
                // thick.
                insideBlack = at(outline->left + 1, midY)[2] == 0 && at(outline->left + 5, outline->top + 3)[0] == 0;
                // The number of pixels on a one-pixel outline: two full rows, plus two columns
                // without the corners the rows already include. For an outline of 300 by 200 that
                // is 600 + 396 = 996.
                inside = (outline->right - outline->left) * 2 + (outline->bottom - outline->top - 2) * 2;
            }
            d->Close();
            EnsureEnded(d, wxID_OK);
        });
        CReviewDialog dialog(doc_.get(), top_);
        dialog.ShowModal();
        if (r.outlined) {
            EXPECT_TRUE(onLine);
            EXPECT_TRUE(insideBlack);
            // An exact match also covers the corners: a corner inverted twice would be black again
            // and make the count too small.
            EXPECT_EQ(white, inside);
        } else {
            EXPECT_EQ(white, 0);
        }
        // Makes sure that a picture was painted at all; an empty frame would otherwise pass the
        // check for no white pixels.
        EXPECT_GT(black, 10000);
    }
}

TEST_F(ReviewDialogTest, ASlideRemovedWhileTheDialogIsOpenKeepsItsImageAndLosesItsMenu) {
    ReviewImage* first = AddSlide("IMG_0001.zyr");
    ReviewImage* second = AddSlide("IMG_0002.zyr");
    AddSlide("IMG_0003.zyr");
    // The counter is static and shared between tests, so it is compared with its value at the
    // start.
    const int deletedBefore = coretest::FakeImage::deleted;
    std::string caption;
    bool menuOnRemoved = true, menuOnFirst = false, secondTagged = false;
    std::vector<bool> lastMenu;
    gui::ModalScenario scenario([&](wxDialog* d) {
        CReviewDialog* review = Review(d);
        Rendered(review);
        menuOnFirst = review->BuildContextMenu() != nullptr;
        // The folder watcher takes the second image away: the sheet drops its
        // slide, and the selection forgets it.
        const NimbalCore::FilePathSpec gonePath = second->GetFilePathSpec();
        // The test's own reference has to go as well, or it would keep the image alive and hide
        // whether the dialog does. The path was copied first, for the sheet still needs it.
        slides_.erase(slides_.begin() + 1);
        doc_->Sheet().ImageFileChanged(gonePath);
        doc_->Sheet().FolderContentsChanged();
        // Two slides are left in the selection, yet the dialog goes on stepping through the three
        // it opened with.
        EXPECT_EQ(doc_->GetSelectionState().size(), 2u);
        gui::Settle();
        Press(d, kReviewNext);
        Rendered(review);
        caption = d->GetTitle().utf8_string();
        menuOnRemoved = review->BuildContextMenu() != nullptr;
        Press(d, kReviewTag);
        // Has to be read inside the scenario, because the image is deleted along with the dialog
        // and the pointer is dead afterwards.
        secondTagged = second->IsTagged();
        Press(d, kReviewNext);
        Rendered(review);
        if (std::unique_ptr<wxMenu> menu = review->BuildContextMenu())
            lastMenu = {menu->IsEnabled(kReviewPrev), menu->IsEnabled(kReviewNext), menu->IsChecked(kReviewTag)};
        gui::Key(d->FindWindow(kReviewTag), WXK_ESCAPE);
        EnsureEnded(d, wxID_CANCEL);
    });
    {
        CReviewDialog dialog(doc_.get(), top_);
        dialog.ShowModal();
        // The dialog's copy alone keeps the removed image.
        EXPECT_EQ(coretest::FakeImage::deleted, deletedBefore);
    }
    // Leaving the block destroyed the dialog and with it the last reference, so exactly one more
    // image has been deleted.
    EXPECT_EQ(coretest::FakeImage::deleted, deletedBefore + 1);
    EXPECT_TRUE(menuOnFirst);
    EXPECT_EQ(caption, "Review of Image \"IMG_0002.zyr\"");
    EXPECT_FALSE(menuOnRemoved);
    EXPECT_TRUE(secondTagged);
    // The last slide: Prev offered, Next greyed, not tagged.
    EXPECT_EQ(lastMenu, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(first->IsTagged());
}

TEST_F(ReviewDialogTest, AnImageThatFailsToRenderLeavesAnEmptyPictureAndTheButtonsWorking) {
    AddSlide("Broken.zyr")->failure = 1707;
    AddSlide("Fine.zyr");
    std::string caption;
    bool nextEnabled = false;
    gui::ModalScenario scenario([&](wxDialog* d) {
        CReviewDialog* review = Review(d);
        Rendered(review);
        // A render disables the navigation buttons, so this checks that they come back even when
        // the render ends by throwing.
        nextEnabled = d->FindWindow(kReviewNext)->IsEnabled();
        Press(d, kReviewNext);
        Rendered(review);
        caption = d->GetTitle().utf8_string();
        d->Close();
        EnsureEnded(d, wxID_CANCEL);
    });
    CReviewDialog dialog(doc_.get(), top_);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(nextEnabled);
    EXPECT_EQ(caption, "Review of Image \"Fine.zyr\"");
}

// Steps a dialog from a timer of the dialog's own loop, so that its renders
// run as they do for the user, not inside a test's wait.
class TimerDriver : public wxTimer {
public:
    // The timer starts at once and ticks every 50 ms, so what the steps refer to has to exist
    // before the driver does.
    explicit TimerDriver(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) { Start(50); }
    // Runs at most one step per tick. A step that returns false is tried again at the next tick,
    // one that returns true makes way for the next, and after the last step the ticks do nothing.
    // busy_ guards against re-entry: a step may start a render whose event handling lets the timer
    // fire again before the step has returned.
    void Notify() override {
        if (busy_ || next_ >= steps_.size()) return;
        busy_ = true;
        if (steps_[next_]()) ++next_;
        busy_ = false;
    }

private:
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    bool busy_ = false;
};

TEST_F(ReviewDialogTest, SlowRendersShowTheirProgressWindowAndTheProgramStaysResponsive) {
    ReviewImage* slow = AddSlide("Slow.zyr");
    slow->slowSteps = 24; // 1.2 s
    ReviewImage* other = AddSlide("Other.zyr");
    other->slowSteps = 24;
    CReviewDialog dialog(doc_.get(), top_);
    // IsShown is part of the condition because a tick could otherwise find no render pending
    // before the dialog is up.
    auto rendered = [&] { return dialog.IsShown() && !dialog.Presenter().NeedsRender() && !dialog.IsRendering(); };
    // Four steps: wait for the first picture, move on, wait for the second, end the dialog.
    TimerDriver driver({rendered,
                        [&] {
                            wxCommandEvent next(wxEVT_BUTTON, kReviewNext);
                            dialog.ProcessWindowEvent(next);
                            return true;
                        },
                        rendered,
                        [&] {
                            dialog.EndModal(wxID_CANCEL);
                            return true;
                        }});
    // Whatever happens, the test ends.
    wxTimer guard;
    // If a step never succeeds, the dialog is ended after 20 seconds and the failure recorded. The
    // guard is stopped once ShowModal has returned.
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ADD_FAILURE() << "the dialog did not end";
        if (dialog.IsModal()) dialog.EndModal(99);
    });
    guard.StartOnce(20000);
    // Measures only the time in which the dialog runs: it starts just before ShowModal and is
    // stopped right after it.
    gui::Watchdog watchdog;
    dialog.ShowModal();
    watchdog.Stop();
    guard.Stop();
    // One render for each image: handling events during a slow render must not start the same one
    // again.
    EXPECT_EQ(slow->renders, 1);
    EXPECT_EQ(other->renders, 1);
    EXPECT_TRUE(slow->progressShown);
    EXPECT_TRUE(other->progressShown);
    // The progress window is expected to appear without a visible Cancel button.
    EXPECT_FALSE(slow->cancelShown || other->cancelShown);
    EXPECT_LT(watchdog.longest, gui::kLongestGap)
        << std::chrono::duration_cast<std::chrono::milliseconds>(watchdog.longest).count() << " ms";
}

// Runs the whole path from files on disk to the dialog: the program frame opens a folder as a
// sheet, the slides are selected, and the menu command is sent to the frame.
TEST(ReviewCommand, TheViewMenuOpensItOnTheActiveSheetsSelection) {
    namespace fs = std::filesystem;
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Sheet";
    fs::create_directories(folder);
    for (const char* name : {"P1.JPG", "P2.JPG"})
        ASSERT_EQ(std::system(("convert -size 120x80 xc:gray50 '" + (folder / name).string() + "'").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* doc = gui::OpenSheet(manager, folder);
    ASSERT_NE(doc, nullptr);
    gui::WaitForSlides(frame, 2);
    gui::Settle(300);
    ASSERT_NE(frame->GetMenuBar()->FindItem(ToWxId(kReviewCommand)), nullptr);

    wxUpdateUIEvent nothingSelected(ToWxId(kReviewCommand));
    // The update event is sent by hand and its answer read back, so the test does not depend on
    // when the toolkit would next refresh its menus.
    frame->ProcessWindowEvent(nothingSelected);
    EXPECT_FALSE(nothingSelected.GetEnabled());

    std::vector<CSlideMountView*> shown;
    gui::CollectSlides(frame, shown);
    // Selects the slides through the views on screen, which ties the selection to what the sheet
    // really shows.
    for (CSlideMountView* slide : shown) doc->Sheet().SelectSlide(slide->Slide());
    ASSERT_EQ(doc->GetSelectionState().size(), 2u);
    wxUpdateUIEvent selected(ToWxId(kReviewCommand));
    frame->ProcessWindowEvent(selected);
    EXPECT_TRUE(selected.GetEnabled());

    std::string counter;
    gui::ModalScenario scenario([&](wxDialog* d) {
        if (auto* review = dynamic_cast<CReviewDialog*>(d))
            gui::WaitFor([review] { return !review->Presenter().NeedsRender() && !review->IsRendering(); });
        // The counter shows that both selected slides reached the dialog and that it starts at the
        // first.
        counter = d->FindWindow(kReviewCounter)->GetLabel().utf8_string();
        gui::Key(d->FindWindow(kReviewTag), WXK_ESCAPE);
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(wxID_CANCEL);
    });
    wxCommandEvent review(wxEVT_MENU, ToWxId(kReviewCommand));
    // Handled before the call returns, with the modal dialog opening and ending inside it, so the
    // counter is filled in by the next line.
    frame->ProcessWindowEvent(review);
    EXPECT_EQ(counter, "1 of 2");
    // The order matters: the frame is closed and its pending events run while the manager still
    // exists, then the manager is deleted, and the image pool goes last.
    frame->Close(true);
    gui::Settle(300);
    wxTheApp->SetTopWindow(nullptr);
    delete manager;
    NimbalCore::ImagePool::DeleteInstance();
}

} // namespace
